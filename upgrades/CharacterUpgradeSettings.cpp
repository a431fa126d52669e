/*
 * Exposes the character's three value tables and their price tables by name, and checks each pair
 * together. The checks get only the table lengths, so the numbers inside are not judged there.
 */
#include "upgrades/CharacterUpgradeSettings.h"

void CharacterUpgradeSettings::reflect(FieldVisitor& v) {
    v.field("magnetRadius", magnetRadius);
    v.field("magnetRadiusCost", magnetRadiusCost, Range{0});
    v.field("characterSpeed", characterSpeed);
    v.field("characterSpeedCost", characterSpeedCost, Range{0});
    v.field("stackCapacity", stackCapacity, Range{0});
    v.field("stackCapacityCost", stackCapacityCost, Range{0});
}

void CharacterUpgradeSettings::validate(const DataContext& where, DataReport& report) const {
    // Going from level 1 to 2 reads cost[2], so three values need three prices, the unread element
    // 0 included.
    UpgradeRules::ValidatePair(where, report, "magnetRadius", magnetRadius.size(), "magnetRadiusCost",
                               magnetRadiusCost.size());
    UpgradeRules::ValidatePair(where, report, "characterSpeed", characterSpeed.size(), "characterSpeedCost",
                               characterSpeedCost.size());
    UpgradeRules::ValidatePair(where, report, "stackCapacity", stackCapacity.size(), "stackCapacityCost",
                               stackCapacityCost.size());
}
