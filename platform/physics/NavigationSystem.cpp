// NavigationSystem: owning wrappers for Recast's and Detour's C-style objects; the bake; the crowd and the
// agents' frame.
#include "platform/physics/NavigationSystem.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/physics/NavMeshSurface.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Owning pointers for the libraries' allocations, each freed by its own function.
struct NavFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
    void operator()(unsigned char* p) const { dtFree(p); }
};
template <class T>
using NavPtr = std::unique_ptr<T, NavFree>;

constexpr unsigned short kWalkFlag = 1;  // Detour's default filter refuses polygons without flags
constexpr float kCellHeight = 0.05f;     // fine, so the agents stand within 5 cm of the true ground
// The crowd has this many slots; adding an agent beyond them yields a negative index.
constexpr int kMaxAgents = 64;
// The crowd is set up for radii up to this, so params() caps an agent's radius to it.
constexpr float kMaxAgentRadius = 2.0f;
constexpr float kTurnSpeedFloor = 0.1f;  // m/s: slower than this, the agent keeps its heading

glm::vec3 gl(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
struct NavigationSystem::Impl {
    // Not owned, in the order they signed on; the first active walkable one supplies the bake
    // settings.
    std::vector<NavMeshSurface*> surfaces;
    std::vector<NavMeshAgent*> agents;
    bool dirty = true;  // surfaces changed since the last bake
    // Set on entering a whole bake and cleared only at its successful end. While set, ready()
    // answers false and the next build is a whole one.
    bool failed = false;

    // Declared before the query and the crowd, which both point into it: members are destroyed in
    // reverse order, so the mesh goes last.
    NavPtr<dtNavMesh> mesh;
    NavPtr<dtNavMeshQuery> query;
    NavPtr<dtCrowd> crowd;
    dtQueryFilter filter;


    // ----- the bake

    // An obstacle's footprint: the convex outline of its triangles seen from above, and its height range.
    struct Volume {
        // Empty when the collider gave no triangles; buildTile() then skips the volume.
        std::vector<glm::vec3> hull;
        float ymin = 0, ymax = 0;
    };
    // The arrays are shared by all colliders of a surface, so only the indices from `first` on
    // belong to the collider at hand.
    static Volume footprint(const std::vector<glm::vec3>& verts, const std::vector<int>& tris, size_t first) {
        Volume v;
        std::vector<glm::vec3> pts;
        for (size_t t = first; t < tris.size(); ++t) pts.push_back(verts[size_t(tris[t])]);
        if (pts.empty()) return v;
        v.ymin = v.ymax = pts[0].y;
        for (const glm::vec3& p : pts) {
            v.ymin = std::min(v.ymin, p.y);
            v.ymax = std::max(v.ymax, p.y);
        }
        // The chain below needs the points in order of x, with ties in order of z.
        std::sort(pts.begin(), pts.end(), [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
        // Twice the signed area of the triangle o, a, b in the xz plane. Zero means the three lie
        // on a line or coincide, and since the loop also pops on zero, such middle points and
        // duplicates drop out.
        auto cross = [](const glm::vec3& o, const glm::vec3& a, const glm::vec3& b) {
            return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
        };
        // Andrew's monotone chain, lower then upper half.
        std::vector<glm::vec3>& h = v.hull;
        // For a unit square, the first pass leaves (0,0), (1,0) and the second, over the reversed
        // points, adds (1,1), (0,1).
        for (int pass = 0; pass < 2; ++pass) {
            // Keeps the second pass from popping points that belong to the first half.
            size_t start = h.size();
            for (const glm::vec3& p : pts) {
                while (h.size() >= start + 2 && cross(h[h.size() - 2], h.back(), p) <= 0) h.pop_back();
                h.push_back(p);
            }
            // The last point of one half is the first of the other, so it is dropped here to avoid
            // having it twice.
            h.pop_back();
            std::reverse(pts.begin(), pts.end());
        }
        // The outline is flat; the height range is carried by ymin and ymax alone.
        for (glm::vec3& p : h) p.y = v.ymin;
        return v;
    }

    struct Settings {
        float radius = 0.5f, height = 2.0f, climb = 0.4f, slope = 45.0f, cell = 0.2f;
    };

    // What one surface gives the bake, taken from its colliders when it comes: walkable ground's triangles,
    // or an obstacle's triangles and solid footprints. Read again only if the surface's object has moved
    // since (a building stands where it was bought).
    struct SurfaceInput {
        NavMeshSurface* surface = nullptr;
        // Compared exactly with the current matrix in build(), so the slightest change counts as a
        // move.
        glm::mat4 placed{1.0f};  // the surface's object's world matrix when read
        bool obstacle = false;
        std::vector<glm::vec3> verts;
        std::vector<int> tris;
        // One entry per triangle: RC_WALKABLE_AREA for ground that is flat enough, RC_NULL_AREA
        // for the rest, obstacles included.
        std::vector<unsigned char> areas;
        std::vector<Volume> volumes;
        // World-space box of the vertices, meaningful only while `empty` is false.
        glm::vec3 lo{0.0f}, hi{0.0f};
        bool empty = true;
    };
    // What buildTile() reads. It is kept between bakes so that a partial rebuild need not ask
    // unchanged surfaces for their triangles again.
    std::vector<SurfaceInput> inputs;
    std::vector<NavMeshSurface*> added, removed;  // since the last bake
    // Boxes of obstacles that came or went. A moved obstacle adds two, one for the old place and
    // one for the new.
    std::vector<std::pair<glm::vec3, glm::vec3>> changedAreas;
    // Kept from the last whole bake, so that tiles rebuilt later match their neighbours.
    Settings st;
    rcConfig tileCfg{};
    // The lowest corner of the baked box; tile (0, 0) starts here.
    glm::vec3 origin{0.0f};
    int tilesX = 0, tilesZ = 0;
    bool placeAgents = true;  // after a bake; not in the one at scene load, before the agents' first frame
    // Cells across a tile. 32 cells of 25 cm (8 m) keep a shop's rebuild to the one to four tiles it stands
    // on, about a millisecond; smaller tiles cost more in their borders than they save.
    static constexpr int kTileCells = 32;

    // A surface with both flags off counts as an obstacle too.
    static bool isObstacle(const NavMeshSurface& s) { return s.navObstacle || !s.walkable; }
    bool present(NavMeshSurface* s) const { return std::find(surfaces.begin(), surfaces.end(), s) != surfaces.end(); }

    // Collects the triangles of the active, solid colliders on the surface's object and below it.
    // It uses st.slope, so the settings must be chosen before the first call of a bake.
    SurfaceInput read(NavMeshSurface* s) const {
        SurfaceInput in;
        in.surface = s;
        in.placed = s->transform().localToWorld();
        in.obstacle = isObstacle(*s);
        std::vector<Collider*> colliders;
        s->gameObject()->GetComponentsInChildren<Collider>(colliders);
        // For a unit normal, y is the cosine of the slope, so steepness is tested without an
        // arccosine. A limit of 45 degrees gives about 0.707.
        const float minUp = std::cos(glm::radians(st.slope));
        for (Collider* c : colliders) {
            if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
            // Where this collider's triangles will begin in the shared index array.
            size_t first = in.tris.size();
            c->appendTriangles(in.verts, in.tris);
            // New triangles start as not walkable. Obstacles stay that way, and ground has to earn
            // its mark in the loop below.
            in.areas.resize(in.tris.size() / 3, RC_NULL_AREA);
            if (in.obstacle) {
                in.volumes.push_back(footprint(in.verts, in.tris, first));
                continue;
            }
            for (size_t t = first; t < in.tris.size(); t += 3) {
                // The normal follows the winding, so a triangle wound to face down has a negative
                // y and stays unwalkable for limits below 90 degrees.
                glm::vec3 n = glm::cross(in.verts[size_t(in.tris[t + 1])] - in.verts[size_t(in.tris[t])],
                                         in.verts[size_t(in.tris[t + 2])] - in.verts[size_t(in.tris[t])]);
                float len = glm::length(n);
                // The length test keeps degenerate triangles, which have no normal, from dividing
                // by zero. With a limit of 45 degrees, a 30 degree slope passes (0.866) and a 60
                // degree one does not (0.5).
                if (len > 0 && n.y / len >= minUp) in.areas[t / 3] = RC_WALKABLE_AREA;
            }
        }
        in.empty = in.verts.empty();
        if (!in.empty) {
            in.lo = in.hi = in.verts[0];
            for (const glm::vec3& v : in.verts) {
                in.lo = glm::min(in.lo, v);
                in.hi = glm::max(in.hi, v);
            }
        }
        return in;
    }

    // Builds the mesh again: whole the first time and when walkable ground came, went or moved, else only the
    // tiles within reach of an obstacle that came, went or moved.
    bool build(BuildInfo& info) {
        auto t0 = std::chrono::steady_clock::now();
        // Cleared before any work, so a bake that fails is not tried again on each call, only
        // after surfaces change.
        dirty = false;
        bool whole = !mesh || failed;
        // Drops one input and notes what that costs: a whole bake for ground, the box it stood in
        // for an obstacle. It returns the next iterator, so the caller can erase while looping.
        auto forget = [&](std::vector<SurfaceInput>::iterator it) {
            if (!it->obstacle) whole = true;
            else if (!it->empty) changedAreas.push_back({it->lo, it->hi});
            return inputs.erase(it);
        };
        // Removed surfaces go first. Their pointers are only compared here, while the loop after
        // this one follows the pointer of each input that remains.
        for (NavMeshSurface* s : removed) {
            auto it = std::find_if(inputs.begin(), inputs.end(), [s](const SurfaceInput& in) { return in.surface == s; });
            if (it != inputs.end()) forget(it);
        }
        removed.clear();
        // A surface whose object moved since it was read counts as gone from where it was and come where it is.
        for (auto it = inputs.begin(); it != inputs.end();) {
            // This is reached only when a surface came or went: a move alone does not set `dirty`,
            // and is picked up by the next bake.
            if (it->surface->transform().localToWorld() == it->placed) {
                ++it;
                continue;
            }
            added.push_back(it->surface);
            it = forget(it);
        }
        for (NavMeshSurface* s : added)
            if (present(s) && !isObstacle(*s)) whole = true;
        // The pending lists can be left as they are, since buildWhole() clears them and reads the
        // surfaces afresh.
        if (whole) return buildWhole(info, t0);
        for (NavMeshSurface* s : added) {
            if (!present(s) || !s->isActiveAndEnabled()) continue;
            // A second input for the same surface would rasterize its triangles twice.
            if (std::any_of(inputs.begin(), inputs.end(), [s](const SurfaceInput& in) { return in.surface == s; })) continue;
            inputs.push_back(read(s));
            if (!inputs.back().empty) changedAreas.push_back({inputs.back().lo, inputs.back().hi});
        }
        added.clear();
        // The tiles within reach of a changed obstacle: those whose own square or border (what a tile's bake
        // reads, for the agents' clearance and its regions) it meets.
        const float reach = float(tileCfg.borderSize) * tileCfg.cs;
        // With a radius of 0.5 and cells of 0.2, the border is 6 cells, so reach is 1.2 m and a
        // tile 6.4 m. From an origin of 0, an obstacle between x = 6 and x = 7 touches tiles 0
        // (4.8 / 6.4) and 1 (8.2 / 6.4).
        const float tile = float(kTileCells) * tileCfg.cs;
        std::vector<std::pair<int, int>> tiles;
        for (auto& [lo, hi] : changedAreas) {
            // The clamping also handles a box wholly outside the grid: the first index then
            // exceeds the last and the loops add nothing.
            int x0 = std::max(0, int(std::floor((lo.x - reach - origin.x) / tile)));
            int x1 = std::min(tilesX - 1, int(std::floor((hi.x + reach - origin.x) / tile)));
            int z0 = std::max(0, int(std::floor((lo.z - reach - origin.z) / tile)));
            int z1 = std::min(tilesZ - 1, int(std::floor((hi.z + reach - origin.z) / tile)));
            for (int x = x0; x <= x1; ++x)
                for (int z = z0; z <= z1; ++z) tiles.push_back({x, z});
        }
        changedAreas.clear();
        // Neighbouring changes may name the same tile; sorting brings the copies together so that
        // each tile is built once.
        std::sort(tiles.begin(), tiles.end());
        tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
        // The mesh is unchanged, so the agents keep their places and paths.
        if (tiles.empty()) return true;
        // As after a whole bake, the agents are put down again where they stand and ask for their paths anew.
        removeAllFromCrowd();
        for (auto [x, z] : tiles) {
            // The old tile has to go first, because Detour refuses to add one where another sits.
            // For an empty place the reference is 0 and the call merely fails, which is harmless.
            mesh->removeTile(mesh->getTileRefAt(x, z, 0), nullptr, nullptr);
            buildTile(x, z);
        }
        finish(info, t0, false, int(tiles.size()));
        if (placeAgents)
            for (NavMeshAgent* a : agents) place(*a);
        return true;
    }

    // Starts over from the current surfaces. An early return leaves `failed` set and no crowd, so
    // queries and agents stay idle until surfaces change again.
    bool buildWhole(BuildInfo& info, std::chrono::steady_clock::time_point t0) {
        failed = true;
        // The agents leave while the crowd still exists. The crowd and the query then go before
        // the mesh they point into.
        removeAllFromCrowd();
        crowd.reset();
        query.reset();
        mesh.reset();
        inputs.clear();
        added.clear();
        removed.clear();
        changedAreas.clear();

        // Reset before any surface is read, since read() takes the slope limit from here. The
        // defaults stand if no active walkable surface is found.
        st = Settings{};
        for (NavMeshSurface* s : surfaces)
            if (s->isActiveAndEnabled() && !isObstacle(*s)) {
                st = {s->agentRadius, s->agentHeight, s->agentClimb, s->agentSlope, s->cellSize};
                break;
            }
        bool anyWalkable = false, any = false;
        glm::vec3 lo(0.0f), hi(0.0f);
        for (NavMeshSurface* s : surfaces) {
            if (!s->isActiveAndEnabled()) continue;
            inputs.push_back(read(s));
            const SurfaceInput& in = inputs.back();
            if (in.empty) continue;
            // The first box is taken as it is; merging it with the zero vectors would stretch the
            // bounds to the world's origin.
            lo = any ? glm::min(lo, in.lo) : in.lo;
            hi = any ? glm::max(hi, in.hi) : in.hi;
            any = true;
            // A walkable surface whose triangles are all too steep does not count as ground.
            if (std::find(in.areas.begin(), in.areas.end(), RC_WALKABLE_AREA) != in.areas.end()) anyWalkable = true;
        }
        if (!anyWalkable) return false;

        // The template for all tiles; buildTile() copies it and replaces only the horizontal
        // bounds.
        rcConfig& cfg = tileCfg;
        cfg = rcConfig{};
        // The fields can be set from code without passing the reflected range, and the cell size
        // is a divisor below.
        cfg.cs = std::max(st.cell, 0.02f);
        cfg.ch = kCellHeight;
        cfg.walkableSlopeAngle = st.slope;
        // Recast wants whole cells. Height and radius round up and the climb rounds down, so the
        // error falls on the cautious side: by default 2.0 m gives 40 cells, 0.4 m of climb gives
        // 8, and a radius of 0.5 m gives 3 cells of 0.2 m.
        cfg.walkableHeight = int(std::ceil(st.height / cfg.ch));
        cfg.walkableClimb = int(std::floor(st.climb / cfg.ch));
        cfg.walkableRadius = int(std::ceil(st.radius / cfg.cs));
        cfg.maxEdgeLen = int(12.0f / cfg.cs);
        cfg.maxSimplificationError = 1.3f;
        cfg.minRegionArea = 8 * 8;
        cfg.mergeRegionArea = 20 * 20;
        // Detour's polygons hold at most six vertices.
        cfg.maxVertsPerPoly = 6;
        // The two detail settings are world distances, unlike the cell counts above.
        cfg.detailSampleDist = 6.0f * cfg.cs;
        cfg.detailSampleMaxError = 1.0f * cfg.ch;
        cfg.tileSize = kTileCells;
        cfg.borderSize = cfg.walkableRadius + 3;  // enough for the clearance and for regions to meet at the seams
        // The border is on both sides: 32 + 2 * 6 = 44 cells with the default settings.
        cfg.width = cfg.height = kTileCells + 2 * cfg.borderSize;
        std::memcpy(cfg.bmin, &lo.x, sizeof cfg.bmin);
        std::memcpy(cfg.bmax, &hi.x, sizeof cfg.bmax);
        cfg.bmax[1] += st.height;  // room above the highest ground
        origin = lo;
        const float tile = float(kTileCells) * cfg.cs;
        // At least one tile, even where the box has no width. Ground 50 m wide with 6.4 m tiles
        // needs 7.8, so 8.
        tilesX = std::max(1, int(std::ceil((hi.x - lo.x) / tile)));
        tilesZ = std::max(1, int(std::ceil((hi.z - lo.z) / tile)));

        // A polygon's reference holds its tile and its index in 22 bits (the rest tells reused slots apart).
        int tileBits = 1;
        while ((1 << tileBits) < tilesX * tilesZ) ++tileBits;
        // Fourteen bits number 16384 tiles and leave eight for polygons, 256 a tile; a larger grid
        // would leave too few.
        if (tileBits > 14) {
            std::fprintf(stderr, "navigation: walkable ground of %d x %d tiles is more than a mesh can hold\n", tilesX, tilesZ);
            return false;
        }
        dtNavMeshParams params{};
        std::memcpy(params.orig, &lo.x, sizeof params.orig);
        params.tileWidth = tile;
        params.tileHeight = tile;
        // A grid of 8 x 8 tiles takes 6 bits: 64 tile slots, and 16 bits or 65536 polygons for
        // each.
        params.maxTiles = 1 << tileBits;
        params.maxPolys = 1 << (22 - tileBits);
        NavPtr<dtNavMesh> nav(dtAllocNavMesh());
        if (!nav || dtStatusFailed(nav->init(&params))) return false;
        // Set before the tiles are built, because buildTile() adds to this member.
        mesh = std::move(nav);
        // The results are ignored on purpose: a tile without ground returns false and simply stays
        // empty.
        for (int x = 0; x < tilesX; ++x)
            for (int z = 0; z < tilesZ; ++z) buildTile(x, z);
        finish(info, t0, true, tilesX * tilesZ);
        info.min = lo;
        info.max = hi;
        // finish() has just counted the polygons. Without any there is nothing to search or walk
        // on.
        if (info.polygons == 0) return false;
        NavPtr<dtNavMeshQuery> q(dtAllocNavMeshQuery());
        if (!q || dtStatusFailed(q->init(mesh.get(), 2048))) return false;
        NavPtr<dtCrowd> c(dtAllocCrowd());
        if (!c || !c->init(kMaxAgents, kMaxAgentRadius, mesh.get())) return false;
        // Both are handed over only when both are ready, so neither exists without the other.
        query = std::move(q);
        crowd = std::move(c);
        failed = false;
        if (placeAgents)
            for (NavMeshAgent* a : agents) place(*a);
        return true;
    }

    // Counts polygons and vertices over the entire mesh, also after a partial rebuild, so the
    // totals describe what exists now and not what was just built.
    void finish(BuildInfo& info, std::chrono::steady_clock::time_point t0, bool whole, int tilesBuilt) {
        info.polygons = info.vertices = 0;
        const dtNavMesh& m = *mesh;
        for (int i = 0; i < m.getMaxTiles(); ++i) {
            const dtMeshTile* t = m.getTile(i);
            // Tile slots are allocated up front; one without a header is unused.
            if (!t || !t->header) continue;
            info.polygons += t->header->polyCount;
            info.vertices += t->header->vertCount;
        }
        info.whole = whole;
        info.tilesBuilt = tilesBuilt;
        info.tiles = tilesX * tilesZ;
        ++info.bakes;
        info.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }

    // One tile from the surfaces' triangles that reach into it (with its border); false when it holds no
    // walking ground, which leaves the tile empty.
    bool buildTile(int tx, int tz) {
        // A copy, so the shared template keeps the bounds of the whole ground. The heights stay
        // those of the template; only x and z are narrowed.
        rcConfig cfg = tileCfg;
        const float tile = float(kTileCells) * cfg.cs;
        const float border = float(cfg.borderSize) * cfg.cs;
        // With an origin of 0, tiles of 6.4 m and a border of 1.2 m, tile 1 spans 5.2 to 14.0
        // here, so neighbouring tiles overlap and see the same ground at their seam.
        cfg.bmin[0] = origin.x + float(tx) * tile - border;
        cfg.bmin[2] = origin.z + float(tz) * tile - border;
        cfg.bmax[0] = origin.x + float(tx + 1) * tile + border;
        cfg.bmax[2] = origin.z + float(tz + 1) * tile + border;

        // False turns off Recast's logging and timers.
        rcContext ctx(false);
        NavPtr<rcHeightfield> hf(rcAllocHeightfield());
        if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return false;
        bool walkable = false;
        std::vector<const Volume*> volumes;
        for (const SurfaceInput& in : inputs) {
            // Tested in x and z only, since a tile takes in the full height.
            if (in.empty || in.hi.x < cfg.bmin[0] || in.lo.x > cfg.bmax[0] || in.hi.z < cfg.bmin[2] || in.lo.z > cfg.bmax[2]) continue;
            if (!rcRasterizeTriangles(&ctx, &in.verts[0].x, int(in.verts.size()), in.tris.data(), in.areas.data(),
                                      int(in.tris.size() / 3), *hf, cfg.walkableClimb))
                return false;
            // Only a quick test by bounding box. Ground that is too steep or lies just outside
            // passes it and ends at the polygon count below.
            if (!in.obstacle) walkable = true;
            // Pointers into `inputs`, which must not change during this call. Each volume is
            // marked from one climb below its foot, so that floor it stands slightly above is
            // caught as well.
            for (const Volume& v : in.volumes) volumes.push_back(&v);
        }
        if (!walkable) return false;
        // These three work on the spans in turn: the first lets agents step over low bumps within
        // their climb, the second rules out spans beside a drop, the third those without headroom.
        // The first can make spans walkable again, so it runs before the others.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        NavPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
        if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return false;
        // Its content now lives in the compact field, so the memory is returned before the heavier
        // steps.
        hf.reset();
        // An obstacle is solid, not a hollow shell: the floor under a shop tall enough to stand in is no
        // walking ground. Marked before the erosion, so the agents keep their radius off its walls too.
        for (const Volume* vol : volumes)
            if (!vol->hull.empty())
                rcMarkConvexPolyArea(&ctx, &vol->hull[0].x, int(vol->hull.size()), vol->ymin - st.climb, vol->ymax, RC_NULL_AREA, *chf);
        // Shrinks the ground by the agent's radius, so that a path can treat the agent as a point
        // and still keep clear of walls.
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return false;
        // The region building below floods outward from this field and needs it first.
        if (!rcBuildDistanceField(&ctx, *chf)) return false;
        if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
        NavPtr<rcContourSet> cset(rcAllocContourSet());
        if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return false;
        NavPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
        if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
        NavPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
        if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
            return false;
        // All ground here may have been filtered or eroded away; there is then no tile to add.
        if (pmesh->npolys == 0) return false;
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

        dtNavMeshCreateParams p{};
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        p.detailMeshes = dmesh->meshes;
        p.detailVerts = dmesh->verts;
        p.detailVertsCount = dmesh->nverts;
        p.detailTris = dmesh->tris;
        p.detailTriCount = dmesh->ntris;
        // Detour takes these in world units, while the same sizes in cfg are in cells.
        p.walkableHeight = st.height;
        p.walkableRadius = st.radius;
        p.walkableClimb = st.climb;
        p.tileX = tx;
        // Detour calls the second horizontal grid axis y; here it runs along z.
        p.tileY = tz;
        p.tileLayer = 0;
        // Recast has already drawn these bounds in by the border, so the tile covers just its own
        // square. The bounds in cfg would still include the border.
        std::memcpy(p.bmin, pmesh->bmin, sizeof p.bmin);
        std::memcpy(p.bmax, pmesh->bmax, sizeof p.bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        // The tree speeds up finding polygons near a point, which nearest() does for each
        // placement and destination.
        p.buildBvTree = true;
        unsigned char* raw = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&p, &raw, &size)) return false;
        // With this flag the mesh takes over the buffer and frees it along with the tile. If
        // adding fails the buffer is still ours, hence the dtFree().
        if (dtStatusFailed(mesh->addTile(raw, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(raw);
            return false;
        }
        return true;
    }

    // Bakes only if surfaces have changed, so calling it before each query costs little. True
    // means the query and the crowd can be used.
    bool ready(BuildInfo& info) {
        if (dirty) build(info);
        return !failed && crowd;
    }

    // Finds the closest mesh point within a box reaching `half` to each side of p. On false, `out`
    // is left untouched.
    bool nearest(const glm::vec3& p, const glm::vec3& half, glm::vec3& out, dtPolyRef& ref) const {
        if (!query) return false;
        float pt[3];
        ref = 0;
        // Detour reports success even when the box holds no polygon; the reference is then 0, so
        // both are tested.
        if (dtStatusFailed(query->findNearestPoly(&p.x, &half.x, &filter, &ref, pt)) || !ref) return false;
        out = gl(pt);
        return true;
    }

    // ----- agents in the crowd
    dtCrowdAgentParams params(const NavMeshAgent& a) const {
        dtCrowdAgentParams ap{};
        // Capped to the limit the crowd was created with.
        ap.radius = std::min(a.radius, kMaxAgentRadius);
        ap.height = a.height;
        ap.maxAcceleration = a.acceleration;
        ap.maxSpeed = a.speed;
        // Both ranges grow with the agent: a radius of 0.5 looks 6 m around for neighbours and
        // walls and 15 m along its path.
        ap.collisionQueryRange = ap.radius * 12.0f;
        ap.pathOptimizationRange = ap.radius * 30.0f;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        ap.obstacleAvoidanceType = 3;
        ap.separationWeight = 2.0f;
        return ap;
    }

    // Stores the agent's own values, not the capped ones. Otherwise a radius above the cap would
    // look changed in each frame.
    static void rememberParams(NavMeshAgent& a) {
        a.appliedSpeed_ = a.speed;
        a.appliedAcceleration_ = a.acceleration;
        a.appliedRadius_ = a.radius;
        a.appliedHeight_ = a.height;
    }

    // Puts the agent into the crowd where its object stands (snapped to the mesh), with its destination.
    void place(NavMeshAgent& a) {
        // Does nothing for an agent already placed, so callers need not check. One that finds no
        // mesh nearby stays out, and frame() tries again.
        if (!crowd || a.crowdIndex_ >= 0) return;
        glm::vec3 at;
        dtPolyRef ref;
        if (!nearest(a.transform().position(), kSearchHalfExtent, at, ref)) return;
        dtCrowdAgentParams ap = params(a);
        a.crowdIndex_ = crowd->addAgent(&at.x, &ap);
        if (a.crowdIndex_ < 0) {
            std::fprintf(stderr, "navigation: more than %d agents, %s stays put\n", kMaxAgents, a.gameObject()->path().c_str());
            return;
        }
        rememberParams(a);
        // A new crowd agent has no target, whatever was applied to the previous one.
        a.appliedStop_ = false;
        if (a.hasDestination_) {
            glm::vec3 d;
            dtPolyRef dref;
            // The destination is snapped anew because polygon references from before a bake may no
            // longer hold.
            if (nearest(a.destination_, kSearchHalfExtent, d, dref)) {
                a.destination_ = d;
                a.destinationPoly_ = dref;
                a.arrived_ = false;
                // A stopped agent only keeps its destination; frame() asks for the path once it is
                // released.
                if (!a.isStopped) crowd->requestMoveTarget(a.crowdIndex_, dref, &d.x);
                a.appliedStop_ = a.isStopped;
            }
        }
    }

    // Frees the crowd slot but leaves the destination on the agent, so that place() can resume the
    // walk.
    void unplace(NavMeshAgent& a) {
        if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
        a.crowdIndex_ = -1;
    }
    void removeAllFromCrowd() {
        for (NavMeshAgent* a : agents) unplace(*a);
    }

    // Null for an agent outside the crowd. The pointer leads into the crowd's own storage, so it
    // must not be kept past a removal or a bake.
    const dtCrowdAgent* agentOf(const NavMeshAgent& a) const {
        return crowd && a.crowdIndex_ >= 0 ? crowd->getAgent(a.crowdIndex_) : nullptr;
    }

    // Returns false only when no mesh lies near the target, and then leaves the earlier
    // destination alone. An agent that cannot be placed yet still keeps the new one, and place()
    // requests it later.
    bool setDestination(NavMeshAgent& a, const glm::vec3& target) {
        glm::vec3 d;
        dtPolyRef ref;
        if (!nearest(target, kSearchHalfExtent, d, ref)) return false;
        // Comes before the comparison, since placing may renew the stored destination and its
        // polygon after a bake.
        place(a);
        // Asked again for the same spot (the scripted walk asks every frame): keep the path being walked.
        bool same = a.hasDestination_ && ref == a.destinationPoly_ && glm::distance(d, a.destination_) < 1e-3f;
        a.hasDestination_ = true;
        a.destination_ = d;
        a.destinationPoly_ = ref;
        // An agent that has arrived or is stopped is not set walking again by a repeated request.
        if (same && (a.arrived_ || a.isStopped)) return true;
        // A target is already set or being worked on; asking again would start the path search
        // over.
        if (same && agentOf(a) && agentOf(a)->targetState != DT_CROWDAGENT_TARGET_NONE) return true;
        a.arrived_ = false;
        if (crowd && a.crowdIndex_ >= 0 && !a.isStopped) crowd->requestMoveTarget(a.crowdIndex_, ref, &d.x);
        return true;
    }

    // ----- the frame
    void frame(float dt) {
        if (!crowd) return;
        for (NavMeshAgent* a : agents) {
            place(*a);
            if (a->crowdIndex_ < 0) continue;
            // Moved by the game since the agent last put it down: the agent goes there.
            glm::vec3 here = a->transform().position() - glm::vec3(0, a->baseOffset, 0);
            // NaN means there is no earlier position to compare with. The millimetre of tolerance
            // keeps rounding from passing for a move.
            if (!std::isnan(a->lastWritten_.x) && glm::distance(here, a->lastWritten_) > 1e-3f) {
                // Taking the agent out and adding it again puts it at the new spot, and place()
                // then requests its path from there.
                unplace(*a);
                place(*a);
                if (a->crowdIndex_ < 0) continue;
            }
            if (a->speed != a->appliedSpeed_ || a->acceleration != a->appliedAcceleration_ ||
                a->radius != a->appliedRadius_ || a->height != a->appliedHeight_) {
                dtCrowdAgentParams ap = params(*a);
                crowd->updateAgentParameters(a->crowdIndex_, &ap);
                rememberParams(*a);
            }
            // Acts only when the flag changes, so a path is not requested again in each frame.
            if (a->isStopped != a->appliedStop_) {
                a->appliedStop_ = a->isStopped;
                if (a->isStopped) crowd->resetMoveTarget(a->crowdIndex_);
                else if (a->hasDestination_ && !a->arrived_)
                    crowd->requestMoveTarget(a->crowdIndex_, a->destinationPoly_, &a->destination_.x);
            }
        }
        // With a time step of zero the crowd stands still, yet the positions below are still
        // written.
        if (dt > 0) crowd->update(dt, nullptr);
        for (NavMeshAgent* a : agents) {
            const dtCrowdAgent* ag = agentOf(*a);
            if (!ag) continue;
            glm::vec3 p = gl(ag->npos);
            Transform& t = a->transform();
            t.setPosition(p + glm::vec3(0, a->baseOffset, 0));
            // Read back from the transform and not taken from p, so the next frame compares with
            // what the transform really returns, rounding included.
            a->lastWritten_ = t.position() - glm::vec3(0, a->baseOffset, 0);
            glm::vec3 v = gl(ag->vel);
            if (a->updateRotation && dt > 0 && v.x * v.x + v.z * v.z > kTurnSpeedFloor * kTurnSpeedFloor) {
                // Heading 0 faces +z and 90 degrees faces +x, which is why x is the first
                // argument.
                glm::quat want = quatFromEuler({0.0f, glm::degrees(std::atan2(v.x, v.z)), 0.0f});
                glm::quat have = t.rotation();
                // A quaternion and its negative are the same rotation, hence the absolute value;
                // the minimum keeps a dot product rounded above 1 from making acos return NaN.
                float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(have, want)))));
                float stepDeg = a->angularSpeed * dt;
                // At 120 degrees a second and a step of 0.02 s the agent may turn 2.4 degrees, so
                // a gap of 24 degrees closes by a tenth. A gap of zero takes the first branch and
                // is not divided by.
                t.setRotation(angle <= stepDeg ? want : glm::slerp(have, want, stepDeg / angle));
            }
            // Within the stopping distance of the destination: stop there.
            if (a->hasDestination_ && !a->arrived_ && a->stoppingDistance > 0 &&
                glm::distance(p, a->destination_) <= a->stoppingDistance) {
                crowd->resetMoveTarget(a->crowdIndex_);
                // Keeps frame() and a repeated setDestination() from requesting the same target
                // again.
                a->arrived_ = true;
            }
        }
    }

    // Zero without a destination, and infinity while the distance is unknown, so a caller waiting
    // for a small value does not take a pending path for an arrival.
    float remaining(const NavMeshAgent& a) const {
        if (!a.hasDestination_) return 0.0f;
        const dtCrowdAgent* ag = agentOf(a);
        if (!ag) return std::numeric_limits<float>::infinity();
        // There is no path to follow any more, so this is the straight line to the destination.
        if (a.arrived_ || ag->targetState == DT_CROWDAGENT_TARGET_NONE) return glm::distance(gl(ag->npos), a.destination_);
        if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return std::numeric_limits<float>::infinity();
        // Adds up the legs from corner to corner: from (0,0,0) by (3,0,0) to an end at (3,0,4)
        // makes 3 + 4 = 7.
        float d = 0.0f;
        glm::vec3 at = gl(ag->npos);
        for (int i = 0; i < ag->ncorners; ++i) {
            glm::vec3 c = gl(&ag->cornerVerts[i * 3]);
            d += glm::distance(at, c);
            at = c;
            if (ag->cornerFlags[i] & DT_STRAIGHTPATH_END) return d;
        }
        return d + glm::distance(at, a.destination_);  // corners known only a few ahead: the rest as the crow flies
    }
};

// ---------------------------------------------------------------------------------------------------------
NavigationSystem::NavigationSystem(Scene&) : impl_(std::make_unique<Impl>()) {}
// The agents are not owned and may outlive the system, so their pointer back to it is cleared.
NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* a : impl_->agents) {
        a->system_ = nullptr;
        a->crowdIndex_ = -1;
    }
}

void NavigationSystem::sceneLoaded() {
    // The whole bake, in the load; the agents go into the crowd in their first frame, where they then stand.
    impl_->placeAgents = false;
    impl_->ready(info_);
    // From now on a bake puts the agents back into the crowd itself.
    impl_->placeAgents = true;
}

// Without agents nothing is baked here; the mesh then waits for a query that needs it.
void NavigationSystem::afterSequences() {
    Impl& n = *impl_;
    if (n.agents.empty()) return;
    if (!n.ready(info_)) return;
    n.frame(Time::deltaTime());
}

bool NavigationSystem::ensureBuilt() { return impl_->ready(info_); }

bool NavigationSystem::nearestPoint(const glm::vec3& p, glm::vec3& onMesh, glm::vec3 halfExtent) {
    dtPolyRef ref;
    return ensureBuilt() && impl_->nearest(p, halfExtent, onMesh, ref);
}

// Searches in two steps: a chain of polygons from start to goal, then the shortest line pulled
// tight through it. The corners begin at the start snapped to the mesh, and stay empty on failure.
bool NavigationSystem::findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) {
    corners.clear();
    if (!ensureBuilt()) return false;
    Impl& n = *impl_;
    glm::vec3 a, b;
    dtPolyRef ra, rb;
    if (!n.nearest(from, kSearchHalfExtent, a, ra) || !n.nearest(to, kSearchHalfExtent, b, rb)) return false;
    constexpr int kMaxPolys = 256;
    dtPolyRef path[kMaxPolys];
    int count = 0;
    // Detour also reports success for a partial path, when the goal cannot be reached or the
    // buffer is full. True therefore does not promise that the last corner is the goal.
    if (dtStatusFailed(n.query->findPath(ra, rb, &a.x, &b.x, &n.filter, path, &count, kMaxPolys)) || count == 0) return false;
    float straight[kMaxPolys * 3];
    int ns = 0;
    n.query->findStraightPath(&a.x, &b.x, path, count, straight, nullptr, nullptr, &ns, kMaxPolys);
    for (int i = 0; i < ns; ++i) corners.push_back(gl(&straight[i * 3]));
    return ns > 0;
}

// Only notes the change, so many surfaces coming at once share a single bake.
void NavigationSystem::addSurface(NavMeshSurface& s) {
    impl_->surfaces.push_back(&s);
    impl_->added.push_back(&s);
    impl_->dirty = true;
}
void NavigationSystem::removeSurface(NavMeshSurface& s) {
    std::erase(impl_->surfaces, &s);
    // A surface that goes before it was ever read must not be read by the next bake. Its entry in
    // `removed` then matches no input and is passed over.
    std::erase(impl_->added, &s);
    impl_->removed.push_back(&s);
    impl_->dirty = true;
}
// The agent gets its crowd slot later, from frame() or from its first destination.
void NavigationSystem::addAgent(NavMeshAgent& a) {
    a.system_ = this;
    impl_->agents.push_back(&a);
}
void NavigationSystem::removeAgent(NavMeshAgent& a) {
    // Done while the agent still has its index, or its crowd slot would stay taken.
    impl_->unplace(a);
    std::erase(impl_->agents, &a);
    a.system_ = nullptr;
}

bool NavigationSystem::setDestination(NavMeshAgent& a, const glm::vec3& target) {
    return ensureBuilt() && impl_->setDestination(a, target);
}

// The agent stays in the crowd, so others still avoid it; only its target is gone.
void NavigationSystem::resetPath(NavMeshAgent& a) {
    a.hasDestination_ = false;
    a.arrived_ = false;
    if (impl_->crowd && a.crowdIndex_ >= 0) impl_->crowd->resetMoveTarget(a.crowdIndex_);
}

bool NavigationSystem::warp(NavMeshAgent& a, const glm::vec3& position) {
    glm::vec3 at;
    dtPolyRef ref;
    // Checked before anything is touched, so a failed search leaves the agent where it was.
    if (!ensureBuilt() || !impl_->nearest(position, kSearchHalfExtent, at, ref)) return false;
    impl_->unplace(a);
    // Must come before place(), which reads the position from the transform.
    a.transform().setPosition(at + glm::vec3(0, a.baseOffset, 0));
    // Keeps frame() from taking the jump for a move by the game and placing the agent a second
    // time.
    a.lastWritten_ = at;
    impl_->place(a);
    // False here means the crowd did not take the agent, although its object has already moved.
    return a.crowdIndex_ >= 0;
}

glm::vec3 NavigationSystem::velocity(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = impl_->agentOf(a);
    return ag ? gl(ag->vel) : glm::vec3(0.0f);
}

float NavigationSystem::remainingDistance(const NavMeshAgent& a) const { return impl_->remaining(a); }

// True from the request until the search is answered; remaining() gives infinity during these
// states.
bool NavigationSystem::pathPending(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = impl_->agentOf(a);
    return ag && (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                  ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                  ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

bool NavigationSystem::onMesh(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = impl_->agentOf(a);
    return ag && ag->state == DT_CROWDAGENT_STATE_WALKING;
}

// Lists three points per triangle from the mesh as it stands, without starting a bake. These are
// the coarse polygons, so their heights can differ from the finer detail mesh.
void NavigationSystem::triangles(std::vector<glm::vec3>& out) const {
    out.clear();
    const dtNavMesh* nav = impl_->mesh.get();
    if (!nav) return;
    for (int t = 0; t < nav->getMaxTiles(); ++t) {
        const dtMeshTile* tile = nav->getTile(t);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            // Such a link is a line between two points and has no area to draw.
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            auto corner = [&](int k) { const float* v = &tile->verts[poly.verts[k] * 3]; return glm::vec3(v[0], v[1], v[2]); };
            for (int k = 2; k < poly.vertCount; ++k) {  // a fan over the convex polygon
                out.push_back(corner(0));
                out.push_back(corner(k - 1));
                out.push_back(corner(k));
            }
        }
    }
}
