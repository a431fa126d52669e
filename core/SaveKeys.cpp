/*
 * Passes integer reads and writes through to the running engine's store and bounds what keys may
 * hold; with no store, reads give 0 and writes are dropped.
 */
#include "core/SaveKeys.h"

#include <cstdio>

#include "platform/Engine.h"
#include "platform/Store.h"

SaveKeys::KeyRange SaveKeys::rangeOf(const std::string& key) {
    if (key == levelIndex) return {0, double(kMaxLevelNumber)};
    if (key == gameopened || key == NextLevelActive) return {0, 1};
    for (const char* k : {money, level, saleLevel, buildcount, magnetRadiusLevel, characterSpeedLevel, stackCapacityLevel,
                          holeLevel, holeSpeedLevel, holeTimeLevel})
        if (key == k) return {0, double(kMaxCount)};
    // Keys matched by no test above land here, such as "L0env12" or "soundOff".
    return {-2147483648.0, 2147483647.0};
}

int Prefs::GetInt(const std::string& key) {
    Store* s = Engine::get().store;
    return s ? s->get(key) : 0;
}

void Prefs::SetInt(const std::string& key, int value) {
    if (Store* s = Engine::get().store) s->set(key, value);
}

bool Prefs::HasKey(const std::string& key) {
    Store* s = Engine::get().store;
    return s && s->has(key);
}

void Prefs::DeleteAll() {
    if (Store* s = Engine::get().store) s->clearAll();
}

int Prefs::GetCount(const std::string& key, int max) {
    int value = GetInt(key);
    // Only the upper end is checked: a stored -5 is returned as it is.
    if (value <= max) return value;
    std::fprintf(stderr, "stored \"%s\" = %d is above its maximum %d; using %d\n", key.c_str(), value, max, max);
    // Once the maximum is stored, the next read returns early and prints nothing.
    SetInt(key, max);
    return max;
}
