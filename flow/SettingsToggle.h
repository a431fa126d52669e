// SettingsToggle: one switch of the pause menu (sound, music or vibration). Each showing reads the stored
// setting; a tap (Toggle, bound to its button) flips it, stores it and applies it at once, and the button
// shows the new state: its label reads caption + " ON" or " OFF" and its colour is onColor or offColor.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "core/Settings.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class Image;
class TextLabel;

class SettingsToggle : public Component {
public:
    Settings::Kind setting = Settings::Sound;
    bool on = true;  // what the switch shows; the stored setting is the truth
    std::string caption = "SOUND";
    Ref<TextLabel> label;
    Ref<Image> background;
    glm::vec4 onColor{0.33f, 0.78f, 0.42f, 1.0f};
    glm::vec4 offColor{0.62f, 0.64f, 0.68f, 1.0f};

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void Toggle();

private:
    void show();
};
