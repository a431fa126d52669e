// The one translation unit that holds stb_image_write's implementation.
#include "platform/render/Capture.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/Engine.h"
#include "platform/WholeFile.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Window.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// A size with a zero or negative side returns false and leaves `error` untouched; later failures
// fill it.
bool writeFramebufferPng(const std::string& path, glm::ivec2 size, std::string* error) {
    if (size.x <= 0 || size.y <= 0) return false;
    size_t row = size_t(size.x) * 4;
    std::vector<unsigned char> px(row * size_t(size.y)), flipped(px.size());
    // Rows are packed with no padding, matching `row`. Under an alignment of 8, a 5-pixel row of
    // 20 bytes would be padded to 24 and overrun `px`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows run bottom-up; PNG's top-down. The frame is opaque whatever the blending left in alpha.
    for (int y = 0; y < size.y; ++y) {
        // With three rows, output row 0 copies GL row 2, and row 2 copies GL row 0.
        std::copy_n(&px[size_t(size.y - 1 - y) * row], row, &flipped[size_t(y) * row]);
        for (size_t x = 3; x < row; x += 4) flipped[size_t(y) * row + x] = 255;
    }
    std::string png;
    // Appending keeps the result whole however many pieces the encoder delivers.
    auto append = [](void* to, void* data, int n) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size_t(n)); };
    if (!stbi_write_png_to_func(append, &png, size.x, size.y, 4, flipped.data(), int(row))) {
        if (error) *error = "cannot encode the picture";
        return false;
    }
    std::string why;
    // The picture is encoded in memory first, so an encoding failure never touches the file at
    // `path`.
    if (writeWholeFile(path, png, &why)) return true;
    if (error) *error = "cannot write " + path + " (" + why + ")";
    return false;
}

bool openOffscreenWindow(Window& window, glm::ivec2 size, std::string* error) {
    // No display is needed: unless the caller chose a video driver, render offscreen.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    WindowOptions o;
    o.width = size.x;
    o.height = size.y;
    o.hidden = true;
    o.vsync = false;
    o.resizable = false;
    return window.open(o, error);
}

bool renderSceneToPng(Engine& engine, const std::string& path, glm::ivec2 size, std::string* error) {
    Scene* scene = engine.scene();
    if (!scene) {
        if (error) *error = "no scene is loaded";
        return false;
    }
    glm::ivec2 oldScreen = engine.screen;
    Window window;
    if (!openOffscreenWindow(window, size, error)) {
        engine.screen = oldScreen;
        return false;
    }
    // The drawable size can differ from the requested one, so layout, drawing and readback all use
    // what the window really has.
    engine.screen = window.drawableSize();
    bool ok = false;
    {
        // The inner block ends the renderer's life while the window, and so its GL context, still
        // exists.
        GlRenderer renderer;
        if (!renderer.valid()) {
            if (error) *error = "shaders: " + renderer.error();
        } else {
            // The rig must place the camera before the draw; a frame time of zero adds no time to
            // a blend.
            scene->system<CameraRig>().update(0.0f);
            renderer.render(*scene);
            ok = writeFramebufferPng(path, engine.screen, error);
        }
    }
    engine.screen = oldScreen;
    return ok;
}
