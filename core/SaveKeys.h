// The keys of the persistent store, letter for letter, and the store as the game uses it: integers under
// string keys, 0 when missing, written at the moment they change.
#pragma once
#include <string>

namespace SaveKeys {
inline constexpr const char* money = "money";
inline constexpr const char* levelIndex = "levelIndex";  // the level NUMBER (1-based)
inline constexpr const char* level = "level";            // the level-list INDEX (0-based)
inline constexpr const char* gameopened = "gameopened";
inline constexpr const char* NextLevelActive = "NextLevelActive";
inline constexpr const char* saleLevel = "saleLevel";
inline constexpr const char* buildcount = "buildcount";
inline constexpr const char* magnetRadiusLevel = "magnetRadiusLevel";
inline constexpr const char* characterSpeedLevel = "characterSpeedLevel";
inline constexpr const char* stackCapacityLevel = "stackCapacityLevel";
inline constexpr const char* holeLevel = "holeLevel";
inline constexpr const char* holeSpeedLevel = "holeSpeedLevel";
inline constexpr const char* holeTimeLevel = "holeTimeLevel";

// Numbers that only grow stop at a stated maximum instead of wrapping round: the level number at
// kMaxLevelNumber (far past anything played, and short enough for the level label), every other count at
// kMaxCount. A stored value beyond its maximum is clamped where it is read, with one line.
inline constexpr int kMaxLevelNumber = 99999;
inline constexpr int kMaxCount = 999999999;
inline int countUp(int n, int max = kMaxCount) { return n >= max ? max : n + 1; }

// What a key may hold, for a save edited by hand (the inspector's "edit save"): the level number 0 to
// kMaxLevelNumber, the first-start and next-level flags 0 or 1, the other counts and levels 0 to kMaxCount;
// a key of its own (an environment object's) any 32-bit number.
struct KeyRange {
    double min, max;
};
KeyRange rangeOf(const std::string& key);

// Per environment object: "L" + tier + "env" + its index in its tier list ("L0env12").
inline std::string envKey(int tier, int index) { return "L" + std::to_string(tier) + "env" + std::to_string(index); }
}  // namespace SaveKeys

// The store of the running game (Engine::store). Reads of a missing key give 0.
namespace Prefs {
int GetInt(const std::string& key);
void SetInt(const std::string& key, int value);
bool HasKey(const std::string& key);
// A count that only grows: a stored value past max (an edited save) is clamped and stored back, with one line.
int GetCount(const std::string& key, int max = SaveKeys::kMaxCount);
void DeleteAll();
}  // namespace Prefs
