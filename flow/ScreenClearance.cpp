#include "flow/ScreenClearance.h"

#include <algorithm>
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
}

void ScreenClearance::onFirstFrame() {
    faded_.clear();
    std::vector<Image*> images;
    std::vector<TextLabel*> texts;
    gameObject()->GetComponentsInChildren<Image>(images, true);
    gameObject()->GetComponentsInChildren<TextLabel>(texts, true);
    for (Image* img : images) faded_.push_back({img, nullptr, img->color.a});
    for (TextLabel* t : texts) faded_.push_back({nullptr, t, t->color.a});
    labels_.clear();
    std::vector<TextMesh*> meshes;
    gameObject()->GetComponentsInChildren<TextMesh>(meshes, true);
    for (TextMesh* m : meshes) labels_.push_back(m);
}

bool ScreenClearance::inTheWay(glm::vec2 screen) const {
    Camera* cam = mainCamera(*gameObject()->scene());
    if (!cam) return false;
    ScreenBox label;
    glm::vec3 c[4];
    bool onScreen = false;  // a screen element (a banner), laid out inside the screen
    if (const RectTransform* own = gameObject()->GetComponent<RectTransform>()) {
        // A world canvas as the camera shows it; a screen element is in screen pixels already.
        const Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
        onScreen = canvas && canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay;
        corners(*own, c);
        for (const glm::vec3& p : c) {
            if (onScreen) label.add(glm::vec2(p));
            else addSeen(label, *cam, p, screen);
        }
    } else {
        const glm::quat facing = cam->transform().rotation();
        for (const Ref<TextMesh>& ref : labels_)
            if (const TextMesh* m = ref.get(); m && m->isActiveAndEnabled() && m->worldCorners(facing, c))
                for (const glm::vec3& p : c) addSeen(label, *cam, p, screen);
    }
    if (!label.any) return false;
    // A world label cut by the screen's side or bottom shows half a word: it fades until it is whole again.
    // (Its top is the top bar's, below.)
    if (!onScreen && (label.lo.x < 0.0f || label.hi.x > screen.x || label.lo.y < 0.0f)) return true;

    float barBottom = std::numeric_limits<float>::max();
    for (const Ref<RectTransform>& ref : keepBelow)
        if (const RectTransform* rt = ref.get(); rt && rt->gameObject()->activeInHierarchy()) {
            corners(*rt, c);
            for (const glm::vec3& p : c) barBottom = std::min(barBottom, p.y);
        }
    if (label.hi.y > barBottom) return true;

    if (const Transform* who = character.get(); who && who->gameObject()->activeInHierarchy()) {
        // The character as the camera sees it: its feet to its head, its width across the screen.
        ScreenBox body;
        const glm::vec3 feet = who->position();
        const glm::vec3 across = cam->transform().rotation() * glm::vec3(characterRadius, 0, 0);
        for (float up : {0.0f, characterHeight})
            for (float side : {-1.0f, 1.0f}) addSeen(body, *cam, feet + glm::vec3(0, up, 0) + across * side, screen);
        if (label.overlaps(body)) return true;
    }
    return false;
}

void ScreenClearance::onAfterFrame() {
    const glm::ivec2 size = Engine::get().screen;
    const float target = inTheWay(glm::vec2(size)) ? fadedAlpha : 1.0f;
    const float step = fadeSeconds > 0 ? Time::unscaledDeltaTime() / fadeSeconds : 1.0f;
    alpha_ = alpha_ < target ? std::min(target, alpha_ + step) : std::max(target, alpha_ - step);
    auto fade = [this](Faded& f, float& a) {
        if (a != f.written) f.base = a;  // set anew since this wrote it: fade from the new opacity
        a = f.written = f.base * alpha_;
    };
    for (Faded& f : faded_) {
        if (Image* img = f.image.get()) fade(f, img->color.a);
        if (TextLabel* t = f.text.get()) fade(f, t->color.a);
    }
}
