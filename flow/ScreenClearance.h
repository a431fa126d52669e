// ScreenClearance: a world label or chip (a site's requirement panel, a floor sign, a board's label, a
// floating money text), or a banner on the screen, that gets out of the way. As the main camera shows it,
// it is in the way while it reaches up under the lowest edge of the top bar's elements (keepBelow), while it
// covers the character (from its feet up to characterHeight), or while a world label crosses the screen's
// left, right or bottom edge (cut, it would show half a word). Its extent is its own rectangle, or, on an
// object with none, the drawn text of the world labels under it.
//
// A label that keepsInView stays solid and moves instead: it slides on the screen into the space between
// the top bar and the screen's bottom (the safe area's inset at the bottom of a tall phone included), and
// up over the character's head (or down below its feet when there is no room above), easing there over
// fadeSeconds and back to its own place once clear. What stands farther off the screen than `reach` times
// the label's own size is out of view: its label fades out rather than crowding the screen's edge.
// Other labels (a floating money text, a banner on the screen) fade to fadedAlpha while in the way and come
// back once clear. Every image and text under it fades together, each from its own opacity, which other
// code may go on changing (a floating text's own fade): the latest one is what it fades from.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Scene.h"

class RectTransform;
class TextLabel;
class TextMesh;
class Image;
class Slider;
class SafeArea;

class ScreenClearance : public Component {
public:
    std::vector<Ref<RectTransform>> keepBelow;  // the top bar's elements
    Ref<Transform> character;
    float characterHeight = 2.0f;  // world units from the feet to the top of the head
    float characterRadius = 0.45f;
    float fadedAlpha = 0.3f;  // still there to be read, the character seen through it
    float fadeSeconds = 0.15f;
    bool keepsInView = false;  // slides clear instead of fading (a label that does not move by itself)
    float margin = 6.0f;       // pixels kept from the screen's edges, the top bar and the character
    float reach = 1.5f;        // how far off the screen, in its own sizes, a label is still brought in

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    // Once a frame, once the camera rig has placed the main camera (ScreenClearances, in their order).
    void update();

    float alpha() const { return alpha_; }
    // Whether the label stands in the way on a screen of this size as the main camera shows it now.
    bool inTheWay(glm::vec2 screen) const;
    // The slide (screen pixels, y up) that brings a label that keepsInView clear, as it stands now at its own
    // place; false when it is out of view (the slide still keeps it whole) or no camera shows it. `blocked`: there is no room clear of the
    // character, so it fades as the others do. `lift`: the part of the slide that steps over the character.
    bool clearingShift(glm::vec2 screen, glm::vec2& shift, bool& blocked, glm::vec2* lift = nullptr) const;
    glm::vec2 shift() const { return shift_; }

private:
    struct Faded {
        Ref<Image> image;
        Ref<TextLabel> text;
        Ref<Slider> slider;  // its track (sliderFill false) or its fill
        bool sliderFill = false;
        float base;
        float written = -1.0f;  // the opacity this wrote last; another value was set by someone else
    };
    std::vector<Faded> faded_;
    std::vector<Ref<TextMesh>> labels_;  // the world labels under it, its extent when it has no rectangle
    float alpha_ = 1.0f;
    // The slide: what it is on the screen, and what it moved the label's own place by in its parent.
    glm::vec2 shift_{0.0f};
    glm::vec2 lift_{0.0f};  // the part of it that steps over the character, eased
    glm::vec3 localShift_{0.0f};
    glm::vec3 written_{0.0f};  // the local position this left; another one was set by someone else
    bool placed_ = false;
    bool started_ = false;  // had its first frame: its images and texts are known

    struct Extent;
    bool measure(glm::vec2 screen, Extent& out) const;
    void slide(glm::vec2 screen, float& target);  // moves it; the opacity it should have
};

// Runs every enabled ScreenClearance after the camera rig, so each measures the view this frame shows (in the
// after-all hooks the camera still stood where the last frame put it: a label lagged a fast camera's move).
class ScreenClearances : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::AfterCamera;
    explicit ScreenClearances(Scene& s) : scene_(s) {}
    void afterFrame() override;
    void add(ScreenClearance* c) { items_.push_back(c); }
    void remove(ScreenClearance* c);
    // The scene's first active safe area (the one the screen's insets come from), or null.
    const SafeArea* safeArea();

private:
    std::vector<Ref<ScreenClearance>> items_;
    // Every safe area in the scene, in the order they were made; looked for again only once components
    // were made or destroyed, so a frame asks each of these few whether it is active instead of every
    // component in the scene what it is.
    std::vector<Ref<SafeArea>> safeAreas_;
    uint64_t safeAreasOf_ = ~uint64_t(0);
    Scene& scene_;
};
