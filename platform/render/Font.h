// Font: the game's bold typeface baked once into a grey atlas with stb_truetype, and the text layout that
// screen texts, world labels and their tests share. Baking and layout need no GL context; the renderer
// uploads atlas() as a texture.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/TextLabel.h"

struct GlyphQuad {
    glm::vec2 p0, p1;    // corners, y up, in the layout's units
    glm::vec2 uv0, uv1;  // atlas coordinates of p0 and p1
};

struct TextLayoutOptions {
    float fontSize = 40.0f;        // em size in the layout's units
    glm::vec2 box{0.0f, 0.0f};     // the box [0, w] x [0, h]; a zero box anchors the text around the origin
    TextAnchor anchor = TextAnchor::MiddleCenter;
    bool wrap = false;             // break lines at spaces to fit the box's width
    float lineSpacing = 1.0f;
};

class Font {
public:
    // The game font (DejaVu Sans Bold), loaded on first use; null when the file cannot be read. It ships
    // with the data (fonts/ in the folder named here before the first use); the system's copy serves a data
    // folder without it.
    static Font* standard();
    static std::string standardPath();
    static void useDataFolder(const std::string& dataDir);

    bool load(const std::string& path);
    bool loaded() const { return !atlas_.empty(); }

    int atlasSize() const { return kAtlasSize; }
    static constexpr int kAtlasCells = 1024;  // the atlas's width and height in pixels
    // The em size, in atlas pixels, the glyphs were baked at.
    static constexpr float bakeEm() { return kBakeEm; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }

    float lineHeight(float fontSize) const;
    float ascent(float fontSize) const;
    float lineWidth(std::u32string_view line, float fontSize) const;
    // Appends the quads of `text`; returns the size of the laid-out block.
    glm::vec2 layout(const std::string& utf8, const TextLayoutOptions& o, std::vector<GlyphQuad>& out) const;
    // The same, shrunk as far as needed for the block to fit: inside o.box, or with a zero box no wider
    // than maxWidth (0: no limit). A text that fits is laid out at its own size. No visible text may spill
    // out of its board or button whatever its length (a longer translation, a bigger number).
    glm::vec2 layoutToFit(const std::string& utf8, TextLayoutOptions o, float maxWidth,
                          std::vector<GlyphQuad>& out) const;

private:
    struct Glyph {
        float x0, y0, x1, y1;        // atlas pixels
        float xoff, yoff, xoff2, yoff2, xadvance;  // bake pixels, y down from the baseline
    };
    const Glyph* glyph(char32_t c) const;
    float kern(char32_t a, char32_t b, float fontSize) const;
    std::vector<std::u32string> breakLines(const std::u32string& text, const TextLayoutOptions& o) const;

    static constexpr int kAtlasSize = kAtlasCells;
    static constexpr float kBakeEm = 72.0f;  // big enough for 80-unit titles on a 1080-wide screen
    std::vector<uint8_t> ttf_;
    std::vector<uint8_t> atlas_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::shared_ptr<void> info_;  // stbtt_fontinfo, kept opaque here

    // Layouts already worked out, by text: the screens lay the same labels out every frame, and a layout is
    // the same for the same text and options. Forgotten all at once past kRememberedTexts texts, and a
    // text's past kLayoutsPerText options; a font loaded again starts afresh.
    struct Remembered {
        TextLayoutOptions options;
        std::vector<GlyphQuad> quads;
        glm::vec2 size;
    };
    static constexpr size_t kRememberedTexts = 512, kLayoutsPerText = 8;
    mutable std::unordered_map<std::string, std::vector<Remembered>> remembered_;
    glm::vec2 layoutNow(const std::string& utf8, const TextLayoutOptions& o, std::vector<GlyphQuad>& out) const;
    float unitsToBake_ = 1.0f;    // font units to bake pixels
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // font units
};

// UTF-8 to code points; bad bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view s);
