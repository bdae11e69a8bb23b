/// \file
/// The library's facades: VELXMLStream writes feature XML documents, VELXMLUnStream reads a
/// feature document back into a container.
#pragma once

#include "VELBaseUnknown.h"
#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELXMLApi.h"

/// Writes feature documents and container documents.
/// Note: the object remembers every feature it has written and never writes one twice; each
/// document that must be complete needs a fresh object.
class VELXML_API VELXMLStream : public VELBaseUnknown {
public:
    VELXMLStream();
    ~VELXMLStream() override;
    /// Takes other's list of features already written.
    VELXMLStream& operator=(const VELXMLStream& other);

    /// The container document: 0, or E_INVALIDARG (buffer untouched) for a null container.
    /// buffer receives a new NUL-terminated text; the caller frees it with delete[].
    long Stream(VELIContainer* container, char*& buffer);
    /// The feature document of one feature; E_INVALIDARG (buffer untouched) for null.
    long Stream(VELISpecObject* feature, char*& buffer);
    /// The feature text of one feature (no header line); E_INVALIDARG for null.
    long StreamSpec(VELISpecObject* feature, char*& buffer);

    /// Off by default. When on, a double is written as "%.14e" when that text reads back to
    /// the same double, else with 15 or 16 digits after the point, the fewest that do, so that
    /// every double (signed zeros, subnormals, the largest finite one, infinities, NaNs by
    /// their sign) comes back bit for bit. Documents without doubles are the same either way.
    /// False, and the option as it was, when memory runs out. Note: the option belongs to this
    /// object; assignment does not copy it.
    bool SetExactDoubles(bool exact) noexcept;

private:
    VELListPtrVELSpecVirtualRoot visited_;  ///< features taken so far; no references held
};

/// Reads a feature document into a container.
class VELXML_API VELXMLUnStream : public VELBaseUnknown {
public:
    VELXMLUnStream();
    ~VELXMLUnStream() override;
    /// Assigns the component part; an unstream object has no state of its own.
    VELXMLUnStream& operator=(const VELXMLUnStream& other);

    /// 0 when the text could be parsed (result: the first feature's implementation object with
    /// one reference, or null); E_FAIL when not; E_INVALIDARG for a null container or text.
    long UnStream(VELIContainer* container, char* text, VELBaseUnknown*& result);
};
