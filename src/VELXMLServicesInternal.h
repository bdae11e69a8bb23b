// Internal to export: the document buffer, the read-ahead and the tag writers that the feature
// walk uses, the text value encoder and the diagnostic dump. Not installed: none of these is
// exported, so a consumer that called one would fail to link.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"
#include "VELXMLDoubleText.h"
#include "VELXMLServices.h"
#include "VELXMLServicesDocumentText.h"
#include "VELXMLServicesReadAhead.h"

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

// Numbers are formatted with std::to_chars, which never consults the C locale: the texts are
// those of "%d" and "%.14e" in the "C" locale whatever locale the process runs in, and no
// call has to switch the process-wide locale (which would race with every other thread).
class NumberText {
public:
    explicit NumberText(int value) noexcept {
        length_ = static_cast<std::size_t>(
            std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_);
    }
    explicit NumberText(double value) noexcept
        : length_(VELXMLExactDoublesOn() ? VELXMLFormatExactDouble(value, digits_)
                                         : VELFormatScientific14(value, digits_)) {}
    std::string_view view() const noexcept { return {digits_, length_}; }

private:
    static_assert(kVELScientific14Room <= 40);
    char digits_[40];  // "-1.79769313486232e+308" is the longest "%.14e" text
    std::size_t length_ = 0;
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
/// Appends "</tag>" and a line feed as one piece: there is one end tag per element, and inline
/// a literal tag is copied with its length known.
inline void AppendEndTag(DocumentText& text, std::string_view tag) {
    char* out = text.AppendRoom(tag.size() + 4);
    out[0] = '<';
    out[1] = '/';
    if (!tag.empty()) std::memcpy(out + 2, tag.data(), tag.size());
    out[tag.size() + 2] = '>';
    out[tag.size() + 3] = '\n';
}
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
