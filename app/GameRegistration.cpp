/*
 * Fills one registry by handing it to each group's register function in turn: core, then the
 * platform's groups, then the game's own. A type that none of these functions adds is not in the
 * registry, so a new subsystem needs its call here.
 */
#include "app/GameRegistration.h"

#include "carry/CarryComponents.h"
#include "character/CharacterComponents.h"
#include "core/CoreComponents.h"
#include "economy/EconomyComponents.h"
#include "flow/FlowComponents.h"
#include "hole/HoleComponents.h"
#include "platform/anim/AnimComponents.h"
#include "platform/physics/PhysicsComponents.h"
#include "platform/Registry.h"
#include "platform/Sound.h"
#include "platform/render/RenderComponents.h"
#include "upgrades/UpgradesComponents.h"

void registerGameComponents(ComponentRegistry& r) {
    registerCoreComponents(r);
    registerPhysicsComponents(r);
    registerRenderComponents(r);
    registerAnimComponents(r);
    registerSoundAssets(r);
    registerFlowComponents(r);
    registerCharacterComponents(r);
    registerCarryComponents(r);
    registerHoleComponents(r);
    registerEconomyComponents(r);
    registerUpgradesComponents(r);
}
