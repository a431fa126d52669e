#include "platform/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <limits>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/PhysicsWorld.h"

void Rigidbody::reflect(FieldVisitor& v) {
    constexpr double kBig = std::numeric_limits<double>::infinity();
    v.field("mass", mass, Range{1e-4, kBig});
    v.field("isKinematic", isKinematic);
    v.field("drag", drag, Range{0.0, kBig});
    v.field("angularDrag", angularDrag, Range{0.0, kBig});
    v.field("useGravity", useGravity);
}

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

glm::vec3 Rigidbody::velocity() const { return bullet() ? gl(bullet()->getLinearVelocity()) : velocity_; }
glm::vec3 Rigidbody::angularVelocity() const { return bullet() ? gl(bullet()->getAngularVelocity()) : angularVelocity_; }

void Rigidbody::setVelocity(const glm::vec3& v) {
    velocity_ = v;
    if (btRigidBody* b = bullet(); b && !isKinematic) {
        b->setLinearVelocity(bt(v));
        b->activate(true);
    }
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    angularVelocity_ = w;
    if (btRigidBody* b = bullet(); b && !isKinematic) {
        b->setAngularVelocity(bt(w));
        b->activate(true);
    }
}

void Rigidbody::AddForce(const glm::vec3& force) { pendingForce_ += force; }
void Rigidbody::AddTorque(const glm::vec3& torque) { pendingTorque_ += torque; }

// A kinematic body follows its transform; when the world lets it rest is the world's business.
bool Rigidbody::IsSleeping() const {
    return bullet() && !isKinematic && bullet()->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = bullet(); b && !isKinematic) b->activate(true);
}
