/*
 * Holds an agent's settings and forwards its requests to the scene's NavigationSystem, which does
 * the path work. Enabling registers the agent; system_ and the other private state belong to that
 * system, a friend class. Without a system, commands return false or do nothing, and queries give
 * neutral values.
 */
#include "platform/physics/NavMeshAgent.h"

#include <limits>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/NavigationSystem.h"

void NavMeshAgent::reflect(FieldVisitor& v) {
    constexpr double kBig = std::numeric_limits<double>::infinity();
    v.field("speed", speed, Range{0.0, kBig});
    v.field("acceleration", acceleration, Range{0.0, kBig});
    v.field("angularSpeed", angularSpeed, Range{0.0, kBig});
    v.field("stoppingDistance", stoppingDistance, Range{0.0, kBig});
    v.field("radius", radius, Range{0.01, 2.0});
    v.field("height", height, Range{0.01, kBig});
    v.field("baseOffset", baseOffset);
    v.field("updateRotation", updateRotation);
    v.field("isStopped", isStopped);
}

void NavMeshAgent::onEnable() { gameObject()->scene()->system<NavigationSystem>().addAgent(*this); }

void NavMeshAgent::onDisable() {
    if (system_) system_->removeAgent(*this);
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    // A false result covers both an agent with no system and a target the system turned down.
    return system_ && system_->setDestination(*this, target);
}

void NavMeshAgent::ResetPath() {
    if (system_) system_->resetPath(*this);
}

bool NavMeshAgent::Warp(const glm::vec3& position) { return system_ && system_->warp(*this, position); }

glm::vec3 NavMeshAgent::velocity() const { return system_ ? system_->velocity(*this) : glm::vec3(0.0f); }

// An unregistered agent also reports 0, so a caller testing for arrival should not rely on the
// distance alone.
float NavMeshAgent::remainingDistance() const { return system_ ? system_->remainingDistance(*this) : 0.0f; }

// Needs a destination, a place in the crowd (crowdIndex_ starts at -1) and finished planning, so
// it stays false just after SetDestination while the path is pending.
bool NavMeshAgent::hasPath() const { return hasDestination_ && crowdIndex_ >= 0 && !pathPending(); }

bool NavMeshAgent::pathPending() const { return system_ && system_->pathPending(*this); }

bool NavMeshAgent::isOnNavMesh() const { return system_ && system_->onMesh(*this); }
