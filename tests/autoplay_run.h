// AutoPlayerRun: the shipped game from its start-up scene, played by the automatic player frame by frame,
// for tests that watch what happens along the way.
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/Session.h"

struct AutoPlayerRun {
    GameSession session{std::string(TWOFOLD_SOURCE_DIR) + "/data"};
    std::unique_ptr<FramePlayer> player;

    // Started at once with seed 1; AutoPlayerRun(kStartLater) waits for start(), so that a test may change
    // the data first.
    AutoPlayerRun() { EXPECT_TRUE(start(1)); }
    struct StartLater {};
    static constexpr StartLater kStartLater{};
    explicit AutoPlayerRun(StartLater) {}

    // The data checked, no save, the start-up scene loaded and the player ready; false (with the data's
    // faults printed) when the game would not start.
    bool start(uint32_t seed) {
        if (!dataReadyToStart(session, kStartupScene) || !session.openSave("")) return false;
        session.seed(seed);
        if (!session.engine.loadSceneNow(kStartupScene)) return false;
        player = makeAutoPlayer(session, "");
        return player != nullptr;
    }
    void frame() {
        player->beforeFrame();
        session.frame();
    }
    // Plays until `what` holds, at most `seconds` of game time; false when it never did.
    template <class F>
    bool playUntil(F what, double seconds) {
        double end = session.engine.time.time + seconds;
        while (session.engine.time.time < end) {
            frame();
            if (what()) return true;
        }
        return false;
    }
};
