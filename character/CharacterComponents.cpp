/*
 * Ties two settings assets and three components to text names in the registry; renaming a class
 * leaves its string, and so its registered name, as it was.
 */
#include "character/CharacterComponents.h"

#include "character/CameraFollower.h"
#include "character/CameraManager.h"
#include "character/CameraSettings.h"
#include "character/PlayerController.h"
#include "character/controlSettings.h"
#include "platform/Registry.h"

void registerCharacterComponents(ComponentRegistry& r) {
    r.addAsset<controlSettings>("controlSettings");
    r.addAsset<CameraSettings>("CameraSettings");
    r.add<PlayerController>("PlayerController");
    r.add<CameraManager>("CameraManager");
    r.add<CameraFollower>("CameraFollower");
}
