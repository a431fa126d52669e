/*
 * Makes the low-poly meshes that data can name. Box faces and turned profiles go through Builder,
 * which winds every triangle outward on the unit shape and applies the size last; the plane and
 * the ground come from Mesh at full size. One table ties names to build functions, and shapeMesh
 * looks a name up there and keeps the shared results until the program ends.
 */
#include "platform/render/MeshShapes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <map>
#include <tuple>

namespace {
struct Builder {
    std::vector<glm::vec3> v;
    std::vector<uint32_t> i;
    uint32_t add(glm::vec3 p) {
        v.push_back(p);
        return uint32_t(v.size() - 1);
    }
    // Adds (a, b, c) turned so that its normal points away from `inside`.
    void tri(uint32_t a, uint32_t b, uint32_t c, glm::vec3 inside) {
        // A normal pointing back towards `inside` means the winding is reversed, so two corners
        // swap. The box's first back triangle has normal (0, 0, 1) and its centre at z = -0.5: the
        // dot product is -0.5, so it is turned to face -z.
        glm::vec3 n = glm::cross(v[b] - v[a], v[c] - v[a]);
        glm::vec3 centre = (v[a] + v[b] + v[c]) / 3.0f;
        if (glm::dot(n, centre - inside) < 0) std::swap(b, c);
        i.insert(i.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, glm::vec3 inside) {
        // The cut runs from a to c, so the corners must go round the edge, in either direction; a
        // crossed order would make the halves overlap.
        tri(a, b, c, inside);
        tri(a, c, d, inside);
    }
    Mesh done(glm::vec3 size) {
        // Winding is already settled here, so the sides of `size` must be positive: mirroring one
        // axis would turn the mesh inside out.
        for (glm::vec3& p : v) p *= size;
        Mesh m;
        m.setGeometry(std::move(v), std::move(i));
        return m;
    }
};

// A surface of revolution around y from a profile of (radius, height) points, with caps where the
// profile starts or ends off the axis.
Mesh lathe(const std::vector<glm::vec2>& profile, int segments, glm::vec3 size) {
    Builder b;
    std::vector<std::vector<uint32_t>> rings;
    for (const glm::vec2& p : profile) {
        std::vector<uint32_t> ring;
        int n = p.x <= 1e-6f ? 1 : segments;  // a point on the axis is one vertex
        for (int s = 0; s < n; ++s) {
            float a = glm::two_pi<float>() * float(s) / float(segments);
            ring.push_back(b.add({p.x * std::cos(a), p.y, p.x * std::sin(a)}));
        }
        rings.push_back(ring);
    }
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        const auto &lo = rings[r], &hi = rings[r + 1];
        float midY = (profile[r].y + profile[r + 1].y) * 0.5f;
        // The axis at half the band's height lies within the solid, so tri can turn sloping bands
        // outward as well as upright ones.
        glm::vec3 axis(0, midY, 0);
        for (int s = 0; s < segments; ++s) {
            // The last segment joins back to the first vertex (of 12, s = 11 pairs with 0), which
            // closes the ring without a doubled seam.
            int t = (s + 1) % segments;
            // A one-vertex ring gets a fan of single triangles. Two axis points may not follow
            // each other in a profile, as hi[s] would then run past its only vertex.
            if (lo.size() == 1) b.tri(lo[0], hi[size_t(s)], hi[size_t(t)], axis);
            else if (hi.size() == 1) b.tri(lo[size_t(s)], lo[size_t(t)], hi[0], axis);
            else b.quad(lo[size_t(s)], lo[size_t(t)], hi[size_t(t)], hi[size_t(s)], axis);
        }
    }
    for (size_t end : {size_t(0), rings.size() - 1}) {
        const auto& ring = rings[end];
        // An end on the axis is already closed: a cone gets only its base cap, a sphere none.
        if (ring.size() < 3) continue;
        glm::vec3 c(0, profile[end].y, 0);
        uint32_t centre = b.add(c);
        // The first cap faces down and the last one up, so profiles must run from bottom to top.
        glm::vec3 inside = c + glm::vec3(0, end == 0 ? 1.0f : -1.0f, 0);
        for (size_t s = 0; s < ring.size(); ++s) b.tri(centre, ring[s], ring[(s + 1) % ring.size()], inside);
    }
    return b.done(size);
}

// Fewer than three sides enclose no volume, so 0, 1 and 2 all take the fallback.
int orDefault(int segments, int fallback) { return segments > 2 ? segments : fallback; }
}  // namespace

Mesh makeBox(glm::vec3 size) {
    Builder b;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) b.add({x - 0.5f, y - 0.5f, z - 0.5f});
    // Matches the order of the loops above, x fastest: at(1, 0, 1) is 5, the corner (0.5, -0.5,
    // 0.5).
    auto at = [](int x, int y, int z) { return uint32_t(x + 2 * y + 4 * z); };
    glm::vec3 o(0.0f);
    b.quad(at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), o);  // back  (-z)
    b.quad(at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1), o);  // front (+z)
    b.quad(at(0, 0, 0), at(0, 1, 0), at(0, 1, 1), at(0, 0, 1), o);  // left  (-x)
    b.quad(at(1, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 0, 1), o);  // right (+x)
    b.quad(at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1), o);  // bottom
    b.quad(at(0, 1, 0), at(1, 1, 0), at(1, 1, 1), at(0, 1, 1), o);  // top
    return b.done(size);
}

Mesh makeCylinder(glm::vec3 size, int segments) {
    return lathe({{0.5f, -0.5f}, {0.5f, 0.5f}}, orDefault(segments, 12), size);
}

Mesh makeCone(glm::vec3 size, int segments) {
    return lathe({{0.5f, -0.5f}, {0.0f, 0.5f}}, orDefault(segments, 12), size);
}

Mesh makeSphere(glm::vec3 size, int segments) {
    // The default 10 around gives 5 rows of 36 degrees; the floor of 3 keeps two full rings
    // between the poles.
    int around = orDefault(segments, 10), rows = std::max(3, around / 2);
    std::vector<glm::vec2> profile;
    for (int r = 0; r <= rows; ++r) {
        float a = glm::pi<float>() * float(r) / float(rows) - glm::half_pi<float>();
        profile.push_back({0.5f * std::cos(a), 0.5f * std::sin(a)});
    }
    // Rounding leaves the cosine at the poles slightly off zero; exact zeros put each pole's
    // vertex on the axis.
    profile.front().x = profile.back().x = 0.0f;
    return lathe(profile, around, size);
}

Mesh makeCapsule(glm::vec3 size, int segments) {
    int around = orDefault(segments, 10), capRows = std::max(2, around / 4);
    std::vector<glm::vec2> profile;
    for (int r = 0; r <= capRows; ++r) {  // lower half sphere, then the upper one: the straight part joins them
        float a = glm::half_pi<float>() * float(r) / float(capRows) - glm::half_pi<float>();
        profile.push_back({0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
    }
    // Starts at radius 0.5 and height 0.5, where the lower half ended at -0.5, so the band between
    // them is the straight side. The heights run from -1 to 1, hence a capsule twice size.y tall.
    for (int r = 0; r <= capRows; ++r) {
        float a = glm::half_pi<float>() * float(r) / float(capRows);
        profile.push_back({0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    profile.front().x = profile.back().x = 0.0f;
    return lathe(profile, around, size);
}

namespace {
Mesh makePlane(glm::vec3 size, int segments) {
    return Mesh::plane({-0.5f * size.x, -0.5f * size.z}, {0.5f * size.x, 0.5f * size.z}, 0.0f, std::max(1, segments));
}

Mesh makeGround(glm::vec3 size, int segments) {
    GroundWithOpening g;
    g.min = {-size.x * 0.5f, -size.z * 0.5f};
    g.max = {size.x * 0.5f, size.z * 0.5f};
    // A quarter of the shorter side, at most 1, keeps the opening inside the platform: 2 x 10
    // gives 0.5, 20 x 20 gives 1.
    g.radius = std::min(1.0f, std::min(size.x, size.z) * 0.25f);
    if (segments > 2) g.spokes = segments;
    return Mesh::groundWithOpening(g);
}

// Every shape the data may name, with how it is built: the one list the loader's check, the schemas and
// the builder read.
struct Shape {
    const char* name;
    Mesh (*build)(glm::vec3 size, int segments);
    bool shared;  // one mesh for every renderer of the same shape and size; "ground" is edited by the hole
};
const Shape kShapes[] = {
    {"box", [](glm::vec3 size, int) { return makeBox(size); }, true},
    {"cube", [](glm::vec3 size, int) { return makeBox(size); }, true},
    {"cylinder", makeCylinder, true},
    {"cone", makeCone, true},
    {"sphere", makeSphere, true},
    {"capsule", makeCapsule, true},
    {"plane", makePlane, true},
    {"quad", makePlane, true},
    {"ground", makeGround, false},
};

const Shape* shapeNamed(const std::string& name) {
    for (const Shape& s : kShapes)
        if (name == s.name) return &s;
    return nullptr;
}
}  // namespace

const std::vector<std::string>& shapeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Shape& s : kShapes) out.push_back(s.name);
        return out;
    }();
    return names;
}

bool isShapeName(const std::string& n) { return shapeNamed(n) != nullptr; }

std::shared_ptr<Mesh> shapeMesh(const std::string& name, glm::vec3 size, int segments) {
    const Shape* shape = shapeNamed(name);
    if (!shape) return nullptr;
    // Leaves before the cache, or moving the opening in one ground would move it in every other of
    // the same size.
    if (!shape->shared) return std::make_shared<Mesh>(shape->build(size, segments));
    using Key = std::tuple<std::string, float, float, float, int>;
    static std::map<Key, std::shared_ptr<Mesh>> cache;
    // The key holds the arguments as given, so "box" and "cube", or a cylinder with segments 0 and
    // 12, get separate though equal meshes.
    Key key{name, size.x, size.y, size.z, segments};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::shared_ptr<Mesh> m = std::make_shared<Mesh>(shape->build(size, segments));
    cache[key] = m;
    return m;
}
