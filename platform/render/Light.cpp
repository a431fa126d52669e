/*
 * Exposes a light's colour and strength as fields and keeps it in its RenderWorld's list only
 * while enabled.
 */
#include "platform/render/Light.h"

#include "platform/Fields.h"
#include "platform/render/RenderWorld.h"

void Light::reflect(FieldVisitor& v) {
    v.field("color", color);
    v.field("intensity", intensity, Range{0, 8});
}

void Light::onEnable() { RenderWorld::of(*this).lights.add(this); }
void Light::onDisable() { RenderWorld::of(*this).lights.remove(this); }
