// The steps every upgrade purchase shares, on both panels: the availability and money checks, paying through
// the game manager, and raising and storing the level.
#pragma once
#include <vector>

#include "core/Globals.h"
#include "upgrades/UpgradeRules.h"

namespace UpgradePurchase {

// Pays for the level after `level` through the game manager. Nothing happens, and false comes back, when
// that level is not for sale, the money does not reach its price, or there is no game manager to take it.
bool Pay(bool available, int price);

// The level stored under `key`, kept within a table of `tableLength` levels (see ClampStoredLevel).
int StoredLevel(const char* key, std::size_t tableLength);

// level + 1, in Globals and in the store under `key`.
void RaiseLevel(int& level, const char* key);

// The purchase's sound: the upgrade bought, or refused.
void Sounds(bool bought);

// Pay for, then raise, one upgrade: true when it was bought.
template <class V>
bool Buy(const std::vector<V>& values, const std::vector<int>& cost, int& level, const char* key) {
    if (!Pay(UpgradeRules::IsAvailable(values.size(), cost.size(), level), UpgradeRules::Price(cost, level))) {
        Sounds(false);
        return false;
    }
    RaiseLevel(level, key);
    Sounds(true);
    return true;
}

// A button is pressable while its next level is for sale and the money reaches the price.
template <class V>
bool Affordable(const std::vector<V>& values, const std::vector<int>& cost, int level) {
    return UpgradeRules::IsAvailable(values.size(), cost.size(), level) &&
           Globals::moneyAmount >= UpgradeRules::Price(cost, level);
}

// The medium pulse that follows every refresh of a panel's texts.
void MediumPulse();

}  // namespace UpgradePurchase
