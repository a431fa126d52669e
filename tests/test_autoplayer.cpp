// The automatic player against the real game: it sees each new scene, even one that the allocator puts at
// the old one's address, and starts it with the finger up.
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/Session.h"
#include "autoplay_run.h"
#include "hole/HoleController.h"

namespace {

TEST(AutoPlayer, ANewSceneStartsWithTheFingerUpAndIsPlayedAfresh) {
    AutoPlayerRun run;
    Engine& e = run.session.engine;
    ASSERT_TRUE(run.playUntil([&] { return run.player->activity() == "hole" && e.input.pointerHeld; }, 60))
        << "never steered the hole; doing " << run.player->activity();

    // The scene is replaced between two frames, as a won level or a restart does, and here its hole is in
    // control from the start: the held finger must come up, and a fresh press steer the new hole.
    uint64_t serial = e.sceneSerial();
    ASSERT_TRUE(e.loadSceneNow("MainScene"));
    EXPECT_EQ(e.sceneSerial(), serial + 1);
    ASSERT_NE(HoleController::Instance(), nullptr);
    HoleController::Instance()->GameStart();
    run.player->beforeFrame();
    ASSERT_EQ(e.pendingInput().size(), 1u) << "its first look at the new scene lifts the finger and does nothing else";
    EXPECT_EQ(e.pendingInput()[0].kind, InputEvent::PointerUp);
    run.session.frame();
    EXPECT_FALSE(e.input.pointerHeld) << "the finger held over from the old scene";
    EXPECT_TRUE(run.playUntil([&] { return e.input.pointerDown; }, 1)) << "no fresh press for the new hole";
    EXPECT_FALSE(run.player->done()) << "a player told to play on has no goal to reach";
}

TEST(AutoPlayer, GoalsAreReadOrRefused) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    for (const char* bad : {"level:", "level:0", "level:x", "lose", "level:2x"}) EXPECT_EQ(makeAutoPlayer(session, bad), nullptr) << bad;
    auto p = makeAutoPlayer(session, "level:1");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->done()) << "level 1 is where the game starts";
    EXPECT_FALSE(makeAutoPlayer(session, "win")->done());
}

}  // namespace
