// Physics: the hole's falling scene, trigger and collision callbacks and their order, what callbacks may do,
// the collectable's body coming and going, rigid body fields at run time, mesh hand-over, ray casts, and the
// upper ground's mesh as the opening travels.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Harness.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace {

// One scene built in code, stepped one physics step per frame (frame time = the 0.02 s step), so that
// Time::frameCount() names the step.
struct PhysicsFixture : ::testing::Test {
    Harness h{HarnessOptions{.frameTime = 0.02f}};
    std::vector<std::string> log;

    PhysicsFixture() { h.loadSceneJson(R"({"objects": []})"); }
    Scene& scene() { return h.scene(); }
    PhysicsWorld& world() { return scene().system<PhysicsWorld>(); }
    GameObject* object(const std::string& name, glm::vec3 position, GameObject* parent = nullptr) {
        GameObject* o = scene().createObject(name, parent);
        o->transform.setLocalPosition(position);
        return o;
    }
    template <class T>
    T* box(GameObject* o, glm::vec3 size, bool trigger = false) {
        auto* c = o->AddComponent<T>();
        c->size = size;
        c->setTrigger(trigger);
        return c;
    }
    Rigidbody* body(GameObject* o, float mass = 1.0f, bool kinematic = false) {
        auto* rb = o->AddComponent<Rigidbody>();
        rb->setMass(mass);
        rb->setKinematic(kinematic);
        return rb;
    }
    void steps(int n) { h.step(n); }
    int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }
    int countPrefix(const std::string& prefix) const {
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
};

// Writes every callback its object receives into the fixture's log: "<object> <event> <other> @<step>".
class Recorder : public Component {
public:
    std::vector<std::string>* log = nullptr;
    bool withStep = true;
    void write(const char* what, Collider& other) {
        std::string line = gameObject()->name + " " + what + " " + other.gameObject()->name;
        if (withStep) line += " @" + std::to_string(Time::frameCount());
        log->push_back(line);
    }
    void onTriggerEnter(Collider& o) override { write("enter", o); }
    void onTriggerStay(Collider& o) override { write("stay", o); }
    void onTriggerExit(Collider& o) override { write("exit", o); }
    void onCollisionEnter(Collider& o) override { write("hit", o); }
};

Recorder* record(GameObject* o, std::vector<std::string>& log, bool withStep = true) {
    auto* r = o->AddComponent<Recorder>();
    r->log = &log;
    r->withStep = withStep;
    return r;
}

// Moves its object along x by a fixed amount in each physics-step hook.
class Mover : public Component {
public:
    glm::vec3 perStep{0.1f, 0, 0};
    void onPhysicsStep() override { transform().setLocalPosition(transform().localPosition() + perStep); }
};

// ---------------------------------------------------------------------------------------------------------
// The falling scene: the hole manager's way of moving the opening (capture the ground vertices near the
// hole once, then put them at hole + offset x size every frame and hand the mesh over), and the hole's pull.
class HoleOpening : public Component {
public:
    Ref<MeshCollider> ground;
    std::shared_ptr<Mesh> mesh;
    float captureDistance = 1.5f;
    glm::vec3 from{-6, 0, 0}, to{6, 0, 0};
    float sizeFrom = 1.2f, sizeTo = 3.0f, seconds = 5.0f;
    float pull = 3.0f;  // m/s^2 towards the centre, for bodies within radius + 4 m
    std::vector<Ref<Rigidbody>> pulled;

    Ref<GameObject> watched;  // where it was, against the opening, when it went below the ground
    float watchedMiss = -1.0f;

    std::vector<int> index;
    std::vector<glm::vec3> offset;
    std::vector<glm::vec3> verts;
    float size = 1.0f;

    void onFirstFrame() override {
        glm::vec3 hole = transform().position();
        for (size_t i = 0; i < mesh->vertices().size(); ++i)
            if (glm::distance(hole, mesh->vertices()[i]) <= captureDistance) {
                index.push_back(int(i));
                offset.push_back(mesh->vertices()[i] - hole);
            }
    }
    void onFrame() override {
        float k = std::min(float(Time::time()) / seconds, 1.0f);
        transform().setLocalPosition(glm::mix(from, to, k));
        size = glm::mix(sizeFrom, sizeTo, k);
        glm::vec3 hole = transform().position();
        if (watched && watchedMiss < 0 && watched->transform.position().y < -0.5f) {
            glm::vec3 d = watched->transform.position() - transform().position();
            watchedMiss = std::sqrt(d.x * d.x + d.z * d.z) - size;
        }
        mesh->readVertices(verts);
        for (size_t i = 0; i < index.size(); ++i) verts[size_t(index[i])] = hole + offset[i] * size;
        mesh->writeVertices(verts);
        ground->setMesh(mesh);
        for (auto& rb : pulled) {
            if (!rb) continue;
            glm::vec3 d = hole - rb->transform().position();
            d.y = 0;
            float dist = glm::length(d);
            if (dist < size + 4.0f && rb->transform().position().y > -1.0f && dist > 1e-3f)
                rb->AddForce(d / dist * (pull * rb->mass()));
        }
    }
};

using PhysicsFalling = PhysicsFixture;

TEST_F(PhysicsFalling, SmallBoxFallsThroughTheTravellingOpeningAndTheBigOneStaysOnTheRim) {
    GroundWithOpening shape;
    shape.centre = {-6, 0};
    shape.radius = 1.0f;  // the capture radius picks out the rim, offsets of length 1: size = radius
    auto mesh = std::make_shared<Mesh>(Mesh::groundWithOpening(shape));

    GameObject* upper = object("Upper", {0, 0, 0});
    auto* groundCollider = upper->AddComponent<MeshCollider>();
    groundCollider->setMesh(mesh);
    GameObject* lower = object("Lower", {0, -10.5f, 0});
    lower->tag = "Ground";
    box<BoxCollider>(lower, {60, 1, 60});

    GameObject* small = object("Small", {-2, 0.25f, 0.3f});
    box<BoxCollider>(small, glm::vec3(0.5f));
    Rigidbody* smallBody = body(small);
    record(small, log, false);
    GameObject* big = object("Big", {6, 0.5f, 0});  // 7 x 7 m: wider than the final opening (6 m across)
    box<BoxCollider>(big, {7, 1, 7});
    Rigidbody* bigBody = body(big, 50.0f);
    record(big, log, false);

    GameObject* holeObject = object("Hole", {-6, 0, 0});
    auto* hole = holeObject->AddComponent<HoleOpening>();
    hole->ground = groundCollider;
    hole->mesh = mesh;
    hole->pulled = {smallBody, bigBody};
    hole->watched = small;
    for (GameObject* o : {upper, lower, small, big, holeObject}) scene().makeLive(o);

    ASSERT_EQ(hole->index.size(), 0u);
    steps(12 * 50);
    EXPECT_EQ(hole->index.size(), mesh->rimCount()) << "the capture radius picks out exactly the rim";
    EXPECT_LT(small->transform.position().y, -9.0f) << "the small box fell through the opening";
    EXPECT_GT(big->transform.position().y, 0.3f) << "the big box rests on the rim";
    EXPECT_LT(hole->watchedMiss, 0.25f) << "it went down through the opening, not over its edge";
    EXPECT_EQ(count("Small hit Lower"), 1);
    EXPECT_EQ(count("Big hit Lower"), 0);
    EXPECT_EQ(count("Big hit Upper"), 1);
}

// What goes through the opening is the game's rule, handed to the physics world: without it the ground's
// plate is solid over the opening too, for bodies and rays alike.
// Not on the falling fixture: each case builds a scene of its own, and one engine lives at a time.
TEST(PhysicsOpening, WithoutTheGamesRuleTheOpeningLetsNothingThrough) {
    struct Fresh : PhysicsFixture {  // a scene of its own for each case
        void TestBody() override {}
    };
    for (const OpeningRule* rule : {PhysicsWorld::openingRule, static_cast<const OpeningRule*>(nullptr)}) {
        Fresh f;
        struct Restore {  // the game's rule comes back however the case ends
            const OpeningRule* was = PhysicsWorld::openingRule;
            ~Restore() { PhysicsWorld::openingRule = was; }
        } restore;
        PhysicsWorld::openingRule = rule;
        GroundWithOpening shape;
        shape.radius = 1.5f;
        auto mesh = std::make_shared<Mesh>(Mesh::groundWithOpening(shape));
        GameObject* upper = f.object("Upper", {0, 0, 0});
        upper->AddComponent<MeshCollider>()->setMesh(mesh);
        GameObject* lower = f.object("Lower", {0, -10.5f, 0});
        f.box<BoxCollider>(lower, {60, 1, 60});
        GameObject* small = f.object("Small", {0, 1.0f, 0});
        f.box<BoxCollider>(small, glm::vec3(0.5f));
        f.body(small);
        for (GameObject* o : {upper, lower, small}) f.scene().makeLive(o);
        f.steps(3 * 50);
        RaycastHit hit;
        ASSERT_TRUE(f.scene().system<PhysicsWorld>().raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 30, hit));
        if (rule) {
            EXPECT_LT(small->transform.position().y, -9.0f) << "fell through the opening";
            EXPECT_EQ(hit.collider->gameObject(), lower) << "the ray went through the opening";
        } else {
            EXPECT_NEAR(small->transform.position().y, 0.25f, 0.05f) << "rests on the plate over the opening";
            EXPECT_EQ(hit.collider->gameObject(), upper) << "the ray met the plate";
        }
    }
}

TEST_F(PhysicsFalling, TheOpeningWakesWhatSleepsOverItAndWhatIsWiderThanItRestsOnTheRim) {
    GroundWithOpening shape;
    shape.centre = {0, -15};
    auto mesh = std::make_shared<Mesh>(Mesh::groundWithOpening(shape));
    GameObject* upper = object("Upper", {0, 0, 0});
    auto* ground = upper->AddComponent<MeshCollider>();
    ground->setMesh(mesh);
    GameObject* crate = object("Crate", {5, 0.25f, 0});
    box<BoxCollider>(crate, glm::vec3(0.5f));
    Rigidbody* crateBody = body(crate);
    GameObject* ball = object("Ball", {-5, 2, 0});
    ball->AddComponent<SphereCollider>()->radius = 2.0f;
    Rigidbody* ballBody = body(ball);
    for (GameObject* o : {upper, crate, ball}) scene().makeLive(o);
    steps(200);
    ASSERT_TRUE(crateBody->IsSleeping());
    ASSERT_TRUE(ballBody->IsSleeping());

    auto openAt = [&](glm::vec3 centre, float radius) {
        std::vector<glm::vec3> v;
        mesh->readVertices(v);
        for (size_t j = 0; j < mesh->rimCount(); ++j)
            v[j] = centre + (Mesh::groundWithOpening(shape).vertices()[j] - glm::vec3(0, 0, -15)) * radius;
        mesh->writeVertices(v);
        ground->setMesh(mesh);
    };
    openAt({5, 0, 0}, 1.0f);
    steps(30);
    EXPECT_LT(crate->transform.position().y, -1.0f) << "woken, it fell in";
    openAt({-5, 0, 0}, 1.5f);  // 3 m across under a 4 m ball
    steps(60);
    EXPECT_GT(ball->transform.position().y, 1.5f) << "too wide to fall through";
}

// ---------------------------------------------------------------------------------------------------------
// Trigger and collision callbacks

using PhysicsTriggers = PhysicsFixture;

TEST_F(PhysicsTriggers, KinematicMoverGetsEnterStaysAndExitOnTheRightSteps) {
    // A 1 m box moving 0.1 m per step from x = 0.05 overlaps the 1 m trigger at x = 5 from step 40
    // (x = 4.05) to step 59 (x = 5.95).
    GameObject* zone = object("Zone", {5, 0, 0});
    box<BoxCollider>(zone, glm::vec3(1), true);
    record(zone, log);
    GameObject* mover = object("Mover", {0.05f, 0, 0});
    box<BoxCollider>(mover, glm::vec3(1));
    body(mover, 1, true);
    mover->AddComponent<Mover>();
    record(mover, log);
    scene().makeLive(zone);
    scene().makeLive(mover);
    steps(70);

    for (const char* side : {"Zone", "Mover"}) {
        std::string self = side, other = self == "Zone" ? "Mover" : "Zone";
        std::vector<std::string> expected{self + " enter " + other + " @40"};
        for (int s = 41; s <= 59; ++s) expected.push_back(self + " stay " + other + " @" + std::to_string(s));
        expected.push_back(self + " exit " + other + " @60");
        std::vector<std::string> got;
        for (auto& l : log)
            if (l.rfind(self + " ", 0) == 0) got.push_back(l);
        EXPECT_EQ(got, expected) << side;
    }
}

TEST_F(PhysicsTriggers, PairsThatNeverInteractGiveNoCallbacks) {
    // Two static solids touching, a kinematic body resting in a static solid: no collision for either.
    // A dynamic box landing on the static floor: one collision enter, on both objects, and no more.
    GameObject* floor = object("Floor", {0, -0.5f, 0});
    box<BoxCollider>(floor, {20, 1, 20});
    record(floor, log, false);
    GameObject* wall = object("Wall", {0, 0.5f, 0});
    box<BoxCollider>(wall, {1, 1, 1});
    record(wall, log, false);
    GameObject* post = object("Post", {3, 0.4f, 0});
    box<BoxCollider>(post, {1, 1, 1});
    body(post, 1, true);
    record(post, log, false);
    GameObject* crate = object("Crate", {-3, 1.0f, 0});
    box<BoxCollider>(crate, glm::vec3(0.5f));
    body(crate);
    record(crate, log, false);
    for (GameObject* o : {floor, wall, post, crate}) scene().makeLive(o);
    steps(100);
    EXPECT_EQ(log, (std::vector<std::string>{"Floor hit Crate", "Crate hit Floor"}));
}

// Kinematic objects that stop moving rest in the world; what they touch must not change for it.
TEST_F(PhysicsTriggers, RestingKinematicObjectsKeepTheirPairsAndWakeForNewcomersAndMoves) {
    GameObject* ground = object("Ground", {0, -0.5f, 0});
    box<BoxCollider>(ground, {20, 1, 20});
    GameObject* junk = object("Junk", {0, 0.6f, 0});  // a landed item: a trigger that once moved
    box<BoxCollider>(junk, {0.5f, 0.3f, 0.5f}, true);
    record(junk, log);
    for (GameObject* o : {ground, junk}) scene().makeLive(o);
    steps(1);
    { glm::vec3 p = junk->transform.localPosition(); p.y = 0.1f; junk->transform.setLocalPosition(p); }  // lands in the ground's top: a follower from now on
    steps(30);
    GameObject* pad = object("Pad", {0.3f, 0.1f, 0});  // a static trigger appears over the resting item
    box<BoxCollider>(pad, {0.5f, 0.5f, 0.5f}, true);
    scene().makeLive(pad);
    steps(30);
    { glm::vec3 p = junk->transform.localPosition(); p.x = 15.0f; junk->transform.setLocalPosition(p); }  // picked up again: leaves both
    steps(2);

    EXPECT_EQ(count("Junk enter Ground @2"), 1);
    EXPECT_EQ(countPrefix("Junk stay Ground"), 59);
    EXPECT_EQ(count("Junk enter Pad @32"), 1);
    EXPECT_EQ(countPrefix("Junk stay Pad"), 29);
    EXPECT_EQ(count("Junk exit Ground @62"), 1);
    EXPECT_EQ(count("Junk exit Pad @62"), 1);
    EXPECT_EQ(int(log.size()), 1 + 59 + 1 + 29 + 2);

    // A crate resting on a kinematic post that has long stood still is kept awake by it, as by a moving one.
    GameObject* post = object("Post", {8, 0.5f, 0});
    box<BoxCollider>(post, {1, 1, 1});
    body(post, 1, true);
    GameObject* crate = object("Crate", {8, 1.25f, 0});
    box<BoxCollider>(crate, glm::vec3(0.5f));
    Rigidbody* crateBody = body(crate);
    for (GameObject* o : {post, crate}) scene().makeLive(o);
    steps(300);
    EXPECT_FALSE(crateBody->IsSleeping());
    EXPECT_NEAR(crate->transform.position().y, 1.25f, 0.05f);
    { glm::vec3 p = post->transform.localPosition(); p.y = 0.0f; post->transform.setLocalPosition(p); }  // the post sinks: the crate follows it down
    steps(60);
    EXPECT_NEAR(crate->transform.position().y, 0.75f, 0.05f);
}

// Who hears a stay is looked up again when an object's components change, even while nothing moves.
TEST_F(PhysicsTriggers, AStayIsHeardFromTheStepAfterAHearerComesAndNoLongerOnceItGoes) {
    GameObject* ground = object("Ground", {0, -0.5f, 0});
    box<BoxCollider>(ground, {20, 1, 20});
    GameObject* junk = object("Junk", {0, 0.6f, 0});
    box<BoxCollider>(junk, {0.5f, 0.3f, 0.5f}, true);
    for (GameObject* o : {ground, junk}) scene().makeLive(o);
    steps(1);
    { glm::vec3 p = junk->transform.localPosition(); p.y = 0.1f; junk->transform.setLocalPosition(p); }
    steps(20);  // resting in the ground, heard by nothing
    Recorder* heard = record(ground, log);
    steps(10);
    Destroy(heard);
    steps(10);
    record(junk, log);
    steps(5);
    std::vector<std::string> expected;
    for (int s = 22; s <= 31; ++s) expected.push_back("Ground stay Junk @" + std::to_string(s));
    for (int s = 42; s <= 46; ++s) expected.push_back("Junk stay Ground @" + std::to_string(s));
    EXPECT_EQ(log, expected);
}

// Reacts to entries the way the game's trigger areas do: destroys, hides colliders, flips flags.
class Reaction : public Component {
public:
    void onTriggerEnter(Collider& other) override {
        const std::string& n = other.gameObject()->name;
        if (n == "Doomed") Destroy(other.gameObject());
        if (n == "Switch") other.setEnabled(false);
        if (n == "Flipper") other.setTrigger(true);
        if (n == "Freed") other.gameObject()->GetComponent<Rigidbody>()->setKinematic(false);
    }
};

TEST_F(PhysicsTriggers, CallbacksMayDestroyDisableAndChangeWhatTheyTouch) {
    GameObject* zone = object("Zone", {0, 0, 0});
    box<BoxCollider>(zone, glm::vec3(6), true);
    record(zone, log);
    zone->AddComponent<Reaction>();
    std::vector<GameObject*> visitors;
    for (const char* n : {"Doomed", "Switch", "Flipper", "Freed"}) {
        GameObject* o = object(n, {0, 0, 0});
        box<BoxCollider>(o, glm::vec3(0.5f));
        body(o, 1, true);
        record(o, log);
        visitors.push_back(o);
    }
    scene().makeLive(zone);
    for (GameObject* o : visitors) scene().makeLive(o);
    steps(3);
    // The zone sees each one enter; the destroyed object and the disabled collider hear nothing more.
    EXPECT_EQ(count("Zone enter Doomed @1"), 1);
    EXPECT_EQ(countPrefix("Doomed "), 0) << "its own enter came after the zone destroyed it";
    EXPECT_EQ(count("Zone enter Switch @1"), 1);
    EXPECT_EQ(countPrefix("Switch "), 0);
    EXPECT_EQ(countPrefix("Zone stay Doomed"), 0);
    EXPECT_EQ(countPrefix("Zone stay Switch"), 0);
    EXPECT_EQ(countPrefix("Zone exit"), 0) << "leaving the world is no exit";
    // A trigger turned on keeps overlapping as a trigger; a released body falls out of the zone.
    EXPECT_EQ(count("Flipper stay Zone @3"), 1);
    EXPECT_EQ(count("Freed stay Zone @2"), 1);
    EXPECT_EQ(scene().find("Doomed"), nullptr);

    // Enabled again while still inside: it enters again, once.
    log.clear();
    visitors[1]->GetComponent<BoxCollider>()->setEnabled(true);
    steps(1);
    EXPECT_EQ(count("Zone enter Switch @4"), 1);
    EXPECT_EQ(count("Switch enter Zone @4"), 0) << "the zone's reaction disabled it again first";
    steps(60);
    EXPECT_EQ(countPrefix("Zone exit Freed"), 1) << "the released body fell out";
}

// Destroys whatever enters its trigger.
class Killer : public Component {
public:
    void onTriggerEnter(Collider& other) override { Destroy(other.gameObject()); }
};

// Once an earlier callback of the step destroyed a collider's object, nothing more is delivered about it:
// not to the rest of the components beside the one that destroyed it, not in its other pairs.
TEST_F(PhysicsTriggers, NothingIsDeliveredAboutAColliderDestroyedEarlierInTheStep) {
    GameObject* zone = object("Zone", {0, 0, 0});
    box<BoxCollider>(zone, glm::vec3(6), true);
    zone->AddComponent<Killer>();
    record(zone, log);  // after the killer on the same object
    GameObject* victim = object("Victim", {0, 0, 0});
    box<BoxCollider>(victim, glm::vec3(0.5f));
    body(victim, 1, true);
    record(victim, log);
    GameObject* other = object("Other", {0, 0, 0});  // a second trigger the victim also stands in
    box<BoxCollider>(other, glm::vec3(2), true);
    record(other, log);
    for (GameObject* o : {zone, victim, other}) scene().makeLive(o);
    steps(2);
    EXPECT_EQ(countPrefix("Zone enter Victim"), 0) << "heard by a component after the one that destroyed it";
    EXPECT_EQ(countPrefix("Other enter Victim"), 0) << "delivered in its other pair";
    EXPECT_EQ(countPrefix("Victim "), 0);
    EXPECT_EQ(count("Zone enter Other @1"), 0) << "two triggers never touch";
    EXPECT_EQ(scene().find("Victim"), nullptr);
}

TEST_F(PhysicsTriggers, CollectableLosesItsBodyOnLandingAndGetsItBackWhenKnockedOff) {
    // The junk item's life: thrown with a body, lands on "Ground", loses the body and becomes a trigger that
    // the magnet finds; knocked off, it gets a body again and falls; solid again, it lands again.
    struct Landing : Component {
        int landings = 0;
        void onCollisionEnter(Collider& other) override {
            if (other.gameObject()->tag != "Ground") return;
            ++landings;
            Destroy(gameObject()->GetComponent<Rigidbody>());
            gameObject()->GetComponent<BoxCollider>()->setTrigger(true);
            glm::vec3 p = transform().position();
            transform().setPosition({p.x, 1.0f, p.z});
        }
    };
    GameObject* ground = object("Lower", {0, -0.5f, 0});
    ground->tag = "Ground";
    box<BoxCollider>(ground, {20, 1, 20});
    GameObject* item = object("Item", {0, 3, 0});
    box<BoxCollider>(item, glm::vec3(0.4f));
    body(item);
    auto* landing = item->AddComponent<Landing>();
    GameObject* magnet = object("Magnet", {-3, 1, 0});  // no body: it follows its transform once it moves
    auto* field = magnet->AddComponent<SphereCollider>();
    field->radius = 0.6f;
    field->setTrigger(true);
    record(magnet, log, false);
    for (GameObject* o : {ground, item, magnet}) scene().makeLive(o);

    steps(60);
    ASSERT_EQ(landing->landings, 1);
    EXPECT_EQ(item->GetComponent<Rigidbody>(), nullptr);
    EXPECT_NEAR(item->transform.position().y, 1.0f, 1e-4f);
    steps(20);
    EXPECT_NEAR(item->transform.position().y, 1.0f, 1e-4f) << "without a body it stays where it was put";

    for (int i = 0; i < 60; ++i) {
        magnet->transform.setLocalPosition(magnet->transform.localPosition() + glm::vec3(0.1f, 0.0f, 0.0f));
        steps(1);
    }
    EXPECT_EQ(count("Magnet enter Item"), 1);
    EXPECT_GT(count("Magnet stay Item"), 5);
    EXPECT_EQ(count("Magnet exit Item"), 1);

    item->GetComponent<BoxCollider>()->setTrigger(false);
    item->AddComponent<Rigidbody>();
    steps(10);
    EXPECT_LT(item->transform.position().y, 0.9f) << "with its body back it falls";
    steps(60);
    EXPECT_EQ(landing->landings, 2);
}

TEST_F(PhysicsTriggers, BodyPartsReportTheColliderThatTouchedAndNeverTouchTheirOwnChildren) {
    GameObject* zone = object("Zone", {3, 0, 0});
    box<BoxCollider>(zone, glm::vec3(1), true);
    struct Other : Component {
        Collider* last = nullptr;
        void onTriggerEnter(Collider& o) override { last = &o; }
    };
    auto* seen = zone->AddComponent<Other>();
    GameObject* cart = object("Cart", {0, 0, 0});
    auto* left = box<BoxCollider>(cart, glm::vec3(1));
    auto* right = box<BoxCollider>(cart, glm::vec3(1));
    right->setCenter({3, 0, 0});  // only this one reaches into the zone
    body(cart, 1, true);
    GameObject* rider = object("Rider", {0, 0, 0}, cart);  // a solid child inside its parent's body
    box<BoxCollider>(rider, glm::vec3(1));
    record(rider, log, false);
    record(cart, log, false);
    scene().makeLive(zone);
    scene().makeLive(cart);
    steps(2);
    EXPECT_EQ(seen->last, right);
    EXPECT_NE(seen->last, left);
    EXPECT_EQ(right->attachedRigidbody(), cart->GetComponent<Rigidbody>());
    EXPECT_EQ(countPrefix("Rider "), 0);
    EXPECT_EQ(countPrefix("Cart hit"), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Rigid bodies

using PhysicsBodies = PhysicsFixture;

TEST_F(PhysicsBodies, ForcesActOverOneStepDragSlowsAndFieldsChangeAtRunTime) {
    GameObject* a = object("A", {0, 10, 0});
    box<BoxCollider>(a, glm::vec3(1));
    Rigidbody* rb = body(a, 2.0f);
    rb->setUseGravity(false);
    GameObject* b = object("B", {10, 10, 0});
    box<BoxCollider>(b, glm::vec3(1));
    Rigidbody* frozen = body(b, 1.0f, true);
    scene().makeLive(a);
    scene().makeLive(b);
    steps(1);

    rb->AddForce({10, 0, 0});  // 10 N on 2 kg over one 0.02 s step: 0.1 m/s
    steps(1);
    EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-5f);
    steps(1);
    EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-5f) << "the force was used up by one step";

    rb->setDrag(10.0f);  // each step divides the velocity by 1 + 10 x 0.02
    rb->setVelocity({1, 0, 0});
    steps(1);
    EXPECT_NEAR(rb->velocity().x, 1.0f / 1.2f, 1e-4f);

    rb->setDrag(0.0f);
    rb->setUseGravity(true);
    steps(10);
    EXPECT_LT(rb->velocity().y, -1.5f);

    steps(10);
    EXPECT_FLOAT_EQ(b->transform.position().y, 10.0f) << "kinematic: only its transform moves it";
    frozen->AddForce({0, 1000, 0});
    steps(1);
    EXPECT_FLOAT_EQ(b->transform.position().y, 10.0f);
    frozen->setKinematic(false);  // the hole releases an environment object
    steps(25);
    EXPECT_LT(b->transform.position().y, 9.0f);
}

TEST_F(PhysicsBodies, GroundMovedUnderSleepingBodiesWakesThem) {
    GameObject* floor = object("Floor", {0, -0.5f, 0});
    box<BoxCollider>(floor, {10, 1, 10});
    GameObject* crate = object("Crate", {0, 0.25f, 0});
    box<BoxCollider>(crate, glm::vec3(0.5f));
    Rigidbody* rb = body(crate);
    scene().makeLive(floor);
    scene().makeLive(crate);
    steps(200);
    ASSERT_TRUE(rb->IsSleeping());
    floor->GetComponent<BoxCollider>()->setEnabled(false);
    steps(20);
    EXPECT_LT(crate->transform.position().y, -0.5f);
}

// What Bullet walks each step: its object array holds, in Bullet's own order, every simulated body and
// every awake object, and whatever is left out rests (static, or kinematic and put to rest). Checked
// before and after every step (an object woken within the step is back by then).
struct BulletsListsCheck : PhysicsWorld::StepWatcher {
    int steps = 0, faults = 0;
    size_t fewestWalked = SIZE_MAX, objectsThen = 0;
    std::string firstFault;
    void fault(const std::string& what) {
        if (!faults++) firstFault = "step " + std::to_string(steps) + ": " + what;
    }
    const std::vector<btCollisionObject*>* every = nullptr;
    void beforeStep(btDiscreteDynamicsWorld& w, const std::vector<btCollisionObject*>& all, float) override {
        ++steps;
        every = &all;  // no object joins or leaves within the step
        check(w, all);
    }
    void afterStep(btDiscreteDynamicsWorld& w) override { check(w, *every); }
    void check(btDiscreteDynamicsWorld& w, const std::vector<btCollisionObject*>& all) {
        const btCollisionObjectArray& array = w.getCollisionObjectArray();
        int j = 0;
        for (const btCollisionObject* o : all) {
            if (j < array.size() && array[j] == o) {
                if (o->getWorldArrayIndex() != j) fault("an object's index in the array is wrong");
                ++j;
            } else if (o->getWorldArrayIndex() >= 0 || !o->isStaticOrKinematicObject() ||
                       o->getActivationState() != ISLAND_SLEEPING) {
                fault("an object left out of the array does not rest");
            }
        }
        if (j != array.size()) fault("the array is not in Bullet's order, or holds an object not in the world");
        const btAlignedObjectArray<btRigidBody*>& bodies = w.getNonStaticRigidBodies();
        for (int i = 0; i < bodies.size(); ++i)
            if (bodies[i]->getWorldArrayIndex() < 0) fault("a body on the list of non-static bodies is left out of the array");
        if (size_t(array.size()) < fewestWalked) {
            fewestWalked = size_t(array.size());
            objectsThen = all.size();
        }
    }
};

// A small town played for 240 steps: props standing, twitching, let go, taken away, hidden and shown, put
// up; crates dropped on them, one caught; a magnet sweeping over them. What every callback heard and where
// every crate and the released prop stood after each step.
struct PlayedTown {
    std::vector<std::string> log;
    std::vector<float> poses;
};
PlayedTown playTown(bool restingOutside, PhysicsWorld::StepWatcher* watcher) {
    PhysicsWorld::restingOutsideBulletsArray = restingOutside;
    PhysicsWorld::stepWatcher = watcher;
    PlayedTown out;
    {
        Harness h{HarnessOptions{.frameTime = 0.02f}};
        h.loadSceneJson(R"({"objects": []})");
        Scene& scene = h.scene();
        auto make = [&](const std::string& name, glm::vec3 at, glm::vec3 size, int kind) {  // 0 static, 1 kinematic, 2 dynamic
            GameObject* o = scene.createObject(name);
            o->transform.setLocalPosition(at);
            o->AddComponent<BoxCollider>()->size = size;
            if (kind > 0) o->AddComponent<Rigidbody>()->setKinematic(kind == 1);
            record(o, out.log);
            scene.makeLive(o);
            return o;
        };
        make("Ground", {0, -0.5f, 0}, {40, 1, 40}, 0);
        std::vector<GameObject*> props, crates;
        for (int i = 0; i < 12; ++i) props.push_back(make("Prop" + std::to_string(i), {float(2 * i - 11), 0.5f, 0}, glm::vec3(1), 1));
        for (int i = 0; i < 3; ++i) make("Post" + std::to_string(i), {float(4 * i - 4), 0.5f, 3}, glm::vec3(0.5f), 0);
        for (int i : {2, 5, 8}) crates.push_back(make("Crate" + std::to_string(i), {float(2 * i - 11), 3, 0}, glm::vec3(0.5f), 2));
        GameObject* magnet = scene.createObject("Magnet");
        magnet->transform.setLocalPosition({-14, 1, 0});
        auto* field = magnet->AddComponent<SphereCollider>();
        field->radius = 1.2f;
        field->setTrigger(true);
        record(magnet, out.log);
        scene.makeLive(magnet);

        for (int step = 0; step < 240; ++step) {
            if (step >= 20 && step < 140) magnet->transform.setLocalPosition(magnet->transform.localPosition() + glm::vec3(0.25f, 0, 0));
            if (step >= 40 && step < 46) props[5]->transform.setLocalPosition({-1, step < 45 ? 0.6f : 0.5f, 0});  // twitches
            if (step == 60) props[8]->GetComponent<Rigidbody>()->setKinematic(false);  // let go
            if (step == 80) crates.push_back(make("Crate3", {-5, 3, 0}, glm::vec3(0.5f), 2));
            if (step == 100) Destroy(props[2]);  // swallowed: the crate on it falls
            if (step == 130) make("Prop12", {13, 0.5f, 0}, glm::vec3(1), 1);
            if (step == 150) crates.back()->GetComponent<Rigidbody>()->setKinematic(true);  // caught
            if (step == 170) props[0]->SetActive(false);
            if (step == 190) props[0]->SetActive(true);
            h.step(1);
            for (GameObject* o : {crates[0], crates[1], crates[2], props[8]}) {
                const glm::vec3 p = o->transform.position();
                const glm::quat q = o->transform.rotation();
                out.poses.insert(out.poses.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
            }
        }
    }
    PhysicsWorld::stepWatcher = nullptr;
    PhysicsWorld::restingOutsideBulletsArray = true;
    return out;
}

TEST(PhysicsResting, ObjectsAtRestLeftOutOfBulletsArrayChangeNothing) {
    BulletsListsCheck check;
    const PlayedTown everyObject = playTown(false, nullptr);
    const PlayedTown restingOutside = playTown(true, &check);
    EXPECT_EQ(restingOutside.log, everyObject.log);
    ASSERT_EQ(restingOutside.poses.size(), everyObject.poses.size());
    for (size_t i = 0; i < everyObject.poses.size(); ++i)  // bit for bit
        ASSERT_EQ(restingOutside.poses[i], everyObject.poses[i]) << "pose figure " << i % 7 << " after step " << i / 28 + 1;
    EXPECT_GT(everyObject.log.size(), 20u) << "the crates land and the magnet passes";
    EXPECT_EQ(check.steps, 240);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
    EXPECT_LE(check.fewestWalked * 3, check.objectsThen) << "a town at rest is left out of what Bullet walks";
}

// ---------------------------------------------------------------------------------------------------------
// Meshes and ray casts

using PhysicsMeshes = PhysicsFixture;

TEST_F(PhysicsMeshes, HandingTheMeshOverAgainUpdatesCollisions) {
    auto mesh = std::make_shared<Mesh>(Mesh::plane({-5, -5}, {5, 5}, 0.0f, 4));
    GameObject* ground = object("Ground", {0, 0, 0});
    auto* mc = ground->AddComponent<MeshCollider>();
    mc->setMesh(mesh);
    scene().makeLive(ground);
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({1, 5, 1}, {0, -1, 0}, 20, hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_EQ(hit.collider, mc);

    std::vector<glm::vec3> v;
    mesh->readVertices(v);
    for (auto& p : v) p.y = 2.0f;
    mesh->writeVertices(v);
    ASSERT_TRUE(world().raycast({1, 5, 1}, {0, -1, 0}, 20, hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f) << "not handed over yet";
    mc->setMesh(mesh);
    ASSERT_TRUE(world().raycast({1, 5, 1}, {0, -1, 0}, 20, hit));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4f);

    // A box dropped on it lands on the raised surface.
    GameObject* crate = object("Crate", {0, 4, 0});
    box<BoxCollider>(crate, glm::vec3(0.5f));
    body(crate);
    scene().makeLive(crate);
    steps(100);
    EXPECT_NEAR(crate->transform.position().y, 2.25f, 0.05f);
}

TEST_F(PhysicsMeshes, RaysSkipTriggersPassThroughTheOpeningAndSeeWorldScale) {
    GroundWithOpening shape;
    shape.centre = {0, 0};
    shape.radius = 2.0f;
    auto mesh = std::make_shared<Mesh>(Mesh::groundWithOpening(shape));
    GameObject* upper = object("Upper", {0, 0, 0});
    upper->AddComponent<MeshCollider>()->setMesh(mesh);
    GameObject* lower = object("Lower", {0, -10.5f, 0});
    box<BoxCollider>(lower, {40, 1, 40});
    GameObject* volume = object("Volume", {0, 3, 0});
    box<BoxCollider>(volume, glm::vec3(1), true);
    GameObject* parent = object("Parent", {8, 0, 0});
    parent->transform.setLocalScale(glm::vec3(2));
    GameObject* post = object("Post", {0, 1, 0}, parent);  // world centre (8, 2, 0), 3 m tall
    box<BoxCollider>(post, {1, 1.5f, 1});
    for (GameObject* o : {upper, lower, volume, parent}) scene().makeLive(o);

    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 10, 0}, {0, -2, 0}, 100, hit));
    EXPECT_EQ(hit.collider->gameObject(), lower) << "through the trigger and the opening";
    EXPECT_NEAR(hit.distance, 20.0f, 1e-3f);
    ASSERT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 100, hit, true));
    EXPECT_EQ(hit.collider->gameObject(), volume);
    ASSERT_TRUE(world().raycast({5, 10, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.collider->gameObject(), upper);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    ASSERT_TRUE(world().raycast({8, 10, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.collider->gameObject(), post);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    EXPECT_FALSE(world().raycast({50, 10, 50}, {0, -1, 0}, 100, hit));
}

TEST(PhysicsGroundMesh, NoTriangleFoldsAsTheOpeningTravelsAndGrows) {
    struct Case {
        glm::vec2 min, max, start;
        std::vector<glm::vec3> path;  // x, z, radius
    };
    const std::vector<Case> cases{
        {{-20, -20}, {20, 20}, {0, -5}, {{0, -5, 0}, {0, -5, 1}, {15, 15, 3}, {-17, 17, 2.5f}, {-16, -16, 3.5f}}},
        {{-10, -30}, {30, 10}, {5, 5}, {{5, 5, 0.5f}, {25, -25, 2}, {-7, 7, 2}, {28, 8, 1.5f}}},
    };
    for (const Case& c : cases) {
        GroundWithOpening g;
        g.min = c.min;
        g.max = c.max;
        g.centre = c.start;
        g.radius = 1.0f;
        Mesh m = Mesh::groundWithOpening(g);
        glm::vec2 lo, hi;
        float height;
        ASSERT_TRUE(m.openingPlatform(lo, hi, height));
        std::vector<glm::vec3> v;
        for (const glm::vec3& step : c.path) {
            m.readVertices(v);
            glm::vec3 hole(step.x, 0, step.y);
            for (size_t j = 0; j < m.rimCount(); ++j) {
                glm::vec3 offset = Mesh::groundWithOpening(g).vertices()[j] - glm::vec3(c.start.x, 0, c.start.y);
                v[j] = hole + offset * step.z;
            }
            m.writeVertices(v);
            int folded = 0;
            float area = 0;
            const auto& p = m.vertices();
            const auto& idx = m.indices();
            for (size_t t = 0; t < idx.size(); t += 3) {
                glm::vec3 n = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
                if (n.y < -1e-6f) ++folded;
                area += 0.5f * n.y;
            }
            EXPECT_EQ(folded, 0) << "opening at " << step.x << ", " << step.y << " r " << step.z;
            float platform = (hi.x - lo.x) * (hi.y - lo.y);
            float opening = float(m.rimCount()) * 0.5f * step.z * step.z * std::sin(2 * 3.14159265f / float(m.rimCount()));
            EXPECT_NEAR(area, platform - opening, 0.01f * platform) << "covers the platform but the opening";
            glm::vec3 centre;
            float r;
            ASSERT_TRUE(m.openingCircle(centre, r));
            EXPECT_NEAR(glm::distance(centre, hole), 0.0f, 1e-3f);
            EXPECT_NEAR(r, step.z, 0.01f * step.z + 1e-4f);
        }
    }
}

}  // namespace
