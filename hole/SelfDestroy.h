// SelfDestroy: removes its object 2 s after its first frame (bursts and other short-lived leftovers).
#pragma once
#include "platform/Component.h"

class SelfDestroy : public Component {
public:
    static constexpr float kLifetime = 2.0f;  // seconds
    void onFirstFrame() override;
};
