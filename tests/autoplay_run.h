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

    AutoPlayerRun() {
        DataReport report;
        EXPECT_TRUE(session.validateData(report, kStartupScene)) << report.text();
        EXPECT_TRUE(session.openSave(""));
        session.seed(1);
        EXPECT_TRUE(session.engine.loadSceneNow(kStartupScene));
        player = makeAutoPlayer(session, "");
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
