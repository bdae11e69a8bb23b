// Every public operation when memory runs out: each allocation of a call fails in turn, once
// or from then on, over a small table of documents. No exception may leave the library, the
// result must be the documented failure (or the whole success), nothing may leak and every
// file the call opened must be closed. This executable replaces the global operator new, so
// it stays a program of its own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DocumentCompare.h"
#include "ExportModel.h"
#include "FailingAllocator.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"
#include "VELXMLServices.h"
#include "VELXMLServicesInternal.h"
#include "VELXMLStream.h"

namespace {

namespace fs = std::filesystem;

void Arm(long failAt, bool fromThenOn) {
    failureInjected = false;
    failing = false;
    failFromThenOn = fromThenOn;
    allocationsBeforeFailure = failAt;
}

void Disarm() {
    allocationsBeforeFailure = -1;
    failing = false;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder)) ++count;
        ::closedir(folder);
    }
    return count;
}

std::string ReadFile(const std::string& path) {
    std::string content;
    EXPECT_TRUE(velxml_test::ReadTextFile(path, content)) << path;
    return content;
}

// The startups of every document of the table, in a new container that uses a catalog (which
// references that the document cannot resolve are looked up in).
VELFeatContainer* ImportContainer() {
    VELFeatContainer* container = VELFeatContainer::Create("Model");
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Materials.feat");
    catalog->DefineStartUp("Material");
    catalog->CreateFeature("Material", "Steel");
    catalog->CreateFeature("Material", "Brass");
    EXPECT_EQ(container->UseCatalog(catalog), S_OK);
    catalog->Release();
    for (const char* type : {"Part", "Pad", "Pocket", "Fillet", "HolePattern", "Sketch"}) {
        container->DefineStartUp(type);
    }
    container->DefineStartUp("AllKinds", velxml_test::AllKindsAttributes());
    container->DefineLiteralStartUp("DoubleLiteral", tk_double);
    container->DefineLiteralStartUp("IntegerLiteral", tk_integer);
    container->DefineLiteralStartUp("StringLiteral", tk_string);
    return container;
}

// A feature of every value kind that refers to two more, streamed as a feature document.
std::string GeneratedDocument() {
    velxml_test::ExportModel model;
    model->DefineStartUp("AllKinds", velxml_test::AllKindsAttributes());
    VELSpecObject* main = model->CreateFeature("AllKinds", "Main");
    VELSpecObject* link = model->CreateFeature("AllKinds", "Link");
    VELSpecObject* part = model->CreateFeature("AllKinds", "Part");
    main->SetAttribute("Count", 3);
    main->SetAttribute("Ratio", 0.5);
    main->SetAttribute("Label", VELDrxValue("it's"));
    main->SetAttribute("Link", VELDrxValue(link));
    main->SetAttribute("Owned", VELDrxValue(part));
    main->SetAttributeList("Labels", {VELDrxValue("a"), VELDrxValue("b")});
    main->SetAttributeList("Parts", {VELDrxValue(part), VELDrxValue(link)});
    link->SetAttribute("Link", VELDrxValue(main));
    return velxml_test::StreamFeature(main);
}

const std::string kHeader = "<? xml version=\"1.0\" ?> \n";

// Attribute elements that import refuses (type and quality keywords), which it logs.
std::string RejectedAttributesDocument() {
    return kHeader +
           "<Class Uuid=\"0a000000-0000-4000-8000-00000000000a\" Name=\"P\" Type=\"Part\" > \n"
           "<SpecAttribute Name=\"A\" Type=\"Float\" MultiValuated=\"No\" > \n"
           "<Value Value=\"1\" Modified=\"No\" /> \n</SpecAttribute>\n"
           "<SpecAttribute Name=\"B\" Type=\"Integer\" MultiValuated=\"No\" "
           "UpdateFacet=\"SIDEWAYS\" > \n<Value Value=\"2\" Modified=\"No\" /> \n"
           "</SpecAttribute>\n"
           "<SpecAttribute Name=\"C\" Type=\"Integer\" MultiValuated=\"Yes\" > \n"
           "<Value Value=\"3\" Modified=\"No\" /> \n</SpecAttribute>\n</Class>\n";
}

std::string BadBase64Document() {
    return kHeader +
           "<Class Uuid=\"0a000000-0000-4000-8000-00000000000a\" Name=\"P\" Type=\"Part\" "
           "Alias=\"a\" Base64EncodedAlias=\"%%\" > \n"
           "<SpecAttribute Name=\"S\" Type=\"String\" MultiValuated=\"No\" > \n"
           "<Value Value=\"v\" Modified=\"No\" Base64EncodedValue=\"@@@\" />\n"
           "</SpecAttribute>\n</Class>\n";
}

struct Document {
    const char* name;
    std::string text;
};

std::vector<Document> Documents() {
    return {{"sample feature document",
             ReadFile(std::string(VELXML_EXAMPLES_DIR) + "/bracket.feature.xml")},
            {"sample container document",
             ReadFile(std::string(VELXML_EXAMPLES_DIR) + "/bracket.container.xml")},
            {"generated document", GeneratedDocument()},
            {"rejected attribute elements", RejectedAttributesDocument()},
            {"bad Base64", BadBase64Document()}};
}

// One call of a public operation, with what it needs made before the failures are armed and
// given back after them.
struct Operation {
    const char* name;
    std::function<void()> prepare;  // before arming
    std::function<void()> run;      // armed: the call alone, its results kept
    std::function<bool()> check;    // after disarming: the call failed as documented, or worked
    std::function<void()> finish;   // releases everything the run made
};

// Runs operation with each of its allocations failing in turn, once and from then on, until a
// run makes no allocation fail; returns the number of runs. A run that throws, gives a
// result outside its contract, leaks or leaves a descriptor open is reported.
int Sweep(const char* document, const Operation& operation) {
    int runs = 0;
    for (bool fromThenOn : {false, true}) {
        for (long failAt = 0;; ++failAt) {
            SCOPED_TRACE(::testing::Message()
                         << document << ", " << operation.name << ", allocation " << failAt
                         << (fromThenOn ? " and every later one" : " alone"));
            VELErrorLog::Clear();
            const int descriptorsBefore = OpenDescriptors();
            const long liveBefore = liveAllocations;
            operation.prepare();
            bool documented = false;
            bool threw = false;
            Arm(failAt, fromThenOn);
            try {
                operation.run();
            } catch (...) {
                threw = true;
            }
            Disarm();
            const bool injected = failureInjected;
            if (!threw) documented = operation.check();
            operation.finish();
            VELErrorLog::Clear();
            ++runs;
            const int descriptorsAfter = OpenDescriptors();
            EXPECT_FALSE(threw) << "an exception left the library";
            EXPECT_TRUE(documented) << "a result outside the contract";
            EXPECT_EQ(liveAllocations, liveBefore) << "allocations leaked";
            EXPECT_EQ(descriptorsAfter, descriptorsBefore) << "a descriptor left open";
            // The first faulty run of an operation is enough; the other operations go on.
            const bool clean = !threw && documented && liveAllocations == liveBefore &&
                               descriptorsAfter == descriptorsBefore;
            if (!injected || !clean) break;
        }
    }
    return runs;
}

// True when text is the pieces in order, any of them left out (a writer that ran out of memory
// appends nothing).
bool WholePieces(std::string_view text, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (text.substr(0, piece.size()) == piece) text.remove_prefix(piece.size());
    }
    return text.empty();
}

// The operations over one document: import, parse, file read and write, export of what the
// document imports to, and a node of its own.
std::vector<Operation> OperationsOn(const Document& document, const fs::path& folder) {
    struct State {
        std::vector<char> text;
        VELFeatContainer* container = nullptr;
        VELBaseUnknown* result = nullptr;
        VELSpecXMLNode* node = nullptr;
        char* buffer = nullptr;
        std::string expected;  // the export's document when nothing fails
        long code = 0;
        // Made before arming, as callers hold them: the runs measure the library's calls only.
        std::unique_ptr<VELXMLStream> stream;
        VELIContainer_var containerHandle;
        VELISpecObject_var feature;  // the container's first member, or null
        VELXMLUnStream unstream;
        // The exported writers' run: the text and targets they append to, and the pieces that
        // each writer gives when nothing fails.
        VELUnicodeString writerText;
        VELListValVELISpecObject_var targets;
        std::vector<std::string> pieces;
        std::vector<VELISpecAttrKey_var> keys;  // the first feature's, made before arming
        VELUuid uuid;
    };
    auto state = std::make_shared<State>();
    state->text.assign(document.text.begin(), document.text.end());
    state->text.push_back('\0');
    const std::string source = (folder / "source.xml").string();
    const std::string written = (folder / "written.xml").string();
    velxml_test::WriteFile(source, document.text);

    VELBaseUnknown* const untouched = reinterpret_cast<VELBaseUnknown*>(&*state);
    char* const untouchedBuffer = reinterpret_cast<char*>(&*state);
    auto releaseAll = [state] {
        if (state->result) state->result->Release();
        state->result = nullptr;
        if (state->node) state->node->Release();
        state->node = nullptr;
        state->stream.reset();
        state->feature = nullptr;
        state->containerHandle = nullptr;
        if (state->container) state->container->Release();
        state->container = nullptr;
        if (state->buffer) delete[] state->buffer;
        state->buffer = nullptr;
    };
    // Each exported writer once on the first feature: appended to the state's text, or each to
    // a text of its own whose pieces are returned. The arguments are short texts, which take no
    // allocation of the test's own while failures are armed.
    auto writerPieces = [state](bool append) {
        std::vector<std::string> pieces;
        VELUnicodeString own;
        auto text = [&]() -> VELUnicodeString& {
            if (append) return state->writerText;
            own = VELUnicodeString();
            return own;
        };
        auto keep = [&](VELUnicodeString& written) {
            if (!append) pieces.emplace_back(written.view());
        };
        VELUnicodeString name("N");
        VELUnicodeString alias("A");
        VELUnicodeString superName("S");
        VELUnicodeString* t = &text();
        CreateStream(*t);
        keep(*t);
        t = &text();
        WriteHeaderTag(*t, name);
        keep(*t);
        t = &text();
        WriteSpecTag(*t, state->feature, &state->uuid, VELUnicodeString("T"), name, alias, nullptr,
                     superName, nullptr, nullptr, 0, 1);
        keep(*t);
        VELISpecAttrAccess_var access(state->feature);
        for (const VELISpecAttrKey_var& key : state->keys) {
            t = &text();
            WriteSpecAttributeTag(*t, access, key, state->targets);
            keep(*t);
            t = &text();
            WriteValue(*t, key->GetType(), access, key, state->targets, 0);
            keep(*t);
        }
        t = &text();
        WriteEndTag(*t, "Class");
        keep(*t);
        delete[] CreateUUID();
        return pieces;
    };
    // The document imported whole, for the export operations.
    auto imported = [state] {
        state->container = ImportContainer();
        VELIContainer_var container(state->container);
        VELXMLUnStream unstream;
        VELBaseUnknown* first = nullptr;
        ASSERT_EQ(unstream.UnStream(container, state->text.data(), first), S_OK);
        if (first) first->Release();
    };
    // An export succeeds with the document it gives without failures, or fails with E_FAIL and
    // the buffer untouched. A container document's fresh "Package" UUID is compared by length.
    auto exported = [state, untouchedBuffer](bool container) {
        if (state->code == E_FAIL) return state->buffer == untouchedBuffer;
        if (state->code != S_OK || state->buffer == untouchedBuffer || !state->buffer) {
            return false;
        }
        std::string text = state->buffer;
        return container ? text.size() == state->expected.size() : text == state->expected;
    };
    auto takeBuffer = [state, untouchedBuffer] {
        if (state->buffer == untouchedBuffer) state->buffer = nullptr;
    };
    using StreamCall = long (*)(State&);
    auto exportOperation = [=](const char* name, StreamCall call, bool container) {
        return Operation{name,
                         [=] {
                             imported();
                             state->containerHandle = state->container;
                             if (state->container->MemberCount() > 0) {
                                 state->feature = state->container->Member(0);
                             }
                             state->stream = std::make_unique<VELXMLStream>();
                             state->buffer = nullptr;
                             call(*state);
                             state->expected = state->buffer ? state->buffer : "";
                             delete[] state->buffer;
                             state->buffer = untouchedBuffer;
                             state->stream = std::make_unique<VELXMLStream>();
                         },
                         [=] { state->code = call(*state); }, [=] { return exported(container); },
                         [=] {
                             takeBuffer();
                             releaseAll();
                         }};
    };
    return {
        {"UnStream",
         [=] {
             state->container = ImportContainer();
             state->containerHandle = state->container;
             state->result = untouched;
         },
         [=] {
             state->code = state->unstream.UnStream(state->containerHandle, state->text.data(),
                                                    state->result);
         },
         [=] {
             if (state->code == E_FAIL) return state->result == untouched;
             return state->code == S_OK;
         },
         [=] {
             if (state->result == untouched) state->result = nullptr;
             releaseAll();
         }},
        // A node or null.
        {"CreateFromStream", [] {},
         [=] { state->node = VELSpecXMLNode::CreateFromStream(state->text.data()); },
         [] { return true; }, releaseAll},
        {"CreateFromFile", [] {},
         [=] { state->node = VELSpecXMLNode::CreateFromFile(source.c_str()); }, [] { return true; },
         releaseAll},
        {"writeInFile", [=] { state->node = VELSpecXMLNode::CreateFromStream(state->text.data()); },
         [=] { state->code = state->node->writeInFile(written.c_str()); },
         [=] { return state->code == 0 || state->code == 1; }, releaseAll},
        {"CreateNode", [] {}, [=] { state->node = VELSpecXMLNode::CreateNode("SpecAttribute"); },
         [] { return true; }, releaseAll},
        // The exported writers, each appending its piece to one text: every piece is there
        // whole or not at all, and the targets list only what whole pieces met.
        {"exported writers on the first feature",
         [=] {
             imported();
             if (state->container->MemberCount() > 0) state->feature = state->container->Member(0);
             state->expected.clear();
             state->keys.clear();
             if (state->feature) {
                 VELISpecAttrAccess_var access(state->feature);
                 std::unique_ptr<VELListValVELISpecAttrKey_var> keys(access->ListAttributeKeys());
                 for (int i = 1; i <= keys->Size(); ++i) state->keys.push_back((*keys)[i]);
             }
             state->pieces = writerPieces(false);
             state->writerText = VELUnicodeString();
             state->targets = VELListValVELISpecObject_var();
         },
         [=] { writerPieces(true); },
         [=] { return WholePieces(state->writerText.view(), state->pieces); },
         [=] {
             std::vector<VELISpecAttrKey_var>().swap(state->keys);
             std::vector<std::string>().swap(state->pieces);
             state->targets = VELListValVELISpecObject_var();
             state->writerText = VELUnicodeString();
             releaseAll();
         }},
        exportOperation(
            "Stream of the container",
            [](State& s) { return s.stream->Stream(s.containerHandle.get(), s.buffer); }, true),
        exportOperation(
            "Stream of the first feature",
            [](State& s) -> long {
                return s.feature ? s.stream->Stream(s.feature.get(), s.buffer) : E_FAIL;
            },
            false),
        exportOperation(
            "StreamSpec of the first feature",
            [](State& s) -> long {
                return s.feature ? s.stream->StreamSpec(s.feature.get(), s.buffer) : E_FAIL;
            },
            false),
    };
}

// The whole table; with dumps on, each exported feature document and each imported text also
// goes to a file of the dump folder.
void SweepEveryOperation(const fs::path& folder) {
    int runs = 0;
    for (const Document& document : Documents()) {
        for (const Operation& operation : OperationsOn(document, folder)) {
            // Once without failures, so that what lives for the whole process (the dump's
            // folder and numbers, the log's room) exists before the counts are taken.
            operation.prepare();
            operation.run();
            EXPECT_TRUE(operation.check()) << document.name << ", " << operation.name;
            operation.finish();
            runs += Sweep(document.name, operation);
        }
    }
    std::printf("%d runs\n", runs);
}

TEST(AllocationFailure, EveryOperationFailsCleanlyWithoutDumps) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    ::unsetenv("DRX_CNX_XML");
    const fs::path folder = velxml_test::ScratchDir();
    SweepEveryOperation(folder);
    fs::remove_all(folder);
}

// The dump reads its variable once per process, so this sweep runs in a process of its own,
// started afresh (not forked from one that may have read the variable already).
TEST(AllocationFailure, EveryOperationFailsCleanlyWithDumps) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const fs::path folder = velxml_test::ScratchDir();
    const std::string dumps = (folder / "dump").string();
    fs::create_directories(dumps);
    EXPECT_EXIT(
        {
            ::setenv("DRX_CNX_XML", dumps.c_str(), 1);
            SweepEveryOperation(folder);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(folder / "dump" / "SAVE1.xml"));
    EXPECT_TRUE(fs::exists(folder / "dump" / "OPEN1.xml"));
    fs::remove_all(folder);
}

// A container of count bare features, with texts of the given sizes on the features at the
// given positions.
struct LargeText {
    int position;
    std::size_t size;
};

VELFeatContainer* ContainerWithLargeTexts(int count, const std::vector<LargeText>& large) {
    VELFeatContainer* container = VELFeatContainer::Create("Model");
    container->DefineStartUp("Part", {VELAttributeSpec::Single("Text", tk_string)});
    for (int i = 0; i < count; ++i) {
        VELSpecObject* feature = container->CreateFeature("Part", "p");
        for (const LargeText& text : large) {
            if (text.position == i) {
                feature->SetAttribute("Text", VELDrxValue(std::string(text.size, 'x').c_str()));
            }
        }
    }
    return container;
}

long StreamContainerInto(VELFeatContainer* container, std::string& document) {
    VELIContainer_var handle(container);
    VELXMLStream stream;
    char* buffer = nullptr;
    long code = stream.Stream(handle.get(), buffer);
    if (buffer) document = buffer;
    delete[] buffer;
    return code;
}

// Large texts early in a large container are not taken as the size of every later feature:
// the room the export takes stays within twice the document.
TEST(AllocationFailure, LargeTextsDoNotInflateTheContainerDocumentsRoom) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    // Enough features for the early guesses to be too wild to take; the texts need more room
    // than those guesses took, while the mean of the features written is far above the rest.
    VELFeatContainer* container = ContainerWithLargeTexts(
        100000, {{4090, std::size_t{2} << 20}, {4200, std::size_t{8} << 20}});
    std::string document;
    largestSeen = 0;
    ASSERT_EQ(StreamContainerInto(container, document), S_OK);
    const std::size_t largest = largestSeen;
    container->Release();
    EXPECT_LE(largest, 2 * document.size()) << "document of " << document.size() << " bytes";
}

// A guess that cannot be had is dropped: the document is written in the room that it needs.
TEST(AllocationFailure, ContainerDocumentThatFitsIsWrittenWhenTheGuessDoesNot) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    VELFeatContainer* container = ContainerWithLargeTexts(
        20000, {{4000, std::size_t{8} << 20}, {4090, std::size_t{8} << 20}});
    std::string expected;
    ASSERT_EQ(StreamContainerInto(container, expected), S_OK);
    std::string document;
    // Twice the document leaves room for doubling growth, and for its copy as text here.
    largestAllowed = 2 * expected.size() + (1u << 20);
    const long code = StreamContainerInto(container, document);
    largestAllowed = static_cast<std::size_t>(-1);
    container->Release();
    EXPECT_EQ(code, S_OK);
    EXPECT_EQ(document.size(), expected.size());
}

// A firm guess whose room cannot be had is dropped, and the text grows by doubling.
TEST(AllocationFailure, DocumentTextGrowsWhenItsExpectedRoomCannotBeHad) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    DocumentText text;
    text.ExpectSize(std::size_t{1} << 40, true);
    const std::string piece(1000, 'p');
    largestAllowed = std::size_t{1} << 20;
    bool threw = false;
    try {
        for (int i = 0; i < 100; ++i) text += piece;
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    largestAllowed = static_cast<std::size_t>(-1);
    EXPECT_FALSE(threw);
    EXPECT_EQ(text.size(), 100 * piece.size());
}

// A feature given many attributes by import, one by one: its lists grow geometrically, so the
// memory allocated on the way stays proportional to what the feature ends up holding (growth
// by one slot at a time copies every slot on each addition).
TEST(AllocationFailure, AttributesAddedOneByOneAllocateLinearly) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    constexpr int kAttributes = 4096;
    std::string document =
        kHeader +
        "<Class Uuid=\"0a000000-0000-4000-8000-00000000000a\" Name=\"P\" Type=\"Part\" > \n";
    for (int i = 0; i < kAttributes; ++i) {
        document += "<SpecAttribute Name=\"a" + std::to_string(i) +
                    "\" Type=\"Integer\" MultiValuated=\"No\" > \n<Value Value=\"" +
                    std::to_string(i) + "\" Modified=\"No\" /> \n</SpecAttribute>\n";
    }
    document += "</Class>\n";
    VELFeatContainer* container = ImportContainer();
    VELIContainer_var handle(container);
    VELXMLUnStream unstream;
    VELBaseUnknown* first = nullptr;
    bytesAllocated = 0;
    ASSERT_EQ(unstream.UnStream(handle, document.data(), first), S_OK);
    const std::size_t allocated = bytesAllocated;
    ASSERT_NE(first, nullptr);
    VELSpecObject* feature = VELAsSpecObject(first);
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->Attributes().size(), static_cast<std::size_t>(kAttributes));
    EXPECT_EQ(feature->GetAttribute("a4095").GetInteger(), 4095);
    first->Release();
    handle = nullptr;
    container->Release();
    // About 300 bytes of the document and a few hundred of the model per attribute.
    EXPECT_LT(allocated, std::size_t{2048} * kAttributes);
}

// A container document large enough for the bitmap of taken members: a failed allocation
// anywhere in the export gives E_FAIL and no buffer, or (where the export can do without
// what it asked for, as the bitmap) the same document; nothing leaks either way.
TEST(AllocationFailure, LargeContainerDocumentIsWholeOrFailsCleanly) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    constexpr int kFeatures = 2000;
    VELFeatContainer* container = VELFeatContainer::Create("Model");
    container->DefineStartUp("Part", {VELAttributeSpec::Single("Link", tk_shared)});
    std::vector<VELSpecObject*> features;
    for (int i = 0; i < kFeatures; ++i) features.push_back(container->CreateFeature("Part", "p"));
    for (int i = 0; i < kFeatures; ++i) {
        features[static_cast<std::size_t>(i)]->SetAttribute(
            "Link", VELDrxValue(features[static_cast<std::size_t>((i * 7 + 3) % kFeatures)]));
    }
    VELIContainer_var handle(container);
    std::string expected;
    ASSERT_EQ(StreamContainerInto(container, expected), S_OK);
    // The container element's "Uuid" is fresh in each document: compared from its first child.
    const std::size_t first = expected.find("<Class ");
    ASSERT_NE(first, std::string::npos);
    int completed = 0;
    for (long failAt = 0; failAt < 100000; ++failAt) {
        const long liveBefore = liveAllocations;
        char* buffer = nullptr;
        long code = 0;
        {
            VELXMLStream stream;
            Arm(failAt, false);
            code = stream.Stream(handle.get(), buffer);
            Disarm();
        }
        const bool injected = failureInjected;
        if (code == S_OK) {
            ASSERT_NE(buffer, nullptr);
            const std::string_view document(buffer);
            EXPECT_TRUE(document.size() == expected.size() &&
                        document.substr(first) == std::string_view(expected).substr(first))
                << "failure at allocation " << failAt;
            delete[] buffer;
            if (injected) ++completed;
        } else {
            EXPECT_EQ(code, E_FAIL) << "failure at allocation " << failAt;
            EXPECT_EQ(buffer, nullptr) << "failure at allocation " << failAt;
        }
        EXPECT_EQ(liveAllocations, liveBefore) << "failure at allocation " << failAt;
        if (!injected) break;
    }
    EXPECT_GE(completed, 1) << "no allocation that the export can do without";
    handle = nullptr;
    container->Release();
}

}  // namespace
