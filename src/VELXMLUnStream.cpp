// VELXMLUnStream: reads a feature document back into a container.
#include <utility>

#include "VELSpecXMLNodeCompact.h"
#include "VELXMLGuard.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLServicesInternal.h"
#include "VELXMLStream.h"

VELXMLUnStream::VELXMLUnStream() = default;

VELXMLUnStream::~VELXMLUnStream() = default;

VELXMLUnStream& VELXMLUnStream::operator=(const VELXMLUnStream& other) {
    VELBaseUnknown::operator=(other);
    return *this;
}

namespace {

// Converts every child of the root; the first child's object (with its reference) in first.
void ConvertChildren(VELIContainer* container, VELSpecXMLNode* root, VELRef<VELBaseUnknown>& first,
                     bool& haveFirst) {
    // The importer's index records what is converted; the lists only start it out empty.
    VELListValVELUnicodeString uuidList;
    VELListPtrVELBaseUnknown objectList;
    VELXMLImporter importer(container, root, uuidList, objectList);
    importer.IndexRootChildren();
    void* position = root->getFirstNodePosition();
    while (position) {
        VELSpecXMLNode* child = root->getNextNode(position);
        if (!child) break;
        VELRef<VELBaseUnknown> converted(importer.ConvertClass(child));
        if (!haveFirst) {
            first = std::move(converted);
            haveFirst = true;
        }
    }
}

}  // namespace

// Numbers are read without the locale, so the process-wide numeric locale is left alone.
// When memory runs out the call fails with E_FAIL and the result untouched; the features made
// until then stay in the container, as after any import.
long VELXMLUnStream::UnStream(VELIContainer* container, char* text, VELBaseUnknown*& result) {
    if (!container || !text) return E_INVALIDARG;
    // The dump throws nothing; when memory runs out it writes nothing.
    DumpDocument("OPEN", text);
    VELRef<VELSpecXMLNode> root(VELCreateCompactSpecXMLTree(text));
    if (!root) return E_FAIL;

    VELRef<VELBaseUnknown> first;
    bool haveFirst = false;
    const long code = VELXMLGuardAllocation(E_FAIL, [&] {
        ConvertChildren(container, root.get(), first, haveFirst);
        return S_OK;
    });
    // The tree goes before the result is handed out (or released, on failure).
    root.Reset();
    if (code != S_OK) return code;
    if (haveFirst) result = first.Detach();
    return S_OK;
}
