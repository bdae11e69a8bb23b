// The XML node tree: queries, attribute and text edits, child insertion and removal with their
// reference accounting (leaks and dangling links show under the sanitizers).
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "TrackedNode.h"
#include "VELSpecXMLNode.h"
#include "VELSystem.h"
#include "XMLTreeDump.h"

namespace {

// The count of a tracked node, found by releasing it until it is destroyed.
struct Counted {
    TrackedNode* node;
    int ReleasesToDestroy() {
        int before = TrackedNode::destroyed;
        int releases = 0;
        while (TrackedNode::destroyed == before) {
            node->Release();
            ++releases;
        }
        return releases;
    }
};

class NodeTree : public testing::Test {
protected:
    void SetUp() override { TrackedNode::destroyed = 0; }
    static TrackedNode* Make(const char* tag) { return new TrackedNode(tag); }
};

TEST_F(NodeTree, CreateNodeCopiesTagAndHasNoTexts) {
    std::string tag = "Tag";
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode(tag.c_str());
    tag[0] = 'X';
    EXPECT_STREQ(node->getTag(), "Tag");
    EXPECT_EQ(node->getContent(), nullptr);
    const char* firstContent = "unchanged";
    EXPECT_EQ(node->getFirstNodePosition(&firstContent), nullptr);
    EXPECT_EQ(firstContent, nullptr);
    EXPECT_EQ(node->getFirstAttributePosition(), nullptr);
    node->Release();
}

TEST_F(NodeTree, AttributeLookupsActOnTheFirstOfAName) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("n");
    node->addAttribute(new VELSpecXMLAttribute("a", "1"));
    node->addAttribute(new VELSpecXMLAttribute("b", "2"));
    node->addAttribute(new VELSpecXMLAttribute("a", "3"));
    node->addAttribute(nullptr);
    EXPECT_STREQ(node->getAttribute("a")->getValue(), "1");
    EXPECT_STREQ(node->getAttributeValue("a", nullptr), "1");
    node->setAttributeValue("a", "changed");
    node->setAttributeValue("c", "new");
    EXPECT_EQ(DumpTree(node), "n[a=changed,b=2,a=3,c=new]");
    EXPECT_EQ(node->getAttribute("A"), nullptr);  // case-sensitive
    const char* fallback = "fallback";
    EXPECT_EQ(node->getAttributeValue("missing", fallback), fallback);
    EXPECT_EQ(node->getAttributeValue("missing", nullptr), nullptr);
    node->Release();
}

TEST_F(NodeTree, IntegerValuesAreDecimal) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("n");
    node->setAttributeValue("min", INT_MIN);
    node->setAttributeValue("zero", 0);
    node->setAttributeValue("max", INT_MAX);
    EXPECT_EQ(DumpTree(node), "n[min=-2147483648,zero=0,max=2147483647]");
    node->Release();
}

TEST_F(NodeTree, TextsCanBeReplacedAndCleared) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream("<a x=\"1\">first<b/>after</a>");
    ASSERT_NE(node, nullptr);
    node->setFirstContent("new first");
    void* position = node->getFirstNodePosition();
    VELSpecXMLNode* child = node->getNextNode(position);
    child->setFatherNodeContent("new after");
    node->getAttribute("x")->setValue("2");
    // The content is the parser's and stays as it was.
    EXPECT_EQ(DumpTree(node), "a[x=2]'firstafter'{\"new first\" b/ \"new after\"}");
    node->setFirstContent(nullptr);
    child->setFatherNodeContent(nullptr);
    const char* text = "unchanged";
    position = node->getFirstNodePosition(&text);
    EXPECT_EQ(text, nullptr);
    text = "unchanged";
    node->getNextNode(position, &text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(position, nullptr);
    text = "unchanged";
    EXPECT_EQ(node->getNextNode(position, &text), nullptr);  // a null position changes nothing
    EXPECT_STREQ(text, "unchanged");
    node->Release();
}

TEST_F(NodeTree, ReplacingAParsedTextLeavesEqualTextsAlone) {
    VELSpecXMLNode* node =
        VELSpecXMLNode::CreateFromStream("<a x=\"same\" y=\"same\"><b x=\"same\">t</b>t</a>");
    ASSERT_NE(node, nullptr);
    void* position = node->getFirstNodePosition();
    VELSpecXMLNode* child = node->getNextNode(position);
    node->getAttribute("x")->setValue("other");
    node->getAttribute("x")->setValue("again");
    child->setFirstContent("u");
    child->setFatherNodeContent(nullptr);
    EXPECT_EQ(DumpTree(node), "a[x=again,y=same]'t'{b[x=same]'t'{\"u\"}}");
    node->Release();
}

// A parsed element keeps its attributes apart from those added later; both kinds are one
// list to every query, edit and walk, and each kind releases its own values.
TEST_F(NodeTree, AddedAttributesFollowTheParsedOnes) {
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream("<a x=\"1\" y=\"\" z=\"3\"/>");
    ASSERT_NE(node, nullptr);
    node->addAttribute(new VELSpecXMLAttribute("added", "4"));
    node->setAttributeValue("y", "two");       // a parsed record gets a heap value
    node->setAttributeValue("y", "replaced");  // which is released when replaced again
    node->setAttributeValue("late", "5");      // a second added record
    node->setAttributeValue("added", "6");
    EXPECT_EQ(DumpTree(node), "a[x=1,y=replaced,z=3,added=6,late=5]");
    EXPECT_STREQ(node->getAttributeValue("late", nullptr), "5");
    EXPECT_STREQ(node->getAttributeValue("z", nullptr), "3");
    std::string walked;
    for (void* position = node->getFirstAttributePosition(); position != nullptr;) {
        VELSpecXMLAttribute* attribute = node->getNextAttribute(position);
        walked += std::string(attribute->getName()) + "=" + attribute->getValue() + ";";
    }
    EXPECT_EQ(walked, "x=1;y=replaced;z=3;added=6;late=5;");
    node->Release();

    // An element without parsed attributes, and one whose only attribute is parsed.
    node = VELSpecXMLNode::CreateFromStream("<r><e/><f k=\"v\"/></r>");
    ASSERT_NE(node, nullptr);
    void* position = node->getFirstNodePosition();
    VELSpecXMLNode* e = node->getNextNode(position);
    VELSpecXMLNode* f = node->getNextNode(position);
    e->setAttributeValue("n", "1");
    f->getAttribute("k")->setValue("w");
    f->addAttribute(new VELSpecXMLAttribute("m", "2"));
    EXPECT_EQ(DumpTree(node), "r''{e/[n=1] f[k=w,m=2]}");
    node->Release();
}

// A parsed node's records lie right after it; a node of a derived class has its own members
// there, which no query may take for records.
class NodeWithMembers : public VELSpecXMLNode {
public:
    NodeWithMembers() : VELSpecXMLNode("m") {}
    const char* words[6] = {"x", "1", "x", "1", "x", "1"};

protected:
    ~NodeWithMembers() override = default;
};

TEST_F(NodeTree, RecordsOfADerivedNodeAreOnlyItsAddedOnes) {
    VELSpecXMLNode* node = new NodeWithMembers();
    EXPECT_EQ(node->getFirstAttributePosition(), nullptr);
    EXPECT_EQ(node->getAttribute("x"), nullptr);
    node->setAttributeValue("a", "2");
    EXPECT_EQ(DumpTree(node), "m[a=2]");
    EXPECT_EQ(node->getAttribute("x"), nullptr);
    node->Release();
}

// Children of a parsed tree that own heap texts release them with the tree, whichever edit
// made them (leaks show under the sanitizers). The value is the first edit of this process on
// a parsed record, and the only heap text of its element.
TEST_F(NodeTree, EditedParsedChildrenReleaseTheirTextsWithTheTree) {
    VELSpecXMLNode* root =
        VELSpecXMLNode::CreateFromStream("<r><a k=\"v\"><b/></a><c>t</c><d/></r>");
    ASSERT_NE(root, nullptr);
    void* position = root->getFirstNodePosition();
    VELSpecXMLNode* a = root->getNextNode(position);
    VELSpecXMLNode* c = root->getNextNode(position);
    VELSpecXMLNode* d = root->getNextNode(position);
    a->getAttribute("k")->setValue("a heap value");
    c->setFirstContent("a heap first content");
    d->setFatherNodeContent("a heap father node content");
    EXPECT_EQ(DumpTree(root),
              "r''{a[k=a heap value]''{b/} c't'{\"a heap first content\"} d/ "
              "\"a heap father node content\"}");
    root->Release();
}

void ThrowingHandler(const char* message, const char*, int) {
    throw std::runtime_error(message);
}

TEST_F(NodeTree, NullAttributePositionIsAFatalError) {
    VELFatalErrorHandler previous = VELSetFatalErrorHandler(ThrowingHandler);
    VELSpecXMLNode* node = VELSpecXMLNode::CreateNode("n");
    void* position = nullptr;
    try {
        node->getNextAttribute(position);
        ADD_FAILURE() << "no fatal error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "AssertionFailed:attr");
    }
    node->Release();
    VELSetFatalErrorHandler(previous);
}

TEST_F(NodeTree, InsertionsKeepOrderAndEnds) {
    VELSpecXMLNode* parent = VELSpecXMLNode::CreateNode("p");
    const char* tags[] = {"b", "c", "a"};
    for (const char* tag : tags) {
        VELSpecXMLNode* child = VELSpecXMLNode::CreateNode(tag);
        if (tag[0] == 'a')
            parent->insertNodeAtBegin(*child);
        else
            parent->insertNodeAtEnd(*child);
        child->Release();  // the tree is the only owner
    }
    EXPECT_EQ(DumpTree(parent), "p{a b c}");
    VELSpecXMLNode* lone = VELSpecXMLNode::CreateNode("lone");
    VELSpecXMLNode* only = VELSpecXMLNode::CreateNode("only");
    lone->insertNodeAtBegin(*only);
    only->Release();
    VELSpecXMLNode* after = VELSpecXMLNode::CreateNode("after");
    lone->insertNodeAtEnd(*after);  // only was both first and last child
    after->Release();
    EXPECT_EQ(DumpTree(lone), "lone{only after}");
    lone->Release();
    parent->Release();
}

// Builds p{a b c} of tracked nodes that only the tree holds.
struct ThreeChildren {
    TrackedNode* parent = new TrackedNode("p");
    TrackedNode* a = new TrackedNode("a");
    TrackedNode* b = new TrackedNode("b");
    TrackedNode* c = new TrackedNode("c");
    ThreeChildren() {
        for (TrackedNode* child : {a, b, c}) {
            parent->insertNodeAtEnd(*child);
            child->Release();
        }
    }
};

TEST_F(NodeTree, RemovingAChildOnlyTheTreeHoldsDestroysIt) {
    for (int which = 0; which < 3; ++which) {
        TrackedNode::destroyed = 0;
        ThreeChildren tree;
        TrackedNode* children[] = {tree.a, tree.b, tree.c};
        tree.parent->removeNode(*children[which]);
        EXPECT_EQ(TrackedNode::destroyed, 1) << which;
        std::string expected[] = {"p{b c}", "p{a c}", "p{a b}"};
        EXPECT_EQ(DumpTree(tree.parent), expected[which]);
        tree.parent->Release();
        EXPECT_EQ(TrackedNode::destroyed, 4) << which;  // nothing leaks, nothing is released twice
    }
}

TEST_F(NodeTree, RemovingTheOnlyChildLowersItsCountByOne) {
    TrackedNode* parent = Make("p");
    TrackedNode* child = Make("c");
    parent->insertNodeAtEnd(*child);  // count 2: creator and tree
    parent->removeNode(*child);
    EXPECT_EQ(parent->getFirstNodePosition(), nullptr);
    EXPECT_EQ(TrackedNode::destroyed, 0);
    EXPECT_EQ(Counted{child}.ReleasesToDestroy(), 1);
    parent->Release();
}

TEST_F(NodeTree, MovingAChildKeepsEveryCount) {
    for (int which = 0; which < 3; ++which) {
        TrackedNode::destroyed = 0;
        ThreeChildren tree;
        TrackedNode* children[] = {tree.a, tree.b, tree.c};
        TrackedNode* moved = children[which];
        TrackedNode* other = Make("q");
        moved->AddRef();
        tree.parent->removeNode(*moved);
        other->insertNodeAtEnd(*moved);
        moved->Release();
        EXPECT_EQ(TrackedNode::destroyed, 0);
        // Each node is held once: by its tree, or by the test for the two parents.
        for (TrackedNode* child : {tree.a, tree.b, tree.c}) {
            child->AddRef();
            int before = TrackedNode::destroyed;
            child->Release();
            EXPECT_EQ(TrackedNode::destroyed, before);
        }
        tree.parent->Release();
        EXPECT_EQ(TrackedNode::destroyed, 3) << which;
        EXPECT_EQ(DumpTree(other), std::string("q{") + moved->getTag() + "}");
        other->Release();
        EXPECT_EQ(TrackedNode::destroyed, 5) << which;
    }
}

TEST_F(NodeTree, RemovedChildCanBeInsertedAtTheBeginning) {
    ThreeChildren tree;
    tree.c->AddRef();
    tree.parent->removeNode(*tree.c);
    tree.parent->insertNodeAtBegin(*tree.c);
    tree.c->Release();
    EXPECT_EQ(DumpTree(tree.parent), "p{c a b}");
    tree.parent->Release();
    EXPECT_EQ(TrackedNode::destroyed, 4);
}

TEST_F(NodeTree, ChildHeldByCallerOutlivesParentAndCanBeInsertedAgain) {
    ThreeChildren tree;
    tree.b->AddRef();
    tree.parent->Release();
    EXPECT_EQ(TrackedNode::destroyed, 3);  // parent, a and c
    TrackedNode* other = Make("q");
    VELSpecXMLNode* first = VELSpecXMLNode::CreateNode("first");
    other->insertNodeAtEnd(*first);
    first->Release();
    other->insertNodeAtEnd(*tree.b);  // no stale link to a released sibling
    tree.b->Release();
    EXPECT_EQ(DumpTree(other), "q{first b}");
    other->Release();
    EXPECT_EQ(TrackedNode::destroyed, 5);
}

TEST_F(NodeTree, ParsedChildOutlivesItsTree) {
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream("<r><a k=\"v\">x<c/></a><b>y</b></r>");
    ASSERT_NE(root, nullptr);
    void* position = root->getFirstNodePosition();
    VELSpecXMLNode* a = root->getNextNode(position);
    VELSpecXMLNode* b = root->getNextNode(position);
    a->AddRef();
    b->AddRef();
    root->removeNode(*b);
    root->Release();
    VELSpecXMLNode* holder = VELSpecXMLNode::CreateNode("h");
    holder->insertNodeAtEnd(*b);
    holder->insertNodeAtBegin(*a);
    a->Release();
    b->Release();
    a->setFirstContent("z");
    EXPECT_EQ(DumpTree(holder), "h{a[k=v]'x'{\"z\" c/} b'y'{\"y\"}}");
    holder->Release();
}

TEST_F(NodeTree, BuiltTreeOfAMillionLevelsIsDestroyedWithoutRecursion) {
    VELSpecXMLNode* root = VELSpecXMLNode::CreateNode("r");
    VELSpecXMLNode* node = root;
    for (int i = 0; i < 1000000; ++i) {
        VELSpecXMLNode* child = VELSpecXMLNode::CreateNode("e");
        node->insertNodeAtEnd(*child);
        child->Release();
        node = child;
    }
    root->Release();
}

}  // namespace
