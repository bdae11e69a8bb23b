// The shared library exports the names other modules call: the export entry points and tag
// writers, the collection-manager constructors and assignments, the element positions and the
// document check.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExportSymbols, SharedLibraryExportsTheExportInterface) {
    std::string path = std::string(VELXML_TEST_BINARY_DIR) + "/../src/libvelxml.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const char* names[] = {
        "_Z12CreateStreamR16VELUnicodeString",
        "_Z17WriteXMLHeaderTagR16VELUnicodeString",
        "_Z10CreateUUIDv",
        "_Z17WriteContainerTagR16VELUnicodeStringS0_P7VELListIS_E",
        "_Z14WriteHeaderTagR16VELUnicodeStringS0_",
        "_Z11WriteEndTagR16VELUnicodeStringPKc",
        // The form with a tag that is not const, as other modules declare it.
        "_Z11WriteEndTagR16VELUnicodeStringPc",
        "_Z12WriteSpecTagR16VELUnicodeString6VELVarI14VELISpecObjectEP7VELUuidS_S_S0_S5_S0_S5_S5_"
        "ii",
        "_Z21WriteSpecAttributeTagR16VELUnicodeString6VELVarI18VELISpecAttrAccessES1_"
        "I15VELISpecAttrKeyER7"
        "VELListIS1_I14VELISpecObjectEE",
        "_Z10WriteValueR16VELUnicodeString6TCKind6VELVarI18VELISpecAttrAccessES2_"
        "I15VELISpecAttrKeyER7"
        "VELListIS2_I14VELISpecObjectEEi",
        "_Z15WriteLiteralTagR16VELUnicodeStringP14VELSpecLiteral",
        "_Z12ConvertClassP14VELBaseUnknownP14VELSpecXMLNodeS2_R7VELListI16VELUnicodeStringERS3_"
        "IS0_E",
        "_Z20ConvertSpecAttributeP14VELBaseUnknownS0_P14VELSpecXMLNodeS2_R7VELListI16VELUnicodeS"
        "tringERS3_IS0_E",
        "_Z19WriteAttributeValueP14VELBaseUnknownS0_P14VELSpecXMLNode6TCKindPKcS5_P18VELISpecAtt"
        "rAccessP15VELISpecAttrKeyR7VELListI16VELUnicodeStringERSA_IS0_E",
        "_Z17WriteLiteralValue6TCKindPKcP14VELSpecLiteral",
        "_ZN12VELXMLStreamC1Ev",
        "_ZN12VELXMLStreamD1Ev",
        "_ZN12VELXMLStreamaSERKS_",
        "_ZN12VELXMLStream6StreamEP13VELIContainerRPc",
        "_ZN12VELXMLStream6StreamEP14VELISpecObjectRPc",
        "_ZN12VELXMLStream10StreamSpecEP14VELISpecObjectRPc",
        "_ZN19VELDrxCollecManagerC1Ev",
        "_ZN19VELDrxCollecManagerC1ERKS_",
        "_ZN19VELDrxCollecManageraSERKS_",
        "_ZN22VELDrxBasicTypeManagerC1Ev",
        "_ZN22VELDrxBasicTypeManagerC1ERKS_",
        "_ZN22VELDrxBasicTypeManageraSERKS_",
        "_ZN16VELDrxPtrManagerC1Ev",
        "_ZN16VELDrxPtrManagerC1ERKS_",
        "_ZN16VELDrxPtrManageraSERKS_",
        "_ZN22VELDrxCOMCollecManagerC1Ev",
        "_ZN22VELDrxCOMCollecManagerC1ERKS_",
        "_ZN22VELDrxCOMCollecManageraSERKS_",
        "_ZN27VELDrxSharableCollecManagerC1Ev",
        "_ZN27VELDrxSharableCollecManagerC1ERKS_",
        "_ZN27VELDrxSharableCollecManageraSERKS_",
        "_ZN26VELDrxDefaultCollecManagerC1Ev",
        "_ZN26VELDrxDefaultCollecManagerC1ERKS_",
        "_ZN26VELDrxDefaultCollecManageraSERKS_",
        "_ZN14VELDrxSharableC1Ev",
        "_ZN14VELDrxSharableC1ERKS_",
        "_ZN14VELDrxSharableaSERKS_",
        "_Z25VELGetSpecXMLNodePositionRK14VELSpecXMLNodeR22VELSpecXMLNodePosition",
        "_ZN19VELXMLDocumentCheckC1Ev",
        "_ZN19VELXMLDocumentCheckD1Ev",
        "_ZN19VELXMLDocumentCheck5CheckEPKcm",
        "_ZNK19VELXMLDocumentCheck10ErrorCountEv",
        "_ZNK19VELXMLDocumentCheck12WarningCountEv",
        "_ZN12VELXMLLoaderC1Ev",
        "_ZN12VELXMLLoaderD1Ev",
        "_ZN12VELXMLLoader4LoadEP13VELIContainerPKcRi",
        "_ZN12VELXMLLoader13PackageNameOfB5cxx11EPKc",
        "_ZN21VELXMLCatalogResolverD1Ev",
    };
    for (const char* name : names) {
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    // The walk's internal writers stay inside the library.
    EXPECT_EQ(::dlsym(library,
                      "_Z12AppendEndTagR12DocumentTextSt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
    ::dlclose(library);
}

}  // namespace
