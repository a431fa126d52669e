// HoleController: steers the hole across the upper platform during the hole phase, like a floating joystick:
// the touch-down point is the centre, and while the finger stays down the hole travels at a fixed speed
// towards the finger's side, whatever the drag length. Screen x drives world x, screen y drives world z.
//
// Sits on a child of the hole body (the object with the HoleManager), which is what moves; its own local x
// scale is the margin kept from the platform's edges. Control is live from GameStart (the hole upgrade panel
// closing, or the Start notification on a level's first play) until HoleControlDeActive (the countdown's
// end), which also sends the hole back to its start 2 s later.
#pragma once
#include <cmath>
#include <glm/glm.hpp>
#include <vector>

#include "core/MethodHandler.h"
#include "core/ObserverSystem.h"
#include "platform/Transform.h"

class Collider;
class HoleUpgradeSettings;

class HoleController : public ObserverSystem::Observer {
public:
    // A class-wide handler: a method of one controller. A handler whose controller is gone never runs.
    using Handler = MethodHandler<HoleController>;
    using HandlerList = std::vector<Handler>;

    static inline Ref<HoleController> _instance;
    static HoleController* Instance() { return _instance.get(); }
    // Per-frame control handlers: this controller's pressMove from its creation on.
    static inline HandlerList OnControl;
    // Per-frame update handlers: _Update while hole control is live, empty otherwise.
    static inline HandlerList OnUpdate;

    HoleUpgradeSettings* _holeUpgradeSettings = nullptr;  // its holeSpeed table
    Ref<Transform> cameraFollowPoint;  // trails the hole sideways
    glm::vec2 firstPressPos{0.0f};     // pointer at the last touch-down, pixels
    glm::vec2 secondPressPos{0.0f};    // latest pointer position
    glm::vec2 currentSwipe{0.0f};      // unit drag direction while moving; the raw drag after a release
    bool press = false;                // the finger is down
    glm::vec3 objPosition{0.0f};       // where the hole is going; the body chases it
    glm::vec3 camFirstPosition{0.0f};  // the follow point's world position at creation
    Ref<Collider> _collider;           // on this controller's own object

    // Platform rectangle the hole's target stays in, shrunk by the controller's scale (world units). The
    // near side is one unit deeper than the far side.
    static constexpr float kHalfWidth = 18.0f;
    static constexpr float kNearZ = 10.0f;
    static constexpr float kFarZ = 9.0f;
    // Whether a point on the upper platform lies in that rectangle, unshrunk: somewhere the hole can get to.
    static bool withinReach(const glm::vec3& p) { return !(std::abs(p.x) > kHalfWidth || p.z < -kNearZ || p.z > kFarZ); }
    static constexpr float kRadiusSlowdown = 0.05f;  // speed lost per radius step, as a share
    static constexpr float kReturnDelay = 2.0f;      // seconds from control off to the start position
    static constexpr float kMinSwipe = 0.00001f;     // shorter drags have no direction

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    void OnNotify(ObserverSystem::NotificationType notificationType) override;
    // Control on: enables the hole's collider and adds one _Update; callers pair it with HoleControlDeActive.
    void GameStart();
    // Control off; the hole goes back to its start position 2 s later.
    void HoleControlDeActive();
    void pressMove();
    // The player steers the hole now (between GameStart and HoleControlDeActive).
    static bool steering() { return Instance() && !OnUpdate.empty(); }

    // The target's speed now: holeSpeed at the speed level, 5 % slower per radius step, never below the
    // level-0 speed. The body itself chases the target at the unreduced speed (bodySpeed).
    float holeSpeed() const;
    float bodySpeed() const;

private:
    void Init();
    void _Update();
    void generalControl();
    void move();
    Sequence HoleSetStartPos();
    static void invoke(const HandlerList& list);
};
