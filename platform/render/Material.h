// Material: a designer asset that says how a surface looks: its colour, an optional texture (a PNG under
// data/), and whether light and shade touch it. Mesh renderers point at materials; swapping the pointer
// at run time changes the look (an environment object's locked grey and unlocked colours).
//
// A material used as the scene's sky draws a vertical gradient: `color` at the horizon up to `topColor`.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/Asset.h"

class Material : public Asset {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};  // alpha below 1 draws see-through
    glm::vec4 topColor{0.45f, 0.70f, 0.98f, 1.0f};
    std::string texture;
    bool unlit = false;

    void reflect(FieldVisitor& v) override;
};
