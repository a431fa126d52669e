/*
 * Files the renderer with its scene's RenderWorld while it is enabled and settles which mesh it
 * draws. A mesh handed over by code wins; otherwise the named shape is looked up when asked for
 * and kept until the fields it came from differ.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/Material.h"
#include "platform/render/MeshShapes.h"
#include "platform/render/RenderWorld.h"

void MeshRenderer::reflect(FieldVisitor& v) {
    v.field("mesh", mesh, shapeNames());  // refused otherwise where MeshRenderer is registered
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

void MeshRenderer::fieldsChanged() {
    // Outside a scene there is no index to tell; onEnable files the renderer later.
    if (GameObject* o = gameObject(); o && o->scene())
        if (RenderWorld* w = o->scene()->findSystem<RenderWorld>()) w->meshIndex.changed(this);
}

void MeshRenderer::setSharedMesh(std::shared_ptr<Mesh> m) {
    codeMesh_ = std::move(m);
    fieldsChanged();
}

std::shared_ptr<Mesh> MeshRenderer::sharedMesh() const {
    // Called to refresh shape_, which may still be empty or out of date.
    currentMesh();
    return codeMesh_ ? codeMesh_ : shape_;
}

const Mesh* MeshRenderer::currentMesh() const {
    if (codeMesh_) return codeMesh_.get();
    // Sizes are compared exactly, so any change drops the old shape, and a ground loses its edits
    // with it. An unknown name leaves null.
    if (!shape_ || shapeSegments_ != segments || shapeSize_ != meshSize || shapeName_ != mesh) {
        shape_ = shapeMesh(mesh, meshSize, segments);
        shapeName_ = mesh;
        shapeSize_ = meshSize;
        shapeSegments_ = segments;
    }
    return shape_.get();
}

bool MeshRenderer::meshEdited() const { return codeMesh_ || mesh == "ground"; }

glm::vec4 MeshRenderer::color() const { return material ? material->color : kDefaultColor; }
