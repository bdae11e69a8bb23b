// Imports arbitrary text into a container in which every feature type that the text names has a
// generic startup (no attributes of its own, so import adds them), and which uses a catalog.
// Every input must import without a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzTypes.h"
#include "VELFeatureModeler.h"
#include "VELXMLStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Library");
    catalog->DefineStartUp("Washer");
    catalog->CreateFeature("Washer", "W1");
    VELFeatContainer* container = VELFeatContainer::Create("FuzzContainer");
    container->UseCatalog(catalog);
    velxml_fuzz::DefineTypesOf(text.c_str(), container);

    VELBaseUnknown* first = nullptr;
    {
        VELIContainer_var target(container);
        VELXMLUnStream unstream;
        unstream.UnStream(target, text.data(), first);
    }
    if (first) first->Release();
    container->Release();
    catalog->Release();
    VELErrorLog::Clear();
    return 0;
}
