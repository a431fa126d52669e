/*
 * Keeps the body's settings in the component and passes them to the scene's physics world, which
 * owns the Bullet body. Setters, forces and torques only record a value and report a change, and
 * the world applies it at its next step. Velocities are different: they go straight to Bullet
 * while the body is in the world and is not kinematic. Being out of the world means a null world_,
 * so each path to Bullet tests for that first.
 */
#include "platform/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <limits>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/PhysicsWorld.h"

void Rigidbody::reflect(FieldVisitor& v) {
    constexpr double kBig = std::numeric_limits<double>::infinity();
    // The lower bound stays above zero because Bullet treats a body of zero mass as static.
    v.field("mass", mass_, Range{1e-4, kBig});
    v.field("isKinematic", kinematic_);
    v.field("drag", drag_, Range{0.0, kBig});
    v.field("angularDrag", angularDrag_, Range{0.0, kBig});
    v.field("useGravity", useGravity_);
}

// Each change is handed to the world, which applies it at its next step.
void Rigidbody::fieldsChanged() {
    if (world_) world_->bodyChanged(*this);
}

namespace {
template <class T>
void change(Rigidbody& rb, T& field, T value) {
    // Setting the value a field already has reports nothing, so scripts may repeat it every frame.
    if (field == value) return;
    field = value;
    rb.fieldsChanged();
}
}  // namespace

void Rigidbody::setMass(float m) { change(*this, mass_, m); }
void Rigidbody::setKinematic(bool k) { change(*this, kinematic_, k); }
void Rigidbody::setDrag(float d) { change(*this, drag_, d); }
void Rigidbody::setAngularDrag(float d) { change(*this, angularDrag_, d); }
void Rigidbody::setUseGravity(bool g) { change(*this, useGravity_, g); }

void Rigidbody::onEnable() { gameObject()->scene()->system<PhysicsWorld>().addBody(*this); }

void Rigidbody::onDisable() {
    if (world_) world_->removeBody(*this);
}

Rigidbody::~Rigidbody() {
    if (world_) world_->removeBody(*this);
}

namespace {
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
}  // namespace

btRigidBody* Rigidbody::bullet() const { return world_ ? world_->bulletBody(*this) : nullptr; }

// Steps change the velocity inside Bullet, so velocity_ is only the last value set and is read
// only when there is no body.
glm::vec3 Rigidbody::velocity() const { return bullet() ? gl(bullet()->getLinearVelocity()) : velocity_; }
glm::vec3 Rigidbody::angularVelocity() const { return bullet() ? gl(bullet()->getAngularVelocity()) : angularVelocity_; }

void Rigidbody::setVelocity(const glm::vec3& v) {
    velocity_ = v;
    if (btRigidBody* b = bullet(); b && !kinematic_) {
        b->setLinearVelocity(bt(v));
        // Bullet does not wake a sleeping body when its velocity is set, so without this it would
        // stay put.
        b->activate(true);
    }
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    angularVelocity_ = w;
    if (btRigidBody* b = bullet(); b && !kinematic_) {
        b->setAngularVelocity(bt(w));
        b->activate(true);
    }
}

void Rigidbody::AddForce(const glm::vec3& force) {
    // Calls add up: two of (0, 5, 0) before a step act as (0, 10, 0).
    pendingForce_ += force;
    fieldsChanged();
}
void Rigidbody::AddTorque(const glm::vec3& torque) {
    pendingTorque_ += torque;
    fieldsChanged();
}

// A kinematic body follows its transform; when the world lets it rest is the world's business.
bool Rigidbody::IsSleeping() const {
    // A body that Bullet has merely marked as wanting to sleep still counts as awake.
    return bullet() && !kinematic_ && bullet()->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = bullet(); b && !kinematic_) b->activate(true);
}
