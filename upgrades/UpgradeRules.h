// The two rules every upgrade panel applies to a table pair (values, base prices), and the clamp of a stored
// level to its table. Shared by both settings assets and both upgrade managers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct DataContext;
class DataReport;

namespace UpgradeRules {

// Level L can be bought while it is below the highest level, (length of the value table) - 1.
inline bool IsAvailable(std::size_t valueCount, int level) {
    return level >= 0 && static_cast<long long>(level) < static_cast<long long>(valueCount) - 1;
}

// The same, for a table pair whose price table might be too short (loading refuses such tables; this keeps a
// level without a price from ever being sold).
inline bool IsAvailable(std::size_t valueCount, std::size_t costCount, int level) {
    return IsAvailable(valueCount, level) && static_cast<std::size_t>(level) + 1 < costCount;
}

// Globals::levelFactor x cost[level + 1], saturating at the int limit. A price the table does not hold (a
// bad table that slipped past loading) reads as the int limit, which no wallet reaches.
int Price(const std::vector<int>& cost, int level);

// A stored level read back into a table of `valueCount` entries: kept within 0 .. valueCount - 1. A level
// outside (a tampered or stale save) is clamped with one line on stderr naming `key`.
int ClampStoredLevel(int level, std::size_t valueCount, const std::string& key);

// The value in use at a level, clamped into the table (0 for an empty table, which loading refuses).
template <class T>
T ValueAt(const std::vector<T>& values, int level) {
    if (values.empty()) return T{};
    if (level < 0) return values.front();
    if (static_cast<std::size_t>(level) >= values.size()) return values.back();
    return values[static_cast<std::size_t>(level)];
}

// The load-time check of one table pair: the value table needs its level-0 entry, and every level a price.
void ValidatePair(const DataContext& where, DataReport& report, const char* valuesName, std::size_t valueCount,
                  const char* costName, std::size_t costCount);

}  // namespace UpgradeRules
