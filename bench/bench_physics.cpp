// Physics step cost of a busy hole-phase scene at 50 Hz: 300 kinematic town objects that move every step,
// 50 dynamic boxes falling through the travelling opening, 200 trigger collectables on the lower platform
// with a kinematic character walking through them, and the opening itself moved every step.
//
// Counters: per-step median and p99 of our whole step (the opening's hand-over plus PhysicsWorld's step:
// sync, Bullet, write-back, pair diff, callbacks), the same for Bullet's own stepSimulation inside it, and the
// same for a bare Bullet world of the same objects written directly against Bullet (motion states, groups and
// the opening's contact filter, as one would without our layer), stepped alternately in the same run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/Harness.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace {

// Runs one town scene in two physics worlds side by side, once through the engine's components and
// once straight on Bullet, and compares the time per step. The position functions depend only on
// index and time, so both worlds are driven to the same places. In each step the engine's objects
// are moved first, untimed, then its opening and physics step are timed, then the bare world's
// step. The samples after the warm-up become medians and 99th percentiles, reported as counters.
constexpr int kKinematic = 300, kDynamic = 50, kCollectables = 200;
constexpr float kStep = 0.02f;
// 3000 steps of 0.02 s are 60 s of simulated time. The first 100 steps (2 s) run but are not
// recorded, which leaves 2900 samples.
constexpr int kSteps = 3000, kWarmUp = 100;

// Where things stand at step s, shared by both worlds.
glm::vec3 kinematicHome(int i) { return {float(i % 20) * 1.8f - 17.0f, 0.4f, float(i / 20) * 2.2f - 16.0f}; }
// Circles the home position at a radius of 0.5 m, with the index as phase so that neighbours don't
// move in unison.
glm::vec3 kinematicAt(int i, float t) {
    float ph = t * 0.7f + float(i);
    return kinematicHome(i) + glm::vec3(0.5f * std::cos(ph), 0, 0.5f * std::sin(ph));
}
// Five layers of ten, since i / 10 is an integer division: i = 49 gives x = 13, y = 6. Layers are
// 1 m apart, so boxes of 0.8 m start with a gap of 0.2 m.
glm::vec3 dynamicStart(int i) { return {float(i % 10) * 3.0f - 14.0f, 2.0f + float(i / 10), 1.1f}; }
// The lower platform's top is at y = -20, so a sphere of radius 0.3 rests on it at -19.7.
glm::vec3 collectableAt(int i) { return {float(i % 20) * 1.5f - 15.0f, -19.7f, float(i / 20) * 1.5f - 7.5f}; }
// Walks 30 m along x in 10 s and jumps back, while z creeps 5 m per pass, so successive passes
// cross different rows. At -19.1 the capsule, 1.8 m tall, touches the platform at -20.
glm::vec3 playerAt(float t) { return {-15.0f + std::fmod(t * 3.0f, 30.0f), -19.1f, -7.5f + std::fmod(t * 0.5f, 15.0f)}; }
// The opening travels x: -6 -> +6 and grows 1.2 -> 3.0 m over 5 s, then starts again.
float openingK(float t) { return std::min(std::fmod(t, 10.0f) / 5.0f, 1.0f); }
// openingK rises to 1 in 5 s and holds there until t = 10 s, when it drops to 0. At t = 2.5 s the
// centre is at x = 0 and the radius is 2.1.
glm::vec3 openingCentre(float t) { return {-6.0f + 12.0f * openingK(t), 0, 0}; }
float openingRadius(float t) { return 1.2f + 1.8f * openingK(t); }
glm::vec3 pushAt(float t, float z) { return {std::sin(t + z) * 3.0f, 0, 0}; }

// Counts the character's trigger callbacks, so that delivery runs as in the game.
class Counter : public Component {
public:
    long enters = 0, stays = 0;
    void onTriggerEnter(Collider&) override { ++enters; }
    void onTriggerStay(Collider&) override { ++stays; }
};

// ---------------------------------------------------------------------------------------------------------
// The scene through our layer
struct OurScene {
    Harness h{HarnessOptions{.frameTime = kStep}};
    std::shared_ptr<Mesh> ground;
    MeshCollider* groundCollider = nullptr;
    // rimOffset holds the rim relative to the centre for a radius of 1; verts is a buffer reused
    // by each moveOpening.
    std::vector<glm::vec3> rimOffset, verts;
    std::vector<GameObject*> kinematic;
    std::vector<Rigidbody*> dynamic;
    GameObject* player = nullptr;
    Counter* counter = nullptr;

    OurScene() {
        h.loadSceneJson(R"({"objects": []})");
        Scene& s = h.scene();
        GroundWithOpening g;
        g.centre = {openingCentre(0).x, openingCentre(0).z};
        // Built with radius 1 so that the rim offsets are unit offsets, which moveOpening can
        // simply multiply by the wanted radius.
        g.radius = 1.0f;
        ground = std::make_shared<Mesh>(Mesh::groundWithOpening(g));
        // The rim is the first rimCount() vertices of the mesh; moveOpening relies on the same
        // order when it writes them back.
        for (size_t j = 0; j < ground->rimCount(); ++j) rimOffset.push_back(ground->vertices()[j] - openingCentre(0));
        GameObject* upper = s.createObject("Upper");
        groundCollider = upper->AddComponent<MeshCollider>();
        groundCollider->setMesh(ground);
        s.makeLive(upper);
        GameObject* lower = s.createObject("Lower");
        lower->tag = "Ground";
        // The box is 1 m thick, so a centre at -20.5 puts its top at -20.
        lower->transform.setLocalPosition({0, -20.5f, 0});
        lower->AddComponent<BoxCollider>()->size = {60, 1, 60};
        s.makeLive(lower);
        for (int i = 0; i < kKinematic; ++i) {
            GameObject* o = s.createObject("Town");
            o->transform.setLocalPosition(kinematicHome(i));
            o->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
            o->AddComponent<Rigidbody>()->setKinematic(true);
            s.makeLive(o);
            kinematic.push_back(o);
        }
        for (int i = 0; i < kDynamic; ++i) {
            GameObject* o = s.createObject("Falling");
            o->transform.setLocalPosition(dynamicStart(i));
            o->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
            dynamic.push_back(o->AddComponent<Rigidbody>());
            s.makeLive(o);
        }
        for (int i = 0; i < kCollectables; ++i) {
            GameObject* o = s.createObject("Junk");
            o->transform.setLocalPosition(collectableAt(i));
            auto* c = o->AddComponent<SphereCollider>();
            c->radius = 0.3f;
            c->setTrigger(true);
            s.makeLive(o);
        }
        player = s.createObject("Player");
        player->transform.setLocalPosition(playerAt(0));
        auto* capsule = player->AddComponent<CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        player->AddComponent<Rigidbody>()->setKinematic(true);
        counter = player->AddComponent<Counter>();
        s.makeLive(player);
    }

    // The game's work before the step: move the town, push the boxes, walk the character.
    void prepare(float t) {
        for (int i = 0; i < kKinematic; ++i) kinematic[size_t(i)]->transform.setLocalPosition(kinematicAt(i, t));
        for (int i = 0; i < kDynamic; ++i) {
            Rigidbody* rb = dynamic[size_t(i)];
            Transform& tr = rb->transform();
            // A box below -25 has dropped past the lower platform. It goes back above the ground,
            // with its velocity cleared so that it doesn't keep its falling speed, and the supply
            // of falling boxes never runs out.
            if (tr.localPosition().y < -25.0f) {
                tr.setLocalPosition({0, 3, 1.1f});
                rb->setVelocity(glm::vec3(0));
            }
            rb->AddForce(pushAt(t, tr.localPosition().z));
        }
        player->transform.setLocalPosition(playerAt(t));
    }
    // The hole manager's per-frame work: the rim to its place, the mesh handed over.
    void moveOpening(float t) {
        glm::vec3 c = openingCentre(t);
        float r = openingRadius(t);
        // Reads all the vertices first, because only the rim entries are replaced below and the
        // rest must go back unchanged.
        ground->readVertices(verts);
        // With centre x = 0 and r = 2.1, a rim offset of (1, 0, 0) lands at x = 2.1.
        for (size_t j = 0; j < rimOffset.size(); ++j) verts[j] = c + rimOffset[j] * r;
        ground->writeVertices(verts);
        // The mesh is the same object as before; setting it again is how the collider is handed
        // the moved vertices.
        groundCollider->setMesh(ground);
    }
    PhysicsWorld& world() { return h.scene().system<PhysicsWorld>(); }
};

// ---------------------------------------------------------------------------------------------------------
// The same objects straight on Bullet
enum BareGroup : int { kGStatic = 1, kGDynamic = 2, kGKinematic = 4, kGTrigger = 8, kGPlayer = 16 };

struct BareScene {
    btDefaultCollisionConfiguration cfg;
    btCollisionDispatcher dispatcher{&cfg};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &cfg};
    // Bullet takes half extents: the plate is 40 x 0.5 x 40 m, the floor 60 x 1 x 60 and the box
    // 0.8 m a side, the last two matching the sizes in OurScene.
    btBoxShape plate{btVector3(20, 0.25f, 20)}, floor{btVector3(30, 0.5f, 30)}, box{btVector3(0.4f, 0.4f, 0.4f)};
    btSphereShape junk{0.3f};
    // Bullet's capsule height leaves out the round caps: 1.0 + 2 * 0.4 gives the 1.8 m used in
    // OurScene.
    btCapsuleShape capsule{0.4f, 1.0f};
    // A btRigidBody doesn't own its motion state, so the states are kept here. Being declared
    // before objects, they are destroyed after the bodies that point to them.
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> kinematic, dynamic;
    btRigidBody* player = nullptr;
    // Bullet's near callback is a plain function pointer without user data, so what it needs is
    // static. Only one BareScene can therefore be in use at a time.
    static inline const btCollisionObject* plateObject = nullptr;
    static inline btVector3 centre{0, 0, 0};
    static inline float radius = 0;

    // The plate is a solid box; the opening is made by removing its contacts inside the circle
    // after Bullet has found them and before the solver uses them.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        btCollisionDispatcher::defaultNearCallback(pair, d, info);
        auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        // The algorithm is null when the default callback found that the pair needs no collision.
        if ((o0 != plateObject && o1 != plateObject) || !pair.m_algorithm) return;
        btManifoldArray arr;
        pair.m_algorithm->getAllContactManifolds(arr);
        for (int i = 0; i < arr.size(); ++i) {
            btPersistentManifold* m = arr[i];
            bool plateIsA = m->getBody0() == plateObject;
            // Goes backwards because removeContactPoint moves the last point into the freed place;
            // going forwards would skip that one.
            for (int c = m->getNumContacts() - 1; c >= 0; --c) {
                const btManifoldPoint& p = m->getContactPoint(c);
                btVector3 q = plateIsA ? p.m_positionWorldOnA : p.m_positionWorldOnB;
                btVector3 dxz(q.x() - centre.x(), 0, q.z() - centre.z());
                // Compares squares to save the root. With the centre at x = -6 and radius 1.2, a
                // contact at (-5, 0.5) gives 1.25 < 1.44 and is removed; one at (-5, 1) gives 2
                // and stays.
                if (dxz.length2() < radius * radius) m->removeContactPoint(c);
            }
        }
    }

    btRigidBody* body(btCollisionShape* s, float mass, const glm::vec3& p, int group, int mask, bool kin) {
        btVector3 inertia(0, 0, 0);
        // Mass 0 means immovable to Bullet, and the inertia then stays zero.
        if (mass > 0) s->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, states.back().get(), s, inertia));
        if (kin) {
            b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Bullet doesn't read the motion state of a sleeping kinematic body, so these must
            // never fall asleep.
            b->setActivationState(DISABLE_DEACTIVATION);
        }
        objects.emplace_back(b);
        // Two objects are paired only when each one's group is in the other's mask. Town boxes
        // accept only kGDynamic, so they are never tested against each other.
        world.addRigidBody(b, group, mask);
        return b;
    }

    BareScene() {
        world.setGravity(btVector3(0, -9.81f, 0));
        dispatcher.setNearCallback(&nearCallback);
        plateObject = body(&plate, 0, {0, -0.25f, 0}, kGStatic, kGDynamic, false);
        body(&floor, 0, {0, -20.5f, 0}, kGStatic, kGDynamic, false);
        for (int i = 0; i < kKinematic; ++i)
            kinematic.push_back(body(&box, 0, kinematicHome(i), kGKinematic, kGDynamic, true));
        for (int i = 0; i < kDynamic; ++i)
            dynamic.push_back(body(&box, 1, dynamicStart(i), kGDynamic, kGStatic | kGDynamic | kGKinematic | kGTrigger, false));
        for (int i = 0; i < kCollectables; ++i) {
            // Collectables never move, so they are plain collision objects without mass or motion
            // state. CF_NO_CONTACT_RESPONSE keeps their contacts from pushing anything.
            auto* o = new btCollisionObject();
            o->setCollisionShape(&junk);
            glm::vec3 p = collectableAt(i);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_STATIC_OBJECT);
            objects.emplace_back(o);
            world.addCollisionObject(o, kGTrigger, kGPlayer | kGDynamic);
        }
        player = body(&capsule, 0, playerAt(0), kGPlayer, kGDynamic | kGTrigger, true);
    }
    ~BareScene() {
        // The objects are members declared after world, so they are freed before it; they must
        // leave the world first or it would hold dangling pointers.
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }

    void step(float t) {
        // Must be set before stepSimulation, which calls nearCallback.
        centre = btVector3(openingCentre(t).x, 0, openingCentre(t).z);
        radius = openingRadius(t);
        for (int i = 0; i < kKinematic; ++i) {
            glm::vec3 p = kinematicAt(i, t);
            // A kinematic body is moved through its motion state, which Bullet reads during the
            // step to work out the body's velocity too.
            kinematic[size_t(i)]->getMotionState()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        }
        for (btRigidBody* d : dynamic) {
            if (d->getCenterOfMassPosition().y() < -25.0f) {
                d->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 1.1f)));
                d->setLinearVelocity(btVector3(0, 0, 0));
            }
            // Applying a force doesn't wake a body, and a box asleep on the plate wouldn't drop
            // when the opening reaches it.
            d->activate(true);
            glm::vec3 f = pushAt(t, d->getCenterOfMassPosition().z());
            d->applyCentralForce(btVector3(f.x, f.y, f.z));
        }
        glm::vec3 p = playerAt(t);
        player->getMotionState()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        // With 0 substeps Bullet makes exactly one step of the given length and carries no
        // leftover time into the next call.
        world.stepSimulation(kStep, 0, kStep);
    }
};

// Takes a copy, so sorting leaves the caller's samples in order. For 2900 samples p = 0.5 picks
// index 1450, and p = 1 is held to the last. The list must not be empty, as size() - 1 would wrap.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

using Clock = std::chrono::steady_clock;
double usSince(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

void BM_PhysicsStep(benchmark::State& state) {
    OurScene ours;
    BareScene bare;
    std::vector<double> total, bullet, bareStep, opening, sync, writeBack, pairs, deliver;
    total.reserve(kSteps);
    bullet.reserve(kSteps);
    bareStep.reserve(kSteps);
    opening.reserve(kSteps);
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) {
            float t = float(s) * kStep;
            ours.prepare(t);
            auto t0 = Clock::now();
            ours.moveOpening(t);
            double openingUs = usSince(t0);
            ours.world().physicsStep(kStep);
            // Measured from the same t0 as openingUs, so the opening's hand-over is part of our
            // step's time.
            double ourUs = usSince(t0);
            auto t1 = Clock::now();
            // The bare time includes moving its objects, which happens inside step.
            bare.step(t);
            double bareUs = usSince(t1);
            if (s < kWarmUp) continue;
            total.push_back(ourUs);
            bullet.push_back(ours.world().lastStep().bulletUs);
            bareStep.push_back(bareUs);
            opening.push_back(openingUs);
            // Read before the next physicsStep, so the parts belong to the same step as the total
            // above.
            const PhysicsWorld::StepStats& st = ours.world().lastStep();
            sync.push_back(st.syncUs);
            writeBack.push_back(st.writeBackUs);
            pairs.push_back(st.pairsUs);
            deliver.push_back(st.deliverUs);
        }
    }
    double median = percentile(total, 0.5), bareMedian = percentile(bareStep, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile(total, 0.99);
    state.counters["bullet_median_us"] = percentile(bullet, 0.5);
    state.counters["bare_median_us"] = bareMedian;
    state.counters["bare_p99_us"] = percentile(bareStep, 0.99);
    // A ratio of two medians, not the median of per-step ratios.
    state.counters["ratio_to_bare"] = median / bareMedian;
    // Shows what our layer and the opening add around Bullet: 1.25 would mean a quarter more than
    // stepSimulation alone.
    state.counters["ratio_to_own_bullet"] = median / percentile(bullet, 0.5);
    // Each part has its own median, so the parts needn't add up to median_us.
    state.counters["opening_median_us"] = percentile(opening, 0.5);
    state.counters["sync_median_us"] = percentile(sync, 0.5);
    state.counters["writeback_median_us"] = percentile(writeBack, 0.5);
    state.counters["pairs_median_us"] = percentile(pairs, 0.5);
    state.counters["deliver_median_us"] = percentile(deliver, 0.5);
    // Counts from the first step, warm-up included; a zero would mean that no trigger callback
    // reached the character.
    state.counters["enters"] = double(ours.counter->enters);
}
// One iteration already holds all 3000 steps of both worlds, so the benchmark's own time covers
// both together and the counters are the figures to read.
BENCHMARK(BM_PhysicsStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
