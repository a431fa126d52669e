/*
 * Registers Animator with the component registry under the name "Animator".
 */
#include "platform/anim/AnimComponents.h"

#include "platform/Registry.h"
#include "platform/anim/Animator.h"

void registerAnimComponents(ComponentRegistry& r) { r.add<Animator>("Animator"); }
