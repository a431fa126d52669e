/*
 * Binds the surface's look to named fields, the texture path as a texture.
 */
#include "platform/render/Material.h"

#include "platform/Fields.h"

void Material::reflect(FieldVisitor& v) {
    v.field("color", color);
    v.field("topColor", topColor);
    v.texture("texture", texture);
    v.field("unlit", unlit);
}
