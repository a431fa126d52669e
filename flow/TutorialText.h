// TutorialText: the drop-the-junks hint of a level's first hole phase. At its first frame it hands its
// object to the platform switch manager (as dropTheJunksGO) and hides; the loading panel shows it on a
// level's first play and the first switch to the character phase hides it again.
#pragma once
#include "platform/Component.h"

class TutorialText : public Component {
public:
    void onFirstFrame() override;
};
