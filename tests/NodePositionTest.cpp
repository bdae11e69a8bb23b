// Positions of parsed elements: line and column of each start tag, counted from the tree's copy
// of the text, also where the parser wrote a name's end over a line feed; none for a node made
// by CreateNode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "VELBaseUnknown.h"
#include "VELSpecXMLNode.h"
#include "VELSpecXMLNodePosition.h"

namespace {

using NodeRef = VELRef<VELSpecXMLNode>;

// "tag@line:column" of every element, in document order (an explicit stack: no recursion).
std::vector<std::string> Positions(const VELSpecXMLNode& root) {
    std::vector<std::string> out;
    std::vector<const VELSpecXMLNode*> stack = {&root};
    while (!stack.empty()) {
        const VELSpecXMLNode* node = stack.back();
        stack.pop_back();
        VELSpecXMLNodePosition position;
        if (VELGetSpecXMLNodePosition(*node, position))
            out.push_back(std::string(node->getTag()) + "@" + std::to_string(position.line) + ":" +
                          std::to_string(position.column));
        else
            out.push_back(std::string(node->getTag()) + "@none");
        std::vector<const VELSpecXMLNode*> children;
        void* at = node->getFirstNodePosition();
        while (at != nullptr) children.push_back(node->getNextNode(at));
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

struct PositionCase {
    const char* name;
    const char* text;
    std::vector<std::string> positions;
};

const PositionCase kCases[] = {
    {"OneLine", "<a><b /><c></c></a>", {"a@1:1", "b@1:4", "c@1:9"}},
    {"Lines", "<a>\n  <b x=\"1\"/>\n\n<c />\n</a>", {"a@1:1", "b@2:3", "c@4:1"}},
    // The parser ends each of these names with a NUL over the line feed after it.
    {"TagNameEndsAtALineFeed", "<a\n><b\n/>\n<c /></a>", {"a@1:1", "b@2:2", "c@4:1"}},
    {"AttributeNameEndsAtALineFeed", "<a x\n=\"1\"\n y\n=\"2\">\n<b /></a>", {"a@1:1", "b@5:1"}},
    // The tag's name is ended after the names of its attributes.
    {"TagAndAttributeNamesEndAtLineFeeds", "<a\n x\n=\"1\"><b /></a>", {"a@1:1", "b@3:6"}},
    {"ColumnsCountBytes", "<a>\xc3\xa4\xe6\x94\xaf<b /></a>", {"a@1:1", "b@1:9"}},
    {"LineFeedsInAValueAndInText", "<a v=\"1\n2\n\">x\ny<b /></a>", {"a@1:1", "b@4:2"}},
    {"TextCutInsideATag", "<a>\n<b x=\"1", {"a@1:1", "b@2:1"}},
};

class NodePosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(NodePosition, EachStartTagIsFound) {
    NodeRef root(VELSpecXMLNode::CreateFromStream(GetParam().text));
    ASSERT_TRUE(root);
    EXPECT_EQ(Positions(*root), GetParam().positions);
}

INSTANTIATE_TEST_SUITE_P(Texts, NodePosition, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NodePositionOf, ANodeMadeByHandHasNoneAndOneInsertedIntoAParsedTreeStillHasNone) {
    NodeRef made(VELSpecXMLNode::CreateNode("made"));
    VELSpecXMLNodePosition position;
    position.line = 77;
    EXPECT_FALSE(VELGetSpecXMLNodePosition(*made, position));
    EXPECT_EQ(position.line, 77u);  // left as it was

    NodeRef root(VELSpecXMLNode::CreateFromStream("<a>\n<b /></a>"));
    ASSERT_TRUE(root);
    root->insertNodeAtBegin(*made);
    EXPECT_EQ(Positions(*root), (std::vector<std::string>{"a@1:1", "made@none", "b@2:1"}));
}

TEST(NodePositionOf, AFileTreeCountsFromTheFileStart) {
    const std::string path = velxml_test::ScratchDir() + "/document.xml";
    velxml_test::WriteFile(path, "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u\" > \n</Class>\n");
    NodeRef root(VELSpecXMLNode::CreateFromFile(path.c_str()));
    std::filesystem::remove(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(Positions(*root), (std::vector<std::string>{"?@1:1", "Class@2:1"}));
    VELSpecXMLNodePosition position;
    void* at = root->getFirstNodePosition();
    ASSERT_TRUE(VELGetSpecXMLNodePosition(*root->getNextNode(at), position));
    EXPECT_EQ(position.offset, 25u);
}

}  // namespace
