#include "platform/ui/UIGeometry.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/render/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace {
enum Mode { kShape = 0, kGlyph = 1, kTexture = 2 };

struct QuadSpec {
    glm::vec2 lo, hi;  // in the element's own space
    glm::vec2 uv0{0, 0}, uv1{1, 1};
    glm::vec4 color;
    float mode = kShape, shapeKind = 0, radius = 0, fill = 0, fillAmount = 1;
};

void useBatch(UIGeometry& g, const std::string& texture) {
    if (g.batches.empty() || g.batches.back().texture != texture)
        g.batches.push_back({uint32_t(g.vertices.size()), 0, texture});
}

void addQuad(UIGeometry& g, const glm::mat4& m, const QuadSpec& q, const std::string& texture = {}) {
    if (q.color.a <= 0.0f) return;
    useBatch(g, texture);
    glm::vec2 size = q.hi - q.lo;
    glm::vec4 shape(q.mode, q.shapeKind, q.radius, q.fill);
    glm::vec3 extent(std::abs(size.x), std::abs(size.y), q.fillAmount);
    auto corner = [&](float fx, float fy) {
        glm::vec2 p = q.lo + size * glm::vec2(fx, fy);
        glm::vec2 uv = q.uv0 + (q.uv1 - q.uv0) * glm::vec2(fx, fy);
        return UIVertex{glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)), uv, {fx, fy}, q.color, shape, extent};
    };
    UIVertex a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
    g.vertices.insert(g.vertices.end(), {a, b, c, a, c, d});
    g.batches.back().count += 6;
}

void addImage(UIGeometry& g, const glm::mat4& m, const RectTransform& rt, const Image& img, glm::vec4 tint) {
    QuadSpec q{rt.rectMin(), rt.rectMax()};
    q.color = img.color * tint;
    q.mode = img.texture.empty() ? kShape : kTexture;
    q.shapeKind = float(int(img.shape));
    q.radius = img.cornerRadius;
    q.fill = packFill(int(img.fillMethod) + 1, int(img.fillOrigin), img.fillClockwise);
    q.fillAmount = std::clamp(img.fillAmount, 0.0f, 1.0f);
    addQuad(g, m, q, img.texture);
}

void addSlider(UIGeometry& g, const glm::mat4& m, const RectTransform& rt, const Slider& s, glm::vec4 tint) {
    if (s.fillRect) return;  // the fill child draws itself
    QuadSpec q{rt.rectMin(), rt.rectMax()};
    q.shapeKind = float(int(ImageShape::RoundedRect));
    q.radius = s.cornerRadius;
    q.color = s.backgroundColor * tint;
    addQuad(g, m, q);
    q.color = s.fillColor * tint;
    q.fill = packFill(int(FillMethod::Horizontal) + 1, int(FillOrigin::Left), true);
    q.fillAmount = s.normalizedValue();
    if (q.fillAmount > 0) addQuad(g, m, q);
}

void addText(UIGeometry& g, const glm::mat4& m, const RectTransform& rt, const Text& t, glm::vec4 tint,
             const Font& font, std::vector<GlyphQuad>& scratch) {
    scratch.clear();
    TextLayoutOptions o;
    o.fontSize = t.fontSize;
    o.box = rt.size();
    o.anchor = t.alignment;
    o.wrap = t.wrap;
    o.lineSpacing = t.lineSpacing;
    font.layoutToFit(t.text, o, 0.0f, scratch);
    glm::vec2 origin = rt.rectMin();
    for (const GlyphQuad& gq : scratch) {
        QuadSpec q{origin + gq.p0, origin + gq.p1, gq.uv0, gq.uv1, t.color * tint};
        q.mode = kGlyph;
        addQuad(g, m, q);
    }
}
}  // namespace

float packFill(int method, int origin, bool clockwise) {
    return method == 0 ? 0.0f : float(method + 4 * origin + (clockwise ? 16 : 0));
}

void UIGeometry::insertMarks(const UIGeometry& marks) {
    if (marks.vertices.empty()) return;
    const uint32_t at = uint32_t(overFrom), n = uint32_t(marks.vertices.size());
    vertices.insert(vertices.begin() + long(at), marks.vertices.begin(), marks.vertices.end());
    auto firstOver = batches.end();
    for (auto it = batches.begin(); it != batches.end(); ++it)
        if (it->first >= at) {
            if (firstOver == batches.end()) firstOver = it;
            it->first += n;
        }
    for (UIRun& r : runs)
        if (r.first >= at) r.first += n;
    std::vector<UIBatch> moved;
    for (UIBatch b : marks.batches) {
        b.first += at;
        moved.push_back(std::move(b));
    }
    // A batch that began before the labels and ran into them (texts go on in the font's batch) is split.
    for (auto it = batches.begin(); it != firstOver; ++it)
        if (it->first < at && it->first + it->count > at) {
            UIBatch tail{at + n, it->first + it->count - at, it->texture};
            it->count = at - it->first;
            moved.push_back(tail);
            break;
        }
    const long index = long(firstOver - batches.begin());
    batches.insert(batches.begin() + index, moved.begin(), moved.end());
    for (UIRun r : marks.runs) {
        r.first += at;
        runs.push_back(r);
    }
    overFrom += n;
}

void buildUIGeometry(const UISystem& ui, const Font* font, UIGeometry& screen, UIGeometry& world) {
    static std::vector<GlyphQuad> scratch;  // kept, so that a frame's texts allocate nothing once it has grown
    static UIGeometry over;                 // the world's labels, put after its marks
    over.clear();
    for (const UISystem::Element& e : ui.elements()) {
        GameObject* o = e.object.get();
        Canvas* c = e.canvas.get();
        if (!o || !c || !o->activeInHierarchy()) continue;
        RectTransform* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        UIGeometry& g = c->renderMode == CanvasRenderMode::ScreenSpaceOverlay ? screen : c->overWorld ? over : world;
        glm::mat4 m = o->transform.localToWorld();
        if (Image* img = o->GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            uint32_t first = uint32_t(g.vertices.size());
            addImage(g, m, *rt, *img, e.tint);
            g.endRun(first, img, false);
        }
        if (Slider* s = o->GetComponent<Slider>(); s && s->isActiveAndEnabled()) {
            uint32_t first = uint32_t(g.vertices.size());
            addSlider(g, m, *rt, *s, e.tint);
            g.endRun(first, s, false);
        }
        if (Text* t = o->GetComponent<Text>(); t && font && t->isActiveAndEnabled() && !t->text.empty()) {
            uint32_t first = uint32_t(g.vertices.size());
            addText(g, m, *rt, *t, e.tint, *font, scratch);
            g.endRun(first, t, true);
        }
    }
    world.overFrom = world.vertices.size();
    const uint32_t base = uint32_t(world.vertices.size());
    world.vertices.insert(world.vertices.end(), over.vertices.begin(), over.vertices.end());
    for (UIBatch b : over.batches) {
        b.first += base;
        world.batches.push_back(std::move(b));
    }
    for (UIRun r : over.runs) {
        r.first += base;
        world.runs.push_back(r);
    }
}
