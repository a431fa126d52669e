#include "platform/render/TextMesh.h"

#include "platform/render/RenderWorld.h"

void TextMesh::reflect(FieldVisitor& v) {
    TextLabel::reflect(v);
    v.field("characterSize", characterSize, Range{0, 1000});
    v.field("faceCamera", faceCamera);
    v.field("maxWidth", maxWidth, Range{0, 1e6});
}

void TextMesh::onEnable() { RenderWorld::of(*this).textMeshes.add(this); }
void TextMesh::onDisable() { RenderWorld::of(*this).textMeshes.remove(this); }
