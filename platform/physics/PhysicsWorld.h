// PhysicsWorld: the scene's Bullet world. One per scene (scene.system<PhysicsWorld>()); Rigidbody and the
// colliders join it while enabled and shown, and leave it when disabled, hidden or destroyed.
//
// Each fixed physics step (after the components' physics-step hooks), in this order:
//   1. bodies and colliders take their transforms: kinematic bodies and moved colliders go where their
//      objects now stand, a moved dynamic body is teleported, fields edited since the last step apply, and
//      the forces and torques added since then are handed to the bodies;
//   2. Bullet steps once, by exactly the step time;
//   3. dynamic bodies write their pose back to their transforms;
//   4. this step's touching pairs (contact manifolds with a point at or below zero distance; kept up to date
//      from the manifolds Bullet looked at, made or dropped in the step) are compared with the previous
//      step's, and the differences are delivered:
//        trigger enter / stay (each step after the enter) / exit, when either collider is a trigger;
//        collision enter, for two solid colliders of which at least one is on a dynamic body;
//      enters first, then stays, then exits, each in a stable order. Each goes to every component of both
//      colliders' objects (enabled or not, as the game's scripts expect), with the other collider.
//
// Delivery is safe whatever the callbacks do: before every single call both colliders must still be in the
// world and neither object may be waiting for destruction. A collider that leaves the world gets no exit and
// no further callbacks; when it comes back while still overlapping, it enters again.
//
// Pairs that never interact are never tested: two static colliders, two solid colliders neither of which is
// on a dynamic body, and a body's own colliders. Collision groups are set explicitly for every object.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/Scene.h"

class Collider;
class MeshCollider;
class Rigidbody;
class btCollisionObject;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btRigidBody;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;    // as of the call; hold a Ref<Collider> to keep it
    Rigidbody* rigidbody = nullptr;  // the body the collider is part of, if any
};

// A ground built with an opening collides as a plate; what the opening lets through it is the game's rule,
// handed to the physics world once (PhysicsWorld::openingRule). With none, the plate is solid throughout.
struct Opening {
    glm::vec3 centre{0.0f};  // in the world, on the ground's surface
    float radius = 0.0f;
    float top = 0.0f;        // the surface's height
};
struct OpeningRule {
    virtual ~OpeningRule() = default;
    // How an object whose bounds are lo..hi meets the plate: it rests on it (None), goes through where its
    // contacts are inside the opening (InOpening), or is already falling through and touches none of it
    // (All).
    enum class LetThrough { None, InOpening, All };
    virtual LetThrough letThrough(const Opening& o, const glm::vec3& lo, const glm::vec3& hi) const = 0;
    // Whether a point of the plate (a contact, or where a ray meets it) lies inside the opening.
    virtual bool inOpening(const Opening& o, const glm::vec3& point) const = 0;
    // The box round the opening in which sleeping bodies wake when it has moved or changed size.
    virtual void wakeBox(const Opening& o, glm::vec3& lo, glm::vec3& hi) const = 0;
};

class PhysicsWorld : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::Physics;
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    void physicsStep(float dt) override;

    // Closest hit along the ray within maxDistance. Triggers are skipped unless asked for; a ray through the
    // opening of the upper ground passes through it. direction need not be normalised.
    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 bool hitTriggers = false) const;

    glm::vec3 gravity() const;
    void setGravity(const glm::vec3& g);

    // What the last physics step cost, for benchmarks and the developer overlay.
    struct StepStats {
        double syncUs = 0, bulletUs = 0, writeBackUs = 0, pairsUs = 0, deliverUs = 0, totalUs = 0;
        int touchingPairs = 0, enters = 0, exits = 0;
    };
    const StepStats& lastStep() const { return stats_; }
    // Summed over every step so far: the whole layer's time and Bullet's own step within it.
    struct Totals {
        double layerUs = 0, bulletUs = 0;
        double syncUs = 0, writeBackUs = 0, pairsUs = 0, deliverUs = 0;  // the layer's parts besides Bullet
        double handlersUs = 0;  // within delivery, the game's own contact handlers (timed when timeHandlers)
        double watchedUs = 0;   // the step watcher's, outside every other figure
        long steps = 0;
        // The sums from `earlier` to these (both of the same world).
        Totals since(const Totals& earlier) const {
            return {layerUs - earlier.layerUs, bulletUs - earlier.bulletUs, syncUs - earlier.syncUs,
                    writeBackUs - earlier.writeBackUs, pairsUs - earlier.pairsUs, deliverUs - earlier.deliverUs,
                    handlersUs - earlier.handlersUs, watchedUs - earlier.watchedUs, steps - earlier.steps};
        }
        Totals& operator+=(const Totals& more) {
            layerUs += more.layerUs, bulletUs += more.bulletUs, syncUs += more.syncUs, writeBackUs += more.writeBackUs;
            pairsUs += more.pairsUs, deliverUs += more.deliverUs, handlersUs += more.handlersUs;
            watchedUs += more.watchedUs, steps += more.steps;
            return *this;
        }
    };
    const Totals& totals() const { return totals_; }
    // Time the game's contact handlers apart from the delivery around them (the benchmark does).
    static inline bool timeHandlers = false;
    // Objects at rest (static ones, kinematic ones put to rest) are left out of the object array that Bullet
    // walks every step, while staying in its broadphase with their pairs and contacts; nothing Bullet finds
    // or solves changes for it. Off, a world keeps every object there, as a plain Bullet world does (tests
    // compare the two). Set it before a world is made.
    static inline bool restingOutsideBulletsArray = true;
    btDiscreteDynamicsWorld& bulletWorld();

    // Looks at Bullet's world just before and just after each of its steps (the benchmark's yardstick). It
    // may read the world but not change it; its time is left out of the step's figures. `objects` is every
    // object in the world, in the order Bullet's own array would hold them: the world's array holds only
    // those Bullet's step must walk (objects at rest are left out of it).
    struct StepWatcher {
        virtual ~StepWatcher() = default;
        virtual void beforeStep(btDiscreteDynamicsWorld& world, const std::vector<btCollisionObject*>& objects, float dt) = 0;
        virtual void afterStep(btDiscreteDynamicsWorld& world) = 0;
    };
    static inline StepWatcher* stepWatcher = nullptr;
    // The rule of every ground with an opening (the game's, set at start-up).
    static inline const OpeningRule* openingRule = nullptr;
    // The rule on collision groups every world's broadphase follows: which pairs may ever be tested.
    static btOverlapFilterCallback& pairRule();

    // ----- called by the physics components
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void meshChanged(MeshCollider& c);
    void bodyChanged(Rigidbody& rb);        // a field changed, or a force was added
    void colliderChanged(Collider& c);      // a field changed
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    btRigidBody* bulletBody(const Rigidbody& rb) const;
    Rigidbody* bodyOf(const Collider& c) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    StepStats stats_;
    Totals totals_;
};
