// Button: a pressable element. A click (pointer down and up inside the same button while it is
// interactable) calls its onClick bindings. A button that is not interactable looks dimmed, along with
// everything under it, and ignores presses. Presses never hide the pointer from the game: the game reads
// the pointer directly (a press on a button also reaches a steering component).
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/Fields.h"

class Button : public Component {
public:
    bool interactable = true;
    EventList onClick;
    glm::vec4 pressedTint{0.8f, 0.8f, 0.8f, 1.0f};
    glm::vec4 disabledTint{0.62f, 0.62f, 0.62f, 0.6f};

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void fieldsChanged() override;
    // Calls the bindings as a click would (scripts and keyboard shortcuts); nothing when not interactable.
    void Click();

    // The colour multiplier for this button and what lies under it.
    glm::vec4 tint() const;
    bool pressed() const { return pressed_; }

private:
    friend class UISystem;
    bool pressed_ = false;
};
