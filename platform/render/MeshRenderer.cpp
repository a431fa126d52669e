#include "platform/render/MeshRenderer.h"

#include "platform/Fields.h"
#include "platform/render/Material.h"
#include "platform/render/MeshShapes.h"
#include "platform/render/RenderWorld.h"

void MeshRenderer::reflect(FieldVisitor& v) {
    v.field("mesh", mesh);
    v.field("meshSize", meshSize, Range{1e-4, 1e5});  // metres, each side above zero
    v.field("segments", segments, Range{0, 256});
    v.field("material", material);
    v.field("castShadow", castShadow);
    v.field("receiveShadow", receiveShadow);
    v.field("showThrough", showThrough);
    v.field("groundOnly", groundOnly);
}

void MeshRenderer::onEnable() {
    RenderWorld& w = RenderWorld::of(*this);
    w.meshRenderers.add(this);
    w.meshIndex.add(this);
}
void MeshRenderer::onDisable() {
    RenderWorld& w = RenderWorld::of(*this);
    w.meshRenderers.remove(this);
    w.meshIndex.remove(this);
}

std::shared_ptr<Mesh> MeshRenderer::sharedMesh() const {
    if (codeMesh_) return codeMesh_;
    if (!shape_ || shapeName_ != mesh || shapeSize_ != meshSize || shapeSegments_ != segments) {
        shape_ = shapeMesh(mesh, meshSize, segments);
        shapeName_ = mesh;
        shapeSize_ = meshSize;
        shapeSegments_ = segments;
    }
    return shape_;
}

glm::vec4 MeshRenderer::color() const {
    return material ? material->color : glm::vec4(0.86f, 0.86f, 0.90f, 1.0f);
}
