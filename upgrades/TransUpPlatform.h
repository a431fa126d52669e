// TransUpPlatform: the platform that leads up. After the character has stood on it for 2 s it walks the
// character to its spot and switches the game up to the hole phase, or, once every area of the level is
// complete ("NextLevelActive"), wins the level. Its own collider goes off for 2 s after firing, and it only
// fills again after the character has stepped off and on.
//
// Only a deliberate stand counts: the 2 s run while the player steers the character (finger up) and it stands
// still on the platform. Walking over it, or steering about on it, keeps the bar empty, so a player who
// crosses it on the way somewhere is never sent up.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class GameObject;
class ParticleEffect;
class Slider;
class Transform;

class TransUpPlatform : public Component {
public:
    Ref<ParticleEffect> blinkUpPaticle;   // plays while the platform fills
    Ref<Transform> characterTargetPosTR;  // where the character walks when the hole phase starts
    Ref<GameObject> characterUpgradePanel;
    Ref<Slider> _slider;                  // progress, 0 to 1
    bool transActive = false;             // a fill is running
    bool transOpened = false;             // fired, until the character leaves
    bool switchActive = true;             // false from the start of a fill until the character leaves
    bool triggerActive = true;            // false from firing until the collider is back
    // The STAND STILL board with the bar: shown while the character is within boardReach of the platform
    // (and while its bar fills or drains), so that it asks for the stand where it means something and stays
    // out of the way of the shops' panels and the views of the town when the character is elsewhere.
    Ref<GameObject> standBoard;
    float boardReach = 6.0f;

    static constexpr float kStandSeconds = 2.0f;     // how long the character stands before it fires
    static constexpr float kDrainRate = 4.0f;        // the slider empties in 1 / 4 s
    static constexpr float kColliderOffSeconds = 2.0f;
    // Slower than this (units per second) the character stands: the glide after a release dies out well
    // within a tenth of a second, and a walk at the slowest upgrade speed is many times faster.
    static constexpr float kStillSpeed = 0.25f;

    // The character stands still on its own feet with the player's finger up and the character phase running.
    // `moved` is how far its root went since the last frame.
    static bool Standing(float moved, float deltaTime);

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // Fires once per arming: the win when the level is finished, else the walk and the switch up.
    void TransUpPlatformOpen();

    // Fills the slider over `time` seconds while the fill runs, then fires; drains after either way.
    Sequence CooldownActive(float time);
    Sequence CooldownPasive();
    // The platform's own collider off for 2 s, then armed again.
    Sequence SetCollider();
};
