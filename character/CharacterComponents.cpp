#include "character/CharacterComponents.h"

#include "character/CameraFollower.h"
#include "character/CameraManager.h"
#include "character/CameraSettings.h"
#include "character/PlayerController.h"
#include "character/controlSettings.h"
#include "platform/Registry.h"
#include "platform/anim/AnimComponents.h"

void registerCharacterComponents(ComponentRegistry& r) {
    // The animator is an engine facility, but the character is the first to pose with it.
    registerAnimComponents(r);
    r.addAsset<controlSettings>("controlSettings");
    r.addAsset<CameraSettings>("CameraSettings");
    r.add<PlayerController>("PlayerController");
    r.add<CameraManager>("CameraManager");
    r.add<CameraFollower>("CameraFollower");
}
