// Import of a feature document by the tool (see DocumentImport.h).
#include "DocumentImport.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "Progress.h"
#include "TextEscape.h"
#include "ToolIO.h"
#include "VELXMLStream.h"

namespace {

bool IsReferenceKeyword(const char* type) {
    return type != nullptr &&
           (std::strcmp(type, "Composite") == 0 || std::strcmp(type, "Shared") == 0);
}

// The literal kind that the body of a literal's feature element names: its attribute
// element's "Type", read as import reads a literal value (Integer, String, else Double).
TCKind LiteralKindOf(const VELSpecXMLNode& classNode) {
    void* position = classNode.getFirstNodePosition();
    const VELSpecXMLNode* body = classNode.getNextNode(position);
    const char* type = body != nullptr ? body->getAttributeValue("Type", "") : "";
    if (std::strcmp(type, "Integer") == 0) return tk_integer;
    if (std::strcmp(type, "String") == 0) return tk_string;
    return tk_double;
}

template <class Visit>
void ForEachChild(const VELSpecXMLNode& node, Visit visit) {
    void* position = node.getFirstNodePosition();
    while (position != nullptr) visit(*node.getNextNode(position));
}

}  // namespace

void DefineDocumentTypes(VELFeatContainer& container, const VELSpecXMLNode& root) {
    std::unordered_set<std::string> defined;
    ForEachChild(root, [&](const VELSpecXMLNode& classNode) {
        const char* type = classNode.getAttributeValue("Type", "");
        if (*type == '\0' || !defined.insert(type).second) return;
        if (std::strcmp(classNode.getAttributeValue("Literal", ""), "1") == 0) {
            container.DefineLiteralStartUp(type, LiteralKindOf(classNode));
        } else {
            container.DefineStartUp(type);
        }
    });
}

std::vector<UnresolvedReference> FindUnresolvedReferences(const VELSpecXMLNode& root) {
    // A target resolves when a feature element with that "Uuid" has a type to be created from.
    std::unordered_set<std::string> features;
    ForEachChild(root, [&](const VELSpecXMLNode& classNode) {
        if (std::strcmp(classNode.getTag(), "Class") == 0 &&
            *classNode.getAttributeValue("Type", "") != '\0') {
            features.insert(classNode.getAttributeValue("Uuid", ""));
        }
    });
    std::vector<UnresolvedReference> unresolved;
    ForEachChild(root, [&](const VELSpecXMLNode& classNode) {
        ForEachChild(classNode, [&](const VELSpecXMLNode& attribute) {
            if (!IsReferenceKeyword(attribute.getAttributeValue("Type", nullptr))) return;
            ForEachChild(attribute, [&](const VELSpecXMLNode& value) {
                const char* target = value.getAttributeValue("TargetRef", nullptr);
                if (target == nullptr || features.contains(target)) return;
                unresolved.push_back({classNode.getAttributeValue("Name", ""),
                                      attribute.getAttributeValue("Name", ""), target});
            });
        });
    });
    return unresolved;
}

DocumentImport ImportDocument(std::string& text, const std::string& path) {
    DocumentImport outcome;
    outcome.container.Reset(VELFeatContainer::Create());
    // A text that parses here and not in UnStream, or a parse that ends with ENOMEM, failed for
    // want of memory: the parser gives null for both that and a text without an element.
    bool parsed = false;
    bool parseRanOutOfMemory = false;
    int featureElements = 0;
    {
        ProgressTicker progress("parsing", InputName(path), text.size());
        errno = 0;
        NodeRef root(VELSpecXMLNode::CreateFromStream(text.c_str()));
        parsed = static_cast<bool>(root);
        parseRanOutOfMemory = !root && errno == ENOMEM;
        if (root) {
            ForEachChild(*root, [&](const VELSpecXMLNode&) { ++featureElements; });
            void* position = root->getFirstNodePosition();
            const VELSpecXMLNode* first = root->getNextNode(position);
            outcome.containerDocument =
                first != nullptr && std::strcmp(first->getTag(), "Package") == 0;
            DefineDocumentTypes(*outcome.container, *root);
            outcome.unresolved = FindUnresolvedReferences(*root);
        }
    }
    VELErrorLog::Clear();
    ComponentRef<VELXMLUnStream> unstream(new VELXMLUnStream);
    VELIContainer_var container(outcome.container.get());
    VELBaseUnknown* first = nullptr;
    {
        // Each feature element gives one member of the fresh container.
        const VELFeatContainer* watched = outcome.container.get();
        ProgressTicker progress("importing", InputName(path), text.size(), [=] {
            return std::to_string(watched->MemberCountForProgress()) + " of " +
                   std::to_string(featureElements) + " features";
        });
        outcome.result = unstream->UnStream(container, text.data(), first);
    }
    // A parse here that ran out of memory left the document's types undefined, whatever
    // UnStream (which may need less) gave.
    outcome.outOfMemory = parseRanOutOfMemory || (outcome.result == E_FAIL && parsed);
    outcome.first.Reset(first);
    outcome.log = VELErrorLog::Records();
    return outcome;
}
