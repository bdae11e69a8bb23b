// Small models and stream calls shared by the export tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLStream.h"

namespace velxml_test {

// A container (released at the end of the test) with the startups the export tests use.
class ExportModel {
public:
    explicit ExportModel(const char* className = "TestContainer")
        : container_(VELFeatContainer::Create(className)) {}
    ExportModel(const ExportModel&) = delete;
    ExportModel& operator=(const ExportModel&) = delete;
    ~ExportModel() { container_->Release(); }

    VELFeatContainer* operator->() const { return container_; }
    VELFeatContainer* get() const { return container_; }

private:
    VELFeatContainer* container_;
};

inline std::string TakeBuffer(char* buffer) {
    std::string text = buffer ? buffer : "";
    delete[] buffer;
    return text;
}

// What call writes with stream (a fresh object when none is given) into a new buffer, as text.
template <class Call>
std::string StreamText(VELXMLStream* stream, Call call) {
    VELXMLStream fresh;
    char* buffer = nullptr;
    EXPECT_EQ(call(stream ? *stream : fresh, buffer), S_OK);
    return TakeBuffer(buffer);
}

// The feature document of feature, written by stream (a fresh object when none is given).
inline std::string StreamFeature(VELSpecObject* feature, VELXMLStream* stream = nullptr) {
    VELISpecObject_var handle(feature);
    return StreamText(stream, [&](VELXMLStream& writer, char*& buffer) {
        return writer.Stream(handle.get(), buffer);
    });
}

inline std::string StreamContainer(VELFeatContainer* container, VELXMLStream* stream = nullptr) {
    VELIContainer_var handle(container);
    return StreamText(stream, [&](VELXMLStream& writer, char*& buffer) {
        return writer.Stream(handle.get(), buffer);
    });
}

inline std::string StreamSpecText(VELSpecObject* feature, VELXMLStream* stream = nullptr) {
    VELISpecObject_var handle(feature);
    return StreamText(stream, [&](VELXMLStream& writer, char*& buffer) {
        return writer.StreamSpec(handle.get(), buffer);
    });
}

// The attributes of the "AllKinds" startup: every value kind, single and in lists, with a
// list left empty and a single left unset. Count and Ratio take the qualities and Ratio the
// access mode given.
inline std::vector<VELAttributeSpec> AllKindsAttributes(int countQuality = VELQualityNeutral,
                                                        int ratioQuality = VELQualityNeutral,
                                                        int ratioAccess = VELAccessPublic) {
    return {VELAttributeSpec::Single("Count", tk_integer, countQuality),
            VELAttributeSpec::Single("Ratio", tk_double, ratioQuality, ratioAccess),
            VELAttributeSpec::Single("Visible", tk_boolean),
            VELAttributeSpec::Single("Octet", tk_octet),
            VELAttributeSpec::Single("Label", tk_string),
            VELAttributeSpec::Single("Link", tk_shared),
            VELAttributeSpec::Single("Owned", tk_composite),
            VELAttributeSpec::Single("Outside", tk_external),
            VELAttributeSpec::List("Counts", tk_integer),
            VELAttributeSpec::List("Ratios", tk_double),
            VELAttributeSpec::List("Flags", tk_boolean),
            VELAttributeSpec::List("Octets", tk_octet),
            VELAttributeSpec::List("Labels", tk_string),
            VELAttributeSpec::List("Links", tk_shared),
            VELAttributeSpec::List("Parts", tk_composite),
            VELAttributeSpec::List("Empty", tk_double),
            VELAttributeSpec::Single("Unset", tk_integer)};
}

inline std::string UuidText(VELSpecObject* feature) {
    return feature->GetUUID()->ToString();
}

inline int CountOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t pos = text.find(piece); pos != std::string::npos;
         pos = text.find(piece, pos + piece.size())) {
        ++count;
    }
    return count;
}

}  // namespace velxml_test
