// VELXMLStream: the export facade and the feature walk that decides which features a document
// holds and in which order.
#include "VELXMLStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VELSystem.h"
#include "VELXMLDoubleText.h"
#include "VELXMLGuard.h"
#include "VELXMLMemoryHints.h"
#include "VELXMLServicesInternal.h"

namespace {

constexpr const char* kUnit = "VELXMLStream";

bool InSameContainer(VELSpecVirtualRoot* a, VELSpecVirtualRoot* b) {
    VELIContainer_var first = a->GetFeatContainer();
    VELIContainer_var second = b->GetFeatContainer();
    return first.get() == second.get();
}

// A copy of the UUID of object, or none when it is not a modeler feature or has no UUID: the
// element record keeps it after the walk has moved on.
std::optional<VELUuid> CopyUuidOf(VELSpecVirtualRoot* object) {
    VELSpecObject* feature = VELAsSpecObject(object);
    const VELUuid* uuid = feature ? feature->GetUUID() : nullptr;
    if (!uuid) return std::nullopt;
    return *uuid;
}

// What VELSpecIsInCatalog answers for a feature whose implementation is impl, without its
// handle copy and casts.
bool InCatalog(const VELSpecObject* impl) {
    const VELFeatContainer* container = impl->GetContainer();
    return container && container->IsCatalog();
}

VELISpecObject_var QuerySpecObject(VELBaseUnknown* object) {
    void* out = nullptr;
    if (object->QueryInterface(IID_VELISpecObject, &out) < 0 || !out) return {};
    return VELISpecObject_var::Adopt(static_cast<VELISpecObject*>(out));
}

// Extrapolates the document's size from the features written so far (counted in the visited
// list, since a member may pull in many others) to one feature per member, so that the text
// grows to its final size in few steps. members is what the document is expected to hold: the
// members of the container streamed (firm: a container document holds one feature per member
// but for the few it leaves out), or those of the container of the feature streamed (a
// feature may lead on to most of its container, as a chain does, or to few of them).
// typical bounds the size of a typical feature text so far (within twice it, see
// FeatureSizes): the mean is taken only up to it, so that a few very large texts early in a large
// container do not make every later feature look as large.
void ExpectRemainingFeatures(DocumentText& text, std::size_t written, std::size_t members,
                             bool firm, std::size_t typical) {
    if (written < 64 || written >= members) return;
    std::size_t perFeature = std::min(text.size() / written + 1, typical);
    std::size_t remaining = perFeature * (members - written);
    // An eighth more, since later features tend to hold longer names and numbers. Once a
    // few thousand features have been seen, their mean size is a fair guess.
    text.ExpectSize(text.size() + remaining + remaining / 8 + 4096, firm && written >= 4096);
}

// The sizes of the feature texts of a walk, measured over runs of 64 elements: a run's mean
// goes to a bucket by its power of two, and the median run's bucket bounds the size of a
// typical feature from above (within twice it), whatever a few runs hold.
class FeatureSizes {
public:
    static constexpr std::size_t kRun = 64;

    void EndRun(std::size_t bytes) noexcept {
        ++runs_[std::bit_width(bytes / kRun)];
        ++count_;
    }
    std::size_t Typical() const noexcept {
        std::size_t seen = 0;
        for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
            seen += runs_[bucket];
            if (2 * seen >= count_) return bucket < 63 ? std::size_t{1} << bucket : SIZE_MAX;
        }
        return SIZE_MAX;
    }

private:
    static constexpr std::size_t kBuckets = 65;  // bit widths 0 to 64
    std::size_t runs_[kBuckets] = {};
    std::size_t count_ = 0;
};

// The feature text of one feature and of everything it pulls in, appended in place to one
// growing buffer (the narrow form of the document). The walk is iterative because its depth follows
// the model (a chain of a million features each pointing at the next). It gives the text of the
// recursive definition: a feature's pulled-in super or reference feature comes first, then its
// element, then its targets in the order the attribute writers met them. Writing an element never
// reads the visited list, so the targets can be streamed after the end tag rather than after each
// attribute without changing which features are written or where.
class FeatureWalk {
public:
    FeatureWalk(VELListPtrVELSpecVirtualRoot& visited, DocumentText& text)
        : visited_(visited),
          text_(text),
          taken_(visited),
          readAhead_(taken_),
          visitedBefore_(visited.Size()),
          runStart_(text.size()) {}

    // The walk of a document that may hold about one feature per member of a container: the
    // document's size is extrapolated as the features are written, also while one member
    // pulls in a long run of others.
    void ExpectMembers(std::size_t members, bool firm) {
        members_ = members;
        firmMembers_ = firm;
    }

    // The walk of a container document: whether a member was taken is answered over the
    // members' addresses where that can be done (see TakenFeatures).
    void CoverMembers(const _SEQUENCE_VELBaseUnknown_ptr& members) noexcept {
        taken_.CoverMembers(members);
    }
    const TakenFeatures& Taken() const noexcept { return taken_; }

    void Run(VELISpecObject* feature) {
        feature->AddRef();
        tasks_.push_back(Task::Feature(VELISpecObject_var::Adopt(feature), false));
        while (!tasks_.empty()) {
            Task task = std::move(tasks_.back());
            tasks_.pop_back();
            switch (task.kind) {
                case Task::Kind::Feature:
                    VisitFeature(task);
                    break;
                case Task::Kind::Element:
                    WriteElement(elements_.back());
                    elements_.pop_back();
                    break;
                case Task::Kind::Target:
                    VisitTarget(task);
                    break;
            }
        }
    }

private:
    struct Task {
        enum class Kind { Feature, Element, Target };
        Kind kind = Kind::Feature;
        VELISpecObject_var feature;  // null for an Element: its feature is in its record
        bool fromTarget = false;     // a target taken from a catalog is still recorded

        static Task Feature(VELISpecObject_var feature, bool fromTarget) {
            Task task;
            task.kind = Kind::Feature;
            task.feature = std::move(feature);
            task.fromTarget = fromTarget;
            return task;
        }
        static Task Target(VELISpecObject_var feature) {
            Task task;
            task.kind = Kind::Target;
            task.feature = std::move(feature);
            return task;
        }
        static Task Element() {
            Task task;
            task.kind = Kind::Element;
            return task;
        }
    };

    // What an Element task writes: the feature, its implementation and the links of its start
    // tag. Records are kept on a stack of their own, beside the tasks, so that tasks stay small
    // to move; as both stacks are last in, first out, an Element task's record is the last one.
    struct ElementRecord {
        VELISpecObject_var feature;
        VELSpecObject* impl = nullptr;
        std::optional<VELUuid> superUuid;
        VELUnicodeString superName;
        std::optional<VELUuid> referenceUuid;
        std::optional<VELUuid> fatherUuid;
    };

    bool Visited(VELSpecVirtualRoot* object) const { return taken_.Has(object); }
    // The visited list and the bitmap beside it take root together.
    void Take(VELSpecVirtualRoot* root) {
        visited_.Append(root);
        taken_.Mark(root);
    }

    void VisitFeature(Task& task) {
        VELISpecObject* feature = task.feature.get();
        VELSpecVirtualRoot* root = VELAsSpecVirtualRoot(feature->GetImpl(0));
        VEL_ASSERT(root && root->IsASpecObject(), kUnit, "spec");
        VELSpecObject* impl = root->GetSpecObject();
        VEL_ASSERT(impl, kUnit, "spec");

        // A target comes here only when it has not been taken (VisitTarget looked).
        if (!task.fromTarget && Visited(root)) return;
        if (InCatalog(impl)) {
            if (task.fromTarget) Take(root);
            return;
        }
        readAhead_.Reached(root);
        readAhead_.Step();
        // Taken before anything it leads to, so that features leading to each other end.
        Take(root);
        impl->PrefetchValues();

        ElementRecord& element = elements_.emplace_back();
        element.feature = std::move(task.feature);
        element.impl = impl;
        std::optional<Task> pulled =
            impl->HasSuper() ? PullSuper(impl, element) : PullReference(impl, element);
        TakeFather(impl, element);
        tasks_.push_back(Task::Element());
        if (pulled) tasks_.push_back(std::move(*pulled));
    }

    // The super comes before the feature when it is an unwritten member of the same container.
    std::optional<Task> PullSuper(VELSpecObject* impl, ElementRecord& element) {
        VELSpecVirtualRoot* super = impl->GetSuper();
        if (!super || !InSameContainer(super, impl) || Visited(super)) return std::nullopt;
        VELISpecObject_var handle = QuerySpecObject(super);
        if (!handle) return std::nullopt;
        element.superUuid = CopyUuidOf(super);
        element.superName = handle->GetType();
        return Task::Feature(std::move(handle), false);
    }

    // The reference feature comes before the feature on the same terms as a super; its UUID
    // is written whether it comes or not.
    std::optional<Task> PullReference(VELSpecObject* impl, ElementRecord& element) {
        VELRef<VELSpecVirtualRoot> reference(impl->GetLinkedObject(VELLinkReferenceFeature));
        if (!reference) return std::nullopt;
        VELSpecObject* referenceImpl = reference->GetSpecObject();
        if (!referenceImpl) return std::nullopt;
        std::optional<Task> pulled;
        if (InSameContainer(referenceImpl, impl) && !Visited(reference.get())) {
            if (VELISpecObject_var handle = QuerySpecObject(reference.get())) {
                pulled = Task::Feature(std::move(handle), false);
            }
        }
        element.referenceUuid = CopyUuidOf(referenceImpl);
        return pulled;
    }

    void TakeFather(VELSpecObject* impl, ElementRecord& element) {
        VELSpecVirtualRoot* father = impl->GetFather();
        if (!father) return;
        VEL_ASSERT(father->IsASpecObject(), kUnit, "father->IsASpecObject()");
        if (InSameContainer(father, impl)) element.fatherUuid = CopyUuidOf(father);
    }

    static VELUuid* Pointer(std::optional<VELUuid>& uuid) { return uuid ? &*uuid : nullptr; }

    void WriteElement(ElementRecord& element) {
        VELSpecObject* impl = element.impl;
        readAhead_.Step();
        const char* type = impl->IsA();
        int isLiteral = impl->IsLiteral() ? 1 : 0;
        AppendSpecStartTag(text_, impl, element.feature->GetUpdateStamp(), impl->GetUUID(),
                           type ? std::string_view(type) : std::string_view(),
                           impl->NameRef().view(), impl->AliasRef(), Pointer(element.superUuid),
                           element.superName.view(), Pointer(element.referenceUuid),
                           Pointer(element.fatherUuid), isLiteral,
                           impl->GetUpdateVersion().AsInteger());
        targets_.clear();
        if (isLiteral) {
            AppendLiteralBody(text_, dynamic_cast<VELSpecLiteral*>(impl));
        } else {
            WriteAttributeElements(impl);
        }
        AppendEndTag(text_, "Class");
        readAhead_.Step();
        if (members_ != 0 && ++written_ % FeatureSizes::kRun == 0) {
            sizes_.EndRun(text_.size() - runStart_);
            runStart_ = text_.size();
            ExpectRemainingFeatures(text_,
                                    static_cast<std::size_t>(visited_.Size() - visitedBefore_),
                                    members_, firmMembers_, sizes_.Typical());
        }
        PrefetchTargets();
        // Pushed in reverse so that they are streamed in the order met.
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
            tasks_.push_back(Task::Target(std::move(*it)));
        }
        targets_.clear();
    }

    // The targets are streamed next, often far apart in memory: their visited lookups and
    // objects are fetched while the walk gets to them (the value writer has read the first
    // part of each object already).
    void PrefetchTargets() const {
        for (const VELISpecObject_var& target : targets_) {
            VELSpecObject* impl = VELAsSpecObject(target->GetImpl(0));
            if (!impl) continue;
            taken_.PrefetchHas(impl);
            impl->PrefetchObject();
        }
    }

    // A feature that offers no attribute access has no attribute element.
    void WriteAttributeElements(VELSpecObject* impl) {
        VELISpecAttrAccess_var access(impl);
        if (access) {
            AppendSpecAttributeElements(text_, access.get(), targets_, &readAhead_, &tags_);
        }
    }

    void VisitTarget(Task& task) {
        if (!task.feature) return;
        VELBaseUnknown* impl = task.feature->GetImpl(0);
        if (!impl) return;
        VELSpecVirtualRoot* root = VELAsSpecVirtualRoot(impl);
        // An object that is not a feature root cannot have been taken; its walk reports it.
        if (root && Visited(root)) return;
        task.kind = Task::Kind::Feature;
        task.fromTarget = true;
        VisitFeature(task);
    }

    VELListPtrVELSpecVirtualRoot& visited_;
    DocumentText& text_;
    TakenFeatures taken_;  // answers for visited_; before readAhead_, which reads it
    ReadAhead readAhead_;
    AttributeTagCache tags_;
    std::vector<Task> tasks_;
    std::vector<ElementRecord> elements_;      // records of the Element tasks, in task order
    std::vector<VELISpecObject_var> targets_;  // targets of the element being written
    const int visitedBefore_;                  // size of the visited list when the walk began
    std::size_t members_ = 0;                  // features expected at most, or 0: unknown
    bool firmMembers_ = false;                 // members_ is the count of a container document
    std::size_t written_ = 0;                  // elements written
    FeatureSizes sizes_;                       // of the runs of elements written
    std::size_t runStart_ = 0;                 // size of the text when the run began
};

// The members of the container that holds feature's implementation, when it is a modeler
// feature (0 otherwise): the most that a feature document is expected to hold when its
// feature leads on to others.
std::size_t ContainerSizeOf(VELISpecObject* feature) {
    VELSpecObject* impl = VELAsSpecObject(feature->GetImpl(0));
    const VELFeatContainer* container = impl ? impl->GetContainer() : nullptr;
    return container ? static_cast<std::size_t>(container->MemberCount()) : 0;
}

// Catalog managers, early objects and proxies are members that a container document leaves
// out (they are still written when a written feature pulls them in).
bool SkippedByContainerLoop(VELISpecObject* feature) {
    if (feature->GetType() == "VELCatalogManager") return true;
    VELSpecVirtualRoot* root = VELAsSpecVirtualRoot(feature->GetImpl(0));
    if (!root) return false;  // the walk reports a member without an implementation
    return root->IsEarly() != 0 || root->IsAProxy();
}

// The loop takes members in order, far apart in memory, and most of a large container's
// members have been written by the time it gets to them (pulled in by others): what it reads
// of a member, the object (with its interfaces inside) and its visited entry, is fetched some
// members ahead, in two steps so that neither waits for memory.
void PrefetchMembersAhead(const _SEQUENCE_VELBaseUnknown_ptr& members, unsigned long i,
                          const TakenFeatures& taken) {
    constexpr unsigned long kObjectDistance = 32;
    constexpr unsigned long kEntryDistance = 16;
    if (i + kObjectDistance < members.length()) {
        if (const VELBaseUnknown* object = members[i + kObjectDistance]) {
            VELPrefetchRange(object, sizeof(VELSpecObject));
        }
    }
    if (i + kEntryDistance < members.length()) {
        if (VELSpecObject* feature = VELAsSpecObject(members[i + kEntryDistance])) {
            taken.PrefetchHas(feature);
        }
    }
}

// A container document takes about one feature per member into the visited list: an empty
// list is given the room at once, so that its index is not rebuilt as it grows (which, for a
// large container, sends writes all over a table far larger than the caches, time and again).
void ReserveVisited(VELListPtrVELSpecVirtualRoot& visited, unsigned long members) {
    constexpr unsigned long kMost = 1ul << 30;
    if (visited.Size() != 0 || members < 1024) return;
    visited = VELListPtrVELSpecVirtualRoot(static_cast<int>(members < kMost ? members : kMost));
}

// Gives back the one reference per member that ListMembers handed out, also when the export
// stops early.
class MemberReferences {
public:
    explicit MemberReferences(_SEQUENCE_VELBaseUnknown_ptr& members) : members_(members) {}
    MemberReferences(const MemberReferences&) = delete;
    MemberReferences& operator=(const MemberReferences&) = delete;
    ~MemberReferences() {
        constexpr unsigned long kDistance = 16;  // each release waits for its object otherwise
        const unsigned long count = members_.length();
        for (unsigned long i = 0; i < count; ++i) {
            if (i + kDistance < count) VELPrefetch(members_[i + kDistance]);
            if (members_[i]) members_[i]->Release();
        }
    }

private:
    _SEQUENCE_VELBaseUnknown_ptr& members_;
};

}  // namespace

namespace {

// The streams whose doubles are written exactly. The option is kept beside the class, not in
// it, so that VELXMLStream keeps the size that modules built against earlier headers allocate.
class ExactDoubleStreams {
public:
    bool Set(const VELXMLStream* stream, bool exact) noexcept {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            if (exact) {
                streams_.insert(stream);
            } else {
                streams_.erase(stream);
            }
            return true;
        } catch (...) {
            return false;
        }
    }
    bool Has(const VELXMLStream* stream) noexcept {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            return streams_.count(stream) != 0;
        } catch (...) {
            return false;
        }
    }

private:
    std::mutex mutex_;
    std::unordered_set<const VELXMLStream*> streams_;
};

ExactDoubleStreams& ExactStreams() noexcept {
    static ExactDoubleStreams streams;
    return streams;
}

}  // namespace

VELXMLStream::VELXMLStream() : visited_(0) {}

VELXMLStream::~VELXMLStream() {
    ExactStreams().Set(this, false);
}

VELXMLStream& VELXMLStream::operator=(const VELXMLStream& other) {
    VELBaseUnknown::operator=(other);
    visited_ = other.visited_;
    return *this;
}

bool VELXMLStream::SetExactDoubles(bool exact) noexcept {
    return ExactStreams().Set(this, exact);
}

long VELXMLStream::Stream(VELIContainer* container, char*& buffer) {
    if (!container) return E_INVALIDARG;
    VELXMLExactDoublesScope exact(ExactStreams().Has(this));
    // E_FAIL, with the buffer untouched, when memory runs out: a document that could not be
    // completed must not be reported as written.
    return VELXMLGuardAllocation(E_FAIL, [&]() -> long {
        DocumentText text;
        AppendHeaderLine(text);
        {
            VELICatalogManager_var catalogs(container);
            std::unique_ptr<VELListValVELUnicodeString> useNames(catalogs ? catalogs->ListUseNames()
                                                                          : nullptr);
            const char* name = container->IsA();
            AppendContainerTag(text, name ? std::string_view(name) : std::string_view(),
                               useNames.get());
        }
        _SEQUENCE_VELBaseUnknown_ptr members = container->ListMembers(VELBaseUnknown::ClassName());
        MemberReferences references(members);
        ReserveVisited(visited_, members.length());
        FeatureWalk walk(visited_, text);
        walk.ExpectMembers(members.length(), true);
        walk.CoverMembers(members);
        for (unsigned long i = 0; i < members.length(); ++i) {
            PrefetchMembersAhead(members, i, walk.Taken());
            VELISpecObject_var feature(members[i]);
            if (feature && !SkippedByContainerLoop(feature)) walk.Run(feature.get());
        }
        AppendEndTag(text, "Package");
        buffer = text.Release();
        return S_OK;
    });
}

long VELXMLStream::Stream(VELISpecObject* feature, char*& buffer) {
    if (!feature) return E_INVALIDARG;
    VELXMLExactDoublesScope exact(ExactStreams().Has(this));
    return VELXMLGuardAllocation(E_FAIL, [&]() -> long {
        DocumentText text;
        AppendHeaderLine(text);
        FeatureWalk walk(visited_, text);
        walk.ExpectMembers(ContainerSizeOf(feature), false);
        walk.Run(feature);
        char* result = text.Release();
        // Nothing after the release can fail: the dump reports nothing and throws nothing, so
        // the buffer is handed out only with S_OK.
        DumpDocument("SAVE", result);
        buffer = result;
        return S_OK;
    });
}

long VELXMLStream::StreamSpec(VELISpecObject* feature, char*& buffer) {
    if (!feature) return E_INVALIDARG;
    VELXMLExactDoublesScope exact(ExactStreams().Has(this));
    return VELXMLGuardAllocation(E_FAIL, [&]() -> long {
        DocumentText text;
        FeatureWalk walk(visited_, text);
        walk.ExpectMembers(ContainerSizeOf(feature), false);
        walk.Run(feature);
        buffer = text.Release();
        return S_OK;
    });
}
