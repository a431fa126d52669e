// Globals: the process-wide state every component reads and writes directly. It outlives scene reloads (a
// restart or a new level); managers copy stored values in when they are created and write changes back.
#pragma once
#include <cstdint>

class Globals {
public:
    Globals() = delete;

    static inline int currentLevel = 1;         // level number shown to the player; mirrors "levelIndex"
    static inline int currentLevelIndex = 0;    // index into the level list; mirrors "level"
    static inline int LevelCount = 0;           // entries in the level list, set when the level loads
    static inline int moneyAmount = 0;          // mirrors "money"
    static inline int holeRadiusLevel = 0;      // the tier the hole can swallow: holeLevel / 3
    static inline int holeSpeedLevel = 0;       // index into the hole speed table; mirrors "holeSpeedLevel"
    static inline int holeTimeLevel = 0;        // index into the hole time table; mirrors "holeTimeLevel"
    static inline int magnetRadiusLevel = 0;    // mirrors "magnetRadiusLevel"
    static inline int characterSpeedLevel = 0;  // mirrors "characterSpeedLevel"
    static inline int stackCapacityLevel = 0;   // mirrors "stackCapacityLevel"
    static inline int maxBuildLevel = 0;        // highest building level finished in this process
    static inline int holeLevel = 0;            // hole radius level; mirrors "holeLevel"
    static inline int collectCounter = 0;       // junk slots produced so far; picks the next pattern digit
    static inline bool stackActive = false;     // the character phase is running: the magnet may collect
    static inline bool loadingPanelActive = true;  // the first loading screen of the process has not started
    static inline int levelFactor = 0;          // the current level's economy multiplier

    // Back to the values above, the state a fresh process starts with (tests and the soak run reset between
    // games with it). A field added here is added to reflectGlobals too, which reset() walks.
    static void reset();
    // Money changes go through here: the sum saturates at the 32-bit limits instead of overflowing.
    static int addClamped(int a, int b);
    static int derivedHoleRadiusLevel(int holeLevel) { return holeLevel / 3; }
};
