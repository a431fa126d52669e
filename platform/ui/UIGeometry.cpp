/*
 * Turns the elements of the last layout into triangles, batches by texture and runs by source.
 * buildUIGeometry walks the elements in drawing order and passes each image, slider and text to
 * piece, which copies cached vertices or has addImage, addSlider or addText make them again.
 * Batches and runs hold offsets into the vertex list, so code that appends vertices must also grow
 * the last batch, and code that inserts them must shift the offsets behind. The screen and world
 * geometries are appended to, not cleared, here. World labels gather apart and go last, and
 * insertMarks can later slip more marks in before them.
 */
#include "platform/ui/UIGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/render/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace {
// The mode travels to the shader as a float in shape.x, and isHalo reads it back from there, so
// the numbers are part of the vertex format.
enum Mode { kShape = 0, kGlyph = 1, kTexture = 2, kHalo = 3 };
// How far a halo quad reaches past its glyph, in ems: the halo itself is drawn up to its width in pixels,
// never past this.
constexpr float kHaloReach = 1.0f / 3.0f;

struct QuadSpec {
    glm::vec2 lo, hi;  // in the element's own space
    glm::vec2 uv0{0, 0}, uv1{1, 1};
    glm::vec4 color;
    float mode = kShape, shapeKind = 0, radius = 0, fill = 0, fillAmount = 1;
};

// Only the last batch is ever extended: joining an earlier one with the same texture would break
// the drawing order. A new batch starts empty at the current end of the vertices, so this must run
// before they are added.
void useBatch(UIGeometry& g, const std::string& texture) {
    if (g.batches.empty() || g.batches.back().texture != texture)
        g.batches.push_back({uint32_t(g.vertices.size()), 0, texture});
}

void addQuad(UIGeometry& g, const glm::mat4& m, const QuadSpec& q, const std::string& texture = {}) {
    // A fully transparent quad leaves before useBatch, so it neither opens an empty batch nor cuts
    // the current one in two.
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
    // Two triangles sharing the diagonal a to c, without indices. runOpacity steps through runs
    // six vertices at a time, so every quad must keep this size.
    g.vertices.insert(g.vertices.end(), {a, b, c, a, c, d});
    g.batches.back().count += 6;
}

void addImage(UIGeometry& g, const glm::mat4& m, const RectTransform& rt, const Image& img, glm::vec4 tint) {
    QuadSpec q{rt.rectMin(), rt.rectMax()};
    q.color = img.color * tint;
    q.mode = img.texture.empty() ? kShape : kTexture;
    q.shapeKind = float(int(img.shape));
    q.radius = img.cornerRadius;
    // The method is raised by one because 0 means no fill in the packed code. Radial360 (2) from
    // Top (3), clockwise, gives 3 + 4 x 3 + 16 = 31.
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
    // The second quad keeps the full rectangle and carries the share in fillAmount, so the bar's
    // corners and radius stay those of the background. Narrowing the quad itself would squeeze the
    // rounding at low values.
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
    // The layout's box is the element's size and its glyphs are placed from rectMin, so the text
    // stays in its rectangle whatever the pivot is.
    o.box = rt.size();
    o.anchor = t.alignment;
    o.wrap = t.wrap;
    o.lineSpacing = t.lineSpacing;
    font.layoutToFit(t.text, o, 0.0f, scratch);
    addGlyphs(g, m, rt.rectMin(), scratch, t.color * tint, t);
}
}  // namespace

void addGlyphs(UIGeometry& g, const glm::mat4& m, glm::vec2 origin, const std::vector<GlyphQuad>& glyphs,
               glm::vec4 color, const TextLabel& label) {
    if (color.a <= 0.0f || glyphs.empty()) return;
    useBatch(g, {});
    // The halo's opacity is multiplied by the text's, so both fade together: an outline of 0.8 on
    // a text at 0.5 is drawn at 0.4. An element's tint reaches the halo only through this alpha,
    // not through its colour.
    glm::vec4 halo(glm::vec3(label.outlineColor), label.outlineColor.a * color.a);
    if (halo.a > 0.0f && label.outlineWidth > 0.0f) {
        // The halo's shader reads the glyph's own cell of the atlas (shape.yz to extent.xy) around each
        // pixel, out to the halo's width in pixels (shape.w) but never past the quad (extent.z).
        const float reach = kHaloReach * Font::bakeEm() / float(Font::kAtlasCells);
        for (const GlyphQuad& gq : glyphs) {
            glm::vec2 duv = gq.uv1 - gq.uv0;
            // A glyph with no extent in the atlas has nothing to surround, and perUv below would
            // divide by zero.
            if (duv.x == 0.0f || duv.y == 0.0f) continue;
            // Growth follows the sign of the uv step, so the quad widens outwards even where v
            // runs against y. With v from 0.5 to 0.4 over 20 units and a reach of 0.01, v becomes
            // 0.51 to 0.39, perUv is -200, and the quad gains 2 units at each end.
            glm::vec2 grow = glm::sign(duv) * reach;
            glm::vec2 uv0 = gq.uv0 - grow, uv1 = gq.uv1 + grow;
            glm::vec2 perUv = (gq.p1 - gq.p0) / duv;
            glm::vec2 p0 = origin + gq.p0 - grow * perUv, p1 = origin + gq.p1 + grow * perUv;
            glm::vec4 shape(kHalo, std::min(gq.uv0.x, gq.uv1.x), std::min(gq.uv0.y, gq.uv1.y), label.outlineWidth);
            glm::vec3 extent(std::max(gq.uv0.x, gq.uv1.x), std::max(gq.uv0.y, gq.uv1.y), reach);
            auto corner = [&](float fx, float fy) {
                glm::vec2 p = glm::mix(p0, p1, glm::vec2(fx, fy));
                return UIVertex{glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)), glm::mix(uv0, uv1, glm::vec2(fx, fy)),
                                {fx, fy}, halo, shape, extent};
            };
            UIVertex a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
            g.vertices.insert(g.vertices.end(), {a, b, c, a, c, d});
            g.batches.back().count += 6;
        }
    }
    for (const GlyphQuad& gq : glyphs) {
        QuadSpec q{origin + gq.p0, origin + gq.p1, gq.uv0, gq.uv1, color};
        q.mode = kGlyph;
        addQuad(g, m, q);
    }
}

bool isHalo(const UIGeometry& g, uint32_t i) { return std::floor(g.vertices[i].shape.x + 0.5f) == float(kHalo); }

float runOpacity(const UIGeometry& g, const UIRun& run) {
    // Halos come first in a text's run and may have another opacity, so they are passed over. A
    // run of halos alone falls back to its first vertex, and an empty run gives 0.
    for (uint32_t q = run.first; q + 6 <= run.first + run.count; q += 6)
        if (!isHalo(g, q)) return g.vertices[q].color.a;
    return run.count ? g.vertices[run.first].color.a : 0.0f;
}

float packFill(int method, int origin, bool clockwise) {
    return method == 0 ? 0.0f : float(method + 4 * origin + (clockwise ? 16 : 0));
}

void UIGeometry::insertMarks(const UIGeometry& marks) {
    if (marks.vertices.empty()) return;
    // The old overFrom is needed for every shift below, so it is raised only at the end. A second
    // call then puts its marks after those of the first.
    const uint32_t at = uint32_t(overFrom), n = uint32_t(marks.vertices.size());
    vertices.insert(vertices.begin() + long(at), marks.vertices.begin(), marks.vertices.end());
    // Batches are in vertex order, so the first one starting at or past the insertion point is
    // where the new batches go; with none, they go at the end.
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
            // With a batch of vertices 0 to 30, labels from 18 and 12 marks, the head keeps 0 to
            // 18, the marks take 18 to 30 and the tail draws 12 from 30. At most one batch can
            // straddle the point, hence the break.
            UIBatch tail{at + n, it->first + it->count - at, it->texture};
            it->count = at - it->first;
            moved.push_back(tail);
            break;
        }
    const long index = long(firstOver - batches.begin());
    batches.insert(batches.begin() + index, moved.begin(), moved.end());
    // These runs are appended, so the list is no longer sorted by first vertex after this.
    for (UIRun r : marks.runs) {
        r.first += at;
        runs.push_back(r);
    }
    overFrom += n;
}

namespace {
// The order of the numbers does not matter to the cache, only that it is the same in every build.
void pushMatrix(std::vector<float>& k, const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) k.push_back(m[c][r]);
}
void pushVec(std::vector<float>& k, glm::vec4 v) { k.insert(k.end(), {v.x, v.y, v.z, v.w}); }

// One piece of an element: copied from the cache when what it is made from is as it was, else made again
// (into a scratch geometry, then kept).
template <class Make>
void piece(UIGeometry& g, UIGeometryCache* cache, size_t slot, const Component* source, std::vector<float>& key,
           const std::string& text, const std::string& texture, const Font* font, bool glyphs, Make&& make) {
    const uint32_t first = uint32_t(g.vertices.size());
    if (!cache) {
        make(g);
        g.endRun(first, source, glyphs);
        return;
    }
    if (cache->entries.size() <= slot) cache->entries.resize(slot + 1);
    UIGeometryCache::Entry& e = cache->entries[slot];
    // Any input that differs forces a rebuild. A field newly read by addImage, addSlider or
    // addText must also go into the key in buildUIGeometry, or a change to it would keep showing
    // the old quads.
    if (e.source != source || e.font != font || e.key != key || e.text != text || e.texture != texture) {
        static UIGeometry made;
        made.clear();
        make(made);
        e.source = source;
        e.font = font;
        // Swapping hands the entry the new key and leaves its old buffer for the next one to fill,
        // so no numbers are copied; the caller must refill key before using it again.
        e.key.swap(key);
        e.text = text;
        e.texture = texture;
        e.vertices.assign(made.vertices.begin(), made.vertices.end());
        ++cache->rebuilt;
    }
    if (!e.vertices.empty()) {
        // An entry keeps no batches, only vertices, so a piece must use a single texture, the one
        // given to piece.
        useBatch(g, e.texture);
        g.vertices.insert(g.vertices.end(), e.vertices.begin(), e.vertices.end());
        g.batches.back().count += uint32_t(e.vertices.size());
    }
    g.endRun(first, source, glyphs);
}
}  // namespace

void buildUIGeometry(const UISystem& ui, const Font* font, UIGeometry& screen, UIGeometry& world,
                     UIGeometryCache* cache) {
    static std::vector<GlyphQuad> scratch;  // kept, so that a frame's texts allocate nothing once it has grown
    static UIGeometry over;                 // the world's labels, put after its marks
    static std::vector<float> key;
    static const std::string none;
    over.clear();
    if (cache) cache->rebuilt = 0;
    const auto& elements = ui.elements();
    // The cache slot comes from the element's index. When an element is added or removed ahead of
    // others, theirs shift, the sources no longer match and those pieces are rebuilt.
    for (size_t i = 0; i < elements.size(); ++i) {
        const UISystem::Element& e = elements[i];
        GameObject* o = e.object.get();
        Canvas* c = e.canvas.get();
        // The list dates from the last layout, so an object or canvas may have been destroyed or
        // hidden since.
        if (!o || !c || !o->activeInHierarchy()) continue;
        RectTransform* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        UIGeometry& g = c->renderMode == CanvasRenderMode::ScreenSpaceOverlay ? screen : c->overWorld ? over : world;
        glm::mat4 m = o->transform.localToWorld();
        // What every piece of the element is made from: where it stands, its rect and its tint.
        auto start = [&] {
            key.clear();
            pushMatrix(key, m);
            glm::vec2 lo = rt->rectMin(), hi = rt->rectMax();
            key.insert(key.end(), {lo.x, lo.y, hi.x, hi.y});
            pushVec(key, e.tint);
        };
        if (Image* img = o->GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            if (cache) {
                start();
                pushVec(key, img->color);
                key.insert(key.end(), {float(int(img->shape)), img->cornerRadius, float(int(img->fillMethod)),
                                       float(int(img->fillOrigin)), float(img->fillClockwise), img->fillAmount});
            }
            piece(g, cache, 3 * i, img, key, none, img->texture, nullptr, false,
                  [&](UIGeometry& into) { addImage(into, m, *rt, *img, e.tint); });
        }
        if (Slider* s = o->GetComponent<Slider>(); s && s->isActiveAndEnabled()) {
            if (cache) {
                start();
                pushVec(key, s->backgroundColor);
                pushVec(key, s->fillColor);
                key.insert(key.end(), {s->cornerRadius, s->normalizedValue(), float(bool(s->fillRect))});
            }
            piece(g, cache, 3 * i + 1, s, key, none, none, nullptr, false,
                  [&](UIGeometry& into) { addSlider(into, m, *rt, *s, e.tint); });
        }
        if (Text* t = o->GetComponent<Text>(); t && font && t->isActiveAndEnabled() && !t->text.empty()) {
            if (cache) {
                start();
                pushVec(key, t->color);
                pushVec(key, t->outlineColor);
                key.push_back(t->outlineWidth);
                key.insert(key.end(), {t->fontSize, float(int(t->alignment)), float(t->wrap), t->lineSpacing});
            }
            piece(g, cache, 3 * i + 2, t, key, t->text, none, font, true,
                  [&](UIGeometry& into) { addText(into, m, *rt, *t, e.tint, *font, scratch); });
        }
    }
    // Set before the labels are appended, so what world already held counts as marks.
    world.overFrom = world.vertices.size();
    const uint32_t base = uint32_t(world.vertices.size());
    world.vertices.insert(world.vertices.end(), over.vertices.begin(), over.vertices.end());
    // Batches are moved over as they are, not merged with the last one of the marks even when the
    // texture is the same, so none crosses overFrom here.
    for (UIBatch b : over.batches) {
        b.first += base;
        world.batches.push_back(std::move(b));
    }
    for (UIRun r : over.runs) {
        r.first += base;
        world.runs.push_back(r);
    }
}
