// Navigation: the mesh baked from marked colliders, an agent walking around an obstacle, destinations off
// the mesh, the stop flag, and the game moving the agent's object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "test_held.h"
#include "app/Harness.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/physics/NavMeshSurface.h"
#include "platform/physics/NavigationSystem.h"

namespace {

// A 40 x 40 m floor with its top at y = 0, a 6 m wall across the straight line from (0, 0, -5) to
// (0, 0, 5), and an agent at the first of those points.
struct NavFixture : ::testing::Test {
    Harness h;
    Held<GameObject> walker{"walker"};
    Held<NavMeshAgent> agent{"agent"};

    NavFixture() {
        h.loadSceneJson(R"({"objects": []})");
        block("Floor", {0, -0.5f, 0}, {40, 1, 40}, false);
        block("Wall", {0, 1, 0}, {6, 2, 1}, true);
        walker = scene().createObject("Walker");
        walker->transform.setLocalPosition({0, 0, -5});
        agent = walker->AddComponent<NavMeshAgent>();
        agent->radius = 0.4f;
        scene().makeLive(walker);
    }
    Scene& scene() { return h.scene(); }
    NavigationSystem& nav() { return scene().system<NavigationSystem>(); }
    GameObject* block(const std::string& name, glm::vec3 at, glm::vec3 size, bool obstacle) {
        GameObject* o = scene().createObject(name);
        o->transform.setLocalPosition(at);
        o->AddComponent<BoxCollider>()->size = size;
        o->AddComponent<NavMeshSurface>()->navObstacle = obstacle;
        scene().makeLive(o);
        return o;
    }
    glm::vec3 at() const { return walker->transform.position(); }
    void frames(int n) { h.step(n); }
};

using NavAgent = NavFixture;

TEST_F(NavAgent, WalksAroundTheWallToItsDestinationAtItsSpeed) {
    ASSERT_TRUE(agent->SetDestination({0, 0, 5}));
    EXPECT_GT(nav().buildInfo().polygons, 0);
    float widest = 0, fastest = 0, prevRemaining = 1e9f;
    bool throughWall = false, remainingFell = true;
    for (int f = 0; f < 8 * 60; ++f) {
        frames(1);
        glm::vec3 p = at();
        glm::vec3 v = agent->velocity();
        fastest = std::max(fastest, glm::length(glm::vec2(v.x, v.z)));
        if (std::abs(p.z) < 0.5f) widest = std::max(widest, std::abs(p.x));
        if (std::abs(p.x) < 3.0f && std::abs(p.z) < 0.5f) throughWall = true;
        if (f % 30 == 29 && !agent->pathPending()) {
            float r = agent->remainingDistance();
            if (r > prevRemaining + 0.05f) remainingFell = false;
            prevRemaining = r;
        }
    }
    EXPECT_LT(glm::distance(at(), glm::vec3(0, 0, 5)), 0.15f);
    EXPECT_NEAR(at().y, 0.0f, 0.06f) << "stands on the floor";
    EXPECT_FALSE(throughWall);
    EXPECT_GT(widest, 3.0f + 0.3f) << "kept its radius from the wall's end";
    EXPECT_GT(fastest, 0.9f * agent->speed);
    EXPECT_LT(fastest, agent->speed + 0.01f);
    EXPECT_TRUE(remainingFell);
    EXPECT_LT(agent->remainingDistance(), 0.15f);
    EXPECT_LT(glm::length(agent->velocity()), 0.1f) << "at rest when there";
    EXPECT_TRUE(agent->hasPath());
}

TEST_F(NavAgent, HeadsWhereItWalksAndReportsAVelocityAlongItsPath) {
    ASSERT_TRUE(agent->SetDestination({10, 0, -5}));  // open floor: straight along +x
    frames(60);
    glm::vec3 v = agent->velocity();
    EXPECT_GT(v.x, 0.9f * agent->speed);
    EXPECT_NEAR(v.z, 0.0f, 0.1f);
    EXPECT_NEAR(v.y, 0.0f, 0.05f);
    EXPECT_GT(walker->transform.forward().x, 0.99f) << "turned to face +x";
}

TEST_F(NavAgent, DestinationsOffTheMeshGoToTheNearestPointOrAreRefused) {
    // The mesh keeps the bake's agent radius (0.5 m) from the floor's edges and the wall.
    // Past the floor's edge: to the edge.
    ASSERT_TRUE(agent->SetDestination({0, 0, 26}));
    EXPECT_GT(agent->destination().z, 19.0f);
    EXPECT_LT(agent->destination().z, 19.5f);
    frames(10 * 60);
    EXPECT_LT(glm::distance(at(), agent->destination()), 0.3f);
    // Inside the wall: to the wall's side.
    ASSERT_TRUE(agent->SetDestination({0, 1, 0}));
    EXPECT_GT(std::abs(agent->destination().z), 0.5f + 0.4f);
    frames(10 * 60);
    EXPECT_LT(glm::distance(at(), agent->destination()), 0.3f);
    // Far from anything walkable: refused, and it carries on to the destination it had.
    ASSERT_TRUE(agent->SetDestination({0, 0, -15}));
    glm::vec3 kept = agent->destination();
    frames(1);
    EXPECT_FALSE(agent->SetDestination({500, 0, 500}));
    EXPECT_EQ(agent->destination(), kept);
    frames(10 * 60);
    EXPECT_LT(glm::distance(at(), kept), 0.15f);
}

TEST_F(NavAgent, StopFlagHaltsAndResumesAndTheGameMayMoveTheObject) {
    ASSERT_TRUE(agent->SetDestination({0, 0, 15}));
    frames(60);
    agent->isStopped = true;
    frames(60);
    glm::vec3 held = at();
    frames(60);
    EXPECT_LT(glm::distance(at(), held), 1e-3f) << "stopped";
    EXPECT_LT(glm::length(agent->velocity()), 1e-3f);
    agent->isStopped = false;
    frames(8 * 60);
    EXPECT_LT(glm::distance(at(), glm::vec3(0, 0, 15)), 0.15f) << "resumed";

    walker->transform.setLocalPosition({-10, 0, -10});  // the game puts the character elsewhere
    frames(1);
    EXPECT_LT(glm::distance(at(), glm::vec3(-10, 0, -10)), 0.2f);
    ASSERT_TRUE(agent->SetDestination({-10, 0, 0}));
    frames(5 * 60);
    EXPECT_LT(glm::distance(at(), glm::vec3(-10, 0, 0)), 0.15f);
}

TEST_F(NavAgent, ObstaclesAddedLaterAreWalkedAround) {
    ASSERT_TRUE(agent->SetDestination({10, 0, -5}));
    frames(2);
    block("Crate", {5, 1, -5}, {2, 2, 4}, true);
    std::vector<glm::vec3> corners;
    ASSERT_TRUE(nav().findPath({0, 0, -5}, {10, 0, -5}, corners));
    EXPECT_GT(corners.size(), 2u) << "the straight line is blocked now";
    bool inside = false;
    for (int f = 0; f < 8 * 60; ++f) {
        frames(1);
        glm::vec3 p = at();
        if (std::abs(p.x - 5) < 1 && std::abs(p.z + 5) < 2) inside = true;
    }
    EXPECT_FALSE(inside);
    EXPECT_LT(glm::distance(at(), glm::vec3(10, 0, -5)), 0.15f);
}

}  // namespace

namespace {

// A building put up where the agent stands (a site finished under the character's feet): the agent is set
// down just outside it and walks on, whether sent somewhere or moved step by step by the game.
TEST_F(NavAgent, AnObstacleRaisedOverTheAgentPutsItOutsideAndItWalksOn) {
    frames(2);
    block("Shop", {0, 1.5f, -5}, {3.8f, 3, 3.6f}, true);
    frames(2);
    glm::vec3 p = at();
    EXPECT_TRUE(std::abs(p.x) > 1.9f || std::abs(p.z + 5) > 1.8f) << "still inside at " << p.x << ", " << p.z;
    for (int f = 0; f < 3 * 60; ++f) {  // the joystick walks it towards -z, away from the shop
        walker->transform.setLocalPosition(at() + glm::vec3(0, 0, -6.0f / 60));
        frames(1);
    }
    EXPECT_LT(at().z, -10.0f);
}

}  // namespace

namespace {

// The mesh is baked in tiles: a building that comes, goes or has moved rebuilds only the tiles within its
// reach, and the mesh is then the very one a whole bake of the same ground and buildings gives.
struct Layout {
    std::vector<glm::vec3> shops;  // where each 4 x 3 x 4 m shop stands (its base centre)
};

std::vector<std::array<float, 9>> meshOf(NavigationSystem& nav) {
    std::vector<glm::vec3> t;
    nav.triangles(t);
    std::vector<std::array<float, 9>> out;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        out.push_back({t[i].x, t[i].y, t[i].z, t[i + 1].x, t[i + 1].y, t[i + 1].z, t[i + 2].x, t[i + 2].y, t[i + 2].z});
    std::sort(out.begin(), out.end());
    return out;
}

GameObject* shop(Scene& s, const std::string& name, glm::vec3 at) {
    GameObject* o = s.createObject(name);
    o->transform.setLocalPosition(at + glm::vec3(0, 1.5f, 0));
    o->AddComponent<BoxCollider>()->size = {4, 3, 4};
    o->AddComponent<NavMeshSurface>()->navObstacle = true;
    s.makeLive(o);
    return o;
}

std::string floorScene(const std::vector<glm::vec3>& shops = {}) {
    std::string j = R"({"objects": [{"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [40, 1, 40]}, {"type": "NavMeshSurface"}]})";
    for (glm::vec3 p : shops)
        j += R"(, {"name": "Shop", "position": [)" + std::to_string(p.x) + ", " + std::to_string(p.y + 1.5f) + ", " +
             std::to_string(p.z) + R"(], "components": [{"type": "BoxCollider", "size": [4, 3, 4]},
             {"type": "NavMeshSurface", "navObstacle": true}]})";
    return j + "]}";
}

// The mesh of a whole bake of the floor with these shops standing from the start.
std::vector<std::array<float, 9>> wholeBake(const std::vector<glm::vec3>& shops) {
    Harness h;
    h.loadSceneJson(floorScene(shops));
    NavigationSystem& nav = h.scene().system<NavigationSystem>();
    EXPECT_TRUE(nav.ensureBuilt());
    EXPECT_TRUE(nav.buildInfo().whole);
    EXPECT_EQ(nav.buildInfo().bakes, 1);
    return meshOf(nav);
}

TEST(NavTiles, ABuildingRebuildsOnlyItsTilesAndTheMeshIsTheWholeBakes) {
    const glm::vec3 a(3, 0, 3), b(-12, 0, 9), moved(-4, 0, -10);
    const auto withA = wholeBake({a}), withAB = wholeBake({a, b}), movedAB = wholeBake({moved, b});  // one engine at a time
    Harness h;
    // Loaded as a scene: the whole bake is done in the load.
    h.loadSceneJson(floorScene());
    NavigationSystem& nav = h.scene().system<NavigationSystem>();
    const NavigationSystem::BuildInfo& info = nav.buildInfo();
    EXPECT_EQ(info.bakes, 1) << "baked in the load";
    EXPECT_TRUE(info.whole);
    EXPECT_GE(info.tiles, 36);
    const auto bare = meshOf(nav);

    GameObject* first = shop(h.scene(), "ShopA", a);
    ASSERT_TRUE(nav.ensureBuilt());
    EXPECT_FALSE(info.whole);
    EXPECT_GE(info.tilesBuilt, 1);
    EXPECT_LE(info.tilesBuilt, 4) << "a 4 m shop and its clearance meet at most 2 x 2 tiles of 6.4 m";
    EXPECT_EQ(meshOf(nav), withA);

    shop(h.scene(), "ShopB", b);
    ASSERT_TRUE(nav.ensureBuilt());
    EXPECT_EQ(meshOf(nav), withAB);

    // Moved by the game, then noticed at the next change (a third shop going up, at once taken down).
    first->transform.setLocalPosition(moved + glm::vec3(0, 1.5f, 0));
    GameObject* third = shop(h.scene(), "ShopC", glm::vec3(12, 0, -12));
    ASSERT_TRUE(nav.ensureBuilt());
    third->GetComponent<NavMeshSurface>()->setEnabled(false);
    ASSERT_TRUE(nav.ensureBuilt());
    EXPECT_FALSE(info.whole);
    EXPECT_EQ(meshOf(nav), movedAB);

    first->GetComponent<NavMeshSurface>()->setEnabled(false);
    h.at("ShopB").GetComponent<NavMeshSurface>()->setEnabled(false);
    ASSERT_TRUE(nav.ensureBuilt());
    EXPECT_EQ(meshOf(nav), bare) << "taken down: the bare ground's mesh again";
}

}  // namespace
