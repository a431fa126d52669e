// The hole's opening in the upper ground, as the physics world lets things through it: what fits through
// the opening and comes over it falls, what is wider rests on the rim, and rays pass where the ground is open.
#pragma once
#include "platform/physics/PhysicsWorld.h"

class GroundOpening : public OpeningRule {
public:
    LetThrough letThrough(const Opening& o, const glm::vec3& lo, const glm::vec3& hi) const override;
    bool inOpening(const Opening& o, const glm::vec3& point) const override;
    void wakeBox(const Opening& o, glm::vec3& lo, glm::vec3& hi) const override;

    // The one the game plays with (PhysicsWorld::openingRule).
    static const GroundOpening& rule();
};
