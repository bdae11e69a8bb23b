// VELXMLUnStream: reads a feature document back into a container.
#include <new>
#include <stdexcept>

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
void ConvertChildren(VELIContainer* container, VELSpecXMLNode* root, VELBaseUnknown*& first,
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
        VELBaseUnknown* converted = importer.ConvertClass(child);
        if (!haveFirst) {
            first = converted;
            haveFirst = true;
        } else if (converted) {
            converted->Release();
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
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text);
    if (!root) return E_FAIL;

    VELBaseUnknown* first = nullptr;
    bool haveFirst = false;
    long code = S_OK;
    try {
        ConvertChildren(container, root, first, haveFirst);
    } catch (const std::bad_alloc&) {
        code = E_FAIL;
    } catch (const std::length_error&) {
        code = E_FAIL;
    }
    root->Release();
    if (code != S_OK) {
        if (first) first->Release();
        return code;
    }
    if (haveFirst) result = first;
    return S_OK;
}
