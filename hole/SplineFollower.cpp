/*
 * Moves an object along a Catmull-Rom curve at an even speed. The curve parameter does not grow
 * evenly with distance, so rebuild() samples the curve into a table of cumulative lengths, and
 * pointAt() searches that table to turn a distance into a segment and parameter. onFrame()
 * advances travelled and places the object; new points take effect properly after another
 * rebuild().
 */
#include "hole/SplineFollower.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <algorithm>
#include <cmath>
#include <glm/gtx/spline.hpp>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/Transform.h"

void SplineFollower::reflect(FieldVisitor& v) {
    v.field("points", points);
    v.field("followSpeed", followSpeed);
    v.field("loop", loop);
    v.field("faceDirection", faceDirection);
    v.field("travelled", travelled);
}

size_t SplineFollower::segmentCount() const {
    // A curve needs two points. Four points give 3 segments on an open track and 4 on a loop,
    // whose last one leads back to the first point.
    if (points.size() < 2) return 0;
    return loop ? points.size() : points.size() - 1;
}

// Segment i runs from points[i] to points[i + 1]; its outer control points wrap on a loop and repeat the
// end points on an open track.
glm::vec3 SplineFollower::curve(size_t i, float s) const {
    const size_t n = points.size();
    auto at = [&](long k) -> const glm::vec3& {
        // In C++ the remainder of a negative number is negative, so n is added before the second
        // one: with 4 points, k = -1 gives index 3.
        if (loop) return points[size_t(((k % long(n)) + long(n)) % long(n))];
        if (k < 0) k = 0;
        if (k >= long(n)) k = long(n) - 1;
        return points[size_t(k)];
    };
    long k = long(i);
    return glm::catmullRom(at(k - 1), at(k), at(k + 1), at(k + 2), s);
}

void SplineFollower::rebuild() {
    lengths_.clear();
    const size_t segments = segmentCount();
    if (segments == 0) return;
    lengths_.push_back(0.0f);
    glm::vec3 prev = curve(0, 0.0f);
    for (size_t i = 0; i < segments; ++i)
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            glm::vec3 p = curve(i, float(k) / kSamplesPerSegment);
            lengths_.push_back(lengths_.back() + glm::length(p - prev));
            prev = p;
        }
}

glm::vec3 SplineFollower::pointAt(float distance, glm::vec3* direction) const {
    if (points.empty()) return transform().position();
    if (lengths_.size() < 2 || length() <= 0.0f) {
        if (direction) *direction = glm::vec3(0, 0, 1);
        return points.front();
    }
    const float total = length();
    float d = loop ? std::fmod(distance, total) : glm::clamp(distance, 0.0f, total);
    if (d < 0) d += total;
    // The sample interval that holds d, then the curve parameter within it.
    size_t hi = size_t(std::upper_bound(lengths_.begin(), lengths_.end(), d) - lengths_.begin());
    // At the very end of the track upper_bound finds no larger entry, so the last interval is
    // used.
    if (hi >= lengths_.size()) hi = lengths_.size() - 1;
    if (hi == 0) hi = 1;
    size_t lo = hi - 1;
    float span = lengths_[hi] - lengths_[lo];
    float f = span > 0 ? (d - lengths_[lo]) / span : 0.0f;
    float sample = float(lo) + f;
    // Table entries are 16 to a segment: sample 40.5 is segment 2 with s = 0.53. The end of the
    // curve would give one segment too many and is pulled back to s = 1 of the last.
    size_t segment = size_t(sample / kSamplesPerSegment);
    if (segment >= segmentCount()) segment = segmentCount() - 1;
    float s = sample / kSamplesPerSegment - float(segment);
    glm::vec3 p = curve(segment, s);
    if (direction) {
        glm::vec3 ahead = curve(segment, std::min(1.0f, s + 0.01f)) - curve(segment, std::max(0.0f, s - 0.01f));
        float len = glm::length(ahead);
        *direction = len > 1e-6f ? ahead / len : glm::vec3(0, 0, 1);
    }
    return p;
}

void SplineFollower::onFirstFrame() {
    rebuild();
    transform().setPosition(pointAt(travelled));
}

void SplineFollower::onFrame() {
    if (lengths_.empty()) return;
    travelled += followSpeed * Time::deltaTime();
    if (loop && length() > 0) {
        // On a loop of length 40, 41 wraps to 1 and -1 to 39.
        travelled = std::fmod(travelled, length());
        if (travelled < 0) travelled += length();
    } else {
        travelled = glm::clamp(travelled, 0.0f, length());
    }
    glm::vec3 dir;
    glm::vec3 p = pointAt(travelled, &dir);
    transform().setPosition(p);
    if (faceDirection && (dir.x != 0 || dir.z != 0)) {
        // A backwards run faces the way it goes.
        glm::vec3 facing = followSpeed < 0 ? -dir : dir;
        transform().lookAt(p + facing);
    }
}
