/*
 * Lists an image's fields by name for a FieldVisitor, with the names of its enum values and the
 * ranges of its numbers.
 */
#include "platform/ui/Image.h"

#include "platform/Fields.h"

namespace {
// Each list of names follows the order of its enum's values in Image.h.
const EnumNames kShapeNames{{"Rect", "RoundedRect", "Circle"}};
const EnumNames kFillMethodNames{{"Horizontal", "Vertical", "Radial360"}};
const EnumNames kFillOriginNames{{"Left", "Right", "Bottom", "Top"}};
}  // namespace

void Image::reflect(FieldVisitor& v) {
    v.field("color", color);
    v.field("fillAmount", fillAmount, Range{0, 1});
    v.field("fillMethod", fillMethod, kFillMethodNames);
    v.field("fillOrigin", fillOrigin, kFillOriginNames);
    v.field("fillClockwise", fillClockwise);
    v.field("shape", shape, kShapeNames);
    v.field("cornerRadius", cornerRadius, Range{0, 10000});
    v.texture("texture", texture);
    v.field("raycastTarget", raycastTarget);
}
