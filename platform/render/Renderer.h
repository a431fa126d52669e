// Renderer: what each frame is drawn with, in the frame's render phase (Engine::runFrame calls render()
// once the camera rig has placed the main camera and the UI is laid out). The engine holds a Renderer*
// (null or a NullRenderer when headless); GlRenderer (GlRenderer.h) is the OpenGL ES 3.0 one.
//
//   engine.renderer = &renderer;
//   engine.runFrame(dt);   // draws
//   window.swap();
//
// Screen captures: capture() saves the frame drawn last (call it before the swap); requestCapture()
// saves the next frame once it is drawn, which is what game code asks for mid-frame (screenshots).
#pragma once
#include <string>
#include <vector>

class Scene;

struct FrameStats {
    int drawCalls = 0;
    int instances = 0;   // mesh instances drawn
    int culled = 0;      // mesh instances outside the view
    int triangles = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void render(Scene& scene) = 0;
    virtual bool capture(const std::string& pngPath) = 0;
    void requestCapture(const std::string& pngPath) { pendingCaptures_.push_back(pngPath); }
    const FrameStats& stats() const { return stats_; }

protected:
    // Writes the captures asked for during the frame; the end of render() calls it.
    void writePendingCaptures();
    FrameStats stats_;
    std::vector<std::string> pendingCaptures_;
};

// Draws nothing: headless runs, tests and benchmarks of the game logic.
class NullRenderer final : public Renderer {
public:
    void render(Scene&) override;
    bool capture(const std::string&) override { return false; }
    int frames() const { return frames_; }

private:
    int frames_ = 0;
};

// Asks the engine's renderer for a capture of the next frame to a PNG file; false when headless.
bool captureScreenshot(const std::string& pngPath);
