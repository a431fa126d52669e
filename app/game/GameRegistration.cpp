#include "app/game/GameRegistration.h"

#include "core/CoreComponents.h"
#include "platform/Registry.h"

void registerGameComponents(ComponentRegistry& r) {
    registerCoreComponents(r);
}
