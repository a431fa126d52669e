#include "hole/GroundOpening.h"

#include <algorithm>

namespace {
// How far a body may sink into the plate over the opening before it counts as falling through it (then it
// no longer touches the plate even where its edge still overlaps it).
constexpr float kSinkDepth = 0.15f;
constexpr float kWakeMargin = 1.0f;  // bodies this close to the opening are woken when it moves
}  // namespace

OpeningRule::LetThrough GroundOpening::letThrough(const Opening& o, const glm::vec3& lo, const glm::vec3& hi) const {
    const float radius = o.radius;
    const float halfX = 0.5f * (hi.x - lo.x), halfZ = 0.5f * (hi.z - lo.z);
    if (std::min(halfX, halfZ) >= radius) return LetThrough::None;  // wider than the opening: rests on the rim
    const float cx = o.centre.x, cz = o.centre.z;
    // Sunk into the plate over the opening: already falling through.
    float nx = std::clamp(cx, lo.x, hi.x) - cx, nz = std::clamp(cz, lo.z, hi.z) - cz;
    bool sunk = lo.y < o.top - kSinkDepth && nx * nx + nz * nz < radius * radius;
    return sunk ? LetThrough::All : LetThrough::InOpening;
}

bool GroundOpening::inOpening(const Opening& o, const glm::vec3& point) const {
    float dx = point.x - o.centre.x, dz = point.z - o.centre.z;
    return dx * dx + dz * dz < o.radius * o.radius;
}

void GroundOpening::wakeBox(const Opening& o, glm::vec3& lo, glm::vec3& hi) const {
    float reach = o.radius + kWakeMargin;
    lo = {o.centre.x - reach, o.top - 2.0f, o.centre.z - reach};
    hi = {o.centre.x + reach, o.top + 4.0f, o.centre.z + reach};
}

const GroundOpening& GroundOpening::rule() {
    static const GroundOpening opening;
    return opening;
}
