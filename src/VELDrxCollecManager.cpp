// Constructors and assignment operators of the feature modeler's collection managers, which
// other modules expect this library to export. The classes hold no state of their own.
#include "VELDrxCollecManager.h"

// Defaulting a member here, outside its class, makes it user-provided: the compiler emits an
// ordinary definition in this file that other modules can link to, where a default written in the
// class body would be inline and might leave no symbol.
VELDrxCollecManager::VELDrxCollecManager() = default;
VELDrxCollecManager::VELDrxCollecManager(const VELDrxCollecManager&) = default;
VELDrxCollecManager& VELDrxCollecManager::operator=(const VELDrxCollecManager&) = default;

VELDrxBasicTypeManager::VELDrxBasicTypeManager() = default;
VELDrxBasicTypeManager::VELDrxBasicTypeManager(const VELDrxBasicTypeManager&) = default;
VELDrxBasicTypeManager& VELDrxBasicTypeManager::operator=(const VELDrxBasicTypeManager&) = default;

VELDrxPtrManager::VELDrxPtrManager() = default;
// A declared copy constructor also keeps the compiler from generating moves implicitly.
VELDrxPtrManager::VELDrxPtrManager(const VELDrxPtrManager&) = default;
VELDrxPtrManager& VELDrxPtrManager::operator=(const VELDrxPtrManager&) = default;

VELDrxCOMCollecManager::VELDrxCOMCollecManager() = default;
VELDrxCOMCollecManager::VELDrxCOMCollecManager(const VELDrxCOMCollecManager&) = default;
VELDrxCOMCollecManager& VELDrxCOMCollecManager::operator=(const VELDrxCOMCollecManager&) = default;

VELDrxSharableCollecManager::VELDrxSharableCollecManager() = default;
// If a base or member became non-copyable, this default would fail to compile here rather than
// quietly delete the copy.
VELDrxSharableCollecManager::VELDrxSharableCollecManager(const VELDrxSharableCollecManager&) =
    default;
VELDrxSharableCollecManager& VELDrxSharableCollecManager::operator=(
    const VELDrxSharableCollecManager&) = default;

VELDrxDefaultCollecManager::VELDrxDefaultCollecManager() = default;
VELDrxDefaultCollecManager::VELDrxDefaultCollecManager(const VELDrxDefaultCollecManager&) = default;
VELDrxDefaultCollecManager& VELDrxDefaultCollecManager::operator=(
    const VELDrxDefaultCollecManager&) = default;

VELDrxSharable::VELDrxSharable() = default;
// A defaulted copy takes every member as it is, so a reference count added to the class would be
// copied from the source too.
VELDrxSharable::VELDrxSharable(const VELDrxSharable&) = default;
VELDrxSharable& VELDrxSharable::operator=(const VELDrxSharable&) = default;
