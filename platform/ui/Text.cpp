/*
 * Adds the wrapping, spacing and press fields to those TextLabel already lists.
 */
#include "platform/ui/Text.h"

#include "platform/Fields.h"

void Text::reflect(FieldVisitor& v) {
    TextLabel::reflect(v);
    v.field("wrap", wrap);
    v.field("lineSpacing", lineSpacing, Range{0, 10});
    v.field("raycastTarget", raycastTarget);
}
