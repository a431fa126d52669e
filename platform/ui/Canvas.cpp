/*
 * Lays out the canvases' element trees and turns pointer presses into button clicks. Canvases
 * enter and leave UISystem's list as they are enabled and disabled, and changes to their fields
 * mark the layout dirty. After a frame, update rebuilds the flat elements_ list if something that
 * affects it has changed, and handlePointer then tests the pointer against that list. Parents are
 * stored before their children and lower sorting orders first, so raycast reads the list backwards
 * to find the frontmost element.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace {
const EnumNames kRenderModeNames{{"ScreenSpaceOverlay", "WorldSpace"}};
const EnumNames kMatchModeNames{{"MatchWidthOrHeight", "Expand", "Shrink"}};

// The search starts at the parent, so a canvas does not count itself. A canvas below another one
// is not a root; layoutNode reaches it as an ordinary element of the outer canvas.
bool hasCanvasAbove(GameObject* o) {
    for (GameObject* p = o->parentObject(); p; p = p->parentObject())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

// Does a press at this element stop here (and go to a button at or above it)?
bool takesPresses(GameObject* o) {
    // A Button or Slider stops the press by its presence alone, while an Image or Text must be
    // enabled and have raycastTarget set.
    if (o->GetComponent<Button>() || o->GetComponent<Slider>()) return true;
    if (Image* i = o->GetComponent<Image>(); i && i->isActiveAndEnabled() && i->raycastTarget) return true;
    if (Text* t = o->GetComponent<Text>(); t && t->isActiveAndEnabled() && t->raycastTarget) return true;
    return false;
}
}  // namespace

void Canvas::reflect(FieldVisitor& v) {
    v.field("renderMode", renderMode, kRenderModeNames);
    v.field("overWorld", overWorld);
    v.field("referenceResolution", referenceResolution);
    v.field("screenMatchMode", screenMatchMode, kMatchModeNames);
    v.field("matchWidthOrHeight", matchWidthOrHeight, Range{0, 1});
    v.field("sortingOrder", sortingOrder);
    v.field("clickSound", clickSound);
    v.field("refusedSound", refusedSound);
}

void Canvas::onEnable() { gameObject()->scene()->system<UISystem>().add(this); }
void Canvas::onDisable() { gameObject()->scene()->system<UISystem>().remove(this); }
void Canvas::fieldsChanged() { UISystem::changedIn(*this); }

float Canvas::scaleFactor(glm::vec2 screen) const {
    // A zero or negative side would break the divisions and logarithms below, so the scale falls
    // back to 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    float w = screen.x / referenceResolution.x, h = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        // The smaller ratio keeps the whole reference area on the screen: a 540 x 960 reference on
        // 1080 x 1440 gives ratios 2 and 1.5, so the scale is 1.5 and the canvas measures 720 x
        // 960.
        case ScreenMatchMode::Expand: return std::min(w, h);
        case ScreenMatchMode::Shrink: return std::max(w, h);
        // With ratios 2 and 0.5 and a match of 0.5, the logs 1 and -1 average to 0 and the scale
        // is 1; a plain average would give 1.25.
        case ScreenMatchMode::MatchWidthOrHeight:
            // Blended in log space so that doubling one side and halving the other cancel out.
            return std::exp2(std::log2(w) + (std::log2(h) - std::log2(w)) * matchWidthOrHeight);
    }
    return 1.0f;
}

// ---------------------------------------------------------------------------------------------------------
// UISystem
void UISystem::add(Canvas* c) {
    dirty_ = true;
    for (const Ref<Canvas>& r : canvases_)
        if (r == c) return;
    canvases_.emplace_back(c);
}

void UISystem::remove(Canvas* c) {
    dirty_ = true;
    // References whose canvas is already gone are swept out in the same pass.
    std::erase_if(canvases_, [c](const Ref<Canvas>& r) { return !r || r == c; });
}

// Buttons and sliders are listed once, when first shown, and dropped when gone; a hidden one's look is
// compared too (cheap, and it is off the layout anyway).
void UISystem::addButton(Button* b) {
    dirty_ = true;
    for (const ButtonLook& l : buttons_)
        if (l.button == b) return;
    // The tint is kept as the baseline that looksChanged compares with.
    buttons_.push_back({Ref<Button>(b), b->tint()});
}

void UISystem::addSlider(Slider* s) {
    dirty_ = true;
    for (const SliderShare& l : sliders_)
        if (l.slider == s) return;
    sliders_.push_back({Ref<Slider>(s), s->normalizedValue()});
}

void UISystem::changedIn(Component& c) {
    if (Scene* s = c.gameObject()->scene())
        if (UISystem* ui = s->findSystem<UISystem>()) ui->changed();
}

bool UISystem::looksChanged() {
    bool changed = false;
    // Dead references go first, because the loops below dereference each entry without a check.
    std::erase_if(buttons_, [](const ButtonLook& l) { return !l.button; });
    std::erase_if(sliders_, [](const SliderShare& l) { return !l.slider; });
    for (const ButtonLook& l : buttons_) changed = changed || l.button->tint() != l.tint;
    for (const SliderShare& l : sliders_) changed = changed || l.slider->normalizedValue() != l.share;
    return changed;
}

void UISystem::afterFrame() {
    const Engine& e = Engine::get();
    // Layout comes before the pointer, so a press is tested against the rectangles of the current
    // frame.
    update(glm::vec2(e.screen));
    handlePointer(e.input.pointerDown, e.input.pointerUp, e.input.pointer);
}

void UISystem::update(glm::vec2 screen) {
    if (dirty_ || screen != laidOutFor_ || !scene_.moved(Transform::kWatchUI).empty() || looksChanged()) layout(screen);
}

void UISystem::layout(glm::vec2 screen) {
    ++layouts_;
    elements_.clear();
    std::vector<Canvas*>& roots = roots_;
    roots.clear();
    for (const Ref<Canvas>& r : canvases_)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && !hasCanvasAbove(c->gameObject())) roots.push_back(c);
    // Lower sorting orders draw first; equal ones keep their order of coming on. An insertion sort: a few
    // canvases, mostly in order already, and no buffer to allocate as std::stable_sort's would.
    for (size_t i = 1; i < roots.size(); ++i)
        for (size_t j = i; j > 0 && roots[j]->sortingOrder < roots[j - 1]->sortingOrder; --j) std::swap(roots[j], roots[j - 1]);

    for (Canvas* c : roots) {
        GameObject* o = c->gameObject();
        RectTransform* rt = o->GetComponent<RectTransform>();
        glm::vec2 pivot = rt ? rt->pivot : glm::vec2(0.5f);
        if (c->renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
            float s = c->scaleFactor(screen);
            // Size in canvas units: a 1080 x 1920 screen at scale 2 gives 540 x 960. The local
            // scale set below turns those units back into pixels, which lets raycast compare with
            // pixel positions.
            c->size_ = screen / s;
            pivot = glm::vec2(0.5f);
            o->transform.setPosition(glm::vec3(screen * 0.5f, 0.0f));
            o->transform.setRotation(glm::quat(1, 0, 0, 0));
            o->transform.setLocalScale(glm::vec3(s, s, 1.0f));
        } else {
            c->size_ = rt ? rt->sizeDelta : glm::vec2(100.0f);
        }
        if (rt) rt->setSize(c->size_);
        layoutNode(o, c, c->size_, pivot, glm::vec4(1.0f), 0);
    }
    // What the layout itself moved is no change; what moves from now on is.
    std::vector<Ref<Transform>>& moved = scene_.moved(Transform::kWatchUI);
    // Entries left in this list would make the next update lay everything out again even though
    // nothing else had changed.
    for (Ref<Transform>& t : moved)
        if (Transform* tr = t.get()) tr->takenOff(Transform::kWatchUI);
    moved.clear();
    // Baselines are refreshed after the walk; with old ones looksChanged would keep returning true
    // and force a layout each frame.
    for (ButtonLook& l : buttons_)
        if (Button* b = l.button.get()) l.tint = b->tint();
    for (SliderShare& l : sliders_)
        if (Slider* s = l.slider.get()) l.share = s->normalizedValue();
    dirty_ = false;
    laidOutFor_ = screen;
}

// The tint is passed by value, so a button's multiplier reaches its descendants but not its
// siblings: 0.8 inside 0.8 gives 0.64.
void UISystem::layoutNode(GameObject* o, Canvas* canvas, glm::vec2 size, glm::vec2 pivot, glm::vec4 tint, int depth) {
    if (Button* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled()) tint *= b->tint();
    // A slider with a fill child stretches it across the value's share before the child is laid out.
    if (Slider* s = o->GetComponent<Slider>(); s && s->isActiveAndEnabled())
        if (RectTransform* fill = s->fillRect.get()) {
            fill->anchorMin.x = 0.0f;
            fill->anchorMax.x = s->normalizedValue();
        }
    elements_.push_back({Ref<GameObject>(o), Ref<Canvas>(canvas), tint, depth});
    for (Transform* ct : o->transform.children()) {
        GameObject* child = ct->gameObject();
        if (!child->activeInHierarchy()) continue;
        // A child without a RectTransform passes its parent's size and pivot on to its own
        // children.
        glm::vec2 childSize = size, childPivot = pivot;
        if (RectTransform* rt = child->GetComponent<RectTransform>()) {
            rt->layout(size, pivot);
            // This runs after the rectangle's own layout and before its size is read, so the
            // children are laid out in the adjusted area.
            if (SafeArea* safe = child->GetComponent<SafeArea>(); safe && safe->isActiveAndEnabled())
                safe->apply(*rt, canvas->size_);
            childSize = rt->size();
            childPivot = rt->pivot;
        }
        layoutNode(child, canvas, childSize, childPivot, tint, depth + 1);
    }
}

GameObject* UISystem::raycast(glm::vec2 pixel) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        GameObject* o = it->object.get();
        Canvas* c = it->canvas.get();
        // The list dates from the last layout, so objects may have died since; world-space
        // canvases are not hit by screen pixels.
        if (!o || !c || c->renderMode != CanvasRenderMode::ScreenSpaceOverlay) continue;
        if (!o->activeInHierarchy() || !takesPresses(o)) continue;
        RectTransform* rt = o->GetComponent<RectTransform>();
        if (rt && rt->contains(pixel)) return o;
    }
    return nullptr;
}

Button* UISystem::anyButtonAt(glm::vec2 pixel, Canvas** canvas) const {
    // A press on a button's label or icon belongs to the button.
    Button* found = nullptr;
    // Climbs from the hit element and keeps the nearest enabled button. The climb goes on past it
    // only when the caller also wants the canvas, and it ends at the first canvas met, so a button
    // above a nested canvas is not found.
    for (GameObject* o = raycast(pixel); o; o = o->parentObject()) {
        if (Button* b = o->GetComponent<Button>(); !found && b && b->isActiveAndEnabled()) {
            found = b;
            if (!canvas) break;
        }
        if (Canvas* c = o->GetComponent<Canvas>()) {
            if (canvas) *canvas = c;
            break;
        }
    }
    return found;
}

Button* UISystem::buttonAt(glm::vec2 pixel) const {
    Button* b = anyButtonAt(pixel);
    // A button that is not interactable gives null; no button further up is tried in its place.
    return b && b->interactable ? b : nullptr;
}

void UISystem::handlePointer(bool down, bool up, glm::vec2 pixel) {
    if (down) {
        // A second press without a release in between must not leave the earlier button marked as
        // pressed.
        if (Button* old = pressed_.get()) old->pressed_ = false;
        Canvas* canvas = nullptr;
        Button* under = anyButtonAt(pixel, &canvas);
        // Pressing a refused button stores null, so the later release clicks nothing.
        pressed_ = under && under->interactable ? under : nullptr;
        if (Button* b = pressed_.get()) b->pressed_ = true;
        // The tap is heard as the finger lands; a button that cannot be pressed answers with a refusal.
        if (under && canvas) Engine::get().sounds.play(under->interactable ? canvas->clickSound : canvas->refusedSound);
    }
    // Checked after the press and not as an alternative to it, so a tap that starts and ends in
    // one frame still clicks.
    if (up) {
        Button* b = pressed_.get();
        // The pressed state is cleared before Click runs, so the bindings already see the button
        // released.
        pressed_.reset();
        if (!b) return;
        b->pressed_ = false;
        // The button is looked up again at the release point: sliding off it, or its becoming
        // non-interactable while held, cancels the click.
        if (buttonAt(pixel) == b) b->Click();
    }
}
