// Random whole models for the tests of the loader, a catalog they use, and a comparison of two
// models feature by feature through the modeler's own calls.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLLoad.h"
#include "VELXMLStream.h"

namespace velxml_test {

// The feature types of the models, defined alike in the source and the target container.
inline void DefineLoadTypes(VELFeatContainer* container) {
    container->DefineStartUp("Gear", {
                                         VELAttributeSpec::Single("Count", tk_integer),
                                         VELAttributeSpec::Single("Ratio", tk_double),
                                         VELAttributeSpec::Single("Label", tk_string),
                                         VELAttributeSpec::Single("On", tk_boolean),
                                         VELAttributeSpec::Single("Code", tk_octet),
                                         VELAttributeSpec::Single("Next", tk_shared),
                                         VELAttributeSpec::Single("Owner", tk_composite),
                                         VELAttributeSpec::List("Parts", tk_composite),
                                         VELAttributeSpec::List("Samples", tk_double),
                                         VELAttributeSpec::List("Tags", tk_string),
                                     });
    container->DefineStartUp("Bolt");
}

// A catalog of standard parts, found by its use name "Standard".
inline VELFeatContainer* MakeStandardCatalog() {
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Standard.catl");
    catalog->DefineStartUp("Washer", {VELAttributeSpec::Single("Size", tk_integer)});
    for (int i = 0; i < 4; ++i) catalog->CreateFeature("Washer", ("W" + std::to_string(i)).c_str());
    return catalog;
}

// Finds the catalogs of a list by their use names.
class CatalogList : public VELXMLCatalogResolver {
public:
    void Add(VELFeatContainer* catalog) { catalogs_.push_back(catalog); }
    VELFeatContainer* FindCatalog(const char* useName) override {
        for (VELFeatContainer* catalog : catalogs_) {
            const std::string& name = catalog->GetCatalogName().str();
            if (name.size() > 5 && name.compare(0, name.size() - 5, useName) == 0 &&
                std::strlen(useName) == name.size() - 5) {
                return catalog;
            }
        }
        return nullptr;
    }

private:
    std::vector<VELFeatContainer*> catalogs_;
};

// The container document of container, written by a fresh stream object.
inline std::string StreamContainer(VELFeatContainer* container, bool exactDoubles = false) {
    VELXMLStream stream;
    stream.SetExactDoubles(exactDoubles);
    char* buffer = nullptr;
    VELIContainer_var face(container);
    EXPECT_EQ(stream.Stream(face.get(), buffer), S_OK);
    std::string text = buffer ? buffer : "";
    delete[] buffer;
    return text;
}

// A random model of every kind of content that the document carries: literals, features with
// declared and added attributes of every kind, lists (empty ones too), references forward,
// backward, to themselves and into the catalog, derived features (supers), fathers, Unicode
// texts, stamps, qualities, access modes of added attributes, must-be-rebuilt flags, and
// doubles of any bit pattern.
class RandomLoadModel {
public:
    RandomLoadModel(unsigned seed, VELFeatContainer* catalog, int most = 30)
        : random_(seed), catalog_(catalog) {
        container_ = VELFeatContainer::Create("LoadModel");
        DefineLoadTypes(container_);
        container_->UseCatalog(catalog_);
        Build(most);
    }
    ~RandomLoadModel() { container_->Release(); }
    RandomLoadModel(const RandomLoadModel&) = delete;
    RandomLoadModel& operator=(const RandomLoadModel&) = delete;

    VELFeatContainer* Container() const { return container_; }

private:
    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }

    std::string Text() {
        static const char* const kTexts[] = {
            "plain",
            "",
            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7",
            "it's",
            "say \"hi\"",
            "a & b",
            "x > y",
            "tab\tand\nline",
        };
        return kTexts[Uniform(0, static_cast<int>(std::size(kTexts)) - 1)];
    }
    std::string LiteralText() {
        static const char* const kTexts[] = {"lit", "", "caf\xC3\xA9", "a & b's"};
        return kTexts[Uniform(0, 3)];
    }
    double Number() {
        if (Chance(50)) {
            std::uint64_t bits = (std::uint64_t{random_()} << 32) | random_();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        static const double kNumbers[] = {
            0.0, -0.0, 0.5, 1.0 / 3.0, 4.9e-324, 1.7976931348623157e308, 0.1, -HUGE_VAL};
        return kNumbers[Uniform(0, static_cast<int>(std::size(kNumbers)) - 1)];
    }
    int Integer() {
        return Chance(80) ? Uniform(-100000, 100000) : (Chance(50) ? INT_MAX : INT_MIN);
    }
    VELSpecObject* Target() {
        if (Chance(15)) {
            return dynamic_cast<VELSpecObject*>(
                catalog_->Member(Uniform(0, catalog_->MemberCount() - 1)));
        }
        return features_[static_cast<std::size_t>(
            Uniform(0, static_cast<int>(features_.size()) - 1))];
    }

    void Build(int most) {
        const int count = Uniform(1, most);
        for (int i = 0; i < count; ++i) {
            std::string name = "F" + std::to_string(i) + (Chance(20) ? " \xC3\xA9t\xC3\xA9" : "");
            VELSpecObject* feature = nullptr;
            const int kind = Uniform(0, 7);
            if (kind == 0) {
                feature =
                    container_->CreateLiteral(name.c_str(), tk_integer, VELDrxValue(Integer()));
            } else if (kind == 1) {
                feature = container_->CreateLiteral(name.c_str(), tk_double, VELDrxValue(Number()));
            } else if (kind == 2) {
                feature = container_->CreateLiteral(name.c_str(), tk_string,
                                                    VELDrxValue(LiteralText().c_str()));
            } else if (kind == 3 && !plain_.empty()) {
                // Derived from an earlier feature: its super, written before it.
                feature =
                    container_->CreateDerivedFeature(plain_[static_cast<std::size_t>(Uniform(
                                                         0, static_cast<int>(plain_.size()) - 1))],
                                                     name.c_str());
            } else {
                feature = container_->CreateFeature(Chance(50) ? "Gear" : "Bolt", name.c_str());
            }
            if (Chance(40)) feature->SetAlias(VELUnicodeString(Text().c_str()));
            features_.push_back(feature);
            if (!feature->IsLiteral()) plain_.push_back(feature);
        }
        for (VELSpecObject* feature : plain_) {
            if (feature->GetTypeName() == "Gear") {
                FillGear(feature);
            } else {
                FillBolt(feature);
            }
        }
        for (VELSpecObject* feature : features_) {
            // The document names a father in the same container only.
            if (Chance(30)) {
                feature->SetFather(features_[static_cast<std::size_t>(
                    Uniform(0, static_cast<int>(features_.size()) - 1))]);
            }
            feature->SetMustBeRebuilt(Uniform(0, 1));
            feature->SetIsUpToDateVersion(
                VELDrxUpdateVersion(static_cast<unsigned char>(Uniform(0, 255))));
            const VELSpecObject* startUp = container_->FindStartUpOf(feature->GetTypeName());
            const std::size_t declared = startUp ? startUp->Attributes().size() : 0;
            for (std::size_t slot = 0; slot < feature->Attributes().size(); ++slot) {
                const char* name = feature->Attributes()[slot]->GetName().ConvertToChar();
                if (Chance(30)) feature->SetAttributeQuality(name, Uniform(0, 2));
                // Only an added attribute keeps an access mode of its own.
                if (slot >= declared && Chance(30)) {
                    feature->SetAttributeAccessMode(name, VELAccessPrivate);
                }
                VELValRoot& values = feature->MutableValRootAt(slot);
                values.SetUpdateStamp(Uniform(0, 1000000));
                const TCKind kind = feature->Attributes()[slot]->GetValueKind();
                // The document carries the stamps of the positions of reference lists.
                if (feature->Attributes()[slot]->IsList() &&
                    (kind == tk_shared || kind == tk_composite)) {
                    for (int p = 1; p <= static_cast<int>(values.Values().size()); ++p) {
                        values.SetValueUpdateStamp(Uniform(0, 1000000), p);
                    }
                }
            }
            feature->SetUpdateStamp(Uniform(0, 1000000));
        }
        // Derived features before their supers, the latest first: a super is then pulled in
        // by its derived feature, and the document names it ("SuperRef"), unless a reference
        // pulled it in before.
        std::vector<VELSpecVirtualRoot*> order;
        for (auto it = features_.rbegin(); it != features_.rend(); ++it) {
            if (!(*it)->GetSuper() ||
                !dynamic_cast<VELSpecObject*>((*it)->GetSuper())->IsStartUp()) {
                order.push_back(*it);
            }
        }
        for (VELSpecObject* feature : features_) {
            if (feature->GetSuper() &&
                dynamic_cast<VELSpecObject*>(feature->GetSuper())->IsStartUp()) {
                order.push_back(feature);
            }
        }
        container_->ArrangeMembers(0, order);
    }

    void FillGear(VELSpecObject* gear) {
        if (Chance(70)) gear->SetAttribute("Count", VELDrxValue(Integer()));
        if (Chance(70)) gear->SetAttribute("Ratio", VELDrxValue(Number()));
        if (Chance(70)) gear->SetAttribute("Label", VELDrxValue(Text().c_str()));
        if (Chance(50)) gear->SetAttribute("On", VELDrxValue::Boolean(Chance(50)));
        if (Chance(50))
            gear->SetAttribute("Code",
                               VELDrxValue::Octet(static_cast<unsigned char>(Uniform(0, 255))));
        if (Chance(70)) gear->SetAttribute("Next", VELDrxValue(Target()));
        if (Chance(30)) gear->SetAttribute("Owner", VELDrxValue(Target()));
        if (Chance(60)) {
            std::vector<VELDrxValue> parts;
            for (int n = Uniform(0, 4); n > 0; --n) parts.emplace_back(Target());
            gear->SetAttributeList("Parts", parts);
        }
        if (Chance(50)) {
            std::vector<VELDrxValue> samples;
            for (int n = Uniform(0, 5); n > 0; --n) samples.emplace_back(Number());
            gear->SetAttributeList("Samples", samples);
        }
        if (Chance(40)) {
            std::vector<VELDrxValue> tags;
            for (int n = Uniform(0, 3); n > 0; --n)
                tags.emplace_back(VELUnicodeString(Text().c_str()));
            gear->SetAttributeList("Tags", tags);
        }
    }

    void FillBolt(VELSpecObject* bolt) {
        VELISpecObject_var spec(bolt);
        static const TCKind kKinds[] = {tk_integer, tk_double, tk_string,   tk_boolean,
                                        tk_octet,   tk_shared, tk_composite};
        for (int a = Uniform(0, 5); a > 0; --a) {
            const TCKind kind = kKinds[Uniform(0, 6)];
            const bool list = Chance(40);
            const std::string name = "A" + std::to_string(a) + (list ? "s" : "");
            if (bolt->FindAttribute(name.c_str())) continue;
            VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(
                list ? spec->AddListAttribute(VELUnicodeString(name.c_str()), tk_list, kind,
                                              Uniform(0, 2))
                     : spec->AddAttribute(VELUnicodeString(name.c_str()), kind, Uniform(0, 2)));
            if (!key) continue;
            if (!list) {
                bolt->SetAttribute(name.c_str(), ValueOf(kind));
                continue;
            }
            std::vector<VELDrxValue> values;
            for (int n = Uniform(0, 4); n > 0; --n) values.push_back(ValueOf(kind));
            bolt->SetAttributeList(name.c_str(), values);
        }
    }

    VELDrxValue ValueOf(TCKind kind) {
        switch (kind) {
            case tk_integer:
                return VELDrxValue(Integer());
            case tk_double:
                return VELDrxValue(Number());
            case tk_string:
                return VELDrxValue(VELUnicodeString(Text().c_str()));
            case tk_boolean:
                return VELDrxValue::Boolean(Chance(50));
            case tk_octet:
                return VELDrxValue::Octet(static_cast<unsigned char>(Uniform(0, 255)));
            default:
                return VELDrxValue(Target());
        }
    }

    std::mt19937 random_;
    VELFeatContainer* catalog_;
    VELFeatContainer* container_ = nullptr;
    std::vector<VELSpecObject*> features_;  // every member, in creation order
    std::vector<VELSpecObject*> plain_;     // the members that are no literals
};

// Doubles equal bit for bit; NaNs equal when both are NaN of the same sign (the text of a NaN
// carries no payload).
inline bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string UuidText(const VELSpecVirtualRoot* root) {
    auto* feature = dynamic_cast<const VELSpecObject*>(root);
    if (!feature) return "none";
    if (feature->IsStartUp()) return "startup " + feature->GetTypeName().str();
    return feature->GetUUID()->ToString();
}

// What the document carries of one value, as text (doubles by their bits).
inline std::string ValueText(const VELDrxValue& value) {
    switch (value.GetKind()) {
        case tk_double:
        case tk_float: {
            const double number = value.GetDouble();
            if (std::isnan(number)) return std::signbit(number) ? "-nan" : "nan";
            std::uint64_t bits;
            std::memcpy(&bits, &number, sizeof bits);
            return "double " + std::to_string(bits);
        }
        case tk_shared:
        case tk_composite:
            return "ref " + UuidText(value.GetSpecObject());
        case tk_string:
            return "text " + value.StringRef().str();
        case tk_boolean:
            return "bool " + std::to_string(value.GetBoolean());
        case tk_octet:
            return "octet " + std::to_string(value.GetOctet());
        default:
            return "int " + std::to_string(value.GetInteger());
    }
}

// Everything that a container document carries of one feature, identities kept.
// A super that the document does not name (it was written before the feature, not pulled in
// by it) is described as the startup of the feature's type, which a load gives it.
inline std::string DescribeFeature(VELSpecObject* feature, bool superNamed = true) {
    const auto* super = dynamic_cast<const VELSpecObject*>(feature->GetSuper());
    const std::string superText = superNamed || !super || super->IsStartUp()
                                      ? UuidText(super)
                                      : "startup " + feature->GetTypeName().str();
    std::string text = feature->GetUUID()->ToString() + " " + feature->GetTypeName().str() + " '" +
                       feature->GetName().str() + "' alias '" + feature->GetAlias().str() +
                       "' stamp " + std::to_string(feature->GetUpdateStamp()) + " rebuild " +
                       std::to_string(feature->MustBeRebuilt()) + " version " +
                       std::to_string(feature->GetUpdateVersion().AsInteger()) + " super " +
                       superText + " father " + UuidText(feature->GetFather());
    if (VELSpecVirtualRoot* reference = feature->GetLinkedObject(VELLinkReferenceFeature)) {
        text += " reference " + UuidText(reference);
        reference->Release();
    }
    if (auto* literal = dynamic_cast<VELSpecLiteral*>(feature)) {
        VELDrxValue value;
        literal->GetValue(value);
        return text + " literal " + ValueText(value) + "\n";
    }
    text += "\n";
    for (std::size_t slot = 0; slot < feature->Attributes().size(); ++slot) {
        const VELValRoot& root = feature->ValRootAt(slot);
        // Attributes without a value are not in the document.
        if (!root.Given() && root.Values().empty()) continue;
        const VELSpecAttribute* attribute = feature->Attributes()[slot];
        text += "  " + attribute->GetName().str() + " kind " +
                std::to_string(attribute->GetType()) + "/" +
                std::to_string(attribute->GetElementType()) + " quality " +
                std::to_string(feature->QualityAt(slot)) + " access " +
                std::to_string(feature->AccessModeAt(slot)) + " stamp " +
                std::to_string(root.GetUpdateStamp()) + ":";
        for (std::size_t i = 0; i < root.Values().size(); ++i) {
            text += " [" + ValueText(root.Values()[i]);
            if (root.IsList() && root.Values()[i].GetSpecObject()) {
                text += " @" + std::to_string(root.Values().Stamps()[i]);
            }
            text += "]";
        }
        text += "\n";
    }
    return text;
}

// Every feature member, in member order.
inline std::string DescribeModel(VELFeatContainer* container) {
    std::string text;
    for (int i = 0; i < container->MemberCount(); ++i) {
        if (auto* feature = dynamic_cast<VELSpecObject*>(container->Member(i))) {
            text += DescribeFeature(feature);
        }
    }
    return text;
}

// The state that a refused load must leave alone: members and their content, startups, uses
// and the stamp counter.
inline std::string Snapshot(VELFeatContainer* container) {
    const VELFeatContainer::Checkpoint checkpoint = container->MakeCheckpoint();
    std::string text = "members " + std::to_string(checkpoint.members) + " startups " +
                       std::to_string(checkpoint.startUps) + " uses " +
                       std::to_string(checkpoint.usedCatalogs) + " counter " +
                       std::to_string(checkpoint.stampCounter) + "\n";
    return text + DescribeModel(container);
}

}  // namespace velxml_test
