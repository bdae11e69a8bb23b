// The read-ahead of the export's feature walk: fetches the features the walk is likely to take
// next, so that its pointer chase overlaps the writing.
#pragma once

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELXMLServicesTakenFeatures.h"

/// Reads ahead of the feature walk along its likely path: from each feature to the first
/// target of its reference values, the path of a walk that each feature leads on to the next.
/// Each Step fetches one more part of the features ahead (object, slots, values, then the next
/// feature), never waiting for memory it asked for in the same step, so that the waits of the
/// walk's pointer chase overlap the writing. It only reads and asks for fetches: a wrong guess
/// costs some fetches and changes nothing else. Only modeler features are followed.
class ReadAhead {
public:
    /// Reads ahead of a walk whose taken features are those of visited.
    explicit ReadAhead(const VELListPtrVELSpecVirtualRoot& visited) noexcept
        : listOnly_(visited), taken_(listOnly_) {}
    /// Reads ahead of a walk whose taken features taken answers for; it must outlive this.
    explicit ReadAhead(const TakenFeatures& taken) noexcept
        : listOnly_(taken.List()), taken_(taken) {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    /// The walk takes feature (an implementation object): the guesses go on from there.
    void Reached(const VELSpecVirtualRoot* feature) noexcept;
    /// One step of fetching ahead; cheap when there is nothing to do.
    void Step() noexcept {
        if (stage_ != Stage::Idle) Advance();
    }

private:
    enum class Stage { Idle, Object, Slots, Values, Full };
    static constexpr int kDepth = 6;  ///< features fetched ahead at most

    void Advance() noexcept;
    /// Starts fetching feature (a guess) and makes it the cursor.
    void Follow(VELSpecObject* feature) noexcept;

    const TakenFeatures listOnly_;       ///< the list alone, for the walks that give only a list
    const TakenFeatures& taken_;         ///< listOnly_ or the walk's own
    VELSpecObject* ahead_[kDepth] = {};  ///< guesses the walk has not reached, in walk order
    int first_ = 0;                      ///< index of the oldest guess in ahead_
    int count_ = 0;
    VELSpecObject* cursor_ = nullptr;  ///< the feature being read ahead: the last guess, or the
                                       // walk's own feature when there is no guess
    Stage stage_ = Stage::Idle;        ///< what the next step does for the cursor
    bool checkTaken_ = false;  ///< the cursor is a guess: the walk may have taken it already
};
