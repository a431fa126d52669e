// Dedector: the hole's trigger volume. Releases and pulls in the environment objects that the hole's radius
// level unlocks, makes locked ones twitch while they overlap it, and re-freezes an unlocked object that was
// pushed back out onto the upper ground.
#pragma once
#include "platform/Component.h"

class Environments;

class Dedector : public Component {
public:
    static constexpr float kComeBackWindow = 1.0f;  // seconds an object has to come back before it freezes
    static constexpr float kFreezeDelay = 0.5f;     // then this long before it is frozen again

    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // True when the hole can swallow objects of this tier now.
    static bool Unlocked(const Environments& e);

private:
    Sequence EnvironmentRB_Set(Ref<Environments> collectable);
};
