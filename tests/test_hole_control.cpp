// The hole: joystick steering, speed, bounds and the return to the start; its size by level and the ground
// opening that follows it; the countdown.
#include <gtest/gtest.h>

#include <optional>

#include "test_held.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/UIManager.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/HoleTimer.h"
#include "platform/physics/Mesh.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextMesh.h"
#include "test_hole_town.h"

using namespace hole_town;

namespace {

struct HoleTest : ::testing::Test {
    std::optional<Harness> harness;
    Held<HoleController> hc{"hc"};
    Held<HoleManager> hm{"hm"};

    // A fresh game (one engine at a time): Globals back to a new process's.
    Harness& fresh() {
        harness.reset();
        return harness.emplace();
    }
    void start(json radius = {1.0}, json speed = {5, 6, 7}, json time = {20}, json extra = json::array()) {
        Harness& h = fresh();
        putHoleTable(h, radius, speed, time);
        ASSERT_TRUE(load(h, extra));
        h.step(2);
        hc = HoleController::Instance();
        hm = HoleManager::Instance();
        ASSERT_TRUE(hc && hm);
    }
    Harness& h() { return *harness; }
    Transform& body() const { return hm->transform(); }
};

TEST_F(HoleTest, TouchDownAndReleaseFramesDoNotMoveAndDragLengthDoesNotChangeSpeed) {
    start();
    hc->GameStart();
    const glm::vec3 p0 = hc->objPosition;
    EXPECT_FLOAT_EQ(p0.z, -5.0f);

    h().pointerDown(500, 500);
    h().step();
    EXPECT_TRUE(hc->press);
    EXPECT_EQ(hc->objPosition, p0);  // touch-down frame
    h().step();
    EXPECT_EQ(hc->objPosition, p0);  // held still on the centre: no direction

    h().pointerMove(505, 500);  // a 5 px drag
    h().step();
    const float shortStep = hc->objPosition.x - p0.x;
    EXPECT_NEAR(shortStep, 5.0f / 60.0f, 1e-5);
    h().pointerMove(1000, 500);  // a 500 px drag, same direction
    h().step();
    EXPECT_NEAR(hc->objPosition.x - p0.x, 2 * shortStep, 1e-5);
    EXPECT_EQ(body().position(), hc->objPosition);  // the body keeps up at the level's speed

    const glm::vec3 beforeRelease = hc->objPosition;
    h().pointerUp(1000, 500);
    h().step();
    EXPECT_FALSE(hc->press);
    EXPECT_EQ(hc->objPosition, beforeRelease);  // release frame
    EXPECT_EQ(hc->currentSwipe, glm::vec2(500, 0));  // the raw drag after a release

    // The next touch-down is a new centre: a finger put down further left and dragged right goes right.
    h().pointerDown(100, 500);
    h().step();
    h().pointerMove(120, 500);
    h().step();
    EXPECT_GT(hc->objPosition.x, beforeRelease.x);
}

// 5 % slower per radius step of the speed level's value, never below the level-0 speed; the body chases at
// the unreduced speed. A level beyond the table reads its last entry.
TEST_F(HoleTest, SpeedFollowsTheLevelsWithTheRadiusSlowDownAndItsFloor) {
    start({1.0}, {5, 6, 7});
    struct Case { int speedLevel, radiusLevel; float expected; };
    const Case cases[] = {{2, 4, 5.6f}, {2, 8, 5.0f}, {0, 0, 5.0f}, {1, 2, 5.4f}, {9, 0, 7.0f}, {-1, 0, 5.0f}};
    hc->GameStart();
    for (const Case& c : cases) {
        Globals::holeSpeedLevel = c.speedLevel;
        Globals::holeRadiusLevel = c.radiusLevel;
        EXPECT_NEAR(hc->holeSpeed(), c.expected, 1e-5) << c.speedLevel << "/" << c.radiusLevel;
        hm->HolePositionReset();
        h().pointerDown(540, 900);
        h().step();
        h().pointerMove(700, 900);
        h().step(30);
        EXPECT_NEAR(hc->objPosition.x, c.expected * 0.5f, 1e-3) << c.speedLevel << "/" << c.radiusLevel;
        EXPECT_EQ(body().position(), hc->objPosition);
        h().pointerUp(700, 900);
        h().step();
    }
}

TEST_F(HoleTest, TargetStaysInsideThePlatformShrunkByTheControllersScale) {
    start({1.0}, {20});
    h().stepSeconds(1.2);  // the radius tween has put the body's scale at 1
    ASSERT_FLOAT_EQ(hc->transform().localScale().x, 1.0f);
    hc->GameStart();
    h().pointerDown(540, 960);
    h().step();
    struct Leg { glm::vec2 pointer; float x, z; };
    const Leg legs[] = {{{1000, 960}, 17, -5}, {{0, 960}, -17, -5}, {{540, 1900}, -17, 8}, {{540, 0}, -17, -9}};
    for (const Leg& leg : legs) {
        h().pointerMove(leg.pointer.x, leg.pointer.y);
        h().stepSeconds(3);
        EXPECT_FLOAT_EQ(hc->objPosition.x, leg.x);
        EXPECT_FLOAT_EQ(hc->objPosition.z, leg.z);
        EXPECT_FLOAT_EQ(hc->objPosition.y, 0.0f);
    }
}

TEST_F(HoleTest, HoleGoesBackToItsStartTwoSecondsAfterControlEnds) {
    start();
    hc->GameStart();
    h().drag({540, 900}, {900, 900}, 0.5);
    const glm::vec3 away = body().position();
    ASSERT_GT(away.x, 1.0f);
    hc->HoleControlDeActive();
    h().drag({540, 900}, {100, 900}, 0.5);  // touches are ignored once control is off
    EXPECT_EQ(body().position(), away);
    h().stepSeconds(1.3);
    EXPECT_EQ(body().position(), away);
    h().stepSeconds(0.25);
    EXPECT_EQ(body().position(), glm::vec3(0, 0, -5));
    EXPECT_EQ(hc->objPosition, glm::vec3(0, 0, -5));
}

// The first play of a level gets hole control and the countdown from the Start notification; later runs
// only from the phase switch.
TEST_F(HoleTest, StartNotificationStartsTheHoleOnlyOnTheLevelsFirstPlay) {
    for (int gameopened : {0, 1}) {
        Harness& local = fresh();
        local.store.set(SaveKeys::gameopened, gameopened);
        putHoleTable(local, {1.0}, {5}, {20});
        ASSERT_TRUE(load(local, json::array({{{"name", "UI"}, {"components", {{{"type", "UIManager"}}}}}})));
        local.step(3);  // subjects register at their first frame, observers attach one frame later
        local.first<UIManager>()->StartLevelButton();
        local.drag({540, 900}, {900, 900}, 0.5);
        local.stepSeconds(1.1);
        HoleController* c = HoleController::Instance();
        if (gameopened == 0) {
            EXPECT_GT(c->objPosition.x, 1.0f);
            EXPECT_EQ(local.field("HoleTimer", "counterText.text"), "00:19");
        } else {
            EXPECT_FLOAT_EQ(c->objPosition.x, 0.0f);
            EXPECT_EQ(local.field("HoleTimer", "counterText.text"), "00:20");
        }
    }
}

TEST_F(HoleTest, AControllerMadeAfterAReloadRunsAloneAndIdle) {
    start();
    hc->GameStart();
    Ref<HoleController> old = hc;
    ASSERT_TRUE(load(h()));
    h().step(2);
    HoleController* fresh = HoleController::Instance();
    ASSERT_NE(fresh, old.get());
    ASSERT_EQ(HoleController::OnControl.size(), 1u);
    EXPECT_EQ(HoleController::OnControl[0].owner.get(), fresh);
    EXPECT_TRUE(HoleController::OnUpdate.empty());
    h().drag({540, 900}, {900, 900}, 0.5);
    EXPECT_FLOAT_EQ(fresh->objPosition.x, 0.0f);
}

// The radius grows out of nothing at level 0, and from the previous level's radius above, with an elastic
// overshoot, in 1 s; the ring ends at half the radius; the opening's rim follows the hole at that size.
TEST_F(HoleTest, RadiusAnimatesByLevelAndTheOpeningFollowsTheHole) {
    struct Case { int level; float from, to; };
    for (const Case& c : {Case{0, 0.0f, 1.0f}, Case{3, 2.0f, 2.5f}}) {
        Harness& local = fresh();
        Globals::holeLevel = c.level;
        putHoleTable(local, {1.0, 1.5, 2.0, 2.5}, {5}, {20});
        ASSERT_TRUE(load(local));
        local.step();
        HoleManager* m = HoleManager::Instance();
        EXPECT_LT(std::fabs(m->holeSize - c.from), 0.2f * (c.to - c.from)) << c.level;  // just started
        float peak = 0;
        for (int i = 0; i < 70; ++i) {
            local.step();
            peak = std::max(peak, m->holeSize);
        }
        EXPECT_GT(peak, c.to) << "elastic overshoot";
        EXPECT_FLOAT_EQ(m->holeSize, c.to);
        EXPECT_FLOAT_EQ(m->holeCylinder->localScale().x, c.to);
        EXPECT_FLOAT_EQ(m->holeParticle->localScale().x, c.to * 0.5f);

        // The rim: the ground's opening ring, captured once, now around the hole at its start.
        const Mesh& ground = *m->_mesh;
        ASSERT_EQ(m->VerticesIndex.size(), ground.rimCount());
        const glm::vec3 centre = m->transform().position();
        for (size_t k = 0; k < m->VerticesIndex.size(); ++k) {
            glm::vec3 v = ground.vertices()[size_t(m->VerticesIndex[k])];
            EXPECT_NEAR(glm::distance(v, centre + m->offset[k] * c.to), 0.0f, 1e-4);
        }
        glm::vec3 opening;
        float radius = 0, surface = 0;
        ASSERT_TRUE(m->meshCollider->openingInWorld(opening, radius, surface));
        EXPECT_NEAR(opening.x, 0.0f, 1e-3);
        EXPECT_NEAR(opening.z, -5.0f, 1e-3);
        EXPECT_NEAR(radius, c.to, 0.05f);
    }
}

// The rim is placed again only when something it is placed from changed: a hole standing still leaves the
// ground's mesh (and what the renderer and the physics world made of it) as it was.
TEST_F(HoleTest, TheOpeningIsWrittenAgainOnlyWhenTheHoleMovesOrGrows) {
    start();
    h().stepSeconds(1.5);  // the radius animation has settled
    const Mesh& ground = *hm->_mesh;
    const uint64_t still = ground.version();
    h().step(3);
    EXPECT_EQ(ground.version(), still);

    auto rimAroundTheHole = [&] {
        const glm::vec3 centre = hm->transform().position();
        for (size_t k = 0; k < hm->VerticesIndex.size(); ++k)
            if (glm::distance(ground.vertices()[size_t(hm->VerticesIndex[k])], centre + hm->offset[k] * hm->holeSize) > 1e-4f)
                return false;
        return true;
    };
    body().setPosition(body().position() + glm::vec3(1.0f, 0.0f, 0.0f));
    h().step();
    EXPECT_GT(ground.version(), still);
    EXPECT_TRUE(rimAroundTheHole());
    glm::vec3 opening;
    float radius = 0, surface = 0;
    ASSERT_TRUE(hm->meshCollider->openingInWorld(opening, radius, surface));
    EXPECT_NEAR(opening.x, hm->transform().position().x, 1e-3);

    const uint64_t moved = ground.version();
    hm->holeSize *= 1.25f;
    h().step();
    EXPECT_GT(ground.version(), moved);
    EXPECT_TRUE(rimAroundTheHole());
}

// Levels a table does not hold (an old save, a shortened table) read the table's last entry.
TEST_F(HoleTest, LevelsBeyondTheTablesReadTheirLastEntry) {
    Harness& hh = fresh();
    Globals::holeLevel = 7;
    Globals::holeTimeLevel = 4;
    putHoleTable(hh, {1.0, 1.5, 2.0}, {5}, {15, 25});
    ASSERT_TRUE(load(hh));
    EXPECT_EQ(hh.field("HoleTimer", "counterText.text"), "00:25");
    hh.stepSeconds(1.2);
    EXPECT_FLOAT_EQ(HoleManager::Instance()->holeSize, 2.0f);
}

TEST_F(HoleTest, RimCaptureIncludesAVertexAtExactlyTheCaptureDistance) {
    fresh();
    putHoleTable(h(), {1.0}, {5}, {20});
    ASSERT_TRUE(load(h()));
    HoleManager* m = h().first<HoleManager>();
    const Mesh& ground = *m->meshFilter->sharedMesh();
    m->standartDistance = glm::distance(m->transform().position(), ground.vertices()[0]);
    h().step();
    ASSERT_FALSE(m->VerticesIndex.empty());
    EXPECT_EQ(m->VerticesIndex.front(), 0);
    EXPECT_LE(m->VerticesIndex.size(), ground.rimCount());
}

TEST_F(HoleTest, AHoleManagerWithoutItsBoingScaleIsRefused) {
    Harness& hh = fresh();
    putHoleTable(hh, {1.0}, {5}, {20});
    DataReport report;
    EXPECT_FALSE(hh.loadSceneJson(R"({"objects": [{"name": "Hole", "components": [{"type": "HoleManager"}]}]})", &report));
    ASSERT_EQ(report.errors().size(), 1u) << report.text();
    EXPECT_EQ(report.errors()[0].field, "boingScale");
}

// The countdown: one label per second, a colour pulse and a light haptic at 3, 2 and 1, then "00:00" for
// 0.1 s and the switch to the character phase (which stores "gameopened").
TEST_F(HoleTest, CountdownShowsEverySecondAndEndsThePhase) {
    struct Case { int time; std::vector<std::string> labels; int haptics; };
    const Case cases[] = {
        {3, {"00:03", "00:02", "00:01", "00:00"}, 3},
        {0, {"00:00"}, 0},
        {10, {"00:10", "00:09"}, 0},
    };
    for (const Case& c : cases) {
        Harness& local = fresh();
        putHoleTable(local, {1.0}, {5}, {c.time});
        json extra = json::array({{{"name", "Haptics"}, {"components", {{{"type", "VibratoManager"}, {"frequency", 0.2}}}}},
                                  {{"name", "Switch"}, {"components", {{{"type", "PlatformSwitchManager"}}}}}});
        ASSERT_TRUE(load(local, extra));
        local.step(2);
        HoleTimer* timer = local.first<HoleTimer>();
        EXPECT_EQ(local.field("HoleTimer", "counterText.text"), HoleTimer::CounterLabel(c.time));  // Initial
        timer->CounterStart();
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(local.field("HoleTimer", "counterText.text"), c.labels[i]) << c.time << " at " << i << " s";
            if (i + 1 == c.labels.size()) break;
            if (c.time == 3 && i == 0) {
                local.stepSeconds(0.5);  // the pulse peaks half way through its second
                EXPECT_NEAR(timer->counterText->color.g, 0.0f, 0.05f);
                local.stepSeconds(0.52);
                EXPECT_NEAR(timer->counterText->color.g, 1.0f, 0.15f);  // back, the next pulse just begun
            } else {
                local.stepSeconds(1.02);
            }
        }
        EXPECT_EQ(int(local.events("haptics").size()), c.haptics) << c.time;
        if (c.time == 10) continue;
        // "00:00" holds for 0.1 s, then the phase ends.
        EXPECT_EQ(local.store.get(SaveKeys::gameopened), 0) << c.time;
        local.stepSeconds(0.12);
        EXPECT_EQ(local.store.get(SaveKeys::gameopened), 1) << c.time;
    }
}

}  // namespace
