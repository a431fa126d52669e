/*
 * Schedules the whole object, not just this component, for delayed destruction.
 */
#include "hole/SelfDestroy.h"

#include "platform/GameObject.h"

void SelfDestroy::onFirstFrame() { Destroy(gameObject(), kLifetime); }
