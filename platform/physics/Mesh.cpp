#include "platform/physics/Mesh.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

void Mesh::writeVertices(const std::vector<glm::vec3>& in) {
    assert(in.size() == vertices_.size() && "writeVertices keeps the vertex count; use setGeometry");
    if (in.size() != vertices_.size()) return;
    std::copy(in.begin(), in.end(), vertices_.begin());
    if (opening_) spreadRings();
    ++version_;
}

void Mesh::setGeometry(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices, std::vector<glm::vec3> normals) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    normals_ = std::move(normals);
    opening_.reset();  // a new geometry is no longer the polar grid
    ++version_;
    ++topologyVersion_;
}

bool Mesh::openingCircle(glm::vec3& centre, float& radius) const {
    if (!opening_) return false;
    const int n = opening_->spokes;
    glm::vec3 sum(0.0f);
    for (int j = 0; j < n; ++j) sum += vertices_[size_t(j)];
    centre = sum / float(n);
    float dist = 0.0f;
    for (int j = 0; j < n; ++j) {
        glm::vec3 d = vertices_[size_t(j)] - centre;
        dist += std::sqrt(d.x * d.x + d.z * d.z);
    }
    // The rim is a regular polygon; the circle inside it touches the middle of each edge.
    radius = dist / float(n) * std::cos(std::numbers::pi_v<float> / float(n));
    return true;
}

bool Mesh::openingPlatform(glm::vec2& min, glm::vec2& max, float& height) const {
    if (!opening_) return false;
    min = opening_->min;
    max = opening_->max;
    height = opening_->height;
    return true;
}

// Each spoke runs from its rim vertex to where the ray from the opening's centre, through that rim vertex,
// meets the platform's outline; the spoke closest to each corner of the outline runs to the corner itself.
// All spokes point away from one centre and keep their order around it, so the rings in between, spread
// evenly along the spokes, can never fold, wherever the opening goes inside the platform.
void Mesh::spreadRings() {
    const OpeningLayout& o = *opening_;
    const size_t n = size_t(o.spokes);
    glm::vec3 sum(0.0f);
    for (size_t j = 0; j < n; ++j) sum += vertices_[j];
    const glm::vec2 c = glm::clamp(glm::vec2(sum.x, sum.z) / float(n), o.min + 1e-3f, o.max - 1e-3f);
    const size_t last = size_t(o.rings - 1) * n;
    for (size_t j = 0; j < n; ++j) {
        const glm::vec2 d = o.direction[j];
        float t = 1e30f;
        if (d.x > 1e-6f) t = std::min(t, (o.max.x - c.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, (o.min.x - c.x) / d.x);
        if (d.y > 1e-6f) t = std::min(t, (o.max.y - c.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, (o.min.y - c.y) / d.y);
        const glm::vec2 p = c + d * t;
        vertices_[last + j] = glm::vec3(p.x, o.height, p.y);
    }
    // Corners, in the order the spokes go round; each takes the nearest spoke not yet taken.
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    const glm::vec2 corners[4] = {{o.max.x, o.max.y}, {o.min.x, o.max.y}, {o.min.x, o.min.y}, {o.max.x, o.min.y}};
    size_t taken[4];
    for (int i = 0; i < 4; ++i) {
        float a = std::atan2(corners[i].y - c.y, corners[i].x - c.x) - o.firstAngle;
        a = std::fmod(a + 2.0f * kTau, kTau);
        size_t j = size_t(std::lround(a / kTau * float(n))) % n;
        for (int k = 0; k < i; ++k)
            if (taken[k] == j) j = (j + 1) % n;
        taken[i] = j;
        vertices_[last + j] = glm::vec3(corners[i].x, o.height, corners[i].y);
    }
    for (size_t j = 0; j < n; ++j) {
        const glm::vec3 rim = vertices_[j];
        const glm::vec3 outline = vertices_[last + j];
        for (int k = 1; k + 1 < o.rings; ++k) vertices_[size_t(k) * n + j] = glm::mix(rim, outline, o.ringT[size_t(k)]);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Procedural builders

Mesh Mesh::groundWithOpening(const GroundWithOpening& g) {
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    auto layout = std::make_shared<OpeningLayout>();
    const int spokes = std::max(g.spokes, 8);
    const int rings = std::max(g.rings, 2);
    layout->spokes = spokes;
    layout->rings = rings;
    layout->min = glm::min(g.min, g.max);
    layout->max = glm::max(g.min, g.max);
    layout->height = g.height;
    layout->firstAngle = 0.0f;
    for (int j = 0; j < spokes; ++j) {
        float a = layout->firstAngle + kTau * float(j) / float(spokes);
        layout->direction.emplace_back(std::cos(a), std::sin(a));
    }
    // Rings evenly spaced between the rim and the outline: ring 1 stays well clear of the rim, so picking
    // the rim out by its distance from the opening's centre is easy.
    for (int k = 0; k < rings; ++k) layout->ringT.push_back(float(k) / float(rings - 1));

    std::vector<glm::vec3> verts(size_t(spokes) * size_t(rings));
    for (int j = 0; j < spokes; ++j) {
        glm::vec2 p = g.centre + layout->direction[size_t(j)] * g.radius;
        verts[size_t(j)] = glm::vec3(p.x, g.height, p.y);
    }
    std::vector<uint32_t> idx;
    idx.reserve(size_t(spokes) * size_t(rings - 1) * 6);
    auto vid = [spokes](int k, int j) { return uint32_t(k * spokes + (j % spokes)); };
    for (int k = 0; k + 1 < rings; ++k)
        for (int j = 0; j < spokes; ++j) {
            // Wound so that cross(b - a, c - a) points up.
            uint32_t v0 = vid(k, j), v1 = vid(k, j + 1), v2 = vid(k + 1, j + 1), v3 = vid(k + 1, j);
            idx.insert(idx.end(), {v0, v1, v2, v0, v2, v3});
        }
    Mesh m;
    m.setGeometry(std::move(verts), std::move(idx), std::vector<glm::vec3>(size_t(spokes) * size_t(rings), glm::vec3(0, 1, 0)));
    m.opening_ = std::move(layout);
    m.spreadRings();
    return m;
}

Mesh Mesh::plane(glm::vec2 min, glm::vec2 max, float height, int cells) {
    cells = std::max(cells, 1);
    std::vector<glm::vec3> verts;
    const int n = cells + 1;
    for (int iz = 0; iz < n; ++iz)
        for (int ix = 0; ix < n; ++ix)
            verts.emplace_back(glm::mix(min.x, max.x, float(ix) / float(cells)), height,
                               glm::mix(min.y, max.y, float(iz) / float(cells)));
    std::vector<uint32_t> idx;
    for (int iz = 0; iz < cells; ++iz)
        for (int ix = 0; ix < cells; ++ix) {
            uint32_t a = uint32_t(iz * n + ix), b = a + uint32_t(n), c = b + 1, d = a + 1;
            idx.insert(idx.end(), {a, b, c, a, c, d});  // cross(b - a, c - a) points up
        }
    Mesh m;
    m.setGeometry(std::move(verts), std::move(idx), std::vector<glm::vec3>(size_t(n * n), glm::vec3(0, 1, 0)));
    return m;
}
