// RectTransform: where a user-interface element sits inside its parent's rectangle. Anchors pick a point
// (or, when min and max differ, a stretch) of the parent's rectangle, anchoredPosition moves the pivot away
// from it and sizeDelta adds to the anchored size. Scale and rotation are the object's own Transform's.
//
// The layout (UISystem) writes the pivot's position relative to the parent's pivot into the Transform's
// localPosition, so transform().position() of a screen element is in screen pixels and that of a world
// canvas element is in the world. Game code may move an element either way: a change of localPosition
// since the last layout is carried over into anchoredPosition. The layout runs when something changed (see
// UISystem): code that writes these fields directly calls fieldsChanged() after, as the inspector and the
// scenarios' set do.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void fieldsChanged() override;

    // The size found by the last layout, in the parent's units.
    glm::vec2 size() const { return size_; }
    // The rectangle in the element's own space: the pivot is the origin.
    glm::vec2 rectMin() const { return -pivot * size_; }
    glm::vec2 rectMax() const { return (1.0f - pivot) * size_; }
    // True when a point of the canvas's space (screen pixels for a screen canvas) falls inside the
    // rectangle, through every scale and rotation above it.
    bool contains(const glm::vec2& canvasPoint) const;

    // Called by the layout: places this element inside a parent rectangle of `parentSize` whose pivot is
    // `parentPivot`.
    void layout(glm::vec2 parentSize, glm::vec2 parentPivot);
    void setSize(glm::vec2 s) { size_ = s; }
    // The layout moved the element's Transform after layout() (a safe area): that is not a move by game code.
    void noteLayoutPosition();

private:
    glm::vec2 size_{100.0f, 100.0f};
    glm::vec2 writtenLocal_{0.0f};
    bool written_ = false;
};
