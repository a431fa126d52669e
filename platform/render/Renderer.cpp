/*
 * Holds capture requests until a frame has been drawn, then writes them, or drops them when
 * nothing draws.
 */
#include "platform/render/Renderer.h"

#include <cstdio>

#include "platform/Engine.h"

void Renderer::writePendingCaptures() {
    std::vector<std::string> paths;
    // The swap empties the queue before any writing, so a path that fails is reported once and not
    // retried.
    paths.swap(pendingCaptures_);
    for (const std::string& p : paths)
        if (!capture(p)) std::fprintf(stderr, "capture: cannot write %s\n", p.c_str());
}

void NullRenderer::render(Scene&) {
    ++frames_;
    pendingCaptures_.clear();  // nothing was drawn, so there is nothing to save
}

bool captureScreenshot(const std::string& pngPath) {
    Engine* e = Engine::current();
    if (!e || !e->renderer) return false;
    e->renderer->requestCapture(pngPath);
    return true;
}
