// Collection-manager classes of the feature modeler. Their constructors and assignment
// operators are provided and exported by the velxml library; nothing else is asked of them.
#pragma once

#define VELDRX_MANAGER_API __attribute__((visibility("default")))

class VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxCollecManager();
    VELDRX_MANAGER_API VELDrxCollecManager(const VELDrxCollecManager& other);
    VELDRX_MANAGER_API VELDrxCollecManager& operator=(const VELDrxCollecManager& other);
    virtual ~VELDrxCollecManager() = default;
};

class VELDrxBasicTypeManager : public VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxBasicTypeManager();
    VELDRX_MANAGER_API VELDrxBasicTypeManager(const VELDrxBasicTypeManager& other);
    VELDRX_MANAGER_API VELDrxBasicTypeManager& operator=(const VELDrxBasicTypeManager& other);
};

class VELDrxPtrManager : public VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxPtrManager();
    VELDRX_MANAGER_API VELDrxPtrManager(const VELDrxPtrManager& other);
    VELDRX_MANAGER_API VELDrxPtrManager& operator=(const VELDrxPtrManager& other);
};

class VELDrxCOMCollecManager : public VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxCOMCollecManager();
    VELDRX_MANAGER_API VELDrxCOMCollecManager(const VELDrxCOMCollecManager& other);
    VELDRX_MANAGER_API VELDrxCOMCollecManager& operator=(const VELDrxCOMCollecManager& other);
};

class VELDrxSharableCollecManager : public VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxSharableCollecManager();
    VELDRX_MANAGER_API VELDrxSharableCollecManager(const VELDrxSharableCollecManager& other);
    VELDRX_MANAGER_API VELDrxSharableCollecManager& operator=(
        const VELDrxSharableCollecManager& other);
};

class VELDrxDefaultCollecManager : public VELDrxCollecManager {
public:
    VELDRX_MANAGER_API VELDrxDefaultCollecManager();
    VELDRX_MANAGER_API VELDrxDefaultCollecManager(const VELDrxDefaultCollecManager& other);
    VELDRX_MANAGER_API VELDrxDefaultCollecManager& operator=(
        const VELDrxDefaultCollecManager& other);
};

class VELDrxSharable {
public:
    VELDRX_MANAGER_API VELDrxSharable();
    VELDRX_MANAGER_API VELDrxSharable(const VELDrxSharable& other);
    VELDRX_MANAGER_API VELDrxSharable& operator=(const VELDrxSharable& other);
    virtual ~VELDrxSharable() = default;
};
