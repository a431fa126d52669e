// NavigationSystem: the scene's navigation mesh and the crowd of agents on it. One per scene
// (scene.system<NavigationSystem>()).
//
// The mesh is baked with Recast from the colliders under the NavMeshSurface markers, in square tiles: whole
// when the scene has loaded (or when first needed, for a scene built by hand), and whole again only when
// walkable ground comes or goes. An obstacle that comes or goes (a building going up) rebuilds just the tiles
// within its reach, each from the same inputs a whole bake would take, so the mesh is the one a whole bake
// would give, in about a millisecond instead of a hitch. Agents walk
// it through DetourCrowd; once a frame, after the sequences and before the after-all-per-frame hooks (so the
// carried stack follows where the character now stands), the crowd advances by the frame time and every
// agent's object goes where its agent stands.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/Scene.h"

class NavMeshAgent;
class NavMeshSurface;

class NavigationSystem : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::Navigation;
    explicit NavigationSystem(Scene& scene);
    ~NavigationSystem() override;

    void sceneLoaded() override;
    void afterSequences() override;

    // Builds the mesh now if it is missing or out of date; false when nothing walkable was found.
    bool ensureBuilt();
    struct BuildInfo {
        int polygons = 0, vertices = 0;
        double milliseconds = 0;  // of the last bake, whole or of some tiles
        glm::vec3 min{0.0f}, max{0.0f};
        bool whole = false;       // the last bake was of every tile
        int tilesBuilt = 0;       // by the last bake
        int tiles = 0;            // across the whole mesh
        long bakes = 0;           // so far, whole or of some tiles
    };
    const BuildInfo& buildInfo() const { return info_; }

    // The point of the mesh nearest to p within a box of the given half size (generous by default).
    bool nearestPoint(const glm::vec3& p, glm::vec3& onMesh, glm::vec3 halfExtent = kSearchHalfExtent);
    // The mesh's polygons as triangles, three corners each (the inspector draws them); empty before a build.
    void triangles(std::vector<glm::vec3>& out) const;
    // Corners of the shortest path between the points of the mesh nearest to from and to.
    bool findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners);

    static constexpr glm::vec3 kSearchHalfExtent{20.0f, 40.0f, 20.0f};

    // ----- called by the components
    void addSurface(NavMeshSurface& s);
    void removeSurface(NavMeshSurface& s);
    void addAgent(NavMeshAgent& a);
    void removeAgent(NavMeshAgent& a);
    bool setDestination(NavMeshAgent& a, const glm::vec3& target);
    void resetPath(NavMeshAgent& a);
    bool warp(NavMeshAgent& a, const glm::vec3& position);
    glm::vec3 velocity(const NavMeshAgent& a) const;
    float remainingDistance(const NavMeshAgent& a) const;
    bool pathPending(const NavMeshAgent& a) const;
    bool onMesh(const NavMeshAgent& a) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    BuildInfo info_;
};
