// TextLabel: what every text the game writes to has in common, on screen (Text) or in the world (TextMesh).
// Game components hold a Ref<TextLabel> where either kind may serve (a countdown, a site's missing count)
// and set text and colour; the renderer lays the words out.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"

enum class TextAnchor : int {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
extern const EnumNames kTextAnchorNames;

class TextLabel : public Component {
public:
    std::string text;
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};  // alpha is the opacity
    float fontSize = 40.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    // A solid halo round the letters, so that a text reads on whatever ground it crosses: its colour (alpha
    // 0 for none; the text's opacity fades it too) and its width in pixels as drawn, at most a third of an em.
    glm::vec4 outlineColor{0.0f};
    float outlineWidth = 3.5f;

    void reflect(FieldVisitor& v) override;
};
