// The comparison of two feature documents (see DocumentDiff.h).
#include "DocumentDiff.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "TextEscape.h"
#include "VELContainerServices.h"
#include "VELSpecXMLNode.h"

namespace {

// Reads feature documents into flat models and lists their differences as lines marked "-", "+" or
// "~". ReadDocumentModel parses the text and collects the Class elements in document order, with
// an index by UUID; an attribute missing from an element reads as empty text. Differ then pairs
// the features of two models by UUID, or by position when UUIDs are mapped, and compares the
// fields, links, attributes and values of each pair. Lines for the old document's features come
// first, in its order, followed by the features that only the new one has.
std::string Attribute(const VELSpecXMLNode& node, const char* name) {
    return node.getAttributeValue(name, "");
}

// The decoded Base64 form when it is present and valid, else the plain form.
std::string DecodedText(const VELSpecXMLNode& node, const char* plainName, const char* base64Name) {
    // The null default tells a missing attribute from a present one, so the plain form is used
    // when the encoded one is absent or fails to decode.
    const char* encoded = node.getAttributeValue(base64Name, nullptr);
    if (encoded != nullptr) {
        std::size_t size = std::strlen(encoded);
        // Each 4 characters decode to at most 3 bytes, and the extra 3 leave room for an
        // incomplete last group. For "QUJD" this reserves 6 bytes, of which 3 are produced
        // ("ABC"), and the resize drops the rest.
        std::string decoded(size / 4 * 3 + 3, '\0');
        std::size_t produced = 0;
        if (VELDecodeBase64(encoded, size, reinterpret_cast<unsigned char*>(decoded.data()),
                            produced)) {
            decoded.resize(produced);
            return decoded;
        }
    }
    return Attribute(node, plainName);
}

template <class Visit>
void ForEachChild(const VELSpecXMLNode& node, Visit visit) {
    // getNextNode moves the position on before visit runs, and a null position ends the loop, so a
    // node without children is never visited.
    void* position = node.getFirstNodePosition();
    while (position != nullptr) visit(*node.getNextNode(position));
}

DocumentAttribute ReadAttribute(const VELSpecXMLNode& node) {
    DocumentAttribute attribute;
    attribute.name = Attribute(node, "Name");
    attribute.type = Attribute(node, "Type");
    attribute.multiValuated = Attribute(node, "MultiValuated");
    attribute.access = Attribute(node, "Access");
    attribute.facet = Attribute(node, "UpdateFacet");
    attribute.stamp = Attribute(node, "UpdateStamp");
    ForEachChild(node, [&](const VELSpecXMLNode& valueNode) {
        DocumentValue value;
        // A target keeps the UUID it points to in text and has a stamp of its own. A plain value
        // leaves the stamp empty, so comparing the stamps of two plain values reports nothing.
        if (std::strcmp(valueNode.getTag(), "Target") == 0) {
            value.target = true;
            value.text = Attribute(valueNode, "TargetRef");
            value.stamp = Attribute(valueNode, "ValUpdateStamp");
        } else if (std::strcmp(valueNode.getTag(), "Value") == 0) {
            value.text = DecodedText(valueNode, "Value", "Base64EncodedValue");
        } else {
            // Leaves only the lambda: a child with another tag is skipped and the next one is
            // read.
            return;
        }
        // Document order has to be kept, because CompareAttributes pairs values by index.
        attribute.values.push_back(std::move(value));
    });
    return attribute;
}

void ReadFeature(const VELSpecXMLNode& node, DocumentModel& model) {
    DocumentFeature feature;
    feature.uuid = Attribute(node, "Uuid");
    // The first feature with a UUID wins and later ones are dropped, so the index and the list
    // stay in step, with one entry in each per feature.
    if (model.byUuid.contains(feature.uuid)) return;
    feature.name = Attribute(node, "Name");
    feature.type = Attribute(node, "Type");
    feature.alias = DecodedText(node, "Alias", "Base64EncodedAlias");
    feature.stamp = Attribute(node, "UpdateStamp");
    feature.version = Attribute(node, "UpdateVersion");
    feature.mustBeRebuilt = Attribute(node, "MustBeRebuilt");
    feature.referenceRef = Attribute(node, "ReferenceRef");
    feature.father = Attribute(node, "Father");
    feature.literal = Attribute(node, "Literal") == "1";
    ForEachChild(node, [&](const VELSpecXMLNode& child) {
        if (std::strcmp(child.getTag(), "SpecAttribute") == 0)
            feature.attributes.push_back(ReadAttribute(child));
    });
    // Must come before the push: the current size is the index the feature is about to get, and
    // its UUID is still needed here before the feature is moved away.
    model.byUuid.emplace(feature.uuid, model.features.size());
    model.features.push_back(std::move(feature));
}

// Reads the Class elements among the children of node, and those of a Package among them.
void ReadFeatures(const VELSpecXMLNode& node, DocumentModel& model) {
    // Nested packages are flattened into the one list, in document order, on which pairing by
    // position depends. Elements with other tags are skipped together with their children.
    ForEachChild(node, [&](const VELSpecXMLNode& child) {
        if (std::strcmp(child.getTag(), "Class") == 0)
            ReadFeature(child, model);
        else if (std::strcmp(child.getTag(), "Package") == 0)
            ReadFeatures(child, model);
    });
}

// A number as "%.14e" wrote it (a decimal comma read as the point), or false.
bool ReadDouble(const std::string& text, double& value) {
    std::string copy = text;
    for (char& c : copy) {
        if (c == ',') c = '.';
    }
    const char* begin = copy.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    // The whole text has to be a number: the first test rejects text where no number was read, the
    // second rejects anything left over, as in "1.5mm". The text "1,50000000000000e+00" gives 1.5.
    return end != begin && *end == '\0';
}

// The shortest text that reads back as the same double.
std::string ShowDouble(double value) {
    char text[32];
    // to_chars writes no terminating null, so the string is built from the range up to the
    // returned pointer. A value stored as 1.50000000000000e+00 is shown as 1.5.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

// Keeps references to both models and the options, which therefore have to outlive it, and gathers
// the lines as the comparison goes. The a arguments of its methods come from before_ and the b
// arguments from after_; swapping them would look up targets in the wrong document.
class Differ {
public:
    Differ(const DocumentModel& before, const DocumentModel& after, const DiffOptions& options)
        : before_(before), after_(after), options_(options) {}

    std::vector<std::string> Run();

private:
    // The feature of after paired with before's feature at index, or null.
    const DocumentFeature* PairOf(std::size_t index) const {
        // Mapped features are paired by their place in the list, whatever their UUIDs are, so a
        // feature inserted in the middle shifts the pairing of those after it.
        if (options_.mapUuids)
            return index < after_.features.size() ? &after_.features[index] : nullptr;
        auto found = after_.byUuid.find(before_.features[index].uuid);
        return found != after_.byUuid.end() ? &after_.features[found->second] : nullptr;
    }
    bool IsPaired(std::size_t afterIndex) const {
        // Has to mirror PairOf, or a feature would be both compared and reported as added. With 3
        // features before and 5 after, mapping leaves the indexes 3 and 4 unpaired.
        if (options_.mapUuids) return afterIndex < before_.features.size();
        return before_.byUuid.contains(after_.features[afterIndex].uuid);
    }
    // A target of before, as the UUID it has in after when its feature is paired.
    std::string MappedTarget(const std::string& uuid) const {
        if (!options_.mapUuids) return uuid;
        auto found = before_.byUuid.find(uuid);
        // A target outside the old document, or one whose feature has no partner, keeps its UUID.
        // Otherwise the position carries over: a target at index 2 of before becomes the UUID at
        // index 2 of after.
        if (found == before_.byUuid.end() || found->second >= after_.features.size()) return uuid;
        return after_.features[found->second].uuid;
    }
    // A target shown by its feature's name, or by its UUID when the document has no such one.
    static std::string ShowTarget(const DocumentModel& model, const std::string& uuid) {
        if (uuid.empty()) return "(none)";
        auto found = model.byUuid.find(uuid);
        if (found == model.byUuid.end()) return uuid + " (not in the document)";
        return QuotedText(model.features[found->second].name);
    }
    static std::string Label(const DocumentFeature& feature) { return QuotedText(feature.name); }
    // The model has to be the one the value was read from, because a target's name is looked up
    // there. A Double that does not parse is shown as its quoted text.
    std::string ShowValue(const DocumentModel& model, const DocumentAttribute& attribute,
                          const DocumentValue& value) const {
        if (value.target) return ShowTarget(model, value.text);
        double number = 0;
        if (attribute.type == "Double" && ReadDouble(value.text, number)) return ShowDouble(number);
        return QuotedText(value.text);
    }
    bool SameValue(const DocumentAttribute& attribute, const DocumentValue& a,
                   const DocumentValue& b) const {
        if (a.target != b.target) return false;
        if (a.target) return MappedTarget(a.text) == b.text;
        double x = 0, y = 0;
        // Numbers are compared by value, so "1.5" equals "1,50000000000000e+00". Two NaNs count as
        // equal, though == denies it, since otherwise an unchanged NaN would be reported. If
        // either text is not a number, the texts decide.
        if (attribute.type == "Double" && ReadDouble(a.text, x) && ReadDouble(b.text, y))
            return x == y || (std::isnan(x) && std::isnan(y));
        return a.text == b.text;
    }

    void Line(char mark, const std::string& where, const std::string& what) {
        lines_.push_back(std::string(1, mark) + where + ": " + what);
    }
    void Changed(const std::string& where, const char* what, const std::string& from,
                 const std::string& to) {
        // Compares the texts exactly as they will be shown, so equal ones add no line.
        if (from != to) Line('~', where, std::string(what) + " " + from + " -> " + to);
    }
    void CompareFeatures(const DocumentFeature& a, const DocumentFeature& b);
    void CompareAttributes(const std::string& where, const DocumentAttribute& a,
                           const DocumentAttribute& b);
    void CompareLink(const std::string& where, const char* what, const std::string& a,
                     const std::string& b);

    const DocumentModel& before_;
    const DocumentModel& after_;
    const DiffOptions& options_;
    std::vector<std::string> lines_;
};

std::vector<std::string> Differ::Run() {
    for (std::size_t i = 0; i < before_.features.size(); ++i) {
        const DocumentFeature& feature = before_.features[i];
        const DocumentFeature* paired = PairOf(i);
        if (paired == nullptr)
            Line('-', Label(feature), "feature removed (type " + QuotedText(feature.type) + ")");
        else
            CompareFeatures(feature, *paired);
    }
    // Features without a partner in the old document are left over from the loop above and are
    // added in the new document's order.
    for (std::size_t i = 0; i < after_.features.size(); ++i) {
        if (!IsPaired(i))
            Line('+', Label(after_.features[i]),
                 "feature added (type " + QuotedText(after_.features[i].type) + ")");
    }
    // A member is not moved by a plain return, so the move avoids copying all the lines. It also
    // leaves lines_ without its contents, which is why a Differ serves for one run.
    return std::move(lines_);
}

void Differ::CompareLink(const std::string& where, const char* what, const std::string& a,
                         const std::string& b) {
    // The decision rests on UUIDs, not names: a link to a feature that was only renamed is no
    // change of the link. The names are used just for showing it, each from its own document.
    if (MappedTarget(a) == b) return;
    Line('~', where,
         std::string(what) + " " + ShowTarget(before_, a) + " -> " + ShowTarget(after_, b));
}

void Differ::CompareFeatures(const DocumentFeature& a, const DocumentFeature& b) {
    // The old name labels all lines of the pair, including the line that reports a new name.
    const std::string where = Label(a);
    Changed(where, "name", QuotedText(a.name), QuotedText(b.name));
    Changed(where, "type", QuotedText(a.type), QuotedText(b.type));
    Changed(where, "alias", QuotedText(a.alias), QuotedText(b.alias));
    if (!options_.ignoreStamps) Changed(where, "stamp", a.stamp, b.stamp);
    Changed(where, "version", a.version, b.version);
    Changed(where, "must-be-rebuilt flag", a.mustBeRebuilt, b.mustBeRebuilt);
    CompareLink(where, "reference feature", a.referenceRef, b.referenceRef);
    CompareLink(where, "father", a.father, b.father);
    // Attributes are paired by name; the first of a name counts, as import finds it.
    auto find = [](const DocumentFeature& feature, const std::string& name) {
        for (const DocumentAttribute& attribute : feature.attributes) {
            if (attribute.name == name) return &attribute;
        }
        // The cast gives both returns the same pointer type, which the deduced return type of the
        // lambda requires.
        return static_cast<const DocumentAttribute*>(nullptr);
    };
    for (const DocumentAttribute& attribute : a.attributes) {
        const std::string at = where + "." + QuotedText(attribute.name);
        const DocumentAttribute* other = find(b, attribute.name);
        // Comparing addresses tells whether this is the first attribute of its name. A later one
        // with the same name is skipped, so the name is reported once.
        if (find(a, attribute.name) != &attribute) continue;
        if (other == nullptr)
            Line('-', at, "attribute removed (" + attribute.type + ")");
        else
            CompareAttributes(at, attribute, *other);
    }
    for (const DocumentAttribute& attribute : b.attributes) {
        // The same address test for the new side, limited to names the old feature lacks, since
        // shared names were compared above.
        if (find(a, attribute.name) == nullptr && find(b, attribute.name) == &attribute) {
            std::string values;
            for (const DocumentValue& value : attribute.values) {
                // The first value follows a colon and the others a comma, as in "attribute added
                // (String): x, y" with the values' own quoting; without values nothing follows the
                // type.
                values += values.empty() ? ": " : ", ";
                values += ShowValue(after_, attribute, value);
            }
            Line('+', where + "." + QuotedText(attribute.name),
                 "attribute added (" + attribute.type + ")" + values);
        }
    }
}

void Differ::CompareAttributes(const std::string& where, const DocumentAttribute& a,
                               const DocumentAttribute& b) {
    Changed(where, "type", a.type, b.type);
    Changed(where, "list", a.multiValuated, b.multiValuated);
    Changed(where, "access", a.access, b.access);
    Changed(where, "quality", a.facet, b.facet);
    if (!options_.ignoreStamps) Changed(where, "stamp", a.stamp, b.stamp);
    // One side being a list is enough for numbered places, so a change from a single value to a
    // list shows which entry each line means.
    const bool list = a.multiValuated == "Yes" || b.multiValuated == "Yes";
    // The longer side sets the count: with 3 old values and 2 new ones, the third is reported as
    // removed. Values are paired by index alone, so one inserted at the front shows up as changes
    // at the places after it.
    const std::size_t count = std::max(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = list ? where + "[" + std::to_string(i + 1) + "]" : where;
        if (i >= b.values.size()) {
            Line('-', at, "value " + ShowValue(before_, a, a.values[i]) + " removed");
            continue;
        }
        if (i >= a.values.size()) {
            Line('+', at, "value " + ShowValue(after_, b, b.values[i]) + " added");
            continue;
        }
        const DocumentValue& x = a.values[i];
        const DocumentValue& y = b.values[i];
        // The type of the old attribute decides whether the values are compared as numbers, while
        // each value is shown by the type of its own side.
        if (!SameValue(a, x, y)) {
            Line('~', at,
                 std::string(x.target && y.target ? "target " : "value ") +
                     ShowValue(before_, a, x) + " -> " + ShowValue(after_, b, y));
        }
        // Checked apart from the value, so a target that stayed the same can still report a new
        // stamp.
        if (!options_.ignoreStamps) Changed(at, "value stamp", x.stamp, y.stamp);
    }
}

}  // namespace

bool ReadDocumentModel(const char* text, DocumentModel& model) {
    // The holder takes over the reference from CreateFromStream and releases the tree on return.
    // The model keeps copies of the texts and does not depend on the tree afterwards.
    VELRef<VELSpecXMLNode> root(VELSpecXMLNode::CreateFromStream(text));
    // On failure the model is left as it was. On success features are added to it without clearing
    // it first, so callers pass a fresh one.
    if (!root) return false;
    // A document without its header line has its first element as the root.
    if (std::strcmp(root->getTag(), "Class") == 0)
        ReadFeature(*root, model);
    else
        ReadFeatures(*root, model);
    return true;
}

std::vector<std::string> DiffDocumentModels(const DocumentModel& before, const DocumentModel& after,
                                            const DiffOptions& options) {
    return Differ(before, after, options).Run();
}
