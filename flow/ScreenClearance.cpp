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
void corners(const RectTransform& rt, glm::vec3 out[4], bool ownSize = false) {
    const glm::mat4& m = rt.transform().localToWorld();
    glm::vec2 a = rt.rectMin(), b = rt.rectMax();
    if (ownSize) a = -rt.pivot * rt.sizeDelta, b = (1.0f - rt.pivot) * rt.sizeDelta;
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
    v.field("arrowSize", arrowSize, Range{0, 200});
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

// The lowest edge (screen pixels, y up) of those of these top bar elements that are shown; none: no edge.
float barBottom(const std::vector<Ref<RectTransform>>& elements) {
    float bottom = std::numeric_limits<float>::max();
    glm::vec3 c[4];
    for (const Ref<RectTransform>& ref : elements)
        if (const RectTransform* rt = ref.get(); rt && rt->gameObject()->activeInHierarchy()) {
            corners(*rt, c);
            for (const glm::vec3& p : c) bottom = std::min(bottom, p.y);
        }
    return bottom;
}

void ScreenClearances::afterFrame() {
    // A clearance may be switched off by another's update (none is today); the walk is over a copy.
    walk_ = items_;
    shown_.clear();
    barBottom_ = std::numeric_limits<float>::max();
    for (const Ref<ScreenClearance>& r : walk_)
        if (const ScreenClearance* c = r.get(); c && c->isActiveAndEnabled()) barBottom_ = std::min(barBottom_, ::barBottom(c->keepBelow));
    // Who keeps its place: the banners on the screen, then the labels that stood at their own place last
    // frame, then the ones that had slid; the labels that fade instead of sliding look at all of them.
    auto rank = [](const ScreenClearance& c) {
        if (c.onScreen_) return 0;
        if (!c.keepsInView) return 3;
        return c.shift() == glm::vec2(0.0f) ? 1 : 2;
    };
    for (int turn = 0; turn < 4; ++turn)
        for (const Ref<ScreenClearance>& r : walk_)
            if (ScreenClearance* c = r.get(); c && c->isActiveAndEnabled() && rank(*c) == turn) {
                c->update();
                if (glm::vec2 lo, hi; c->shownBox(lo, hi)) shown_.emplace_back(lo, hi);
            }
}

namespace {
// A component made the way the data makes it, under its registered name (what the inspector calls it).
template <class T>
T* addNamed(GameObject* o, const char* name) {
    if (const ComponentRegistry::ComponentType* type = Engine::get().registry.component(name))
        return static_cast<T*>(o->addComponent(type->create(), type->hooks, &type->name));
    return o->AddComponent<T>();
}
}  // namespace

// The arrow: a dark disc 100 units across with a white arrow on it, turned (alone: the disc's square stays
// square to the screen) to point the way; hidden until wanted. On a world canvas it is one of the canvas's
// elements (it fades with the label); a board's text has no canvas, so its arrow is a world canvas of its own.
void ScreenClearance::makeArrow() {
    Scene* scene = gameObject()->scene();
    GameObject* arrow = scene->createObject("Arrow", gameObject());
    if (!gameObject()->GetComponentInParent<Canvas>()) {
        Canvas* canvas = addNamed<Canvas>(arrow, "Canvas");
        canvas->renderMode = CanvasRenderMode::WorldSpace;
        canvas->overWorld = true;
        addNamed<RectTransform>(arrow, "RectTransform")->sizeDelta = glm::vec2(100.0f);
    }
    auto piece = [&](GameObject* under, const char* name, glm::vec2 at, glm::vec2 size, float turn, ImageShape shape,
                     glm::vec4 colour) {
        GameObject* o = scene->createObject(name, under);
        RectTransform* rt = addNamed<RectTransform>(o, "RectTransform");
        rt->anchoredPosition = at;
        rt->sizeDelta = size;
        o->transform.setLocalRotation(glm::angleAxis(glm::radians(turn), glm::vec3(0, 0, 1)));
        Image* img = addNamed<Image>(o, "Image");
        img->shape = shape;
        img->cornerRadius = std::min(size.x, size.y) * 0.5f;
        img->color = colour;
        img->raycastTarget = false;
    };
    piece(arrow, "Disc", {0, 0}, {100, 100}, 0, ImageShape::Circle, {0.12f, 0.14f, 0.22f, 1.0f});
    GameObject* way = scene->createObject("Way", arrow);
    // A shaft and a head along x, its tip 28 units right of the middle.
    const glm::vec4 white(1.0f);
    piece(way, "Shaft", {-5, 0}, {50, 12}, 0, ImageShape::RoundedRect, white);
    piece(way, "Upper", {17, 9}, {30, 12}, 140, ImageShape::RoundedRect, white);
    piece(way, "Lower", {17, -9}, {30, 12}, -140, ImageShape::RoundedRect, white);
    arrow->SetActive(false);
    arrow_ = arrow;
}

// Shows or hides the arrow; shown, its middle `at` on the screen, pointing at `towards`, `pixels` across,
// at the label's depth and facing the camera as the label does.
void ScreenClearance::placeArrow(bool shown, glm::vec2 at, glm::vec2 towards, float pixels, glm::vec2 screen) {
    GameObject* arrow = arrow_.get();
    if (!arrow) return;
    Camera* cam = mainCamera(*gameObject()->scene());
    shown = shown && cam;
    if (arrow->activeSelf() != shown) arrow->SetActive(shown);
    if (!shown) return;
    const Transform& ct = cam->transform();
    const float depth = std::max(0.01f, glm::dot(transform().position() - ct.position(), ct.forward()));
    const float perPixel = 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / screen.y;
    const glm::vec2 fromMiddle = at - screen * 0.5f;
    const glm::vec3 world = ct.position() + ct.forward() * depth + ct.rotation() * glm::vec3(fromMiddle, 0.0f) * perPixel;
    const glm::vec2 toward = towards - at;
    const float turn = glm::length(toward) > 0.0f ? std::atan2(toward.y, toward.x) : 0.0f;
    Transform& t = arrow->transform;
    t.setPosition(world);
    t.setRotation(ct.rotation());
    const Transform* parent = t.parent();
    const float parentScale = parent ? std::max(1e-6f, parent->lossyScale().x) : 1.0f;
    t.setLocalScale(glm::vec3(pixels / 100.0f * perPixel / parentScale));
    if (Transform* way = t.find("Way")) way->setLocalRotation(glm::angleAxis(turn, glm::vec3(0, 0, 1)));
}

void ScreenClearance::onFirstFrame() {
    if (!started_) start();
}

// What fades with it and what measures it. A label made in the middle of play (a money text, a new area's
// sites) is started at its first update, in the frame it was made, so that it never shows a frame where it
// should not be.
void ScreenClearance::start() {
    started_ = true;
    if (keepsInView && arrowSize > 0.0f && !arrow_) makeArrow();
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

bool ScreenClearance::measure(glm::vec2 screen, Extent& e, glm::vec3 slid) const {
    Camera* cam = mainCamera(*gameObject()->scene());
    if (!cam) return false;
    glm::vec3 c[4];
    if (const RectTransform* own = gameObject()->GetComponent<RectTransform>()) {
        // A world canvas as the camera shows it; a screen element is in screen pixels already.
        const Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
        e.onScreen = canvas && canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay;
        // A world canvas of its own is its rectangle's size, laid out or not yet (one made this frame).
        corners(*own, c, canvas && canvas->gameObject() == gameObject() && !e.onScreen);
        for (const glm::vec3& p : c) {
            if (e.onScreen) e.label.add(glm::vec2(p));
            else addSeen(e.label, *cam, p - slid, screen);
        }
    } else {
        const glm::quat facing = cam->transform().rotation();
        for (const Ref<TextMesh>& ref : labels_)
            if (const TextMesh* m = ref.get(); m && m->isActiveAndEnabled() && m->worldCorners(facing, c))
                for (const glm::vec3& p : c) addSeen(e.label, *cam, p - slid, screen);
    }
    if (!e.label.any) return false;
    e.barBottom = barBottom(keepBelow);
    // A world label keeps below the whole top bar, every element any label names in it (the timer of the hole
    // phase among them), not only the ones it names itself.
    if (!e.onScreen) e.barBottom = std::min(e.barBottom, gameObject()->scene()->system<ScreenClearances>().barBottom());
    if (const Transform* who = character.get(); who && who->gameObject()->activeInHierarchy()) {
        // The character as the camera sees it: its feet to its head, its width across the screen.
        const glm::vec3 feet = who->position();
        const glm::vec3 across = cam->transform().rotation() * glm::vec3(characterRadius, 0, 0);
        for (float up : {0.0f, characterHeight})
            for (float side : {-1.0f, 1.0f}) addSeen(e.body, *cam, feet + glm::vec3(0, up, 0) + across * side, screen);
    }
    return true;
}

bool ScreenClearance::inTheWay(glm::vec2 screen, const Extent& e) const {
    const ScreenBox& label = e.label;
    // A world label cut by the screen's side or bottom shows half a word: it fades until it is whole again.
    // (Its top is the top bar's, below.)
    if (!e.onScreen && (label.lo.x < 0.0f || label.hi.x > screen.x || label.lo.y < 0.0f)) return true;
    if (label.hi.y > e.barBottom) return true;
    if (label.overlaps(e.body)) return true;
    // Over a label shown before it (a banner on the screen holds its place: nothing was shown before it).
    for (const glm::vec4& b : gameObject()->scene()->system<ScreenClearances>().shownSoFar())
        if (label.overlaps(ScreenBox{{b.x, b.y}, {b.z, b.w}, true})) return true;
    return false;
}

namespace {
// Where a label standing at `at` goes to meet none of `others` (nor `body`, when given), inside `lo`..`hi`:
// the shortest step out past one of their edges that lands clear of all of them. A label held at the
// screen's edge (`held`: the axes it was pushed in along) would rather slide along that edge, so a step off
// it counts double; a step the way it went last frame (`before`) counts half, so that it does not flip from
// side to side. False when there is no such place.
bool stepClear(const ScreenBox& at, const std::vector<glm::vec4>& others, const ScreenBox* body, glm::vec2 lo,
               glm::vec2 hi, float gap, glm::bvec2 held, glm::vec2 before, glm::vec2& step) {
    auto clearAt = [&](glm::vec2 d) {
        const glm::vec2 a = at.lo + d, b = at.hi + d;
        if (a.x < lo.x - 0.01f || a.y < lo.y - 0.01f || b.x > hi.x + 0.01f || b.y > hi.y + 0.01f) return false;
        const ScreenBox moved{a, b, true};
        if (body && moved.overlaps(*body)) return false;
        for (const glm::vec4& o : others)
            if (moved.overlaps(ScreenBox{{o.x - gap, o.y - gap}, {o.z + gap, o.w + gap}, true})) return false;
        return true;
    };
    if (clearAt(glm::vec2(0.0f))) {
        step = glm::vec2(0.0f);
        return true;
    }
    bool found = false;
    float best = std::numeric_limits<float>::max();
    auto consider = [&](glm::vec2 d) {
        float cost = glm::length(d);
        if ((held.x && d.x != 0.0f) || (held.y && d.y != 0.0f)) cost *= 2.0f;
        if (glm::dot(d, before) > 0.0f) cost *= 0.5f;
        if (cost < best && clearAt(d)) {
            best = cost;
            step = d;
            found = true;
        }
    };
    auto edges = [&](glm::vec2 olo, glm::vec2 ohi) {
        consider({0.0f, ohi.y - at.lo.y});  // up over it
        consider({0.0f, olo.y - at.hi.y});  // down under it
        consider({ohi.x - at.lo.x, 0.0f});  // past its right
        consider({olo.x - at.hi.x, 0.0f});  // past its left
    };
    for (const glm::vec4& o : others) edges(glm::vec2(o.x, o.y) - gap, glm::vec2(o.z, o.w) + gap);
    if (body) edges(body->lo, body->hi);
    return found;
}
}  // namespace

void ScreenClearance::slide(glm::vec2 screen, float& target) {
    Transform& t = transform();
    const glm::vec3 here = t.localPosition();
    // Its own place: where this left it, less the slide; moved by someone else, where they put it. It is
    // measured there without being moved there, so a label that stays where it stood is no move at all.
    const glm::vec3 own = placed_ && here == written_ ? own_ : here;
    const Transform* parent = t.parent();
    const glm::mat3 toWorld = parent ? glm::mat3(parent->localToWorld()) : glm::mat3(1.0f);
    const glm::vec3 slid = toWorld * (here - own);
    target = 0.0f;
    glm::vec2 wanted(0.0f), lift(0.0f);
    bool blocked = false, inView = false;
    Extent e;
    ScreenBox body;
    glm::vec2 lo(0.0f), hi(0.0f);
    const bool measured = measure(screen, e, slid);
    onScreen_ = measured && e.onScreen;
    // What it names off the screen: where that shows (beyond the screen's edge), and the room the arrow
    // beside the label takes on that side.
    ScreenBox& b = e.label;
    bool away = false;
    glm::vec2 thingAt(0.0f);
    const float arrowPixels = arrow_ ? arrowSize * screen.x / 540.0f : 0.0f;
    const float arrowGap = margin * 0.5f;
    int arrowAxis = 0;
    if (measured && !e.onScreen) {
        // The room it may use: inside the screen, above the bottom inset of a tall phone, below the top bar.
        float bottomInset = 0.0f;
        if (const SafeArea* safe = gameObject()->scene()->system<ScreenClearances>().safeArea()) bottomInset = safe->insets(screen).y;
        lo = glm::vec2(margin, bottomInset + margin);
        hi = glm::vec2(screen.x - margin, std::min(screen.y, e.barBottom) - margin);
        const glm::vec2 size = b.hi - b.lo;
        if (Camera* cam = mainCamera(*gameObject()->scene()); cam && arrowPixels > 0.0f) {
            // A label on a canvas names what it stands over (its site, its area); a board's text, the board.
            const bool overSomething = parent && gameObject()->GetComponent<RectTransform>();
            const glm::vec3 thing = overSomething ? parent->position() : t.position() - slid;
            const glm::vec3 p = cam->worldToScreenPoint(thing, screen);
            const glm::vec2 middle = screen * 0.5f;
            thingAt = glm::vec2(p);
            // Behind the camera it shows mirrored: the way to it is the other way, and far.
            if (p.z <= 0.0f) thingAt = middle - (thingAt - middle) * 1000.0f;
            const glm::vec2 seenLo(0.0f, bottomInset), seenHi(screen.x, std::min(screen.y, e.barBottom));
            const glm::vec2 beyond = thingAt - glm::clamp(thingAt, seenLo, seenHi);
            away = beyond != glm::vec2(0.0f);
            if (away) {
                arrowAxis = std::abs(beyond.x) >= std::abs(beyond.y) ? 0 : 1;
                if (beyond[arrowAxis] > 0.0f) b.hi[arrowAxis] += arrowPixels + arrowGap;
                else b.lo[arrowAxis] -= arrowPixels + arrowGap;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (b.lo[i] < lo[i]) wanted[i] = lo[i] - b.lo[i];
            else if (b.hi[i] > hi[i]) wanted[i] = hi[i] - b.hi[i];
        }
        // Farther off than `reach` of its own size: what it names is out of view (it fades out kept whole).
        const glm::vec2 outside = glm::max(glm::max(lo - b.lo, b.hi - hi), glm::vec2(0.0f));
        inView = outside.x <= reach * size.x && outside.y <= reach * size.y;
        // Over the character it steps clear also while it fades out, out of view: held at the screen's edge
        // for those few frames, it would hang over the character (a site's panel and its cue line, as the
        // character's camera takes over).
        if (e.body.any) {
            body = e.body;
            body.lo -= glm::vec2(margin);
            body.hi += glm::vec2(margin);
            ScreenBox moved = b;
            moved.lo += wanted;
            moved.hi += wanted;
            if (moved.overlaps(body)) {
                const float up = body.hi.y - moved.lo.y, down = body.lo.y - moved.hi.y;
                const float by = moved.hi.y + up <= hi.y ? up : moved.lo.y + down >= lo.y ? down : 0.0f;
                blocked = by == 0.0f;
                wanted.y += by;
                lift.y = by;
            }
        }
    }
    // Kept inside the screen at once (it moves with the view), also while it fades out.
    const float dt = Time::unscaledDeltaTime();
    const float k = !placed_ || fadeSeconds <= 0 ? 1.0f : 1.0f - std::exp(-dt * 3.0f / fadeSeconds);
    // Over the character it steps clear at once (the character is never hidden, not even for a few frames);
    // it eases back once the character has gone from under it, unless the way back crosses the character.
    const bool further = lift.y * lift_.y < 0.0f || std::abs(lift.y) > std::abs(lift_.y);
    lift_ = further ? lift : lift_ + (lift - lift_) * k;
    if (glm::length(lift - lift_) < 0.25f) lift_ = lift;
    if (body.any && ScreenBox{b.lo + wanted - lift + lift_, b.hi + wanted - lift + lift_, true}.overlaps(body)) lift_ = lift;
    shift_ = wanted - lift + lift_;
    // Clear of the labels shown before it, at once: two labels never stand over each other, not even for a
    // few frames. No room clear of them (or of the character, when there was none above or below it): it
    // yields.
    glm::vec2 dodge(0.0f);
    bool clear = inView;
    if (inView) {
        ScreenBox at = b;
        at.lo += shift_;
        at.hi += shift_;
        const std::vector<glm::vec4>& others = gameObject()->scene()->system<ScreenClearances>().shownSoFar();
        // The character is kept clear too, unless the step over it is still on its way there.
        const bool keepOffBody = body.any && (blocked || !at.overlaps(body));
        const glm::bvec2 held(wanted.x != 0.0f, wanted.y - lift.y != 0.0f);
        clear = stepClear(at, others, keepOffBody ? &body : nullptr, lo, hi, margin * 0.5f, held, dodge_, dodge);
    }
    dodge_ = clear ? dodge : glm::vec2(0.0f);
    target = clear ? 1.0f : 0.0f;
    shown_ = clear;
    // Faded out wholly and staying so: it waits at its own place (a board stands where it is built, not at
    // the screen's edge without its sign), and stays put there until it comes back.
    const bool resting = !clear && alpha_ <= 0.0f && placed_;
    const glm::vec2 total = resting ? glm::vec2(0.0f) : shift_ + dodge_;
    glm::vec3 world(0.0f);
    float perPixel = 0.0f;
    if (Camera* cam = mainCamera(*gameObject()->scene()); cam && total != glm::vec2(0.0f)) {
        // A pixel on the screen is this much of the world at the label's distance from the camera.
        const Transform& ct = cam->transform();
        const float depth = std::max(0.01f, glm::dot(t.position() - slid - ct.position(), ct.forward()));
        perPixel = 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / screen.y;
        world = (ct.rotation() * glm::vec3(total.x, total.y, 0.0f)) * perPixel;
    }
    shownLo_ = b.lo + total;
    shownHi_ = b.hi + total;
    // Less than a twentieth of a pixel from where it stands already, it stays (no new layout for nothing).
    const bool stays = placed_ && own == own_ && world != glm::vec3(0.0f) && glm::length(world - slid) < 0.05f * perPixel;
    if (!stays) {
        localShift_ = parent ? glm::inverse(toWorld) * world : world;
        own_ = own;
        written_ = own + localShift_;
        t.setLocalPosition(written_);
        placed_ = true;
    }
    if (resting || !away || !inView) {
        placeArrow(false, {}, {}, 0.0f, screen);
        return;
    }
    // The arrow in the room kept for it on the label's side towards what it names, as near to that as the
    // side lets it stand.
    const glm::vec2 labelLo = shownLo_, labelHi = shownHi_;
    const int along = 1 - arrowAxis;
    glm::vec2 at;
    at[arrowAxis] = thingAt[arrowAxis] > labelHi[arrowAxis] ? labelHi[arrowAxis] - arrowPixels * 0.5f : labelLo[arrowAxis] + arrowPixels * 0.5f;
    const float half = std::min(arrowPixels * 0.5f, (labelHi[along] - labelLo[along]) * 0.5f);
    at[along] = glm::clamp(thingAt[along], labelLo[along] + half, labelHi[along] - half);
    placeArrow(true, at, thingAt, arrowPixels, screen);
}

bool ScreenClearance::shownBox(glm::vec2& lo, glm::vec2& hi) const {
    lo = shownLo_;
    hi = shownHi_;
    return shown_;
}

void ScreenClearance::update() {
    const bool made = !started_;
    if (made) start();
    auto each = [this](auto&& f) {
        for (Faded& x : faded_) {
            if (Image* img = x.image.get()) f(*img);
            if (TextLabel* t = x.text.get()) f(*t);
            if (Slider* sl = x.slider.get(); sl && !x.sliderFill) f(*sl);
        }
    };
    if (hidden_) each([](Component& c) { c.setEnabled(true); });
    hidden_ = false;
    const glm::vec2 size(Engine::get().screen);
    float target = 1.0f;
    if (keepsInView) {
        slide(size, target);
    } else {
        Extent e;
        const bool measured = measure(size, e);
        onScreen_ = measured && e.onScreen;
        target = measured && inTheWay(size, e) ? fadedAlpha : 1.0f;
        shown_ = measured && target > 0.0f;
        shownLo_ = e.label.lo;
        shownHi_ = e.label.hi;
    }
    // Made this frame, it shows as it should at once. Its opacities are left as they were made for now
    // (what made it may read them at its own first frame); one that should not show yet is kept from being
    // drawn in this frame instead.
    if (made) {
        alpha_ = target;
        if (target < 1.0f) {
            each([](Component& c) { c.setEnabled(false); });
            hidden_ = true;
            shown_ = false;
        }
        return;
    }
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
