// VELXMLUnStream: reads a feature document back into a container.
#include "VELXMLImport.h"
#include "VELXMLServices.h"
#include "VELXMLStream.h"

VELXMLUnStream::VELXMLUnStream() = default;

VELXMLUnStream::~VELXMLUnStream() = default;

VELXMLUnStream& VELXMLUnStream::operator=(const VELXMLUnStream& other) {
    VELBaseUnknown::operator=(other);
    return *this;
}

// Numbers are read without the locale, so the process-wide numeric locale is left alone.
long VELXMLUnStream::UnStream(VELIContainer* container, char* text, VELBaseUnknown*& result) {
    if (!container || !text) return E_INVALIDARG;
    DumpDocument("OPEN", text);
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text);
    if (!root) return E_FAIL;

    // Room for one entry per feature element, so the lists' indexes are not rebuilt as they grow.
    int children = 0;
    for (void* p = root->getFirstNodePosition(); p; root->getNextNode(p)) ++children;
    VELListValVELUnicodeString uuidList(children);
    VELListPtrVELBaseUnknown objectList(children);
    {
        VELXMLImporter importer(container, root, uuidList, objectList);
        importer.IndexRootChildren();
        bool first = true;
        void* position = root->getFirstNodePosition();
        while (position) {
            VELSpecXMLNode* child = root->getNextNode(position);
            if (!child) break;
            VELBaseUnknown* converted = importer.ConvertClass(child);
            if (first) {
                result = converted;
                first = false;
            } else if (converted) {
                converted->Release();
            }
        }
    }
    root->Release();
    return S_OK;
}
