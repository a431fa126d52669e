// The whole-game benchmark: the shipped level played headless by the automatic player for a fixed number
// of frames with a fixed seed, timed frame by frame and phase by phase. Prints one JSON object.
#pragma once
#include <string>

class DataLibrary;
class Scene;

struct BenchOptions {
    std::string dataDir;
    long frames = 20000;
    unsigned seed = 1;
    int content = 1;  // 1: the levels as shipped; N: about N times level 1's objects, in copies of each level's town
    bool bareBullet = false;    // also play the game's Bullet world again in a plain Bullet world: the yardstick
    bool holdToLevel1 = false;  // end the run when level 1 is won
};

int runBench(const BenchOptions& options);

// Heavier towns, written over the data in memory before anything loads: each level's own town and streets
// copied `copies` times into a grid round the original, out of the hole's reach so that play goes as before,
// and shown from the start; and under each copy, at the lower platform's height, as much landed junk as
// level 1 has lying at its fullest. False with a reason when the data is not laid out as expected.
bool heavierTown(DataLibrary& data, int copies, std::string& error);
// How many copies make `content` times level 1's objects (counted once the start screen is up, with none and
// with one copy); levelObjects gets level 1's count. -1 with a reason on failure.
int townCopiesFor(const std::string& dataDir, int content, double& levelObjects, std::string& error);

// Start-up figures, for the benchmark and the window: the first frame the player can act in is the one where
// the main scene's start screen is up (the clock and memory figures are platform/StartupTrace.h's).
bool mainSceneInteractive(const Scene& scene);
// The main scene has done its start: its game manager has had its first frame (the level is loaded, the
// loading panel covers the screen and the start screen comes after the design's wait of 0.2 s, which is
// game time and no work), or the start screen is already up.
bool mainSceneStarted(const Scene& scene);
