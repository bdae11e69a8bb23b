// Feature models for the benchmarks: a mixed model of n features with six attributes each (a
// mix of kinds, lists and references), and chains of n features each leading to the next.
#pragma once

#include <string>
#include <vector>

#include "VELFeatureModeler.h"

namespace velxml_bench {

// Holds the container's reference; the features belong to the container.
class BenchModel {
public:
    explicit BenchModel(VELFeatContainer* container) : container_(container) {}
    BenchModel(BenchModel&& other) noexcept
        : container_(other.container_), features_(std::move(other.features_)) {
        other.container_ = nullptr;
    }
    BenchModel(const BenchModel&) = delete;
    BenchModel& operator=(const BenchModel&) = delete;
    BenchModel& operator=(BenchModel&&) = delete;
    ~BenchModel() {
        if (container_) container_->Release();
    }

    VELFeatContainer* Container() const { return container_; }
    // The container's VELIContainer interface with one reference for the caller.
    VELIContainer_var ContainerInterface() const { return VELIContainer_var(container_); }
    const std::vector<VELSpecObject*>& Features() const { return features_; }
    std::vector<VELSpecObject*>& Features() { return features_; }
    // The first feature's VELISpecObject interface.
    VELISpecObject_var First() const { return VELISpecObject_var(features_.front()); }

private:
    VELFeatContainer* container_;
    std::vector<VELSpecObject*> features_;
};

// "prefix<number>", built without operator+ on a literal (which trips a false -Wrestrict of
// some GCC versions).
inline std::string Numbered(const char* prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// Where the "Link" of each feature of a mixed model points.
enum class LinkPattern {
    // To feature 7i+3 (mod n): streaming pulls targets in, far apart in memory.
    Scattered,
    // To the feature before (the first to itself): every target is already written.
    Previous,
};

// The feature type of the CAD-part model (CadBench, and the modeler's part of its import in
// FoundationBench), declared in container; the startup.
inline VELSpecObject* DefineCadPartStartUp(VELFeatContainer* container) {
    return container->DefineStartUp("CadPart", {
                                                   VELAttributeSpec::Single("Id", tk_integer),
                                                   VELAttributeSpec::Single("Mass", tk_double),
                                                   VELAttributeSpec::Single("Active", tk_boolean),
                                                   VELAttributeSpec::Single("Layer", tk_octet),
                                                   VELAttributeSpec::Single("Title", tk_string),
                                                   VELAttributeSpec::Single("Parent", tk_shared),
                                                   VELAttributeSpec::List("Points", tk_double),
                                                   VELAttributeSpec::List("Links", tk_shared),
                                               });
}

// The feature type of the mixed models, declared in container (also where a document of such
// a model is imported).
inline void DefineBenchPartStartUp(VELFeatContainer* container) {
    container->DefineStartUp("BenchPart", {
                                              VELAttributeSpec::Single("Count", tk_integer),
                                              VELAttributeSpec::Single("Ratio", tk_double),
                                              VELAttributeSpec::Single("Label", tk_string),
                                              VELAttributeSpec::Single("Visible", tk_boolean),
                                              VELAttributeSpec::List("Samples", tk_double),
                                              VELAttributeSpec::Single("Link", tk_shared),
                                          });
}

// n features of the type "BenchPart": an integer, a double, a string (every seventh one needs
// the placeholder), a boolean, a list of three doubles and a "Shared" reference to another
// feature of the model; every tenth feature has an alias.
inline BenchModel MakeMixedModel(int n, LinkPattern links = LinkPattern::Scattered) {
    BenchModel model(VELFeatContainer::Create("BenchContainer"));
    VELFeatContainer* container = model.Container();
    DefineBenchPartStartUp(container);
    auto& features = model.Features();
    features.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name = Numbered("Part.", i + 1);
        VELSpecObject* feature = container->CreateFeature("BenchPart", name.c_str());
        feature->SetAttribute("Count", VELDrxValue(i));
        feature->SetAttribute("Ratio", VELDrxValue(i * 0.25 + 1.0 / 3.0));
        std::string label = i % 7 == 0 ? Numbered("it's part ", i) : Numbered("part ", i);
        feature->SetAttribute("Label", VELDrxValue(label.c_str()));
        feature->SetAttribute("Visible", VELDrxValue::Boolean(i % 2 == 0));
        feature->SetAttributeList(
            "Samples", {VELDrxValue(0.5 * i), VELDrxValue(-1.0 * i), VELDrxValue(1e-3 * i)});
        if (i % 10 == 0) feature->SetAlias(VELUnicodeString(Numbered("alias ", i).c_str()));
        features.push_back(feature);
    }
    for (int i = 0; i < n; ++i) {
        int index = links == LinkPattern::Scattered ? (i * 7 + 3) % n : (i > 0 ? i - 1 : 0);
        VELSpecObject* target = features[static_cast<std::size_t>(index)];
        features[static_cast<std::size_t>(i)]->SetAttribute("Link", VELDrxValue(target));
    }
    return model;
}

// n features of the type "ChainLink", each with a "Shared" attribute "Next" pointing at the
// next one: streaming the first pulls in the whole chain, one level deeper per feature.
inline BenchModel MakeSharedChain(int n) {
    BenchModel model(VELFeatContainer::Create("ChainContainer"));
    VELFeatContainer* container = model.Container();
    container->DefineStartUp("ChainLink", {VELAttributeSpec::Single("Next", tk_shared)});
    auto& features = model.Features();
    features.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name = Numbered("Link.", i + 1);
        features.push_back(container->CreateFeature("ChainLink", name.c_str()));
    }
    for (int i = 0; i + 1 < n; ++i) {
        features[static_cast<std::size_t>(i)]->SetAttribute(
            "Next", VELDrxValue(features[static_cast<std::size_t>(i + 1)]));
    }
    return model;
}

// n features each derived from the previous one (its super): streaming the last pulls in the
// whole chain, each super before the feature derived from it.
inline BenchModel MakeSuperChain(int n) {
    BenchModel model(VELFeatContainer::Create("ChainContainer"));
    VELFeatContainer* container = model.Container();
    container->DefineStartUp("Derived", {VELAttributeSpec::Single("Depth", tk_integer)});
    auto& features = model.Features();
    features.reserve(static_cast<std::size_t>(n));
    VELSpecObject* previous = container->CreateFeature("Derived", "Base");
    previous->SetAttribute("Depth", VELDrxValue(0));
    features.push_back(previous);
    for (int i = 1; i < n; ++i) {
        std::string name = Numbered("Derived.", i);
        VELSpecObject* feature = container->CreateDerivedFeature(previous, name.c_str());
        feature->SetAttribute("Depth", VELDrxValue(i));
        features.push_back(feature);
        previous = feature;
    }
    return model;
}

// n features of a type without startup (so without super), each holding the previous one as
// its reference feature: streaming the last pulls in the whole chain.
inline BenchModel MakeReferenceChain(int n) {
    BenchModel model(VELFeatContainer::Create("ChainContainer"));
    VELFeatContainer* container = model.Container();
    auto& features = model.Features();
    features.reserve(static_cast<std::size_t>(n));
    VELSpecObject* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        std::string name = Numbered("Ref.", i);
        VELSpecObject* feature = container->CreateFeature("Referring", name.c_str());
        if (previous) feature->SetReferenceFeature(previous);
        features.push_back(feature);
        previous = feature;
    }
    return model;
}

}  // namespace velxml_bench
