/*
 * Stateless stepping and angle helpers whose results depend only on their arguments. RotateTowards
 * measures the gap with Angle and turns its degree limit into a slerp fraction, while Nlerp takes
 * the fraction directly. Callers scale limits by frame time themselves.
 */
#include "character/Motion.h"

#include <algorithm>
#include <cmath>

namespace Motion {

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance) {
    glm::vec3 delta = target - current;
    float distance = glm::length(delta);
    if (distance == 0.0f || distance <= maxDistance) return target;
    if (maxDistance <= 0.0f) return current;
    return current + delta / distance * maxDistance;
}

float Angle(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value.
    float d = std::abs(glm::dot(glm::normalize(a), glm::normalize(b)));
    if (d > 0.999999f) return 0.0f;
    return glm::degrees(2.0f * std::acos(std::min(d, 1.0f)));
}

glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // 90 degrees apart with a limit of 30 gives t = 1/3; a negative limit clamps to 0.
    float t = std::clamp(maxDegrees / angle, 0.0f, 1.0f);
    if (t >= 1.0f) return to;
    return glm::normalize(glm::slerp(from, to, t));  // glm's slerp takes the shorter arc
}

glm::quat Nlerp(const glm::quat& from, const glm::quat& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    glm::quat b = glm::dot(from, to) < 0.0f ? -to : to;
    if (t >= 1.0f) return glm::normalize(b);
    return glm::normalize(from * (1.0f - t) + b * t);
}

float YawOf(const glm::vec3& v) {
    if (glm::length(v) <= 0.00001f) return 0.0f;
    glm::vec3 n = glm::normalize(v);
    // A look rotation keeps world up, so only the horizontal part of the direction sets the yaw.
    if (std::abs(n.x) < 1e-7f && std::abs(n.z) < 1e-7f) return 0.0f;
    // Measured from +z towards +x: (1, 0, 0) gives 90, and (-1, 0, 0) gives -90, wrapped to 270.
    float yaw = glm::degrees(std::atan2(n.x, n.z));
    if (yaw < 0.0f) yaw += 360.0f;
    if (yaw >= 360.0f) yaw -= 360.0f;
    return yaw;
}

}  // namespace Motion
