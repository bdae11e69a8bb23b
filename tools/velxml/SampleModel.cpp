// The built-in sample model (see SampleModel.h). A bracket: two sketches, an extrusion, a
// pocket, a fillet and a hole pattern that refer to each other and to literal parameters, and a
// screw from a catalog of standard parts. Every attribute is public, so that the feature
// document survives `velxml roundtrip` unchanged but for the reference into the catalog.
#include "SampleModel.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns a refused step into an exception, so the building code below reads as a plain sequence and
// no later step works on a half-built model.
void Require(bool done, const std::string& step) {
    if (!done) throw std::logic_error("the sample model cannot be built: " + step);
}

// A failure is reported as feature and attribute, for example "BasePad.Length". The attribute has
// to be one of those declared for the feature's type in DefineFeatureTypes or DefineStandardParts.
void Set(VELSpecObject& feature, const char* attribute, const VELDrxValue& value) {
    Require(feature.SetAttribute(attribute, value) == S_OK,
            feature.GetName().str() + "." + attribute);
}

void SetList(VELSpecObject& feature, const char* attribute,
             const std::vector<VELDrxValue>& values) {
    Require(feature.SetAttributeList(attribute, values) == S_OK,
            feature.GetName().str() + "." + attribute);
}

// Relies on the conversion from double to VELDrxValue, as the calls of Set with plain numbers do.
// Booleans and octets below go through named factories instead, which state the type of the value.
std::vector<VELDrxValue> Doubles(std::initializer_list<double> values) {
    return {values.begin(), values.end()};
}

std::vector<VELDrxValue> Booleans(std::initializer_list<bool> values) {
    std::vector<VELDrxValue> list;
    for (bool b : values) list.push_back(VELDrxValue::Boolean(b));
    return list;
}

std::vector<VELDrxValue> Octets(std::initializer_list<unsigned char> values) {
    std::vector<VELDrxValue> list;
    for (unsigned char b : values) list.push_back(VELDrxValue::Octet(b));
    return list;
}

// The type must already be defined in the container. The result is checked before it is
// dereferenced, and the reference returned is to an object that the container holds, not the
// caller.
VELSpecObject& Create(VELFeatContainer& container, const char* type, const char* name,
                      const char* alias) {
    VELSpecObject* feature = container.CreateFeature(type, name);
    Require(feature != nullptr, std::string("feature ") + name);
    feature->SetAlias(alias);
    return *feature;
}

VELSpecLiteral& Parameter(VELFeatContainer& container, const char* name, TCKind kind,
                          const VELDrxValue& value) {
    VELSpecLiteral* literal = container.CreateLiteral(name, kind, value);
    Require(literal != nullptr, std::string("literal ") + name);
    return *literal;
}

// Long enough that its Base64 form exceeds 2047 bytes, the limit of older readers.
const char kManufacturingNotes[] =
    "Manufacturing notes for the support bracket, revision 3.\n"
    "1. Material: EN AW-5754 (AlMg3), temper H111, 10 mm plate. Cut the blank 2 mm oversize on "
    "every side and face both sides before the first clamping.\n"
    "2. Base pad: extrude the base sketch by the pad length (20 mm). The outline is "
    "80 mm \xc3\x97 40 mm; the datum corner is the origin of the XY plane. Keep the bottom face "
    "flat within 0.05 mm, measured on three points.\n"
    "3. Cable pocket: mill the pocket sketch to the pocket depth (6.5 mm) from the top face. "
    "Leave 0.2 mm for the finishing pass and use a 6 mm end mill at no more than 8000 rpm in "
    "this alloy; the corner radii of the sketch allow it.\n"
    "4. Edge fillet: break the outer edges of the pad and of the pocket with the fillet radius "
    "(1.5 mm). Edges marked convex are rounded outward; the mating face of the mounting holes "
    "stays sharp.\n"
    "5. Mounting holes: four holes on a 60 mm pitch for ISO 4762 M6\xc3\x97"
    "20 socket head cap "
    "screws, counterbored 6.4 mm deep. No thread-locking compound on this assembly.\n"
    "6. Finish: deburr every edge, clean in an alkaline bath, then anodise clear, 15 \xc2\xb5m. "
    "Mask the counterbores. Laser-mark the part number and the revision on the hidden face, "
    "3 mm characters.\n"
    "7. Inspection: first article with a full dimensional report; afterwards one part in "
    "twenty, flatness and hole pitch only. Record the mass (nominal 41.2 g).\n"
    "8. Packing: one bracket per bag, the screws in a separate bag taped to it; label both with "
    "the part number.\n"
    "For the partner plants: DE \xe2\x80\x93 Alle Kanten entgraten, Schrauben nicht sichern. "
    "FR \xe2\x80\x93 \xc3\x89"
    "bavurer toutes les ar\xc3\xaa"
    "tes, ne pas freiner les vis. "
    "JA \xe2\x80\x93 \xe3\x81\x99\xe3\x81\xb9\xe3\x81\xa6\xe3\x81\xae\xe3\x82\xa8\xe3\x83\x83"
    "\xe3\x82\xb8\xe3\x81\xae\xe3\x83\x90\xe3\x83\xaa\xe3\x82\x92\xe5\x8f\x96\xe3\x82\x8b"
    "\xe3\x81\x93\xe3\x81\xa8\xe3\x80\x82\n";

// The standard parts; with screwUuid, the screw takes that identity.
void DefineStandardParts(VELFeatContainer& catalog, const VELUuid* screwUuid = nullptr) {
    // The type comes first, as both ways of making the screw need it: InstantiateStartUp takes the
    // returned object, Create finds the type by its name "Screw".
    VELSpecObject* screwType =
        catalog.DefineStartUp("Screw", {VELAttributeSpec::Single("Standard", tk_string),
                                        VELAttributeSpec::Single("Diameter", tk_double),
                                        VELAttributeSpec::Single("Length", tk_double)});
    Require(screwType != nullptr, "the catalog's feature types");
    // Without a UUID this stays null and the screw is made by Create below, with an identity of
    // its own.
    VELSpecObject* made =
        screwUuid ? catalog.InstantiateStartUp(screwType, "ISO 4762 M6x20", *screwUuid) : nullptr;
    // Create sets the alias itself; on this path it has to be set here, with the same text, so
    // that both ways give equal screws.
    if (made) made->SetAlias("Zylinderschraube M6");
    VELSpecObject& screw =
        made ? *made : Create(catalog, "Screw", "ISO 4762 M6x20", "Zylinderschraube M6");
    // Shared by both paths, which keeps the catalog's screw and its copy in CatalogAsModel equal
    // in their attributes.
    Set(screw, "Standard", "ISO 4762");
    Set(screw, "Diameter", 6.0);
    Set(screw, "Length", 20.0);
}

void DefineFeatureTypes(VELFeatContainer& container) {
    using A = VELAttributeSpec;
    // The chain stops at the first type refused, so the message cannot say which one it was.
    // Attributes that take features of this container are tk_composite. Those that take a literal
    // are tk_shared, and so is Fastener, whose value is a feature of the catalog.
    const bool defined =
        container.DefineStartUp(
            "Part", {A::Single("Description", tk_string), A::Single("Revision", tk_integer),
                     A::Single("Mass", tk_double, VELQualityOut), A::Single("Material", tk_shared),
                     A::List("Colour", tk_octet), A::List("Features", tk_composite),
                     A::Single("Notes", tk_string)}) != nullptr &&
        container.DefineStartUp(
            "Sketch", {A::Single("Plane", tk_string), A::List("Points", tk_double),
                       A::List("Construction", tk_boolean), A::Single("Closed", tk_boolean)}) !=
            nullptr &&
        container.DefineStartUp("Pad", {A::Single("Profile", tk_composite),
                                        A::Single("Length", tk_shared, VELQualityIn),
                                        A::Single("Reversed", tk_boolean)}) != nullptr &&
        container.DefineStartUp("Pocket", {A::Single("Profile", tk_composite),
                                           A::Single("Depth", tk_shared, VELQualityIn),
                                           A::Single("ThroughAll", tk_boolean)}) != nullptr &&
        container.DefineStartUp("Fillet",
                                {A::List("Edges", tk_composite), A::List("Convex", tk_boolean),
                                 A::Single("Radius", tk_shared, VELQualityIn)}) != nullptr &&
        container.DefineStartUp(
            "HolePattern",
            {A::Single("Support", tk_composite), A::Single("Count", tk_shared, VELQualityIn),
             A::Single("Pitch", tk_double), A::Single("Fastener", tk_shared)}) != nullptr;
    Require(defined, "the feature types");
}

}  // namespace

// The order matters: the catalog is filled, then put to use, then the types are defined, then the
// literals and features are created, each before something refers to it. If a step throws, the
// language destroys the two containers already held.
SampleModel::SampleModel()
    : catalog_(VELFeatContainer::CreateCatalog("StandardParts.feat")),
      container_(VELFeatContainer::Create()) {
    // Has to precede the first dereference of either reference.
    Require(catalog_ && container_, "the containers");
    DefineStandardParts(*catalog_);
    // Done before any feature exists, and so before Fastener is set to a feature of the catalog.
    Require(container_->UseCatalog(catalog_.get()) == S_OK, "the catalog use");
    DefineFeatureTypes(*container_);
    VELFeatContainer& c = *container_;

    // The literals are created ahead of the features that point to them. Their values repeat
    // figures of the manufacturing notes, such as the 20 mm pad length and the 6.5 mm pocket
    // depth, so a change here belongs in that text as well.
    VELSpecLiteral& padLength = Parameter(c, "PadLength", tk_double, 20.0);
    VELSpecLiteral& pocketDepth = Parameter(c, "PocketDepth", tk_double, 6.5);
    VELSpecLiteral& filletRadius = Parameter(c, "FilletRadius", tk_double, 1.5);
    VELSpecLiteral& holeCount = Parameter(c, "HoleCount", tk_integer, 4);
    VELSpecLiteral& material = Parameter(c, "MaterialName", tk_string, "EN AW-5754 (AlMg3)");

    VELSpecObject& baseSketch = Create(c, "Sketch", "BaseSketch", "Esquisse de base");
    Set(baseSketch, "Plane", "XY");
    // A flat list of x and y in turn: eight numbers give the corners (0,0), (80,0), (80,40) and
    // (0,40), the 80 mm by 40 mm outline of the notes. Construction below has four entries, as
    // many as there are corners.
    SetList(baseSketch, "Points", Doubles({0, 0, 80, 0, 80, 40, 0, 40}));
    SetList(baseSketch, "Construction", Booleans({false, false, true, false}));
    Set(baseSketch, "Closed", VELDrxValue::Boolean(true));

    // The apostrophe makes the alias unrepresentable in plain form: placeholder and Base64.
    VELSpecObject& pad = Create(c, "Pad", "BasePad", "Pad de l'embase");
    // Passing an address makes the attribute refer to the object itself, so the sketch and the
    // literal have to exist by now.
    Set(pad, "Profile", &baseSketch);
    Set(pad, "Length", &padLength);
    Set(pad, "Reversed", VELDrxValue::Boolean(false));

    // The alias is UTF-8, and its first piece ends in the middle of a character. Adjacent literals
    // are joined before use, so the bytes come together again; nothing may be put between the two
    // pieces.
    VELSpecObject& pocketSketch =
        Create(c, "Sketch", "PocketSketch",
               "\xe3\x83\x9d\xe3\x82\xb1\xe3\x83\x83\xe3\x83\x88\xe3\x81\xae\xe3\x82\xb9\xe3\x82"
               "\xb1\xe3\x83\x83\xe3\x83\x81");
    Set(pocketSketch, "Plane", "XY+10");
    // The corners run from (20,10) to (60,30), a 40 by 20 rectangle in the middle of the base
    // sketch: 20 is left free on the left and right, 10 above and below.
    SetList(pocketSketch, "Points", Doubles({20, 10, 60, 10, 60, 30, 20, 30}));
    SetList(pocketSketch, "Construction", Booleans({false, false, false, false}));
    Set(pocketSketch, "Closed", VELDrxValue::Boolean(true));

    VELSpecObject& pocket =
        Create(c, "Pocket", "CablePocket",
               "\xd0\x9a\xd0\xb0\xd1\x80\xd0\xbc\xd0\xb0\xd0\xbd \xd0\xb4\xd0\xbb\xd1\x8f "
               "\xd0\xba\xd0\xb0\xd0\xb1\xd0\xb5\xd0\xbb\xd1\x8f");
    Set(pocket, "Profile", &pocketSketch);
    Set(pocket, "Depth", &pocketDepth);
    Set(pocket, "ThroughAll", VELDrxValue::Boolean(false));

    VELSpecObject& fillet = Create(c, "Fillet", "EdgeFillet", "Kantenverrundung");
    // The pointers are wrapped by hand because SetList takes a vector of values. Edges and Convex
    // both have two entries; an edge added here needs its flag there.
    SetList(fillet, "Edges", {VELDrxValue(&pad), VELDrxValue(&pocket)});
    SetList(fillet, "Convex", Booleans({true, false}));
    Set(fillet, "Radius", &filletRadius);

    VELSpecObject& holes = Create(c, "HolePattern", "MountingHoles", "Orificios de montaje");
    Set(holes, "Support", &pad);
    // Refers to the literal HoleCount with its value 4, while the pitch below is a plain number
    // held by the feature itself. Both kinds of value thus occur in the sample.
    Set(holes, "Count", &holeCount);
    Set(holes, "Pitch", 60.0);
    // Takes the screw by position: it has to remain the catalog's first member, and
    // DefineStandardParts creates no other feature. CatalogAsModel depends on the same position.
    VELSpecObject* screw = catalog_->Member(0)->GetSpecObject();
    Require(screw != nullptr, "the catalog's screw");
    Set(holes, "Fastener", screw);

    // Created last, since its list of features points to the six made above.
    VELSpecObject& bracket = Create(c, "Part", "Bracket", "Halterung");
    Set(bracket, "Description",
        "Support bracket \xe2\x80\x94 \xe6\x94\xaf\xe6\x9e\xb6 \xe2\x80\x94 "
        "\xd0\x9a\xd1\x80\xd0\xbe\xd0\xbd\xd1\x88\xd1\x82\xd0\xb5\xd0\xb9\xd0\xbd");
    Set(bracket, "Revision", 3);
    // In kilograms: the notes give a nominal 41.2 g, which is 0.0412 kg. Nothing computes it, so
    // the two have to be changed together.
    Set(bracket, "Mass", 0.0412);
    Set(bracket, "Material", &material);
    // The braces accept only constants that fit an unsigned char; 256 would not compile.
    SetList(bracket, "Colour", Octets({176, 184, 190, 255}));
    // Lists the features in the order of their creation. The screw is absent because it belongs to
    // the catalog and is reached only through Fastener.
    SetList(bracket, "Features",
            {VELDrxValue(&baseSketch), VELDrxValue(&pad), VELDrxValue(&pocketSketch),
             VELDrxValue(&pocket), VELDrxValue(&fillet), VELDrxValue(&holes)});
    // The literal is broken after some escapes, as before "20 socket": a hexadecimal escape takes
    // in each hexadecimal digit that follows, so without the break the 2 and the 0 would become
    // part of it. Edits to the text have to keep these breaks.
    Set(bracket, "Notes", kManufacturingNotes);
    // A borrowed pointer into container_, valid as long as this object keeps that container.
    main_ = &bracket;
}

// Each call builds a new container, owned by the caller and independent of this object afterwards.
// The catalog itself is left unchanged.
ComponentRef<VELFeatContainer> SampleModel::CatalogAsModel() const {
    ComponentRef<VELFeatContainer> parts(VELFeatContainer::Create(catalog_->IsA()));
    Require(static_cast<bool>(parts), "the copy of the catalog");
    const VELSpecObject* screw = catalog_->Member(0)->GetSpecObject();
    // Passing the UUID selects the InstantiateStartUp path. Running the same function that filled
    // the catalog is what gives the copy the same type, name, alias and attributes.
    DefineStandardParts(*parts, screw->GetUUID());
    return parts;
}
