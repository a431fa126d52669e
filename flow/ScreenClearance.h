// ScreenClearance: a world label or chip (a site's requirement panel, a floor sign, a board's label, a
// floating money text), or a banner on the screen, that gets out of the way. It fades to fadedAlpha while, as
// the main camera shows it, it reaches up under the lowest edge of the top bar's elements (keepBelow), or
// while it covers the character (from its feet up to characterHeight), or while a world label crosses the
// screen's left, right or bottom edge (cut, it would show half a word), and comes back once clear. Its
// extent is its own rectangle, or, on an object with none, the drawn text of the world labels under it.
// Every image and text under it fades together, each from its own opacity, which other code may go on
// changing (a floating text's own fade): the latest one is what it fades from.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"

class RectTransform;
class TextLabel;
class TextMesh;
class Image;

class ScreenClearance : public Component {
public:
    std::vector<Ref<RectTransform>> keepBelow;  // the top bar's elements
    Ref<Transform> character;
    float characterHeight = 2.0f;  // world units from the feet to the top of the head
    float characterRadius = 0.45f;
    float fadedAlpha = 0.3f;  // still there to be read, the character seen through it
    float fadeSeconds = 0.15f;

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onAfterFrame() override;

    float alpha() const { return alpha_; }
    // Whether the label stands in the way on a screen of this size as the main camera shows it now.
    bool inTheWay(glm::vec2 screen) const;

private:
    struct Faded {
        Ref<Image> image;
        Ref<TextLabel> text;
        float base;
        float written = -1.0f;  // the opacity this wrote last; another value was set by someone else
    };
    std::vector<Faded> faded_;
    std::vector<Ref<TextMesh>> labels_;  // the world labels under it, its extent when it has no rectangle
    float alpha_ = 1.0f;
};
