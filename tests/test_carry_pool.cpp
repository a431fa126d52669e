// The object pool's lending order, the spawners and the generator that draw on it, and the stand-alone
// stack component: its spring follow, axis snap, turning, scale wave, keys and drop flight.
#include <gtest/gtest.h>

#include <cmath>

#include "test_held.h"
#include "app/Harness.h"
#include "carry/ObjectGenerator.h"
#include "carry/ObjectPool.h"
#include "carry/Spawner.h"
#include "carry/Stack.h"
#include "carry/StackObject.h"
#include "platform/physics/Rigidbody.h"

namespace {

// Exercises pooled objects by loading small JSON scenes into a harness, advancing frames by hand
// and reading component state directly. PoolTest writes the templates first, since the scenes name
// them by path. StackTest builds on that fixture, so its columns borrow from the same kind of pool
// and waiting() can show what came back. Pointers to pooled copies are taken from the queue before
// they are lent, because a lent copy leaves the queue. Timed checks stop a little before or after
// the moment they test.
const char* kCube = R"({"name": "Cube", "components": [{"type": "StackObject"}]})";
const char* kBall = R"({"name": "Ball", "components": [{"type": "StackObject"}]})";

struct PoolTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.putFile("templates/cube.json", kCube);
        h.putFile("templates/ball.json", kBall);
    }
    // Looked up on each call, so a test that loads several scenes reads the current pool.
    ObjectPool* pool() { return ObjectPool::Instance(); }
    // The pool's queue as it stands, oldest first.
    std::vector<GameObject*> waiting(int type) {
        std::vector<GameObject*> out;
        // Entries are copied out as raw pointers without taking anything from the queue. An entry
        // whose object has been destroyed is not filtered out here.
        for (auto& r : pool()->pools[size_t(type)].pooledObjects) out.push_back(r.get());
        return out;
    }
};

TEST_F(PoolTest, LendsInCreationOrderTakesBackToTheEndAndNeverGrows) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Pools", "components": [{"type": "ObjectPool",
        "poolPrefabs": [{"template": "templates/cube.json"}, {"template": "templates/ball.json"}], "poolSizes": [3, 1]}]}]})"));
    ASSERT_EQ(pool()->pools.size(), 2u);
    std::vector<GameObject*> made = waiting(0);
    ASSERT_EQ(made.size(), 3u);
    // Copies start inactive, and each carries its pool's index as its id: 0 for the cubes, 1 for
    // the ball.
    for (GameObject* o : made) {
        EXPECT_FALSE(o->activeSelf());
        EXPECT_EQ(o->GetComponent<StackObject>()->id, 0);
    }
    GameObject* ball = waiting(1).at(0);
    EXPECT_EQ(ball->GetComponent<StackObject>()->id, 1);

    GameObject* a = pool()->GetPoolObject(0);
    GameObject* b = pool()->GetPoolObject(0);
    EXPECT_EQ(a, made[0]);
    EXPECT_EQ(b, made[1]);
    EXPECT_TRUE(a->activeSelf());
    // The queue now goes from [made[2]] to [made[2], a], which fixes the order of the next two
    // loans.
    EXPECT_EQ(pool()->killPoolObject(0, a), a);
    EXPECT_FALSE(a->activeSelf());
    // The one handed back waits behind the one that was already waiting.
    EXPECT_EQ(pool()->GetPoolObject(0), made[2]);
    EXPECT_EQ(pool()->GetPoolObject(0), a);
    EXPECT_EQ(pool()->GetPoolObject(0), nullptr);  // empty: nothing, and no new copy
    // Pools itself, three cubes and one ball make five; a pool that grew on the empty request
    // would make it six.
    EXPECT_EQ(h.scene().objectCount(), 5u);

    // Filed under the type it is given; its own tag is not rewritten.
    GameObject* lentBall = pool()->GetPoolObject(1);
    EXPECT_EQ(pool()->killPoolObject(0, lentBall), lentBall);
    EXPECT_EQ(lentBall->GetComponent<StackObject>()->id, 1);
    // The only ball went to pool 0, so pool 1 stays dry and pool 0 lends the ball next.
    EXPECT_EQ(pool()->GetPoolObject(1), nullptr);
    EXPECT_EQ(pool()->GetPoolObject(0), lentBall);

    // No such pool: nothing, and the object is left alone.
    EXPECT_EQ(pool()->GetPoolObject(2), nullptr);
    EXPECT_EQ(pool()->GetPoolObject(-1), nullptr);
    // b is still on loan and active here, so a refused return that switched it off would show in
    // the next check.
    EXPECT_EQ(pool()->killPoolObject(2, b), nullptr);
    EXPECT_TRUE(b->activeSelf());
}

TEST_F(PoolTest, AWaitingCopyDestroyedElsewhereIsPassedOver) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Pools", "components": [{"type": "ObjectPool",
        "poolPrefabs": [{"template": "templates/cube.json"}], "poolSizes": [2]}]}]})"));
    std::vector<GameObject*> made = waiting(0);
    // Destroys the front of the queue; after the step the pool has to get past that entry to reach
    // made[1].
    Destroy(made[0]);
    h.step();
    EXPECT_EQ(pool()->GetPoolObject(0), made[1]);
    EXPECT_EQ(pool()->GetPoolObject(0), nullptr);
}

TEST_F(PoolTest, APoolWithCopiesButNoTemplateIsRefused) {
    DataReport r;
    // Two sizes against one template: pool 1 asks for 4 copies and has nothing to copy, so the
    // whole load fails.
    EXPECT_FALSE(h.loadSceneJson(R"({"objects": [{"name": "Pools", "components": [{"type": "ObjectPool",
        "poolPrefabs": [{"template": "templates/cube.json"}], "poolSizes": [2, 4]}]}]})", &r));
    // An assertion rather than an expectation, because the next check indexes errors()[0].
    ASSERT_EQ(r.errors().size(), 1u) << r.text();
    EXPECT_NE(r.errors()[0].line().find("ObjectPool.poolPrefabs: pool 1 makes 4 copies but names no template"), std::string::npos)
        << r.text();
}

TEST_F(PoolTest, TwoSpawnersTakeTurnsOverPoolsZeroAndOneAndStopWhenDry) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Pools", "components": [{"type": "ObjectPool",
            "poolPrefabs": [{"template": "templates/cube.json"}, {"template": "templates/ball.json"}], "poolSizes": [2, 2]}]},
        {"name": "A", "components": [{"type": "Spawner", "spawnInterval": 1}]},
        {"name": "B", "components": [{"type": "Spawner", "spawnInterval": 1}]}]})"));
    // Moves the copies off the origin, so that finding a cube at zero later proves the spawner
    // placed it there.
    for (GameObject* o : waiting(0)) o->transform.setPosition({5, 5, 5});
    for (GameObject* o : waiting(1)) o->transform.setPosition({5, 5, 5});
    // Taken before the first step, as both queues are empty once the spawners have borrowed from
    // them.
    std::vector<GameObject*> cubes = waiting(0), balls = waiting(1);
    Spawner* a = h.at("/A").GetComponent<Spawner>();
    Spawner* b = h.at("/B").GetComponent<Spawner>();

    h.step();  // both take from pool 0
    EXPECT_TRUE(waiting(0).empty());
    EXPECT_EQ(waiting(1).size(), 2u);
    for (GameObject* c : cubes) {
        EXPECT_TRUE(c->activeSelf());
        EXPECT_EQ(c->transform.position(), glm::vec3(0.0f));
    }
    // The interval is 1 s; the extra 0.05 s carries the run past the boundary, so the second turn
    // has surely happened.
    h.stepSeconds(1.05);  // both take from pool 1
    EXPECT_TRUE(waiting(1).empty());
    for (GameObject* c : balls) EXPECT_TRUE(c->activeSelf());
    // Emptying pool 1 does not end the sequences. They end on the next turn, when a request comes
    // back with nothing.
    EXPECT_EQ(a->runningSequences(), 1u);
    EXPECT_EQ(b->runningSequences(), 1u);
    h.stepSeconds(1.05);  // pool 0 is dry: both end for good
    EXPECT_EQ(a->runningSequences(), 0u);
    EXPECT_EQ(b->runningSequences(), 0u);
    // Gives pool 0 something to lend again. Two seconds is longer than the interval, so a spawner
    // still running would have activated the cube.
    pool()->killPoolObject(0, cubes[0]);
    h.stepSeconds(2.0);
    EXPECT_FALSE(cubes[0]->activeSelf());
}

TEST_F(PoolTest, GeneratorDropsOnePerFrameUnderItselfAndReleasesThem) {
    // The template is kinematic, so a crate found non-kinematic later shows that the release
    // changed it.
    h.putFile("templates/crate.json", R"({"name": "Crate", "components": [{"type": "Rigidbody", "isKinematic": true}]})");
    // Besides the working generator there is one with a count of 0 and one with a count of 4 but
    // no templates; neither may produce anything.
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Gen", "position": [3, 4, 5], "components": [{"type": "ObjectGenerator", "objCount": 3,
            "objects": [{"template": "templates/crate.json"}, {"template": "templates/crate.json"}]}]},
        {"name": "None", "components": [{"type": "ObjectGenerator", "objCount": 0, "objects": [{"template": "templates/crate.json"}]}]},
        {"name": "Empty", "components": [{"type": "ObjectGenerator", "objCount": 4}]}]})"));
    GameObject* gen = h.find("/Gen");
    h.step();  // first frame: the first crate appears at the generator, not yet released
    ASSERT_EQ(gen->transform.childCount(), 0u);
    // Already includes the first crate, which exists but is not yet a child of the generator.
    size_t before = h.scene().objectCount();
    h.step();
    EXPECT_EQ(gen->transform.childCount(), 1u);
    EXPECT_EQ(h.scene().objectCount(), before + 1);  // the next one is made in the frame the last is released
    // Crate 2 is released and crate 3 made in the first of these frames, crate 3 is released in
    // the second, and the third frame would expose a surplus crate.
    h.step(3);
    ASSERT_EQ(gen->transform.childCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        GameObject* c = gen->child(i);
        glm::vec3 p = c->transform.localPosition();
        // The drop spot varies, so only its range is checked: half a unit either way in x and z,
        // and 0.5 to 2.5 up.
        EXPECT_TRUE(std::abs(p.x) <= 0.5f && p.y >= 0.5f && p.y <= 2.5f && std::abs(p.z) <= 0.5f);
        Rigidbody* rb = c->GetComponent<Rigidbody>();
        EXPECT_FALSE(rb->isKinematic());
        EXPECT_FLOAT_EQ(rb->drag(), 10.0f);
    }
    EXPECT_EQ(h.at("/None").transform.childCount(), 0u);
    EXPECT_EQ(h.at("/Empty").transform.childCount(), 0u);
    EXPECT_EQ(h.scene().objectCount(), 6u);  // three generators and three crates
}

// ---------------------------------------------------------------------------------------------------------
// The stand-alone stack

struct StackTest : PoolTest {
    Held<Stack> stack{"stack"};
    // Builds a pool of five cubes and a column at height 1 whose stack point, a child 3 up, sits
    // at world height 4. The wave settings are fixed so that pulse times can be worked out by
    // hand. It may be called more than once in a test.
    void load(const std::string& axis, float distance, int first, float turnSpeed = 100) {
        std::string scene = R"({"objects": [
            {"name": "Pools", "components": [{"type": "ObjectPool", "poolPrefabs": [{"template": "templates/cube.json"}], "poolSizes": [5]}]},
            {"name": "Column", "position": [0, 1, 0], "components": [{"type": "Stack", "stackPoint": {"ref": "Column/Point"},
                "firstStackAmount": )" + std::to_string(first) + R"(, "stackDistance": )" + std::to_string(distance) +
                            R"(, "StackAx": ")" + axis + R"(", "turnSpeed": )" + std::to_string(turnSpeed) +
                            R"(, "scaleRatio": 2, "scaleFrequency": 1, "scaleDamping": 10}],
              "children": [{"name": "Point", "position": [0, 3, 0]}]}]})";
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(h.loadSceneJson(scene));
        // Set again on each load, since the previous scene's Stack is gone.
        stack = h.first<Stack>();
    }
};

TEST_F(StackTest, ColumnSettlesOneSpacingFromEachLeaderAlongItsAxis) {
    struct Case { const char* axis; glm::vec3 dir; };
    // An r in front of the axis letter reverses the direction.
    for (Case c : {Case{"Y", {0, 1, 0}}, Case{"rY", {0, -1, 0}}, Case{"X", {1, 0, 0}}, Case{"rZ", {0, 0, -1}}}) {
        load(c.axis, 1.0f, 3);
        EXPECT_EQ(stack->stackDirection, c.dir) << c.axis;
        h.step();
        ASSERT_EQ(stack->stackObjects.size(), 3u);
        h.stepSeconds(3.0);
        // The column is the first leader, then each object leads the next. With Y and a spacing of
        // 1 the cubes rest at heights 2, 3 and 4; with rY at 0, -1 and -2.
        glm::vec3 leader = h.at("/Column").transform.position();
        for (auto& o : stack->stackObjects) {
            glm::vec3 p = o->transform.position();
            EXPECT_NEAR(glm::distance(p, leader + c.dir), 0.0f, 1e-3f) << c.axis;
            leader = p;
        }
    }
}

TEST_F(StackTest, FollowSpeedDoublesBeyondHalfAUnitAndTurnRateBeyondTenDegrees) {
    // No spacing and no starting objects, so the follower's target is the leader's own position.
    // The turn speed is 1 to keep a step small: at the default 100 the 20 degree case would ask
    // for 80 degrees in one step.
    load("Y", 0.0f, 0, 1.0f);
    GameObject* leader = h.find("/Column");
    GameObject* follower = h.scene().createObject("F");
    const float dt = 0.02f, rate = stack->oscillationHalfLife;
    struct Move { float gap, unitsPerSecond; };
    // The step is proportional to the gap: 0.4 closes at 0.4 x rate, while 0.6 is past the half
    // unit and closes at 2 x 0.6 = 1.2 x rate.
    for (Move m : {Move{0.4f, 0.4f * rate}, Move{0.6f, 1.2f * rate}}) {
        follower->transform.setPosition(leader->transform.position() + glm::vec3(m.gap, 0, 0));
        // Rotation is matched here, and position in the turning cases below, so that each loop
        // measures one effect alone.
        follower->transform.setRotation(leader->transform.rotation());
        stack->followObj(leader->transform, follower->transform, dt);
        float moved = m.gap - glm::distance(follower->transform.position(), leader->transform.position());
        EXPECT_NEAR(moved / dt, m.unitsPerSecond, 1e-3f) << m.gap;
    }
    struct Turn { float degrees, degreesPerSecond; };
    // 20 degrees is past the limit and turns at 2 x 20; exactly 10 is not, and stays at the single
    // rate.
    for (Turn t : {Turn{20, 40 * stack->turnSpeed}, Turn{10, 10 * stack->turnSpeed}}) {
        follower->transform.setPosition(leader->transform.position());
        follower->transform.setRotation(leader->transform.rotation() * quatFromEuler({0, t.degrees, 0}));
        stack->followObj(leader->transform, follower->transform, dt);
        // Measures the angle still left between the two rotations, so the difference from the
        // start is what this one step turned.
        float turned = t.degrees - glm::degrees(glm::angle(glm::inverse(leader->transform.rotation()) * follower->transform.rotation()));
        EXPECT_NEAR(turned / dt, t.degreesPerSecond, 0.05f) << t.degrees;
    }
}

TEST_F(StackTest, SpaceAddsAtTheStackPointAndStartsAWaveFromTheNewTop) {
    load("Y", 1.0f, 2);
    h.step();
    h.stepSeconds(1.0);
    h.key("Space");
    h.step();
    ASSERT_EQ(stack->stackObjects.size(), 3u);
    auto scale = [&](int i) { return stack->stackObjects[size_t(i)]->transform.localScale().x; };
    EXPECT_GT(scale(2), 1.0f);  // the new top pulses at once
    EXPECT_EQ(scale(1), 1.0f);
    EXPECT_EQ(scale(0), 1.0f);
    // The wave moves down one index each 0.1 s: index 1 starts at 0.1 s and index 0 at 0.2 s.
    h.stepSeconds(0.11);
    EXPECT_GT(scale(1), 1.0f);
    EXPECT_EQ(scale(0), 1.0f);
    h.stepSeconds(0.1);
    EXPECT_GT(scale(0), 1.0f);
    // A pulse lasts about 0.31 s, so the last one, begun at 0.2 s, is over by about 0.51 s; the
    // clock now stands near 0.71 s.
    h.stepSeconds(0.5);  // each pulse lasts pi / scaleDamping s and rests at 1
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scale(i), 1.0f);
}

TEST_F(StackTest, DroppedTopFliesHomeAtFiftyUnitsASecondAndDOnAnEmptyColumnDoesNothing) {
    load("Y", 1.0f, 1);
    h.step();
    Ref<GameObject> top = stack->stackObjects[0].get();
    glm::vec3 home = h.at("/Column/Point").transform.position();
    // Puts the cube a known 10 units from home, a flight of 10 / 50 = 0.2 s.
    top->transform.setPosition(home + glm::vec3(10, 0, 0));
    stack->dropObject();  // leaves the column at once and makes its first step of one frame
    EXPECT_TRUE(stack->stackObjects.empty());
    // One frame of 1/60 s covers 0.83 units, leaving about 9.17.
    EXPECT_NEAR(glm::distance(top->transform.position(), home), 10.0f - 50.0f / 60.0f, 1e-3f);
    // Stops 0.05 s short of the flight time, and the next wait goes 0.05 s beyond it.
    h.stepSeconds(10.0 / 50.0 - 0.05);
    EXPECT_TRUE(top->activeSelf());
    h.stepSeconds(0.1);
    EXPECT_FALSE(top->activeSelf());  // home: back in its pool
    EXPECT_EQ(waiting(0).back(), top.get());

    size_t inPool = waiting(0).size();
    h.key("D");
    h.step();
    EXPECT_TRUE(stack->stackObjects.empty());
    EXPECT_EQ(waiting(0).size(), inPool);
    // After the idle D press the column must still be able to borrow: one more in the column, one
    // fewer waiting.
    h.key("Space");
    h.step();
    EXPECT_EQ(stack->stackObjects.size(), 1u);
    EXPECT_EQ(waiting(0).size(), inPool - 1);
}

TEST_F(StackTest, AWaveSkipsObjectsThatNoLongerExist) {
    load("Y", 1.0f, 4);
    h.step();
    Ref<GameObject> bottom = stack->stackObjects[0].get();
    stack->throughlyScale();  // counts four; the top pulses at once
    // The loop relies on Destroy leaving stackObjects unchanged for now; if entries went at once,
    // the later indices would shift.
    for (int i = 1; i < 4; ++i) Destroy(stack->stackObjects[size_t(i)].get());
    // The wave keeps the count it started with, so the bottom cube still pulses at its original
    // 0.3 s although it is now the only one.
    h.stepSeconds(0.25);  // the wave passes over indices 2 and 1
    EXPECT_EQ(stack->stackObjects.size(), 1u);
    EXPECT_EQ(bottom->transform.localScale().x, 1.0f);
    h.stepSeconds(0.1);  // and reaches index 0 at 0.3 s
    EXPECT_GT(bottom->transform.localScale().x, 1.0f);
    h.stepSeconds(1.0);
    EXPECT_EQ(bottom->transform.localScale().x, 1.0f);
}

TEST_F(StackTest, AnEmptyPoolLeavesTheColumnAsItIs) {
    load("Y", 1.0f, 7);  // asks for seven from a pool of five
    h.step();
    // The two requests that cannot be met add no empty entries, and neither does the Space press
    // below.
    EXPECT_EQ(stack->stackObjects.size(), 5u);
    h.key("Space");
    h.step();
    EXPECT_EQ(stack->stackObjects.size(), 5u);
}

}  // namespace
