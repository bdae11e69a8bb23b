// The file writer of the XML node tree: the start-tag layouts, the texts between elements,
// reading a written file back, failed writes and deep trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScratchFiles.h"
#include "VELSpecXMLNode.h"
#include "XMLTreeDump.h"

namespace {

// Checks the file writer by comparing its exact output bytes with literal expectations. The trees
// come from CreateNode or CreateFromStream, are written to a file in a directory of the test's
// own, and are read back as raw bytes or parsed again through CreateFromFile. Written is the usual
// path, and a test may call it again after changing the node, since each write replaces the former
// file. The tests hold the reference of each tree they create and release it themselves.
class FileWriter : public testing::Test {
protected:
    void SetUp() override {
        dir_ = velxml_test::ScratchDir();
        path_ = dir_ + "/written.xml";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Written(VELSpecXMLNode* node) {
        // EXPECT is used because the fatal ASSERT macros of GoogleTest compile only in functions
        // that return void. A failed write is recorded here and the caller's comparison still
        // runs.
        EXPECT_EQ(node->writeInFile(path_.c_str()), 0);
        std::string bytes = velxml_test::ReadFile(path_);
        // The size is found by the walk that writes, for every tree these tests write.
        EXPECT_EQ(node->getWrittenSize(), bytes.size());
        return bytes;
    }
    std::string dir_;
    std::string path_;
};

TEST_F(FileWriter, StartTagLayoutFollowsTheNumberOfAttributes) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("T");
    EXPECT_EQ(Written(node), "<T></T>");
    node->setAttributeValue("a", "1");
    EXPECT_EQ(Written(node), "<T a=\"1\"></T>");
    // The second attribute changes the place of the first one too: from two on, each stands on its
    // own line after a tab, and the closing bracket gets a line of its own.
    node->setAttributeValue("b", "2");
    EXPECT_EQ(Written(node), "<T\n\ta=\"1\"\n\tb=\"2\"\n></T>");
    node->setAttributeValue("c", "3");
    EXPECT_EQ(Written(node), "<T\n\ta=\"1\"\n\tb=\"2\"\n\tc=\"3\"\n></T>");
    node->Release();
}

// One attribute comes from the parser and the other from setAttributeValue, so the layout has to
// depend on their total and not on how they were made.
TEST_F(FileWriter, ParsedAndAddedAttributesShareTheLayout) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream("<T a=\"1\"></T>");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Written(node), "<T a=\"1\"></T>");
    node->setAttributeValue("b", "2");
    EXPECT_EQ(Written(node), "<T\n\ta=\"1\"\n\tb=\"2\"\n></T>");
    node->Release();
}

// The content of an element joins its pieces of text, so writing it besides the pieces would
// repeat them. The text "in" does appear, because it is the first content of c.
TEST_F(FileWriter, WritesTheTextsBetweenElementsButNotTheContent) {
    VELSpecXMLNode* node =
        VELSpecXMLNode::CreateFromStream("<a>one<b x=\"&<\"/>two<c>in</c>three</a>tail");
    ASSERT_NE(node, nullptr);
    // Empty-element tags are written out in full; the root's own father node content is not.
    EXPECT_EQ(Written(node), "<a>one<b x=\"&<\"></b>two<c>in</c>three</a>");
    node->Release();
}

TEST_F(FileWriter, ValuesAreWrittenUnescaped) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("v");
    node->setAttributeValue("q", "say \"hi\" & <bye>");
    EXPECT_EQ(Written(node), "<v q=\"say \"hi\" & <bye>\"></v>");
    node->Release();
}

TEST_F(FileWriter, HeaderDocumentIsWrittenUnderTheHeaderElement) {
    // The header parses to an element with the tag "?" and one attribute, xml, holding the version
    // number. Class is its child, so the output ends with a closing tag for "?".
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(
        "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u\" Name=\"n\" > \n</Class>\n");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Written(node),
              "<? xml=\"1.0\"> \n<Class\n\tUuid=\"u\"\n\tName=\"n\"\n> \n</Class>\n</?>");
    node->Release();
}

TEST_F(FileWriter, WrittenTreeReadsBackTheSame) {
    const char* text =
        "<Root A=\"1\" B=\"two words\" C=\"\">\n <Child K=\"v\">text</Child>\n"
        " <Empty E=\"e\"/>\t<Other>x<Deep Z=\"9\"><Deeper>y</Deeper></Deep>z</Other>\n</Root>";
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text);
    ASSERT_NE(node, nullptr);
    node->writeInFile(path_.c_str());
    VELSpecXMLNode* back = VELSpecXMLNode::CreateFromFile(path_.c_str());
    ASSERT_NE(back, nullptr);
    // Contents are left out because Empty has none when parsed from its short form, but an empty
    // one once it has been written as a start and an end tag.
    EXPECT_EQ(DumpTree(back, false), DumpTree(node, false));
    // A tree built by hand has no content; read back, its elements get the joined texts.
    VELSpecXMLNode* built = VELSpecXMLNode::CreateNode("b");
    built->setFirstContent("1");
    VELSpecXMLNode* child = VELSpecXMLNode::CreateNode("c");
    child->setAttributeValue("n", -5);
    child->setFatherNodeContent("2");
    built->insertNodeAtEnd(*child);
    // The tree keeps its own reference to the inserted child, so the test can give up the one from
    // CreateNode before writing.
    child->Release();
    built->writeInFile(path_.c_str());
    VELSpecXMLNode* builtBack = VELSpecXMLNode::CreateFromFile(path_.c_str());
    ASSERT_NE(builtBack, nullptr);
    // The file holds 1, then the element c, then 2, so b gets the joined content 12 while both
    // pieces keep their places around c.
    EXPECT_EQ(DumpTree(builtBack), "b'12'{\"1\" c[n=-5]'' \"2\"}");
    builtBack->Release();
    built->Release();
    back->Release();
    node->Release();
}

TEST_F(FileWriter, ReportsAFileThatCannotBeOpenedAndAFullDisk) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("n");
    EXPECT_EQ(node->writeInFile("/nonexistent-folder/x.xml"), 1);
    // A full disk fails the writes, the flushes of line ends or the final close.
    EXPECT_NE(node->writeInFile("/dev/full"), 0);
    // Two attributes select the start tag with line ends, so the failure is also checked on that
    // layout.
    node->setAttributeValue("a", "1");
    node->setAttributeValue("b", "2");
    EXPECT_NE(node->writeInFile("/dev/full"), 0);
    node->Release();
}

TEST_F(FileWriter, WritesAMillionLevelsWithoutRecursion) {
    const int depth = 1000000;
    std::string text;
    // The end tags are missing on purpose: the parser still gives a tree, and the writer has to
    // close all the levels.
    for (int i = 0; i < depth; ++i) text += "<e>";
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text.c_str());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->writeInFile(path_.c_str()), 0);
    std::string expected;
    for (int i = 0; i < depth; ++i) expected += "<e>";
    for (int i = 0; i < depth; ++i) expected += "</e>";
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 7,000,000 bytes
    // each (3 for a start tag and 4 for an end tag, a million times). DumpTree would not do here,
    // as it recurses once per level.
    EXPECT_TRUE(velxml_test::ReadFile(path_) == expected);
    node->Release();
}

}  // namespace
