// The hole's upgrade tables: radius, speed and countdown time, each a value per level and a base price per
// level (element 0 of a price table is never read). Read by the hole, its countdown, the camera manager and the
// hole upgrade panel; only the panel writes levels (into Globals).
#pragma once
#include <vector>

#include "platform/Asset.h"
#include "upgrades/UpgradeRules.h"

class HoleUpgradeSettings : public Asset {
public:
    //        HOLE RADIUS
    std::vector<float> holeRadius;    // size of the hole at each hole level
    std::vector<int> holeRadiusCost;
    //        HOLE SPEED
    std::vector<float> holeSpeed;     // movement speed at each level; element 0 is also the lowest speed
    std::vector<int> holeSpeedCost;
    //        HOLE TIME
    std::vector<int> holeTime;        // length of the hole phase in whole seconds at each level
    std::vector<int> holeTimeCost;

    void reflect(FieldVisitor& v) override;
    // Refuses an empty value table and a price table shorter than its value table.
    void validate(const DataContext& where, DataReport& report) const override;

    bool holeRadiusAvailable(int level) const {
        return UpgradeRules::IsAvailable(holeRadius.size(), holeRadiusCost.size(), level);
    }
    bool holeSpeedAvailable(int level) const {
        return UpgradeRules::IsAvailable(holeSpeed.size(), holeSpeedCost.size(), level);
    }
    bool holeTimeAvailable(int level) const {
        return UpgradeRules::IsAvailable(holeTime.size(), holeTimeCost.size(), level);
    }
    // The price of the level after `level`: Globals::levelFactor x cost[level + 1].
    int holeRadiusPrice(int level) const { return UpgradeRules::Price(holeRadiusCost, level); }
    int holeSpeedPrice(int level) const { return UpgradeRules::Price(holeSpeedCost, level); }
    int holeTimePrice(int level) const { return UpgradeRules::Price(holeTimeCost, level); }
};
