// NavMeshAgent: walks its object over the navigation mesh to a destination, around obstacles, keeping clear
// of other agents. The character's scripted walks drive it (set a destination every frame, stop at the end).
//
// The navigation system moves the object once a frame, after the after-all-per-frame hooks: its position
// goes to the agent's place on the mesh (plus baseOffset), and with updateRotation it turns towards where it
// walks at angularSpeed. Moving the object from game code puts the agent there (a warp).
#pragma once
#include <glm/glm.hpp>
#include <limits>

#include "platform/Component.h"

class NavigationSystem;

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;          // m/s
    float acceleration = 8.0f;   // m/s^2
    float angularSpeed = 120.0f; // degrees per second
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;     // the object's height above the mesh
    bool updateRotation = true;
    bool isStopped = false;      // stops moving (it slows down at its acceleration) and keeps its destination

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    // Heads for the point of the mesh nearest to target. False, with the agent carrying on as before, when
    // there is no mesh or no walkable point anywhere near the target.
    bool SetDestination(const glm::vec3& target);
    void ResetPath();  // forgets the destination; the agent slows to a stop
    // Puts the agent (and its object) at the point of the mesh nearest to position; false when there is none.
    bool Warp(const glm::vec3& position);

    glm::vec3 destination() const { return destination_; }  // as placed on the mesh
    glm::vec3 velocity() const;
    // Along the path to the destination; 0 without one, infinite while the path is still being planned.
    float remainingDistance() const;
    bool hasPath() const;
    bool pathPending() const;
    bool isOnNavMesh() const;

private:
    friend class NavigationSystem;
    NavigationSystem* system_ = nullptr;
    int crowdIndex_ = -1;
    bool hasDestination_ = false;
    bool arrived_ = false;
    bool appliedStop_ = false;
    glm::vec3 destination_{0.0f};
    unsigned int destinationPoly_ = 0;
    glm::vec3 lastWritten_{std::numeric_limits<float>::quiet_NaN()};
    float appliedSpeed_ = -1, appliedAcceleration_ = -1, appliedRadius_ = -1, appliedHeight_ = -1;
};
