// The import converters of feature documents: the exported entry points over the import
// engine, literal and comma-double decoding, and attribute stamps.
#include <cstring>
#include <string>

#include "VELSystem.h"
#include "VELXMLGuard.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"

namespace {

// Made once at load time, as every comma-double test of a non-ASCII text needs them.
const VELUnicodeString kExponentMark("e");
const VELUnicodeString kComma(",");

// "%.14e" puts one digit, the separator and fourteen digits in front of the "e".
constexpr int kSeparatorDistance = 15;

// The comma test on the string type, for texts that hold more than ASCII.
int ConvertCommaDoubleText(const char* text, double* value) {
    VELUnicodeString number(text);
    int exponent = number.SearchSubString(kExponentMark, 0, 1);
    if (exponent < 0) return 0;
    int comma = number.SearchSubString(kComma, exponent, 2);
    if (comma < 0 || comma != exponent - kSeparatorDistance) return 0;
    VELUnicodeString head(number);
    head.Resize(comma);
    std::string replaced = number.str();
    replaced[head.view().size()] = '.';
    double read = 0.0;
    VELXMLScanDouble(replaced.c_str(), read);
    *value = read;
    return 1;
}

}  // namespace

int ConvertCommaDouble(const char* text, double* value) {
    if (!text || !value) return 0;
    const char* exponent = std::strchr(text, 'e');
    if (!exponent) return 0;
    const char* comma = nullptr;
    for (const char* p = exponent; p > text;) {
        if (*--p == ',') {
            comma = p;
            break;
        }
    }
    if (!comma) return 0;
    // Distances count characters; between the comma and the "e" of an ASCII text they are
    // bytes, and anything else takes the string type's own counting.
    for (const char* p = comma; p < exponent; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return ConvertCommaDoubleText(text, value);
    }
    if (exponent - comma != kSeparatorDistance) return 0;
    std::string number(text);
    number[static_cast<std::size_t>(comma - text)] = '.';
    double read = 0.0;
    VELXMLScanDouble(number.c_str(), read);
    *value = read;
    return 1;
}

// Builds the literal's value from text and marks the literal for rebuilding.
void VELXMLWriteLiteralText(TCKind type, const char* text, VELSpecLiteral* literal) {
    VELDrxValue value;
    switch (type) {
        case tk_long:
        case tk_integer:
            value.SetInteger(VELXMLReadDecimalInt(text));
            break;
        case tk_string:
            value.SetString(VELUnicodeString(text));
            break;
        default: {
            double number = 0.0;
            if (!ConvertCommaDouble(text, &number)) number = VELXMLReadDouble(text);
            value.SetDouble(number);
            break;
        }
    }
    literal->SetValue(value, 0);
    if (!literal->MustBeRebuilt()) literal->NotifyImpact(VELSpecRoot::UpdateEvent(), nullptr);
    literal->SetMustBeRebuilt(1);
}

void WriteLiteralValue(TCKind type, const char* text, VELSpecLiteral* literal) {
    // A value element without its "Value" text carries nothing to set.
    if (!literal || !text) return;
    VELXMLGuardAllocation(0, [&] {
        VELXMLWriteLiteralText(type, text, literal);
        return 0;
    });
}

// The stamp is the attribute's own, kept in its value root on the feature implementation.
void SetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key, int stamp) {
    if (!access || !key) return;
    VELBaseUnknown* impl = access->GetImpl(0);
    VELSpecVirtualRoot* root = impl ? VELAsSpecVirtualRoot(impl) : nullptr;
    if (!root) return;
    VELSpecObject* feature = root->GetSpecObject();
    if (!feature) feature = dynamic_cast<VELSpecObject*>(root);
    if (!feature || !feature->IsASpecObject()) return;
    VELDrxAttrKey attributeKey(key->GetImpl(0));
    if (VELValRoot* values = feature->GetValRoot(attributeKey, 0)) values->SetUpdateStamp(stamp);
}

VELBaseUnknown* ConvertClass(VELBaseUnknown* container, VELSpecXMLNode* root,
                             VELSpecXMLNode* classNode, VELListValVELUnicodeString& uuidList,
                             VELListPtrVELBaseUnknown& objectList) {
    return VELXMLGuardAllocation<VELBaseUnknown*>(nullptr, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        return importer.ConvertClass(classNode);
    });
}

void ConvertSpecAttribute(VELBaseUnknown* feature, VELBaseUnknown* container, VELSpecXMLNode* root,
                          VELSpecXMLNode* attributeNode, VELListValVELUnicodeString& uuidList,
                          VELListPtrVELBaseUnknown& objectList) {
    VELXMLGuardAllocation(0, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        importer.ConvertSpecAttribute(feature, attributeNode);
        return 0;
    });
}

long WriteAttributeValue(VELBaseUnknown* /*feature*/, VELBaseUnknown* container,
                         VELSpecXMLNode* root, TCKind type, const char* value,
                         const char* base64Value, VELISpecAttrAccess* access, VELISpecAttrKey* key,
                         VELListValVELUnicodeString& uuidList,
                         VELListPtrVELBaseUnknown& objectList) {
    return VELXMLGuardAllocation(1L, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        return importer.WriteAttributeValue(type, value, base64Value, access, key);
    });
}
