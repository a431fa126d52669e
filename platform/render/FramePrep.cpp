/*
 * Works out on the CPU what a frame would draw: boxes culled against the view, blob shadows and
 * particles as pairs of vec4, and labels as glyph geometry. The render step lays out the UI first,
 * then gathers meshes, whose casters and grounds feed the shadow discs, and finally adds particles
 * and world labels. Buffers are kept between frames and refilled, so several helpers clear their
 * output before writing. Casters and grounds are parallel lists, with NaN marking a caster that
 * has no floor.
 */
#include "platform/render/FramePrep.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Canvas.h"

Aabb transformBounds(const glm::mat4& m, glm::vec3 lo, glm::vec3 hi) {
    glm::vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
    glm::vec3 wc(m * glm::vec4(c, 1.0f));
    glm::mat3 a(m);
    glm::vec3 we(0.0f);
    // Summing the absolute columns, each scaled by its half extent, gives the enclosing box
    // without transforming eight corners. A cube of half size 1 turned 45 degrees about y gets x
    // and z half extents of about 1.414.
    for (int i = 0; i < 3; ++i) we += glm::abs(a[i]) * e[i];
    return {wc - we, wc + we};
}

// A mesh with no vertices yields a zero-size box at the origin.
Aabb meshBounds(const Mesh& mesh) {
    const auto& v = mesh.vertices();
    Aabb b{v.empty() ? glm::vec3(0.0f) : v[0], v.empty() ? glm::vec3(0.0f) : v[0]};
    for (const glm::vec3& p : v) {
        b.lo = glm::min(b.lo, p);
        b.hi = glm::max(b.hi, p);
    }
    return b;
}

Frustum::Frustum(const glm::mat4& vp) {
    glm::vec4 rows[4];
    // GLM stores columns, so row i is gathered across all four. Clip space keeps -w <= x <= w,
    // which makes row 3 plus or minus row i non-negative inside. The planes are not normalised;
    // only the sign of a distance is meaningful.
    for (int i = 0; i < 4; ++i) rows[i] = glm::vec4(vp[0][i], vp[1][i], vp[2][i], vp[3][i]);
    for (int i = 0; i < 3; ++i) {
        planes[2 * i] = rows[3] + rows[i];
        planes[2 * i + 1] = rows[3] - rows[i];
    }
}

bool Frustum::outside(const Aabb& b) const {
    for (const glm::vec4& p : planes) {
        // This is the box's corner furthest along the plane's normal; if even that is behind, the
        // whole box is. A box outside near a frustum corner may still pass, which costs a draw but
        // loses nothing visible.
        glm::vec3 far(p.x >= 0 ? b.hi.x : b.lo.x, p.y >= 0 ? b.hi.y : b.lo.y, p.z >= 0 ? b.hi.z : b.lo.z);
        if (glm::dot(glm::vec3(p), far) + p.w < 0) return true;
    }
    return false;
}

namespace {
// A caster 1 wide and 2 deep gets 2 * 0.5 * 1.35 + 0.08 = 1.43, and its blob fades out 6.72 below
// its foot.
float blobRadius(const Aabb& c) { return std::max(c.hi.x - c.lo.x, c.hi.z - c.lo.z) * 0.5f * 1.35f + 0.08f; }
float fadeHeight(float radius) { return radius * 4.0f + 1.0f; }
}  // namespace

// Must use the same radius and fade height as shadowDiscs, or casters whose blobs are still
// visible would be culled.
Aabb shadowReach(const Aabb& c) {
    glm::vec3 centre = (c.lo + c.hi) * 0.5f;
    float r = blobRadius(c);
    return {{centre.x - r, c.lo.y - fadeHeight(r), centre.z - r}, {centre.x + r, c.hi.y, centre.z + r}};
}

void shadowDiscs(const std::vector<Aabb>& casters, const std::vector<float>& grounds, float strength,
                 std::vector<glm::vec4>& out) {
    const glm::vec3 shade(0.10f, 0.12f, 0.22f);  // a cool blue-grey reads softer than black on pastels
    out.clear();
    for (size_t i = 0; i < casters.size(); ++i) {
        const Aabb& c = casters[i];
        glm::vec3 centre = (c.lo + c.hi) * 0.5f;
        // The highest receiving surface under the object's middle; without one, its own foot.
        float ground = std::isnan(grounds[i]) ? c.lo.y : grounds[i];
        float radius = blobRadius(c);  // peeks out from under the object
        // A floor may be slightly above the foot, so a negative height counts as zero.
        float height = std::max(0.0f, c.lo.y - ground);
        float s = strength * std::clamp(1.0f - height / fadeHeight(radius), 0.0f, 1.0f);
        if (s <= 0.01f) continue;
        // The small lift keeps the disc from fighting the floor for depth.
        out.emplace_back(centre.x, ground + 0.015f, centre.z, radius);
        out.emplace_back(shade, s);
    }
}

void groundsAmong(const std::vector<Aabb>& casters, const std::vector<Aabb>& receivers, std::vector<float>& grounds) {
    grounds.clear();
    for (const Aabb& c : casters) {
        glm::vec3 centre = (c.lo + c.hi) * 0.5f;
        float ground = std::numeric_limits<float>::quiet_NaN();
        for (const Aabb& r : receivers) {
            if (centre.x < r.lo.x || centre.x > r.hi.x || centre.z < r.lo.z || centre.z > r.hi.z) continue;
            if (r.hi.y > c.lo.y + 0.05f) continue;
            // Comparisons with NaN are false, so the first match needs its own test.
            if (std::isnan(ground) || r.hi.y > ground) ground = r.hi.y;
        }
        grounds.push_back(ground);
    }
}

void particleDiscs(RenderWorld& world, std::vector<glm::vec4>& out) {
    out.clear();
    for (const Ref<ParticleEffect>& ref : world.particles.items) {
        ParticleEffect* p = ref.get();
        if (!p || !p->isActiveAndEnabled()) continue;
        for (const ParticleEffect::Particle& q : p->particles()) {
            out.emplace_back(q.position, p->sizeOf(q));
            out.push_back(p->colorOf(q));
        }
    }
}

void worldLabels(RenderWorld& world, const Camera& cam, std::vector<GlyphQuad>& glyphs, UIGeometry& uiWorld) {
    Font* font = Font::standard();
    if (!font) return;
    static UIGeometry marks;  // texts that stand in the world, hidden by what is in front of them
    marks.clear();
    glm::quat camRot = cam.transform().rotation();
    for (const Ref<TextMesh>& ref : world.textMeshes.items) {
        TextMesh* t = ref.get();
        if (!t || !t->isActiveAndEnabled() || t->text.empty() || t->color.a <= 0) continue;
        UIGeometry& g = t->overWorld ? uiWorld : marks;
        const glm::mat4 m = t->placement(camRot);
        glyphs.clear();
        t->layOut(*font, glyphs);
        // Taken before the glyphs are added, so the run starts at this text's first vertex.
        const uint32_t first = uint32_t(g.vertices.size());
        addGlyphs(g, m, glm::vec2(0.0f), glyphs, t->color, *t);
        g.endRun(first, t, true);
    }
    uiWorld.insertMarks(marks);
}

// The same steps, in the same order, as GlRenderer::render, with the GL calls left out.
void FramePrepRenderer::render(Scene& scene) {
    stats_ = {};
    glm::ivec2 size = Engine::get().screen;
    // At least one pixel each way keeps the aspect ratio below from dividing by zero.
    glm::vec2 screen(std::max(size.x, 1), std::max(size.y, 1));
    Camera* cam = mainCamera(scene);
    uiScreen_.clear();
    uiWorld_.clear();
    if (UISystem* ui = scene.findSystem<UISystem>()) {
        ui->update(screen);
        buildUIGeometry(*ui, Font::standard(), uiScreen_, uiWorld_, &uiCache_);
    }
    discs_.clear();
    if (cam) {
        RenderSettings& rs = scene.system<RenderSettings>();
        RenderWorld& world = scene.system<RenderWorld>();
        const Transform& ct = cam->transform();
        glm::mat4 viewProj = cam->projectionMatrix(screen.x / screen.y) * viewMatrixFor(ct.position(), ct.rotation());
        auto resolve = [](const std::shared_ptr<Mesh>& m) -> const Mesh* { return m.get(); };
        auto texture = [this](const std::string& path) {
            if (path.empty()) return 0;
            // Number 0 is already held by the empty path, so the first new texture gets 1 and the
            // number always indexes texturePaths_.
            auto [at, fresh] = textures_.emplace(path, int(texturePaths_.size()));
            if (fresh) texturePaths_.push_back(path);
            return at->second;
        };
        Frustum frustum(viewProj);
        if (everyMesh_) {
            collectEveryMesh(world, frustum, meshes_, receivers_, stats_, resolve, texture);
            // collectMeshes fills the grounds itself; this route only lists receivers, so they are
            // searched here.
            groundsAmong(meshes_.casters, receivers_, meshes_.grounds);
        } else {
            collectMeshes(world, frustum, meshes_, stats_, resolve, texture);
        }
        shadowDiscs(meshes_.casters, meshes_.grounds, rs.shadowStrength, discs_);
        // Needs its own list, since particleDiscs clears its output and would wipe the shadows.
        particleDiscs(world, particles_);
        discs_.insert(discs_.end(), particles_.begin(), particles_.end());
        worldLabels(world, *cam, glyphs_, uiWorld_);
    }
    writePendingCaptures();
}
