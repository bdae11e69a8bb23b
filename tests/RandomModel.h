// Random feature models for the property tests of export, import and load, their feature types
// and the catalog they refer into.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLServicesImportInternal.h"

namespace velxml_test {

// The feature types of the models, defined alike in the source and the target container.
inline void DefineModelTypes(VELFeatContainer* container) {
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

// What a model holds beyond the content every model has. The defaults suit feature documents
// read back by import, which restores no supers, fathers or access modes and writes doubles
// with 14 digits.
struct RandomModelOptions {
    const char* className = "RandomModel";
    int least = 3;  // members, before the leaves
    int most = 30;
    // Doubles of any bit pattern (NaNs, infinities, subnormals), for exact doubles; otherwise
    // only doubles whose 14-digit text reads back to a double of the same text.
    bool anyDoubles = false;
    // Derived features (supers), fathers on any member, and derived features before their
    // supers in the member order, so that a container document names some supers.
    bool supersAndFathers = false;
    // Access modes on declared attributes too; a load gives those the startup's.
    bool declaredAccess = true;
    // A reference feature on each leaf. A document writes it only for a feature without a
    // super, so it stays in the model alone; a load would not give it back.
    bool leafReferences = true;
};

// A random model: literals, features with declared and added attributes of every kind, lists
// (empty ones too), references forward, backward, to themselves and into the catalog, leaves
// with a father (and a reference feature), Unicode texts, stamps, qualities, access modes and
// must-be-rebuilt flags.
class RandomModel {
public:
    RandomModel(unsigned seed, VELFeatContainer* catalog, const RandomModelOptions& options = {})
        : random_(seed), catalog_(catalog), options_(options) {
        container_ = VELFeatContainer::Create(options_.className);
        DefineModelTypes(container_);
        container_->UseCatalog(catalog_);
        Build();
    }
    ~RandomModel() { container_->Release(); }
    RandomModel(const RandomModel&) = delete;
    RandomModel& operator=(const RandomModel&) = delete;

    VELFeatContainer* Container() const { return container_; }

private:
    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }
    template <class T, std::size_t N>
    T Pick(const T (&items)[N]) {
        return items[Uniform(0, static_cast<int>(N) - 1)];
    }

    // Texts of every sort the document encodes: plain, Unicode, the placeholder itself, texts
    // that need the Base64 form, empty and long ones; a '>' in a text that needs Base64 sends
    // it to the placeholder, as a plain '>' would end the tag.
    std::string Text() {
        static const char* const kTexts[] = {
            "plain",
            "",
            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7",
            "it's",
            "a < b",
            "say \"hi\"",
            "a & b",
            "x > y",
            "tab\tand\nline",
            "x > y & z",
            VELXMLNotRepresentablePlaceholder,
        };
        if (Chance(5)) return std::string(static_cast<std::size_t>(Uniform(2048, 5000)), 'L') + "'";
        return Pick(kTexts);
    }
    // Literal strings are written unchanged, so they hold only what an attribute value can.
    std::string LiteralText() {
        static const char* const kTexts[] = {"lit", "", "caf\xC3\xA9", "a & b's"};
        return Pick(kTexts);
    }
    double Number() {
        if (options_.anyDoubles && Chance(50)) {
            if (Chance(10)) return Chance(50) ? -HUGE_VAL : 1.7976931348623157e308;
            std::uint64_t bits = (std::uint64_t{random_()} << 32) | random_();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        static const double kNumbers[] = {0.0, -0.0,          0.5,       -2.25,    1.0 / 3.0,
                                          0.1, 6.02214076e23, -1.0e-300, 4.9e-324, 1.5e308};
        return Pick(kNumbers);
    }
    int Integer() {
        static const int kIntegers[] = {0, 1, -1, 42, INT_MAX, INT_MIN};
        return Chance(50) ? Uniform(-100000, 100000) : Pick(kIntegers);
    }
    template <class T>
    T* AnyOf(const std::vector<T*>& items) {
        return items[static_cast<std::size_t>(Uniform(0, static_cast<int>(items.size()) - 1))];
    }
    // A member of the model or of the catalog.
    VELSpecObject* Target() {
        if (Chance(15) && catalog_->MemberCount() > 0) {
            return dynamic_cast<VELSpecObject*>(
                catalog_->Member(Uniform(0, catalog_->MemberCount() - 1)));
        }
        return AnyOf(targets_);
    }

    void Build() {
        const int count = Uniform(options_.least, options_.most);
        for (int i = 0; i < count; ++i) {
            std::string name = "F" + std::to_string(i) + (Chance(20) ? " \xC3\xA9t\xC3\xA9's" : "");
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
            } else if (kind == 3 && options_.supersAndFathers && !plain_.empty()) {
                // Derived from an earlier feature: its super, written before it.
                feature = container_->CreateDerivedFeature(AnyOf(plain_), name.c_str());
            } else {
                feature = container_->CreateFeature(Chance(50) ? "Gear" : "Bolt", name.c_str());
            }
            if (Chance(40)) feature->SetAlias(VELUnicodeString(Text().c_str()));
            features_.push_back(feature);
            targets_.push_back(feature);
            if (!feature->IsLiteral()) plain_.push_back(feature);
        }
        for (VELSpecObject* feature : plain_) {
            if (feature->GetTypeName() == "Gear") {
                FillGear(feature);
            } else {
                FillBolt(feature);
            }
        }
        // Features that nobody refers to, with a father (and a reference feature) made before
        // them.
        for (int i = 0; i < 3; ++i) {
            VELSpecObject* leaf =
                container_->CreateFeature("Bolt", ("Leaf" + std::to_string(i)).c_str());
            if (options_.leafReferences) leaf->SetReferenceFeature(Target());
            leaf->SetFather(AnyOf(features_));
            FillBolt(leaf);
            features_.push_back(leaf);
        }
        for (VELSpecObject* feature : features_) {
            // The document names a father in the same container only.
            if (options_.supersAndFathers && Chance(30)) feature->SetFather(AnyOf(targets_));
            feature->SetMustBeRebuilt(Uniform(0, 1));
            feature->SetIsUpToDateVersion(
                VELDrxUpdateVersion(static_cast<unsigned char>(Uniform(0, 255))));
            Mark(feature);
            // Stamps of the document win over what the writes of import give.
            feature->SetUpdateStamp(Uniform(0, 1000000));
        }
        if (options_.supersAndFathers) ArrangeDerivedFirst();
    }

    // Qualities, access modes and stamps of the attributes and list positions, which the
    // document carries apart from the values.
    void Mark(VELSpecObject* feature) {
        const VELSpecObject* startUp = container_->FindStartUpOf(feature->GetTypeName());
        const std::size_t declared =
            startUp && !options_.declaredAccess ? startUp->Attributes().size() : 0;
        for (std::size_t slot = 0; slot < feature->Attributes().size(); ++slot) {
            const char* name = feature->Attributes()[slot]->GetName().ConvertToChar();
            if (Chance(30)) feature->SetAttributeQuality(name, Uniform(0, 2));
            if (slot >= declared && Chance(30)) {
                feature->SetAttributeAccessMode(name, VELAccessPrivate);
            }
            VELValRoot& values = feature->MutableValRootAt(slot);
            values.SetUpdateStamp(Uniform(0, 1000000));
            if (!feature->Attributes()[slot]->IsList()) continue;
            for (int p = 1; p <= static_cast<int>(values.Values().size()); ++p) {
                values.SetValueUpdateStamp(Uniform(0, 1000000), p);
            }
        }
    }

    // Derived features before their supers, the latest first: a super is then pulled in by its
    // derived feature, and the document names it ("SuperRef"), unless a reference pulled it in
    // before.
    void ArrangeDerivedFirst() {
        auto ofStartUp = [](VELSpecObject* feature) {
            return feature->GetSuper() &&
                   dynamic_cast<VELSpecObject*>(feature->GetSuper())->IsStartUp();
        };
        std::vector<VELSpecVirtualRoot*> order;
        for (auto it = features_.rbegin(); it != features_.rend(); ++it) {
            if (!ofStartUp(*it)) order.push_back(*it);
        }
        for (VELSpecObject* feature : features_) {
            if (ofStartUp(feature)) order.push_back(feature);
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

    // Attributes of the feature alone, of every kind, single and list.
    void FillBolt(VELSpecObject* bolt) {
        VELISpecObject_var spec(bolt);
        static const TCKind kKinds[] = {tk_integer, tk_double, tk_string,   tk_boolean,
                                        tk_octet,   tk_shared, tk_composite};
        for (int a = Uniform(0, 5); a > 0; --a) {
            const TCKind kind = Pick(kKinds);
            const bool list = Chance(40);
            const std::string name = "A" + std::to_string(a) + (list ? "s" : "");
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
    const RandomModelOptions options_;
    VELFeatContainer* container_ = nullptr;
    std::vector<VELSpecObject*> features_;  // every feature, in creation order
    std::vector<VELSpecObject*> targets_;   // the members that values may refer to (no leaves)
    std::vector<VELSpecObject*> plain_;     // the members that are not literals
};

}  // namespace velxml_test
