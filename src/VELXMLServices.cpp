// Export half of the tag writers: the pieces of a feature XML document, the text value encoder
// and the diagnostic dump that import shares.
#include "VELXMLServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "VELContainerServices.h"
#include "VELSystem.h"

namespace {

constexpr const char* kUnit = "VELXMLServices";
constexpr std::string_view kPlaceholder =
    "VALUE_NOT_REPRESENTABLE_WITH_OLD_XML_STREAM-KOVRA_UPGRADE_NEEDED_FOR_NEW_STREAM_SUPPORT";

[[noreturn]] void FailAssertion(const char* message, int line) {
    VELFatalError(message, nullptr, nullptr, nullptr, kUnit, line);
}

// Numbers are formatted with std::to_chars, which never consults the C locale: the texts are
// those of "%d" and "%.14e" in the "C" locale whatever locale the process runs in, and no
// call has to switch the process-wide locale (which would race with every other thread).
class NumberText {
public:
    explicit NumberText(int value) noexcept {
        length_ = static_cast<std::size_t>(
            std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_);
    }
    explicit NumberText(double value) noexcept {
        auto result = std::to_chars(digits_, digits_ + sizeof digits_, value,
                                    std::chars_format::scientific, 14);
        length_ = result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - digits_) : 0;
    }
    std::string_view view() const noexcept { return {digits_, length_}; }

private:
    char digits_[40];  // "-1.79769313486232e+308" is the longest "%.14e" text
    std::size_t length_ = 0;
};

// One attribute piece: name="value" followed by a blank.
void AppendAttributePiece(VELUnicodeString& text, std::string_view name, std::string_view value) {
    text += name;
    text += "=\"";
    text += value;
    text += "\" ";
}

VELSpecVirtualRoot* AsVirtualRoot(VELBaseUnknown* object) {
    return dynamic_cast<VELSpecVirtualRoot*>(object);
}

// The feature behind an implementation object, or null when it is none.
VELSpecObject* FeatureBehind(VELBaseUnknown* object) {
    VELSpecVirtualRoot* root = AsVirtualRoot(object);
    if (!root) return nullptr;
    if (VELSpecObject* feature = root->GetSpecObject()) root = feature;
    if (!root->IsASpecObject()) return nullptr;
    return dynamic_cast<VELSpecObject*>(root);
}

// Empty when the key has no keyword: the reader rejects such a Type anyway.
std::string_view TypeKeyword(TCKind kind) {
    switch (kind) {
        case tk_double:
            return "Double";
        case tk_boolean:
            return "Boolean";
        case tk_octet:
            return "Binary";
        case tk_string:
            return "String";
        case tk_shared:
            return "Shared";
        case tk_external:
            return "External";
        case tk_composite:
            return "Composite";
        case tk_integer:
            return "Integer";
        default:
            return {};
    }
}

std::string_view AccessKeyword(int accessMode) {
    return accessMode == VELAccessPublic ? "Public" : "Private";
}

std::string_view UpdateFacetKeyword(int quality) {
    if (quality == VELQualityOut) return "OUT";
    if (quality == VELQualityIn) return "IN";
    return "NEUTRAL";
}

void AppendNumberElement(VELUnicodeString& text, const NumberText& number) {
    text += "<Value ";
    AppendAttributePiece(text, "Value", number.view());
    AppendAttributePiece(text, "Modified", "No");
    text += "/> \n";
}

void AppendStringElement(VELUnicodeString& text, const VELUnicodeString& value) {
    VELUnicodeString plain;
    VELUnicodeString base64;
    EncodeTextValue(value, plain, base64);
    text += "<Value ";
    AppendAttributePiece(text, "Value", plain.view());
    AppendAttributePiece(text, "Modified", "No");
    AppendAttributePiece(text, "Base64EncodedValue", base64.view());
    text += "/>\n";
}

// 0 when the stamp cannot be read: no handle, no feature behind the access, no value root.
int ReadAttributeUpdateStamp(VELISpecAttrAccess* access, VELISpecAttrKey* key) {
    if (!access || !key) return 0;
    VELSpecObject* feature = FeatureBehind(access->GetImpl(0));
    if (!feature) return 0;
    VELValRoot* valRoot = feature->GetValRoot(VELDrxAttrKey(key->GetImpl(0)), 0);
    return valRoot ? valRoot->GetUpdateStamp() : 0;
}

// Stamp of the value at a list position, read from the owning feature's value root.
int ReadValueUpdateStamp(VELISpecAttrAccess* access, VELISpecAttrKey* key, int position) {
    VELBaseUnknown* owner = access->GetImpl(0);
    if (!owner) FailAssertion("AssertionFailed:impl", __LINE__);
    auto* feature = dynamic_cast<VELSpecObject*>(owner);
    VELValRoot* valRoot = nullptr;
    if (feature) valRoot = feature->GetValRoot(VELDrxAttrKey(key->GetImpl(0)), 0);
    if (!valRoot) FailAssertion("AssertionFailed:valroot", __LINE__);
    return valRoot->GetValueUpdateStamp(position);
}

void AppendTargetElement(VELUnicodeString& text, VELISpecAttrAccess* access, VELISpecAttrKey* key,
                         std::vector<VELISpecObject_var>& targets, int position) {
    VELISpecObject_var target = VELISpecObject_var::Adopt(access->GetSpecObject(key, position));
    if (!target) return;
    targets.push_back(target);
    VELBaseUnknown* impl = target->GetImpl(0);
    // A target that is no feature stays in the target list; the walk decides what to do.
    if (!impl || !FeatureBehind(impl)) return;

    text += "<Target ";
    // The UUID is that of the object GetImpl gives, not of the feature it stands for.
    auto* own = dynamic_cast<VELSpecObject*>(impl);
    const VELUuid* uuid = own ? own->GetUUID() : nullptr;
    if (uuid) {
        AppendAttributePiece(text, "TargetRef", BuildNameFromUuid(*uuid).view());
    } else {
        logerr('E', "DRX-XML", "No UUID for target value \n", 0).end();
        AppendAttributePiece(text, "TargetRef", {});
    }
    AppendAttributePiece(text, "Modified", "No");
    if (position > 0) {
        AppendAttributePiece(text, "ValUpdateStamp",
                             NumberText(ReadValueUpdateStamp(access, key, position)).view());
    }
    text += "/> \n";
}

void AppendValueElement(VELUnicodeString& text, TCKind kind, VELISpecAttrAccess* access,
                        VELISpecAttrKey* key, std::vector<VELISpecObject_var>& targets,
                        int position) {
    switch (kind) {
        case tk_integer:
            AppendNumberElement(text, NumberText(access->GetInteger(key, position)));
            break;
        case tk_double:
            AppendNumberElement(text, NumberText(access->GetDouble(key, position)));
            break;
        case tk_boolean:
            AppendNumberElement(text,
                                NumberText(static_cast<int>(access->GetBoolean(key, position))));
            break;
        case tk_octet:
            AppendNumberElement(text,
                                NumberText(static_cast<int>(access->GetOctet(key, position))));
            break;
        case tk_string:
            AppendStringElement(text, access->GetString(key, position));
            break;
        case tk_shared:
        case tk_composite:
            AppendTargetElement(text, access, key, targets, position);
            break;
        default:  // External and kinds without a keyword carry no value element
            break;
    }
}

void AppendTargets(VELListValVELISpecObject_var& list, std::vector<VELISpecObject_var>& met) {
    for (const VELISpecObject_var& target : met) list.Append(target);
}

// Use names end in a five-character suffix that the document leaves out; a shorter name
// leaves nothing.
void AppendUseName(VELUnicodeString& text, const VELUnicodeString& useName) {
    VELUnicodeString cut = useName;
    int length = cut.GetLengthInChar() - 5;
    cut.Resize(length > 0 ? length : 0);
    text += cut;
}

// The dump folder, read from the environment once in the life of the process.
const std::optional<std::string>& DumpFolder() {
    static const std::optional<std::string> folder = []() -> std::optional<std::string> {
        const char* value = VELGetEnv("DRX_CNX_XML");
        // An empty value names no folder (joined with a file name it would name the root).
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    }();
    return folder;
}

bool WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Document frame

void CreateStream(VELUnicodeString& text) {
    text += "<? xml version=\"1.0\" ?> \n";
}

void WriteXMLHeaderTag(VELUnicodeString& text) {
    CreateStream(text);
}

char* CreateUUID() {
    char* buffer = new char[60];
    buffer[0] = '\0';
    VELUuid uuid;
    uuid.UUID_to_chaine(buffer);
    return buffer;
}

void WriteContainerTag(VELUnicodeString& text, VELUnicodeString& name,
                       VELListValVELUnicodeString* useNames) {
    std::unique_ptr<char[]> uuid(CreateUUID());
    text += "<Package ";
    AppendAttributePiece(text, "Uuid", uuid.get());
    AppendAttributePiece(text, "Name", name.view());
    text += "UseNames=\"";
    if (useNames) {
        for (int i = 1; i <= useNames->Size(); ++i) {
            AppendUseName(text, (*useNames)[i]);
            if (i != useNames->Size()) text += " ";
        }
    }
    text += "\"  ";
    text += "> \n";
}

void WriteHeaderTag(VELUnicodeString& text, VELUnicodeString& name) {
    text += "<Package ";
    text += name;
    text += "\"  ";
    text += "> \n";
}

void WriteEndTag(VELUnicodeString& text, const char* tag) {
    text += "</";
    text += tag;
    text += ">\n";
}

// ---------------------------------------------------------------------------------------------
// Feature, attribute, value and literal elements

void WriteSpecTag(VELUnicodeString& text, VELISpecObject_var feature, VELUuid* uuid,
                  VELUnicodeString type, VELUnicodeString name, VELUnicodeString& alias,
                  VELUuid* superRef, VELUnicodeString& superName, VELUuid* referenceRef,
                  VELUuid* father, int isLiteral, int updateVersion) {
    if (!feature) return;
    // Everything that can fail is asked before the first piece is appended.
    int updateStamp = feature->GetUpdateStamp();
    VELSpecObject* impl = FeatureBehind(feature->GetImpl(0));
    if (!impl) FailAssertion("AssertionFailed:specimpl && specimpl->IsASpecObject()", __LINE__);
    int mustBeRebuilt = impl->MustBeRebuilt();

    VELUnicodeString plainAlias;
    VELUnicodeString base64Alias;
    text += "<Class ";
    // A null uuid gives an empty text, as the optional UUIDs below would.
    AppendAttributePiece(text, "Uuid", BuildNameFromUuid(uuid).view());
    AppendAttributePiece(text, "Name", name.view());
    AppendAttributePiece(text, "Type", type.view());
    EncodeTextValue(alias, plainAlias, base64Alias);
    AppendAttributePiece(text, "Alias", plainAlias.view());
    AppendAttributePiece(text, "Base64EncodedAlias", base64Alias.view());
    AppendAttributePiece(text, "UpdateStamp", NumberText(updateStamp).view());
    AppendAttributePiece(text, "MustBeRebuilt", NumberText(mustBeRebuilt).view());
    if (superRef) {
        AppendAttributePiece(text, "SuperRef", BuildNameFromUuid(*superRef).view());
        AppendAttributePiece(text, "SuperName", superName.view());
    }
    if (referenceRef) {
        AppendAttributePiece(text, "ReferenceRef", BuildNameFromUuid(*referenceRef).view());
    }
    if (father) AppendAttributePiece(text, "Father", BuildNameFromUuid(*father).view());
    AppendAttributePiece(text, "UpdateVersion", NumberText(updateVersion).view());
    if (isLiteral != 0) AppendAttributePiece(text, "Literal", NumberText(isLiteral).view());
    text += "> \n";
}

int GetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key) {
    return ReadAttributeUpdateStamp(access.get(), key.get());
}

void AppendSpecAttributeElement(VELUnicodeString& text, VELISpecAttrAccess* access,
                                VELISpecAttrKey* key, std::vector<VELISpecObject_var>& targets) {
    VELUnicodeString name = key->GetName();
    int quality = access->GetQuality(key);
    int accessMode = access->GetAccessMode(key);
    TCKind kind = key->GetType();
    int updateStamp = ReadAttributeUpdateStamp(access, key);
    bool isList = kind == tk_list;
    TCKind valueKind = isList ? key->GetElementType() : kind;

    text += "<SpecAttribute ";
    AppendAttributePiece(text, "Name", name.view());
    AppendAttributePiece(text, "Type", TypeKeyword(valueKind));
    AppendAttributePiece(text, "MultiValuated", isList ? "Yes" : "No");
    AppendAttributePiece(text, "Access", AccessKeyword(accessMode));
    AppendAttributePiece(text, "UpdateFacet", UpdateFacetKeyword(quality));
    AppendAttributePiece(text, "UpdateStamp", NumberText(updateStamp).view());
    text += "> \n";
    if (access->HasValue(key)) {
        if (!isList) {
            AppendValueElement(text, valueKind, access, key, targets, 0);
        } else {
            int count = access->GetListSize(key);
            for (int position = 1; position <= count; ++position) {
                AppendValueElement(text, valueKind, access, key, targets, position);
            }
        }
    }
    WriteEndTag(text, "SpecAttribute");
}

// Null handles write nothing: there is no attribute to describe.
void WriteSpecAttributeTag(VELUnicodeString& text, VELISpecAttrAccess_var access,
                           VELISpecAttrKey_var key, VELListValVELISpecObject_var& targets) {
    if (!access || !key) return;
    std::vector<VELISpecObject_var> met;
    AppendSpecAttributeElement(text, access.get(), key.get(), met);
    AppendTargets(targets, met);
}

void WriteValue(VELUnicodeString& text, TCKind kind, VELISpecAttrAccess_var access,
                VELISpecAttrKey_var key, VELListValVELISpecObject_var& targets, int position) {
    if (!access || !key) return;
    std::vector<VELISpecObject_var> met;
    AppendValueElement(text, kind, access.get(), key.get(), met, position);
    AppendTargets(targets, met);
}

void WriteLiteralTag(VELUnicodeString& text, VELSpecLiteral* literal) {
    if (!literal) return;
    VELISpecObject_var handle(literal);
    VELUnicodeString name = handle ? handle->GetName() : literal->GetName();
    TCKind kind = literal->GetType();
    std::string_view keyword = kind == tk_long || kind == tk_integer ? "Integer"
                               : kind == tk_string                   ? "String"
                                                                     : "Double";
    text += "<SpecAttribute ";
    AppendAttributePiece(text, "Name", name.view());
    AppendAttributePiece(text, "Type", keyword);
    AppendAttributePiece(text, "MultiValuated", "No");
    AppendAttributePiece(text, "Access", "Public");
    text += "> \n";

    VELDrxValue value;
    literal->GetValue(value);
    text += "<Value ";
    if (kind == tk_long || kind == tk_integer) {
        AppendAttributePiece(text, "Value", NumberText(value.GetInteger()).view());
    } else if (kind == tk_string) {
        AppendAttributePiece(text, "Value", value.GetString().view());
    } else {
        AppendAttributePiece(text, "Value", NumberText(value.GetDouble()).view());
    }
    AppendAttributePiece(text, "Modified", "Yes");
    text += "/> \n";
    WriteEndTag(text, "SpecAttribute");
}

// ---------------------------------------------------------------------------------------------
// Text value encoder and diagnostic dump

void EncodeTextValue(const VELUnicodeString& value, VELUnicodeString& plain,
                     VELUnicodeString& base64) {
    std::size_t room = 4 * static_cast<std::size_t>(value.GetLengthInChar()) + 1;
    std::unique_ptr<char[]> utf8(new (std::nothrow) char[room]);
    if (!utf8) FailAssertion("AssertionFailed:UTF8string", __LINE__);
    int count = value.ConvertToUTF8(utf8.get(), static_cast<int>(room));
    if (count < 0) count = 0;
    _SEQUENCE_octet bytes(static_cast<unsigned long>(count), static_cast<unsigned long>(count),
                          reinterpret_cast<unsigned char*>(utf8.get()), false);
    char* encoded = nullptr;
    unsigned int encodedLength = 0;
    SequenceToBase64String(bytes, encoded, encodedLength);
    if (!encoded) FailAssertion("AssertionFailed:base64encoded", __LINE__);
    std::unique_ptr<char[]> encodedOwner(encoded);
    base64 = VELUnicodeString(encoded, encodedLength);

    // The plain form must survive the narrow form unchanged (an embedded NUL does not) and
    // hold none of the characters that would end or confuse an attribute value.
    const char* narrow = value.ConvertToChar();
    bool representable = narrow[std::strcspn(narrow, "\"'&")] == '\0' && value == narrow;
    if (representable) {
        plain = value;
    } else {
        plain = VELUnicodeString(kPlaceholder);
    }
}

// The file is created with O_EXCL and O_NOFOLLOW: a number taken in the meantime by another
// dump, or a link planted at the name, moves on to the next number instead of being
// overwritten or followed.
void DumpDocument(const char* tag, const char* document) {
    const std::optional<std::string>& folder = DumpFolder();
    if (!folder || !tag || !document) return;
    for (int number = 1; number < INT_MAX; ++number) {
        VELUnicodeString path(folder->c_str());
        VELUnicodeString file(tag);
        file += NumberText(number).view();
        file += ".xml";
        if (VELMakePath(path, file) < 0) return;
        int fd = ::open(path.ConvertToChar(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        if (WriteAll(fd, document, std::strlen(document))) WriteAll(fd, "\n", 1);
        ::close(fd);
        return;
    }
}
