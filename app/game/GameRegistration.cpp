/*
 * Fills the component registry with the core types and the types of every listed subsystem whose
 * header is found at compile time. A header that is found is included and sets a macro, and the
 * same macro guards the call to that subsystem's register function further down. An absent
 * subsystem therefore leaves neither an include nor a call behind.
 */
#include "app/game/GameRegistration.h"

#include "core/CoreComponents.h"
#include "platform/Registry.h"

// The subsystems land one by one; each registers its own types.
#if __has_include("platform/physics/PhysicsComponents.h")
#include "platform/physics/PhysicsComponents.h"
// Set only beside a successful include, so the guarded call never names an undeclared function.
#define TWOFOLD_HAS_PHYSICS 1
#endif
#if __has_include("platform/render/RenderComponents.h")
#include "platform/render/RenderComponents.h"
#define TWOFOLD_HAS_RENDER 1
#endif
#if __has_include("flow/FlowComponents.h")
#include "flow/FlowComponents.h"
#define TWOFOLD_HAS_FLOW 1
#endif
#if __has_include("character/CharacterComponents.h")
#include "character/CharacterComponents.h"
#define TWOFOLD_HAS_CHARACTER 1
#endif
#if __has_include("carry/CarryComponents.h")
#include "carry/CarryComponents.h"
#define TWOFOLD_HAS_CARRY 1
#endif
#if __has_include("hole/HoleComponents.h")
#include "hole/HoleComponents.h"
#define TWOFOLD_HAS_HOLE 1
#endif
#if __has_include("economy/EconomyComponents.h")
#include "economy/EconomyComponents.h"
#define TWOFOLD_HAS_ECONOMY 1
#endif
#if __has_include("upgrades/UpgradesComponents.h")
#include "upgrades/UpgradesComponents.h"
#define TWOFOLD_HAS_UPGRADES 1
#endif

void registerGameComponents(ComponentRegistry& r) {
    // The one call without a guard: the core header is included unconditionally, so these types
    // are registered whichever subsystems are present.
    registerCoreComponents(r);
#ifdef TWOFOLD_HAS_PHYSICS
    registerPhysicsComponents(r);
#endif
#ifdef TWOFOLD_HAS_RENDER
    registerRenderComponents(r);
#endif
#ifdef TWOFOLD_HAS_FLOW
    registerFlowComponents(r);
#endif
#ifdef TWOFOLD_HAS_CHARACTER
    registerCharacterComponents(r);
#endif
#ifdef TWOFOLD_HAS_CARRY
    registerCarryComponents(r);
#endif
#ifdef TWOFOLD_HAS_HOLE
    registerHoleComponents(r);
#endif
#ifdef TWOFOLD_HAS_ECONOMY
    registerEconomyComponents(r);
#endif
#ifdef TWOFOLD_HAS_UPGRADES
    registerUpgradesComponents(r);
#endif
}
