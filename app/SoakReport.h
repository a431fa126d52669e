// The soak report: headless runs with --soak-report S print one JSON line to stderr every S seconds of game
// time, one shortly after each scene load and one at the end, with what a leak would make grow: objects,
// handles, tweens, sequences, delayed calls, the class-wide handler lists, and the process's memory.
// tools/soak.py reads these lines.
#pragma once
#include <cstdint>
#include <string>

class GameSession;

class SoakReporter {
public:
    // everySeconds <= 0: off (nothing is printed and nothing is hooked).
    SoakReporter(GameSession& session, double everySeconds);
    void afterFrame();
    void finish();

private:
    void print(const char* kind);

    GameSession& session_;
    double every_;
    double nextAt_;
    long framesSinceLoad_ = -1;  // -1: no load waiting for its sample
    long loads_ = 0;
};

// Resident and peak resident memory of this process, in KiB (0 where /proc cannot be read).
struct MemoryUse {
    long rssKb = 0;
    long peakRssKb = 0;
};
MemoryUse currentMemoryUse();
