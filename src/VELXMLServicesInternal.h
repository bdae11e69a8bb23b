// Internal to export: the document buffer, the read-ahead and the tag writers that the feature
// walk uses, the text value encoder and the diagnostic dump. Not installed: none of these is
// exported, so a consumer that called one would fail to link.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"
#include "VELXMLServices.h"

/// Plain form (the text, or the placeholder when it cannot stand in a document) and Base64 form.
void EncodeTextValue(const VELUnicodeString& value, VELUnicodeString& plain,
                     VELUnicodeString& base64);
/// Writes document and a line feed to a new file <tag><n>.xml, n the first free number from
/// the one after the last that this process took for tag, in the folder named by DRX_CNX_XML
/// (read once per process; an empty value names the current folder); an existing file or link
/// is never overwritten or followed. Nothing happens when the variable is unset; nothing is
/// reported, and no exception leaves it.
void DumpDocument(const char* tag, const char* document) noexcept;
/// The update stamp that export writes for key's attribute; 0 for a null handle or a key that
/// the feature does not hold.
int GetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key);

/// The narrow text of a document as export builds it: one buffer grown in place, allocated
/// with new[] so that the finished document is handed to the caller without another copy.
class DocumentText {
public:
    DocumentText() = default;
    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;
    ~DocumentText() { delete[] data_; }

    DocumentText& operator+=(std::string_view bytes) {
        if (bytes.empty()) return *this;
        if (bytes.size() > capacity_ - size_) Grow(bytes.size());
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
        return *this;
    }
    DocumentText& operator+=(char byte) { return *this += std::string_view(&byte, 1); }
    /// Makes the text length bytes longer and returns where those bytes go; the caller fills
    /// all of them.
    char* AppendRoom(std::size_t length) {
        if (length > capacity_ - size_) Grow(length);
        char* room = data_ + size_;
        size_ += length;
        return room;
    }
    /// Makes room for capacity bytes in all.
    void Reserve(std::size_t capacity);
    /// The size the whole text is expected to reach: growth goes straight there when it is
    /// near enough (or at once, for a firm guess), instead of doubling (which can hold twice
    /// the text at its last copy).
    void ExpectSize(std::size_t bytes, bool firm = false) noexcept {
        expected_ = bytes;
        firmExpectation_ = firm;
    }
    std::string_view view() const noexcept { return {data_, size_}; }
    std::size_t size() const noexcept { return size_; }
    /// Hands the text out NUL-terminated in a new[] buffer (the caller frees it with delete[])
    /// and leaves this text empty.
    char* Release();

private:
    void Grow(std::size_t extra);

    char* data_ = nullptr;  ///< new[]; holds size_ bytes of text in capacity_ bytes
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t expected_ = 0;
    bool firmExpectation_ = false;
    bool grownToExpected_ = false;  ///< the room was last taken for the expected size
};

/// Reads ahead of the feature walk along its likely path: from each feature to the first
/// target of its reference values, the path of a walk that each feature leads on to the next.
/// Each Step fetches one more part of the features ahead (object, slots, values, then the next
/// feature), never waiting for memory it asked for in the same step, so that the waits of the
/// walk's pointer chase overlap the writing. It only reads and asks for fetches: a wrong guess
/// costs some fetches and changes nothing else. Only modeler features are followed.
class ReadAhead {
public:
    explicit ReadAhead(const VELListPtrVELSpecVirtualRoot& visited) noexcept : visited_(visited) {}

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

    const VELListPtrVELSpecVirtualRoot& visited_;
    VELSpecObject* ahead_[kDepth] = {};  ///< guesses the walk has not reached, in walk order
    int first_ = 0;                      ///< index of the oldest guess in ahead_
    int count_ = 0;
    VELSpecObject* cursor_ = nullptr;  ///< the feature being read ahead: the last guess, or the
                                       // walk's own feature when there is no guess
    Stage stage_ = Stage::Idle;        ///< what the next step does for the cursor
    bool checkTaken_ = false;  ///< the cursor is a guess: the walk may have taken it already
};

/// The heads of the attribute start tags of one walk (every piece but the update stamp): the
/// attributes of a feature type are shared by its features, so each head is made once and then
/// copied. A head is kept by attribute, access mode and quality; the model must not change
/// while the cache is in use.
class AttributeTagCache {
public:
    std::string_view Head(const VELSpecAttribute& attribute, int accessMode, int quality);

private:
    struct Entry {
        const VELSpecAttribute* attribute = nullptr;
        int accessMode = 0;
        int quality = 0;
        std::string head;
    };
    static constexpr std::size_t kSlots = 64;
    Entry entries_[kSlots];
    std::size_t used_ = 0;
};

/// The writers as the feature walk uses them. They append to the document buffer, take plain
/// pointers (no reference taken) and collect the targets of reference values in a vector, in
/// the order met.
void AppendHeaderLine(DocumentText& text);
void AppendContainerTag(DocumentText& text, std::string_view name,
                        VELListValVELUnicodeString* useNames);
void AppendEndTag(DocumentText& text, std::string_view tag);
/// impl is the feature implementation (a feature, not null); updateStamp the feature's stamp.
void AppendSpecStartTag(DocumentText& text, VELSpecObject* impl, int updateStamp,
                        const VELUuid* uuid, std::string_view type, std::string_view name,
                        const VELUnicodeString& alias, const VELUuid* superRef,
                        std::string_view superName, const VELUuid* referenceRef,
                        const VELUuid* father, int isLiteral, int updateVersion);
void AppendSpecAttributeElement(DocumentText& text, VELISpecAttrAccess* access,
                                VELISpecAttrKey* key, std::vector<VELISpecObject_var>& targets);
/// The elements of every attribute that holds a value, in the order of the feature's keys;
/// readAhead, when given, takes a step per attribute, and tags, when given, keeps the heads of
/// the start tags of a modeler feature's attributes.
void AppendSpecAttributeElements(DocumentText& text, VELISpecAttrAccess* access,
                                 std::vector<VELISpecObject_var>& targets,
                                 ReadAhead* readAhead = nullptr, AttributeTagCache* tags = nullptr);
void AppendLiteralBody(DocumentText& text, VELSpecLiteral* literal);
