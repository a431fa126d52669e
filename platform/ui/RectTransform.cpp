#include "platform/ui/RectTransform.h"

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/ui/Canvas.h"

void RectTransform::reflect(FieldVisitor& v) {
    v.field("anchorMin", anchorMin);
    v.field("anchorMax", anchorMax);
    v.field("pivot", pivot);
    v.field("anchoredPosition", anchoredPosition);
    v.field("sizeDelta", sizeDelta);
}

// The element's transform is watched: moved by anyone but the layout, the layout runs again.
void RectTransform::onEnable() {
    transform().watch(Transform::kWatchUI);
    UISystem::changedIn(*this);
}
void RectTransform::onDisable() { UISystem::changedIn(*this); }
void RectTransform::fieldsChanged() { UISystem::changedIn(*this); }

void RectTransform::layout(glm::vec2 parentSize, glm::vec2 parentPivot) {
    Transform& t = transform();
    glm::vec2 local(t.localPosition());
    // Somebody moved the element through its Transform since the last layout: keep that move.
    if (written_ && local != writtenLocal_) anchoredPosition += local - writtenLocal_;

    glm::vec2 parentMin = -parentPivot * parentSize;
    glm::vec2 a0 = parentMin + anchorMin * parentSize;
    glm::vec2 a1 = parentMin + anchorMax * parentSize;
    size_ = (a1 - a0) + sizeDelta;
    glm::vec2 pivotAt = a0 + (a1 - a0) * pivot + anchoredPosition;
    t.setLocalPosition(glm::vec3(pivotAt.x, pivotAt.y, t.localPosition().z));
    writtenLocal_ = pivotAt;
    written_ = true;
}

void RectTransform::noteLayoutPosition() { writtenLocal_ = glm::vec2(transform().localPosition()); }

bool RectTransform::contains(const glm::vec2& canvasPoint) const {
    // The canvas space is the world space of the element's Transform chain (a screen canvas sits at the
    // screen's centre with its scale factor), so the inverse of the element's matrix brings the point home.
    glm::mat4 toLocal = transform().worldToLocal();
    glm::vec4 p = toLocal * glm::vec4(canvasPoint, 0.0f, 1.0f);
    glm::vec2 lo = rectMin(), hi = rectMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}
