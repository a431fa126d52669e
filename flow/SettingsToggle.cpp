/*
 * Flips one stored on/off setting and keeps its button's text and colour in step. `on` is only a
 * copy, refreshed from Settings at each showing and each tap before show() draws it.
 */
#include "flow/SettingsToggle.h"

#include "platform/render/TextLabel.h"
#include "platform/ui/Image.h"

void SettingsToggle::reflect(FieldVisitor& v) {
    static const EnumNames kinds{{"Sound", "Music", "Vibration"}};
    v.field("setting", setting, kinds);
    v.field("on", on);
    v.field("caption", caption);
    v.field("label", label);
    v.field("background", background);
    v.field("onColor", onColor);
    v.field("offColor", offColor);
    v.method("Toggle", [this] { Toggle(); });
}

void SettingsToggle::onEnable() {
    on = Settings::IsOn(setting);
    show();
}

void SettingsToggle::Toggle() {
    // Inverts the stored value, not `on`, so a setting changed elsewhere since the last showing
    // still flips correctly.
    on = !Settings::IsOn(setting);
    Settings::Set(setting, on);
    show();
}

void SettingsToggle::show() {
    if (TextLabel* l = label.get()) l->text = caption + (on ? " ON" : " OFF");
    if (Image* b = background.get()) b->color = on ? onColor : offColor;
}
