// TextMesh: a text label standing in the world (floating money, upgrade names). Its glyphs lie in the
// object's local x/y plane and read correctly from a camera behind it (looking along +z), or turn to face
// the camera with faceCamera. The line height in world units is fontSize x characterSize / 10, so the
// defaults give one-unit letters; the colour's alpha fades it.
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/render/TextLabel.h"

class Font;
struct GlyphQuad;

class TextMesh : public TextLabel {
public:
    TextMesh() { fontSize = 10.0f; }
    float characterSize = 1.0f;
    bool faceCamera = false;
    float maxWidth = 0.0f;  // in the object's units: a longer text shrinks to this width (0: no limit)
    bool overWorld = false; // a label (a sign's name, a floating money text): drawn over the world

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    // The em size in world units, before the object's scale.
    float worldFontSize() const { return fontSize * characterSize / 10.0f; }
    // Its glyphs in the label's own plane, shrunk to maxWidth: what is drawn.
    void layOut(const Font& font, std::vector<GlyphQuad>& out) const;
    // The label's plane in the world, seen by a camera turned this way: its object's placement, or, with
    // faceCamera, its place and scale turned with the camera.
    glm::mat4 placement(const glm::quat& cameraRotation) const;
    // The corners of its drawn text's box in the world; false when nothing is drawn (no text or no font).
    bool worldCorners(const glm::quat& cameraRotation, glm::vec3 out[4]) const;
};
