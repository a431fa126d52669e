// PhysicsWorld: records of bodies and colliders, the per-step sync with the transforms, the opening filter,
// the touching-pair diff and the callback delivery.
//
// Sections: groups and tags; poses; records; the world (Impl); joining and leaving; the step; touching pairs
// and delivery; ray casts; the public face.
#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/GameObject.h"
#include "platform/SlotList.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Groups and tags. Bullet files kinematic bodies as static unless told otherwise, so every object gets its
// group from us, and the pair filter below decides from the groups alone which pairs Bullet may test.
enum Group : int {
    kDynamic = 1 << 0,
    kKinematic = 1 << 1,  // kinematic bodies and colliders that follow their transforms
    kStatic = 1 << 2,
    kTrigger = 1 << 3,    // set together with one of the above
    kNoContact = 1 << 4,  // a body with no solid collider of its own: touches nothing
};
// Bits of btCollisionObject::userIndex3; userIndex is the record's slot, userIndex2 the serial of the body
// the object belongs to (0: none), so that a body never touches its own colliders.
enum Tag : int { kTagCollider = 1, kTagBody = 2, kTagOpening = 4 };

constexpr float kSleepLinear = 0.1f;   // m/s; Bullet's default of 0.8 puts slow bodies to sleep mid-fall
constexpr float kSleepAngular = 0.1f;  // rad/s

// Kinematic objects at rest. A kinematic body or a follower that has not moved for this many steps is put to
// sleep in Bullet, so that its pairs with other sleeping or static objects skip the narrowphase: their
// contacts from the last step stand, and with neither pose changed they are what the narrowphase would find
// again. A body waits one step longer than a follower, for Bullet to see it stand still once and set its
// velocity to zero. A resting object is woken when it moves, when an object joins the world next to it, and
// (when solid) while a simulated body overlaps it, which it must keep awake as an awake kinematic would.
constexpr int kFollowerRestSteps = 1;
constexpr int kBodyRestSteps = 2;

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

struct OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        const int ga = a->m_collisionFilterGroup, gb = b->m_collisionFilterGroup, g = ga | gb;
        if (g & kNoContact) return false;
        if (!(g & (kDynamic | kKinematic))) return false;           // static with static
        if (!(g & kTrigger) && !(g & kDynamic)) return false;       // two solids: one must be simulated
        int oa = static_cast<btCollisionObject*>(a->m_clientObject)->getUserIndex2();
        int ob = static_cast<btCollisionObject*>(b->m_clientObject)->getUserIndex2();
        return oa == 0 || oa != ob;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Poses: where a transform stands in the world, compared bit for bit with the last one the world used.
struct Pose {
    glm::vec3 p{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
    bool operator==(const Pose& o) const { return p == o.p && q == o.q && s == o.s; }
};

Pose worldPose(const Transform& t) {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    Pose up = worldPose(*t.parent());
    return {up.p + up.q * (up.s * t.localPosition()), up.q * t.localRotation(), up.s * t.localScale()};
}

// The pose as Bullet's transform, moved by an offset in the object's axes at world scale. (Bullet builds the
// basis from a quaternion of any length.)
btTransform toBt(const Pose& pose, const glm::vec3& offset = glm::vec3(0.0f)) {
    return btTransform(bt(pose.q), bt(pose.p + pose.q * offset));
}

// The designers' drag (velocity divided by 1 + drag x dt each step) as Bullet's damping, which keeps
// (1 - damping)^dt of the velocity per step.
float bulletDamping(float drag, float dt) {
    if (drag <= 0.0f) return 0.0f;
    float keep = 1.0f / (1.0f + drag * dt);
    return std::clamp(1.0f - std::pow(keep, 1.0f / dt), 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Records. Slots are stable (freed slots are reused); a serial names one stay of a collider or body in the
// world, so a pair recorded before the collider left never matches it after it comes back.
struct ColliderRec {
    Collider* collider = nullptr;  // null: free slot
    uint32_t serial = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // when standing on its own
    int body = -1;                              // body slot when part of a body
    bool trigger = false;
    bool moving = false;  // stands on its own and follows its transform like a kinematic body
    bool hasMoved = false;
    int stillSteps = 0;  // steps since a follower last moved or woke
    bool hasOpening = false;  // a ground with an opening, its plate on its own
    glm::vec3 center{0.0f};
    glm::vec3 offset{0.0f};  // of the shape's origin from the centre, object axes at world scale
    ShapeKey key;
    Pose pose;
    bool mesh = false;      // a mesh collider: its shape is looked at every step
    bool wakeful = false;   // on the list of awake followers
    uint32_t planned = 0;   // the last step whose sync had it on its list
    Opening opening;  // for a ground with an opening, where it stands
    int order = -1;   // where its object stands in the world's order of every object (see Impl::everyObject)
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    uint32_t serial = 0;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> placeholder;
    std::vector<int> parts;  // collider slots, in the compound's child order
    bool kinematic = false;
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.0f;
    bool useGravity = true;
    int stillSteps = 0;  // steps since a kinematic body last moved or woke
    Pose pose;
    bool wakeful = false;  // on the list of awake kinematic bodies
    uint32_t planned = 0;  // the last step whose sync had it on its list
    int dynamicIndex = -1; // where it stands in the list of dynamic bodies
    int order = -1;        // where its body stands in the world's order of every object
};

// A pair of colliders touching in one step. Ordered by serials, so that the diff of two steps is a merge.
struct Pair {
    uint32_t serialA, serialB;
    bool trigger;
    int slotA, slotB;
    bool operator<(const Pair& o) const {
        if (serialA != o.serialA) return serialA < o.serialA;
        if (serialB != o.serialB) return serialB < o.serialB;
        return trigger < o.trigger;
    }
    bool operator==(const Pair& o) const { return serialA == o.serialA && serialB == o.serialB && trigger == o.trigger; }
};

// The touching pairs are kept up to date from the contact manifolds that may have changed, rather than
// gathered again from all of them each step: a manifold changes only when Bullet's narrowphase looks at its
// pair (or the opening's filter trims it), when it is made and when it goes. Each manifold remembers the
// pair it made touch when last looked at, and each touching pair how many manifolds make it touch (two
// colliders can share more than one).
struct ManifoldState {
    Pair pair{};
    bool touching = false;
    int dirtyAt = -1;  // where it stands on the list of manifolds to look at again, -1 when not on it
};
struct PairChange {
    Pair pair;
    int by;  // +1: one more manifold makes it touch; -1: one fewer
};
struct Touching {
    Pair pair;
    int manifolds;
    // The hooks of both colliders' objects as read when GameObject::hooksOfComponentsChanges() stood at
    // hooksAsOf (0: not read yet): a stay that nothing on either object hears is passed by without a look.
    uint64_t hooksAsOf = 0;
    uint8_t hooksA = 0, hooksB = 0;
};

// Bullet's world, which hands over to ours once the step's collision detection is done and before the
// simulated bodies are gathered into islands: objects woken in the near callback join the array of objects
// Bullet walks then.
//
// It also reshapes the broadphase's tree of objects standing still. Bullet's broadphase does it a little
// each step, with a pass for every 1 % of the tree's leaves: in a big town (some 14,000 objects at rest)
// that was nearly all of Bullet's step, though the tree is only ever asked about what moves. Here the
// passes are Bullet's own, in the same place in the step, up to kMaxRestingPasses: every level the game
// ships (fewer than 300 objects) reshapes its tree just as before, a bigger town as one of 400 objects.
struct BulletWorld : btDiscreteDynamicsWorld {
    static constexpr int kMaxRestingPasses = 4;
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    PhysicsWorld::Impl* impl = nullptr;
    void performDiscreteCollisionDetection() override;
    void computeOverlappingPairs() override {
        // The broadphase makes one pass itself (told to make no more), at the start of its own work, as long
        // as the tree is still being reshaped (m_fixedleft), and counts it off.
        auto& bp = *static_cast<btDbvtBroadphase*>(getBroadphase());
        if (bp.m_fixedleft > 0) {
            const int passes = std::min(1 + bp.m_sets[1].m_leaves / 100, kMaxRestingPasses);
            if (passes > 1) {
                bp.m_sets[1].optimizeIncremental(passes - 1);
                bp.m_fixedleft = std::max(1, bp.m_fixedleft - (passes - 1));
            }
        }
        btDiscreteDynamicsWorld::computeOverlappingPairs();
    }
};

using Clock = std::chrono::steady_clock;
double usBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The world
struct PhysicsWorld::Impl {
    // The dispatcher carries the world so that the near callback can reach the openings.
    // It also follows the manifolds: their states in the order of Bullet's own array (which moves its last
    // manifold into the place of one that goes), those to look at again, and the touching pairs gained and
    // lost by manifolds that went.
    struct Dispatcher : btCollisionDispatcher {
        Impl* impl;
        std::vector<ManifoldState> states;
        std::vector<btPersistentManifold*> dirty;
        std::vector<PairChange> changes;
        Dispatcher(btCollisionConfiguration* c, Impl* i) : btCollisionDispatcher(c), impl(i) {}

        void markDirty(btPersistentManifold* m) {
            ManifoldState& st = states[size_t(m->m_index1a)];
            if (st.dirtyAt >= 0) return;
            st.dirtyAt = int(dirty.size());
            dirty.push_back(m);
        }
        btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override {
            btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
            states.emplace_back();
            markDirty(m);
            return m;
        }
        void releaseManifold(btPersistentManifold* m) override {
            const size_t i = size_t(m->m_index1a);
            if (states[i].touching) changes.push_back({states[i].pair, -1});
            if (const int at = states[i].dirtyAt; at >= 0) {
                btPersistentManifold* last = dirty.back();
                dirty[size_t(at)] = last;
                states[size_t(last->m_index1a)].dirtyAt = at;
                dirty.pop_back();
            }
            btCollisionDispatcher::releaseManifold(m);  // Bullet's last manifold takes its place
            states[i] = states.back();
            states.pop_back();
        }
    };

    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config, this};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    BulletWorld world{&dispatcher, &broadphase, &solver, &config};

    Scene& scene;
    PhysicsWorld* owner = nullptr;
    std::vector<ColliderRec> colliders;
    std::vector<int> freeColliders;
    std::vector<BodyRec> bodies;
    std::vector<int> freeBodies;
    uint32_t nextSerial = 1;

    // What each step's sync looks at: records whose transforms moved or whose fields changed (queued), the
    // awake kinematic bodies and followers that count their steps towards rest (wakeful), and mesh
    // colliders. Everything else stands as the world last saw it.
    std::vector<int> queuedColliders, queuedBodies, wakefulColliders, wakefulBodies, meshColliders;
    std::vector<int> dynamicBodies;  // slots of the simulated bodies, whose poses are written back
    std::vector<int> visitColliders, visitBodies;  // the step's scratch
    uint32_t step = 0;
    // Where the sync stands while it runs, so that objects woken by it count their steps as if the sync
    // looked at every record in slot order (bodies first): 0 outside the sync, 1 bodies, 2 colliders.
    int syncPhase = 0;
    int syncSlot = -1;

    // Reused every step: no allocation once they have grown.
    std::vector<Touching> touching, merged;  // sorted by pair
    std::vector<Pair> began, ended;
    double handlersUs = 0;  // the game's contact handlers, all steps (when PhysicsWorld::timeHandlers)
    btManifoldArray manifoldScratch;
    float stepTime = 0.02f;

    explicit Impl(Scene& s) : scene(s) {
        world.impl = this;
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getPairCache()->setOverlapFilterCallback(&PhysicsWorld::pairRule());
        // Static objects never move in place (a moved one is filed again as following its transform), so
        // only active objects need their bounds refreshed each step.
        world.setForceUpdateAllAabbs(false);
        broadphase.m_fupdates = 0;  // the world reshapes the resting tree itself (BulletWorld)
        dispatcher.setNearCallback(&Impl::nearCallback);
    }

    ~Impl() {
        for (auto& b : bodies)
            if (b.body && b.body->isInWorld()) leave(*b.body);
        for (auto& c : colliders)
            if (c.object) leave(*c.object);
        for (auto& b : bodies)
            if (b.rb) { b.rb->world_ = nullptr; b.rb->slot_ = -1; }
        for (auto& c : colliders)
            if (c.collider) { c.collider->world_ = nullptr; c.collider->slot_ = -1; }
    }

    // ----- helpers
    Rigidbody* bodyOnObject(GameObject* o) const {
        for (auto& c : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->inWorld()) return rb;
        return nullptr;
    }
    // Serial of the body on this object or the nearest one above it, 0 when none.
    uint32_t ownerSerial(GameObject* o) const {
        for (; o; o = o->parentObject())
            if (Rigidbody* rb = bodyOnObject(o)) return bodies[size_t(rb->slot_)].serial;
        return 0;
    }
    bool isDynamicPart(const ColliderRec& r) const { return r.body >= 0 && !bodies[size_t(r.body)].kinematic; }

    // Wakes the dynamic bodies whose bounds meet a box (a collider left, the opening moved).
    void wakeBodiesIn(const btVector3& lo, const btVector3& hi) {
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* p) override {
                auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
                if (!o->isStaticOrKinematicObject() && o->getActivationState() == ISLAND_SLEEPING) o->activate(true);
                return true;
            }
        } waker;
        broadphase.aabbTest(lo, hi, waker);
    }
    void wakeAround(btCollisionObject& o) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        btVector3 pad(0.05f, 0.05f, 0.05f);
        wakeBodiesIn(lo - pad, hi + pad);
    }

    // ----- what Bullet's step walks
    // Bullet walks its whole array of objects several times a step (kinematic velocities, bounds, islands),
    // whether an object sleeps or not: in a big town nearly all of them are props standing still. An object
    // at rest (static, or kinematic and put to rest) is taken out of that array while it rests. It stays in
    // the broadphase with its pairs and contacts, and its state is as it was, so everything Bullet finds and
    // solves is the same: Bullet's passes over the array do nothing to a static or kinematic object at rest
    // but write the same marks again, and such an object is never part of an island (one next to a
    // simulated body is woken, and back in the array, before the islands are made).
    //
    // everyObject holds every object in the order Bullet's own array would (appended when added, the last
    // moved into the place of one taken out); the array Bullet walks keeps the others in that order, so that
    // awake objects' bounds are refreshed, and simulated bodies numbered into islands, as they always were.
    std::vector<btCollisionObject*> everyObject;
    // Records whose object's rest may have changed since the array was last settled (slot x 2, + 1 for a
    // body), and scratch.
    std::vector<int> toSettle;
    std::vector<btCollisionObject*> settling;

    int& orderOf(const btCollisionObject& o) {
        return o.getUserIndex3() & kTagBody ? bodies[size_t(o.getUserIndex())].order : colliders[size_t(o.getUserIndex())].order;
    }
    static int settleKey(const btCollisionObject& o) { return o.getUserIndex() * 2 + (o.getUserIndex3() & kTagBody ? 1 : 0); }
    btCollisionObject* objectOf(int key) const {
        const size_t slot = size_t(key / 2);
        if (key % 2) return slot < bodies.size() && bodies[slot].rb ? bodies[slot].body.get() : nullptr;
        return slot < colliders.size() && colliders[slot].collider ? colliders[slot].object.get() : nullptr;
    }
    // In the world but not in the array Bullet walks.
    static bool outOfArray(const btCollisionObject& o) { return o.getWorldArrayIndex() < 0; }
    // (A rigid body on Bullet's list of non-static bodies, one that was simulated when it joined, stays in:
    // ours are made again when they turn kinematic, and so join with mass 0, as static ones.)
    static bool restsOutside(const btCollisionObject& o) {
        const btRigidBody* b = btRigidBody::upcast(&o);
        return PhysicsWorld::restingOutsideBulletsArray && o.isStaticOrKinematicObject() &&
               o.getActivationState() == ISLAND_SLEEPING && (!b || b->isStaticObject());
    }
    // The object's activation state, as our world sets it; whether it rests outside the array follows at
    // the next settle.
    void setActivation(btCollisionObject& o, int state) {
        o.forceActivationState(state);
        toSettle.push_back(settleKey(o));
    }

    void join(btCollisionObject& o, int group) {
        if (auto* b = btRigidBody::upcast(&o)) world.addRigidBody(b, group, -1);
        else world.addCollisionObject(&o, group, -1);
        orderOf(o) = int(everyObject.size());  // last in both orders, and so where Bullet put it
        everyObject.push_back(&o);
        toSettle.push_back(settleKey(o));
    }

    void leave(btCollisionObject& o) {
        btCollisionObjectArray& array = world.getCollisionObjectArray();
        // Bullet takes an object out of its array by moving the last one into its place: this one is moved
        // to the end first (the others keep their order), one resting outside is put there for the moment.
        if (outOfArray(o)) {
            array.push_back(&o);
        } else {
            for (int i = o.getWorldArrayIndex(); i + 1 < array.size(); ++i) {
                array[i] = array[i + 1];
                array[i]->setWorldArrayIndex(i);
            }
            array[array.size() - 1] = &o;
        }
        o.setWorldArrayIndex(array.size() - 1);
        const int at = orderOf(o);
        if (auto* b = btRigidBody::upcast(&o)) world.removeRigidBody(b);
        else world.removeCollisionObject(&o);
        // Bullet's own order: the last object takes this one's place; in the array it moves there from the end.
        btCollisionObject* last = everyObject.back();
        everyObject[size_t(at)] = last;
        everyObject.pop_back();
        if (last == &o) return;
        orderOf(*last) = at;
        if (outOfArray(*last)) return;
        int i = last->getWorldArrayIndex();
        for (; i > 0 && orderOf(*array[i - 1]) > at; --i) {
            array[i] = array[i - 1];
            array[i]->setWorldArrayIndex(i);
        }
        array[i] = last;
        last->setWorldArrayIndex(i);
    }

    // Takes the objects that came to rest out of Bullet's array and puts those woken back, in order.
    void settle() {
        if (toSettle.empty()) return;
        std::sort(toSettle.begin(), toSettle.end());
        toSettle.erase(std::unique(toSettle.begin(), toSettle.end()), toSettle.end());
        btCollisionObjectArray& array = world.getCollisionObjectArray();
        settling.clear();
        bool leaving = false;
        for (int key : toSettle) {
            btCollisionObject* o = objectOf(key);
            if (!o || !o->getBroadphaseHandle()) continue;  // gone, or not in the world
            const bool out = restsOutside(*o);
            if (out == outOfArray(*o)) continue;
            if (out) {
                array[o->getWorldArrayIndex()] = nullptr;
                o->setWorldArrayIndex(-1);
                leaving = true;
            } else {
                settling.push_back(o);
            }
        }
        toSettle.clear();
        if (leaving) {
            int n = 0;
            for (int i = 0; i < array.size(); ++i)
                if (btCollisionObject* o = array[i]) {
                    array[n] = o;
                    o->setWorldArrayIndex(n++);
                }
            array.resize(n);
        }
        if (settling.empty()) return;
        std::sort(settling.begin(), settling.end(),
                  [&](btCollisionObject* a, btCollisionObject* b) { return orderOf(*a) < orderOf(*b); });
        // Merged from the back, so that each object moves once.
        int from = array.size() - 1, to = array.size() + int(settling.size()) - 1;
        array.resize(to + 1);
        for (size_t k = settling.size(); k-- > 0;) {
            btCollisionObject* o = settling[k];
            const int order = orderOf(*o);
            for (; from >= 0 && orderOf(*array[from]) > order; --from, --to) {
                array[to] = array[from];
                array[to]->setWorldArrayIndex(to);
            }
            array[to] = o;
            o->setWorldArrayIndex(to--);
        }
    }

    // ----- kinematic objects at rest
    static bool resting(const btCollisionObject& o) { return o.getActivationState() == ISLAND_SLEEPING; }
    // Wakes a kinematic object; it counts its steps towards rest again from the next sync.
    void wake(btCollisionObject& o) {
        setActivation(o, DISABLE_DEACTIVATION);
        enlist(o);
    }
    void enlist(const btCollisionObject& o) {
        int slot = o.getUserIndex();
        if (o.getUserIndex3() & kTagBody) {
            if (!bodies[size_t(slot)].wakeful) {
                bodies[size_t(slot)].wakeful = true;
                wakefulBodies.push_back(slot);
            }
        } else if (!colliders[size_t(slot)].wakeful) {
            colliders[size_t(slot)].wakeful = true;
            wakefulColliders.push_back(slot);
        }
    }
    int& stillSteps(const btCollisionObject& o) {
        return o.getUserIndex3() & kTagBody ? bodies[size_t(o.getUserIndex())].stillSteps
                                             : colliders[size_t(o.getUserIndex())].stillSteps;
    }
    // Would a sync that looked at every record in slot order still come to this object in this pass? Only
    // then would it count a step, as an awake kinematic object does.
    bool syncStillToCome(const btCollisionObject& o) const {
        int slot = o.getUserIndex();
        if (o.getUserIndex3() & kTagBody) return syncPhase == 1 && slot > syncSlot && bodies[size_t(slot)].planned != step;
        return (syncPhase == 1 || (syncPhase == 2 && slot > syncSlot)) && colliders[size_t(slot)].planned != step;
    }
    // Once a step, before Bullet's: a kinematic object that moved is awake; one still long enough rests.
    void countTowardsRest(btCollisionObject& o, bool moved, int restSteps, int& still) {
        if (moved) {
            still = 0;
            if (resting(o)) wake(o);
        } else if (still >= restSteps && !resting(o)) {
            setActivation(o, ISLAND_SLEEPING);
        }
        ++still;
    }
    // An object that has just joined the world has pairs the narrowphase has never seen: the resting
    // kinematic objects around it wake for a step.
    void wakeRestingAround(const btCollisionObject& joined) {
        const btBroadphaseProxy* p = joined.getBroadphaseHandle();
        if (!p) return;
        struct RestingWaker : btBroadphaseAabbCallback {
            Impl* w;
            bool process(const btBroadphaseProxy* q) override {
                auto* o = static_cast<btCollisionObject*>(q->m_clientObject);
                if (o->isKinematicObject() && resting(*o)) {
                    w->wake(*o);
                    // Woken before the sync has come to it: it counts this step as it did before.
                    w->stillSteps(*o) = w->syncStillToCome(*o) ? 1 : 0;
                }
                return true;
            }
        } restingWaker;
        restingWaker.w = this;
        btVector3 pad(0.1f, 0.1f, 0.1f);
        broadphase.aabbTest(p->m_aabbMin - pad, p->m_aabbMax + pad, restingWaker);
    }

    // ----- joining and leaving
    // Puts a registered collider into Bullet: as part of the body on its object, or on its own.
    void attach(int slot) {
        ColliderRec& r = colliders[size_t(slot)];
        Collider& c = *r.collider;
        r.trigger = c.isTrigger();
        r.center = c.center();
        r.key = c.shapeKey();
        r.pose = worldPose(c.transform());
        Rigidbody* rb = bodyOnObject(c.gameObject());
        if (rb && !r.trigger) {
            BodyRec& b = bodies[size_t(rb->slot_)];
            r.body = rb->slot_;
            b.parts.push_back(slot);
            rebuildBody(rb->slot_, /*remakeParts=*/false, /*remakeOnly=*/slot);
            return;
        }
        addAlone(slot);
    }

    void addAlone(int slot) {
        ColliderRec& r = colliders[size_t(slot)];
        Collider& c = *r.collider;
        r.body = -1;
        Collider::Shape made = c.makeShape(r.pose.s, false);
        r.shape = std::move(made.shape);
        r.offset = made.offset;
        auto* mc = dynamic_cast<MeshCollider*>(&c);
        bool opening = mc && mc->collidesAsOpening(false);
        r.hasOpening = opening;
        if (!r.shape) return;  // a mesh collider with no mesh yet
        uint32_t serial = ownerSerial(c.gameObject());
        r.moving = serial != 0 || r.hasMoved;
        r.object = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *r.object;
        o.setCollisionShape(r.shape.get());
        o.setWorldTransform(toBt(r.pose, r.pose.s * r.center + r.offset));
        o.setUserIndex(slot);
        o.setUserIndex2(int(serial));
        o.setUserIndex3(kTagCollider | (opening ? kTagOpening : 0));
        int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
        flags |= r.moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o.setCollisionFlags(flags);
        int group = (r.moving ? kKinematic : kStatic) | (r.trigger ? kTrigger : 0);
        join(o, group);
        // Static objects sleep so that Bullet skips them; followers sleep only at rest.
        setActivation(o, r.moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        r.stillSteps = 0;
        if (r.moving) enlist(o);
        wakeRestingAround(o);
        if (opening) updateOpening(slot);
    }

    // Takes a collider out of Bullet, keeping its record and serial.
    void detach(int slot) {
        ColliderRec& r = colliders[size_t(slot)];
        if (r.body >= 0) {
            int b = r.body;
            auto& parts = bodies[size_t(b)].parts;
            parts.erase(std::remove(parts.begin(), parts.end(), slot), parts.end());
            r.body = -1;
            rebuildBody(b, false, -1);  // no longer refers to the part's shape
            r.shape.reset();
            return;
        }
        if (r.object) {
            leave(*r.object);
            wakeAround(*r.object);
            r.object.reset();
        }
        r.hasOpening = false;
        r.shape.reset();
    }

    // Moves a standalone collider's object to the group its state asks for (it started following its
    // transform, or a body appeared or went above it).
    void rebuildAlone(int slot) {
        ColliderRec& r = colliders[size_t(slot)];
        if (r.body >= 0 || !r.object) return;
        leave(*r.object);
        r.object.reset();
        r.shape.reset();
        addAlone(slot);
    }

    // Gives a body its shape from its parts and puts it (back) into Bullet. remakeParts: build every part's
    // shape again (its kinematic flag or scale changed); remakeOnly: build just that part's shape.
    void rebuildBody(int b, bool remakeParts, int remakeOnly) {
        BodyRec& B = bodies[size_t(b)];
        btRigidBody& body = *B.body;
        if (body.isInWorld()) leave(body);
        std::unique_ptr<btCompoundShape> oldCompound = std::move(B.compound);
        for (int p : B.parts) {
            ColliderRec& r = colliders[size_t(p)];
            if (remakeParts || p == remakeOnly || !r.shape) {
                Collider::Shape made = r.collider->makeShape(B.pose.s, !B.kinematic);
                r.shape = std::move(made.shape);
                r.offset = made.offset;
            }
        }
        btCollisionShape* shape = nullptr;
        int group = B.kinematic ? kKinematic : kDynamic;
        std::vector<int> solid;
        for (int p : B.parts)
            if (colliders[size_t(p)].shape) solid.push_back(p);
        const ColliderRec* only = solid.size() == 1 && B.parts.size() == 1 ? &colliders[size_t(solid[0])] : nullptr;
        if (only && only->center == glm::vec3(0.0f) && only->offset == glm::vec3(0.0f)) {
            shape = colliders[size_t(solid[0])].shape.get();
        } else if (!solid.empty() && solid.size() == B.parts.size()) {
            B.compound = std::make_unique<btCompoundShape>(true, int(B.parts.size()));
            for (int p : B.parts) {
                ColliderRec& r = colliders[size_t(p)];
                B.compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt(B.pose.s * r.center + r.offset)), r.shape.get());
            }
            shape = B.compound.get();
        } else if (!solid.empty()) {
            // A part without a shape (a mesh collider with no mesh) keeps its place as an empty child so
            // that child indices still name parts.
            B.compound = std::make_unique<btCompoundShape>(true, int(B.parts.size()));
            if (!B.placeholder) B.placeholder = std::make_unique<btSphereShape>(0.01f);
            for (int p : B.parts) {
                ColliderRec& r = colliders[size_t(p)];
                btCollisionShape* s = r.shape ? r.shape.get() : B.placeholder.get();
                B.compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt(B.pose.s * r.center + r.offset)), s);
            }
            shape = B.compound.get();
        } else {
            if (!B.placeholder) B.placeholder = std::make_unique<btSphereShape>(0.01f);
            shape = B.placeholder.get();
            group = kNoContact;
        }
        body.setCollisionShape(shape);
        oldCompound.reset();
        applyMass(B);
        join(body, group);
        if (!B.kinematic) body.activate(true);
        B.stillSteps = 0;
        if (B.kinematic) enlist(body);
        trackDynamic(b);
        wakeRestingAround(body);
    }

    void applyMass(BodyRec& B) {
        btRigidBody& body = *B.body;
        int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (B.kinematic) {
            body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setMassProps(0.0f, btVector3(0, 0, 0));
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            setActivation(body, DISABLE_DEACTIVATION);
        } else {
            body.setCollisionFlags(flags);
            btVector3 inertia(0, 0, 0);
            float mass = std::max(B.mass, 1e-4f);
            body.getCollisionShape()->calculateLocalInertia(mass, inertia);
            body.setMassProps(mass, inertia);
            if (body.getActivationState() == DISABLE_DEACTIVATION) setActivation(body, ACTIVE_TAG);
        }
        body.updateInertiaTensor();
        applyGravity(B);
    }
    void applyGravity(BodyRec& B) {
        btRigidBody& body = *B.body;
        if (B.useGravity && !B.kinematic) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(world.getGravity());
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
    }
    void applyDamping(BodyRec& B) {
        B.body->setDamping(bulletDamping(B.drag, stepTime), bulletDamping(B.angularDrag, stepTime));
    }

    void addBody(Rigidbody& rb) {
        int b = takeSlot(bodies, freeBodies);
        BodyRec& B = bodies[size_t(b)];
        B.rb = &rb;
        B.serial = nextSerial++;
        B.kinematic = rb.isKinematic();
        B.mass = rb.mass();
        B.drag = rb.drag();
        B.angularDrag = rb.angularDrag();
        B.useGravity = rb.useGravity();
        B.pose = worldPose(rb.transform());
        B.parts.clear();
        btTransform start = toBt(B.pose);
        B.motion = std::make_unique<btDefaultMotionState>(start);
        B.placeholder = std::make_unique<btSphereShape>(0.01f);
        btRigidBody::btRigidBodyConstructionInfo info(B.mass, B.motion.get(), B.placeholder.get());
        B.body = std::make_unique<btRigidBody>(info);
        btRigidBody& body = *B.body;
        body.setUserIndex(b);
        body.setUserIndex2(int(B.serial));
        body.setUserIndex3(kTagBody);
        body.setSleepingThresholds(kSleepLinear, kSleepAngular);
        body.setWorldTransform(start);
        body.setInterpolationWorldTransform(start);
        rb.world_ = owner;
        rb.slot_ = b;
        rb.transform().watch(Transform::kWatchPhysics);
        applyDamping(B);
        // The solid colliders already in the world on this object become the body's parts; the others
        // (triggers, colliders below) are filed again to follow it and to stop touching it.
        std::vector<int> refiled;
        collectColliders(rb.gameObject(), b, refiled);
        rebuildBody(b, false, -1);
        for (int s : refiled) rebuildAlone(s);
        if (!B.kinematic) {
            body.setLinearVelocity(bt(rb.velocity_));
            body.setAngularVelocity(bt(rb.angularVelocity_));
        }
    }

    void collectColliders(GameObject* o, int b, std::vector<int>& refiled) {
        for (auto& comp : o->components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (!c || c->world_ == nullptr || c->slot_ < 0) continue;
            ColliderRec& r = colliders[size_t(c->slot_)];
            if (o == bodies[size_t(b)].rb->gameObject() && !r.trigger && r.body < 0) {
                int slot = c->slot_;
                detach(slot);
                colliders[size_t(slot)].body = b;
                bodies[size_t(b)].parts.push_back(slot);
            } else if (r.body < 0) {
                refiled.push_back(c->slot_);
            }
        }
        for (Transform* t : o->transform.children()) collectColliders(t->gameObject(), b, refiled);
    }

    void removeBody(Rigidbody& rb) {
        int b = rb.slot_;
        BodyRec& B = bodies[size_t(b)];
        untrackDynamic(b);
        btRigidBody& body = *B.body;
        rb.velocity_ = gl(body.getLinearVelocity());
        rb.angularVelocity_ = gl(body.getAngularVelocity());
        if (body.isInWorld()) leave(body);
        wakeAround(body);
        std::vector<int> parts = std::move(B.parts);
        B = BodyRec{};  // frees Bullet's body before the parts' shapes it points at
        freeBodies.push_back(b);
        rb.world_ = nullptr;
        rb.slot_ = -1;
        // Its colliders stay behind on their own, and those that followed it are filed again.
        for (int p : parts) {
            ColliderRec& r = colliders[size_t(p)];
            r.body = -1;
            r.shape.reset();
            r.pose = worldPose(r.collider->transform());
            addAlone(p);
        }
        std::vector<int> refiled;
        gatherStandalone(rb.gameObject(), refiled);
        for (int s : refiled)
            if (std::find(parts.begin(), parts.end(), s) == parts.end()) rebuildAlone(s);
    }

    void gatherStandalone(GameObject* o, std::vector<int>& out) {
        for (auto& comp : o->components())
            if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->world_ && colliders[size_t(c->slot_)].body < 0)
                out.push_back(c->slot_);
        for (Transform* t : o->transform.children()) gatherStandalone(t->gameObject(), out);
    }

    void addCollider(Collider& c) {
        int slot = takeSlot(colliders, freeColliders);
        ColliderRec& r = colliders[size_t(slot)];
        r = ColliderRec{};
        r.collider = &c;
        r.serial = nextSerial++;
        r.mesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
        c.world_ = owner;
        c.slot_ = slot;
        c.transform().watch(Transform::kWatchPhysics);
        if (r.mesh) meshColliders.push_back(slot);
        attach(slot);
    }

    void removeCollider(Collider& c) {
        int slot = c.slot_;
        detach(slot);
        if (colliders[size_t(slot)].mesh) std::erase(meshColliders, slot);
        colliders[size_t(slot)] = ColliderRec{};
        freeColliders.push_back(slot);
        c.world_ = nullptr;
        c.slot_ = -1;
    }

    // ----- the opening of the upper ground
    void updateOpening(int slot) {
        ColliderRec& r = colliders[size_t(slot)];
        auto* mc = static_cast<MeshCollider*>(r.collider);
        glm::vec3 centre;
        float radius, top;
        if (!mc->openingInWorld(centre, radius, top)) return;
        bool moved = centre != r.opening.centre || radius != r.opening.radius || top != r.opening.top;
        r.opening = {centre, radius, top};
        if (!moved || !PhysicsWorld::openingRule) return;
        glm::vec3 lo, hi;
        PhysicsWorld::openingRule->wakeBox(r.opening, lo, hi);
        wakeBodiesIn(bt(lo), bt(hi));
    }

    // Bullet's near callback: each pair the broadphase keeps, every step. Its jobs, in this order: a trigger
    // pair forgets last step's contacts; a resting kinematic object next to a simulated body wakes; Bullet's
    // own narrowphase runs where it would do anything; the plate's contacts inside the opening are dropped,
    // before the solver sees them; the pair's manifolds are marked to be looked at again.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        Impl& w = *static_cast<Dispatcher&>(d).impl;
        // Bullet looks at no pair of which neither object is awake (most of the town's and the landed junk's).
        bool awake = o0->isActive() || o1->isActive();
        if (awake) w.forgetTriggerContacts(pair, d);
        awake = w.wakeRestingBeside(*o0, *o1) || awake;
        // What Bullet's own callback asks before it looks: when not, it would do nothing.
        const bool looked = awake && d.needsCollision(o0, o1);
        if (looked) btCollisionDispatcher::defaultNearCallback(pair, d, info);
        const bool plate0 = o0->getUserIndex3() & kTagOpening, plate1 = o1->getUserIndex3() & kTagOpening;
        if (!pair.m_algorithm || (!looked && !plate0 && !plate1)) return;
        if (plate0 || plate1) w.filterOpening(pair, plate0 ? o0 : o1, plate0 ? o1 : o0);
        w.markManifoldsChanged(pair);
    }

    // A trigger's contacts are never pushed apart, so a point kept from an earlier step can stay "deep" long
    // after the shapes separated: a trigger pair keeps only what this step's narrowphase finds.
    void forgetTriggerContacts(btBroadphasePair& pair, btCollisionDispatcher& d) {
        auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!pair.m_algorithm || !((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) ||
            !d.needsCollision(o0, o1))
            return;
        manifoldScratch.resizeNoInitialize(0);
        pair.m_algorithm->getAllContactManifolds(manifoldScratch);
        for (int i = 0; i < manifoldScratch.size(); ++i) manifoldScratch[i]->clearManifold();
    }

    // An awake kinematic object keeps every simulated body it overlaps awake (Bullet's islands): a resting
    // solid one wakes while it has such a neighbour. True when either of the two woke.
    bool wakeRestingBeside(btCollisionObject& o0, btCollisionObject& o1) {
        bool woke = false;
        for (auto [k, other] : {std::pair{&o0, &o1}, std::pair{&o1, &o0}})
            if (k->isKinematicObject() && resting(*k) && k->hasContactResponse() && !other->isStaticOrKinematicObject()) {
                wake(*k);
                woke = true;
            }
        return woke;
    }

    // The pair's manifolds may have changed: looked at again when the step's touching pairs are brought up
    // to date.
    void markManifoldsChanged(btBroadphasePair& pair) {
        manifoldScratch.resizeNoInitialize(0);
        pair.m_algorithm->getAllContactManifolds(manifoldScratch);
        for (int i = 0; i < manifoldScratch.size(); ++i) dispatcher.markDirty(manifoldScratch[i]);
    }

    // Drops the plate's contacts that the opening lets through, as the game's rule says.
    void filterOpening(btBroadphasePair& pair, const btCollisionObject* plate, const btCollisionObject* other) {
        const OpeningRule* rule = PhysicsWorld::openingRule;
        const btBroadphaseProxy* proxy = other->getBroadphaseHandle();
        if (!rule || !proxy) return;
        const Opening& opening = colliders[size_t(plate->getUserIndex())].opening;
        const OpeningRule::LetThrough through = rule->letThrough(opening, gl(proxy->m_aabbMin), gl(proxy->m_aabbMax));
        if (through == OpeningRule::LetThrough::None) return;
        manifoldScratch.resizeNoInitialize(0);
        pair.m_algorithm->getAllContactManifolds(manifoldScratch);
        for (int i = 0; i < manifoldScratch.size(); ++i) {
            btPersistentManifold* m = manifoldScratch[i];
            bool plateIsA = m->getBody0() == plate;
            for (int k = m->getNumContacts() - 1; k >= 0; --k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                const btVector3& q = plateIsA ? p.m_positionWorldOnA : p.m_positionWorldOnB;
                if (through == OpeningRule::LetThrough::All || rule->inOpening(opening, gl(q))) m->removeContactPoint(k);
            }
        }
    }

    // ----- the step: transforms in
    void trackDynamic(int b) {
        BodyRec& B = bodies[size_t(b)];
        if (!B.kinematic && B.dynamicIndex < 0) {
            B.dynamicIndex = int(dynamicBodies.size());
            dynamicBodies.push_back(b);
        } else if (B.kinematic) {
            untrackDynamic(b);
        }
    }
    void untrackDynamic(int b) {
        BodyRec& B = bodies[size_t(b)];
        if (B.dynamicIndex < 0) return;
        int last = dynamicBodies.back();
        dynamicBodies[size_t(B.dynamicIndex)] = last;
        bodies[size_t(last)].dynamicIndex = B.dynamicIndex;
        dynamicBodies.pop_back();
        B.dynamicIndex = -1;
    }

    // The records on the objects whose transforms moved since the last step join the queue.
    void takeMoved() {
        std::vector<Ref<Transform>>& moved = scene.moved(Transform::kWatchPhysics);
        for (const Ref<Transform>& ref : moved) {
            Transform* t = ref.get();
            if (!t) continue;
            t->takenOff(Transform::kWatchPhysics);
            for (auto& comp : t->gameObject()->components()) {
                if (!(comp->hooks() & Component::kPhysicsPart)) continue;
                if (auto* c = componentAs<Collider>(comp.get())) {
                    if (c->world_ == owner) queuedColliders.push_back(c->slot_);
                } else if (auto* rb = componentAs<Rigidbody>(comp.get())) {
                    if (rb->world_ == owner) queuedBodies.push_back(rb->slot_);
                }
            }
        }
        moved.clear();
    }

    // This step's list: the queued, the wakeful and (for colliders) the mesh records, in slot order, each
    // once, and only those still in use.
    template <class Rec>
    void plan(std::vector<int>& out, std::vector<int>& queued, std::vector<int>& wakeful, const std::vector<int>* always,
              std::vector<Rec>& recs) {
        out.clear();
        out.insert(out.end(), queued.begin(), queued.end());
        out.insert(out.end(), wakeful.begin(), wakeful.end());
        if (always) out.insert(out.end(), always->begin(), always->end());
        queued.clear();
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        std::erase_if(out, [&](int s) { return s < 0 || size_t(s) >= recs.size() || !isLive(recs[size_t(s)]); });
        for (int s : out) recs[size_t(s)].planned = step;
    }
    static bool isLive(const BodyRec& B) { return B.rb != nullptr; }
    static bool isLive(const ColliderRec& r) { return r.collider != nullptr; }

    // After the sync: the wakeful lists keep the kinematic objects that are still awake.
    void keepWakeful() {
        std::erase_if(wakefulBodies, [&](int b) {
            BodyRec& B = bodies[size_t(b)];
            bool keep = B.rb && B.kinematic && B.body && !resting(*B.body);
            if (!keep) B.wakeful = false;
            return !keep;
        });
        std::erase_if(wakefulColliders, [&](int s) {
            ColliderRec& r = colliders[size_t(s)];
            bool keep = r.collider && r.moving && r.object && !resting(*r.object);
            if (!keep) r.wakeful = false;
            return !keep;
        });
        // A slot freed and taken again may stand twice; once is enough.
        for (auto* list : {&wakefulBodies, &wakefulColliders}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
    }

    void sync() {
        ++step;
        takeMoved();
        plan(visitBodies, queuedBodies, wakefulBodies, nullptr, bodies);
        plan(visitColliders, queuedColliders, wakefulColliders, &meshColliders, colliders);
        syncPhase = 1;
        syncBodies();
        syncPhase = 2;
        syncColliders();
        syncPhase = 0;
        syncSlot = -1;
        keepWakeful();
        settle();
    }

    void syncBodies() {
        for (size_t i = 0; i < visitBodies.size(); ++i) {
            size_t b = size_t(visitBodies[i]);
            syncSlot = int(b);
            BodyRec& B = bodies[b];
            if (!B.rb) continue;
            Rigidbody& rb = *B.rb;
            btRigidBody& body = *B.body;
            if (rb.isKinematic() != B.kinematic || rb.mass() != B.mass) {
                bool kindChanged = rb.isKinematic() != B.kinematic;
                B.kinematic = rb.isKinematic();
                B.mass = rb.mass();
                if (kindChanged) {
                    if (!B.kinematic) {  // released: starts from rest, as it stood
                        body.setLinearVelocity(btVector3(0, 0, 0));
                        body.setAngularVelocity(btVector3(0, 0, 0));
                    }
                    rebuildBody(int(b), true, -1);  // new group; a mesh part changes between hull and triangles
                } else {
                    applyMass(B);
                    if (B.kinematic) enlist(body);
                }
            }
            if (rb.drag() != B.drag || rb.angularDrag() != B.angularDrag) {
                B.drag = rb.drag();
                B.angularDrag = rb.angularDrag();
                applyDamping(B);
            }
            if (rb.useGravity() != B.useGravity) {
                B.useGravity = rb.useGravity();
                applyGravity(B);
            }
            Pose pose = worldPose(rb.transform());
            const bool moved = !(pose == B.pose);
            if (moved) {
                bool rescaled = pose.s != B.pose.s;
                B.pose = pose;
                btTransform t = toBt(pose);
                if (rescaled) rebuildBody(int(b), true, -1);
                if (B.kinematic) {
                    B.motion->setWorldTransform(t);  // Bullet takes it, with the velocity of the motion
                } else {
                    body.setWorldTransform(t);
                    body.setInterpolationWorldTransform(t);
                    B.motion->setWorldTransform(t);
                    body.activate(true);
                }
            }
            if (B.kinematic) countTowardsRest(body, moved, kBodyRestSteps, B.stillSteps);
            if (!B.kinematic) {
                if (rb.pendingForce_ != glm::vec3(0.0f)) {
                    body.applyCentralForce(bt(rb.pendingForce_));
                    body.activate(true);
                }
                if (rb.pendingTorque_ != glm::vec3(0.0f)) {
                    body.applyTorque(bt(rb.pendingTorque_));
                    body.activate(true);
                }
            }
            rb.pendingForce_ = glm::vec3(0.0f);
            rb.pendingTorque_ = glm::vec3(0.0f);
        }
    }

    void syncColliders() {
        for (size_t i = 0; i < visitColliders.size(); ++i) {
            size_t s = size_t(visitColliders[i]);
            syncSlot = int(s);
            ColliderRec& r = colliders[s];
            if (!r.collider) continue;
            Collider& c = *r.collider;
            if (c.isTrigger() != r.trigger || c.center() != r.center || !(c.shapeKey() == r.key)) {
                detach(int(s));
                attach(int(s));
                continue;
            }
            if (r.body >= 0) continue;  // goes with its body
            Pose pose = worldPose(c.transform());
            if (pose == r.pose) {
                if (r.moving && r.object) countTowardsRest(*r.object, false, kFollowerRestSteps, r.stillSteps);
                continue;
            }
            bool rescaled = pose.s != r.pose.s;
            r.pose = pose;
            if (!r.hasMoved) {
                r.hasMoved = true;
                if (!r.moving) {
                    rebuildAlone(int(s));  // from now on it follows its transform
                    continue;
                }
            }
            if (rescaled) {
                rebuildAlone(int(s));
                continue;
            }
            if (!r.object) continue;
            countTowardsRest(*r.object, true, kFollowerRestSteps, r.stillSteps);
            r.object->setWorldTransform(toBt(pose, pose.s * r.center + r.offset));
            if (r.hasOpening) updateOpening(int(s));
        }
    }

    // ----- the step: poses out
    void writeBack() {
        // In slot order, as a walk over every body would: a body below another takes its parent's new pose.
        std::sort(dynamicBodies.begin(), dynamicBodies.end());
        for (size_t i = 0; i < dynamicBodies.size(); ++i) bodies[size_t(dynamicBodies[i])].dynamicIndex = int(i);
        for (int b : dynamicBodies) {
            BodyRec& B = bodies[size_t(b)];
            if (!B.rb || B.kinematic || !B.body->isActive()) continue;
            const btTransform& t = B.body->getWorldTransform();
            Transform& tr = B.rb->transform();
            tr.setPosition(gl(t.getOrigin()));
            tr.setRotation(gl(t.getRotation()));
            B.pose = worldPose(tr);
        }
    }

    // ----- touching pairs and delivery
    int partSlot(const btCollisionObject* o, int childIndex) const {
        int tag = o->getUserIndex3();
        if (tag & kTagCollider) return o->getUserIndex();
        if (tag & kTagBody) {
            const BodyRec& B = bodies[size_t(o->getUserIndex())];
            if (B.parts.empty()) return -1;
            if (B.parts.size() == 1) return B.parts[0];
            return childIndex >= 0 && size_t(childIndex) < B.parts.size() ? B.parts[size_t(childIndex)] : B.parts[0];
        }
        return -1;
    }

    // The pair a manifold makes touch: it has a point at or below zero distance, between two colliders whose
    // contacts are reported.
    bool touchingPairOf(const btPersistentManifold& m, Pair& out) const {
        int k = 0, contacts = m.getNumContacts();
        while (k < contacts && m.getContactPoint(k).getDistance() > 0.0f) ++k;
        if (k == contacts) return false;
        const btManifoldPoint& p = m.getContactPoint(k);
        int a = partSlot(m.getBody0(), p.m_index0), b = partSlot(m.getBody1(), p.m_index1);
        if (a < 0 || b < 0 || a == b) return false;
        const ColliderRec& ra = colliders[size_t(a)];
        const ColliderRec& rb = colliders[size_t(b)];
        bool trigger = ra.trigger || rb.trigger;
        if (!trigger && !isDynamicPart(ra) && !isDynamicPart(rb)) return false;
        out = ra.serial < rb.serial ? Pair{ra.serial, rb.serial, trigger, a, b} : Pair{rb.serial, ra.serial, trigger, b, a};
        return true;
    }

    // Brings the touching pairs up to date from the manifolds that may have changed, and finds the pairs that
    // began and ended touching since the last step (each list sorted).
    void collectPairs() {
        std::vector<PairChange>& changes = dispatcher.changes;
        for (btPersistentManifold* m : dispatcher.dirty) {
            ManifoldState& st = dispatcher.states[size_t(m->m_index1a)];
            st.dirtyAt = -1;
            Pair p{};
            const bool now = touchingPairOf(*m, p);
            if (now == st.touching && (!now || p == st.pair)) continue;
            if (st.touching) changes.push_back({st.pair, -1});
            if (now) changes.push_back({p, +1});
            st.touching = now;
            st.pair = p;
        }
        dispatcher.dirty.clear();
        began.clear();
        ended.clear();
        if (changes.empty()) return;
        std::sort(changes.begin(), changes.end(), [](const PairChange& x, const PairChange& y) { return x.pair < y.pair; });
        merged.clear();
        size_t i = 0;
        for (size_t c = 0; c < changes.size();) {
            const Pair key = changes[c].pair;
            int by = 0;
            for (; c < changes.size() && changes[c].pair == key; ++c) by += changes[c].by;
            while (i < touching.size() && touching[i].pair < key) merged.push_back(touching[i++]);
            int before = 0;
            if (i < touching.size() && touching[i].pair == key) before = touching[i++].manifolds;
            const int after = before + by;
            if (after > 0) {
                merged.push_back(before > 0 ? touching[i - 1] : Touching{key, 0});
                merged.back().manifolds = after;
            }
            if (before == 0 && after > 0) began.push_back(key);
            else if (before > 0 && after <= 0) ended.push_back(key);
        }
        merged.insert(merged.end(), touching.begin() + std::ptrdiff_t(i), touching.end());
        touching.swap(merged);
        changes.clear();
    }

    // The collider in a slot, if it is still the one the pair was recorded with and its object is not
    // waiting for destruction.
    Collider* live(int slot, uint32_t serial) const {
        if (slot < 0 || size_t(slot) >= colliders.size()) return nullptr;
        const ColliderRec& r = colliders[size_t(slot)];
        if (r.serial != serial || !r.collider) return nullptr;
        GameObject* o = r.collider->gameObject();
        return o->destroyRequested() || !o->activeInHierarchy() ? nullptr : r.collider;
    }

    // The hooks of the components on a collider's object, 0 when the collider is gone.
    uint8_t hooksOn(int slot, uint32_t serial) const {
        if (slot < 0 || size_t(slot) >= colliders.size()) return 0;
        const ColliderRec& r = colliders[size_t(slot)];
        return r.serial == serial && r.collider ? r.collider->gameObject()->hooksOfComponents() : 0;
    }

    enum class Event { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

    static constexpr uint8_t hookOf(Event e) {
        switch (e) {
            case Event::TriggerEnter: return Component::kTriggerEnter;
            case Event::TriggerStay: return Component::kTriggerStay;
            case Event::TriggerExit: return Component::kTriggerExit;
            case Event::CollisionEnter: return Component::kCollisionEnter;
        }
        return 0;
    }

    // Calls the event on every component of `self`'s object that hears it, with `other`, as long as both
    // stay live (a handler may destroy or hide either).
    void deliverSide(int selfSlot, uint32_t selfSerial, int otherSlot, uint32_t otherSerial, Event e) {
        const uint8_t hook = hookOf(e);
        Collider* self = live(selfSlot, selfSerial);
        if (!self || !(self->gameObject()->hooksOfComponents() & hook)) return;  // nothing on it hears this
        Collider* other = live(otherSlot, otherSerial);
        if (!other) return;
        GameObject* o = self->gameObject();
        bool called = false;
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i].get();
            if (!(c->hooks() & hook)) continue;
            if (called && (!(other = live(otherSlot, otherSerial)) || !live(selfSlot, selfSerial))) return;
            // Disabled components hear them too (a script may enable itself on contact); components
            // waiting for destruction do not.
            if (!c->created() || (c->enabled() && !c->isActiveAndEnabled())) continue;
            called = true;
            const Clock::time_point t0 = PhysicsWorld::timeHandlers ? Clock::now() : Clock::time_point{};
            switch (e) {
                case Event::TriggerEnter: c->onTriggerEnter(*other); break;
                case Event::TriggerStay: c->onTriggerStay(*other); break;
                case Event::TriggerExit: c->onTriggerExit(*other); break;
                case Event::CollisionEnter: c->onCollisionEnter(*other); break;
            }
            if (PhysicsWorld::timeHandlers) handlersUs += usBetween(t0, Clock::now());
        }
    }
    void deliver(const Pair& p, Event e) {
        deliverSide(p.slotA, p.serialA, p.slotB, p.serialB, e);
        deliverSide(p.slotB, p.serialB, p.slotA, p.serialA, e);
    }

    void deliverAll() {
        for (const Pair& p : began) deliver(p, p.trigger ? Event::TriggerEnter : Event::CollisionEnter);
        // Stays: the trigger pairs of this step that did not just begin (both lists are sorted).
        size_t j = 0;
        for (Touching& t : touching) {
            const Pair& p = t.pair;
            if (!p.trigger) continue;
            while (j < began.size() && began[j] < p) ++j;
            if (j < began.size() && began[j] == p) continue;
            // (A handler may add or drop a component that hears stays: the count moves and both are read again.)
            if (const uint64_t asOf = GameObject::hooksOfComponentsChanges() + 1; t.hooksAsOf != asOf) {
                t.hooksA = hooksOn(p.slotA, p.serialA);
                t.hooksB = hooksOn(p.slotB, p.serialB);
                t.hooksAsOf = asOf;
            }
            if ((t.hooksA | t.hooksB) & Component::kTriggerStay) deliver(p, Event::TriggerStay);
        }
        for (const Pair& p : ended)
            if (p.trigger) deliver(p, Event::TriggerExit);
    }
};

void BulletWorld::performDiscreteCollisionDetection() {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    impl->settle();
}

// ---------------------------------------------------------------------------------------------------------
// The public face
PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) { impl_->owner = this; }
PhysicsWorld::~PhysicsWorld() = default;

btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() { return impl_->world; }
btOverlapFilterCallback& PhysicsWorld::pairRule() {
    static OverlapFilter rule;
    return rule;
}
glm::vec3 PhysicsWorld::gravity() const { return gl(impl_->world.getGravity()); }

void PhysicsWorld::setGravity(const glm::vec3& g) {
    impl_->world.setGravity(bt(g));
    for (BodyRec& B : impl_->bodies)
        if (B.rb) impl_->applyGravity(B);
}

void PhysicsWorld::addCollider(Collider& c) {
    if (c.world_) return;
    impl_->addCollider(c);
}
void PhysicsWorld::removeCollider(Collider& c) {
    if (c.world_ != this) return;
    impl_->removeCollider(c);
}
void PhysicsWorld::addBody(Rigidbody& rb) {
    if (rb.world_) return;
    impl_->addBody(rb);
}
void PhysicsWorld::removeBody(Rigidbody& rb) {
    if (rb.world_ != this) return;
    impl_->removeBody(rb);
}

btRigidBody* PhysicsWorld::bulletBody(const Rigidbody& rb) const {
    return rb.world_ == this ? impl_->bodies[size_t(rb.slot_)].body.get() : nullptr;
}

Rigidbody* PhysicsWorld::bodyOf(const Collider& c) const {
    if (c.world_ != this) return nullptr;
    int b = impl_->colliders[size_t(c.slot_)].body;
    return b >= 0 ? impl_->bodies[size_t(b)].rb : nullptr;
}

void PhysicsWorld::bodyChanged(Rigidbody& rb) {
    if (rb.world_ == this) impl_->queuedBodies.push_back(rb.slot_);
}

void PhysicsWorld::colliderChanged(Collider& c) {
    if (c.world_ == this) impl_->queuedColliders.push_back(c.slot_);
}

void PhysicsWorld::meshChanged(MeshCollider& c) {
    if (c.world_ != this) return;
    Impl& w = *impl_;
    int slot = c.slot_;
    ColliderRec& r = w.colliders[size_t(slot)];
    if (!(c.shapeKey() == r.key)) {  // another mesh, or new triangles: build again
        w.detach(slot);
        w.attach(slot);
        return;
    }
    if (r.hasOpening) {
        w.updateOpening(slot);
        return;
    }
    if (r.shape && c.refitShape(*r.shape, r.pose.s)) {
        if (r.body >= 0) {
            w.rebuildBody(r.body, false, -1);
        } else if (r.object) {
            w.world.updateSingleAabb(r.object.get());
            w.wakeAround(*r.object);
        }
        return;
    }
    w.detach(slot);
    w.attach(slot);
}

void PhysicsWorld::physicsStep(float dt) {
    Impl& w = *impl_;
    auto t0 = Clock::now();
    if (dt != w.stepTime) {
        w.stepTime = dt;
        for (BodyRec& B : w.bodies)
            if (B.rb) w.applyDamping(B);
    }
    w.sync();
    auto t1 = Clock::now();
    stats_.syncUs = usBetween(t0, t1);
    // A watcher's time before and after Bullet's step is left out of every figure.
    double watchedUs = 0;
    if (stepWatcher) {
        stepWatcher->beforeStep(w.world, w.everyObject, dt);
        const Clock::time_point now = Clock::now();
        watchedUs += usBetween(t1, now);
        t1 = now;
    }
    w.world.stepSimulation(dt, 0, dt);  // no sub-steps: exactly one step of dt
    auto t2 = Clock::now();
    stats_.bulletUs = usBetween(t1, t2);
    if (stepWatcher) {
        stepWatcher->afterStep(w.world);
        const Clock::time_point now = Clock::now();
        watchedUs += usBetween(t2, now);
        t2 = now;
    }
    w.writeBack();
    auto t3 = Clock::now();
    w.collectPairs();
    auto t4 = Clock::now();
    stats_.touchingPairs = int(w.touching.size());
    stats_.enters = int(w.began.size());
    stats_.exits = int(w.ended.size());
    // Callbacks may add and remove colliders and bodies, but never touch these lists (a manifold that goes
    // meanwhile counts at the next step).
    w.deliverAll();
    auto t5 = Clock::now();
    stats_.writeBackUs = usBetween(t2, t3);
    stats_.pairsUs = usBetween(t3, t4);
    stats_.deliverUs = usBetween(t4, t5);
    stats_.totalUs = usBetween(t0, t5) - watchedUs;
    totals_.layerUs += stats_.totalUs;
    totals_.bulletUs += stats_.bulletUs;
    totals_.syncUs += stats_.syncUs;
    totals_.writeBackUs += stats_.writeBackUs;
    totals_.pairsUs += stats_.pairsUs;
    totals_.deliverUs += stats_.deliverUs;
    totals_.handlersUs = w.handlersUs;
    totals_.watchedUs += watchedUs;
    ++totals_.steps;
}

// ---------------------------------------------------------------------------------------------------------
// Ray casts
bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                           bool hitTriggers) const {
    const Impl& w = *impl_;
    float len = glm::length(direction);
    if (len <= 0.0f || maxDistance <= 0.0f) return false;
    glm::vec3 dir = direction / len;
    btVector3 from = bt(origin), to = bt(origin + dir * maxDistance);

    struct Callback : btCollisionWorld::RayResultCallback {
        const Impl& w;
        btVector3 from, to, normal;
        int child = -1;
        bool triggers;
        Callback(const Impl& wi, btVector3 f, btVector3 t, bool trig) : w(wi), from(f), to(t), triggers(trig) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            int g = proxy->m_collisionFilterGroup;
            if (g & kNoContact) return false;
            return triggers || !(g & kTrigger);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const btCollisionObject* o = r.m_collisionObject;
            if ((o->getUserIndex3() & kTagOpening) && PhysicsWorld::openingRule) {  // the ray may pass through the opening
                const Opening& opening = w.colliders[size_t(o->getUserIndex())].opening;
                if (PhysicsWorld::openingRule->inOpening(opening, gl(from.lerp(to, r.m_hitFraction)))) return m_closestHitFraction;
            }
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = o;
            normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return r.m_hitFraction;
        }
    } cb(w, from, to, hitTriggers);
    w.world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    int slot = w.partSlot(cb.m_collisionObject, cb.child);
    if (slot < 0) return false;
    hit.collider = w.colliders[size_t(slot)].collider;
    hit.rigidbody = bodyOf(*hit.collider);
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.point = origin + dir * hit.distance;
    hit.normal = glm::normalize(gl(cb.normal));
    return true;
}
