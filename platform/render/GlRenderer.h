// GlRenderer: the OpenGL ES 3.0 renderer (the same shaders serve phones and WebGL2 later).
//
// One frame: the UI layout; opaque meshes in instanced batches (one draw call per mesh and texture, any
// number of colours); the sky gradient behind them; soft blob shadows; see-through meshes; particles;
// world labels and world canvases; then the screen UI on top. Flat low-poly shading comes from screen-space
// derivatives, so meshes need no normals and a mesh edited every frame costs one buffer update.
//
// Needs a current GL context (a Window's); draws into the current framebuffer at the engine's screen size.
#pragma once
#include <memory>
#include <string>

#include "platform/render/Renderer.h"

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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
