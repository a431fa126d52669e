// PlayerController: the character, steered with one finger in the character phase.
//
// Sits on the body; its parent is the root. Forward motion and the swing roll move the root; the runner's
// sideways slide, the joystick's turning and the animator act on the body. Three steering schemes
// (`Controls`) and two ways of advancing (`Move`) are chosen per scene. Phase changes and panels switch
// control on and off with GameStart / PlayerControlDeActive; the transfer platform walks the character to
// its spot with PlayerSetDestination; the upgrade buttons show a text with UpgradeTextSpawn. Other parts
// reach the magnet and the carried stack through Instance().
//
// Sections: statics and handler lists; designer fields; run-time state; control; steering; release and
// camera lag; scripted motions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "character/Controls.h"
#include "core/MethodHandler.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class Animator;
class CameraSettings;
class CharacterUpgradeSettings;
class CollisionController;
class NavMeshAgent;
class StackCollect;
class Transform;
class VirtualCamera;
class controlSettings;

class PlayerController : public Component {
public:
    using Handler = MethodHandler<PlayerController>;

    // -- statics and handler lists --------------------------------------------------------------------
    static inline Ref<PlayerController> _instance;
    static PlayerController* Instance() { return _instance.get(); }
    // The move handler and the scheme handler of the current character, in that order. Init empties it,
    // so a character created after a reload never runs the one it replaced.
    static inline std::vector<Handler> OnControl;
    // Holds _Update while control is on.
    static inline std::vector<Handler> OnUpdate;

    // -- designer fields ------------------------------------------------------------------------------
    Controls ControlType = Controls::runner;
    Move moveSelect = Move::AutoMove;
    controlSettings* character_Settings = nullptr;
    CharacterUpgradeSettings* _characterUpgradeSettings = nullptr;  // its characterSpeed table
    CameraSettings* camera_Settings = nullptr;
    Ref<Transform> cameraFollowPoint;  // what the character camera follows; a child of the body
    Ref<VirtualCamera> PlayerCam;      // taken from the camera manager's vCamPlayer at creation
    Ref<Animator> animator;            // "x", "y" blend, bool "working"
    Ref<NavMeshAgent> navmeshAgent;    // moves the root during the scripted walk

    // -- run-time state -------------------------------------------------------------------------------
    glm::vec3 playerFirstPos{0.0f};   // body's world position at creation: centre of the runner band
    glm::vec3 camFirstPoint{0.0f};    // follow point's local position at creation
    glm::vec2 firstPressPos{0.0f};    // where the current press began, pixels (the joystick's anchor)
    glm::vec2 secondPressPos{0.0f};   // latest pointer position of the press
    glm::vec3 direction{0.0f};        // advance vector of the joystick, swing and none schemes
    float Xmove = 0.0f;               // runner sideways speed, units/s, signed
    float preX = 0.0f;                // pointer x of the previous frame
    float dX = 0.0f;                  // this frame's pointer x step, tens of pixels
    float dX_Sum = 0.0f;              // drag since the press, tens of pixels, clamped
    bool pressJoystick = false;       // finger down while control is on
    float animationRot = 0.0f;        // runner turn angle for the blend, degrees

    Ref<CollisionController> magnet;   // the magnet; the upgrade panel grows it through Instance()
    Ref<StackCollect> _stackCollect;   // the carried stack
    TemplateRef pointText;             // floating text for upgrades (carries a Text3D)

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFrame() override;
    void onDisable() override;

    // -- control --------------------------------------------------------------------------------------
    // Control on: adds one _Update to OnUpdate and clears "working". Each call adds one more; the flows
    // switch control off before switching it on again.
    void GameStart();
    // Control off: empties OnUpdate, ends the press and, under PressMove, releases as a lifted finger.
    void PlayerControlDeActive();

    void Init();
    void _Update();
    void generalControl();
    void move();
    void autoMove();
    void pressMove();

    // -- steering -------------------------------------------------------------------------------------
    void runnerControl();
    void joystickControl();
    void swingControl();
    // Sets `direction` from the anchor-to-pointer vector; returns its heading in degrees.
    float directionSet(float GO);
    // Playback speed from the speed level, and the "x"/"y" blend for a heading RotY.
    void playerMovingDirection(float RotY);

    // -- release and camera lag -----------------------------------------------------------------------
    // Fades "x" and "y" to 0 over 2 x speed / SmoothStop seconds.
    void playerStop();
    // After a release: glides on along the body's facing, slowing by SmoothStop per second.
    Sequence smoothStop();
    // Moves the follow point to camFirstPoint z - 2.5 x moveDistance while pressJoystick == pressActive.
    Sequence CameraVerticalMove(float moveDistance, bool pressActive);

    // -- scripted motions -----------------------------------------------------------------------------
    // Drops the carried stack and walks to the target's spot, ends facing as it does in the "working" pose.
    void PlayerSetDestination(Transform* targetPosTR);
    Sequence MoveTarget(Ref<Transform> targetPosTR);
    // One pulse of the body's scale, peaking at 1.2, about 0.63 s.
    void CharacterScaling();
    Sequence Scaling();
    // A floating text 2 units above the body.
    void UpgradeTextSpawn(const std::string& upgradeName);

    // The move speed at the stored speed level (units per second), read fresh at every use.
    float currentSpeed() const;
    // The root: the body's parent, or the body itself when it stands alone.
    Transform& root() const;

private:
    void setBlend(float x, float y);
    void followPointTrackBody();
};
