/*
 * Prices the next upgrade level, pulls a stored level back into its table and reports table pairs
 * that cannot work.
 */
#include "upgrades/UpgradeRules.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/Globals.h"
#include "platform/Asset.h"

namespace UpgradeRules {

int Price(const std::vector<int>& cost, int level) {
    constexpr int kUnpayable = std::numeric_limits<int>::max();
    // With three prices, level 1 reads cost[2], while level 2 has no next price and gets the int
    // limit.
    if (level < -1 || static_cast<std::size_t>(level + 1) >= cost.size()) return kUnpayable;
    // Multiplied in 64 bits: a factor of 3 on 1,000,000,000 gives 3,000,000,000, past an int, and
    // is cut to the limit below.
    int64_t p = int64_t(Globals::levelFactor) * int64_t(cost[static_cast<std::size_t>(level + 1)]);
    if (p > kUnpayable) return kUnpayable;
    if (p < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(p);
}

int ClampStoredLevel(int level, std::size_t valueCount, const std::string& key) {
    // An empty table counts as highest level 0, since 0 - 1 would wrap around in size_t.
    int highest = valueCount == 0 ? 0 : int(valueCount - 1);
    if (level >= 0 && level <= highest) return level;
    int clamped = level < 0 ? 0 : highest;
    std::fprintf(stderr, "stored \"%s\" = %d is outside its upgrade table (0 to %d); using %d\n", key.c_str(), level,
                 highest, clamped);
    return clamped;
}

void ValidatePair(const DataContext& where, DataReport& report, const char* valuesName, std::size_t valueCount,
                  const char* costName, std::size_t costCount) {
    if (valueCount == 0)
        where.fail(report, valuesName, "is empty: an upgrade needs at least the value of its first level");
    // Only a shorter price table fails; extra prices pass.
    if (costCount < valueCount)
        where.fail(report, costName,
                   "has " + std::to_string(costCount) + " entries but " + valuesName + " has " +
                       std::to_string(valueCount) + ": every level needs a price");
}

}  // namespace UpgradeRules
