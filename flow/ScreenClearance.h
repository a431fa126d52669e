// ScreenClearance: a world label or chip (a site's requirement panel, a floor sign, a board's label, a
// floating money text), or a banner on the screen, that gets out of the way. As the main camera shows it,
// it is in the way while it reaches up under the lowest edge of the top bar's elements (keepBelow), while it
// covers the character (from its feet up to characterHeight), or while a world label crosses the screen's
// left, right or bottom edge (cut, it would show half a word). Its extent is its own rectangle, or, on an
// object with none, the drawn text of the world labels under it.
//
// A label that keepsInView stays solid and moves instead: it slides on the screen into the space between
// the top bar and the screen's bottom (the safe area's inset at the bottom of a tall phone included), and
// up over the character's head (or down below its feet when there is no room above), at once, easing back
// to its own place over fadeSeconds once clear. What stands farther off the screen than `reach` times
// the label's own size is out of view: its label fades out rather than crowding the screen's edge.
// Labels keep clear of each other too: a banner on the screen holds its place, then the labels standing at
// their own place, then the ones already slid; each later label steps the shortest way (along the screen's
// edge when it is held there) to where it meets none of those shown before it, and where there is no such
// room it yields: it fades out wholly rather than hang pale over another, and comes back once there is.
// While what a label that keepsInView names (the site or area it stands over; a board itself) is off the
// screen, a round arrow on the label's side towards it points the way, kept inside the screen with it.
// Other labels (a floating money text, a banner on the screen) fade to fadedAlpha while in the way (over
// another label shown before them included) and come back once clear. Every image and text under it fades together, each from its own opacity, which other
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

// The lowest edge (screen pixels, y up) of those of these top bar elements that are shown; none: no edge.
float barBottom(const std::vector<Ref<RectTransform>>& elements);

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
    float arrowSize = 34.0f;   // pixels across (at 540 wide) of its arrow towards what it names; 0: none

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    // Once a frame, once the camera rig has placed the main camera (ScreenClearances, in their order).
    void update();

    float alpha() const { return alpha_; }
    // The slide (screen pixels, y up) it stands at now, and the part of it that steps clear of other labels.
    glm::vec2 shift() const { return shift_ + dodge_; }
    glm::vec2 dodge() const { return dodge_; }
    // Where it was shown this frame (screen pixels, y up), once updated; false when it was not shown.
    bool shownBox(glm::vec2& lo, glm::vec2& hi) const;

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
    glm::vec2 shift_{0.0f};  // into the screen, clear of its top bar and over the character
    glm::vec2 lift_{0.0f};   // the part of it that steps over the character, eased on the way back
    glm::vec2 dodge_{0.0f};  // and on from there clear of the labels shown before it, at once
    glm::vec3 localShift_{0.0f};
    glm::vec3 own_{0.0f};      // its own place (local), under the slide
    glm::vec3 written_{0.0f};  // the local position this left; another one was set by someone else
    glm::vec2 shownLo_{0.0f}, shownHi_{0.0f};
    bool shown_ = false;
    bool placed_ = false;
    bool started_ = false;  // had its first frame: its images and texts are known
    bool hidden_ = false;   // made in the middle of play where it should not show: not drawn that frame
    bool onScreen_ = false;  // a screen element, as last measured
    Ref<GameObject> arrow_;  // made at its first frame, shown while what it names is off the screen
    void start();
    void makeArrow();
    void placeArrow(bool shown, glm::vec2 at, glm::vec2 towards, float pixels, glm::vec2 screen);

    friend class ScreenClearances;
    struct Extent;
    // Its box and what it keeps clear of, as the main camera shows it now, with the label `slid` this far
    // (world units) from where it stands.
    bool measure(glm::vec2 screen, Extent& out, glm::vec3 slid = glm::vec3(0.0f)) const;
    bool inTheWay(glm::vec2 screen, const Extent& e) const;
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
    // The boxes (screen pixels, y up: lo.x, lo.y, hi.x, hi.y) of the labels shown so far this frame.
    const std::vector<glm::vec4>& shownSoFar() const { return shown_; }
    // The lowest edge this frame (screen pixels, y up) of the top bar's elements that any label keeps below.
    float barBottom() const { return barBottom_; }

private:
    std::vector<Ref<ScreenClearance>> items_;
    std::vector<Ref<ScreenClearance>> walk_;
    std::vector<glm::vec4> shown_;
    float barBottom_ = 0.0f;
    // Every safe area in the scene, in the order they were made; looked for again only once components
    // were made or destroyed, so a frame asks each of these few whether it is active instead of every
    // component in the scene what it is.
    std::vector<Ref<SafeArea>> safeAreas_;
    uint64_t safeAreasOf_ = ~uint64_t(0);
    Scene& scene_;
};
