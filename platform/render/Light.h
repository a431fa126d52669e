// Light: the scene's sun. The first active Light gives the direction (its Transform's forward: the way the
// light travels), colour and strength of the one directional light; without one the renderer uses a
// sun from the upper left front.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class Light : public Component {
public:
    glm::vec4 color{1.0f, 0.97f, 0.92f, 1.0f};
    float intensity = 1.0f;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
};
