// The two ways the feature import reads a document: through the tree of the whole text, or
// one root child at a time.
#include "VELXMLServicesImportStream.h"

#include <cstring>
#include <new>
#include <utility>

#include "VELXMLGuard.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLServicesInternal.h"

VELXMLStreamedDocument::VELXMLStreamedDocument(const char* text) noexcept : text_(text) {}

VELXMLStreamedDocument::~VELXMLStreamedDocument() {
    while (!open_.empty()) {
        open_.back().node->Release();
        open_.pop_back();
    }
}

bool VELXMLStreamedDocument::Scan() {
    length_ = std::strlen(text_);
    return VELScanSpecXMLRootChildren(text_, length_, children_);
}

bool VELXMLStreamedDocument::ScanUnder(const char* tag, VELSpecXMLScanParent& parent) {
    length_ = std::strlen(text_);
    return VELScanSpecXMLChildrenUnder(text_, length_, tag, children_, parent);
}

VELSpecXMLNode* VELXMLStreamedDocument::OpenStart(std::size_t child) {
    const VELSpecXMLRootChild& bytes = children_[child];
    if (open_.size() == open_.capacity()) open_.reserve(2 * open_.size() + 16);
    const char* text = text_ + bytes.start;
    const std::size_t length = length_ - bytes.start;
    const std::size_t elementLength = bytes.end - bytes.start;
    VELSpecXMLChildCursor cursor;
    VELSpecXMLNode* node = session_.ParseElementStart(text, length, elementLength, cursor);
    open_.push_back(Opened{node, child, bytes.start, cursor, bytes.start, false});
    return node;
}

bool VELXMLStreamedDocument::ClaimChildren(VELSpecXMLNode* node) noexcept {
    if (open_.empty()) return false;
    Opened& last = open_.back();
    if (last.node != node || last.claimed) return false;
    last.claimed = true;
    return true;
}

VELSpecXMLNode* VELXMLStreamedDocument::NextChild(VELSpecXMLNode* element) {
    VEL_ASSERT(!open_.empty() && open_.back().node == element, "VELXMLServicesImportStream",
               "NextChild");
    Opened& last = open_.back();
    last.childStart = last.start + last.cursor.next;
    return session_.ParseNextChild(element, text_ + last.start, length_ - last.start, last.cursor);
}

void VELXMLStreamedDocument::Close(VELSpecXMLNode* node) noexcept {
    VEL_ASSERT(!open_.empty() && open_.back().node == node, "VELXMLServicesImportStream", "Close");
    open_.pop_back();
    node->Release();
}

std::size_t VELXMLStreamedDocument::ChildOf(const VELSpecXMLNode* node) const noexcept {
    // The node asked for is mostly the one opened last.
    for (std::size_t k = open_.size(); k-- > 0;) {
        if (open_[k].node == node) return open_[k].child;
    }
    return static_cast<std::size_t>(-1);
}

bool VELXMLStreamedDocument::CurrentChildStart(const VELSpecXMLNode* node,
                                               std::size_t& offset) const noexcept {
    for (std::size_t k = open_.size(); k-- > 0;) {
        const Opened& opened = open_[k];
        if (opened.node != node) continue;
        if (!opened.claimed) return false;
        offset = opened.childStart;
        return true;
    }
    return false;
}

namespace {

// The first root child's object (with the reference that its conversion gave), kept while
// the others convert.
struct FirstObject {
    VELRef<VELBaseUnknown> object;
    bool have = false;
    void Keep(VELBaseUnknown* converted) {
        VELRef<VELBaseUnknown> held(converted);
        if (!have) {
            object = std::move(held);
            have = true;
        }
    }
};

// Scans and converts text streamed; the document outlives the importer. False when the text
// has no root.
bool ConvertStreamed(VELIContainer* container, VELXMLStreamedDocument& document,
                     FirstObject& first) {
    if (!document.Scan()) return false;
    VELListValVELUnicodeString uuidList;
    VELListPtrVELBaseUnknown objectList;
    VELXMLImporter importer(container, nullptr, uuidList, objectList);
    importer.IndexStreamedChildren(document);
    for (std::size_t k = 0; k < document.Children().size(); ++k)
        first.Keep(importer.ConvertStreamedChild(k));
    return true;
}

}  // namespace

long VELXMLImportThroughTree(VELIContainer* container, const char* text, VELBaseUnknown*& result) {
    VELRef<VELSpecXMLNode> root(VELCreateCompactSpecXMLTree(text));
    if (!root) return E_FAIL;
    FirstObject first;
    const long code = VELXMLGuardAllocation(E_FAIL, [&] {
        // The importer's index records what is converted; the lists only start it out empty.
        VELListValVELUnicodeString uuidList;
        VELListPtrVELBaseUnknown objectList;
        VELXMLImporter importer(container, root.get(), uuidList, objectList);
        importer.IndexRootChildren();
        void* position = root->getFirstNodePosition();
        while (position) {
            VELSpecXMLNode* child = root->getNextNode(position);
            if (!child) break;
            first.Keep(importer.ConvertClass(child));
        }
        return S_OK;
    });
    // The tree goes before the result is handed out (or released, on failure).
    root.Reset();
    if (code != S_OK) return code;
    if (first.have) result = first.object.Detach();
    return S_OK;
}

long VELXMLImportStreamed(VELIContainer* container, const char* text, VELBaseUnknown*& result) {
    FirstObject first;
    long code;
    {
        VELXMLStreamedDocument document(text);
        // A text without a root fails as its tree does, before any conversion.
        code = VELXMLGuardAllocation(
            E_FAIL, [&] { return ConvertStreamed(container, document, first) ? S_OK : E_FAIL; });
        // The children still parsed go before the result is handed out (or released).
    }
    if (code != S_OK) return code;
    if (first.have) result = first.object.Detach();
    return S_OK;
}

bool VELXMLImportStreamedStorage(VELIContainer* container, const char* text,
                                 VELXMLStreamedImportStorage& storage) {
    FirstObject first;
    VELXMLStreamedDocument document(text);
    const long code = VELXMLGuardAllocation(
        E_FAIL, [&] { return ConvertStreamed(container, document, first) ? S_OK : E_FAIL; });
    if (code != S_OK) return false;
    storage.childListBytes = document.ChildListBytes();
    storage.nameBytes = document.NameBytes();
    storage.stackBytes = document.StackBytes();
    return true;
}
