/*
 * Gives the hint object to the switch manager, if there is one, and hides it either way.
 */
#include "flow/TutorialText.h"

#include "hole/PlatformSwitchManager.h"
#include "platform/GameObject.h"

void TutorialText::onFirstFrame() {
    if (PlatformSwitchManager* sw = PlatformSwitchManager::Instance()) sw->dropTheJunksGO = gameObject();
    gameObject()->SetActive(false);
}
