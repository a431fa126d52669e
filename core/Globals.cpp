#include "core/Globals.h"

#include <cstdint>
#include <limits>

void Globals::reset() {
    currentLevel = 1;
    currentLevelIndex = 0;
    LevelCount = 0;
    moneyAmount = 0;
    holeRadiusLevel = 0;
    holeSpeedLevel = 0;
    holeTimeLevel = 0;
    magnetRadiusLevel = 0;
    characterSpeedLevel = 0;
    stackCapacityLevel = 0;
    maxBuildLevel = 0;
    holeLevel = 0;
    collectCounter = 0;
    stackActive = false;
    loadingPanelActive = true;
    levelFactor = 0;
}

int Globals::addClamped(int a, int b) {
    int64_t s = int64_t(a) + int64_t(b);
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (s < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(s);
}
