// The parser of the XML node tree: the tree that its fixed rules give for valid and malformed
// texts, its limits (none that lose data, nesting depth, the end of the text) and the file
// reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "TrackedNode.h"
#include "VELSpecXMLNode.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELSpecXMLNodePosition.h"
#include "VELSpecXMLNodeScan.h"
#include "XMLTreeDump.h"

namespace {

struct ParserCase {
    const char* name;
    std::string text;
    std::string tree;  // DumpTopElement of what CreateFromStream returns
};

// Shown by GoogleTest for a failing row instead of the struct's raw bytes.
void PrintTo(const ParserCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.text);
}

std::string Parsed(const std::string& text) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text.c_str());
    std::string dump = DumpTopElement(node);
    if (node != nullptr) node->Release();
    return dump;
}

// As Parsed, for the tree without a copy of the text.
std::string ParsedCompact(const char* text) {
    VELSpecXMLNode* node = VELCreateCompactSpecXMLTree(text);
    std::string dump = DumpTopElement(node);
    if (node != nullptr) node->Release();
    return dump;
}

const ParserCase kParserCases[] = {
    {"EmptyTextGivesNull", "", "null"},
    {"TextWithoutTagGivesNull", "plain text > and more", "null"},
    {"ElementWithEndTagHasEmptyContent", "<a></a>", "a''"},
    {"SlashAfterNameBelongsToTag", "<a/>", "a/"},
    {"SlashAfterBlankIsDropped", "<a />", "a"},
    {"SlashAfterAttributeIsDropped", "<a x=\"1\"/>", "a[x=1]"},
    {"BlanksAroundEqualsDoNotMatter", "<a x = \"1\" ></a>", "a[x=1]''"},
    {"UnquotedValueIsSkippedUpToNextQuote", "<a x=1 y=\"2\"></a>", "a[x=2]''"},
    {"SingleQuotesDoNotDelimit", "<a x='1' y=\"2\"></a>", "a[x=2]''"},
    {"GreaterInValueEndsTag", "<a x=\"1>2\">rest</a>", "a'2\">rest'{\"2\">rest\"}"},
    {"ThreeCharacterDataTexts", "<a><b>bb</b>2<c></c>4</a>",
     "a'24'{b'bb'{\"bb\"} \"2\" c'' \"4\"}"},
    {"ParentEndTagIsDataOfOpenChild", "<a><b></a>", "a''{b'/a>'{\"/a>\"}}"},
    {"SecondTopLevelElementIsDropped", "<a></a><b></b>", "a''"},
    {"LongerEndTagNameClosesByPrefix", "<a></ab>x</a>", "a'' ~\">x/a>\""},
    {"BlankBeforeEndTagGreaterIsSkipped", "<a></a >", "a'' ~\">\""},
    {"ElementNamedXmlClosesItself", "<XML></XML>", "XML''"},
    {"EndTagXmlInsideElementIsData", "<a></XML>", "a'/XML>'{\"/XML>\"}"},
    {"TopLevelEndTagXmlEndsParse", "</XML><a></a>", "null"},
    {"TopLevelEndTagXmlPrefixEndsParse", "</XMLfoo><a/>", "null"},
    {"TopLevelEndTagXmlEndsAfterFirstElement", "<a/>x</XML>y<b/>", "a/ ~\"x\""},
    {"OtherTopLevelEndTagIsData", "x</a><a/>", "a/"},
    {"ExportHeaderNestsDocument", "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u\" > \n</Class>\n",
     "?[xml=1.0]' \n\n'{\" \n\" Class[Uuid=u]' \n'{\" \n\"} \"\n\"}"},
    {"TextEndingInsideValueKeepsCompletedAttributes", "<a x=\"1\" y=\"2", "a[x=1]''"},
    {"TextEndingInsideTagName", "<a", "a''"},
    {"TextEndingAfterLess", "<", "''"},
    {"TextEndingAfterLessSlash", "<a></", "a'/'{\"/\"}"},
    {"TextEndingInsideEndTagName", "<a></ab", "a''"},
    {"TextEndingAfterEndTagName", "<ab></a", "ab'/a'{\"/a\"}"},
    {"EmptyNames", "<><></>", "''{''}"},
    {"HighBytesEndNamesAndAreSkipped", "<a\x80x=\"1\"></a>", "a[x=1]''"},
    {"HighBytesPassIntoData", "<a v=\"\xc3\xa9\">\x01\xff</a>",
     "a[v=\xc3\xa9]'\x01\xff'{\"\x01\xff\"}"},
    {"NameWithSlashAndBlankIsNotEmpty", "<a/ >t", "a/'t'{\"t\"}"},
    {"EntitiesAreNotReplaced", "<a v=\"&amp;\">&lt;</a>", "a[v=&amp;]'&lt;'{\"&lt;\"}"},
    {"CommentHoldsTheRestOfTheText", "<!-- c --><a/>", "!--''{a/}"},
    {"ValueWithoutClosingQuoteIsDropped", "<a x=\"1\" y=\"2></a>", "a[x=1]''"},
    {"NameWithoutValueIsDropped", "<a x></a>", "a''"},
    {"EmptyAttributeName", "<a =\"v\"></a>", "a[=v]''"},
    {"QuotesBelongToAttributeName", "<a b\"c\"=\"d\"></a>", "a[b\"c\"=d]''"},
    {"DuplicateNamesAreKept", "<a x=\"1\" x=\"2\"/>", "a[x=1,x=2]"},
    {"ControlBytesAreBlanks", "<a\tx=\"1\"\n/>", "a[x=1]"},
    {"EmptyElementsBetweenData", "<a>1<b/>2<c/>3</a>", "a'123'{\"1\" b/ \"2\" c/ \"3\"}"},
    {"UnmatchedEndTagJoinsData", "<a>x</b>y</a>", "a'x/b>y'{\"x/b>y\"}"},
    {"NestedElementsOfSameName", "<a><a></a></a>", "a''{a''}"},
    {"EndTagOfPrefixNameDoesNotClose", "<ab></a>", "ab'/a>'{\"/a>\"}"},
    {"UnclosedElementsEndWithText", "<a>x<b>y", "a'x'{\"x\" b'y'{\"y\"}}"},
    {"TopLevelDataBeforeFirstElementIsDropped", "lead<a/>tail", "a/ ~\"tail\""},
    {"EmptyTagNameEndTagSkipsNextByte", "<><b></b></zz", "''{b''} ~\"z\""},
    // End tags of names from 4 to 16 bytes, unequal in the last or the first byte, or cut.
    {"LongEndTagUnequalInLastByteIsData", "<Attribute5>x</Attribute6>y</Attribute5>",
     "Attribute5'x/Attribute6>y'{\"x/Attribute6>y\"}"},
    {"LongEndTagUnequalInFirstByteIsData", "<SpecAttribute>x</specAttribute></SpecAttributes>",
     "SpecAttribute'x/specAttribute>'{\"x/specAttribute>\"} ~\">\""},
    {"ShortEndTagUnequalInLastByteIsData", "<Abcd>1</Abce>2</Abcd>",
     "Abcd'1/Abce>2'{\"1/Abce>2\"}"},
    {"EndTagOfSixteenBytesCloses", "<ExactlySixteen16><a/></ExactlySixteen16>",
     "ExactlySixteen16''{a/}"},
    {"LongEndTagNameAtTheTextEndCloses", "<Attribute5></Attribute5", "Attribute5''"},
    {"LongEndTagNameCutByTheTextEndIsData", "<Attribute5></Attribute",
     "Attribute5'/Attribute'{\"/Attribute\"}"},
};

class ParserTable : public testing::TestWithParam<ParserCase> {};

TEST_P(ParserTable, GivesTheTreeOfTheRules) {
    EXPECT_EQ(Parsed(GetParam().text), GetParam().tree);
}

TEST_P(ParserTable, GivesTheSameTreeWithoutACopyOfTheText) {
    // An exact-size heap copy, so that a read past the NUL is seen by the sanitizer.
    std::vector<char> text(GetParam().text.begin(), GetParam().text.end());
    text.push_back('\0');
    EXPECT_EQ(ParsedCompact(text.data()), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(Rules, ParserTable, testing::ValuesIn(kParserCases),
                         [](const testing::TestParamInfo<ParserCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Parser, EmbeddedNulEndsTheText) {
    std::string text("<a>x\0<b/></a>", 13);
    EXPECT_EQ(Parsed(text), "a'x'{\"x\"}");
}

TEST(Parser, KeepsLongNamesAndBase64ValuesWhole) {
    std::string tag(5000, 't');
    std::string name(3000, 'n');
    std::string value;
    for (int i = 0; i < 100000; ++i) value += "QUJD";
    value += "==";
    std::string text =
        "<" + tag + " " + name + "=\"" + value + "\">" + std::string(70000, 'd') + "</" + tag + ">";
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text.c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTag(), tag);
    EXPECT_EQ(node->getAttributeValue(name.c_str(), nullptr), value);
    EXPECT_EQ(node->getContent(), std::string(70000, 'd'));
    node->Release();
}

// Every attribute of every start tag in document order, "name=value;" each, one line a tag.
std::string AttributeLines(VELSpecXMLNode* parent) {
    std::string lines;
    void* child = parent->getFirstNodePosition();
    while (VELSpecXMLNode* node = parent->getNextNode(child)) {
        lines += node->getTag();
        lines += ':';
        void* position = node->getFirstAttributePosition();
        while (position != nullptr) {
            VELSpecXMLAttribute* attribute = node->getNextAttribute(position);
            lines += attribute->getName();
            lines += '=';
            lines += attribute->getValue();
            lines += ';';
        }
        lines += '\n';
    }
    return lines;
}

// Start tags of 0 to 39 attributes around one of 200000, whose records outgrow the first
// storage block of the tree several times over.
TEST(Parser, KeepsEveryAttributeOfShortAndLongStartTagsInOrder) {
    std::string text = "<r>";
    std::string expected;
    auto element = [&text, &expected](const std::string& tag, int attributes) {
        text += "<" + tag;
        expected += tag + ":";
        for (int i = 0; i < attributes; ++i) {
            std::string name = "n" + std::to_string(i);
            std::string value = i % 7 == 0 ? "" : "v" + std::to_string(i * 3);
            text += " " + name + "=\"" + value + "\"";
            expected += name + "=" + value + ";";
        }
        // With no attribute, a "/" would end the tag name.
        text += attributes % 2 == 0 && attributes > 0 ? "/>" : "></" + tag + ">";
        expected += "\n";
    };
    for (int i = 0; i < 300; ++i) element("e" + std::to_string(i), i % 40);
    element("long", 200000);
    for (int i = 0; i < 50; ++i) element("f" + std::to_string(i), 17 + i % 3);
    text += "</r>";
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(AttributeLines(root), expected);
    root->Release();
}

// One element per level, each holding a little text before and after its child.
std::string DeepDocument(std::size_t depth) {
    std::string text;
    text.reserve(depth * 12);
    for (std::size_t i = 0; i < depth; ++i) text += "<e k=\"v\">x";
    for (std::size_t i = 0; i < depth; ++i) text += "y</e>";
    return text;
}

TEST(Parser, ParsesAndDestroysAMillionLevelsWithoutRecursion) {
    const std::size_t depth = 1000000;
    std::string text = DeepDocument(depth);
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text.c_str());
    ASSERT_NE(root, nullptr);
    std::size_t levels = 0;
    const VELSpecXMLNode* node = root;
    const VELSpecXMLNode* last = nullptr;
    while (node != nullptr) {
        ++levels;
        last = node;
        ASSERT_STREQ(node->getTag(), "e");
        const char* firstContent = nullptr;
        void* position = node->getFirstNodePosition(&firstContent);
        // The innermost element has no child: both texts are its first content.
        ASSERT_STREQ(firstContent, position != nullptr ? "x" : "xy");
        const char* after = nullptr;
        node = node->getNextNode(position, &after);
        if (node != nullptr) {
            ASSERT_STREQ(after, "y");
        }
    }
    EXPECT_EQ(levels, depth);
    EXPECT_STREQ(last->getContent(), "xy");
    EXPECT_STREQ(root->getContent(), "xy");
    root->Release();
}

// A small feature document in the exported layout.
std::string FeatureDocument() {
    std::string text = "<? xml version=\"1.0\" ?> \n";
    for (int feature = 0; feature < 3; ++feature) {
        std::string id = "uuid-" + std::to_string(feature);
        text += "<Class Uuid=\"" + id + "\" Name=\"F" + std::to_string(feature) +
                "\" Type=\"Thing\" Alias=\"al'\" Base64EncodedAlias=\"YWwn\" UpdateStamp=\"3\" "
                "MustBeRebuilt=\"0\" UpdateVersion=\"1\" > \n";
        text +=
            "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" "
            "Access=\"Public\" UpdateFacet=\"IN\" UpdateStamp=\"2\" > \n";
        text += "<Value Value=\"42\" Modified=\"No\" /> \n";
        text += "</SpecAttribute>\n";
        text +=
            "<SpecAttribute Name=\"Label\" Type=\"String\" MultiValuated=\"No\" "
            "Access=\"Public\" UpdateFacet=\"NEUTRAL\" UpdateStamp=\"2\" > \n";
        text += "<Value Value=\"x&y\" Modified=\"No\" Base64EncodedValue=\"eCZ5\" />\n";
        text += "</SpecAttribute>\n";
        text += "</Class>\n";
    }
    return text;
}

TEST(Parser, ReadsTheExportedLayoutUnderTheHeaderElement) {
    VELSpecXMLNode* header = VELSpecXMLNode::CreateFromStream(FeatureDocument().c_str());
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->getTag(), "?");
    EXPECT_STREQ(header->getAttributeValue("xml", nullptr), "1.0");
    const char* firstContent = nullptr;
    void* position = header->getFirstNodePosition(&firstContent);
    EXPECT_STREQ(firstContent, " \n");
    int classes = 0;
    while (VELSpecXMLNode* feature = header->getNextNode(position)) {
        ++classes;
        EXPECT_STREQ(feature->getTag(), "Class");
        void* attributePosition = feature->getFirstAttributePosition();
        int attributes = 0;
        while (attributePosition != nullptr) {
            feature->getNextAttribute(attributePosition);
            ++attributes;
        }
        EXPECT_EQ(attributes, 8);
        void* attributeElements = feature->getFirstNodePosition();
        VELSpecXMLNode* count = feature->getNextNode(attributeElements);
        ASSERT_NE(count, nullptr);
        void* values = count->getFirstNodePosition();
        VELSpecXMLNode* value = count->getNextNode(values);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->getTag(), "Value");
        EXPECT_EQ(value->getContent(), nullptr);
        EXPECT_STREQ(value->getAttributeValue("Value", nullptr), "42");
        EXPECT_STREQ(value->getFatherNodeContent(), " \n");
    }
    EXPECT_EQ(classes, 3);
    header->Release();
}

TEST(Parser, EveryPrefixOfADocumentParses) {
    const std::string document = FeatureDocument();
    for (std::size_t length = 0; length <= document.size(); ++length) {
        // An exact-size heap copy, so that a read past the NUL is seen by the sanitizer.
        std::vector<char> prefix(document.begin(), document.begin() + length);
        prefix.push_back('\0');
        VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(prefix.data());
        if (length == 0) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr) << length;
            EXPECT_STREQ(node->getTag(), length == 1 ? "" : "?");
            EXPECT_NE(node->getContent(), nullptr);
        }
        if (node != nullptr) node->Release();
    }
}

// The tree without a copy reads every cut of a document as the tree with one: the short texts
// near the end of the text and its last block are read without a byte past the NUL.
TEST(Parser, EveryPrefixGivesTheSameTreeWithoutACopyOfTheText) {
    const std::string document = FeatureDocument();
    for (std::size_t length = 0; length <= document.size(); ++length) {
        std::vector<char> prefix(document.begin(), document.begin() + length);
        prefix.push_back('\0');
        ASSERT_EQ(ParsedCompact(prefix.data()), Parsed(prefix.data())) << length;
    }
}

// Equal short texts are shared in a tree without a copy: many distinct ones that meet in the
// table of known texts, texts of every length around the short ones' limit of 16 bytes and
// the long ones' steps of 16, and edits, which never reach another record sharing the text.
TEST(Parser, TreeWithoutACopySharesTextsButNotEdits) {
    std::string text = "<root>";
    for (int i = 0; i < 5000; ++i) {
        text += "<e n" + std::to_string(i % 700) + "=\"" + std::to_string(i * 7919 % 3001) +
                "\" same=\"No\" long=\"" + std::string(static_cast<std::size_t>(i % 70), 'x') +
                "\">" + std::string(static_cast<std::size_t>(i % 19), ' ') + "</e>";
    }
    text += "</root>";
    EXPECT_EQ(ParsedCompact(text.c_str()), Parsed(text));

    VELSpecXMLNode* root = VELCreateCompactSpecXMLTree("<r><a same=\"No\"/><b same=\"No\"/></r>");
    ASSERT_NE(root, nullptr);
    void* position = root->getFirstNodePosition();
    VELSpecXMLNode* a = root->getNextNode(position);
    VELSpecXMLNode* b = root->getNextNode(position);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getAttributeValue("same", nullptr), b->getAttributeValue("same", nullptr));
    a->getAttribute("same")->setValue("Yes");
    a->setAttributeValue("added", "No");
    EXPECT_STREQ(a->getAttributeValue("same", nullptr), "Yes");
    EXPECT_STREQ(b->getAttributeValue("same", nullptr), "No");
    // Such a tree keeps no copy of the text to count positions in.
    VELSpecXMLNodePosition place;
    EXPECT_FALSE(VELGetSpecXMLNodePosition(*b, place));
    root->Release();
}

// Each prefix of each exported golden document: every text cut anywhere parses, the header
// element holds the rest, and the whole document gives the header element with its children.
TEST(Parser, EveryPrefixOfTheExportedDocumentsParses) {
    std::filesystem::path folder = std::filesystem::path(VELXML_TEST_DATA_DIR) / "export";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no exported documents";
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".xml") continue;
        const std::string document = velxml_test::ReadFile(entry.path().string());
        ++documents;
        for (std::size_t length = 2; length <= document.size(); ++length) {
            std::vector<char> prefix(document.begin(), document.begin() + length);
            prefix.push_back('\0');
            VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(prefix.data());
            ASSERT_NE(node, nullptr) << entry.path() << " " << length;
            EXPECT_STREQ(node->getTag(), "?");
            if (length == document.size()) {
                EXPECT_STREQ(node->getAttributeValue("xml", nullptr), "1.0");
                EXPECT_NE(node->getFirstNodePosition(), nullptr) << entry.path();
            }
            node->Release();
        }
    }
    EXPECT_GT(documents, 0);
}

// ---- CreateFromFile ------------------------------------------------------------------------

class ParserFile : public testing::Test {
protected:
    void SetUp() override { folder_ = velxml_test::ScratchDir(); }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/" + name;
        velxml_test::WriteFile(path, bytes);
        return path;
    }
    std::string folder_;
};

TEST_F(ParserFile, ReadsAFileWhoseSizeIsAMultipleOf1024Whole) {
    std::string text = "<a>" + std::string(2048 - 7, 'x') + "</a>";
    ASSERT_EQ(text.size(), 2048u);
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromFile(Write("exact.xml", text).c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->getContent()), std::string(2048 - 7, 'x'));
    node->Release();
}

TEST_F(ParserFile, ReadsALargeFileWhole) {
    std::string text = "<a>";
    for (int i = 0; i < 20000; ++i) text += "<b v=\"" + std::to_string(i) + "\"/>";
    text += "</a>";
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromFile(Write("large.xml", text).c_str());
    ASSERT_NE(node, nullptr);
    int children = 0;
    const VELSpecXMLNode* last = nullptr;
    void* position = node->getFirstNodePosition();
    while (VELSpecXMLNode* child = node->getNextNode(position)) {
        ++children;
        last = child;
    }
    EXPECT_EQ(children, 20000);
    EXPECT_STREQ(last->getAttributeValue("v", nullptr), "19999");
    node->Release();
}

TEST_F(ParserFile, EmbeddedNulEndsTheFileText) {
    std::string path = Write("nul.xml", std::string("<a>x\0y</a>", 10));
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromFile(path.c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(DumpTree(node), "a'x'{\"x\"}");
    node->Release();
}

TEST_F(ParserFile, GivesNullWhenNothingCanBeRead) {
    EXPECT_EQ(VELSpecXMLNode::CreateFromFile((folder_ + "/missing.xml").c_str()), nullptr);
    EXPECT_EQ(VELSpecXMLNode::CreateFromFile(folder_.c_str()), nullptr);
    EXPECT_EQ(VELSpecXMLNode::CreateFromFile(Write("empty.xml", "").c_str()), nullptr);
    EXPECT_EQ(VELSpecXMLNode::CreateFromFile(Write("notag.xml", "text only").c_str()), nullptr);
    std::string link = folder_ + "/broken";
    ASSERT_EQ(symlink((folder_ + "/nowhere").c_str(), link.c_str()), 0);
    EXPECT_EQ(VELSpecXMLNode::CreateFromFile(link.c_str()), nullptr);
    if (geteuid() != 0) {  // root reads any file
        std::string locked = Write("locked.xml", "<a/>");
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        EXPECT_EQ(VELSpecXMLNode::CreateFromFile(locked.c_str()), nullptr);
    }
}

// ---- Release of a parsed tree --------------------------------------------------------------
// Releasing the parser's result frees the tree's storage at once when nothing touched the
// tree; every edit and every outside hold must make it go node by node instead. No parsed
// value is replaced in this file, so each release below takes the whole-tree path whenever the
// tree is untouched (the sanitizers show a node freed too early or a heap part left behind).

class ParsedTreeRelease : public testing::Test {
protected:
    void SetUp() override {
        TrackedNode::destroyed = 0;
        root_ = VELSpecXMLNode::CreateFromStream("<r><a k=\"v\">x<c/></a><b>y</b></r>");
        ASSERT_NE(root_, nullptr);
        void* position = root_->getFirstNodePosition();
        a_ = root_->getNextNode(position);
        b_ = root_->getNextNode(position);
        void* inner = a_->getFirstNodePosition();
        c_ = a_->getNextNode(inner);
    }
    VELSpecXMLNode* root_ = nullptr;
    VELSpecXMLNode* a_ = nullptr;
    VELSpecXMLNode* b_ = nullptr;
    VELSpecXMLNode* c_ = nullptr;
};

TEST_F(ParsedTreeRelease, NodesHeldFromOutsideOutliveTheTree) {
    a_->AddRef();
    c_->AddRef();
    root_->Release();
    EXPECT_EQ(DumpTree(a_), "a[k=v]'x'{\"x\" c/}");
    a_->Release();
    EXPECT_EQ(DumpTree(c_), "c/");
    c_->Release();
}

TEST_F(ParsedTreeRelease, HeapPartsGoWithTheTree) {
    VELSpecXMLNode* heapChild = new TrackedNode("h");
    heapChild->setAttributeValue("n", "1");
    a_->insertNodeAtEnd(*heapChild);
    heapChild->Release();
    b_->addAttribute(new VELSpecXMLAttribute("m", "w"));
    b_->setFirstContent("z");
    c_->setFatherNodeContent("q");
    EXPECT_EQ(DumpTree(root_), "r''{a[k=v]'x'{\"x\" c/ \"q\" h[n=1]} b[m=w]'y'{\"z\"}}");
    root_->Release();
    EXPECT_EQ(TrackedNode::destroyed, 1);
}

TEST_F(ParsedTreeRelease, MovedNodesLiveWhereTheyWent) {
    VELSpecXMLNode* holder = VELSpecXMLNode::CreateNode("h");
    b_->AddRef();
    root_->removeNode(*b_);
    holder->insertNodeAtEnd(*b_);
    b_->Release();
    // A node of another parsed tree, moved into this one, goes with this one.
    VELSpecXMLNode* other = VELSpecXMLNode::CreateFromStream("<o><p/></o>");
    ASSERT_NE(other, nullptr);
    void* position = other->getFirstNodePosition();
    VELSpecXMLNode* p = other->getNextNode(position);
    p->AddRef();
    other->removeNode(*p);
    other->Release();
    a_->insertNodeAtBegin(*p);
    p->Release();
    EXPECT_EQ(DumpTree(root_), "r''{a[k=v]'x'{\"x\" p/ c/}}");
    root_->Release();
    EXPECT_EQ(DumpTree(holder), "h{b'y'{\"y\"}}");
    holder->Release();
}

// The start-tag scan's classes of a block, as the byte rules define them.
velxml_scan::BlockClasses ClassesByTheRules(const char* bytes) {
    velxml_scan::BlockClasses classes{0, 0, 0};
    for (unsigned i = 0; i < 64; ++i) {
        auto byte = static_cast<signed char>(bytes[i]);
        std::uint64_t bit = std::uint64_t{1} << i;
        if (byte > 32) classes.plain |= bit;
        if (byte == '=' || byte == '>') classes.equalsOrGreater |= bit;
        if (byte == '"' || byte == '>') classes.quoteOrGreater |= bit;
    }
    return classes;
}

void ExpectSameClasses(const velxml_scan::BlockClasses& expected,
                       const velxml_scan::BlockClasses& actual, const char* classifier) {
    EXPECT_EQ(expected.plain, actual.plain) << classifier;
    EXPECT_EQ(expected.equalsOrGreater, actual.equalsOrGreater) << classifier;
    EXPECT_EQ(expected.quoteOrGreater, actual.quoteOrGreater) << classifier;
}

// The parser takes the AVX2 classifier where the processor has it and the other one elsewhere,
// so a machine with AVX2 never runs the other through the parse tests: each one built is held
// against the byte rules here, every byte value at every position of a block of random bytes.
TEST(Parser, BlockClassifiersAgreeWithTheByteRules) {
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        alignas(64) char block[64];
        for (char& byte : block) byte = static_cast<char>(random());
        for (unsigned position = 0; position < 64; ++position) {
            for (int value = 0; value < 256; ++value) {
                block[position] = static_cast<char>(value);
                velxml_scan::BlockClasses expected = ClassesByTheRules(block);
                ExpectSameClasses(expected, velxml_scan::ClassifyBlock(block), "ClassifyBlock");
                ExpectSameClasses(expected, velxml_scan::ClassifyBlockPortable(block),
                                  "ClassifyBlockPortable");
#if defined(VELXML_SIMD_AVX2)
                if (velxml_hints::ProcessorHasAvx2()) {
                    ExpectSameClasses(expected, velxml_scan::ClassifyBlockAvx2(block),
                                      "ClassifyBlockAvx2");
                }
#endif
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A session finds each attribute name of a start tag where the last tag of the same name had
// it (the fast way) and falls back to the search for its end (the slow way) when the bytes
// there differ. Each row teaches a session a start tag, then parses its text twice (the second
// time after its own order was taught): every parse must give the tree of the parser without a
// session, which always takes the slow way.
struct ExpectedNameCase {
    const char* name;
    std::string taught;
    std::string text;
};

std::string TwentyAttributes(const char* value) {
    std::string text = "<e";
    for (int i = 0; i < 20; ++i) text += " a" + std::to_string(i) + "=\"" + value + "\"";
    return text + "/>";
}

// Children of 40 tag names, more than the session keeps orders for, each with the attributes
// of another order.
std::string ManyTagNames(const char* value) {
    std::string text = "<e>";
    for (int i = 0; i < 40; ++i) {
        const std::string tag = "t" + std::to_string(i);
        text += "<" + tag + " n" + std::to_string(i % 3) + "=\"" + value + "\" m" +
                std::to_string(i % 5) + "=\"" + value + "\"/>";
    }
    return text + "</e>";
}

const ExpectedNameCase kExpectedNameCases[] = {
    {"SameOrderTakesTheFastWay", "<e Name=\"a\" Type=\"b\" Access=\"c\"/>",
     "<e Name=\"x\" Type=\"y\" Access=\"z\"/>"},
    {"ShorterName", "<e Name=\"a\" Type=\"b\"/>", "<e Nam=\"x\" Typ=\"y\"/>"},
    {"LongerName", "<e Name=\"a\" Type=\"b\"/>", "<e Names=\"x\" Typed=\"y\"/>"},
    {"BlankBeforeOrAfterEquals", "<e Name=\"a\" Type=\"b\"/>", "<e Name =\"x\" Type= \"y\"/>"},
    {"UnquotedValue", "<e Name=\"a\" Type=\"b\" Access=\"c\"/>",
     "<e Name=x Type=\"y\" Access=\"z\"/>"},
    {"TaughtFromUnquotedValue", "<e Name=x Type=\"b\"/>", "<e Name=\"x\" Type=\"y\"/>"},
    {"OtherOrder", "<e Name=\"a\" Type=\"b\"/>", "<e Type=\"y\" Name=\"x\"/>"},
    {"FewerAttributes", "<e Name=\"a\" Type=\"b\" Access=\"c\"/>", "<e Name=\"x\"/>"},
    {"MoreAttributesThanExpectedPlaces", TwentyAttributes("a"), TwentyAttributes("x")},
    {"OtherTagName", "<f Name=\"a\" Type=\"b\"/>", "<e Name=\"x\" Type=\"y\"/>"},
    {"TagNameWithEquals", "<e=f Name=\"a\"/>", "<e=f Name=\"x\" Name=\"y\"/>"},
    {"NameOf13Bytes", "<e Abcdefghijklm=\"a\" Abcdefghijklmn=\"b\"/>",
     "<e Abcdefghijklm=\"x\" Abcdefghijklmn=\"y\"/>"},
    {"NameOf16Bytes", "<e Abcdefghijklmnop=\"a\"/>", "<e Abcdefghijklmnop=\"x\"/>"},
    {"HighByteEndsAName", "<e Name=\"a\"/>", "<e Na\x80me=\"x\" Name\x80=\"y\"/>"},
    {"EmptyNames", "<e =\"a\" =\"b\"/>", "<e =\"x\" =\"y\" Name=\"z\"/>"},
    {"GreaterInsideTheExpectedBytes", "<e Name=\"a\"/>", "<e Nam>e=\"x\"/>"},
    {"ValueWithoutClosingQuote", "<e Name=\"a\" Type=\"b\"/>", "<e Name=\"x\" Type=\"y>"},
    {"TextEndsInsideTheExpectedBytes", "<e Name=\"a\" Type=\"b\"/>", "<e Name=\"x\" Ty"},
    {"TextEndsAfterTheEquals", "<e Name=\"a\" Type=\"b\"/>", "<e Name=\"x\" Type=\""},
    {"OtherBlanksBeforeTheName", "<e Name=\"a\" Type=\"b\" Access=\"c\"/>",
     "<e  Name=\"x\"\tType=\"y\"\n Access=\"z\"/>"},
    {"TaughtWithOtherBlanks", "<e\tName=\"a\"  Type=\"b\"/>", "<e Name=\"x\" Type=\"y\"/>"},
    {"NoBlankBeforeTheName", "<e Name=\"a\" Type=\"b\"/>", "<e Name=\"x\"Type=\"y\"/>"},
    {"NameOf29And30Bytes",
     "<e Abcdefghijklmnopqrstuvwxyzabc=\"a\" Abcdefghijklmnopqrstuvwxyzabcd=\"b\"/>",
     "<e Abcdefghijklmnopqrstuvwxyzabc=\"x\" Abcdefghijklmnopqrstuvwxyzabcd=\"y\"/>"},
    {"NameOf29BytesCutShort", "<e Abcdefghijklmnopqrstuvwxyzabc=\"a\"/>",
     "<e Abcdefghijklmnopqrstuvwxyzab=\"x\" Abcdefghijklmnopqrstuvwxyzabcd=\"y\"/>"},
    {"TagEndsEveryWay", "<e Name=\"a\"/>",
     "<e Name=\"x\"><e Name=\"a\" /><e Name=\"b\"/ ><e Name=\"c\" /q><e Name=\"d\">></e>"
     "<e\t/><e/></e>"},
    {"LongValues", "<e Name=\"a\" Type=\"b\"/>",
     "<e Name=\"" + std::string(100, 'n') + "\" Type=\"" + std::string(17, 't') + "\"/>"},
    {"GreaterInsideAValue", "<e Name=\"a\" Type=\"b\"/>", "<e Name=\"x>y\" Type=\"z\"/>"},
    {"ManyTagNamesTakeEachOthersPlaces", ManyTagNames("a"), ManyTagNames("x")},
    {"ChildOfTheSameTagName", "<e Name=\"a\" Type=\"b\"/>",
     "<e Name=\"x\"><e Name=\"y\" Type=\"z\"/><e Type=\"w\"/></e>"},
};

void PrintTo(const ExpectedNameCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.taught) << " then " << testing::PrintToString(c.text);
}

class ExpectedNameTable : public testing::TestWithParam<ExpectedNameCase> {};

TEST_P(ExpectedNameTable, GivesTheTreeOfTheParserWithoutASession) {
    const ExpectedNameCase& c = GetParam();
    VELSpecXMLNode* tree = VELSpecXMLNode::CreateFromStream(c.text.c_str());
    ASSERT_NE(tree, nullptr);
    const std::string expected = DumpTree(tree);
    tree->Release();
    VELSpecXMLParseSession session;
    VELSpecXMLNode* taught =
        session.ParseElement(c.taught.c_str(), c.taught.size(), c.taught.size());
    taught->Release();
    for (int round = 0; round < 2; ++round) {
        VELSpecXMLNode* element =
            session.ParseElement(c.text.c_str(), c.text.size(), c.text.size());
        EXPECT_EQ(DumpTree(element), expected) << "round " << round;
        element->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ExpectedNameTable, testing::ValuesIn(kExpectedNameCases),
                         [](const testing::TestParamInfo<ExpectedNameCase>& info) {
                             return std::string(info.param.name);
                         });

// A session copies a short value in one move of 16 bytes where they lie inside the text and
// byte by byte near its end; values of every short length, in tags that end the text or lie
// far from its end, and enough of them to fill several storage blocks, must give the values
// of the parser without a session.
TEST(Parser, SessionCopiesShortValuesWholeNearAndFarFromTheTextEnd) {
    VELSpecXMLParseSession session;
    for (std::size_t length = 0; length <= 20; ++length) {
        for (std::size_t after = 0; after <= 17; ++after) {
            std::string text = "<e";
            for (int i = 0; i < 60; ++i) {
                std::string value;
                for (std::size_t k = 0; k < (length + i) % 21; ++k)
                    value += static_cast<char>('a' + (k + i) % 26);
                text += " v" + std::to_string(i) + "=\"" + value + "\"";
            }
            text += " last=\"" + std::string(length, 'z') + "\"/>" + std::string(after, ' ');
            VELSpecXMLNode* tree = VELSpecXMLNode::CreateFromStream(text.c_str());
            ASSERT_NE(tree, nullptr);
            VELSpecXMLNode* element = session.ParseElement(text.c_str(), text.size(), text.size());
            EXPECT_EQ(DumpTree(element), DumpTree(tree)) << length << " " << after;
            element->Release();
            tree->Release();
        }
    }
}

}  // namespace
