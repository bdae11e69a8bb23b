// The import takes shortcuts that the element by element conversion (the exported
// ConvertClass over each child of a tree parsed with its copy of the text, with lists instead
// of an index) does not: an element that a reference converted first is not read again when
// the walk over the root reaches it, and an attribute name that is the very text met at the
// same position of the element before settles without a comparison. Both ways must leave the
// same features behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLServices.h"
#include "VELXMLStream.h"

namespace {

std::string UuidOf(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
    return text;
}

// Features 0..n-1 whose references point forward, backward, to themselves and to features
// the document lacks; stamps, flags and versions are numbers, texts that are no number or
// absent; some "Uuid" texts come twice, and one element has none.
std::string Document(int n, unsigned seed) {
    std::mt19937 random(seed);
    const char* const marks[] = {"UpdateStamp=\"7\" MustBeRebuilt=\"0\" UpdateVersion=\"3\" ",
                                 "UpdateStamp=\"x\" MustBeRebuilt=\"yes\" UpdateVersion=\"300\" ",
                                 "", "MustBeRebuilt=\"0\" ", "UpdateStamp=\" 12abc\" "};
    std::string document = "<? xml version=\"1.0\" ?> \n";
    for (int i = 0; i < n; ++i) {
        const int id = i % 11 == 10 ? i - 3 : i;  // a second element of an earlier "Uuid"
        document += i == 5 ? std::string("<Class ") : "<Class Uuid=\"" + UuidOf(id) + "\" ";
        document += "Name=\"F" + std::to_string(i) + "\" Type=\"Part\" ";
        // Marks beyond the sixteenth attribute of the element.
        for (int x = 0; i % 13 == 1 && x < 17; ++x) document += "X" + std::to_string(x) + "=\"\" ";
        document += std::string(marks[i % std::size(marks)]) + "> \n";
        // Some value elements carry their attributes in another order, a name twice (the
        // first counts) or a name that is not one of the format's.
        const std::string number = std::to_string(i);
        const std::string value = i % 7 == 3
                                      ? "Modified=\"No\" Value=\"" + number + "\" Value=\"999\" "
                                  : i % 7 == 5 ? "Extra=\"1\" Value=\"" + number + "\" "
                                               : "Value=\"" + number + "\" Modified=\"No\" ";
        document += "<SpecAttribute Name=\"N\" Type=\"Integer\" MultiValuated=\"No\" > \n<Value " +
                    value + "/> \n</SpecAttribute>\n";
        document += "<SpecAttribute Name=\"Links\" Type=\"Shared\" MultiValuated=\"Yes\" > \n";
        for (int k = static_cast<int>(random() % 4); k > 0; --k) {
            const int target = static_cast<int>(random() % static_cast<unsigned>(n + 2));
            document += "<Target TargetRef=\"" + UuidOf(target) + "\" Modified=\"No\" /> \n";
        }
        document += "</SpecAttribute>\n</Class>\n";
    }
    return document;
}

// Every member with its name, stamp, flag, version, integer and link targets.
std::string Describe(VELFeatContainer& container) {
    std::string text;
    for (int i = 0; i < container.MemberCount(); ++i) {
        auto* feature = dynamic_cast<VELSpecObject*>(container.Member(i));
        if (!feature) continue;
        text += std::string(feature->GetName().ConvertToChar()) + " " +
                std::to_string(feature->GetUpdateStamp()) + " " +
                std::to_string(feature->MustBeRebuilt()) + " " +
                std::to_string(feature->GetUpdateVersion().AsInteger()) + " " +
                std::to_string(feature->GetAttribute("N").GetInteger()) + " [";
        VELISpecAttrAccess_var access(feature);
        VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey("Links"));
        for (int k = 1; key && k <= access->GetListSize(key); ++k) {
            VELSpecObject* target = feature->GetAttribute("Links", k).GetSpecObject();
            text += target ? std::string(target->GetName().ConvertToChar()) + " " : "null ";
        }
        text += "]\n";
    }
    return text;
}

// The features that the exported ConvertClass makes of each child of root in turn.
std::string ConvertStepByStep(VELSpecXMLNode* root) {
    VELFeatContainer* stepped = VELFeatContainer::Create("Stepped");
    stepped->DefineStartUp("Part");
    VELListValVELUnicodeString uuids;
    VELListPtrVELBaseUnknown objects(0);
    void* position = root->getFirstNodePosition();
    while (VELSpecXMLNode* element = root->getNextNode(position)) {
        if (VELBaseUnknown* converted = ConvertClass(stepped, root, element, uuids, objects)) {
            converted->Release();
        }
    }
    std::string described = Describe(*stepped);
    stepped->Release();
    return described;
}

// A copy of the tree below node made by edits alone: every attribute is an added one.
VELSpecXMLNode* CopyByEdits(const VELSpecXMLNode& node) {
    VELSpecXMLNode* copy = VELSpecXMLNode::CreateNode(node.getTag());
    void* position = node.getFirstAttributePosition();
    while (position) {
        const VELSpecXMLAttribute* attribute = node.getNextAttribute(position);
        copy->addAttribute(new VELSpecXMLAttribute(attribute->getName(), attribute->getValue()));
    }
    position = node.getFirstNodePosition();
    while (VELSpecXMLNode* child = node.getNextNode(position)) {
        VELSpecXMLNode* childCopy = CopyByEdits(*child);
        copy->insertNodeAtEnd(*childCopy);
        childCopy->Release();
    }
    return copy;
}

// Adds an attribute to every element below node whose tag is tag.
void AddToEvery(VELSpecXMLNode& node, const char* tag, const char* name, const char* value) {
    void* position = node.getFirstNodePosition();
    while (VELSpecXMLNode* child = node.getNextNode(position)) {
        if (std::strcmp(child->getTag(), tag) == 0) {
            child->addAttribute(new VELSpecXMLAttribute(name, value));
        }
        AddToEvery(*child, tag, name, value);
    }
}

TEST(ImportFastPath, WalkOverTheRootLeavesWhatElementByElementConversionLeaves) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string document = Document(40, seed);

        VELFeatContainer* walked = VELFeatContainer::Create("Walked");
        walked->DefineStartUp("Part");
        VELBaseUnknown* result = nullptr;
        {
            VELIContainer_var container(walked);
            VELXMLUnStream unstream;
            std::string text = document;
            ASSERT_EQ(unstream.UnStream(container, text.data(), result), S_OK);
        }
        if (result) result->Release();

        VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(document.c_str());
        ASSERT_NE(root, nullptr);
        const std::string expected = ConvertStepByStep(root);
        root->Release();
        EXPECT_EQ(Describe(*walked), expected);
        // The cases took effect: features converted for references first, a shared identity.
        EXPECT_EQ(walked->MemberCount(), 37);
        EXPECT_NE(expected.find("F15 7 0 3 15 ["), std::string::npos);
        EXPECT_NE(expected.find("F14 12 1 0 14 ["), std::string::npos);
        EXPECT_NE(expected.find("F17 0 1 0 17 ["), std::string::npos);
        EXPECT_NE(expected.find("F19 "), std::string::npos);
        EXPECT_EQ(expected.find(" 999 "), std::string::npos);
        walked->Release();
    }
}

// Attributes that a tree's edits added come after the parsed ones, and are read the same way:
// a tree made by edits alone converts as the parsed one, and a name added after a parsed one
// of the same name does not count.
TEST(ImportFastPath, AddedAttributesConvertAsParsedOnes) {
    const std::string document = Document(40, 4);
    VELSpecXMLNode* parsed = VELSpecXMLNode::CreateFromStream(document.c_str());
    ASSERT_NE(parsed, nullptr);
    const std::string expected = ConvertStepByStep(parsed);
    EXPECT_NE(expected.find("F14 "), std::string::npos);

    VELSpecXMLNode* edited = CopyByEdits(*parsed);
    EXPECT_EQ(ConvertStepByStep(edited), expected);
    edited->Release();

    AddToEvery(*parsed, "Value", "Value", "999");
    AddToEvery(*parsed, "Class", "Name", "Z");
    AddToEvery(*parsed, "SpecAttribute", "Type", "Double");
    EXPECT_EQ(ConvertStepByStep(parsed), expected);
    parsed->Release();
}

// The parsed records as an array, then the added ones from their own position, are the
// attributes that the positions walk over, in their order: for a parsed node, one with
// attributes added, one made by edits, and one without attributes.
TEST(ImportFastPath, ParsedRecordsThenAddedOnesAreTheAttributesInOrder) {
    auto names = [](const VELSpecXMLNode& node, bool byRecords) {
        std::string text;
        if (byRecords) {
            std::size_t count = 0;
            const VELSpecXMLAttribute* parsed = node.getParsedAttributes(count);
            for (std::size_t k = 0; k < count; ++k) {
                text += std::string(parsed[k].getName()) + "=" + parsed[k].getValue() + " ";
            }
            text += "| ";
            void* position = node.getFirstAddedAttributePosition();
            while (position) {
                const VELSpecXMLAttribute* attribute = node.getNextAttribute(position);
                text += std::string(attribute->getName()) + "=" + attribute->getValue() + " ";
            }
        } else {
            void* position = node.getFirstAttributePosition();
            while (position) {
                const VELSpecXMLAttribute* attribute = node.getNextAttribute(position);
                text += std::string(attribute->getName()) + "=" + attribute->getValue() + " ";
            }
        }
        return text;
    };
    auto without = [](std::string text) { return text.erase(text.find("| "), 2); };
    VELSpecXMLNode* parsed = VELSpecXMLNode::CreateFromStream("<A b=\"1\" c=\"2\" d=\"3\"/>");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(names(*parsed, true), "b=1 c=2 d=3 | ");
    parsed->setAttributeValue("c", "20");
    parsed->addAttribute(new VELSpecXMLAttribute("e", "4"));
    parsed->addAttribute(new VELSpecXMLAttribute("b", "5"));
    EXPECT_EQ(names(*parsed, true), "b=1 c=20 d=3 | e=4 b=5 ");
    EXPECT_EQ(without(names(*parsed, true)), names(*parsed, false));
    VELSpecXMLNode* edited = CopyByEdits(*parsed);
    EXPECT_EQ(names(*edited, true), "| b=1 c=20 d=3 e=4 b=5 ");
    edited->Release();
    parsed->Release();
    VELSpecXMLNode* bare = VELSpecXMLNode::CreateNode("A");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(names(*bare, true), "| ");
    bare->Release();
}

}  // namespace
