// Roof: for the first 2 s of its life its collider is a trigger that knocks loose junk off (a roof the junk
// lands on); then the collider turns solid and the component removes itself a second later.
#pragma once
#include "platform/Component.h"

class Roof : public Component {
public:
    static constexpr float kPushSeconds = 2.0f;
    static constexpr float kRemoveDelay = 1.0f;

    void onFirstFrame() override;
    void onTriggerEnter(Collider& other) override;

private:
    Sequence SetCollider();
    Ref<Collider> collider_;
};
