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
#include <limits>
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
#include "platform/SlotList.h"
#include "platform/ui/UIGeometry.h"

class Camera;

struct DrawInstance {
    glm::mat4 model;
    glm::vec4 color;
};

// What a mesh renderer is drawn with, as the drawing side names it: a GPU mesh and a texture for GL, the
// mesh and a number for the texture's path without.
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
    bool operator==(const DrawKey&) const = default;
};

// A frame's meshes in instanced batches, drawn in the order of their keys, and the blob shadows' casters.
// Kept from frame to frame: the batches' memory, and what each renderer of the index was drawn with last
// (its key, batch and colour), worked out again only when its mesh, material or switches change.
template <class Key>
struct MeshBatches {
    using Texture = decltype(Key::texture);
    struct Batch {
        Key key{};
        std::vector<DrawInstance> instances;
        uint32_t generation = 0;  // raised each time the place is given to another key
        int idle = 0;             // frames it has been empty
        bool unused = false;      // given up, on the free list
    };
    std::vector<Batch> slots;
    std::map<Key, uint32_t> byKey;
    std::vector<uint32_t> freeSlots;
    std::vector<Aabb> casters;
    std::vector<float> grounds;      // under each caster, the top of its floor (NaN: none)
    std::vector<uint32_t> casterIds;  // scratch: the casters' ids in the index
    std::vector<uint32_t> gathered;  // scratch: the renderers that may be in view

    // The batches that have instances, in drawing order.
    template <class F>
    void forEach(F&& f) const {
        for (const auto& [key, slot] : byKey)
            if (!slots[slot].instances.empty()) f(key, slots[slot].instances);
    }
    uint32_t slotFor(const Key& key) {
        auto [at, fresh] = byKey.try_emplace(key, 0);
        if (!fresh) return at->second;
        const uint32_t slot = takeSlot(slots, freeSlots);
        slots[slot].key = key;
        slots[slot].idle = 0;
        slots[slot].unused = false;
        return at->second = slot;
    }
    void startFrame() {
        ++frame;
        if (materials.size() > 4096) {  // many materials come and gone: start the looks afresh
            materials.clear();
            looks.clear();
        }
        for (Batch& b : slots) b.instances.clear();
        casters.clear();
        grounds.clear();
        casterIds.clear();
    }
    // Batches unused for a while give their places up.
    void endFrame() {
        for (uint32_t i = 0; i < slots.size(); ++i) {
            Batch& b = slots[i];
            if (b.unused) continue;
            if (!b.instances.empty()) {
                b.idle = 0;
                continue;
            }
            if (++b.idle < 120) continue;
            byKey.erase(b.key);
            ++b.generation;
            b.unused = true;
            b.instances.shrink_to_fit();
            freeSlots.push_back(i);
        }
    }

    // A material as last seen: its look is compared once a frame, and renderers keep its version.
    struct MaterialLook {
        glm::vec4 color{0.0f};
        std::string texturePath;
        Texture texture{};
        bool unlit = false;
        uint32_t version = 0;
        uint64_t frame = 0;
    };
    // What a renderer of the index was drawn with.
    struct Look {
        uint64_t serial = 0;
        const Mesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        const Material* material = nullptr;
        MaterialLook* materialLook = nullptr;
        uint32_t materialVersion = 0;
        uint32_t slot = 0, slotGeneration = 0;
        int triangles = 0;
        bool receiver = false, showThrough = false, groundOnly = false;
    };
    std::vector<Look> looks;  // by the index's id
    std::unordered_map<const Material*, MaterialLook> materials;
    uint64_t frame = 0;

    template <class TextureOf>
    MaterialLook& materialLook(const Material* m, TextureOf&& textureOf) {
        MaterialLook& l = materials[m];
        refreshMaterial(l, m, textureOf);
        return l;
    }
    template <class TextureOf>
    void refreshMaterial(MaterialLook& l, const Material* m, TextureOf&& textureOf) {
        if (l.frame == frame) return;
        l.frame = frame;
        glm::vec4 color = m ? m->color : MeshRenderer::kDefaultColor;
        bool unlit = m && m->unlit;
        const std::string& path = m ? m->texture : std::string();
        if (l.version && color == l.color && unlit == l.unlit && path == l.texturePath) return;
        l.color = color;
        l.unlit = unlit;
        if (path != l.texturePath || !l.version) {
            l.texturePath = path;
            l.texture = textureOf(path);
        }
        ++l.version;
    }
};

// Culls and batches the shown mesh renderers, through the index of where they stand. resolve(mesh) gives
// the mesh's handle; texture(path) gives the texture's handle.
template <class Key, class Resolve, class TextureOf>
void collectMeshes(RenderWorld& world, const Frustum& frustum, MeshBatches<Key>& out, FrameStats& stats,
                   Resolve&& resolve, TextureOf&& texture) {
    using Batches = MeshBatches<Key>;
    out.startFrame();
    MeshIndex& index = world.meshIndex;
    index.gather(frustum, out.gathered);
    int drawnHere = 0;
    for (uint32_t id : out.gathered) {
        const MeshIndex::Placed& p = index.take(id);
        MeshRenderer* r = p.renderer;
        if (!p.hasMesh || !r->isActiveAndEnabled()) continue;
        if (id >= out.looks.size()) out.looks.resize(id + 1);
        typename Batches::Look& l = out.looks[id];
        const Material* mat = r->material;
        typename Batches::MaterialLook* ml = l.materialLook;
        if (l.serial == p.serial && l.material == mat) out.refreshMaterial(*ml, mat, texture);
        else ml = &out.materialLook(mat, texture);
        if (l.serial != p.serial || l.mesh != p.mesh.get() || l.meshVersion != p.meshVersion || l.material != mat ||
            l.materialLook != ml || l.materialVersion != ml->version || l.receiver != r->receiveShadow ||
            l.showThrough != r->showThrough || l.groundOnly != r->groundOnly ||
            l.slotGeneration != out.slots[l.slot].generation) {
            l.serial = p.serial;
            l.mesh = p.mesh.get();
            l.meshVersion = p.meshVersion;
            l.material = mat;
            l.materialLook = ml;
            l.materialVersion = ml->version;
            l.receiver = r->receiveShadow;
            l.showThrough = r->showThrough;
            l.groundOnly = r->groundOnly;
            l.triangles = int(p.mesh->indices().size() / 3);
            Key key{resolve(p.mesh), ml->texture, ml->unlit, ml->color.a < 0.999f, r->showThrough, r->receiveShadow,
                    r->groundOnly};
            l.slot = out.slotFor(key);
            l.slotGeneration = out.slots[l.slot].generation;
        }
        // A receiver casts no blob, nor a flat thing (a mat, a road: it would only darken itself), nor one
        // whose blob could not be seen: the space a blob can take (see shadowDiscs) is outside the view.
        if (!r->receiveShadow && r->castShadow && p.tall && !frustum.outside(p.reach)) {
            out.casters.push_back(p.box);
            out.casterIds.push_back(id);
        }
        if (frustum.outside(p.box)) continue;
        ++drawnHere;
        out.slots[l.slot].instances.push_back({p.model, ml->color});
        ++stats.instances;
        stats.triangles += l.triangles;
    }
    // Culled: every shown renderer with a mesh that is not drawn, looked at this frame or not.
    stats.culled += int(index.withMesh()) - drawnHere;
    // The blobs' floors once every moving receiver has been brought up to date.
    for (uint32_t id : out.casterIds) {
        float ground = 0.0f;
        out.grounds.push_back(index.groundUnder(id, ground) ? ground : std::numeric_limits<float>::quiet_NaN());
    }
    out.endFrame();
}

// The same without the index: every shown renderer looked at and worked out from nothing, as a check of what
// the index gathers. The receivers are listed for the blobs.
template <class Key, class Resolve, class TextureOf>
void collectEveryMesh(RenderWorld& world, const Frustum& frustum, MeshBatches<Key>& out, std::vector<Aabb>& receivers,
                      FrameStats& stats, Resolve&& resolve, TextureOf&& texture) {
    out.startFrame();
    receivers.clear();
    for (const Ref<MeshRenderer>& ref : world.meshRenderers.items) {
        MeshRenderer* r = ref.get();
        if (!r || !r->isActiveAndEnabled()) continue;
        std::shared_ptr<Mesh> m = r->sharedMesh();
        if (!m || m->indices().empty()) continue;
        Aabb local = meshBounds(*m);
        const glm::mat4& model = r->transform().localToWorld();
        Aabb box = transformBounds(model, local.lo, local.hi);
        if (r->receiveShadow) receivers.push_back(box);
        else if (r->castShadow) {
            glm::vec3 ext = box.hi - box.lo;
            if (ext.y > 0.05f * std::max(ext.x, ext.z) && !frustum.outside(shadowReach(box))) out.casters.push_back(box);
        }
        if (frustum.outside(box)) {
            ++stats.culled;
            continue;
        }
        const Material* mat = r->material;
        glm::vec4 color = r->color();
        Key key{resolve(m), texture(mat ? mat->texture : std::string()), mat && mat->unlit, color.a < 0.999f,
                r->showThrough, r->receiveShadow, r->groundOnly};
        out.slots[out.slotFor(key)].instances.push_back({model, color});
        ++stats.instances;
        stats.triangles += int(m->indices().size() / 3);
    }
    out.endFrame();
}

// Blob shadows as discs (per disc: centre and radius, then colour and strength): each caster's under its
// middle, on the highest receiver below it (grounds: that receiver's top, NaN for none).
void shadowDiscs(const std::vector<Aabb>& casters, const std::vector<float>& grounds, float strength,
                 std::vector<glm::vec4>& out);
// Those grounds found among the listed receivers.
void groundsAmong(const std::vector<Aabb>& casters, const std::vector<Aabb>& receivers, std::vector<float>& grounds);
// The shown particles as discs (per disc: position and size, then colour).
void particleDiscs(RenderWorld& world, std::vector<glm::vec4>& out);
// The world's text labels as glyph quads into the world UI geometry; glyphs is scratch.
void worldLabels(RenderWorld& world, const Camera& camera, std::vector<GlyphQuad>& glyphs, UIGeometry& uiWorld);

// The preparation alone: everything GlRenderer works out on the CPU each frame, and nothing drawn. Made with
// `everyMesh`, it looks at every shown mesh renderer from nothing each frame instead of through the index
// of where they stand (what the index is checked against).
class FramePrepRenderer final : public Renderer {
public:
    using Key = DrawKey<const Mesh*, int>;
    explicit FramePrepRenderer(bool everyMesh = false) : everyMesh_(everyMesh) {}
    void render(Scene& scene) override;
    bool capture(const std::string&) override { return false; }

    // The last frame's work: the mesh batches, the discs (blob shadows, then particles), the UI geometry.
    const MeshBatches<Key>& meshes() const { return meshes_; }
    const std::vector<glm::vec4>& discs() const { return discs_; }
    const UIGeometry& uiScreen() const { return uiScreen_; }
    const UIGeometry& uiWorld() const { return uiWorld_; }
    const UIGeometryCache& uiCache() const { return uiCache_; }
    // The texture a key's number stands for (numbers are given in the order textures are first seen).
    const std::string& texturePath(int texture) const { return texturePaths_[size_t(texture)]; }

private:
    bool everyMesh_;
    MeshBatches<Key> meshes_;
    std::vector<Aabb> receivers_;
    std::unordered_map<std::string, int> textures_;  // a number for each texture path, 0 for none
    std::vector<std::string> texturePaths_{std::string()};
    std::vector<glm::vec4> discs_, particles_;
    std::vector<GlyphQuad> glyphs_;
    UIGeometry uiScreen_, uiWorld_;
    UIGeometryCache uiCache_;
};
