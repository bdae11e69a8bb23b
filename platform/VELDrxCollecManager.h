/// \file
/// Collection-manager classes of the feature modeler. Their constructors and assignment
/// operators are provided and exported by the velxml library; nothing else is asked of them.
#pragma once

/// Marks the members that the velxml library exports for the feature modeler.
#define VELDRX_MANAGER_API __attribute__((visibility("default")))

/// The base of the collection managers.
class VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxCollecManager();
    VELDRX_MANAGER_API VELDrxCollecManager(const VELDrxCollecManager& other);
    VELDRX_MANAGER_API VELDrxCollecManager& operator=(const VELDrxCollecManager& other);
    ///@}
    virtual ~VELDrxCollecManager() = default;
};

/// The manager of collections of basic values.
class VELDrxBasicTypeManager : public VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxBasicTypeManager();
    VELDRX_MANAGER_API VELDrxBasicTypeManager(const VELDrxBasicTypeManager& other);
    VELDRX_MANAGER_API VELDrxBasicTypeManager& operator=(const VELDrxBasicTypeManager& other);
    ///@}
};

/// The manager of collections of pointers.
class VELDrxPtrManager : public VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxPtrManager();
    VELDRX_MANAGER_API VELDrxPtrManager(const VELDrxPtrManager& other);
    VELDRX_MANAGER_API VELDrxPtrManager& operator=(const VELDrxPtrManager& other);
    ///@}
};

/// The manager of collections of components.
class VELDrxCOMCollecManager : public VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxCOMCollecManager();
    VELDRX_MANAGER_API VELDrxCOMCollecManager(const VELDrxCOMCollecManager& other);
    VELDRX_MANAGER_API VELDrxCOMCollecManager& operator=(const VELDrxCOMCollecManager& other);
    ///@}
};

/// The manager of collections of sharable objects.
class VELDrxSharableCollecManager : public VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxSharableCollecManager();
    VELDRX_MANAGER_API VELDrxSharableCollecManager(const VELDrxSharableCollecManager& other);
    VELDRX_MANAGER_API VELDrxSharableCollecManager& operator=(
        const VELDrxSharableCollecManager& other);
    ///@}
};

/// The manager used when no other is given.
class VELDrxDefaultCollecManager : public VELDrxCollecManager {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxDefaultCollecManager();
    VELDRX_MANAGER_API VELDrxDefaultCollecManager(const VELDrxDefaultCollecManager& other);
    VELDRX_MANAGER_API VELDrxDefaultCollecManager& operator=(
        const VELDrxDefaultCollecManager& other);
    ///@}
};

/// The base of objects that collections may share.
class VELDrxSharable {
public:
    /// Construction, copy and assignment; the class holds no state.
    ///@{
    VELDRX_MANAGER_API VELDrxSharable();
    VELDRX_MANAGER_API VELDrxSharable(const VELDrxSharable& other);
    VELDRX_MANAGER_API VELDrxSharable& operator=(const VELDrxSharable& other);
    ///@}
    virtual ~VELDrxSharable() = default;
};
