// Loads arbitrary text as a whole model into a container that holds a feature already and
// knows every feature type that the text names, with a catalog to be found by the use name
// "Library"; the text's length picks strict mode and kept identities. Every input must load
// without a crash, a leak or undefined behaviour, and a refused load must leave the container
// exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzTypes.h"
#include "VELFeatureModeler.h"
#include "VELXMLLoad.h"

namespace {

class OneCatalog : public VELXMLCatalogResolver {
public:
    explicit OneCatalog(VELFeatContainer* catalog) : catalog_(catalog) {}
    VELFeatContainer* FindCatalog(const char* useName) override {
        return std::strcmp(useName, "Library") == 0 ? catalog_ : nullptr;
    }

private:
    VELFeatContainer* catalog_;
};

// What a refused load must leave alone.
std::string Snapshot(VELFeatContainer* container) {
    const VELFeatContainer::Checkpoint checkpoint = container->MakeCheckpoint();
    std::string text = std::to_string(checkpoint.members) + " " +
                       std::to_string(checkpoint.startUps) + " " +
                       std::to_string(checkpoint.usedCatalogs) + " " +
                       std::to_string(checkpoint.stampCounter) + "\n";
    for (int i = 0; i < container->MemberCount(); ++i) {
        const VELSpecObject* feature = container->Member(i)->GetSpecObject();
        if (!feature) continue;
        text += feature->GetUUID()->ToString() + " " + feature->GetName().str() + " " +
                std::to_string(feature->GetUpdateStamp()) + " " +
                std::to_string(feature->Attributes().size()) + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Library.catl");
    catalog->DefineStartUp("Washer");
    catalog->CreateFeature("Washer", "W1");
    VELFeatContainer* container = VELFeatContainer::Create("FuzzContainer");
    container->DefineStartUp("Present", {VELAttributeSpec::Single("n", tk_integer)});
    container->CreateFeature("Present", "already here")->SetAttribute("n", VELDrxValue(1));
    velxml_fuzz::DefineTypesOf(text.c_str(), container);
    const std::string before = Snapshot(container);

    OneCatalog catalogs(catalog);
    {
        VELIContainer_var target(container);
        VELXMLLoader loader;
        loader.SetStrict(size % 2 == 1);
        loader.SetKeepUuids(size % 4 >= 2);
        loader.SetCatalogResolver(&catalogs);
        int created = 0;
        const long result = loader.Load(target.get(), text.c_str(), created);
        if (result != S_OK && (created != 0 || Snapshot(container) != before)) std::abort();
        if (result == S_OK && created != container->MemberCount() - 1) std::abort();
    }
    container->Release();
    catalog->Release();
    VELErrorLog::Clear();
    return 0;
}
