// How the player steers the character (`Controls`) and when it advances (`Move`); chosen per scene by the
// designer on the PlayerController. Data names them by these enumerator names.
#pragma once
#include <cstdint>

#include "platform/Fields.h"

enum class Controls : int32_t {
    runner = 0,    // forward along the root's facing, a sideways drag slides the body within a band
    joystick = 1,  // the body turns towards the drag from where the press began
    swing = 2,     // a sideways drag rolls the root
    none = 3,      // no steering: straight ahead along the facing at creation
};
inline const EnumNames kControlsNames{{"runner", "joystick", "swing", "none"}};

enum class Move : int32_t {
    AutoMove = 0,   // advance every frame
    PressMove = 1,  // advance only while the finger is down, then glide to a halt
};
inline const EnumNames kMoveNames{{"AutoMove", "PressMove"}};
