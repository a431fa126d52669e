/*
 * Hands the fields that every text label shares to a visitor, with limits for the numeric ones.
 */
#include "platform/render/TextLabel.h"

#include "platform/Fields.h"

// In the order of TextAnchor's values: MiddleCenter, value 4, is the fifth name.
const EnumNames kTextAnchorNames{{"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"}};

void TextLabel::reflect(FieldVisitor& v) {
    v.field("text", text);
    v.field("color", color);
    v.field("fontSize", fontSize, Range{0, 2000});
    v.field("alignment", alignment, kTextAnchorNames);
    v.field("outlineColor", outlineColor);
    v.field("outlineWidth", outlineWidth, Range{0, 32});
}
