// SplineFollower: moves its object along a smooth curve through designer-set points at a follow speed in
// units per second (a train on its track). The curve is a Catmull-Rom spline through every point, closed
// when `loop` is set; the object faces along the track.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"

class SplineFollower : public Component {
public:
    std::vector<glm::vec3> points;  // world positions the curve passes through, in order
    float followSpeed = 0.0f;       // units per second along the curve; negative runs backwards
    bool loop = true;               // closed track: after the last point comes the first again
    bool faceDirection = true;      // turn the object to look along the track
    float travelled = 0.0f;         // distance from the first point along the curve

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onFrame() override;

    // Total length of the curve (after the first frame, or after rebuild()).
    float length() const { return lengths_.empty() ? 0.0f : lengths_.back(); }
    // The point of the curve at a distance along it, and the direction of travel there.
    glm::vec3 pointAt(float distance, glm::vec3* direction = nullptr) const;
    // Measures the curve again after its points changed.
    void rebuild();

private:
    glm::vec3 curve(size_t segment, float s) const;
    size_t segmentCount() const;

    static constexpr int kSamplesPerSegment = 16;  // arc-length table resolution
    std::vector<float> lengths_;                   // cumulative length at each sample, starting at 0
};
