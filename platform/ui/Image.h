// Image: a coloured panel, bar or badge. It fills its RectTransform with a simple shape, optionally only a
// part of it: fillAmount 0..1 along a horizontal or vertical edge, or as a clock sweep (radial), which is
// how progress bars and countdown rings show their value. An optional texture (a PNG under data/) is
// tinted by the colour.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/Component.h"

enum class ImageShape : int { Rect, RoundedRect, Circle };
enum class FillMethod : int { Horizontal, Vertical, Radial360 };
// Where a fill starts: Horizontal Left/Right, Vertical Bottom/Top, Radial360 Bottom/Right/Top/Left.
enum class FillOrigin : int { Left, Right, Bottom, Top };

class Image : public Component {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    ImageShape shape = ImageShape::Rect;
    float cornerRadius = 24.0f;  // canvas units, for RoundedRect
    std::string texture;
    bool raycastTarget = true;

    void reflect(FieldVisitor& v) override;

    // Alpha as its own number, for fades that leave the colour alone.
    float alpha() const { return color.a; }
    void setAlpha(float a) { color.a = a; }
};
