/*
 * Connects a button to its scene's UISystem, which hit-tests it and sets its pressed state, and
 * runs the onClick bindings when clicked.
 */
#include "platform/ui/Button.h"

#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"

void Button::reflect(FieldVisitor& v) {
    v.field("interactable", interactable);
    v.field("onClick", onClick);
    v.field("pressedTint", pressedTint);
    v.field("disabledTint", disabledTint);
    v.method("Click", [this] { Click(); });
}

void Button::onEnable() { gameObject()->scene()->system<UISystem>().addButton(this); }
void Button::onDisable() { UISystem::changedIn(*this); }
void Button::fieldsChanged() { UISystem::changedIn(*this); }

void Button::Click() {
    if (interactable && isActiveAndEnabled()) invokeEvents(onClick);
}

// Disabled wins over pressed, so a button switched off mid-press looks dimmed; white leaves
// colours as they are.
glm::vec4 Button::tint() const {
    if (!interactable) return disabledTint;
    if (pressed_) return pressedTint;
    return glm::vec4(1.0f);
}
