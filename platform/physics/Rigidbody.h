// Rigidbody: makes its object's solid colliders one simulated or kinematic body.
//
// Dynamic: gravity, forces and contacts move it; after each physics step its pose is written to the
// transform. Setting the transform of a dynamic body teleports it (its velocity stays). Kinematic: it follows
// its transform, and pushes dynamic bodies with the velocity of that motion. Fields may be changed at any time
// (a released environment object turns non-kinematic, a generator's item gets drag 10); they take effect at
// the next physics step. A Rigidbody added at run time joins the world at once; one destroyed at run time
// leaves it at the end of the frame, and its colliders stay behind as static ones.
//
// An object with only trigger colliders and a dynamic body falls under gravity without touching anything,
// and its triggers go with it.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class PhysicsWorld;
class btRigidBody;

class Rigidbody : public Component {
public:
    static constexpr bool kJoinsPhysicsWorld = true;
    float mass() const { return mass_; }
    void setMass(float m);
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool k);
    float drag() const { return drag_; }  // linear: each step the velocity is divided by (1 + drag x step)
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }  // the same for the spin
    void setAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool g);

    void reflect(FieldVisitor& v) override;
    void fieldsChanged() override;
    void onEnable() override;
    void onDisable() override;
    ~Rigidbody() override;

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const glm::vec3& w);

    // Continuous force in newtons, world axes: everything added until the next physics step acts over that
    // one step, then it is cleared. Ignored by kinematic bodies. Wakes the body.
    void AddForce(const glm::vec3& force);
    void AddTorque(const glm::vec3& torque);

    bool IsSleeping() const;
    void WakeUp();
    bool inWorld() const { return world_ != nullptr; }

private:
    friend class PhysicsWorld;
    btRigidBody* bullet() const;
    float mass_ = 1.0f;
    bool kinematic_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    PhysicsWorld* world_ = nullptr;
    int slot_ = -1;
    glm::vec3 pendingForce_{0.0f};
    glm::vec3 pendingTorque_{0.0f};
    glm::vec3 velocity_{0.0f};  // kept while out of the world, handed to the body when it joins
    glm::vec3 angularVelocity_{0.0f};
};
