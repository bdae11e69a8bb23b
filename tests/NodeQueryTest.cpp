// The node query: a small program of opcodes run over a node's children, which the import's
// converters use to find the element of a "Uuid" when they are called on their own.
#include <gtest/gtest.h>

#include <string>

#include "VELSpecXMLNode.h"
#include "VELXMLServices.h"

namespace {

class NodeQuery : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = VELSpecXMLNode::CreateFromStream(
            "<r><Class Uuid=\"1\" /><Class Uuid=\"2\" Name=\"n\"/><Other Uuid=\"2\"/>"
            "<Class Uuid=\"2\"/><Deep><Class Uuid=\"3\"/></Deep></r>");
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override { root_->Release(); }
    VELSpecXMLNode* root_ = nullptr;
};

TEST_F(NodeQuery, FindsFirstDirectChildWithTagAndAttribute) {
    VELSpecXMLNodeQuery query("Class", "Uuid", "2");
    VELSpecXMLNode* found = query.FindFirst(root_);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getAttributeValue("Name", ""), "n");
    EXPECT_EQ(query.MatchCount(), 2);
    VELSpecXMLNodeQuery deep("Class", "Uuid", "3");
    EXPECT_EQ(deep.FindFirst(root_), nullptr);
    EXPECT_EQ(deep.FindFirst(nullptr), nullptr);
}

TEST_F(NodeQuery, SetQueryReplacesTheProgram) {
    VELSpecXMLNodeQuery query("x", "y", "z");
    query.SetQuery(VELSpecXMLNodeQuery::EachChild, VELSpecXMLNodeQuery::HasAttribute, "Uuid",
                   VELSpecXMLNodeQuery::End);
    EXPECT_NE(query.FindFirst(root_), nullptr);
    EXPECT_EQ(query.MatchCount(), 4);
    // Two levels: the children of the children.
    query.SetQuery(VELSpecXMLNodeQuery::EachChild, VELSpecXMLNodeQuery::EachChild,
                   VELSpecXMLNodeQuery::MatchTag, "Class", VELSpecXMLNodeQuery::End);
    VELSpecXMLNode* deep = query.FindFirst(root_);
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(deep->getAttributeValue("Uuid", ""), "3");
    // An unknown opcode never passes.
    query.SetQuery(VELSpecXMLNodeQuery::EachChild, 4L, VELSpecXMLNodeQuery::End);
    EXPECT_EQ(query.FindFirst(root_), nullptr);
    EXPECT_EQ(query.MatchCount(), 0);
    // The program End alone matches the node itself.
    query.SetQuery(VELSpecXMLNodeQuery::End);
    EXPECT_EQ(query.FindFirst(root_), root_);
}

TEST(NodeQueryMatches, GrowPastTheirFirstRoom) {
    std::string text = "<r>";
    for (int i = 0; i < 100; ++i) text += "<c />";
    text += "</r>";
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text.c_str());
    VELSpecXMLNodeQuery query("c", "a", "b");
    query.SetQuery(VELSpecXMLNodeQuery::EachChild, VELSpecXMLNodeQuery::MatchTag, "c",
                   VELSpecXMLNodeQuery::End);
    EXPECT_NE(query.FindFirst(root), nullptr);
    EXPECT_EQ(query.MatchCount(), 100);
    void* position = root->getFirstNodePosition();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(query.GetMatch(i), root->getNextNode(position));
    root->Release();
}

}  // namespace
