/*
 * Samples a running session so that its counts can be compared over time. The constructor hooks
 * the engine's scene-load callback, which only arms a countdown; afterFrame advances that
 * countdown and the timed schedule, and finish adds the closing sample. They all report through
 * print, which reads the counts at that moment.
 */
#include "app/SoakReport.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Session.h"
#include "character/CameraFollower.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "hole/HoleController.h"
#include "platform/Object.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"

namespace {
// The level's own objects are made at the first frame after a load and settle a few frames later; counts
// taken at the same moment of every load compare like with like.
constexpr long kFramesAfterLoad = 10;
}  // namespace

MemoryUse currentMemoryUse() {
    MemoryUse use;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Both labels are six characters long, so substr(6) leaves the number; stol skips the
        // padding and stops at the unit: "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) use.rssKb = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0) use.peakRssKb = std::stol(line.substr(6));
    }
    return use;
}

SoakReporter::SoakReporter(GameSession& session, double everySeconds)
    : session_(session), every_(everySeconds), nextAt_(everySeconds) {
    if (every_ <= 0) return;
    // The callback set earlier is kept and run first, so hooking in does not silence it. The
    // lambda holds this, so the reporter must outlive the session's scene loads.
    auto previous = session_.engine.onSceneLoaded;
    session_.engine.onSceneLoaded = [this, previous](Scene& scene) {
        if (previous) previous(scene);
        ++loads_;
        framesSinceLoad_ = 0;
    };
}

void SoakReporter::afterFrame() {
    if (every_ <= 0) return;
    // The eleventh call after a load prints, then -1 disarms the counter. Another load before that
    // restarts it, so two quick loads give one line while loads_ rises by two.
    if (framesSinceLoad_ >= 0 && ++framesSinceLoad_ > kFramesAfterLoad) {
        framesSinceLoad_ = -1;
        print("load");
    }
    // A long step gives one line, not several: with every_ at 5 and nextAt_ at 5, a time of 17
    // moves nextAt_ to 20.
    if (session_.engine.time.time >= nextAt_) {
        while (nextAt_ <= session_.engine.time.time) nextAt_ += every_;
        print("tick");
    }
}

void SoakReporter::finish() {
    if (every_ > 0) print("end");
}

void SoakReporter::print(const char* kind) {
    Engine& e = session_.engine;
    Scene* scene = e.scene();
    MemoryUse memory = currentMemoryUse();
    nlohmann::json line = {
        {"soak", kind},
        {"time", e.time.time},
        {"frame", e.time.frameCount},
        {"level", Globals::currentLevel},
        {"levelIndex", Globals::currentLevelIndex},
        {"loads", loads_},
        {"scene", scene ? scene->name() : ""},
        {"objects", scene ? scene->objectCount() : 0},
        {"components", scene ? scene->components().size() : 0},
        {"handles", HandleTable::liveCount()},
        {"tweens", e.tweens().size()},
        {"sequenceSets", SequenceScheduler::instance().setCount()},
        {"delayedCalls", e.delayedCallCount()},
        {"handlers", HoleController::OnControl.size() + HoleController::OnUpdate.size() +
                         PlayerController::OnControl.size() + PlayerController::OnUpdate.size() +
                         CameraFollower::OnUpdate.size()},
        {"recordedCalls", session_.recorder.allEvents().size()},
        {"rssKb", memory.rssKb},
        {"peakRssKb", memory.peakRssKb},
    };
    std::fprintf(stderr, "%s\n", line.dump().c_str());
}
