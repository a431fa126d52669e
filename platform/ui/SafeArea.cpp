#include "platform/ui/SafeArea.h"

#include <algorithm>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

void SafeArea::reflect(FieldVisitor& v) {
    v.field("topShare", topShare, Range{0, 0.5});
    v.field("bottomShare", bottomShare, Range{0, 0.5});
}

void SafeArea::onEnable() { UISystem::changedIn(*this); }
void SafeArea::onDisable() { UISystem::changedIn(*this); }
void SafeArea::fieldsChanged() { UISystem::changedIn(*this); }

glm::vec2 SafeArea::insets(glm::vec2 canvasSize) const {
    constexpr float kTallestSafe = 16.0f / 9.0f;  // no phone this shape or squarer has a cut-out in the way
    const float extra = canvasSize.y - canvasSize.x * kTallestSafe;
    if (extra <= 0) return {0, 0};
    return {std::min(extra * 0.5f, topShare * canvasSize.y), std::min(extra * 0.5f, bottomShare * canvasSize.y)};
}

void SafeArea::apply(RectTransform& rt, glm::vec2 canvasSize) const {
    const glm::vec2 in = insets(canvasSize);
    if (in.x <= 0 && in.y <= 0) return;
    rt.setSize(rt.size() - glm::vec2(0, in.x + in.y));
    // The pivot moves by the difference, as far as its own share of the height says.
    Transform& t = rt.transform();
    glm::vec3 p = t.localPosition();
    p.y += in.y - (in.x + in.y) * rt.pivot.y;
    t.setLocalPosition(p);
    rt.noteLayoutPosition();
}
