/// \file
/// Loading whole models: a container document (or a feature document) becomes features of a
/// container again, with their identities, links and catalog uses, all or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VELBaseUnknown.h"
#include "VELFeatureModeler.h"
#include "VELXMLApi.h"

/// Result of VELXMLLoader::Load when memory ran out; the container is as it was.
inline constexpr long VELXML_E_OUTOFMEMORY = static_cast<std::int32_t>(0x8007000Eu);
/// Result of VELXMLLoader::Load for a document that it refuses (a duplicate identity, or any
/// problem in strict mode); the container is as it was.
inline constexpr long VELXML_E_LOAD_REFUSED = static_cast<std::int32_t>(0x80040201u);

/// Finds the catalogs that a model uses by the names that its document gives them.
class VELXML_API VELXMLCatalogResolver {
public:
    virtual ~VELXMLCatalogResolver();
    /// The catalog that useName (a name of the document's "UseNames": a catalog's name without
    /// its last five characters) stands for, or null when there is none.
    /// Note: no reference for the caller; the catalog must outlive the load.
    virtual VELFeatContainer* FindCatalog(const char* useName) = 0;
};

/// One problem that a load met.
struct VELXMLLoadProblem {
    /// What was met.
    enum Kind {
        UnknownType,          ///< no startup for a feature element's "Type"
        RejectedAttribute,    ///< an attribute element with an unknown "Type" or "UpdateFacet"
        BadNumber,            ///< a number that cannot be read, or is out of range
        BadBase64,            ///< a Base64 form that is not Base64
        UnresolvedReference,  ///< a reference, super, reference feature or father not found
        CatalogNotFound,      ///< a use name that the resolver does not know, or cannot use
        DuplicateIdentity,    ///< a "Uuid" twice in the document or already in the container
        BadIdentity,          ///< a feature element without a usable "Uuid" to keep
        BadAccess,            ///< an "Access" that is neither "Public" nor "Private"
        NotAFeature,          ///< an element among the feature elements that is not a "Class"
        MalformedElement,     ///< attributes that are not the format's (a text it cannot carry)
    };
    Kind kind;  ///< what was met
    /// The "Uuid" of the feature element concerned; empty when it has none.
    std::string uuid;
    /// The 1-based line of the element concerned in the text (0 when unknown).
    int line = 0;
    std::string message;  ///< what was met, in words
    std::string action;   ///< what the load did about it
};

/// Loads container documents into containers of the in-memory modeler. Each feature element
/// is converted as the feature import converts it; the load also restores what that import
/// leaves out (fathers, supers, reference features, access modes, catalog uses, optionally the
/// identities) and puts the new members in an order whose export writes the document again.
/// Note: one object is used by one thread at a time; its options stay set between loads.
class VELXML_API VELXMLLoader : public VELBaseUnknown {
public:
    VELXMLLoader();
    ~VELXMLLoader() override;
    VELXMLLoader(const VELXMLLoader&) = delete;
    VELXMLLoader& operator=(const VELXMLLoader&) = delete;

    /// Each created feature takes the document's "Uuid" as its identity (off by default).
    void SetKeepUuids(bool keep) noexcept { keepUuids_ = keep; }
    /// Any problem refuses the whole document (off by default: problems are reported and the
    /// load goes on as the feature import does).
    void SetStrict(bool strict) noexcept { strict_ = strict; }
    /// The catalogs named by "UseNames" come from resolver (null: none is found).
    /// Note: the resolver must outlive the loads.
    void SetCatalogResolver(VELXMLCatalogResolver* resolver) noexcept { resolver_ = resolver; }

    /// Re-creates every feature element of text (under "Package" in a container document, under
    /// the root in a feature document) in container, which must be a modeler container.
    /// created receives the number of features made (0 unless S_OK). Results: S_OK;
    /// E_INVALIDARG for a null or foreign container or a null text; E_FAIL for a text that does
    /// not parse; VELXML_E_OUTOFMEMORY; VELXML_E_LOAD_REFUSED. On every failure the container
    /// is left exactly as it was (members, startups, catalog uses, stamp counter).
    long Load(VELIContainer* container, const char* text, int& created);
    /// The problems of the last Load, in the order met.
    const std::vector<VELXMLLoadProblem>& Problems() const noexcept { return problems_; }

    /// The "Name" of the "Package" element of a container document (the class name of the
    /// container it was written from), or the empty text when text holds none.
    static std::string PackageNameOf(const char* text);

private:
    bool keepUuids_ = false;
    bool strict_ = false;
    VELXMLCatalogResolver* resolver_ = nullptr;  // the caller's, or null
    std::vector<VELXMLLoadProblem> problems_;
};
