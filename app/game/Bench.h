// The whole-game benchmark: the shipped level played headless by the automatic player for a fixed number
// of frames with a fixed seed, timed frame by frame and phase by phase. Prints one JSON object.
#pragma once
#include <string>

struct BenchOptions {
    std::string dataDir;
    long frames = 20000;
    unsigned seed = 1;
};

int runBench(const BenchOptions& options);
