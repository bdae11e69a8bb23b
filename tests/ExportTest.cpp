// Export of whole documents: golden documents compared byte for byte (UUIDs mapped), the feature
// walk's choices of which features a document holds, and the entry points' results.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "DocumentCompare.h"
#include "ExportModel.h"
#include "VELXMLServices.h"
#include "VELXMLStream.h"

using velxml_test::AllKindsAttributes;
using velxml_test::CountOf;
using velxml_test::DocumentsMatch;
using velxml_test::ExportModel;
using velxml_test::MatchesGolden;
using velxml_test::StreamContainer;
using velxml_test::StreamFeature;
using velxml_test::StreamSpecText;
using velxml_test::UuidText;

namespace {

// StreamFeature puts this line in front of the elements and StreamSpecText does not, so tests that
// join StreamSpecText results prepend it themselves. The space before the line break is part of
// the expected bytes.
constexpr const char* kHeader = "<? xml version=\"1.0\" ?> \n";

// Splits text after each line break and keeps the break with its line, so joining the pieces gives
// the text back. "a\nb" gives "a\n" and "b", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition assigns end before anything reads it, and start then moves just past the break
    // found.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start + 1));
    }
    // A text that ends in a line break leaves start equal to its size, so no empty last line is
    // counted; otherwise the unfinished rest becomes a line of its own.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A feature without attributes takes three lines, as FeatureAlreadyStreamedGivesHeaderLineAlone
// shows, so the one integer set here accounts for the other three.
TEST(ExportGolden, FeatureWithOneIntegerAttributeIsSixLines) {
    ExportModel model;
    model->DefineStartUp("Widget", {VELAttributeSpec::Single("Length", tk_integer)});
    VELSpecObject* widget = model->CreateFeature("Widget", "Widget.1");
    widget->SetAttribute("Length", VELDrxValue(5));
    std::string document = StreamFeature(widget);
    EXPECT_EQ(Lines(document).size(), 6u);
    EXPECT_TRUE(MatchesGolden("export/one_integer.xml", document));
}

// Only AllKinds.1 is handed to the stream; the two Target features come into the document because
// its links name them. The names set here must match those in AllKindsAttributes. Outside and
// Unset stay without a value, while Empty is given a list of no elements, which is a different
// state.
TEST(ExportGolden, EveryValueKindSingleAndInLists) {
    ExportModel model;
    model->DefineStartUp("Target", {VELAttributeSpec::Single("Weight", tk_integer)});
    model->DefineStartUp("AllKinds", AllKindsAttributes());
    VELSpecObject* first = model->CreateFeature("Target", "Target.1");
    first->SetAttribute("Weight", VELDrxValue(1));
    VELSpecObject* second = model->CreateFeature("Target", "Target.2");
    second->SetAttribute("Weight", VELDrxValue(2));
    VELSpecObject* all = model->CreateFeature("AllKinds", "AllKinds.1");
    all->SetAttribute("Count", VELDrxValue(-7));
    all->SetAttribute("Ratio", VELDrxValue(0.1));
    all->SetAttribute("Visible", VELDrxValue::Boolean(true));
    all->SetAttribute("Octet", VELDrxValue::Octet(255));
    all->SetAttribute("Label", VELDrxValue("abc"));
    // Link names the second target and Owned the first, the reverse of their creation order. Links
    // and Parts name them again further down, so the document holds repeated references to
    // features already met.
    all->SetAttribute("Link", VELDrxValue(second));
    all->SetAttribute("Owned", VELDrxValue(first));
    // 2147483647 is the largest 32-bit signed integer.
    all->SetAttributeList("Counts", {VELDrxValue(1), VELDrxValue(2), VELDrxValue(2147483647)});
    // The two large magnitudes need three exponent digits, where 0.5 needs the usual two.
    all->SetAttributeList("Ratios", {VELDrxValue(0.5), VELDrxValue(-2.5e-300), VELDrxValue(1e300)});
    all->SetAttributeList("Flags", {VELDrxValue::Boolean(false), VELDrxValue::Boolean(true)});
    all->SetAttributeList("Octets", {VELDrxValue::Octet(0), VELDrxValue::Octet(128)});
    all->SetAttributeList("Labels", {VELDrxValue("x"), VELDrxValue("")});
    all->SetAttributeList("Links", {VELDrxValue(first), VELDrxValue(second)});
    all->SetAttributeList("Parts", {VELDrxValue(second)});
    all->SetAttributeList("Empty", {});
    EXPECT_TRUE(MatchesGolden("export/value_kinds.xml", StreamFeature(all)));
}

TEST(ExportGolden, StringsAndAliasesPlainPlaceholderUnicodeEmpty) {
    ExportModel model;
    model->DefineStartUp("Note", {VELAttributeSpec::Single("Text", tk_string)});
    // The rows pair a value with an alias so that both routes meet plain text, apostrophes, double
    // quotes, an ampersand, angle brackets, multi-byte UTF-8 and the empty string. The special
    // character often differs between the two columns, so a mix-up of value and alias shows in the
    // golden document.
    const char* texts[][2] = {{"plain", "plain alias"},
                              {"it's", "Tom & Jerry"},
                              {"say \"hi\"", "l'alias"},
                              {"caf\xc3\xa9 \xe2\x82\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
                              {"", ""},
                              {"a<b>c", "x>y"}};
    // The six notes share one startup and one name, so they differ by text, alias and UUID alone.
    for (const auto& [text, alias] : texts) {
        VELSpecObject* note = model->CreateFeature("Note", "Note");
        note->SetAttribute("Text", VELDrxValue(text));
        note->SetAlias(VELUnicodeString(alias));
    }
    EXPECT_TRUE(MatchesGolden("export/texts.xml", StreamContainer(model.get())));
}

// Five type codes are covered: integer and long take an int value, double and float take a double
// value, and string takes text with an apostrophe and angle brackets.
TEST(ExportGolden, ThreeLiteralKinds) {
    ExportModel model;
    model->CreateLiteral("Answer", tk_integer, VELDrxValue(42));
    model->CreateLiteral("Small", tk_long, VELDrxValue(-3));
    model->CreateLiteral("Half", tk_double, VELDrxValue(2.5));
    model->CreateLiteral("Third", tk_float, VELDrxValue(1.0 / 3.0));
    model->CreateLiteral("Greeting", tk_string, VELDrxValue("it's <raw>"));
    EXPECT_TRUE(MatchesGolden("export/literals.xml", StreamContainer(model.get())));
}

// Supers, reference features and fathers inside and outside the container, and a catalog
// feature as a target: what is pulled in, and which links the start tags carry.
TEST(ExportGolden, LinksInAndOutsideTheContainer) {
    ExportModel model;
    ExportModel other("OtherContainer");
    // The catalog is not held by an ExportModel, so the test releases it itself, after the last
    // export that refers to its screw.
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Standard.catl");
    ASSERT_EQ(model->UseCatalog(catalog), S_OK);
    catalog->DefineStartUp("Screw", {VELAttributeSpec::Single("Size", tk_integer)});
    VELSpecObject* screw = catalog->CreateFeature("Screw", "Screw.M4");
    screw->SetAttribute("Size", VELDrxValue(4));

    // Both containers define the same startup, so Foreign and the local parts share a type and
    // differ in the container they belong to.
    model->DefineStartUp("Part", {VELAttributeSpec::Single("Fixing", tk_shared)});
    other->DefineStartUp("Part", {VELAttributeSpec::Single("Fixing", tk_shared)});
    VELSpecObject* base = model->CreateFeature("Part", "Base");
    VELSpecObject* derived = model->CreateDerivedFeature(base, "Derived");
    derived->SetAttribute("Fixing", VELDrxValue(screw));
    VELSpecObject* foreign = other->CreateFeature("Part", "Foreign");
    // No startup named Unknown is defined in this test; the feature is created all the same and
    // can carry a reference feature.
    VELSpecObject* referring = model->CreateFeature("Unknown", "Referring");
    referring->SetReferenceFeature(foreign);
    VELSpecObject* local = model->CreateFeature("Unknown", "LocalReference");
    VELSpecObject* referringLocal = model->CreateFeature("Unknown", "ReferringLocal");
    referringLocal->SetReferenceFeature(local);
    VELSpecObject* child = model->CreateFeature("Part", "Child");
    child->SetFather(base);
    VELSpecObject* orphan = model->CreateFeature("Part", "Orphan");
    orphan->SetFather(foreign);

    // Members are streamed derived first so that the super is pulled in before it.
    VELXMLStream stream;
    // One stream serves the whole loop, so what an earlier call wrote counts as written for the
    // later ones. Base and LocalReference are not in the list: Base is pulled in as the super of
    // Derived, LocalReference as the reference feature of ReferringLocal. By the time Child is
    // streamed, its father Base is already out.
    std::string document = kHeader;
    for (VELSpecObject* feature : {derived, referring, referringLocal, child, orphan}) {
        document += StreamSpecText(feature, &stream);
    }
    EXPECT_TRUE(MatchesGolden("export/links.xml", document));
    catalog->Release();
}

// Both exports use a fresh stream, so the widgets are written in full twice. Between them the
// model gains nothing but the two used catalogs, which are empty, so the golden pair isolates what
// using a catalog changes.
TEST(ExportGolden, ContainerWithAndWithoutUseNames) {
    ExportModel model("Assembly");
    model->DefineStartUp("Widget", {VELAttributeSpec::Single("Length", tk_integer)});
    model->CreateFeature("Widget", "Widget.1")->SetAttribute("Length", VELDrxValue(1));
    model->CreateFeature("Widget", "Widget.2")->SetAttribute("Length", VELDrxValue(2));
    EXPECT_TRUE(MatchesGolden("export/container_no_use_names.xml", StreamContainer(model.get())));

    VELFeatContainer* alpha = VELFeatContainer::CreateCatalog("Alpha12345");
    VELFeatContainer* beta = VELFeatContainer::CreateCatalog("Beta12345");
    model->UseCatalog(alpha);
    model->UseCatalog(beta);
    EXPECT_TRUE(MatchesGolden("export/container_use_names.xml", StreamContainer(model.get())));
    alpha->Release();
    beta->Release();
}

// The order of the calls matters: the first one marks the feature as visited in this stream, and
// the later two depend on that mark. The first document has the header, the start tag and the end
// tag.
TEST(ExportGolden, FeatureAlreadyStreamedGivesHeaderLineAlone) {
    ExportModel model;
    VELSpecObject* feature = model->CreateFeature("Bare", "Bare.1");
    VELXMLStream stream;
    EXPECT_EQ(Lines(StreamFeature(feature, &stream)).size(), 3u);
    EXPECT_EQ(StreamFeature(feature, &stream), kHeader);
    // A container streamed afterwards by the same object omits that feature.
    EXPECT_EQ(CountOf(StreamContainer(model.get(), &stream), "<Class "), 0);
}

// ---------------------------------------------------------------------------------------------
// The walk's choices

TEST(ExportWalk, TargetFollowsItsReferrerOnceWhicheverComesFirst) {
    // With A created first, the walk writes A and then pulls in B as its target. With B created
    // first, the container loop writes B itself, and A later names it without writing it again.
    // Either way there are two elements and one reference to B.
    for (bool referrerFirst : {true, false}) {
        SCOPED_TRACE(referrerFirst ? "A before B" : "B before A");
        ExportModel model;
        model->DefineStartUp("Node", {VELAttributeSpec::Single("Next", tk_shared)});
        VELSpecObject* a = nullptr;
        VELSpecObject* b = nullptr;
        if (referrerFirst) {
            a = model->CreateFeature("Node", "A");
            b = model->CreateFeature("Node", "B");
        } else {
            b = model->CreateFeature("Node", "B");
            a = model->CreateFeature("Node", "A");
        }
        a->SetAttribute("Next", VELDrxValue(b));
        std::string document = StreamContainer(model.get());
        EXPECT_EQ(CountOf(document, "<Class "), 2);
        std::size_t aPos = document.find("Name=\"A\"");
        std::size_t bPos = document.find("Name=\"B\"");
        // One comparison covers both passes: A must stand before B exactly when it was created
        // first.
        EXPECT_EQ(aPos < bPos, referrerFirst);
        EXPECT_EQ(CountOf(document, "TargetRef=\"" + UuidText(b) + "\""), 1);
        // The 9 added below is the length of the end tag (8 characters) plus its line break, which
        // moves from the match to the start of the next element. That position must be the last
        // start tag in the document, which is B's.
        if (referrerFirst) {
            // B's element comes right after A's end tag.
            EXPECT_EQ(document.find("</Class>\n<Class ", aPos) + 9, document.rfind("<Class "));
        }
    }
}

TEST(ExportWalk, FeaturesPointingAtEachOtherAreWrittenOnce) {
    ExportModel model;
    model->DefineStartUp("Node", {VELAttributeSpec::Single("Next", tk_shared)});
    VELSpecObject* a = model->CreateFeature("Node", "A");
    VELSpecObject* b = model->CreateFeature("Node", "B");
    a->SetAttribute("Next", VELDrxValue(b));
    b->SetAttribute("Next", VELDrxValue(a));
    // Sets the same link a second time; the counts below still expect a single Target for A.
    a->SetAttribute("Next", VELDrxValue(b));
    std::string document = StreamFeature(a);
    // The walk goes from A to B and meets A again, already visited, so it ends there. B's link
    // back to A is still written as a Target although it adds no element.
    EXPECT_EQ(CountOf(document, "<Class "), 2);
    EXPECT_EQ(CountOf(document, "<Target "), 2);
}

TEST(ExportWalk, SuperWrittenBeforeByTheSameObjectGivesNoSuperRef) {
    ExportModel model;
    model->DefineStartUp("Part");
    VELSpecObject* base = model->CreateFeature("Part", "Base");
    VELSpecObject* derived = model->CreateDerivedFeature(base, "Derived");
    VELXMLStream stream;
    // Base must go through the stream before Derived; the second text then holds Derived alone,
    // with neither super attribute in its start tag.
    std::string baseText = StreamSpecText(base, &stream);
    std::string derivedText = StreamSpecText(derived, &stream);
    EXPECT_EQ(CountOf(baseText, "<Class "), 1);
    EXPECT_EQ(CountOf(derivedText, "<Class "), 1);
    EXPECT_EQ(derivedText.find("SuperRef"), std::string::npos);
    EXPECT_EQ(derivedText.find("SuperName"), std::string::npos);

    // A fresh stream has not visited Base, so it writes Base too and links to it. SuperName holds
    // "Part", the startup Base was made from, and not the feature's own name.
    std::string fresh = StreamSpecText(derived);
    EXPECT_EQ(CountOf(fresh, "<Class "), 2);
    EXPECT_NE(fresh.find("SuperRef=\"" + UuidText(base) + "\" SuperName=\"Part\" "),
              std::string::npos);
}

TEST(ExportWalk, ContainerLoopSkipsEarlyProxyAndCatalogManagerMembersUnlessPulledIn) {
    ExportModel model;
    model->DefineStartUp("Node", {VELAttributeSpec::Single("Next", tk_shared)});
    VELSpecObject* early = model->CreateFeature("Node", "Early");
    early->SetEarly(1);
    VELSpecObject* manager = model->CreateFeature("VELCatalogManager", "Manager");
    VELSpecObject* plain = model->CreateFeature("Node", "Plain");
    // The proxy becomes a fourth member of the container, and the count of one below shows that it
    // is skipped along with Early and Manager.
    model->CreateProxy(plain);
    std::string document = StreamContainer(model.get());
    EXPECT_EQ(CountOf(document, "<Class "), 1);
    EXPECT_NE(document.find("Name=\"Plain\""), std::string::npos);

    // Pulled in as targets, both are written.
    VELSpecObject* referrer = model->CreateFeature("Node", "Referrer");
    // Referrer links to Early and Early to Manager, so Manager is reached through a feature that
    // was itself pulled in. The four elements are Plain, Referrer, Early and Manager; the proxy is
    // still left out.
    referrer->SetAttribute("Next", VELDrxValue(early));
    early->SetAttribute("Next", VELDrxValue(manager));
    document = StreamContainer(model.get());
    EXPECT_EQ(CountOf(document, "<Class "), 4);
}

TEST(ExportWalk, CatalogFeatureIsNeverWrittenButNamed) {
    ExportModel model;
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Parts.catl");
    model->UseCatalog(catalog);
    VELSpecObject* screw = catalog->CreateFeature("Screw", "Screw");
    VELXMLStream stream;
    VELISpecObject_var handle(screw);
    // The marker is an address no allocation would return, so the check after the call proves that
    // StreamSpec replaced the buffer. Success with nothing to write gives an allocated empty
    // string, which the caller frees with delete[]. The assertion has to come before the read and
    // the delete, since neither may touch the marker.
    char* buffer = reinterpret_cast<char*>(1);
    ASSERT_EQ(stream.StreamSpec(handle.get(), buffer), S_OK);
    ASSERT_NE(buffer, reinterpret_cast<char*>(1));
    EXPECT_EQ(buffer[0], '\0');
    delete[] buffer;
    EXPECT_EQ(StreamFeature(screw), kHeader);
    catalog->Release();
}

TEST(ExportWalk, AttributeWithoutValueIsLeftOut) {
    ExportModel model;
    model->DefineStartUp("Widget", {VELAttributeSpec::Single("Length", tk_integer),
                                    VELAttributeSpec::Single("Width", tk_integer)});
    VELSpecObject* widget = model->CreateFeature("Widget", "W");
    widget->SetAttribute("Width", VELDrxValue(3));
    std::string document = StreamFeature(widget);
    EXPECT_EQ(CountOf(document, "<SpecAttribute "), 1);
    // The attribute's name must be absent too, so no empty entry stands in for the missing value.
    EXPECT_EQ(document.find("Length"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Entry points

TEST(ExportEntryPoints, NullArgumentsGiveInvalidArgAndLeaveTheBuffer) {
    VELXMLStream stream;
    char sentinel = 'x';
    // The buffer points at a local character, so the last check can tell that none of the three
    // failed calls overwrote the pointer.
    char* buffer = &sentinel;
    // Stream is overloaded for containers and features, so a bare nullptr would be ambiguous; the
    // casts pick the overload.
    EXPECT_EQ(stream.Stream(static_cast<VELIContainer*>(nullptr), buffer), E_INVALIDARG);
    EXPECT_EQ(stream.Stream(static_cast<VELISpecObject*>(nullptr), buffer), E_INVALIDARG);
    EXPECT_EQ(stream.StreamSpec(nullptr, buffer), E_INVALIDARG);
    EXPECT_EQ(buffer, &sentinel);
}

TEST(ExportEntryPoints, EmptyContainerIsTheFrameWithAFreshUuid) {
    ExportModel model("EmptyThing");
    std::string first = StreamContainer(model.get());
    std::string second = StreamContainer(model.get());
    // DocumentsMatch maps UUIDs, so the one written in the expected text is a placeholder and need
    // not equal the exported one.
    EXPECT_TRUE(DocumentsMatch(std::string(kHeader) +
                                   "<Package Uuid=\"00000000-0000-4000-8000-000000000000\" "
                                   "Name=\"EmptyThing\" UseNames=\"\"  > \n</Package>\n",
                               first));
    // The byte comparison does see the UUID: two exports of the same unchanged container differ
    // because the package gets a new one per export.
    EXPECT_NE(first, second);
}

TEST(ExportEntryPoints, CopyAssignmentCarriesTheVisitedFeatures) {
    ExportModel model;
    VELSpecObject* feature = model->CreateFeature("Bare", "Bare");
    VELXMLStream first;
    StreamFeature(feature, &first);
    VELXMLStream second;
    // The object already exists, so this runs the assignment operator and not the copy
    // constructor. Without the visited features carried over, the next call would write the
    // feature again.
    second = first;
    EXPECT_EQ(StreamFeature(feature, &second), kHeader);
}

// The number texts do not follow the process's numeric locale, and the locale is left alone.
TEST(ExportEntryPoints, DecimalCommaLocaleStillWritesAPoint) {
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    // A null locale name queries without changing anything. The result is copied into a string
    // because a later setlocale call may overwrite the memory it points to.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // setlocale returns null for a locale that is not installed and leaves the current one in
        // place, so the skip below has nothing to restore.
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no decimal comma locale installed";
    ExportModel model;
    model->DefineStartUp("Measure", {VELAttributeSpec::Single("Value", tk_double)});
    VELSpecObject* measure = model->CreateFeature("Measure", "M");
    measure->SetAttribute("Value", VELDrxValue(0.5));
    // Both texts are made while the comma locale is active, one through Stream and one through
    // StreamSpec; comparing them can wait until the locale is back.
    std::string viaStream = StreamFeature(measure);
    std::string direct = StreamSpecText(measure);
    // This must run before the restore below. It is an EXPECT and not an ASSERT, so a failure
    // still lets the test put the previous locale back.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), chosen);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_NE(viaStream.find("Value=\"5.00000000000000e-01\""), std::string::npos);
    EXPECT_NE(direct.find("Value=\"5.00000000000000e-01\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Broken invariants of the feature modeler end the export

// A feature interface without an implementation object.
class FeatureWithoutImpl : public VELISpecObject {
public:
    // Answers the feature interface with itself and adds a reference for the caller, as COM
    // requires, so handles can wrap this object like a real feature. Other interfaces go to the
    // base class.
    long QueryInterface(VELIID iid, void** out) override {
        if (VELSameIID(iid, IID_VELISpecObject)) {
            AddRef();
            *out = this;
            return S_OK;
        }
        return VELBaseUnknown::QueryInterface(iid, out);
    }
    // The null result here is what the two death tests rely on; the overrides below just return
    // empty, zero or null values.
    VELBaseUnknown* GetImpl(int) override { return nullptr; }
    VELUnicodeString GetName() override { return {}; }
    VELUnicodeString GetType() override { return {}; }
    int GetUpdateStamp() override { return 0; }
    long SetAlias(const VELUnicodeString&) override { return S_OK; }
    VELISpecObject* Instantiate(const VELUnicodeString&, VELIContainer*, int) override {
        return nullptr;
    }
    VELISpecAttrKey* AddAttribute(const VELUnicodeString&, TCKind, int) override { return nullptr; }
    VELISpecAttrKey* AddListAttribute(const VELUnicodeString&, TCKind, TCKind, int) override {
        return nullptr;
    }
};

TEST(ExportDeathTest, FeatureWithoutImplementationIsFatal) {
    FeatureWithoutImpl feature;
    // EXPECT_DEATH runs the block in a child process and matches its error output against the
    // pattern, so this process survives to run the second case.
    EXPECT_DEATH(
        {
            VELXMLStream stream;
            char* buffer = nullptr;
            stream.StreamSpec(&feature, buffer);
        },
        "AssertionFailed:spec");
    // Calls the tag writer directly, because the walk above stops at its own check before it gets
    // this far. The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            VELUnicodeString text;
            VELUnicodeString alias;
            VELUnicodeString super;
            VELUuid uuid;
            WriteSpecTag(text, VELISpecObject_var(&feature), &uuid, VELUnicodeString("T"),
                         VELUnicodeString("N"), alias, nullptr, super, nullptr, nullptr, 0, 0);
        },
        "AssertionFailed:specimpl && specimpl->IsASpecObject\\(\\)");
}

TEST(ExportDeathTest, FatherThatIsNoFeatureIsFatal) {
    ExportModel model;
    VELSpecObject* plain = model->CreateFeature("Bare", "Plain");
    VELSpecObject* child = model->CreateFeature("Bare", "Child");
    // SetFather accepts the proxy, so the broken link is found when Child is exported and not when
    // it is set.
    child->SetFather(model->CreateProxy(plain));
    EXPECT_DEATH(StreamFeature(child), "AssertionFailed:father->IsASpecObject\\(\\)");
}

}  // namespace
