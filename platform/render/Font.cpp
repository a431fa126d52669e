// The one translation unit that holds stb_truetype's implementation.
#include "platform/render/Font.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {
// What the game writes: ASCII, Latin-1 and the Turkish letters outside it.
struct CodeRange { int first, count; };
// Each entry is a first code point and a count, so {32, 95} covers 32 to 126. A code point outside
// these ranges gets no glyph of its own and is drawn as a question mark by glyph(); that includes
// the U+FFFD which decodeUtf8 puts in for bad bytes.
constexpr CodeRange kRanges[] = {{32, 95}, {160, 96}, {286, 2}, {304, 2}, {350, 2}, {0x2192, 1}};

stbtt_fontinfo& info(const std::shared_ptr<void>& p) { return *static_cast<stbtt_fontinfo*>(p.get()); }
}  // namespace

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte tell how many continuation bytes follow: none for
        // 0xxxxxxx, one for 110, two for 1110, three for 11110. Anything else, such as a stray
        // continuation byte, gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string counts as bad too. Only one byte is skipped,
        // so decoding picks up again at the next possible lead byte; E2 82 at the end yields two
        // U+FFFD.
        if (extra < 0 || i + size_t(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes. E2 86 92 starts as 2, becomes 0x86 and then 0x2192.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

namespace {
// A function-local static is built at the first call, so the folder can be set or read before this
// file's other statics exist.
std::string& dataFolder() {
    static std::string dir;
    return dir;
}
}  // namespace

void Font::useDataFolder(const std::string& dataDir) { dataFolder() = dataDir; }

// The shipped file is tried by opening it. The system path is returned unchecked, so a missing
// file shows up only when load() fails.
std::string Font::standardPath() {
    const char* file = "DejaVuSans-Bold.ttf";
    if (!dataFolder().empty()) {
        std::string shipped = dataFolder() + "/fonts/" + file;
        if (std::ifstream(shipped, std::ios::binary)) return shipped;
    }
    return std::string("/usr/share/fonts/truetype/dejavu/") + file;
}

Font* Font::standard() {
    static std::unique_ptr<Font> font;
    static bool tried = false;
    if (!tried) {
        // Set before loading, so a failure is reported once and later calls return null without
        // going to the disk again. The static keeps ownership of the font; callers only borrow the
        // pointer.
        tried = true;
        auto f = std::make_unique<Font>();
        const std::string path = standardPath();
        if (f->load(path)) font = std::move(f);
        else std::fprintf(stderr, "font: cannot read %s; texts are not drawn\n", path.c_str());
    }
    return font.get();
}

bool Font::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Remembered quads hold atlas coordinates of the previous bake and would point at the wrong
    // glyphs.
    remembered_.clear();
    // stbtt_fontinfo keeps a pointer into this buffer, not a copy, so ttf_ must stay alive and
    // unchanged for as long as info_ is used for kerning.
    ttf_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto fi = std::make_shared<stbtt_fontinfo>();
    if (!stbtt_InitFont(fi.get(), ttf_.data(), stbtt_GetFontOffsetForIndex(ttf_.data(), 0))) return false;
    info_ = fi;
    int a, d, g;
    stbtt_GetFontVMetrics(fi.get(), &a, &d, &g);
    ascent_ = float(a);
    descent_ = float(d);
    lineGap_ = float(g);
    // The scale at the bake size. The measuring methods multiply by it and then by fontSize /
    // kBakeEm to reach layout units.
    unitsToBake_ = stbtt_ScaleForMappingEmToPixels(fi.get(), kBakeEm);

    std::vector<uint8_t> pixels(size_t(kAtlasSize) * kAtlasSize);
    stbtt_pack_context pc;
    // Padding keeps neighbours apart in the smaller mipmap levels.
    if (!stbtt_PackBegin(&pc, pixels.data(), kAtlasSize, kAtlasSize, 0, 4, nullptr)) return false;
    std::vector<stbtt_pack_range> ranges;
    std::vector<std::vector<stbtt_packedchar>> chars;
    // The inner vectors get their full size here because the packer writes through the data()
    // pointers taken below; resizing one afterwards would leave its pointer dangling.
    for (const CodeRange& r : kRanges) chars.emplace_back(size_t(r.count));
    for (size_t i = 0; i < std::size(kRanges); ++i) {
        stbtt_pack_range pr{};
        // STBTT_POINT_SIZE makes stb read the number as an em size instead of ascent to descent,
        // which matches the em scale in unitsToBake_. Without it glyphs and kerning would differ
        // in scale.
        pr.font_size = STBTT_POINT_SIZE(kBakeEm);
        pr.first_unicode_codepoint_in_range = kRanges[i].first;
        pr.num_chars = kRanges[i].count;
        pr.chardata_for_range = chars[i].data();
        ranges.push_back(pr);
    }
    int ok = stbtt_PackFontRanges(&pc, ttf_.data(), 0, ranges.data(), int(ranges.size()));
    stbtt_PackEnd(&pc);
    if (!ok) return false;
    for (size_t i = 0; i < std::size(kRanges); ++i)
        for (int k = 0; k < kRanges[i].count; ++k) {
            const stbtt_packedchar& p = chars[i][size_t(k)];
            // A space has an empty box as well, but its advance keeps it in the map.
            if (p.x1 == p.x0 && p.xadvance == 0) continue;  // not in the font
            glyphs_[char32_t(kRanges[i].first + k)] = {float(p.x0), float(p.y0), float(p.x1), float(p.y1),
                                                       p.xoff, p.yoff, p.xoff2, p.yoff2, p.xadvance};
        }
    // Filled last, since loaded() tests the atlas: a new font whose load fails on the way stays
    // unloaded.
    atlas_ = std::move(pixels);
    return true;
}

// Returns null only when the question mark is missing too, as in a font not yet loaded, so callers
// test the result.
const Font::Glyph* Font::glyph(char32_t c) const {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return &it->second;
    it = glyphs_.find(U'?');
    return it == glyphs_.end() ? nullptr : &it->second;
}

float Font::kern(char32_t a, char32_t b, float fontSize) const {
    if (!info_) return 0;
    return float(stbtt_GetCodepointKernAdvance(&info(info_), int(a), int(b))) * unitsToBake_ * fontSize / kBakeEm;
}

float Font::lineHeight(float fontSize) const {
    // The descent is negative below the baseline, so subtracting it adds to the height.
    return (ascent_ - descent_ + lineGap_) * unitsToBake_ * fontSize / kBakeEm;
}

float Font::ascent(float fontSize) const { return ascent_ * unitsToBake_ * fontSize / kBakeEm; }

// Must add up advances and kerning just as layoutNow moves its pen, or centred and right-aligned
// lines would be misplaced.
float Font::lineWidth(std::u32string_view line, float fontSize) const {
    float k = fontSize / kBakeEm, w = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (const Glyph* g = glyph(line[i])) w += g->xadvance * k;
        if (i + 1 < line.size()) w += kern(line[i], line[i + 1], fontSize);
    }
    return w;
}

// Returns at least one line, even for empty text, and a trailing newline adds an empty one. With
// room for "aa bb", the text "aa bb cc" becomes "aa bb" and "cc".
std::vector<std::u32string> Font::breakLines(const std::u32string& text, const TextLayoutOptions& o) const {
    std::vector<std::u32string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find(U'\n', start);
        std::u32string para = text.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        if (!o.wrap || o.box.x <= 0) {
            lines.push_back(para);
        } else {
            // Greedy: take words while they fit; a word longer than the box stands on a line of its own.
            std::u32string line;
            size_t i = 0;
            while (i <= para.size()) {
                size_t sp = para.find(U' ', i);
                if (sp == std::u32string::npos) sp = para.size();
                std::u32string word = para.substr(i, sp - i);
                std::u32string tryLine = line.empty() ? word : line + U' ' + word;
                if (!line.empty() && lineWidth(tryLine, o.fontSize) > o.box.x) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = tryLine;
                }
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    return lines;
}

glm::vec2 Font::layoutToFit(const std::string& utf8, TextLayoutOptions o, float maxWidth,
                            std::vector<GlyphQuad>& out) const {
    // Quads the caller already had stay; each new try drops only what was appended from here on.
    const size_t start = out.size();
    glm::vec2 size = layout(utf8, o, out);
    const bool boxed = o.box.x > 0 && o.box.y > 0;
    // A zero in room means no limit on that axis. Without a box only the width can be limited.
    const glm::vec2 room = boxed ? o.box : glm::vec2(maxWidth > 0 ? maxWidth : 0.0f, 0.0f);
    auto overflow = [&](glm::vec2 s) {
        const float x = room.x > 0 ? s.x / room.x : 0.0f, y = boxed ? s.y / room.y : 0.0f;
        return std::max(x, y);
    };
    constexpr float kSlack = 1.001f;  // rounding in the layout
    constexpr int kTries = 6;         // a wrapped text re-breaks as it shrinks; a few steps settle it
    for (int i = 0; i < kTries && overflow(size) > kSlack; ++i) {
        // A single line shrinks in proportion; a wrapped one may need a step more, so aim a little under.
        o.fontSize *= std::clamp(0.99f / overflow(size), 0.3f, 0.97f);
        out.resize(start);
        size = layout(utf8, o, out);
    }
    return size;
}

// Although const, this writes to remembered_, so one font must not be laid out from two threads at
// once. Options are compared exactly; the slightest change of size or box is a new layout.
glm::vec2 Font::layout(const std::string& utf8, const TextLayoutOptions& o, std::vector<GlyphQuad>& out) const {
    if (!loaded() || utf8.empty()) return {0, 0};
    auto same = [&o](const TextLayoutOptions& k) {
        return k.fontSize == o.fontSize && k.box == o.box && k.anchor == o.anchor && k.wrap == o.wrap &&
               k.lineSpacing == o.lineSpacing;
    };
    auto it = remembered_.find(utf8);
    if (it != remembered_.end())
        for (const Remembered& r : it->second)
            if (same(r.options)) {
                out.insert(out.end(), r.quads.begin(), r.quads.end());
                return r.size;
            }
    if (remembered_.size() >= kRememberedTexts) {
        remembered_.clear();
        // Clearing invalidates the iterator, which is tested again below.
        it = remembered_.end();
    }
    Remembered r{o, {}, {}};
    // Laid out into its own list, because out may already hold quads of other texts that must not
    // be remembered with this one.
    r.size = layoutNow(utf8, o, r.quads);
    out.insert(out.end(), r.quads.begin(), r.quads.end());
    if (it == remembered_.end()) it = remembered_.emplace(utf8, std::vector<Remembered>{}).first;
    if (it->second.size() >= kLayoutsPerText) it->second.clear();  // a label in a growing box, say
    it->second.push_back(std::move(r));
    return it->second.back().size;
}

glm::vec2 Font::layoutNow(const std::string& utf8, const TextLayoutOptions& o, std::vector<GlyphQuad>& out) const {
    std::vector<std::u32string> lines = breakLines(decodeUtf8(utf8), o);
    float k = o.fontSize / kBakeEm;
    float lh = lineHeight(o.fontSize) * o.lineSpacing;
    float blockH = lh * float(lines.size());
    // Relies on the anchors being numbered row by row, three to a row: 5 gives column 2 and row 1,
    // the right edge at middle height.
    int col = int(o.anchor) % 3, row = int(o.anchor) / 3;  // 0 upper/left, 1 middle/centre, 2 lower/right
    // The y of the block's upper edge, with y up. For a box 100 high and a block of 40 it is 100,
    // 70 or 40; with a zero box it is 0, 20 or 40, so the text hangs below, straddles or stands on
    // the origin.
    float top = row == 0 ? o.box.y : row == 1 ? (o.box.y + blockH) * 0.5f : blockH;
    float blockW = 0;
    // Half of the extra line spacing goes above the first line: a line height of 40 at spacing 1.5
    // puts 10 there.
    float baseline = top - ascent(o.fontSize) - (lh - lineHeight(o.fontSize)) * 0.5f;
    for (const std::u32string& line : lines) {
        float w = lineWidth(line, o.fontSize);
        blockW = std::max(blockW, w);
        float x = col == 0 ? 0.0f : col == 1 ? (o.box.x - w) * 0.5f : o.box.x - w;
        for (size_t i = 0; i < line.size(); ++i) {
            const Glyph* g = glyph(line[i]);
            if (!g) continue;
            // A glyph without a box, such as a space, adds no quad and only moves the pen.
            if (g->x1 > g->x0) {
                float inv = 1.0f / float(kAtlasSize);
                // Glyph offsets run y down from the baseline while the layout runs y up, so the
                // lower corner p0 takes yoff2 and the atlas row y1. Mixing the pairs would turn
                // glyphs upside down.
                out.push_back({{x + g->xoff * k, baseline - g->yoff2 * k},
                               {x + g->xoff2 * k, baseline - g->yoff * k},
                               {g->x0 * inv, g->y1 * inv},
                               {g->x1 * inv, g->y0 * inv}});
            }
            x += g->xadvance * k;
            if (i + 1 < line.size()) x += kern(line[i], line[i + 1], o.fontSize);
        }
        baseline -= lh;
    }
    return {blockW, blockH};
}
