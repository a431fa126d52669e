#include "flow/ScreenClearance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/TextLabel.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Slider.h"

namespace {
struct ScreenBox {
    glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
    bool any = false;
    void add(glm::vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        any = true;
    }
    bool overlaps(const ScreenBox& o) const {
        return any && o.any && lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
    }
};

// The corners of an element's rectangle through its transform: screen pixels for a screen element, the
// world for a world canvas's.
void corners(const RectTransform& rt, glm::vec3 out[4]) {
    const glm::mat4& m = rt.transform().localToWorld();
    glm::vec2 a = rt.rectMin(), b = rt.rectMax();
    const glm::vec2 c[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
    for (int i = 0; i < 4; ++i) out[i] = glm::vec3(m * glm::vec4(c[i], 0.0f, 1.0f));
}

// Adds where a world point shows on the screen; a point behind the camera shows nowhere.
void addSeen(ScreenBox& box, const Camera& cam, glm::vec3 world, glm::vec2 screen) {
    glm::vec3 s = cam.worldToScreenPoint(world, screen);
    if (s.z > 0) box.add(glm::vec2(s));
}
}  // namespace

void ScreenClearance::reflect(FieldVisitor& v) {
    v.field("keepBelow", keepBelow);
    v.field("character", character);
    v.field("characterHeight", characterHeight, Range{0, 50});
    v.field("characterRadius", characterRadius, Range{0, 10});
    v.field("fadedAlpha", fadedAlpha, Range{0, 1});
    v.field("fadeSeconds", fadeSeconds, Range{0, 5});
    v.field("keepsInView", keepsInView);
    v.field("margin", margin, Range{0, 200});
    v.field("reach", reach, Range{0, 20});
}

void ScreenClearance::onEnable() { gameObject()->scene()->system<ScreenClearances>().add(this); }
void ScreenClearance::onDisable() { gameObject()->scene()->system<ScreenClearances>().remove(this); }

void ScreenClearances::remove(ScreenClearance* c) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [c](const Ref<ScreenClearance>& r) { return !r || r.get() == c; }),
                 items_.end());
}

const SafeArea* ScreenClearances::safeArea() {
    if (safeAreasOf_ != scene_.generation()) {
        safeAreas_.clear();
        for (Component* c : scene_.components())
            if (SafeArea* s = componentAs<SafeArea>(c)) safeAreas_.emplace_back(s);
        safeAreasOf_ = scene_.generation();
    }
    for (const Ref<SafeArea>& r : safeAreas_)
        if (const SafeArea* s = r.get(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

void ScreenClearances::afterFrame() {
    // A clearance may be switched off by another's update (none is today); the walk is over a copy.
    static std::vector<Ref<ScreenClearance>> walk;
    walk = items_;
    for (const Ref<ScreenClearance>& r : walk)
        if (ScreenClearance* c = r.get(); c && c->isActiveAndEnabled()) c->update();
}

void ScreenClearance::onFirstFrame() {
    started_ = true;
    faded_.clear();
    std::vector<Image*> images;
    std::vector<TextLabel*> texts;
    gameObject()->GetComponentsInChildren<Image>(images, true);
    gameObject()->GetComponentsInChildren<TextLabel>(texts, true);
    std::vector<Slider*> sliders;
    gameObject()->GetComponentsInChildren<Slider>(sliders, true);
    for (Image* img : images) faded_.push_back({img, nullptr, nullptr, false, img->color.a});
    for (TextLabel* t : texts) faded_.push_back({nullptr, t, nullptr, false, t->color.a});
    for (Slider* sl : sliders) {
        faded_.push_back({nullptr, nullptr, sl, false, sl->backgroundColor.a});
        faded_.push_back({nullptr, nullptr, sl, true, sl->fillColor.a});
    }
    labels_.clear();
    std::vector<TextMesh*> meshes;
    gameObject()->GetComponentsInChildren<TextMesh>(meshes, true);
    for (TextMesh* m : meshes) labels_.push_back(m);
}

// What the label is measured against, as the main camera shows it now: its own box, the top bar's lowest
// edge and the character's box, in screen pixels (y up).
struct ScreenClearance::Extent {
    ScreenBox label, body;
    bool onScreen = false;  // a screen element (a banner), laid out inside the screen
    float barBottom = std::numeric_limits<float>::max();
};

bool ScreenClearance::measure(glm::vec2 screen, Extent& e) const {
    Camera* cam = mainCamera(*gameObject()->scene());
    if (!cam) return false;
    glm::vec3 c[4];
    if (const RectTransform* own = gameObject()->GetComponent<RectTransform>()) {
        // A world canvas as the camera shows it; a screen element is in screen pixels already.
        const Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
        e.onScreen = canvas && canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay;
        corners(*own, c);
        for (const glm::vec3& p : c) {
            if (e.onScreen) e.label.add(glm::vec2(p));
            else addSeen(e.label, *cam, p, screen);
        }
    } else {
        const glm::quat facing = cam->transform().rotation();
        for (const Ref<TextMesh>& ref : labels_)
            if (const TextMesh* m = ref.get(); m && m->isActiveAndEnabled() && m->worldCorners(facing, c))
                for (const glm::vec3& p : c) addSeen(e.label, *cam, p, screen);
    }
    if (!e.label.any) return false;
    for (const Ref<RectTransform>& ref : keepBelow)
        if (const RectTransform* rt = ref.get(); rt && rt->gameObject()->activeInHierarchy()) {
            corners(*rt, c);
            for (const glm::vec3& p : c) e.barBottom = std::min(e.barBottom, p.y);
        }
    if (const Transform* who = character.get(); who && who->gameObject()->activeInHierarchy()) {
        // The character as the camera sees it: its feet to its head, its width across the screen.
        const glm::vec3 feet = who->position();
        const glm::vec3 across = cam->transform().rotation() * glm::vec3(characterRadius, 0, 0);
        for (float up : {0.0f, characterHeight})
            for (float side : {-1.0f, 1.0f}) addSeen(e.body, *cam, feet + glm::vec3(0, up, 0) + across * side, screen);
    }
    return true;
}

bool ScreenClearance::inTheWay(glm::vec2 screen) const {
    Extent e;
    if (!measure(screen, e)) return false;
    const ScreenBox& label = e.label;
    // A world label cut by the screen's side or bottom shows half a word: it fades until it is whole again.
    // (Its top is the top bar's, below.)
    if (!e.onScreen && (label.lo.x < 0.0f || label.hi.x > screen.x || label.lo.y < 0.0f)) return true;
    if (label.hi.y > e.barBottom) return true;
    return label.overlaps(e.body);
}

bool ScreenClearance::clearingShift(glm::vec2 screen, glm::vec2& shift, bool& blocked, glm::vec2* lift) const {
    shift = glm::vec2(0.0f);
    if (lift) *lift = glm::vec2(0.0f);
    blocked = false;
    Extent e;
    if (!measure(screen, e) || e.onScreen) return false;
    const ScreenBox& b = e.label;
    // The room it may use: inside the screen, above the bottom inset of a tall phone, below the top bar.
    float bottomInset = 0.0f;
    if (const SafeArea* safe = gameObject()->scene()->system<ScreenClearances>().safeArea()) bottomInset = safe->insets(screen).y;
    const glm::vec2 lo(margin, bottomInset + margin);
    const glm::vec2 hi(screen.x - margin, std::min(screen.y, e.barBottom) - margin);
    const glm::vec2 size = b.hi - b.lo;
    for (int i = 0; i < 2; ++i) {
        if (b.lo[i] < lo[i]) shift[i] = lo[i] - b.lo[i];
        else if (b.hi[i] > hi[i]) shift[i] = hi[i] - b.hi[i];
    }
    // Farther off than `reach` of its own size: what it names is out of view (it fades out kept whole).
    const glm::vec2 outside = glm::max(glm::max(lo - b.lo, b.hi - hi), glm::vec2(0.0f));
    if (outside.x > reach * size.x || outside.y > reach * size.y) return false;
    if (e.body.any) {
        ScreenBox moved = b;
        moved.lo += shift;
        moved.hi += shift;
        ScreenBox body = e.body;
        body.lo -= glm::vec2(margin);
        body.hi += glm::vec2(margin);
        if (moved.overlaps(body)) {
            const float up = body.hi.y - moved.lo.y, down = body.lo.y - moved.hi.y;
            const float by = moved.hi.y + up <= hi.y ? up : moved.lo.y + down >= lo.y ? down : 0.0f;
            blocked = by == 0.0f;
            shift.y += by;
            if (lift) lift->y = by;
        }
    }
    return true;
}

void ScreenClearance::slide(glm::vec2 screen, float& target) {
    Transform& t = transform();
    const glm::vec3 here = t.localPosition();
    // Its own place: where this left it, less the slide; moved by someone else, where they put it.
    const glm::vec3 own = placed_ && here == written_ ? here - localShift_ : here;
    t.setLocalPosition(own);
    glm::vec2 wanted, lift;
    bool blocked = false;
    const bool inView = clearingShift(screen, wanted, blocked, &lift);
    target = !inView ? 0.0f : blocked ? fadedAlpha : 1.0f;
    // Kept inside the screen at once (it moves with the view), also while it fades out; the step over the
    // character eases in and out.
    const float dt = Time::unscaledDeltaTime();
    const float k = !placed_ || fadeSeconds <= 0 ? 1.0f : 1.0f - std::exp(-dt * 3.0f / fadeSeconds);
    lift_ += (lift - lift_) * k;
    if (glm::length(lift - lift_) < 0.25f) lift_ = lift;
    shift_ = wanted - lift + lift_;
    glm::vec3 world(0.0f);
    if (Camera* cam = mainCamera(*gameObject()->scene()); cam && shift_ != glm::vec2(0.0f)) {
        // A pixel on the screen is this much of the world at the label's distance from the camera.
        const Transform& ct = cam->transform();
        const float depth = std::max(0.01f, glm::dot(t.position() - ct.position(), ct.forward()));
        const float perPixel = 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / screen.y;
        world = (ct.rotation() * glm::vec3(shift_.x, shift_.y, 0.0f)) * perPixel;
    }
    const Transform* parent = t.parent();
    localShift_ = parent ? glm::inverse(glm::mat3(parent->localToWorld())) * world : world;
    written_ = own + localShift_;
    t.setLocalPosition(written_);
    placed_ = true;
}

void ScreenClearance::update() {
    if (!started_) return;
    const glm::vec2 size(Engine::get().screen);
    float target = 1.0f;
    if (keepsInView) slide(size, target);
    else target = inTheWay(size) ? fadedAlpha : 1.0f;
    const float step = fadeSeconds > 0 ? Time::unscaledDeltaTime() / fadeSeconds : 1.0f;
    alpha_ = alpha_ < target ? std::min(target, alpha_ + step) : std::max(target, alpha_ - step);
    auto fade = [this](Faded& f, float& a) {
        if (a != f.written) f.base = a;  // set anew since this wrote it: fade from the new opacity
        a = f.written = f.base * alpha_;
    };
    for (Faded& f : faded_) {
        if (Image* img = f.image.get()) fade(f, img->color.a);
        if (TextLabel* t = f.text.get()) fade(f, t->color.a);
        if (Slider* sl = f.slider.get()) fade(f, f.sliderFill ? sl->fillColor.a : sl->backgroundColor.a);
    }
}
