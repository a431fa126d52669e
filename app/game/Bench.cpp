/*
 * Measures the game's speed by letting the automatic player play a set number of frames at the
 * fixed step, with no window. Each pass of the loop times one frame from outside and copies the
 * engine's own phase times for it into one list per phase. After the run, summary reduces each
 * list to a few figures, and the whole result is printed as one JSON object.
 */
#include "app/game/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <vector>

#include "app/game/App.h"
#include "app/game/AutoPlayer.h"
#include "app/game/Session.h"
#include "core/Globals.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy because it sorts, which leaves the caller's frame order alone. An empty list
// gives JSON null rather than zeros that would look like measurements.
nlohmann::json summary(std::vector<double> us) {
    if (us.empty()) return nullptr;
    std::sort(us.begin(), us.end());
    // Picks the nearest rank without interpolating: of 100 samples the median is us[50] and p99 is
    // us[98]. In runs of up to about 500 frames, p999 is simply the maximum.
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size() - 1) + 0.5))]; };
    double sum = 0;
    for (double u : us) sum += u;
    return {{"median", at(0.5)}, {"p99", at(0.99)}, {"p999", at(0.999)}, {"max", us.back()}, {"mean", sum / double(us.size())}};
}

// On Linux ru_maxrss is in KiB and is the peak over the process's whole life, so it includes
// loading as well as the frames.
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int runBench(const BenchOptions& o) {
    // The startup time counts from here, so it includes the data check and the first scene's load,
    // but nothing the process did earlier.
    auto processStart = Clock::now();
    GameSession session(o.dataDir.empty() ? defaultDataDir() : o.dataDir);
    DataReport report;
    if (!session.validateData(report)) {
        std::fprintf(stderr, "%s", report.text().c_str());
        return 2;
    }
    session.openSave("");
    session.seed(o.seed);
    Engine& e = session.engine;
    if (!e.loadSceneNow(kStartupScene)) return 2;
    std::unique_ptr<FramePlayer> player = makeAutoPlayer(session, "");
    e.measurePhases = true;

    std::vector<double> total, firstFrame, physics, bullet, frameHooks, sequences, after, destroy;
    // Stays -1 in the report if the run ends before the start button is seen.
    double startupMs = -1;
    size_t maxObjects = 0, maxBodies = 0;
    int levelAtStart = Globals::currentLevel;
    auto runStart = Clock::now();
    for (long f = 0; f < o.frames; ++f) {
        // The player's decision is made before t0 is taken, so its cost stays out of the frame's
        // time.
        player->beforeFrame();
        auto t0 = Clock::now();
        session.frame();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        const Engine::PhaseTimes& p = e.lastPhaseTimes;
        total.push_back(us);
        // Phase times come in nanoseconds and are stored in microseconds, the unit of total:
        // 2500000 becomes 2500.
        firstFrame.push_back(p.firstFrame / 1000.0);
        physics.push_back(p.physics / 1000.0);
        frameHooks.push_back(p.frame / 1000.0);
        sequences.push_back(p.sequences / 1000.0);
        after.push_back(p.after / 1000.0);
        destroy.push_back(p.destroy / 1000.0);
        if (Scene* s = e.scene()) {
            maxObjects = std::max(maxObjects, s->objectCount());
            // A scene without a PhysicsWorld adds no sample, so this list can be shorter than the
            // others.
            if (auto* pw = s->findSystem<PhysicsWorld>()) bullet.push_back(pw->lastStep().bulletUs);
            // The first frame the player can act in: the main scene's start button is up.
            if (startupMs < 0 && s->name() == "MainScene" && autoPlayerActivity(*player) == "start")
                startupMs = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
        }
    }
    double realSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    // Bodies are counted once, in the scene the run ended in, while maxObjects is the highest
    // count seen after any frame.
    size_t bodies = 0;
    if (Scene* s = e.scene())
        for (Component* c : s->components())
            if (c && dynamic_cast<Rigidbody*>(c)) ++bodies;
    maxBodies = bodies;

    double physicsSum = 0, bulletSum = 0;
    for (double v : physics) physicsSum += v;
    for (double v : bullet) bulletSum += v;
    // The physics ratio compares summed times: 3000 us of physics phase over 2000 us inside Bullet
    // gives 1.5. It is 0 when no Bullet time was recorded, which avoids a division by zero.
    nlohmann::json out = {
        {"frames", o.frames},
        {"seed", o.seed},
        {"frameUs", summary(total)},
        {"phasesUs", {{"firstFrame", summary(firstFrame)}, {"physics", summary(physics)}, {"frameHooks", summary(frameHooks)},
                      {"sequencesAndTweens", summary(sequences)}, {"afterAll", summary(after)}, {"destroyAndLoad", summary(destroy)}}},
        {"framesOver8ms", std::count_if(total.begin(), total.end(), [](double u) { return u > 8000; })},
        {"physicsLayerOverBullet", bulletSum > 0 ? physicsSum / bulletSum : 0.0},
        {"objects", maxObjects},
        {"bodies", maxBodies},
        {"peakRssMb", double(peakRssKb()) / 1024.0},
        {"simSecondsPerRealSecond", realSeconds > 0 ? e.time.unscaledTime / realSeconds : 0.0},
        {"startupMs", startupMs},
        {"levelsWon", Globals::currentLevel - levelAtStart},
        {"activity", autoPlayerActivity(*player)},
    };
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}
