/*
 * Enters the upgrade settings, buttons, managers and areas into the component registry, each type
 * under a name string. Settings go in as assets, the rest as components. Both managers and the
 * transfer platform also get a validate callback, which writes what it finds missing into the data
 * report.
 */
#include "upgrades/UpgradesComponents.h"

#include "platform/GameObject.h"
#include "platform/Registry.h"
#include "platform/physics/Collider.h"
#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/HoleRadiusUpgradeButton.h"
#include "upgrades/HoleSpeedUpgradeButton.h"
#include "upgrades/HoleTimeUpgradeButton.h"
#include "upgrades/HoleUpgradeManager.h"
#include "upgrades/HoleUpgradeSettings.h"
#include "upgrades/MagnetRadiusUpgradeButton.h"
#include "upgrades/MoveSpeedUpgradeButton.h"
#include "upgrades/StackCapacityUpgradeButton.h"
#include "upgrades/TransUpPlatform.h"
#include "upgrades/UpgradeAreaCharacter.h"

void registerUpgradesComponents(ComponentRegistry& r) {
    // The name is passed apart from the type, so renaming a class leaves its registered name as it
    // was until the string is changed too.
    r.addAsset<CharacterUpgradeSettings>("CharacterUpgradeSettings");
    r.addAsset<HoleUpgradeSettings>("HoleUpgradeSettings");

    r.add<MagnetRadiusUpgradeButton>("MagnetRadiusUpgradeButton");
    r.add<MoveSpeedUpgradeButton>("MoveSpeedUpgradeButton");
    r.add<StackCapacityUpgradeButton>("StackCapacityUpgradeButton");
    r.add<HoleRadiusUpgradeButton>("HoleRadiusUpgradeButton");
    r.add<HoleSpeedUpgradeButton>("HoleSpeedUpgradeButton");
    r.add<HoleTimeUpgradeButton>("HoleTimeUpgradeButton");

    // The callback receives a plain Component, and the static_cast to the manager is unchecked, so
    // it must stay on the entry of the type it casts to.
    r.add<CharacterUpgradeManager>("CharacterUpgradeManager").validate = [](Component& c, const DataContext& where,
                                                                            DataReport& report) {
        if (!static_cast<CharacterUpgradeManager&>(c)._characterUpgradeSettings)
            where.fail(report, "_characterUpgradeSettings", "the character upgrade tables are required");
    };
    r.add<HoleUpgradeManager>("HoleUpgradeManager").validate = [](Component& c, const DataContext& where,
                                                                  DataReport& report) {
        if (!static_cast<HoleUpgradeManager&>(c)._holeUpgradeSettings)
            where.fail(report, "_holeUpgradeSettings", "the hole upgrade tables are required");
    };
    r.add<UpgradeAreaCharacter>("UpgradeAreaCharacter");
    r.add<TransUpPlatform>("TransUpPlatform").validate = [](Component& c, const DataContext& where,
                                                            DataReport& report) {
        // The collider is a separate component and not a field of the platform, so it is looked up
        // through the game object and no cast is needed.
        if (!c.gameObject()->GetComponent<Collider>())
            where.fail(report, "", "the transfer platform needs a collider of its own to switch off after firing");
    };
}
