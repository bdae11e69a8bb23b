// Builds a small feature model in memory with the feature modeler, prints what it holds, then
// writes it as a feature XML document with the library.
#include <cstdio>
#include <string>

#include "VELFeatureModeler.h"
#include "VELXMLStream.h"

namespace {

// The value of one attribute at one position, as text.
std::string ValueText(VELISpecAttrAccess* access, VELISpecAttrKey* key, TCKind kind, int position) {
    // Each snprintf is bounded by this buffer, and returning it builds a std::string from the
    // characters, so no pointer to the local array leaves the function.
    char number[64];
    switch (kind) {
        case tk_integer:
            std::snprintf(number, sizeof number, "%d", access->GetInteger(key, position));
            return number;
        case tk_double:
            std::snprintf(number, sizeof number, "%g", access->GetDouble(key, position));
            return number;
        case tk_boolean:
            return access->GetBoolean(key, position) ? "true" : "false";
        // Two hex digits with a leading zero: the octet 3 set in main prints as 0x03.
        case tk_octet:
            std::snprintf(number, sizeof number, "0x%02x", access->GetOctet(key, position));
            return number;
        case tk_string:
        case tk_external:
            return std::string("\"") + access->GetString(key, position).ConvertToChar() + "\"";
        case tk_shared:
        case tk_composite: {
            // GetSpecObject hands the caller a reference. Adopt takes that reference over without
            // adding one, so the var gives it back when the block ends.
            VELISpecObject_var target =
                VELISpecObject_var::Adopt(access->GetSpecObject(key, position));
            // Only the target's name is printed. Its own attributes are not followed, so features
            // that refer to each other cannot send the listing round in circles.
            return target ? std::string("-> ") + target->GetName().ConvertToChar() : "-> none";
        }
        default:
            return "?";
    }
}

void PrintAttributes(VELISpecAttrAccess* access) {
    VELListValVELISpecAttrKey_var* keys = access->ListAttributeKeys();
    // Key lists count from 1 up to and including Size(), unlike the container's members, which
    // count from 0. A null list ends the loop before its first pass.
    for (int k = 1; keys && k <= keys->Size(); ++k) {
        VELISpecAttrKey* key = (*keys)[k];
        if (!access->HasValue(key)) continue;
        std::printf("    %s =", key->GetName().ConvertToChar());
        // For a list the key's own type is only tk_list, so the kind of the values comes from
        // GetElementType and their positions start at 1. The offsets set in main print as [0, 25,
        // 50].
        if (key->GetType() == tk_list) {
            std::printf(" [");
            for (int p = 1; p <= access->GetListSize(key); ++p) {
                const std::string value = ValueText(access, key, key->GetElementType(), p);
                std::printf("%s%s", p > 1 ? ", " : "", value.c_str());
            }
            std::printf("]\n");
        } else {
            // Position 0 addresses the value of an attribute that is not a list. The temporary
            // string lives until printf returns, which keeps its c_str() valid.
            std::printf(" %s\n", ValueText(access, key, key->GetType(), 0).c_str());
        }
    }
    // The caller owns the key list, while the keys taken from it are only borrowed and must not be
    // used after this.
    delete keys;
}

void PrintMembers(VELFeatContainer* container) {
    for (int i = 0; i < container->MemberCount(); ++i) {
        VELSpecObject* feature = container->Member(i)->GetSpecObject();
        // A member without a spec object has nothing to print here, so it is passed over.
        if (!feature) continue;
        std::printf("  %s : %s (stamp %d)", feature->GetName().ConvertToChar(), feature->IsA(),
                    feature->GetUpdateStamp());
        // A literal carries its value itself, so it is read through GetValue and ends its line
        // here, without the attribute listing that other features get.
        if (auto* literal = dynamic_cast<VELSpecLiteral*>(feature)) {
            VELDrxValue value;
            literal->GetValue(value);
            std::printf(" literal %g\n", value.GetDouble());
            continue;
        }
        std::printf("\n");
        // The temporary var holds the access interface until the call returns, so PrintAttributes
        // must not keep the pointer.
        PrintAttributes(VELISpecAttrAccess_var(feature));
    }
}

}  // namespace

int main() {
    // A catalog of standard parts, which the model uses by name.
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Standard.catl");
    catalog->DefineStartUp("Screw", {VELAttributeSpec::Single("diameter", tk_double)});
    VELSpecObject* m6 = catalog->CreateFeature("Screw", "M6");
    m6->SetAttribute("diameter", 6.0);

    VELFeatContainer* model = VELFeatContainer::Create("Assembly");
    model->UseCatalog(catalog);
    model->DefineStartUp(
        "Bracket",
        {
            VELAttributeSpec::Single("holes", tk_integer),
            VELAttributeSpec::Single("width", tk_double, VELQualityIn),
            VELAttributeSpec::Single("painted", tk_boolean),
            VELAttributeSpec::Single("grade", tk_octet),
            VELAttributeSpec::Single("label", tk_string, VELQualityNeutral, VELAccessPrivate),
            VELAttributeSpec::Single("fastener", tk_shared),
            VELAttributeSpec::List("offsets", tk_double, VELQualityOut),
            VELAttributeSpec::List("parts", tk_composite),
        });

    VELSpecObject* left = model->CreateFeature("Bracket", "left");
    left->SetAlias("Left bracket");
    left->SetAttribute("holes", 4);
    left->SetAttribute("width", 12.5);
    left->SetAttribute("painted", true);
    // A bare 3 would be an int, like the value given to holes, so the octet kind has to be named.
    left->SetAttribute("grade", VELDrxValue::Octet(3));
    left->SetAttribute("label", "L-01");
    left->SetAttribute("fastener", m6);  // a feature of the used catalog
    left->SetAttributeList("offsets", {0.0, 25.0, 50.0});

    VELSpecObject* right = model->CreateDerivedFeature(left, "right");  // copies left's values
    // Replaces the copied "L-01" in right only. The copy was made after left's values were set, so
    // setting them later would change what right starts with.
    right->SetAttribute("label", "R-01");
    left->SetAttribute("parts", right, 0);  // position 0 appends to a list
    model->CreateLiteral("clearance", tk_double, 0.25);

    std::printf("Model \"%s\" uses catalog \"%s\"; %d members:\n", model->IsA(),
                model->UsedCatalogs()[0]->GetCatalogName().ConvertToChar(), model->MemberCount());
    PrintMembers(model);

    VELXMLStream stream;
    char* document = nullptr;
    if (stream.Stream(VELIContainer_var(model), document) == S_OK && document) {
        std::printf("\nAs a container XML document:\n%s\n", document);
    }
    // Outside the test above, so that a buffer is freed whatever Stream returned; deleting null
    // does nothing.
    delete[] document;

    // The document of one feature, read back into another container of the same types.
    VELXMLStream featureStream;
    char* featureDocument = nullptr;
    featureStream.Stream(VELISpecObject_var(left), featureDocument);
    VELFeatContainer* copy = VELFeatContainer::Create("Copy");
    copy->UseCatalog(catalog);
    // This Bracket declares only holes, fewer than the model's, so the listing below shows what
    // the import does with document attributes that the startup lacks.
    copy->DefineStartUp("Bracket", {VELAttributeSpec::Single("holes", tk_integer)});
    VELXMLUnStream reader;
    VELBaseUnknown* first = nullptr;
    if (featureDocument &&
        reader.UnStream(VELIContainer_var(copy), featureDocument, first) == S_OK) {
        std::printf("Read back into \"%s\"; %d members:\n", copy->IsA(), copy->MemberCount());
        PrintMembers(copy);
    }
    // The reader gives the caller a reference to the first feature, which is dropped before the
    // container it was read into.
    if (first) first->Release();
    delete[] featureDocument;

    // The catalog goes last because both other containers use it. Feature pointers such as left
    // and m6 are borrowed from their containers and are not released separately.
    copy->Release();
    model->Release();
    catalog->Release();
    return 0;
}
