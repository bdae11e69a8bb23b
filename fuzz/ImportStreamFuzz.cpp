// Holds the streamed import against the import through the whole tree on any bytes: the first
// pass must find the tree's root children (the same tag kind and "Uuid" text, and each child
// parsed alone at its bytes is the tree's child), and both imports must leave the same
// members, log records and result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/StreamedElementCheck.h"
#include "../tests/XMLTreeDump.h"
#include "FuzzTypes.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELXMLServicesImportStream.h"

namespace {

// Aborting is what makes the fuzz engine record the input as a failure, and unlike assert it also
// works in builds that define NDEBUG.
void Require(bool holds) {
    if (!holds) std::abort();
}

void CheckFirstPass(const std::string& text) {
    // The input may contain NUL bytes, and the parser stops at the first one. Offsets are
    // therefore held against this length and not against text.size().
    const std::size_t length = std::strlen(text.c_str());
    VELSpecXMLNode* root = VELCreateCompactSpecXMLTree(text.c_str());
    std::vector<VELSpecXMLRootChild> children;
    // The scan and the tree parser must accept or refuse the same texts; after a refusal by both
    // there is nothing to compare.
    Require(VELScanSpecXMLRootChildren(text.c_str(), length, children) == (root != nullptr));
    if (!root) return;
    // One session serves all the children, so anything left over from one element would show up as
    // a difference in a later one.
    VELSpecXMLParseSession session;
    std::size_t k = 0;
    void* position = root->getFirstNodePosition();
    while (VELSpecXMLNode* expected = root->getNextNode(position)) {
        // Catches a tree child that the scan missed, before the list is indexed. The opposite
        // case, a scanned child too many, is caught after the loop.
        Require(k < children.size());
        const VELSpecXMLRootChild& child = children[k++];
        Require(child.isClass == (std::strcmp(expected->getTag(), "Class") == 0));
        const char* uuid = child.isClass ? FirstUuid(*expected) : nullptr;
        Require(child.hasUuid == (uuid != nullptr));
        if (uuid) {
            // uuidStart counts from the start of the whole text, not of the child. Comparing
            // lengths first keeps memcmp within the tree's string.
            Require(std::strlen(uuid) == child.uuidLength &&
                    std::memcmp(uuid, text.c_str() + child.uuidStart, child.uuidLength) == 0);
        }
        // Checked before the subtractions below, whose unsigned results would otherwise wrap round
        // to huge sizes.
        Require(child.start <= child.end && child.end <= length);
        // Passes the bytes left in the text, then the element's own size: a child at 10 to 30 in a
        // text of 100 gives 90 and 20.
        VELSpecXMLNode* alone = session.ParseElement(text.c_str() + child.start,
                                                     length - child.start, child.end - child.start);
        Require(DumpTree(alone) == DumpTree(expected));
        alone->Release();
        // k has already moved on, so this is the next child, or the first one after the last: with
        // three children, k = 3 gives index 0. A single child is paired with itself.
        const VELSpecXMLRootChild& other = children[k % children.size()];
        Require(ChildrenOneAtATimeDiffer(session, text.c_str() + child.start, length - child.start,
                                         child.end - child.start, *expected,
                                         text.c_str() + other.start, length - other.start,
                                         other.end - other.start)
                    .empty());
        // The copy ends with a NUL right after the child, so this parse cannot lean on the bytes
        // that follow it in the text.
        const std::string bytes = text.substr(child.start, child.end - child.start);
        VELSpecXMLNode* copied = VELCreateCompactSpecXMLTree(bytes.c_str());
        Require(copied != nullptr && DumpTree(copied) == DumpTree(expected));
        copied->Release();
    }
    Require(k == children.size());
    root->Release();
}

// The members' names and attribute counts, the log and the result of one import.
std::string Import(const std::string& text, bool streamed) {
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Library");
    catalog->DefineStartUp("Washer");
    catalog->CreateFeature("Washer", "W1");
    VELFeatContainer* container = VELFeatContainer::Create("FuzzContainer");
    container->UseCatalog(catalog);
    velxml_fuzz::DefineTypesOf(text.c_str(), container);
    // Drops whatever the setup logged, so that the outcome holds only the import's own records.
    VELErrorLog::Clear();
    VELBaseUnknown* first = nullptr;
    long code;
    {
        VELIContainer_var target(container);
        code = streamed ? VELXMLImportStreamed(target, text.c_str(), first)
                        : VELXMLImportThroughTree(target, text.c_str(), first);
    }
    // Only whether a first feature came back is recorded, since its address differs between two
    // runs.
    std::string outcome = std::to_string(code) + (first ? " first\n" : " none\n");
    for (int i = 0; i < container->MemberCount(); ++i) {
        auto* feature = dynamic_cast<VELSpecObject*>(container->Member(i));
        if (!feature) continue;
        // A member W with 2 attributes and stamp 5 adds "W 2 5". Lines follow member order, so a
        // different order counts as a difference too.
        outcome += feature->GetName().str() + " " + std::to_string(feature->Attributes().size()) +
                   " " + std::to_string(feature->GetUpdateStamp()) + "\n";
    }
    for (const VELErrorLogRecord& record : VELErrorLog::Records()) outcome += record.message + "\n";
    if (first) first->Release();
    container->Release();
    catalog->Release();
    // The log is shared by all containers and outlives them, so it is emptied before the next
    // import.
    VELErrorLog::Clear();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckFirstPass(text);
    // Each call builds its own catalog and container, so it does not matter which of the two the
    // compiler evaluates first.
    Require(Import(text, true) == Import(text, false));
    return 0;
}
