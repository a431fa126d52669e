// The character's upgrade tables: magnet radius, move speed and stack capacity, each a value per level and a
// base price per level (element 0 of a price table is never read). Read by the character, the magnet and the
// character upgrade panel; only the panel writes levels (into Globals).
#pragma once
#include <vector>

#include "platform/Asset.h"
#include "upgrades/UpgradeRules.h"

class CharacterUpgradeSettings : public Asset {
public:
    //        MAGNET RADIUS
    std::vector<float> magnetRadius;      // uniform local scale of the magnet trigger at each level
    std::vector<int> magnetRadiusCost;
    //        CHARACTER SPEED
    std::vector<float> characterSpeed;    // move speed at each level; the stack's follow rate scales with it
    std::vector<int> characterSpeedCost;
    //        STACK CAPACITY
    std::vector<int> stackCapacity;       // most items the carried stack may hold at each level
    std::vector<int> stackCapacityCost;

    void reflect(FieldVisitor& v) override;
    // Refuses an empty value table and a price table shorter than its value table.
    void validate(const DataContext& where, DataReport& report) const override;

    bool magnetRadiusAvailable(int level) const {
        return UpgradeRules::IsAvailable(magnetRadius.size(), magnetRadiusCost.size(), level);
    }
    bool characterSpeedAvailable(int level) const {
        return UpgradeRules::IsAvailable(characterSpeed.size(), characterSpeedCost.size(), level);
    }
    bool stackCapacityAvailable(int level) const {
        return UpgradeRules::IsAvailable(stackCapacity.size(), stackCapacityCost.size(), level);
    }
    // The most items the carried stack holds at a capacity level (the table's last entry past its end).
    int stackCapacityAt(int level) const { return UpgradeRules::ValueAt(stackCapacity, level); }
    // The price of the level after `level`: Globals::levelFactor x cost[level + 1].
    int magnetRadiusPrice(int level) const { return UpgradeRules::Price(magnetRadiusCost, level); }
    int characterSpeedPrice(int level) const { return UpgradeRules::Price(characterSpeedCost, level); }
    int stackCapacityPrice(int level) const { return UpgradeRules::Price(stackCapacityCost, level); }
};
