// Attribute elements are written into a modeler feature's slots directly when the feature is
// handed over as itself (its own access interface); handed over as an interface, the same
// elements go through the access interface calls. Both ways must leave the same attributes,
// values, stamps, qualities and log records behind.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLServicesInternal.h"

namespace {

// Four identities, told apart by where each can be found. The first two are in the lists that
// Scene fills and also have Class elements; kInDocument has only a Class element, so it has to be
// converted on demand; kUnknown is in neither place.
constexpr const char* kFirstTarget = "0a000000-0000-4000-8000-00000000000a";
constexpr const char* kSecondTarget = "0b000000-0000-4000-8000-00000000000b";
constexpr const char* kInDocument = "0c000000-0000-4000-8000-00000000000c";
constexpr const char* kUnknown = "0d000000-0000-4000-8000-00000000000d";

// Texts are pasted in without escaping, so a caller must pass only characters that may stand
// inside a quoted attribute. The defaults give most elements facet IN and stamp 41, which is the
// stamp the Counts check in the test looks for.
std::string Attribute(const char* name, const char* type, const char* multi,
                      const std::string& values, const char* facet = "IN",
                      const char* stamp = "41") {
    return std::string("<SpecAttribute Name=\"") + name + "\" Type=\"" + type +
           "\" MultiValuated=\"" + multi + "\" Access=\"Public\" UpdateFacet=\"" + facet +
           "\" UpdateStamp=\"" + stamp + "\" > \n" + values + "</SpecAttribute>\n";
}

// Takes the raw attribute text instead of a value, so that a case can leave out Value altogether,
// as Unset does with only Modified="No".
std::string Value(const std::string& attributes) {
    return "<Value " + attributes + " /> \n";
}

// A null stamp leaves ValUpdateStamp out entirely, which is a different input from an empty or
// zero stamp.
std::string Target(const char* uuid, const char* stamp = nullptr) {
    std::string tag = std::string("<Target TargetRef=\"") + uuid + "\" Modified=\"No\" ";
    if (stamp) tag += std::string("ValUpdateStamp=\"") + stamp + "\" ";
    return tag + "/> \n";
}

// Every kind, single and list, with the cases that skip, refuse or add: values without text,
// texts that are not numbers, Base64 forms and the placeholder, list stamps, an empty list, an
// attribute the type lacks, a list element for a single attribute, bad keywords, references
// to converted, unconverted and unknown features.
std::string Document() {
    // Must be the converter's own constant. With any other text, the Label, Lost and Labels cases
    // would be plain strings and their Base64 forms would go untested.
    const std::string placeholder = VELXMLNotRepresentablePlaceholder;
    std::string attributes =
        Attribute("Count", "Integer", "No", Value("Value=\"12abc\" Modified=\"No\"")) +
        Attribute("Ratio", "Double", "No", Value("Value=\"2,50000000000000e+00\""), "OUT") +
        Attribute("Visible", "Boolean", "No", Value("Value=\"257\"")) +
        Attribute("Octet", "Binary", "No", Value("Value=\"300\"") + Value("Value=\"7\"")) +
        Attribute("Label", "String", "No",
                  Value("Value=\"" + placeholder + "\" Base64EncodedValue=\"w6k=\"")) +
        Attribute("Plain", "String", "No", Value("Value=\"plain\" Base64EncodedValue=\"%%\"")) +
        Attribute("Lost", "String", "No",
                  Value("Value=\"" + placeholder + "\" Base64EncodedValue=\"%%\"")) +
        Attribute("Link", "Shared", "No", Target(kFirstTarget)) +
        Attribute("Owned", "Composite", "No", Target(kInDocument)) +
        Attribute("Outside", "External", "No", Value("Value=\"outside\"")) +
        Attribute("Unset", "Integer", "No", Value("Modified=\"No\""), "NEUTRAL", "x") +
        Attribute("Marked", "Integer", "No", Value("Value=\"5\" Modified=\"Yes\"")) +
        Attribute("Counts", "Integer", "Yes",
                  Value("Value=\"1\" ValUpdateStamp=\"101\"") + Value("Modified=\"No\"") +
                      Value("Value=\"3\" ValUpdateStamp=\"103\"") + Value("Value=\"4\"")) +
        Attribute("Ratios", "Double", "Yes",
                  Value("Value=\"0.5\" ValUpdateStamp=\"7\"") + Value("Value=\"nan\"")) +
        Attribute("Labels", "String", "Yes",
                  Value("Value=\"a\" Base64EncodedValue=\"Yg==\" ValUpdateStamp=\"9\"") +
                      Value("Value=\"" + placeholder + "\" Base64EncodedValue=\"%%\"") +
                      Value("Value=\"c\"")) +
        Attribute("Links", "Shared", "Yes",
                  Target(kFirstTarget, "201") + Target(kUnknown, "202") +
                      Target(kSecondTarget, "203") + Target(kInDocument, "204")) +
        Attribute("Empty", "Double", "Yes", "") +
        Attribute("Added", "Integer", "No", Value("Value=\"9\""), "OUT", "77") +
        Attribute("AddedList", "String", "Yes", Value("Value=\"x\"") + Value("Value=\"y\"")) +
        Attribute("Count", "Integer", "Yes", Value("Value=\"8\" ValUpdateStamp=\"3\"")) +
        Attribute("Counts", "Integer", "No", Value("Value=\"6\"")) +
        Attribute("Bogus", "Float", "No", Value("Value=\"1\"")) +
        Attribute("Count", "Integer", "No", Value("Value=\"1\""), "SIDEWAYS");
    // The attribute holder has to stay the first Class element, because Convert takes the first
    // child of the root as the source. Inner follows it, so the reference in Owned points forward
    // to an element not yet converted.
    return "<? xml version=\"1.0\" ?> \n<Class Uuid=\"0e000000-0000-4000-8000-00000000000e\" "
           "Name=\"Holder\" Type=\"AllKinds\" > \n" +
           attributes + "</Class>\n<Class Uuid=\"" + kInDocument +
           "\" Name=\"Inner\" Type=\"Target\" UpdateStamp=\"3\" > \n</Class>\n<Class Uuid=\"" +
           kFirstTarget + "\" Name=\"First\" Type=\"Target\" > \n</Class>\n<Class Uuid=\"" +
           kSecondTarget + "\" Name=\"Second\" Type=\"Target\" > \n</Class>\n";
}

// One container with its targets (converted already, as far as the lists say) and the
// feature that receives the attributes.
struct Scene {
    VELFeatContainer* container = VELFeatContainer::Create();
    VELSpecObject* feature = nullptr;
    // Parallel lists: the entry at one position of uuids names the object at the same position of
    // objects. Append to both or to neither, or later references resolve to the wrong feature.
    VELListValVELUnicodeString uuids;
    VELListPtrVELBaseUnknown objects{0};

    Scene() {
        container->DefineStartUp("Target");
        // Added and AddedList are left out here on purpose, so their elements meet a type that
        // lacks them. Count is declared single and Counts as a list, and the document later
        // repeats each name with the opposite MultiValuated.
        container->DefineStartUp("AllKinds", {VELAttributeSpec::Single("Count", tk_integer),
                                              VELAttributeSpec::Single("Ratio", tk_double),
                                              VELAttributeSpec::Single("Visible", tk_boolean),
                                              VELAttributeSpec::Single("Octet", tk_octet),
                                              VELAttributeSpec::Single("Label", tk_string),
                                              VELAttributeSpec::Single("Plain", tk_string),
                                              VELAttributeSpec::Single("Lost", tk_string),
                                              VELAttributeSpec::Single("Link", tk_shared),
                                              VELAttributeSpec::Single("Owned", tk_composite),
                                              VELAttributeSpec::Single("Outside", tk_external),
                                              VELAttributeSpec::Single("Unset", tk_integer),
                                              VELAttributeSpec::Single("Marked", tk_integer),
                                              VELAttributeSpec::List("Counts", tk_integer),
                                              VELAttributeSpec::List("Ratios", tk_double),
                                              VELAttributeSpec::List("Labels", tk_string),
                                              VELAttributeSpec::List("Links", tk_shared),
                                              VELAttributeSpec::List("Empty", tk_double)});
        uuids.Append(VELUnicodeString(kFirstTarget));
        objects.Append(container->CreateFeature("Target", "First"));
        uuids.Append(VELUnicodeString(kSecondTarget));
        objects.Append(container->CreateFeature("Target", "Second"));
        // Created after the two targets and not entered in the lists, so the container starts with
        // three members. The fourth that the test expects can come only from the conversion.
        feature = container->CreateFeature("AllKinds", "Receiver");
    }
    ~Scene() { container->Release(); }
    // The destructor releases the container, so a copy would release the same one a second time.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The attribute elements that export writes for the feature, with every UUID replaced by
    // its number in order of appearance (the features of two containers have UUIDs of their
    // own).
    std::string Attributes() const {
        DocumentText text;
        std::vector<VELISpecObject_var> targets;
        VELISpecAttrAccess_var access(feature);
        AppendSpecAttributeElements(text, access.get(), targets);
        std::string written(text.view());
        // Matches lowercase hexadecimal only. It is static so that the pattern is compiled once
        // and not on each call.
        static const std::regex uuid(
            "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        std::map<std::string, int> numbers;
        std::string out;
        // Marks the start of the text not yet copied. It and the match iterators point into
        // written, which therefore must not change before the last append.
        auto rest = written.cbegin();
        for (std::sregex_iterator it(written.begin(), written.end(), uuid), end; it != end; ++it) {
            out.append(rest, (*it)[0].first);
            // The size is read before the insertion, so the first UUID gets 0 and the next new one
            // 1, while a repeated one keeps its number. Text with UUIDs A, B, A comes out as #0,
            // #1, #0.
            auto found = numbers.try_emplace(it->str(), static_cast<int>(numbers.size())).first;
            out += "#" + std::to_string(found->second);
            rest = (*it)[0].second;
        }
        out.append(rest, written.cend());
        return out;
    }

    // What export does not show: every slot's stamps (of each value too) and whether it is given.
    std::string Slots() const {
        std::string out;
        for (std::size_t slot = 0; slot < feature->Attributes().size(); ++slot) {
            const VELValRoot& root = feature->ValRootAt(slot);
            out += feature->Attributes()[slot]->GetName().str() + " " +
                   std::to_string(root.GetUpdateStamp()) + (root.Given() ? " given" : "") + ":";
            // List values are counted from 1, while a single value sits at position 0. A list of
            // three gives positions 1 to 3; an empty list gives first 1 and last 0, so the loop is
            // skipped and the line ends at the colon.
            const int first = root.IsList() ? 1 : 0;
            const int last = root.IsList() ? static_cast<int>(root.Values().size()) : 0;
            for (int position = first; position <= last; ++position) {
                out += " " + std::to_string(root.GetValueUpdateStamp(position));
            }
            out += "\n";
        }
        return out;
    }
};

// Holds copies only, no pointers into the scene, so two outcomes can be compared after both
// containers have been released.
struct Outcome {
    std::string attributes;
    std::string slots;
    int featureStamp = 0;
    int members = 0;
    std::vector<std::string> log;
};

// Converts every attribute element of the document's first element into the scene's feature,
// handed over as asInterface says.
Outcome Convert(bool asInterface) {
    // Each call builds its own scene, so features added or changed by one way of handing over
    // can't show up in the other's result.
    Scene scene;
    // The log is shared by the whole process. Without this, the second run would also report the
    // records of the first and the two logs would differ.
    VELErrorLog::Clear();
    const std::string document = Document();
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(document.c_str());
    // The ASSERT macros return without a value and so can't be used in a function that returns an
    // Outcome; hence the expectation followed by an explicit return.
    EXPECT_NE(root, nullptr);
    if (!root) return {};
    void* classes = root->getFirstNodePosition();
    VELSpecXMLNode* holder = root->getNextNode(classes);
    VELISpecObject_var handle(scene.feature);
    // The only difference between the two runs: the static type through which the cast is made
    // decides which pointer the converter receives. The handle lives to the end of the function,
    // so the interface pointer stays valid throughout the loop.
    VELBaseUnknown* feature = asInterface ? static_cast<VELBaseUnknown*>(handle.get())
                                          : static_cast<VELBaseUnknown*>(scene.feature);
    void* position = holder->getFirstNodePosition();
    while (position) {
        VELSpecXMLNode* attribute = holder->getNextNode(position);
        if (!attribute) break;
        // The root goes along as well as the attribute, since a reference such as the one to Inner
        // names an element outside the holder.
        ConvertSpecAttribute(feature, scene.container, root, attribute, scene.uuids, scene.objects);
    }
    // The tree is needed until the last attribute is converted, because a reference may still look
    // up another element in it. What follows reads only the scene and the log.
    root->Release();
    Outcome outcome;
    outcome.attributes = scene.Attributes();
    outcome.slots = scene.Slots();
    outcome.featureStamp = scene.feature->GetUpdateStamp();
    outcome.members = scene.container->MemberCount();
    for (const VELErrorLogRecord& record : VELErrorLog::Records()) {
        // Flattens a record to its message followed by " key=value" for each parameter, for
        // example "Invalid attribute type type=Float".
        std::string line = record.message;
        for (const auto& [key, value] : record.parameters) line += " " + key + "=" + value;
        outcome.log.push_back(line);
    }
    return outcome;
}

TEST(ImportAccessPath, OwnFeatureAndInterfaceHandOverLeaveTheSameFeature) {
    const Outcome direct = Convert(false);
    const Outcome through = Convert(true);
    // The two outcomes are compared first; the checks after that look at direct alone, and these
    // equalities carry their results over to the other way.
    EXPECT_EQ(direct.attributes, through.attributes);
    EXPECT_EQ(direct.slots, through.slots);
    EXPECT_EQ(direct.featureStamp, through.featureStamp);
    EXPECT_EQ(direct.members, through.members);
    EXPECT_EQ(direct.log, through.log);
    // The document's cases took effect at all: added attributes, refused keywords, list stamps.
    EXPECT_EQ(direct.members, 4);  // the two targets, the receiver and the converted "Inner"
    EXPECT_NE(direct.attributes.find("Name=\"Link\""), std::string::npos);
    EXPECT_NE(direct.attributes.find("Name=\"Added\""), std::string::npos);
    EXPECT_NE(direct.attributes.find("Name=\"AddedList\""), std::string::npos);
    // The second Counts element has no Value text and takes up no position, so 103 directly
    // follows 101. Only this beginning is matched; the stamp of the last value, which the document
    // doesn't give, is left open.
    EXPECT_NE(direct.slots.find("Counts 41 given: 101 103"), std::string::npos);
    EXPECT_NE(direct.attributes.find("ValUpdateStamp=\"201\""), std::string::npos);
    EXPECT_NE(direct.attributes.find("ValUpdateStamp=\"203\""), std::string::npos);
    EXPECT_NE(direct.attributes.find("ValUpdateStamp=\"204\""), std::string::npos);
    EXPECT_NE(direct.attributes.find("Name=\"Empty\""), std::string::npos);
    // Must stop the test on a mismatch, since the next lines index the log. Two records also means
    // that the skipped values, the unknown target and the elements of the wrong multiplicity are
    // passed over without a record.
    ASSERT_EQ(direct.log.size(), 2u);
    EXPECT_EQ(direct.log[0], "Invalid attribute type type=Float");
    EXPECT_EQ(direct.log[1], "Invalid attribute quality quality=SIDEWAYS");
}

}  // namespace
