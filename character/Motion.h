// The two motion rules the whole game steps things with, once per frame: move towards a point by at most
// a distance, and turn towards a rotation by at most an angle. Both land exactly on the target when it is
// within the step, so a mover that calls them every frame arrives and then stays put.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Motion {

// `current` moved towards `target` by at most `maxDistance` (a negative distance moves nothing); the
// target itself when it is within that distance.
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance);

// The angle between two rotations in degrees, 0 to 180; 0 when they are the same up to rounding
// (the absolute dot product of the unit quaternions above 0.999999).
float Angle(const glm::quat& a, const glm::quat& b);

// `from` turned towards `to` by at most `maxDegrees` along the shorter arc (a negative angle turns
// nothing); `to` itself once the two agree.
glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);

// Normalised linear interpolation along the shorter arc; t is clamped to 0 to 1 and gives `to` at 1.
glm::quat Nlerp(const glm::quat& from, const glm::quat& to, float t);

// The yaw, in degrees 0 to 360, of the rotation that looks along `v` (0 for a vector too short to have one).
float YawOf(const glm::vec3& v);

}  // namespace Motion
