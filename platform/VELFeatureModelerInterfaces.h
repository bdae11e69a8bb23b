/// \file
/// The interfaces of the feature modeler that the library calls: value kinds, attribute
/// qualities and access modes, the container, catalog, feature, attribute and UUID interfaces,
/// their handles and their interface ids.
#pragma once

#include "VELBaseUnknown.h"
#include "VELLists.h"
#include "VELPlatformApi.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"

/// Value kinds of attributes and literals.
enum TCKind : int {
    tk_null = 0,
    tk_double = 7,
    tk_boolean = 8,
    tk_char = 9,
    tk_octet = 10,  ///< "Binary": one octet per value
    tk_long = 17,   ///< integer literal
    tk_string = 18,
    tk_float = 21,  ///< double literal
    tk_shared = 23,
    tk_external = 24,
    tk_list = 25,
    tk_composite = 26,
    tk_integer = 28,
};

/// Attribute qualities and access modes.
inline constexpr int VELQualityNeutral = 0;
/// Quality of an attribute that is an input of its feature ("IN").
inline constexpr int VELQualityIn = 1;
/// Quality of an attribute that its feature computes ("OUT").
inline constexpr int VELQualityOut = 2;
/// Access mode of an attribute that other modules see.
inline constexpr int VELAccessPublic = 1;
/// Access mode of an attribute that only its feature's module sees.
inline constexpr int VELAccessPrivate = 0;

/// Link code of GetLinkedObject for the reference feature.
inline constexpr int VELLinkReferenceFeature = 49;
/// Kind asked of VELDrxMainCastTo for the feature implementation.
inline constexpr int VELCastSpecObject = 7;

class VELSpecVirtualRoot;
class VELSpecRoot;
class VELSpecObject;
class VELSpecLiteral;
class VELSpecAttribute;
class VELFeatContainer;
class VELISpecObject;
class VELISpecAttrKey;
class VELIContainer;

/// A handle on a container.
using VELIContainer_var = VELVar<VELIContainer>;

// ---------------------------------------------------------------------------------------------
// Interfaces

/// The interface of a feature container: its members.
class VELPLATFORM_API VELIContainer : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELIContainer"
    /// Every member, in creation order, that answers iid, as that interface with one
    /// reference each, which the caller releases.
    virtual _SEQUENCE_VELBaseUnknown_ptr ListMembers(VELIID iid) = 0;
};

/// The interface of a container to the catalogs it uses.
class VELPLATFORM_API VELICatalogManager : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELICatalogManager"
    /// A new list of the names of the catalogs that the container uses, in the order they were
    /// added (the caller deletes it), or null when it uses none.
    virtual VELListValVELUnicodeString* ListUseNames() = 0;
    /// The used catalog of that name, as interface iid with one reference, or null.
    virtual VELBaseUnknown* GetUsedCatalog(const VELUnicodeString& name, VELIID iid) = 0;
};

/// The key of one attribute of a feature: its name and kind.
class VELPLATFORM_API VELISpecAttrKey : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELISpecAttrKey"
    /// The attribute's name.
    virtual VELUnicodeString GetName() = 0;
    /// tk_list (25) for a list attribute.
    virtual TCKind GetType() = 0;
    /// Kind of a list's elements; tk_null for a single-valued attribute.
    virtual TCKind GetElementType() = 0;
};

/// The interface of a feature.
class VELPLATFORM_API VELISpecObject : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELISpecObject"
    /// The feature's name.
    virtual VELUnicodeString GetName() = 0;
    /// The feature's type text (the name of its feature type).
    virtual VELUnicodeString GetType() = 0;
    /// The feature's update stamp: the container's count at its last change.
    virtual int GetUpdateStamp() = 0;
    /// Replaces the feature's alias; S_OK.
    virtual long SetAlias(const VELUnicodeString& alias) = 0;
    /// On a startup: a new feature of its type in container (its super is the startup), with
    /// one reference for the caller; null when this is not a startup or container is null.
    virtual VELISpecObject* Instantiate(const VELUnicodeString& name, VELIContainer* container,
                                        int flags) = 0;
    /// Adds a single-valued attribute to this feature alone; returns its key with one
    /// reference, or null when the name is empty or taken, the kind is tk_list or no attribute
    /// kind (7, 8, 10, 18, 23, 24, 26, 28), or the quality is not 0, 1 or 2.
    virtual VELISpecAttrKey* AddAttribute(const VELUnicodeString& name, TCKind kind,
                                          int quality) = 0;
    /// Adds a list attribute (listKind must be tk_list); as AddAttribute otherwise.
    virtual VELISpecAttrKey* AddListAttribute(const VELUnicodeString& name, TCKind listKind,
                                              TCKind elementKind, int quality) = 0;
};

/// Values of a feature's attributes. Positions: 0 for a single-valued attribute; 1 to n for
/// the values of a list. A setter at position 0 on a list appends; at 1..n it replaces; other
/// positions are refused. Setters refuse (E_INVALIDARG, nothing done) a null or foreign key,
/// a value of another kind than the attribute's, or a position out of range; getters then give
/// 0, the empty text or null. Every successful set gives the attribute, the value at its
/// position and the feature a new update stamp from the container's counter.
/// A startup holds declarations only (kinds, default qualities and access modes): its values
/// are refused too, so that every feature of a type starts with no values, and a list that is
/// read back from a document holds the document's values and nothing before them.
class VELPLATFORM_API VELISpecAttrAccess : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELISpecAttrAccess"
    /// A new list of the feature's attribute keys in declaration order (the caller deletes it).
    virtual VELListValVELISpecAttrKey_var* ListAttributeKeys() = 0;
    /// The key of that name with one reference, or null.
    virtual VELISpecAttrKey* GetAttrKey(const VELUnicodeString& name) = 0;
    /// Non-zero when the feature holds a value (single) or has been given a list, even empty.
    virtual unsigned char HasValue(VELISpecAttrKey* key) = 0;
    /// The attribute's access mode (VELAccessPublic or VELAccessPrivate) and its setter.
    ///@{
    virtual int GetAccessMode(VELISpecAttrKey* key) = 0;
    virtual long SetAccessMode(VELISpecAttrKey* key, int mode) = 0;
    ///@}
    /// The attribute's quality (VELQualityNeutral, VELQualityIn, VELQualityOut) and its setter.
    ///@{
    virtual int GetQuality(VELISpecAttrKey* key) = 0;
    virtual long SetQuality(VELISpecAttrKey* key, int quality) = 0;
    ///@}
    /// Number of values of a list attribute; 0 for a single-valued one.
    virtual int GetListSize(VELISpecAttrKey* key) = 0;

    /// The value at position, of the kind the getter names.
    ///@{
    virtual int GetInteger(VELISpecAttrKey* key, int position = 0) = 0;
    virtual double GetDouble(VELISpecAttrKey* key, int position = 0) = 0;
    virtual unsigned char GetBoolean(VELISpecAttrKey* key, int position = 0) = 0;
    virtual unsigned char GetOctet(VELISpecAttrKey* key, int position = 0) = 0;
    virtual VELUnicodeString GetString(VELISpecAttrKey* key, int position = 0) = 0;
    ///@}
    /// The referenced feature with one reference for the caller, or null.
    virtual VELISpecObject* GetSpecObject(VELISpecAttrKey* key, int position = 0) = 0;

    /// Sets the value at position; S_OK, or E_INVALIDARG as above.
    ///@{
    virtual long SetInteger(VELISpecAttrKey* key, int value, int position = 0) = 0;
    virtual long SetDouble(VELISpecAttrKey* key, double value, int position = 0) = 0;
    virtual long SetBoolean(VELISpecAttrKey* key, unsigned char value, int position = 0) = 0;
    virtual long SetOctet(VELISpecAttrKey* key, unsigned char value, int position = 0) = 0;
    ///@}
    /// Also sets the outside value of an External (tk_external) attribute.
    virtual long SetString(VELISpecAttrKey* key, const VELUnicodeString& value,
                           int position = 0) = 0;
    /// For tk_shared and tk_composite attributes; a null value is refused.
    virtual long SetSpecObject(VELISpecAttrKey* key, VELISpecObject* value, int position = 0,
                               unsigned char flag = 0, int reserved = 0) = 0;
    /// Removes every value (the attribute then has no value; a list is not "given" any more).
    virtual long ClearValues(VELISpecAttrKey* key) = 0;
    /// Marks a list attribute as given with no values (HasValue true, size 0).
    virtual long SetEmptyList(VELISpecAttrKey* key) = 0;
};

/// The interface of a component that has a UUID.
class VELPLATFORM_API VELIUuid : public VELBaseUnknown {
public:
    static const char* ClassName();  ///< "VELIUuid"
    /// The UUID (owned by the component), or null.
    virtual const VELUuid* GetUuid() = 0;
};

/// Handles on the interfaces, made by an interface cast.
///@{
using VELISpecObject_var = VELVar<VELISpecObject>;
using VELISpecAttrAccess_var = VELVar<VELISpecAttrAccess>;
using VELISpecAttrKey_var = VELVar<VELISpecAttrKey>;
using VELICatalogManager_var = VELVar<VELICatalogManager>;
using VELIUuid_var = VELVar<VELIUuid>;
///@}

/// The interface ids, for QueryInterface.
///@{
inline const VELIID IID_VELBaseUnknown = "VELBaseUnknown";
inline const VELIID IID_VELIContainer = "VELIContainer";
inline const VELIID IID_VELICatalogManager = "VELICatalogManager";
inline const VELIID IID_VELISpecObject = "VELISpecObject";
inline const VELIID IID_VELISpecAttrAccess = "VELISpecAttrAccess";
inline const VELIID IID_VELISpecAttrKey = "VELISpecAttrKey";
inline const VELIID IID_VELIUuid = "VELIUuid";
///@}
