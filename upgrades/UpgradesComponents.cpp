#include "upgrades/UpgradesComponents.h"

#include "platform/Registry.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/HoleRadiusUpgradeButton.h"
#include "upgrades/HoleSpeedUpgradeButton.h"
#include "upgrades/HoleTimeUpgradeButton.h"
#include "upgrades/HoleUpgradeSettings.h"
#include "upgrades/MagnetRadiusUpgradeButton.h"
#include "upgrades/MoveSpeedUpgradeButton.h"
#include "upgrades/StackCapacityUpgradeButton.h"

void registerUpgradesComponents(ComponentRegistry& r) {
    r.addAsset<CharacterUpgradeSettings>("CharacterUpgradeSettings");
    r.addAsset<HoleUpgradeSettings>("HoleUpgradeSettings");

    r.add<MagnetRadiusUpgradeButton>("MagnetRadiusUpgradeButton");
    r.add<MoveSpeedUpgradeButton>("MoveSpeedUpgradeButton");
    r.add<StackCapacityUpgradeButton>("StackCapacityUpgradeButton");
    r.add<HoleRadiusUpgradeButton>("HoleRadiusUpgradeButton");
    r.add<HoleSpeedUpgradeButton>("HoleSpeedUpgradeButton");
    r.add<HoleTimeUpgradeButton>("HoleTimeUpgradeButton");

}
