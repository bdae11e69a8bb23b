// Random whole models for the tests of the loader, the catalogs they use, and a comparison of
// two models feature by feature through the modeler's own calls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "RandomModel.h"
#include "VELFeatureModeler.h"
#include "VELXMLLoad.h"
#include "VELXMLStream.h"

namespace velxml_test {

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

// The options of a model that comes back whole from its container document, written with exact
// doubles: supers and fathers, access modes only where the load keeps them, and no reference
// feature that the document leaves out.
inline RandomModelOptions LoadModelOptions(int most = 30) {
    return {.className = "LoadModel",
            .least = 1,
            .most = most,
            .anyDoubles = true,
            .supersAndFathers = true,
            .declaredAccess = false,
            .leafReferences = false};
}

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
