// FramePrep: the CPU half of drawing a frame, with no GL in it. GlRenderer does these steps before it issues
// its GL calls, and FramePrepRenderer does only these, so that headless runs and benchmarks can measure what
// a frame's preparation costs:
//   the UI layout at the screen's size and its screen and world geometry;
//   every shown mesh renderer's world bounds, culled against the view and grouped into instanced batches
//   (one per mesh, texture, lighting, see-through-ness, show-through-ness and ground-ness), and the shadow casters and receivers;
//   the blob shadows and the particles as discs, the world labels as glyph quads.
#pragma once
#include <algorithm>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/Font.h"
#include "platform/render/Material.h"
#include "platform/physics/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UIGeometry.h"

class Camera;

// A box in a mesh's space, moved by a model matrix: the world box round it.
Aabb transformBounds(const glm::mat4& m, glm::vec3 lo, glm::vec3 hi);
// The box round a mesh's vertices (zero for no vertices).
Aabb meshBounds(const Mesh& mesh);

struct DrawInstance {
    glm::mat4 model;
    glm::vec4 color;
};

// What a mesh renderer is drawn with, as the drawing side names it: a GPU mesh and a texture for GL, the
// mesh and the texture's path without.
template <class MeshHandle, class TextureHandle>
struct DrawKey {
    MeshHandle mesh;
    TextureHandle texture;
    bool unlit, transparent;
    bool showThrough;  // its silhouette shows through whatever stands in front of it
    bool ground;       // a ground: where it shows, ground-only marks may be drawn
    bool groundOnly;   // drawn only where a ground shows
    bool operator<(const DrawKey& o) const {
        if (transparent != o.transparent) return transparent < o.transparent;
        if (showThrough != o.showThrough) return showThrough < o.showThrough;
        if (ground != o.ground) return ground < o.ground;
        if (groundOnly != o.groundOnly) return groundOnly < o.groundOnly;
        if (mesh != o.mesh) return mesh < o.mesh;
        if (texture != o.texture) return texture < o.texture;
        return unlit < o.unlit;
    }
};

template <class Key>
struct MeshBatches {
    std::map<Key, std::vector<DrawInstance>> batches;  // kept from frame to frame to reuse their memory
    std::vector<Aabb> casters, receivers;
    std::vector<uint32_t> gathered;  // scratch: the renderers that may be in view
};

// Culls and batches the shown mesh renderers. resolve(mesh) gives the mesh's handle and its bounds in its own
// space (by reference) and false to leave it out; texture(path) gives the texture's handle.
template <class Key, class Resolve, class Texture>
void collectMeshes(RenderWorld& world, const Frustum& frustum, MeshBatches<Key>& out, FrameStats& stats,
                   Resolve&& resolve, Texture&& texture) {
    for (auto& [_, list] : out.batches) list.clear();
    out.casters.clear();
    out.receivers.clear();
    MeshIndex& index = world.meshIndex;
    index.gather(frustum, out.gathered);
    int drawnHere = 0;
    for (uint32_t id : out.gathered) {
        MeshRenderer* r = index.renderer(id);
        if (!r || !r->isActiveAndEnabled()) continue;
        std::shared_ptr<Mesh> m = r->sharedMesh();
        if (!m || m->indices().empty()) {
            index.unplaced(id);
            continue;
        }
        decltype(Key::mesh) handle{};
        Aabb local{};
        if (!resolve(m, handle, local)) {
            index.unplaced(id);
            continue;
        }
        const glm::mat4& model = r->transform().localToWorld();
        Aabb box = transformBounds(model, local.lo, local.hi);
        index.placed(id, box, r->receiveShadow);
        if (r->receiveShadow) out.receivers.push_back(box);
        else if (r->castShadow) {
            glm::vec3 ext = box.hi - box.lo;
            // A flat thing (a mat, a road) casts no blob: it would only darken itself. Nor does one whose
            // blob could not be seen: the space a blob can take (see shadowDiscs) is outside the view.
            if (ext.y > 0.05f * std::max(ext.x, ext.z) && !frustum.outside(shadowReach(box))) out.casters.push_back(box);
        }
        if (frustum.outside(box)) continue;
        ++drawnHere;
        Material* mat = r->material;
        glm::vec4 color = r->color();
        Key key{handle, mat ? texture(mat->texture) : decltype(Key::texture){}, mat && mat->unlit, color.a < 0.999f,
                r->showThrough, r->receiveShadow, r->groundOnly};
        out.batches[key].push_back({model, color});
        ++stats.instances;
        stats.triangles += int(m->indices().size() / 3);
    }
    // Culled: every shown renderer with a mesh that is not drawn, looked at this frame or not.
    stats.culled += int(index.withMesh()) - drawnHere;
    std::erase_if(out.batches, [](const auto& kv) { return kv.second.empty(); });
}

// Blob shadows as discs (per disc: centre and radius, then colour and strength): each caster's under its
// middle, on the highest receiver below it.
void shadowDiscs(const std::vector<Aabb>& casters, const std::vector<Aabb>& receivers, float strength,
                 std::vector<glm::vec4>& out);
// The shown particles as discs (per disc: position and size, then colour).
void particleDiscs(RenderWorld& world, std::vector<glm::vec4>& out);
// The world's text labels as glyph quads into the world UI geometry; glyphs is scratch.
void worldLabels(RenderWorld& world, const Camera& camera, std::vector<GlyphQuad>& glyphs, UIGeometry& uiWorld);

// The preparation alone: everything GlRenderer works out on the CPU each frame, and nothing drawn.
class FramePrepRenderer final : public Renderer {
public:
    void render(Scene& scene) override;
    bool capture(const std::string&) override { return false; }

private:
    struct Bounds {
        std::weak_ptr<Mesh> source;
        uint64_t version = 0;
        Aabb box{};
    };
    std::unordered_map<const Mesh*, Bounds> bounds_;
    MeshBatches<DrawKey<const Mesh*, int>> meshes_;
    std::unordered_map<std::string, int> textures_;  // a number for each texture path, 0 for none
    std::vector<glm::vec4> discs_;
    std::vector<GlyphQuad> glyphs_;
    UIGeometry uiScreen_, uiWorld_;
    uint64_t frame_ = 0;
};
