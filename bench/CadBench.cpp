// The CAD-part model: n features of one type with eight attributes (an integer, a double, a
// boolean, an octet, a UTF-8 string, a single reference that is null for one feature in twenty
// and points anywhere in the model otherwise, a list of 1 to 8 doubles, a list of 0 to 3
// references), about 2 KB of document per feature; at 10k, 100k and 1M features, each size with
// its peers one after another:
// - velxml_export: the container document; pugixml_build_save: pugixml builds the same
//   document's DOM from the model (the same reads of the modeler) and saves it into memory.
// - velxml_import: the feature document of every feature into a fresh container;
//   velxml_import_tree (with the library's internal headers): the same through the tree of the
//   whole text, as UnStream read it before it read one root child at a time;
//   pugixml_load_resolve: pugixml loads the same text, indexes the "Class" elements by "Uuid"
//   and resolves every "TargetRef" through a hash map.
// - cereal_save, cereal_load (with libcereal-dev): cereal's XML archive of an equivalent struct
//   model, references as indices, resolved to pointers after the load. Its document differs, so
//   compare it per feature (items_per_second).
// - velxml_export_growth, velxml_import_growth: the export and the import of 100k and of 1M
//   features in turn, round after round in one process, with the medians of each round's
//   1M / 100k ratio (see MeasureGrowth).
//
// Counters as in ImportBench: bytes_per_second, items_per_second, doc_MB, user_s, sys_s,
// sys_ms_per_MB, ratio_to_100k, and peak_MB (resident memory above the start of a run) for
// every contender; velxml_import adds where its memory goes (ReportImportParts). The
// environment sets the machine modes of BenchMachine.h.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchMachine.h"
#include "BenchModel.h"
#include "VELXMLStream.h"
#if __has_include("VELSpecXMLNodeCompact.h")
#include "VELSpecXMLNodeCompact.h"
#endif
#if __has_include("VELXMLServicesImportStream.h")
#include "VELXMLServicesImportStream.h"
#define VELXML_BENCH_STREAMED_IMPORT 1
#endif

#if defined(VELXML_BENCH_CEREAL)
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The model

enum Slot { kId, kMass, kActive, kLayer, kTitle, kParent, kPoints, kLinks, kSlots };

velxml_bench::BenchModel MakeCadModel(int n) {
    velxml_bench::BenchModel model(VELFeatContainer::Create("CadContainer"));
    VELFeatContainer* container = model.Container();
    velxml_bench::DefineCadPartStartUp(container);
    std::mt19937 random(42);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto& features = model.Features();
    features.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name = velxml_bench::Numbered("Part.", i + 1);
        VELSpecObject* feature = container->CreateFeature("CadPart", name.c_str());
        feature->SetAttribute("Id", VELDrxValue(i));
        feature->SetAttribute("Mass", VELDrxValue(0.125 * i + 1.0 / 7.0));
        feature->SetAttribute("Active", VELDrxValue::Boolean(i % 3 != 0));
        feature->SetAttribute("Layer", VELDrxValue::Octet(static_cast<unsigned char>(i % 251)));
        std::string title = velxml_bench::Numbered("Pièce n°", i);
        title += " – Ø 12 mm, Länge ";
        title += std::to_string(uniform(10, 990));
        feature->SetAttribute("Title", VELDrxValue(title.c_str()));
        std::vector<VELDrxValue> points;
        for (int k = uniform(1, 8); k > 0; --k) points.emplace_back(uniform(-99999, 99999) * 1e-3);
        feature->SetAttributeList("Points", points);
        features.push_back(feature);
    }
    for (int i = 0; i < n; ++i) {
        VELSpecObject* feature = features[static_cast<std::size_t>(i)];
        if (uniform(0, 19) != 0) {
            auto target = static_cast<std::size_t>(uniform(0, n - 1));
            feature->SetAttribute("Parent", VELDrxValue(features[target]));
        }
        std::vector<VELDrxValue> links;
        for (int k = uniform(0, 3); k > 0; --k) {
            links.emplace_back(features[static_cast<std::size_t>(uniform(0, n - 1))]);
        }
        if (!links.empty()) feature->SetAttributeList("Links", links);
    }
    return model;
}

// ---------------------------------------------------------------------------------------------
// The struct model for cereal

struct CerealPart {
    std::string uuid;
    std::string name;
    int id = 0;
    double mass = 0;
    bool active = false;
    std::uint8_t layer = 0;
    std::string title;
    std::int64_t parent = -1;  // index into the model, -1 for none
    std::vector<double> points;
    std::vector<std::int64_t> links;
    // Valid after a load: the parts that parent and links name.
    const CerealPart* parentPart = nullptr;
    std::vector<const CerealPart*> linkParts;

#if defined(VELXML_BENCH_CEREAL)
    template <class Archive>
    void serialize(Archive& archive) {
        archive(CEREAL_NVP(uuid), CEREAL_NVP(name), CEREAL_NVP(id), CEREAL_NVP(mass),
                CEREAL_NVP(active), CEREAL_NVP(layer), CEREAL_NVP(title), CEREAL_NVP(parent),
                CEREAL_NVP(points), CEREAL_NVP(links));
    }
#endif
};

// ---------------------------------------------------------------------------------------------
// Fixtures, one size at a time

std::string UuidText(const VELSpecObject* feature) {
    char text[VELUuid::kTextLength];
    feature->GetUUID()->WriteText(text);
    return std::string(text, sizeof(text));
}

struct Fixture {
    int features = 0;
    std::unique_ptr<velxml_bench::BenchModel> model;
    std::string featureDocument;  // made on first use
    std::vector<CerealPart> parts;
    std::string cerealDocument;  // made by the first save
};

// The one fixture of the sizes, made for the size run last.
Fixture& CurrentFixture() {
    static Fixture fixture;
    return fixture;
}

Fixture& FixtureFor(int features) {
    Fixture& fixture = CurrentFixture();
    if (fixture.features != features || !fixture.model) {
        fixture = Fixture();
        malloc_trim(0);
        fixture.features = features;
        fixture.model = std::make_unique<velxml_bench::BenchModel>(MakeCadModel(features));
    }
    return fixture;
}

// The header line and the feature text of each feature, as ImportBench makes it.
const std::string& FeatureDocument(Fixture& fixture) {
    if (fixture.featureDocument.empty()) {
        std::string document = "<? xml version=\"1.0\" ?> \n";
        VELXMLStream stream;
        for (VELSpecObject* feature : fixture.model->Features()) {
            char* buffer = nullptr;
            VELISpecObject_var spec(feature);
            if (stream.StreamSpec(spec, buffer) == S_OK) document += buffer;
            delete[] buffer;
        }
        fixture.featureDocument = std::move(document);
    }
    return fixture.featureDocument;
}

const std::vector<CerealPart>& Parts(Fixture& fixture) {
    if (fixture.parts.empty()) {
        const auto& features = fixture.model->Features();
        std::unordered_map<const VELSpecObject*, std::int64_t> index;
        for (std::size_t i = 0; i < features.size(); ++i) {
            index[features[i]] = static_cast<std::int64_t>(i);
        }
        for (const VELSpecObject* feature : features) {
            CerealPart part;
            part.uuid = UuidText(feature);
            part.name = std::string(feature->NameRef().view());
            part.id = feature->ValRootAt(kId).Values()[0].GetInteger();
            part.mass = feature->ValRootAt(kMass).Values()[0].GetDouble();
            part.active = feature->ValRootAt(kActive).Values()[0].GetBoolean() != 0;
            part.layer = feature->ValRootAt(kLayer).Values()[0].GetOctet();
            part.title = std::string(feature->ValRootAt(kTitle).Values()[0].StringRef().view());
            for (const VELDrxValue& v : feature->ValRootAt(kParent).Values()) {
                if (v.GetSpecObject()) part.parent = index[v.GetSpecObject()];
            }
            for (const VELDrxValue& v : feature->ValRootAt(kPoints).Values()) {
                part.points.push_back(v.GetDouble());
            }
            for (const VELDrxValue& v : feature->ValRootAt(kLinks).Values()) {
                part.links.push_back(index[v.GetSpecObject()]);
            }
            fixture.parts.push_back(std::move(part));
        }
    }
    return fixture.parts;
}

// ---------------------------------------------------------------------------------------------
// Reporting

void Finish(benchmark::State& state, const char* family, int features, double bytes, double seconds,
            const velxml_bench::ProcessorTimeSum& processor) {
    static std::map<std::string, double> recorded;
    const auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(features) * state.iterations());
    state.counters["doc_MB"] = bytes / 1048576.0;
    processor.Report(state, bytes);
    recorded[std::string(family) + std::to_string(features)] = seconds / runs;
    auto base = recorded.find(std::string(family) + "100000");
    if (features == 1000000 && base != recorded.end()) {
        state.counters["ratio_to_100k"] = seconds / runs / base->second;
    }
}

// Times body (which returns the bytes of its document) per iteration, from a trimmed heap;
// peak_MB is the highest resident memory of an iteration above its start.
template <class Body>
void Measure(benchmark::State& state, const char* family, int features, Body body) {
    double seconds = 0;
    double bytes = 0;
    double peak = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        velxml_bench::PeakResident resident;  // trims the heap first
        velxml_bench::ProcessorTime time;
        auto start = std::chrono::steady_clock::now();
        bytes = static_cast<double>(body());
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor.Add(time);
        if (resident.Megabytes() > peak) peak = resident.Megabytes();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (bytes <= 0) state.SkipWithError("nothing written or read");
    }
    Finish(state, family, features, bytes, seconds, processor);
    state.counters["peak_MB"] = peak;
}

// ---------------------------------------------------------------------------------------------
// velxml

void BM_VelxmlExport(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    Measure(state, "velxml_export", features, [&] {
        VELXMLStream stream;
        char* buffer = nullptr;
        std::size_t size = 0;
        if (stream.Stream(fixture.model->ContainerInterface().get(), buffer) == S_OK) {
            size = std::strlen(buffer);
        }
        delete[] buffer;
        return size;
    });
}

// Imports text into a fresh container; true when every feature came back. The container is
// released unless kept receives it. throughTree: the import through the tree of the whole
// text, which UnStream ran before it read one root child at a time.
bool ImportOnce(std::string& text, int features, VELFeatContainer** kept = nullptr,
                bool throughTree = false) {
    VELFeatContainer* container = VELFeatContainer::Create("CadContainer");
    velxml_bench::DefineCadPartStartUp(container);
    VELBaseUnknown* first = nullptr;
    long result = 0;
    {
        VELIContainer_var target(container);
#if defined(VELXML_BENCH_STREAMED_IMPORT)
        if (throughTree) {
            result = VELXMLImportThroughTree(target, text.c_str(), first);
        } else
#endif
        {
            (void)throughTree;
            VELXMLUnStream unstream;
            result = unstream.UnStream(target, text.data(), first);
        }
    }
    const bool complete = result == S_OK && container->MemberCount() == features;
    if (first) first->Release();
    if (kept)
        *kept = container;
    else
        container->Release();
    return complete;
}

// Bytes the heap hands out now.
double HeapMegabytes() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
}

// Where the import's memory goes, from one more run of each part (untimed). UnStream reads
// one root child at a time: the list of the root's children (stream_children_MB), the names
// its elements keep for the whole call (stream_names_MB), and the most that the stack of the
// elements parsed for the conversions in progress took (stream_stack_MB). For comparison, the
// tree of the whole text that it held before: records and texts (tree_records_MB,
// tree_texts_MB). And the model that the import leaves (model_MB).
void ReportImportParts(benchmark::State& state, std::string& text, int features) {
    auto megabytes = [](std::size_t bytes) { return static_cast<double>(bytes) / 1048576.0; };
#if __has_include("VELSpecXMLNodeCompact.h")
    VELSpecXMLTreeStorage compact;
    if (VELSpecXMLNode* tree = VELCreateCompactSpecXMLTree(text.c_str())) {
        VELGetSpecXMLTreeStorage(*tree, compact);
        tree->Release();
    }
    state.counters["tree_records_MB"] = megabytes(compact.recordBytes);
    state.counters["tree_texts_MB"] = megabytes(compact.textBytes);
#endif
#if defined(VELXML_BENCH_STREAMED_IMPORT)
    {
        VELFeatContainer* container = VELFeatContainer::Create("CadContainer");
        velxml_bench::DefineCadPartStartUp(container);
        VELXMLStreamedImportStorage streamed;
        {
            VELIContainer_var target(container);
            VELXMLImportStreamedStorage(target, text.c_str(), streamed);
        }
        container->Release();
        state.counters["stream_children_MB"] = megabytes(streamed.childListBytes);
        state.counters["stream_names_MB"] = megabytes(streamed.nameBytes);
        state.counters["stream_stack_MB"] = megabytes(streamed.stackBytes);
    }
#endif
    (void)megabytes;
    malloc_trim(0);
    const double before = HeapMegabytes();
    VELFeatContainer* container = nullptr;
    ImportOnce(text, features, &container);
    state.counters["model_MB"] = HeapMegabytes() - before;
    container->Release();
}

void BM_VelxmlImport(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    std::string& text = const_cast<std::string&>(FeatureDocument(fixture));
    Measure(state, "velxml_import", features,
            [&]() -> std::size_t { return ImportOnce(text, features) ? text.size() : 0; });
    ReportImportParts(state, text, features);
}

#if defined(VELXML_BENCH_STREAMED_IMPORT)
// The import through the tree of the whole text, as UnStream ran it before it streamed.
void BM_VelxmlImportTree(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    std::string& text = const_cast<std::string&>(FeatureDocument(fixture));
    Measure(state, "velxml_import_tree", features, [&]() -> std::size_t {
        return ImportOnce(text, features, nullptr, true) ? text.size() : 0;
    });
}
#endif

// ---------------------------------------------------------------------------------------------
// Growth from 100k to 1M features, both sizes in one process, in turn

// Wall, user and system seconds of one run.
struct RunTime {
    double wall = 0;
    double user = 0;
    double system = 0;
};

// Times body (true when it did its work) from a trimmed heap; ok turns false with it.
template <class Body>
RunTime TimeRun(Body& body, bool& ok) {
    malloc_trim(0);
    velxml_bench::ProcessorTime time;
    const auto start = std::chrono::steady_clock::now();
    ok = body() && ok;
    RunTime run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    time.Elapsed(run.user, run.system);
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Rounds (VELXML_BENCH_GROWTH_ROUNDS, default 5) of a 100k run followed by a 1M run; the
// counters are medians over the rounds of each round's 1M / 100k ratio (ratio_wall,
// ratio_user, ratio_sys; linear is 10), with the least and the most of the wall ratios, and
// the medians of the runs themselves. A machine whose speed drifts by much more than the
// growth being measured, between processes and over a process's run, moves both runs of a
// round alike, where ratio_to_100k compares runs some ten seconds apart.
template <class Small, class Large>
void MeasureGrowth(benchmark::State& state, Small small, Large large) {
    const long rounds =
        std::max(1L, velxml_bench::EnvironmentNumber("VELXML_BENCH_GROWTH_ROUNDS", 5));
    std::vector<RunTime> smallRuns;
    std::vector<RunTime> largeRuns;
    bool ok = true;
    for (auto _ : state) {
        double total = 0;
        for (long round = 0; round < rounds; ++round) {
            smallRuns.push_back(TimeRun(small, ok));
            largeRuns.push_back(TimeRun(large, ok));
            total += smallRuns.back().wall + largeRuns.back().wall;
        }
        state.SetIterationTime(total);
    }
    if (!ok) state.SkipWithError("a run did not do its work");
    // Each round's 1M / 100k ratio of one of the times, and the times of one size.
    const auto ratios = [&](double RunTime::*time) {
        std::vector<double> values;
        for (std::size_t k = 0; k < smallRuns.size(); ++k) {
            values.push_back(largeRuns[k].*time / std::max(smallRuns[k].*time, 1e-9));
        }
        return values;
    };
    const auto times = [](const std::vector<RunTime>& runs, double RunTime::*time) {
        std::vector<double> values;
        for (const RunTime& run : runs) values.push_back(run.*time);
        return Median(values);
    };
    const std::vector<double> wall = ratios(&RunTime::wall);
    state.counters["rounds"] = static_cast<double>(wall.size());
    state.counters["ratio_wall"] = Median(wall);
    state.counters["ratio_wall_min"] = *std::min_element(wall.begin(), wall.end());
    state.counters["ratio_wall_max"] = *std::max_element(wall.begin(), wall.end());
    state.counters["ratio_user"] = Median(ratios(&RunTime::user));
    state.counters["ratio_sys"] = Median(ratios(&RunTime::system));
    state.counters["ms_100k"] = times(smallRuns, &RunTime::wall) * 1e3;
    state.counters["ms_1M"] = times(largeRuns, &RunTime::wall) * 1e3;
    state.counters["user_s_100k"] = times(smallRuns, &RunTime::user);
    state.counters["user_s_1M"] = times(largeRuns, &RunTime::user);
    state.counters["sys_s_100k"] = times(smallRuns, &RunTime::system);
    state.counters["sys_s_1M"] = times(largeRuns, &RunTime::system);
}

bool ExportOnce(velxml_bench::BenchModel& model) {
    VELXMLStream stream;
    char* buffer = nullptr;
    const bool written = stream.Stream(model.ContainerInterface().get(), buffer) == S_OK;
    const bool complete = written && buffer && buffer[0] != '\0';
    delete[] buffer;
    return complete;
}

void BM_VelxmlExportGrowth(benchmark::State& state) {
    CurrentFixture() = Fixture();  // the sizes' fixture is not needed here
    malloc_trim(0);
    velxml_bench::BenchModel small = MakeCadModel(100000);
    velxml_bench::BenchModel large = MakeCadModel(1000000);
    MeasureGrowth(
        state, [&] { return ExportOnce(small); }, [&] { return ExportOnce(large); });
}

// The feature documents of both sizes, each made from a model released before the next.
void BM_VelxmlImportGrowth(benchmark::State& state) {
    CurrentFixture() = Fixture();
    malloc_trim(0);
    std::string texts[2];
    const int sizes[2] = {100000, 1000000};
    for (int k = 0; k < 2; ++k) {
        Fixture fixture;
        fixture.features = sizes[k];
        fixture.model = std::make_unique<velxml_bench::BenchModel>(MakeCadModel(sizes[k]));
        texts[k] = FeatureDocument(fixture);
    }
    malloc_trim(0);
    MeasureGrowth(
        state, [&] { return ImportOnce(texts[0], sizes[0]); },
        [&] { return ImportOnce(texts[1], sizes[1]); });
}

// ---------------------------------------------------------------------------------------------
// pugixml

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[b >> 18];
        out += kBase64[(b >> 12) & 63];
        out += kBase64[(b >> 6) & 63];
        out += kBase64[b & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            b |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += kBase64[b >> 18];
        out += kBase64[(b >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(b >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The same elements and attributes as the export writes, read from the model.
void BuildClass(pugi::xml_node package, const VELSpecObject& feature) {
    static const char* const kNames[kSlots] = {"Id",    "Mass",   "Active", "Layer",
                                               "Title", "Parent", "Points", "Links"};
    static const char* const kTypes[kSlots] = {"Integer", "Double", "Boolean", "Binary",
                                               "String",  "Shared", "Double",  "Shared"};
    pugi::xml_node c = package.append_child("Class");
    c.append_attribute("Uuid") = UuidText(&feature).c_str();
    c.append_attribute("Name") = std::string(feature.NameRef().view()).c_str();
    c.append_attribute("Type") = "CadPart";
    c.append_attribute("Alias") = "";
    c.append_attribute("Base64EncodedAlias") = "";
    c.append_attribute("UpdateStamp") = 1;
    c.append_attribute("MustBeRebuilt") = 0;
    c.append_attribute("UpdateVersion") = 0;
    char number[32];
    for (int slot = 0; slot < kSlots; ++slot) {
        pugi::xml_node a = c.append_child("SpecAttribute");
        a.append_attribute("Name") = kNames[slot];
        a.append_attribute("Type") = kTypes[slot];
        a.append_attribute("MultiValuated") = slot >= kPoints ? "Yes" : "No";
        a.append_attribute("Access") = "Public";
        a.append_attribute("UpdateFacet") = "NEUTRAL";
        a.append_attribute("UpdateStamp") = 1;
        for (const VELDrxValue& v : feature.ValRootAt(static_cast<std::size_t>(slot)).Values()) {
            if (slot == kParent || slot == kLinks) {
                pugi::xml_node t = a.append_child("Target");
                t.append_attribute("TargetRef") = UuidText(v.GetSpecObject()).c_str();
                t.append_attribute("Modified") = "No";
                continue;
            }
            pugi::xml_node value = a.append_child("Value");
            switch (slot) {
                case kId:
                    value.append_attribute("Value") = v.GetInteger();
                    break;
                case kMass:
                case kPoints:
                    std::snprintf(number, sizeof(number), "%.14e", v.GetDouble());
                    value.append_attribute("Value") = number;
                    break;
                case kActive:
                    value.append_attribute("Value") = static_cast<int>(v.GetBoolean());
                    break;
                case kLayer:
                    value.append_attribute("Value") = static_cast<int>(v.GetOctet());
                    break;
                default:
                    value.append_attribute("Value") = std::string(v.StringRef().view()).c_str();
                    break;
            }
            value.append_attribute("Modified") = "No";
            if (slot == kTitle) {
                value.append_attribute("Base64EncodedValue") = Base64(v.StringRef().view()).c_str();
            }
        }
    }
}

void BM_PugixmlBuildSave(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    Measure(state, "pugixml_build_save", features, [&] {
        pugi::xml_document document;
        pugi::xml_node package = document.append_child("Package");
        package.append_attribute("Uuid") = "00000000-0000-0000-0000-000000000000";
        package.append_attribute("Name") = "CadContainer";
        package.append_attribute("UseNames") = "";
        for (const VELSpecObject* feature : fixture.model->Features()) {
            BuildClass(package, *feature);
        }
        StringWriter writer;
        document.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
        return writer.text.size();
    });
}

void BM_PugixmlLoadResolve(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    std::string_view body(FeatureDocument(fixture));
    body.remove_prefix(body.find('\n') + 1);
    Measure(state, "pugixml_load_resolve", features, [&]() -> std::size_t {
        pugi::xml_document document;
        if (!document.load_buffer(body.data(), body.size())) return 0;
        std::unordered_map<std::string_view, pugi::xml_node> classes;
        for (pugi::xml_node c : document.children("Class")) {
            classes.try_emplace(c.attribute("Uuid").value(), c);
        }
        std::size_t resolved = 0;
        for (pugi::xml_node c : document.children("Class")) {
            for (pugi::xml_node a : c.children("SpecAttribute")) {
                for (pugi::xml_node t : a.children("Target")) {
                    resolved += classes.count(t.attribute("TargetRef").value());
                }
            }
        }
        benchmark::DoNotOptimize(resolved);
        return body.size() + 1;
    });
}

// ---------------------------------------------------------------------------------------------
// cereal

#if defined(VELXML_BENCH_CEREAL)
void BM_CerealSave(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    const std::vector<CerealPart>& parts = Parts(fixture);
    Measure(state, "cereal_save", features, [&] {
        std::ostringstream out;
        {
            cereal::XMLOutputArchive archive(out);
            archive(cereal::make_nvp("parts", parts));
        }
        std::string text = out.str();
        const std::size_t size = text.size();
        if (fixture.cerealDocument.empty()) fixture.cerealDocument = std::move(text);
        return size;
    });
}

void BM_CerealLoad(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features);
    if (fixture.cerealDocument.empty()) {
        state.SkipWithError("run cereal_save first");
        return;
    }
    Measure(state, "cereal_load", features, [&]() -> std::size_t {
        std::istringstream in(fixture.cerealDocument);
        std::vector<CerealPart> loaded;
        {
            cereal::XMLInputArchive archive(in);
            archive(cereal::make_nvp("parts", loaded));
        }
        for (CerealPart& part : loaded) {
            if (part.parent >= 0) part.parentPart = &loaded[static_cast<std::size_t>(part.parent)];
            for (std::int64_t link : part.links) {
                part.linkParts.push_back(&loaded[static_cast<std::size_t>(link)]);
            }
        }
        return loaded.size() == static_cast<std::size_t>(features) ? fixture.cerealDocument.size()
                                                                   : 0;
    });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    velxml_bench::RegisterBySize({{10000, 0, "10k"}, {100000, 0, "100k"}, {1000000, 0, "1M"}}, {
        {"velxml_export/", BM_VelxmlExport}, {"pugixml_build_save/", BM_PugixmlBuildSave},
            {"velxml_import/", BM_VelxmlImport},
#if defined(VELXML_BENCH_STREAMED_IMPORT)
            {"velxml_import_tree/", BM_VelxmlImportTree},
#endif
            {"pugixml_load_resolve/", BM_PugixmlLoadResolve},
#if defined(VELXML_BENCH_CEREAL)
            {"cereal_save/", BM_CerealSave}, {"cereal_load/", BM_CerealLoad},
#endif
    });
    // Not by size: each holds both sizes (selected by name, as --benchmark_filter=growth).
    benchmark::RegisterBenchmark("velxml_export_growth", BM_VelxmlExportGrowth)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("velxml_import_growth", BM_VelxmlImportGrowth)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return velxml_bench::RunOnBenchMachine(argc, argv);
}
