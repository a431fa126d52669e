#include "app/FrameAudit.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stb_image_write.h>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/Font.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIGeometry.h"

float relativeLuminance(glm::vec3 c) {
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float contrastRatio(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

namespace {
constexpr uint32_t kSubject = 0xFFFFFE, kScenery = 0xFFFFFD;  // ids of the meshes
constexpr float kShownOpacity = 0.1f;    // drawn at least this strongly, and holding it: shown
constexpr float kFadingShown = 0.9f;     // while its opacity changes: shown only when nearly whole
constexpr float kSteady = 0.02f;         // opacity that holds from one audited frame to the next
constexpr float kOccluderOpacity = 0.5f;  // an element fainter than this hides nothing behind it
constexpr float kVeil = 0.05f;           // a fading panel this strong over a text changes how it reads
constexpr int kFewestPixels = 12;       // fewer letter pixels than this: too little of a text to judge
constexpr float kSmallestEm = 9.0f;      // pixels at 540 wide: a smaller text cannot be read at all
constexpr double kCoveredSeconds = 0.5;
constexpr float kCoveredShare = 0.2f;    // more of a text's letters hidden than this: covered
constexpr float kPanelShare = 0.3f;      // a screen element this much of the screen is a panel, not a card
constexpr float kSolidTolerance = 0.05f;  // world units a collider may sink into another in a contact

using Box = glm::vec4;  // x0, y0, x1, y1
Box emptyBox() { return Box(1e9f, 1e9f, -1e9f, -1e9f); }
void grow(Box& b, glm::vec2 p) { b = Box(std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y)); }
void grow(Box& b, const Box& o) { grow(b, glm::vec2(o.x, o.y)), grow(b, glm::vec2(o.z, o.w)); }
bool valid(const Box& b) { return b.x <= b.z && b.y <= b.w; }
float overlapArea(const Box& a, const Box& b) {
    float w = std::min(a.z, b.z) - std::max(a.x, b.x), h = std::min(a.w, b.w) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0.0f;
}
uint64_t handleOf(const Component* c) { return uint64_t(c->handleIndex()) << 32 | c->handleGeneration(); }
glm::ivec4 pixels(const Box& b) { return glm::ivec4(glm::floor(glm::vec2(b.x, b.y)), glm::ceil(glm::vec2(b.z, b.w))); }

bool under(const Transform* t, const GameObject* root) {
    for (; t; t = t->parent())
        if (t->gameObject() == root) return true;
    return false;
}

// The object holding the canvas an element is drawn on (a world chip's root).
const GameObject* canvasRoot(const GameObject* o) {
    const GameObject* found = nullptr;
    for (const Transform* t = &o->transform; t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) found = t->gameObject();
    return found;
}

std::string pathOf(const GameObject* o) {
    std::string p;
    for (const Transform* t = &o->transform; t; t = t->parent()) p = "/" + t->gameObject()->name + p;
    return p;
}

// One element of the frame's interface as drawn: its quads on the screen.
struct Element {
    const Component* source = nullptr;
    const TextLabel* label = nullptr;  // a text's
    bool world = false, glyphs = false;
    float opacity = 0.0f;
    float emPixels = 0.0f;
    Box box = emptyBox();
    std::vector<Box> quads;
    uint32_t id = 0;
    bool shown = false, shadow = false;
    bool steady = false;   // its opacity as at the last audited frame
    bool visible = false;  // shown, and enough of its letters in the frame to be read
    bool still = false;    // on the screen: the same size as at the last audited frame (not popping in)
};

struct Counts {
    std::vector<int> of;
    int subject = 0;
    Box subjectBox = emptyBox();
    std::vector<Box> boxes;
    void take(const std::vector<uint32_t>& px, glm::ivec2 size, size_t ids) {
        of.assign(ids + 1, 0);
        boxes.assign(ids + 1, emptyBox());
        subject = 0;
        subjectBox = emptyBox();
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                uint32_t v = px[size_t(y) * size_t(size.x) + size_t(x)];
                if (v == kSubject) {
                    ++subject;
                    grow(subjectBox, glm::vec2(x, y)), grow(subjectBox, glm::vec2(x + 1, y + 1));
                } else if (v && v <= ids) {
                    ++of[v];
                    grow(boxes[v], glm::vec2(x, y)), grow(boxes[v], glm::vec2(x + 1, y + 1));
                }
            }
    }
};

glm::vec3 colourAt(const std::vector<uint8_t>& rgba, glm::ivec2 size, int x, int y) {
    const uint8_t* p = &rgba[(size_t(y) * size_t(size.x) + size_t(x)) * 4];
    return glm::vec3(p[0], p[1], p[2]) / 255.0f;
}

// The distance from a point to an oriented box (0 inside), the box given by its object's placement.
float distanceToBox(glm::vec3 p, const BoxCollider& b) {
    const glm::mat4& m = b.transform().localToWorld();
    glm::vec3 centre(m * glm::vec4(b.center(), 1.0f));
    glm::vec3 out(0.0f);
    for (int i = 0; i < 3; ++i) {
        glm::vec3 axis(m[i]);
        float len = glm::length(axis);
        if (len <= 0) return 1e9f;
        float half = 0.5f * b.size[i] * len;
        float d = glm::dot(p - centre, axis / len);
        out[i] = std::max(std::abs(d) - half, 0.0f);
    }
    return glm::length(out);
}
}  // namespace

FrameAuditor::FrameAuditor(glm::ivec2 size) : size_(size) {
    window_ = std::make_unique<Window>();
    if (!openOffscreenWindow(*window_, size, &error_)) {
        if (error_.empty()) error_ = "no window";
        return;
    }
    if (window_->drawableSize() != size) {
        error_ = "the offscreen window came out " + std::to_string(window_->drawableSize().x) + "x" +
                 std::to_string(window_->drawableSize().y);
        return;
    }
    renderer_ = std::make_unique<GlRenderer>();
    if (!renderer_->valid()) error_ = "shaders: " + renderer_->error();
}

FrameAuditor::~FrameAuditor() { renderer_.reset(); }

bool FrameAuditor::ready(std::string* error) const {
    if (error) *error = error_;
    return error_.empty() && renderer_;
}

std::vector<AuditFailure> FrameAuditor::solidCheck(const AuditSubjects& s) {
    std::vector<AuditFailure> out;
    const CapsuleCollider* c = s.character;
    if (!c || !c->isActiveAndEnabled()) return out;
    const glm::mat4& m = c->transform().localToWorld();
    float radius = 0, halfSpine = 0;
    c->scaledDimensions(c->transform().lossyScale(), radius, halfSpine);
    glm::vec3 centre(m * glm::vec4(c->center(), 1.0f));
    glm::vec3 axis = glm::normalize(glm::vec3(m[std::clamp(c->direction, 0, 2)]));
    const BoxCollider* deepest = nullptr;
    float depth = 0.0f;
    for (const BoxCollider* b : s.solids) {
        if (!b || !b->isActiveAndEnabled() || b->isTrigger()) continue;
        for (int i = 0; i <= 8; ++i) {
            glm::vec3 p = centre + axis * (halfSpine * (float(i) / 4.0f - 1.0f));
            float d = radius - distanceToBox(p, *b);
            if (d > depth) depth = d, deepest = b;
        }
    }
    if (deepest && depth > kSolidTolerance)
        out.push_back({"solid", deepest->gameObject()->name, "the character is inside it", depth, glm::ivec4(0)});
    return out;
}

std::vector<AuditFailure> FrameAuditor::audit(Scene& scene, const AuditSubjects& s, double time) {
    std::vector<AuditFailure> out;
    if (!ready()) return out;
    ++frame_;
    const glm::ivec2 size = size_;
    const size_t pixelCount = size_t(size.x) * size_t(size.y);

    // The frame as the player sees it.
    renderer_->render(scene);
    picture_.resize(pixelCount * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, picture_.data());

    // Its interface elements, world ones first, each with an id.
    Camera* cam = mainCamera(scene);
    glm::mat4 viewProj(1.0f);
    if (cam)
        viewProj = cam->projectionMatrix(float(size.x) / float(size.y)) *
                   viewMatrixFor(cam->transform().position(), cam->transform().rotation());
    std::vector<Element> elements;
    std::map<const Component*, uint32_t> idOf;
    const float atlas = Font::standard() ? float(Font::standard()->atlasSize()) : 1.0f;
    for (int pass = 0; pass < 2; ++pass) {
        const UIGeometry& g = pass == 0 ? renderer_->worldGeometry() : renderer_->screenGeometry();
        if (pass == 0 && !cam) continue;
        for (const UIRun& run : g.runs) {
            Element e;
            e.source = run.source;
            e.label = run.glyphs ? dynamic_cast<const TextLabel*>(run.source) : nullptr;
            e.world = pass == 0;
            e.glyphs = run.glyphs;
            e.opacity = runOpacity(g, run);
            bool behind = false;
            std::vector<float> ems;
            for (uint32_t q = run.first; q + 6 <= run.first + run.count; q += 6) {
                if (isHalo(g, q)) continue;  // a text's ink is its letters; its halo is what they lie on
                const UIVertex* v = &g.vertices[q];
                glm::vec2 corner[4];
                const UIVertex* cs[4] = {&v[0], &v[1], &v[2], &v[5]};
                Box b = emptyBox();
                for (int k = 0; k < 4; ++k) {
                    glm::vec2 p(cs[k]->position);
                    if (e.world) {
                        glm::vec4 clip = viewProj * glm::vec4(cs[k]->position, 1.0f);
                        if (clip.w <= 1e-4f) behind = true;
                        p = (glm::vec2(clip) / std::max(clip.w, 1e-4f) * 0.5f + 0.5f) * glm::vec2(size);
                    }
                    corner[k] = p;
                    grow(b, p);
                }
                e.quads.push_back(b);
                grow(e.box, b);
                float uvHeight = std::abs(v[5].uv.y - v[0].uv.y) * atlas;
                if (run.glyphs && uvHeight > 0) ems.push_back(glm::length(corner[3] - corner[0]) / uvHeight * Font::bakeEm());
            }
            if (behind) continue;
            if (!ems.empty()) {
                std::nth_element(ems.begin(), ems.begin() + ems.size() / 2, ems.end());
                e.emPixels = ems[ems.size() / 2];
            }
            e.id = uint32_t(elements.size() + 1);
            idOf[e.source] = e.id;
            elements.push_back(std::move(e));
        }
    }
    // Shown: drawn and holding its opacity, or nearly whole while it fades.
    for (Element& e : elements) {
        Seen& h = history_[handleOf(e.source)];
        e.steady = h.frame + 1 == frame_ && std::abs(h.opacity - e.opacity) <= kSteady;
        h.held = e.steady ? h.held + 1 : 0;
        // Held for two audited frames in a row: a money text fading out while its clearance fades it back
        // in can come out the same twice by chance, never three times.
        e.shown = e.label && (e.opacity >= kFadingShown || (e.opacity >= kShownOpacity && h.held >= 2));
        glm::vec2 extent(e.box.z - e.box.x, e.box.w - e.box.y);
        e.still = e.world || (h.frame + 1 == frame_ && glm::all(glm::lessThanEqual(glm::abs(extent - h.extent),
                                                                                 glm::vec2(0.02f) * extent + 1.0f)));
        h.extent = extent;
        h.opacity = e.opacity;
        h.frame = frame_;
    }
    // A text under a screen panel on its way in or out (the loading panel fading off the start screen), or
    // on a panel of its own that fades, is passing from one look to another: judged once the panel settles.
    for (Element& e : elements) {
        if (!e.shown) continue;
        for (const Element& f : elements)
            if (!f.world && !f.glyphs && !f.steady && f.opacity >= kVeil && overlapArea(f.box, e.box) > 0 &&
                (f.id > e.id || under(&e.source->transform(), f.source->gameObject()))) {
                e.shown = false;
                break;
            }
    }
    // A text laid under a copy of itself on the same thing, a little offset, is that copy's shadow: part of
    // its look. (Two money texts that happen to meet are two texts.)
    auto sameThing = [](const Element& a, const Element& b) {
        const Transform* pa = a.source->transform().parent();
        const Transform* pb = b.source->transform().parent();
        return pa == pb || pa == &b.source->transform() || pb == &a.source->transform();
    };
    for (Element& a : elements)
        for (const Element& b : elements)
            if (a.label && b.label && &a != &b && a.id < b.id && a.label->text == b.label->text && sameThing(a, b) &&
                overlapArea(a.box, b.box) > 0.5f * (a.box.z - a.box.x) * (a.box.w - a.box.y))
                a.shadow = true;

    const size_t ids = elements.size();
    auto elementOf = [&](uint32_t id) -> Element* { return id >= 1 && id <= ids ? &elements[id - 1] : nullptr; };
    auto isSubject = [&](const MeshRenderer& r) { return s.seen && !r.groundOnly && under(&r.transform(), s.seen); };
    auto uiId = [&](bool textsOnly) {
        return [&, textsOnly](const UIRun& run, float opacity) -> uint32_t {
            auto it = idOf.find(run.source);
            if (it == idOf.end()) return 0;
            if (run.glyphs) return opacity >= kShownOpacity ? it->second : 0;
            return !textsOnly && opacity >= kOccluderOpacity ? it->second : 0;
        };
    };

    // What shows at each pixel; then the texts alone, nothing in front of them.
    GlRenderer::IdPaint full;
    full.mesh = [&](const MeshRenderer& r) { return isSubject(r) ? kSubject : kScenery; };
    full.ui = uiId(false);
    renderer_->renderIds(scene, full);
    std::vector<uint32_t> shown = readIdPicture(size);
    GlRenderer::IdPaint textsAlone;
    textsAlone.ui = uiId(true);
    renderer_->renderIds(scene, textsAlone);
    std::vector<uint32_t> letters = readIdPicture(size);
    Counts inFrame, alone;
    inFrame.take(shown, size, ids);
    alone.take(letters, size, ids);
    // A text none of whose letters show (off the screen, under an opaque panel) is not judged as read.
    // Nor is one too small to be read at all (a label of the other platform far off in the distance).
    const float smallestEm = kSmallestEm * float(size.x) / 540.0f;
    for (Element& e : elements) {
        if (e.label && e.emPixels < smallestEm) e.shown = false;
        e.visible = e.shown && !e.shadow && inFrame.of[e.id] >= kFewestPixels;
    }

    auto describe = [&](const Element& e) {
        std::string t = e.label ? "\"" + e.label->text + "\"" : e.source->gameObject()->name;
        return t + " (" + pathOf(e.source->gameObject()) + ")";
    };

    // contrast: each shown text's letters against the ring of pixels two steps out from them. A screen text
    // still growing or shrinking (a panel popping in or out, its letters a blur of a few pixels) is judged
    // once it has settled.
    const float largeEm = 24.0f * float(size.x) / 540.0f;
    for (const Element& e : elements) {
        if (!e.visible || !e.still) continue;
        glm::ivec4 b = pixels(alone.boxes[e.id]);
        b = glm::ivec4(std::max(b.x - 3, 0), std::max(b.y - 3, 0), std::min(b.z + 3, size.x), std::min(b.w + 3, size.y));
        int w = b.z - b.x, h = b.w - b.y;
        if (w <= 0 || h <= 0) continue;
        std::vector<uint8_t> core(size_t(w) * size_t(h)), near1(core.size()), near2(core.size());
        std::vector<float> fg;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (shown[size_t(y + b.y) * size_t(size.x) + size_t(x + b.x)] == e.id) {
                    core[size_t(y) * size_t(w) + size_t(x)] = 1;
                    fg.push_back(relativeLuminance(colourAt(picture_, size, x + b.x, y + b.y)));
                }
        auto dilate = [&](const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t v = 0;
                    for (int dy = -1; dy <= 1 && !v; ++dy)
                        for (int dx = -1; dx <= 1 && !v; ++dx) {
                            int xx = x + dx, yy = y + dy;
                            if (xx >= 0 && yy >= 0 && xx < w && yy < h) v = from[size_t(yy) * size_t(w) + size_t(xx)];
                        }
                    to[size_t(y) * size_t(w) + size_t(x)] = v;
                }
        };
        if (fg.empty()) continue;  // its letters lie where another text stands over them
        dilate(core, near1);
        dilate(near1, near2);
        std::nth_element(fg.begin(), fg.begin() + fg.size() / 2, fg.end());
        float text = fg[fg.size() / 2];
        std::vector<float> ratios;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t i = size_t(y) * size_t(w) + size_t(x);
                size_t at = size_t(y + b.y) * size_t(size.x) + size_t(x + b.x);
                // Around its letters: not its own letters, nor another text's (that is an overlap), but its
                // shadow's; nor a screen panel standing over the text (a banner over a site's label hides
                // part of it, which is no part of how the rest reads).
                uint32_t other = letters[at];
                if (!near2[i] || near1[i] || other == e.id) continue;
                if (const Element* o = elementOf(other); o && !o->shadow) continue;
                if (const Element* o = elementOf(shown[at]); o && !o->world && !o->glyphs && o->id > e.id) continue;
                ratios.push_back(contrastRatio(text, relativeLuminance(colourAt(picture_, size, x + b.x, y + b.y))));
            }
        if (ratios.empty()) continue;
        // Four fifths of what lies right around the letters must stand apart from them.
        size_t k = ratios.size() / 5;
        std::nth_element(ratios.begin(), ratios.begin() + long(k), ratios.end());
        float ratio = ratios[k];
        float need = e.emPixels >= largeEm ? 3.0f : 4.5f;
        if (ratio < need) {
            char why[160];
            std::snprintf(why, sizeof why, "contrast %.2f:1 against what is around its letters, needs %.1f:1 (%.0f px)",
                          ratio, need, e.emPixels);
            out.push_back({"contrast", describe(e), why, ratio, b});
        }
    }

    // whole: texts and world chips inside the safe screen and clear of the top bar; no two texts overlapping.
    const Box safe(0.0f, s.insets.y, float(size.x), float(size.y) - s.insets.x);
    std::map<const GameObject*, Box> chips;
    for (const Element& e : elements) {
        // A screen text that grows or shrinks (a panel popping in) is judged once it has settled.
        if (!e.visible || !e.still || !valid(e.box)) continue;
        Box whole = e.box;
        const GameObject* chip = e.world ? canvasRoot(e.source->gameObject()) : nullptr;
        if (chip) {
            if (chips.count(chip)) continue;
            for (const Element& o : elements)
                if (o.world && o.opacity >= kShownOpacity && canvasRoot(o.source->gameObject()) == chip) grow(whole, o.box);
            chips[chip] = whole;
        }
        std::string cut;
        const float slack = 1.0f;
        if (whole.x < safe.x - slack || whole.z > safe.z + slack) cut = "the screen's side";
        else if (whole.y < safe.y - slack) cut = s.insets.y > 0 ? "the bottom inset" : "the screen's bottom";
        else if (whole.w > safe.w + slack) cut = s.insets.x > 0 ? "the top inset" : "the screen's top";
        if (e.world)
            for (const Box& bar : s.topBar)
                if (cut.empty() && overlapArea(whole, bar) > slack) cut = "the top bar";
        if (!cut.empty()) {
            std::string what = chip ? "chip " + pathOf(chip) + " with " + describe(e) : describe(e);
            out.push_back({"whole", what, "cut by " + cut, 0.0, pixels(whole)});
        }
    }
    for (const Element& a : elements) {
        if (!a.visible) continue;
        for (const Element& b : elements) {
            if (!b.visible || b.id <= a.id || overlapArea(a.box, b.box) <= 0) continue;
            float area = 0.0f;
            for (const Box& qa : a.quads)
                for (const Box& qb : b.quads)
                    area += overlapArea(qa + Box(1, 1, -1, -1), qb + Box(1, 1, -1, -1));
            if (area > 4.0f) {
                Box both = a.box;
                grow(both, b.box);
                out.push_back({"whole", describe(a), "overlaps " + describe(b), area, pixels(both)});
            }
        }
    }

    // covered: a shown world text whose letters the world draws over (meshes, the stack, the character,
    // another world label) for more than half a second. The screen's own cards and panels are the screen's
    // business: they are meant to stand over the world.
    std::vector<int> hiddenOf(ids + 1, 0);
    std::vector<std::map<uint32_t, int>> hiddenBy(ids + 1);
    for (size_t i = 0; i < pixelCount; ++i) {
        uint32_t t = letters[i], over = shown[i];
        if (!t || t > ids || over == t || !elements[t - 1].world) continue;
        const Element* o = elementOf(over);
        if (over != kSubject && over != kScenery && !(o && o->world)) continue;
        ++hiddenOf[t];
        ++hiddenBy[t][over];
    }
    for (Element& e : elements) {
        if (!e.label || !e.world) continue;
        Seen& h = history_[handleOf(e.source)];
        int all = alone.of[e.id];
        bool covered = e.shown && !e.shadow && all >= kFewestPixels && float(hiddenOf[e.id]) > kCoveredShare * float(all);
        if (!covered) {
            h.coveredSince = -1.0;
            continue;
        }
        if (h.coveredSince < 0) h.coveredSince = time;
        if (time - h.coveredSince + 1e-6 < kCoveredSeconds) continue;
        // What stands over it, by most of its hidden letters.
        uint32_t top = 0;
        for (auto [id, n] : hiddenBy[e.id])
            if (!top || n > hiddenBy[e.id][top]) top = id;
        std::string by = top == kSubject ? "the " + s.seenName : top == kScenery ? "the scenery's meshes"
                       : elementOf(top) ? describe(*elementOf(top)) : "nothing named";
        char why[200];
        float share = float(hiddenOf[e.id]) / float(all);
        std::snprintf(why, sizeof why, "%.0f%% of its letters hidden for %.2f s, by %s", 100.0f * share,
                      time - h.coveredSince, by.c_str());
        out.push_back({"covered", describe(e), why, share, pixels(alone.boxes[e.id])});
    }

    // seen: the hole or the character at least half visible.
    Box subjectBox = inFrame.subjectBox;
    if (s.seen) {
        GlRenderer::IdPaint only;
        only.mesh = [&](const MeshRenderer& r) { return isSubject(r) ? kSubject : 0u; };
        renderer_->renderIds(scene, only);
        Counts open, wide;
        std::vector<uint32_t> alonePicture = readIdPicture(size);
        open.take(alonePicture, size, 0);
        // A screen panel over a good part of the screen (one the player opened, a level's end), or one
        // popping in or out, hides the game on purpose: what it hides is not held against the check.
        std::vector<Box> panels;
        for (const Element& e : elements)
            if (!e.world && !e.glyphs && e.opacity >= kOccluderOpacity &&
                (!e.still || (e.box.z - e.box.x) * (e.box.w - e.box.y) >= kPanelShare * float(pixelCount)))
                panels.push_back(e.box);
        int excused = 0;
        for (int y = 0; y < size.y && !panels.empty(); ++y)
            for (int x = 0; x < size.x; ++x) {
                size_t i = size_t(y) * size_t(size.x) + size_t(x);
                if (alonePicture[i] != kSubject || shown[i] == kSubject) continue;
                for (const Box& p : panels)
                    if (x >= p.x && x < p.z && y >= p.y && y < p.w) {
                        ++excused;
                        break;
                    }
            }
        // Past the screen's edges: the view shrunk to a quarter, when the subject reaches an edge or is
        // nowhere on the screen.
        const Box& in = open.subjectBox;
        if (!valid(in) || in.x <= 0 || in.y <= 0 || in.z >= float(size.x) || in.w >= float(size.y)) {
            only.zoom = 2.0f;
            renderer_->renderIds(scene, only);
            wide.take(readIdPicture(size), size, 0);
        }
        int possible = std::max(open.subject, 4 * wide.subject);
        if (valid(open.subjectBox)) subjectBox = open.subjectBox;
        if (possible > 0 && (inFrame.subject + excused) * 2 < possible) {
            float share = float(inFrame.subject + excused) / float(possible);
            char why[160];
            std::snprintf(why, sizeof why, "%.0f%% of it visible", 100.0f * share);
            out.push_back({"seen", s.seenName, why, share, valid(subjectBox) ? pixels(subjectBox) : glm::ivec4(0, 0, size.x, size.y)});
        }
    }

    std::erase_if(history_, [&](const auto& kv) { return kv.second.frame != frame_; });  // gone since
    for (AuditFailure f : solidCheck(s)) {
        f.box = valid(subjectBox) ? pixels(subjectBox) : glm::ivec4(0, 0, size.x, size.y);
        out.push_back(f);
    }
    return out;
}

bool FrameAuditor::writeCrop(const std::string& path, glm::ivec4 box, int margin) const {
    if (picture_.size() != size_t(size_.x) * size_t(size_.y) * 4) return false;
    int x0 = std::clamp(box.x - margin, 0, size_.x), x1 = std::clamp(box.z + margin, 0, size_.x);
    int y0 = std::clamp(box.y - margin, 0, size_.y), y1 = std::clamp(box.w + margin, 0, size_.y);
    if (x1 <= x0 || y1 <= y0) x0 = 0, y0 = 0, x1 = size_.x, y1 = size_.y;
    int w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> crop(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {  // the picture runs bottom-up, the file top-down
        const uint8_t* row = &picture_[(size_t(y1 - 1 - y) * size_t(size_.x) + size_t(x0)) * 4];
        std::copy_n(row, size_t(w) * 4, &crop[size_t(y) * size_t(w) * 4]);
        for (int x = 0; x < w; ++x) crop[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = 255;
    }
    return stbi_write_png(path.c_str(), w, h, 4, crop.data(), w * 4) != 0;
}
