// MeshRenderer: draws a mesh with a material: a procedural low-poly shape named in data ("box",
// "cylinder", "cone", "sphere", "capsule", "plane", "ground") or a mesh handed over by code. It is also the
// object's mesh holder: a MeshCollider on the same object collides with the same mesh, and the hole keeps
// the ground's mesh and moves its opening every frame (raise the mesh's version and both follow).
//
// Renderers of the same mesh share one instanced draw call whatever their material colours, so a town of
// hundreds of props costs a few draw calls. Setting `material` at run time swaps the look (locked grey,
// unlocked colours).
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/Component.h"
#include "platform/physics/Mesh.h"

class Material;

class MeshRenderer : public Component, public MeshProvider {
public:
    std::string mesh = "box";
    glm::vec3 meshSize{1.0f, 1.0f, 1.0f};  // the shape's extent in its own space
    int segments = 0;                      // around a round shape; 0 takes the shape's default
    Material* material = nullptr;
    bool castShadow = true;                // a soft blob on the surface below
    bool receiveShadow = false;            // blobs of the objects above land on it (grounds, floors)
    // Where something stands between it and the camera (a building before the character or the hole),
    // a faint copy of it in its own colours is drawn over that thing, so it is never lost from view.
    bool showThrough = false;
    // A see-through mark on the floor (the character's magnet ring): drawn only where a ground (a renderer
    // that receives shadows) is what the camera sees, so it never spills over a fence, a cliff or the sky.
    bool groundOnly = false;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    // Code that writes mesh, meshSize, segments or receiveShadow of a shown renderer calls this after (as
    // the inspector and a scenario's set do): the renderer's index files it again by its new box.
    void fieldsChanged() override;

    // The mesh drawn: the one code gave, else the named shape (built on first use).
    std::shared_ptr<Mesh> sharedMesh() const override;
    // The same mesh, without taking a share of it.
    const Mesh* currentMesh() const;
    // Hands over a mesh made or edited by code; null goes back to the named shape.
    void setSharedMesh(std::shared_ptr<Mesh> m);
    // Its mesh may be edited as the game runs: one handed over by code, or the ground round the opening.
    bool meshEdited() const;

    // The colour drawn: the material's, or the default pastel grey.
    glm::vec4 color() const;
    static constexpr glm::vec4 kDefaultColor{0.86f, 0.86f, 0.90f, 1.0f};

private:
    std::shared_ptr<Mesh> codeMesh_;
    mutable std::shared_ptr<Mesh> shape_;
    mutable std::string shapeName_;
    mutable glm::vec3 shapeSize_{0.0f};
    mutable int shapeSegments_ = -1;
};
