/*
 * Names the look's fields for a visitor, copies a scene component's starting values into the live
 * settings, and works out fog from those.
 */
#include "platform/render/RenderSettings.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/Material.h"

void RenderLook::reflect(FieldVisitor& v) {
    v.field("fog", fog);
    v.field("fogColor", fogColor);
    v.field("fogStart", fogStart);
    v.field("fogEnd", fogEnd);
    v.field("skybox", skybox);
    v.field("ambientColor", ambientColor);
    v.field("shadowStrength", shadowStrength, Range{0, 1});
}

RenderSettings& RenderSettings::current() { return Engine::get().scene()->system<RenderSettings>(); }

float RenderSettings::fogAmount(float distance) const {
    if (!fog) return 0.0f;
    // An empty or reversed range becomes a hard step at fogEnd, which also keeps a zero out of the
    // division below.
    if (fogEnd <= fogStart) return distance >= fogEnd ? 1.0f : 0.0f;
    return std::clamp((distance - fogStart) / (fogEnd - fogStart), 0.0f, 1.0f);
}

void SceneRenderSettings::onCreate() {
    static_cast<RenderLook&>(gameObject()->scene()->system<RenderSettings>()) = *this;
}
