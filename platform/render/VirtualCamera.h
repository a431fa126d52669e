// VirtualCamera: one way of looking at the game (the hole camera, the character camera, a site's tour
// camera). It does not draw; the camera rig picks the live one by priority and the brain blends the real
// camera to it. Game code changes `priority` and the lens `fieldOfView`; designers set the targets.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"

struct CameraPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
};

class VirtualCamera : public Component {
public:
    int priority = 10;
    Ref<Transform> follow;          // the camera keeps follow's position + followOffset
    glm::vec3 followOffset{0.0f, 10.0f, -10.0f};  // world space
    float followDamping = 0.0f;     // seconds to close most of a gap; 0 sticks to the target
    Ref<Transform> lookAt;          // the camera turns to face it; without one it keeps its own rotation
    float fieldOfView = 60.0f;      // lens, vertical degrees

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    // Moves this camera's own transform to where its targets put it and returns the pose. `snap` ignores
    // damping (the first frame, a cut).
    CameraPose updatePose(float dt, bool snap);
    CameraPose pose() const;

private:
    friend class CameraRig;
    int seenPriority_ = 0;
    uint64_t raisedStamp_ = 0;  // when the priority last changed or the camera came on; ties go to the latest
    bool placed_ = false;
};
