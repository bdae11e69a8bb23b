// Exports a feature with the installed velxml library, imports the document into a second
// container and checks that the feature and its value came back, and that the package, the
// headers and the loaded library name one version. Exit status 0 when they did.
#include <cstdio>
#include <cstring>

#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"
#include "VELXMLStream.h"
#include "VELXMLVersion.h"

// The version of the package the build found (CMake package or pkg-config file).
#ifndef VELXML_PACKAGE_VERSION
#define VELXML_PACKAGE_VERSION VELXML_VERSION
#endif

int main() {
    if (std::strcmp(VELXML_PACKAGE_VERSION, VELXML_VERSION) != 0 ||
        std::strcmp(VELXMLGetVersion(), VELXML_VERSION) != 0) {
        std::fprintf(stderr, "consumer: versions differ: package %s, headers %s, library %s\n",
                     VELXML_PACKAGE_VERSION, VELXML_VERSION, VELXMLGetVersion());
        return 1;
    }
    VELFeatContainer* model = VELFeatContainer::Create();
    model->DefineStartUp("Hole", {VELAttributeSpec::Single("Diameter", tk_double)});
    VELSpecObject* hole = model->CreateFeature("Hole", "Hole.1");
    hole->SetAttribute("Diameter", 6.4);

    VELXMLStream* stream = new VELXMLStream;
    char* document = nullptr;
    const long exported = stream->Stream(VELISpecObject_var(hole), document);
    stream->Release();
    if (exported != S_OK) {
        std::fprintf(stderr, "consumer: export failed\n");
        return 1;
    }

    // The node tree is part of the interface as well: the document's first feature element.
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(document);
    void* position = root ? root->getFirstNodePosition() : nullptr;
    VELSpecXMLNode* element = root ? root->getNextNode(position) : nullptr;
    const bool parsed =
        element && std::strcmp(element->getAttributeValue("Name", ""), "Hole.1") == 0;
    if (root) root->Release();

    VELFeatContainer* copy = VELFeatContainer::Create();
    copy->DefineStartUp("Hole", {VELAttributeSpec::Single("Diameter", tk_double)});
    VELXMLUnStream* unstream = new VELXMLUnStream;
    VELBaseUnknown* first = nullptr;
    const long imported = unstream->UnStream(VELIContainer_var(copy), document, first);
    unstream->Release();
    delete[] document;

    VELSpecObject* feature = first ? VELDrxMainCastTo(first, VELCastSpecObject) : nullptr;
    const bool ok = parsed && imported == S_OK && feature && feature->GetName() == "Hole.1" &&
                    feature->GetAttribute("Diameter").GetDouble() == 6.4;
    std::printf("consumer: velxml %s, export and import %s\n", VELXMLGetVersion(),
                ok ? "agree" : "DISAGREE");
    if (first) first->Release();
    copy->Release();
    model->Release();
    return ok ? 0 : 1;
}
