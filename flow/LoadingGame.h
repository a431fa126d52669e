// LoadingGame: the loading panel that covers the main scene while it starts. Fills its bar over loadTime
// (5 s on the first load of the process, 0.5 s on every later one) with a hint at the start and another
// at half time, then opens the level in the right phase: straight into the character phase once the
// level's first hole phase has been played, else with the first-play tutorials. Then fades out over 1 s.
#pragma once
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

class Image;
class TextLabel;

class LoadingGame : public Component {
public:
    std::vector<Ref<Image>> images;  // fade out when the panel closes
    Ref<Image> loadBar;              // fill 0..1 shows the progress
    float loadTime = 5;
    std::vector<std::string> textList;  // hints
    Ref<TextLabel> loadingText;

    static constexpr float kLaterLoadTime = 0.5f;  // every load after the first in the process
    static constexpr float kFadeSpeed = 1.0f;      // the panel fades out over 1 / kFadeSpeed s

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence LoadinBar();
    Sequence LoadingText();
    Sequence PanelClose();
    void GameStart();
    void showRandomHint();
};
