// GlRenderer: the OpenGL ES 3.0 renderer (the same shaders serve phones and WebGL2 later).
//
// One frame: the UI layout; opaque meshes in instanced batches (one draw call per mesh and texture, any
// number of colours); the sky gradient behind them; soft blob shadows; see-through meshes; particles;
// world labels and world canvases; then the screen UI on top. Flat low-poly shading comes from screen-space
// derivatives, so meshes need no normals and a mesh edited every frame costs one buffer update.
//
// Needs a current GL context (a Window's); draws into the current framebuffer at the engine's screen size.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"

class MeshRenderer;
struct UIRun;
struct UIGeometry;

class GlRenderer final : public Renderer {
public:
    GlRenderer();
    ~GlRenderer() override;
    // False when the shaders did not build (error() says why); render() then only clears.
    bool valid() const;
    const std::string& error() const;

    void render(Scene& scene) override;
    // While set, a frame whose screen interface covers the whole screen with an opaque plain rectangle (a
    // loading panel) draws nothing of the world under it, which could not show: the pixels are the same,
    // and the world's first drawing (its meshes' upload and the driver's compiling for its passes) waits
    // for a frame that needs it or for the flag to be cleared. The window sets it for its start.
    bool skipCoveredWorld = false;
    bool capture(const std::string& pngPath) override;

    // The frame audit's pictures: in place of the shaded frame, each pixel holds the id (24 bits, in the
    // red, green and blue bytes) of what shows there, 0 for nothing named. A mesh renderer is drawn with its
    // id as it stands in the frame (a silhouette where it shows through; left out when given 0 or when it is
    // see-through below half its opacity); then the world's texts and canvases and the screen's, each element
    // where it covers a pixel at least half (a glyph by its letter's shape), in the frame's order, given its
    // id from the element and its opacity. zoom above 1 shows the world that much smaller about the middle
    // of the screen (what lies past the screen's edges).
    struct IdPaint {
        std::function<uint32_t(const MeshRenderer&)> mesh;
        std::function<uint32_t(const UIRun&, float opacity)> ui;
        float zoom = 1.0f;
    };
    void renderIds(Scene& scene, const IdPaint& paint);
    // The interface's geometry of the last frame drawn (shaded or ids): each element's run of quads.
    const UIGeometry& screenGeometry() const;
    const UIGeometry& worldGeometry() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Reads the current framebuffer as an id picture (see GlRenderer::IdPaint), bottom row first.
std::vector<uint32_t> readIdPicture(glm::ivec2 size);
