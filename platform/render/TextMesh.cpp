/*
 * Keeps a world text on its scene's RenderWorld list while it is enabled, and works out its glyph
 * quads and its matrix apart from each other. worldCorners joins the two to box the text as drawn.
 */
#include "platform/render/TextMesh.h"

#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "platform/GameObject.h"
#include "platform/render/Font.h"
#include "platform/render/RenderWorld.h"

void TextMesh::reflect(FieldVisitor& v) {
    TextLabel::reflect(v);
    v.field("characterSize", characterSize, Range{0, 1000});
    v.field("faceCamera", faceCamera);
    v.field("maxWidth", maxWidth, Range{0, 1e6});
    v.field("overWorld", overWorld);
}

void TextMesh::onEnable() { RenderWorld::of(*this).textMeshes.add(this); }
void TextMesh::onDisable() { RenderWorld::of(*this).textMeshes.remove(this); }

void TextMesh::layOut(const Font& font, std::vector<GlyphQuad>& out) const {
    TextLayoutOptions o;
    o.fontSize = worldFontSize();
    o.anchor = alignment;
    font.layoutToFit(text, o, maxWidth, out);
}

glm::mat4 TextMesh::placement(const glm::quat& cameraRotation) const {
    const Transform& t = transform();
    if (!faceCamera) return t.localToWorld();
    // Applied right to left: scale, the camera's turn, then the move into place; the object's own
    // rotation is left out.
    return glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(cameraRotation) *
           glm::scale(glm::mat4(1.0f), t.lossyScale());
}

bool TextMesh::worldCorners(const glm::quat& cameraRotation, glm::vec3 out[4]) const {
    const Font* font = Font::standard();
    // On a false return the corners in out are left unwritten.
    if (!font || text.empty()) return false;
    static std::vector<GlyphQuad> glyphs;  // kept from call to call: no allocation once grown
    glyphs.clear();
    layOut(*font, glyphs);
    if (glyphs.empty()) return false;
    // Starts inside out, so the first glyph sets both ends.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const GlyphQuad& g : glyphs) {
        lo = glm::min(lo, glm::min(g.p0, g.p1));
        hi = glm::max(hi, glm::max(g.p0, g.p1));
    }
    const glm::mat4 m = placement(cameraRotation);
    // Goes round the box, so neighbours share an edge: lo (0,0) and hi (4,1) give (0,0), (4,0),
    // (4,1), (0,1).
    const glm::vec2 c[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i) out[i] = glm::vec3(m * glm::vec4(c[i], 0.0f, 1.0f));
    return true;
}
