/*
 * Exposes the hole's tables by name and checks each value table against its price table by length
 * alone.
 */
#include "upgrades/HoleUpgradeSettings.h"

void HoleUpgradeSettings::reflect(FieldVisitor& v) {
    v.field("holeRadius", holeRadius);
    v.field("holeRadiusCost", holeRadiusCost, Range{0});
    v.field("holeSpeed", holeSpeed);
    v.field("holeSpeedCost", holeSpeedCost, Range{0});
    // Time carries the same Range{0} as the prices; radius and speed are declared without one.
    v.field("holeTime", holeTime, Range{0});
    v.field("holeTimeCost", holeTimeCost, Range{0});
}

void HoleUpgradeSettings::validate(const DataContext& where, DataReport& report) const {
    UpgradeRules::ValidatePair(where, report, "holeRadius", holeRadius.size(), "holeRadiusCost", holeRadiusCost.size());
    UpgradeRules::ValidatePair(where, report, "holeSpeed", holeSpeed.size(), "holeSpeedCost", holeSpeedCost.size());
    UpgradeRules::ValidatePair(where, report, "holeTime", holeTime.size(), "holeTimeCost", holeTimeCost.size());
}
