// Builds a small model with the platform layer, exports its main feature as a feature document,
// imports the document into a second container and prints what came back.
#include <cstdio>
#include <memory>

#include "VELFeatureModeler.h"
#include "VELXMLStream.h"

namespace {

// The feature types of the model; the importing container must know them too.
void DefineTypes(VELFeatContainer& container) {
    container.DefineStartUp("Sketch", {VELAttributeSpec::List("Points", tk_double)});
    container.DefineStartUp("Pad", {VELAttributeSpec::Single("Profile", tk_composite),
                                    VELAttributeSpec::Single("Length", tk_shared, VELQualityIn),
                                    VELAttributeSpec::Single("Reversed", tk_boolean)});
}

void PrintValue(VELISpecAttrAccess& access, VELISpecAttrKey* key, TCKind kind, int position) {
    switch (kind) {
        case tk_double:
            std::printf(" %g", access.GetDouble(key, position));
            break;
        case tk_boolean:
            std::printf(" %d", access.GetBoolean(key, position));
            break;
        case tk_shared:
        case tk_composite: {
            VELISpecObject* target = access.GetSpecObject(key, position);
            std::printf(" -> %s", target ? target->GetName().ConvertToChar() : "(none)");
            if (target) target->Release();
            break;
        }
        default:
            std::printf(" (kind %d)", kind);
    }
}

void PrintFeature(VELSpecObject& feature) {
    std::printf("%s (%s)", feature.GetName().ConvertToChar(),
                feature.GetTypeName().ConvertToChar());
    if (!feature.GetAlias().IsEmpty())
        std::printf(" alias \"%s\"", feature.GetAlias().ConvertToChar());
    if (feature.IsLiteral()) {
        VELDrxValue value;
        static_cast<VELSpecLiteral&>(feature).GetValue(value);
        std::printf(" = %g", value.GetDouble());
    }
    std::printf("\n");
    VELISpecAttrAccess_var access(&feature);
    std::unique_ptr<VELListValVELISpecAttrKey_var> keys(access->ListAttributeKeys());
    for (int k = 1; keys && k <= keys->Size(); ++k) {
        VELISpecAttrKey* key = (*keys)[k];
        if (!access->HasValue(key)) continue;
        std::printf("  %s:", key->GetName().ConvertToChar());
        if (key->GetType() == tk_list) {
            for (int p = 1; p <= access->GetListSize(key); ++p) {
                PrintValue(*access, key, key->GetElementType(), p);
            }
        } else {
            PrintValue(*access, key, key->GetType(), 0);
        }
        std::printf("\n");
    }
}

}  // namespace

int main() {
    // The model: a sketch and a pad that extrudes it by a literal length.
    VELFeatContainer* model = VELFeatContainer::Create();
    DefineTypes(*model);
    VELSpecObject* sketch = model->CreateFeature("Sketch", "Sketch.1");
    sketch->SetAttributeList("Points", {0.0, 0.0, 80.0, 0.0, 80.0, 40.0, 0.0, 40.0});
    VELSpecLiteral* length = model->CreateLiteral("Length.1", tk_double, 20.0);
    VELSpecObject* pad = model->CreateFeature("Pad", "Pad.1");
    pad->SetAlias("Base plate");
    pad->SetAttribute("Profile", sketch);
    pad->SetAttribute("Length", length);
    pad->SetAttribute("Reversed", VELDrxValue::Boolean(false));

    // Export: the feature document of the pad, which pulls in the features it refers to.
    VELXMLStream* stream = new VELXMLStream;
    char* document = nullptr;
    long result = stream->Stream(VELISpecObject_var(pad), document);
    stream->Release();
    if (result != S_OK) return 1;
    std::printf("%s\n", document);

    // Import into a second container that knows the same feature types.
    VELFeatContainer* copy = VELFeatContainer::Create();
    DefineTypes(*copy);
    VELXMLUnStream* unstream = new VELXMLUnStream;
    VELBaseUnknown* first = nullptr;
    result = unstream->UnStream(VELIContainer_var(copy), document, first);
    unstream->Release();
    delete[] document;
    VELISpecObject_var firstFeature(first);
    if (result != S_OK || !firstFeature) return 1;

    std::printf("imported %d features, the first is %s:\n", copy->MemberCount(),
                firstFeature->GetName().ConvertToChar());
    for (int i = 0; i < copy->MemberCount(); ++i) PrintFeature(*copy->Member(i)->GetSpecObject());

    firstFeature = nullptr;
    first->Release();
    copy->Release();
    model->Release();
    return 0;
}
