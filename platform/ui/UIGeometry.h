// UIGeometry: the triangles of the laid-out user interface, built on the CPU (so tests can read them
// without a GL context) and drawn by the renderer in a few batches. Each quad carries its own shape and
// fill so one shader draws panels, rounded buttons, rings, bars and glyphs alike.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/ui/Canvas.h"

class Component;
class Font;
class TextLabel;
struct GlyphQuad;

struct UIVertex {
    glm::vec3 position;  // screen pixels (screen canvases) or world units (world canvases)
    glm::vec2 uv;        // atlas or texture coordinates
    glm::vec2 local;     // 0..1 across the quad's rectangle, for shapes and fills
    glm::vec4 color;
    glm::vec4 shape;     // mode (0 shape, 1 glyph, 2 texture), shape kind, corner radius, fill code
    glm::vec3 extent;    // rectangle width and height in its own units, fill amount
};

// A run of vertices drawn with one texture: the font atlas (empty name) or an image file.
struct UIBatch {
    uint32_t first = 0, count = 0;
    std::string texture;
};

// The quads one element added (an image, a slider, a text's glyphs), in drawing order: what the frame
// audit tells apart.
struct UIRun {
    uint32_t first = 0, count = 0;  // vertices
    const Component* source = nullptr;  // the Image, Slider, Text or TextMesh
    bool glyphs = false;
};

struct UIGeometry {
    std::vector<UIVertex> vertices;  // six per quad
    std::vector<UIBatch> batches;
    std::vector<UIRun> runs;
    // World geometry: the vertices from here on are labels, drawn over the world (no depth test); those
    // before it are marks in the world (a site's ring on the ground), hidden by what stands in front.
    size_t overFrom = 0;
    void clear() { vertices.clear(); batches.clear(); runs.clear(); overFrom = 0; }
    // Puts `marks` (world geometry drawn depth tested) in front of the labels, at overFrom.
    void insertMarks(const UIGeometry& marks);
    // The quads added since `first` are the source's (nothing when none were).
    void endRun(uint32_t first, const Component* source, bool glyphs) {
        if (vertices.size() > first) runs.push_back({first, uint32_t(vertices.size()) - first, source, glyphs});
    }
};

// A text's glyphs as quads: first, when it has an outline, one halo quad per glyph reaching past it (drawn
// before every glyph, so no halo lies over the letter before it), then the glyphs in `color`. The glyphs lie
// at origin + their layout position in the plane `m` places.
void addGlyphs(UIGeometry& g, const glm::mat4& m, glm::vec2 origin, const std::vector<GlyphQuad>& glyphs,
               glm::vec4 color, const TextLabel& label);
// Whether the quad starting at vertex i is a text's halo, not a glyph, and the opacity a run is drawn at
// (its first glyph's or shape's, not a halo's).
bool isHalo(const UIGeometry& g, uint32_t i);
float runOpacity(const UIGeometry& g, const UIRun& run);

// The fill of a quad, packed for the shader: method + 4 x origin + 16 x clockwise (0 for no fill).
float packFill(int method, int origin, bool clockwise);

// What each element's image, slider and text came to in the last frame, with everything it was made from:
// a frame copies the quads of those that stayed as they were and works out only the ones that changed (a
// text's words or size, a rect, a colour, a fill, a tint, where it stands). The quads are the same either way.
struct UIGeometryCache {
    struct Entry {
        const Component* source = nullptr;
        std::vector<float> key;           // the numbers it was made from
        std::string text, texture;        // and the words and the texture
        const Font* font = nullptr;
        std::vector<UIVertex> vertices;   // in one batch of `texture`
    };
    std::vector<Entry> entries;  // three per element of the layout: image, slider, text
    size_t rebuilt = 0;          // the pieces worked out again in the last build
};

// Appends the geometry of every element of the last layout: screen canvases to `screen`, world canvases to
// `world`, those drawn over the world last (from world.overFrom on). A null font skips texts. With a cache,
// what has not changed since the last build is copied from it.
void buildUIGeometry(const UISystem& ui, const Font* font, UIGeometry& screen, UIGeometry& world,
                     UIGeometryCache* cache = nullptr);
