// Mesh: a triangle mesh shared by whoever draws it and whoever collides with it (the renderer's mesh holder,
// MeshCollider). Vertices, triangle indices, optional normals, and version counters so that holders can tell
// when it changed.
//
// Sections: Mesh; procedural builders; MeshProvider.
//
// The upper ground is the one mesh the game edits every frame: the hole manager moves the rim of the ground's
// opening. A ground built by groundWithOpening() is a polar grid around the opening: ring 0 is the rim, the
// last ring lies on the platform's rectangular outline, and whenever vertices are written back the outline
// ring and the rings in between are laid out again around the rim, so no triangle folds over however far the
// opening travels inside the platform or however much it grows. Writers only need to move the rim.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

// Build parameters of the upper ground with a round opening (units are metres, in the mesh's own space).
struct GroundWithOpening {
    glm::vec2 min{-20.0f, -20.0f};  // platform rectangle corners on x, z
    glm::vec2 max{20.0f, 20.0f};
    float height = 0.0f;            // y of the ground surface
    glm::vec2 centre{0.0f, 0.0f};   // where the opening stands when built (x, z)
    float radius = 1.0f;            // its radius when built
    int spokes = 48;                // vertices around the rim; more makes a rounder opening
    int rings = 8;                  // rim, rings in between, outline
};

class Mesh {
public:
    Mesh() = default;

    // Read access; holders compare version() to know whether to refresh their copy.
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }  // three per triangle
    const std::vector<glm::vec3>& normals() const { return normals_; }  // empty, or one per vertex
    size_t triangleCount() const { return indices_.size() / 3; }
    uint64_t version() const { return version_; }                // bumped by every change
    uint64_t topologyVersion() const { return topologyVersion_; }  // bumped when the triangles change

    // The game's "take the vertex array, change it, give it back". readVertices copies into the caller's
    // buffer (no allocation once the buffer has grown); writeVertices copies back and bumps the version.
    // The vertex count must stay the same; use setGeometry to change it.
    void readVertices(std::vector<glm::vec3>& out) const { out.assign(vertices_.begin(), vertices_.end()); }
    void writeVertices(const std::vector<glm::vec3>& in);

    void setGeometry(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices,
                     std::vector<glm::vec3> normals = {});

    // The opening of a ground built by groundWithOpening(): ring 0 (the rim) is vertices [0, rimCount()).
    bool hasOpening() const { return opening_ != nullptr; }
    size_t rimCount() const { return opening_ ? size_t(opening_->spokes) : 0; }
    // Centre and radius of the circle inscribed in the rim as it stands now, in the mesh's space.
    bool openingCircle(glm::vec3& centre, float& radius) const;
    // The platform rectangle of a ground with an opening (x, z) and its surface height.
    bool openingPlatform(glm::vec2& min, glm::vec2& max, float& height) const;

    // -----------------------------------------------------------------------------------------------------
    // Procedural builders
    static Mesh groundWithOpening(const GroundWithOpening& shape);
    // A flat grid on y = height over [min, max] in x, z, cells x cells quads, facing up.
    static Mesh plane(glm::vec2 min, glm::vec2 max, float height, int cells = 1);

private:
    struct OpeningLayout {
        int spokes = 0, rings = 0;
        std::vector<glm::vec2> direction;  // of each spoke from the opening's centre (x, z)
        float firstAngle = 0;              // of spoke 0, from +x towards +z
        std::vector<float> ringT;          // each ring's place between rim (0) and outline (1)
        glm::vec2 min{0}, max{0};
        float height = 0;
    };
    void spreadRings();

    std::vector<glm::vec3> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<glm::vec3> normals_;
    uint64_t version_ = 1;
    uint64_t topologyVersion_ = 1;
    std::shared_ptr<const OpeningLayout> opening_;  // shared by copies; the layout never changes
};

// Implemented by components that hold a mesh (the renderer's mesh holder), so that a MeshCollider on the
// same object finds its mesh when data gives it none.
class MeshProvider {
public:
    virtual ~MeshProvider() = default;
    virtual std::shared_ptr<Mesh> sharedMesh() const = 0;
};
