// The benchmark's own pieces: the heavier towns it plays and the plain-Bullet yardstick it measures the
// physics layer against.
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/BareBullet.h"
#include "app/Bench.h"
#include "app/Session.h"
#include "platform/Asset.h"
#include "platform/Data.h"
#include "platform/physics/PhysicsWorld.h"
#include "autoplay_run.h"
#include "test_support.h"

namespace {

const nlohmann::json* childNamed(const nlohmann::json& o, const std::string& name) {
    if (!o.contains("children")) return nullptr;
    for (const nlohmann::json& c : o["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

}  // namespace

// Every level is played with copies of its own town, not only the first: a town is held to its own level.
TEST(Bench, EveryLevelGetsCopiesOfItsOwnTown) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    std::string error;
    ASSERT_TRUE(heavierTown(*session.engine.data, 2, error)) << error;
    for (int k : {1, 2, 3, 10}) {
        DataReport report;
        const std::string path = "templates/levels/level" + std::to_string(k) + ".json";
        const Template* t = session.engine.data->templ(path, report);
        ASSERT_TRUE(t) << path;
        const nlohmann::json* town = childNamed(t->root, "Town");
        ASSERT_TRUE(town) << path;
        for (const char* name : {"Town2", "Town3", "Streets2", "Streets3", "Junk2", "Junk3"})
            EXPECT_TRUE(childNamed(t->root, name)) << path << " has no " << name;
        EXPECT_FALSE(childNamed(t->root, "Town4")) << path;
        const nlohmann::json* copy = childNamed(t->root, "Town2");
        ASSERT_TRUE(copy);
        EXPECT_EQ((*copy)["children"].size(), (*town)["children"].size()) << path << ": a copy of its own town";
    }
}

// The plain world follows the game's through a played level (junk landing, bodies let go and taken up,
// colliders coming and going, a scene load): after every step it holds the same overlapping pairs, and it
// steps as often as the game's world.
TEST(Bench, BareBulletReplayHoldsTheGamesPairsStepForStep) {
    AutoPlayerRun run(AutoPlayerRun::kStartLater);
    ASSERT_TRUE(run.start(3));
    Engine& e = run.session.engine;
    BareBulletReplay bare;
    bare.compareEvery = 1;
    struct Watching {  // the watcher goes with the test however it ends
        explicit Watching(BareBulletReplay* b) { PhysicsWorld::stepWatcher = b; }
        ~Watching() { PhysicsWorld::stepWatcher = nullptr; }
    } watching(&bare);
    long earlierScenes = 0, thisScene = 0;  // the game's steps
    uint64_t scene = e.sceneSerial();
    for (int f = 0; f < 1500; ++f) {
        run.frame();
        if (e.sceneSerial() != scene) {
            earlierScenes += thisScene;
            thisScene = 0;
            scene = e.sceneSerial();
        }
        if (Scene* s = e.scene())
            if (auto* pw = s->findSystem<PhysicsWorld>()) thisScene = pw->totals().steps;
    }
    const BareBulletReplay::Figures& b = bare.figures();
    EXPECT_EQ(b.steps, earlierScenes + thisScene);
    EXPECT_GT(b.steps, 1000);
    EXPECT_EQ(b.listsCompared, b.steps);
    EXPECT_EQ(b.listsDiffering, 0) << b.pairsOnlyInGame << " pairs only in the game's world, " << b.pairsOnlyInBare << " only in the plain one";
    EXPECT_GT(b.gamePairs / double(b.steps), 50.0) << "the town's pairs are there";
    EXPECT_GT(b.bareUs, 0.0);
}
