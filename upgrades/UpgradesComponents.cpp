#include "upgrades/UpgradesComponents.h"

#include "platform/Registry.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/HoleUpgradeSettings.h"

void registerUpgradesComponents(ComponentRegistry& r) {
    r.addAsset<CharacterUpgradeSettings>("CharacterUpgradeSettings");
    r.addAsset<HoleUpgradeSettings>("HoleUpgradeSettings");
}
