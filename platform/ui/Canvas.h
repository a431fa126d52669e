// Canvas and UISystem: the user interface's root and its layout, hit testing and clicks.
//
// A screen canvas is laid out for a reference resolution (1080 x 1920 for this game) and scaled to the
// window: the layout puts the canvas object at the screen's centre with the scale factor as its scale, so
// every element's Transform is in screen pixels (origin bottom-left, y up, like the pointer). A world
// canvas keeps its own Transform and its RectTransform's size (labels above construction sites).
//
// UISystem is the scene system that runs the layout after all game work in a frame (headless too) when
// something in the interface changed since the last one, then turns the pointer's down and up into button
// clicks. It never consumes the pointer: the game still sees every press. What counts as a change: the
// screen's size; a canvas, element, button, slider or safe area coming or going (its object shown or
// hidden); an element's transform moved, turned, scaled or given another parent by anyone but the layout;
// a button's look (pressed, interactable) or a slider's share; fields edited by name (fieldsChanged, as
// the inspector and scenarios do).
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Scene.h"

class Button;
class Slider;
class SoundAsset;

enum class CanvasRenderMode : int { ScreenSpaceOverlay, WorldSpace };
// MatchWidthOrHeight blends the width and height ratios (0 width, 1 height); Expand takes the smaller,
// so the whole reference layout stays on screen; Shrink takes the larger.
enum class ScreenMatchMode : int { MatchWidthOrHeight, Expand, Shrink };

class Canvas : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;
    // A world canvas that is a label (a site's needs, a floor sign's name) rather than a mark on the ground:
    // drawn over the world, so no prop, building, stack or character ever hides it.
    bool overWorld = false;
    SoundAsset* clickSound = nullptr;    // a tap on one of its buttons
    SoundAsset* refusedSound = nullptr;  // a tap on one of its buttons that cannot be pressed now

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void fieldsChanged() override;

    // Canvas units to screen pixels for a screen of this size.
    float scaleFactor(glm::vec2 screen) const;
    // The canvas's own rectangle in canvas units after the last layout.
    glm::vec2 size() const { return size_; }

private:
    friend class UISystem;
    glm::vec2 size_{1080.0f, 1920.0f};
};

class UISystem : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::UI;
    explicit UISystem(Scene& scene) : scene_(scene) {}
    void afterFrame() override;

    // One visible element, in drawing order (back to front within and across canvases).
    struct Element {
        Ref<GameObject> object;  // may be gone when read after the frame's destruction
        Ref<Canvas> canvas;
        glm::vec4 tint;  // product of the button tints above and at it
        int depth;       // 0 for a canvas root
    };
    // Lays out every active canvas for a screen of this size and lists the visible elements.
    void layout(glm::vec2 screen);
    // The same, when something changed since the last layout (the frame's turn, and the renderers, which
    // see what the after-all hooks changed since).
    void update(glm::vec2 screen);
    const std::vector<Element>& elements() const { return elements_; }

    // The topmost element of a screen canvas that takes presses at a pixel (origin bottom-left), or null.
    GameObject* raycast(glm::vec2 pixel) const;
    // The interactable button a press at that pixel lands on, or null.
    Button* buttonAt(glm::vec2 pixel) const;
    // The button a press there lands on whether it can be pressed or not, and its canvas; null when none.
    Button* anyButtonAt(glm::vec2 pixel, Canvas** canvas = nullptr) const;
    bool pointerOverUI(glm::vec2 pixel) const { return raycast(pixel) != nullptr; }

    // Turns this frame's pointer down / up into presses and clicks (afterFrame calls it).
    void handlePointer(bool down, bool up, glm::vec2 pixel);

    void add(Canvas* c);
    void remove(Canvas* c);
    void addButton(Button* b);
    void addSlider(Slider* s);
    // Something the layout reads changed: lay out again in this frame's turn.
    void changed() { dirty_ = true; }
    // Tells the scene's interface, if it has one, that a component of it changed.
    static void changedIn(Component& c);
    // Layouts run so far (the benchmarks count them).
    long layouts() const { return layouts_; }

private:
    void layoutNode(GameObject* o, Canvas* canvas, glm::vec2 size, glm::vec2 pivot, glm::vec4 tint, int depth);
    // Buttons whose look, or sliders whose share, differ from what the last layout took.
    bool looksChanged();

    Scene& scene_;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Element> elements_;
    std::vector<Canvas*> roots_;  // the layout's scratch, kept so that a frame allocates nothing
    Ref<Button> pressed_;
    // What the last layout took from the buttons and sliders, to tell when theirs has changed since.
    struct ButtonLook {
        Ref<Button> button;
        glm::vec4 tint;
    };
    struct SliderShare {
        Ref<Slider> slider;
        float share;
    };
    std::vector<ButtonLook> buttons_;
    std::vector<SliderShare> sliders_;
    bool dirty_ = true;
    glm::vec2 laidOutFor_{-1.0f};
    long layouts_ = 0;
};
