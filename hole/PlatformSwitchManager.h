// PlatformSwitchManager: switches the game between its two phases, each switch one fixed list of steps over
// the other components, and runs the fog transitions and the delayed hole upgrade panel.
//
//   character steps onto the transfer platform -> SwitchToUp -> 1.5 s -> hole upgrade panel
//   panel closed -> HoleUpgradeClose: hole control and the countdown start
//   countdown at zero -> SwitchToBottom: character phase
//
// A level's first play starts in the hole phase (the Start notification starts hole and countdown); its
// first SwitchToBottom shows the first-play hints and stores "gameopened" = 1. Debug keys: G switches up,
// then B switches down.
#pragma once
#include "platform/Component.h"
#include "platform/GameObject.h"

class VirtualCamera;

class PlatformSwitchManager : public Component {
public:
    static inline Ref<PlatformSwitchManager> _instance;
    static PlatformSwitchManager* Instance() { return _instance.get(); }

    Ref<VirtualCamera> holeCam;           // the hole phase's camera
    Ref<VirtualCamera> characterCam;      // the character phase's camera
    Ref<GameObject> holeUpgradeGO;        // the hole upgrade panel
    Ref<GameObject> joystickTutorialGO;   // first-run control hint, shown by the loading screen
    Ref<GameObject> joystickTutorial2GO;  // first-run hint at the first switch to the character phase
    Ref<GameObject> dropTheJunksGO;       // first-run hint of the hole phase; its TutorialText registers it
    float firstFog = 30.0f;               // fog end distance in the character phase
    float lastFog = 80.0f;                // fog end distance when the closing transition ends

    static constexpr float kPanelDelay = 1.5f;    // seconds from SwitchToUp to the hole upgrade panel
    static constexpr float kFogDepth = 8.0f;      // the fog starts this much nearer than it ends
    static constexpr float kFogOpenRate = 0.75f;  // about 1.33 s
    static constexpr float kFogCloseRate = 0.5f;  // about 2 s
    static constexpr int kHoleCamPriority = 10;
    static constexpr int kCharacterCamPriority = 1;

    void reflect(FieldVisitor& v) override;
    void onCreate() override { _instance = this; }
    void onFrame() override;

    void SwitchToBottom();  // to the character phase
    void SwitchToUp();      // to the hole phase (its panel first)
    void HoleUpgradeClose();
    void JoyStick2Close();

private:
    Sequence HoleUpgradeOpenDelayed();
    Sequence FogOpen();
    Sequence FogClose();
    static void setFog(float end);
};
