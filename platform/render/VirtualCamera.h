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
                                    // (one that is also followed: the camera keeps looking along the
                                    // offset while damping catches it up)
    float fieldOfView = 60.0f;      // lens, vertical degrees

    // Keeping the view over the ground (a follow camera over a platform): the followed point is held inside
    // [confineMin, confineMax] (world x, z) far enough in that at most `confineOverflow` of the screen's
    // width, and of its height, shows what lies beyond the box at height confineGroundY. The look-at point
    // moves with it, so the character walks on towards the screen's edge instead of the view leaving the
    // ground. Worked out from the lens, the offset and the screen's shape each frame.
    bool confine = false;
    glm::vec2 confineMin{-10.0f}, confineMax{10.0f};
    float confineGroundY = 0.0f;
    float confineOverflow = 0.12f;
    // What is held in the screen's safe middle near an edge: the followed point, or this (the hole, for a
    // camera that follows a rig point of its own).
    Ref<Transform> keepInView;
    // The screen rows and columns (-1..1 from the middle) that point is kept inside near an edge: clear of
    // the top bar, of what the bottom of the screen shows (buttons, a hint card) and of the side edges.
    float keepSide = 0.8f;
    float keepBottom = 0.7f;  // the point stays above -keepBottom
    float keepTop = 0.6f;
    // Something tall on the followed point (a carried stack): game code sets its height; the camera backs
    // off along its offset until that height's top sits no higher than frameTop (screen height, -1 bottom
    // to 1 top), clear of the top bar.
    float frameHeight = 0.0f;
    float frameTop = 0.5f;
    // Something held in view beside the followed point for a while (the next site to build as a phase
    // opens): at alsoShowWeight 1 the camera, when the two do not already share the view, centres between
    // them and backs off along its offset as little as it can (at most alsoShowMaxBackOff times) until the
    // followed point, the thing, what lies within alsoShowRadius of it and alsoShowHeight above it all sit
    // inside the keep rows and columns; between 0 and 1 it eases between that view and the plain follow.
    // Game code sets these; the confinement over the ground applies after.
    glm::vec3 alsoShow{0.0f};
    float alsoShowRadius = 0.0f;
    float alsoShowHeight = 0.0f;
    float alsoShowWeight = 0.0f;
    float alsoShowMaxBackOff = 3.0f;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    // Moves this camera's own transform to where its targets put it and returns the pose. `snap` ignores
    // damping (the first frame, a cut).
    CameraPose updatePose(float dt, bool snap);
    CameraPose pose() const;

    // The followed point and the offset the camera keeps from it once confined and framed (see above), with
    // `kept` held in the screen's safe middle; exposed for tests. `aspect` is the screen's width over its height.
    void frame(glm::vec3& anchor, glm::vec3& offset, float aspect, glm::vec3 kept) const;
    // The followed point and offset moved to hold alsoShow in view too (see above); false when even
    // alsoShowMaxBackOff does not bring both into view (the camera then backs off that far). Exposed for
    // tests and for game code that asks whether a thing can be shown so.
    bool frameAlsoShown(glm::vec3& anchor, glm::vec3& offset, float aspect) const;
    // Whether, with the followed point at `followed`, the whole framing (alsoShow held in view, then the
    // confinement over the ground) keeps alsoShow, its radius and height inside the keep rows and columns.
    bool showsAlso(glm::vec3 followed, float aspect) const;

private:
    friend class CameraRig;
    int seenPriority_ = 0;
    uint64_t raisedStamp_ = 0;  // when the priority last changed or the camera came on; ties go to the latest
    bool placed_ = false;
};
