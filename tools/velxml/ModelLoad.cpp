// Loading of a container document as a whole model by the tool (see ModelLoad.h).
#include "ModelLoad.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "DocumentImport.h"
#include "TextEscape.h"
#include "ToolIO.h"
#include "VELXMLLoad.h"

namespace {

// The catalogs loaded so far, found by the use names given on the command line.
class NamedCatalogs : public VELXMLCatalogResolver {
public:
    // Keeps a reference to the vector, not a copy, so a catalog appended after construction is
    // found by later lookups. The vector must outlive this object.
    explicit NamedCatalogs(const std::vector<std::pair<std::string, VELFeatContainer*>>& named)
        : named_(named) {}
    // A linear search in command line order: when a name is given twice, the first catalog wins.
    // The result is a borrowed pointer, and null stands for an unknown name.
    VELFeatContainer* FindCatalog(const char* useName) override {
        for (const auto& [name, catalog] : named_) {
            if (name == useName) return catalog;
        }
        return nullptr;
    }

private:
    const std::vector<std::pair<std::string, VELFeatContainer*>>& named_;
};

// Accepts a "Package" that is the root itself or the root's first child, the case of a document
// whose elements sit under one outer node. A "Package" further down is not looked for. The result
// points into root's tree and must not be used after it.
const VELSpecXMLNode* PackageOf(const VELSpecXMLNode& root) {
    if (std::strcmp(root.getTag(), "Package") == 0) return &root;
    void* position = root.getFirstNodePosition();
    const VELSpecXMLNode* first = root.getNextNode(position);
    return first && std::strcmp(first->getTag(), "Package") == 0 ? first : nullptr;
}

// Prints one line per problem, with "-" in place of an empty UUID so that the fields keep their
// positions.
void PrintProblems(const std::string& path, const VELXMLLoader& loader) {
    for (const VELXMLLoadProblem& problem : loader.Problems()) {
        std::fprintf(stderr, "%s:%d: %s: %s (%s)\n", path.c_str(), problem.line,
                     problem.uuid.empty() ? "-" : problem.uuid.c_str(), problem.message.c_str(),
                     problem.action.c_str());
    }
}

// Loads text into target, which learns the feature types of the document first.
bool LoadInto(VELFeatContainer& target, const std::string& text, const std::string& path,
              bool keepUuids, bool strict, VELXMLCatalogResolver& catalogs, bool& refused) {
    {
        // The block limits the life of this tree: it is given up before the loader receives the
        // same text. When no tree or no package comes out, no types are defined and the loader
        // below still runs, so that its result decides.
        NodeRef root(VELSpecXMLNode::CreateFromStream(text.c_str()));
        const VELSpecXMLNode* package = root ? PackageOf(*root) : nullptr;
        if (package) DefineDocumentTypes(target, *package);
    }
    VELXMLLoader loader;
    loader.SetKeepUuids(keepUuids);
    loader.SetStrict(strict);
    loader.SetCatalogResolver(&catalogs);
    VELIContainer_var container(&target);
    int created = 0;
    const long result = loader.Load(container.get(), text.c_str(), created);
    // Comes before the result is examined, so the problems of a load that succeeded are shown too.
    PrintProblems(path, loader);
    if (result == S_OK) return true;
    // Written only on failure. The flag separates a refusal from other errors, and both return
    // false.
    refused = result == VELXML_E_LOAD_REFUSED;
    PrintError(QuotedText(path) + (refused ? ": document refused" : ": cannot be loaded"));
    return false;
}

// Gives the class under which a container is created, so it has to be known before the document is
// loaded. The two callers pass different fallbacks, one for catalogs and one for models.
std::string ClassNameOf(const std::string& text, const char* fallback) {
    const std::string name = VELXMLLoader::PackageNameOf(text.c_str());
    return name.empty() ? fallback : name;
}

}  // namespace

// Looked at in the text, without a parse: the first start tag, or the first after the header
// element "?", is "Package".
bool IsContainerDocument(const std::string& text) {
    // Finds the next "<" that is not the start of an end tag; a "<" as the very last byte does not
    // count. Comments and declarations beginning with "<!" do count, so one of them before the
    // package makes the answer false.
    auto nextStartTag = [&](std::size_t from) {
        for (std::size_t at = text.find('<', from); at != std::string::npos;
             at = text.find('<', at + 1)) {
            if (at + 1 < text.size() && text[at + 1] != '/') return at;
        }
        return std::string::npos;
    };
    auto isPackage = [&](std::size_t at) {
        constexpr std::string_view kTag = "<Package";
        if (at == std::string::npos || text.compare(at, kTag.size(), kTag) != 0) return false;
        // The byte after the name has to end it: "<Package>" and "<Package Name=" pass,
        // "<Packages>" does not. A text that stops right after the name fails as well.
        const std::size_t end = at + kTag.size();
        return end < text.size() && (static_cast<signed char>(text[end]) <= 32 || text[end] == '>');
    };
    std::size_t first = nextStartTag(0);
    // Only one header is skipped. In "<?xml version='1.0'?><Package>" the first hit is at 0, and
    // the search from 1 finds the package.
    if (first != std::string::npos && text.compare(first, 2, "<?") == 0) {
        first = nextStartTag(first + 1);
    }
    return isPackage(first);
}

bool LoadModelDocument(const std::string& text, const std::string& path,
                       const ModelLoadOptions& options, ModelLoad& load) {
    // Filled while the loop runs and read through the resolver, so a catalog can use those named
    // before it on the command line, not those after it.
    std::vector<std::pair<std::string, VELFeatContainer*>> named;
    NamedCatalogs catalogs(named);
    for (const std::string& option : options.catalogs) {
        // The first "=" separates the two, so a file name may contain more of them: "std=a=b.xml"
        // gives the name "std" and the file "a=b.xml". "std", "=b.xml" and "std=" are refused.
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == option.size()) {
            PrintError("--catalog " + QuotedText(option) + ": expected NAME=FILE");
            return false;
        }
        const std::string name = option.substr(0, equals);
        const std::string file = option.substr(equals + 1);
        std::string catalogText;
        if (!ReadWholeFile(file, catalogText)) return false;
        // A catalog's name carries a five-character extension that documents leave out.
        ComponentRef<VELFeatContainer> catalog(VELFeatContainer::CreateCatalog(
            (name + ".catl").c_str(), ClassNameOf(catalogText, "VELFeatCatalog").c_str()));
        // Catalog features keep their identities: the model refers to them by UUID.
        if (!LoadInto(*catalog, catalogText, file, true, options.strict, catalogs, load.refused)) {
            return false;
        }
        // The raw pointer is taken before the reference moves away on the next line. From then on
        // load.catalogs keeps the catalog alive for the resolver and for the model.
        named.emplace_back(name, catalog.get());
        load.catalogs.push_back(std::move(catalog));
    }
    // Created after the catalogs, because loading the model may ask the resolver for them.
    ComponentRef<VELFeatContainer> container(
        VELFeatContainer::Create(ClassNameOf(text, "VELFeatContainer").c_str()));
    if (!LoadInto(*container, text, path, options.keepUuids, options.strict, catalogs,
                  load.refused)) {
        return false;
    }
    // Handed over only after a complete load; on failure the partly filled container goes with its
    // local reference, while catalogs already loaded stay in load.
    load.container = std::move(container);
    return true;
}
