// PNG capture of the current frame, and the command-line "render this scene once to a file".
#pragma once
#include <glm/glm.hpp>
#include <string>

class Engine;
class Window;

// Reads the current framebuffer (size in pixels) and writes it top row first as an RGBA PNG.
bool writeFramebufferPng(const std::string& path, glm::ivec2 size, std::string* error = nullptr);

// Opens a hidden window of `size` pixels with its GL context, on SDL's offscreen driver unless the caller
// chose a video driver: what a frame drawn with no display needs.
bool openOffscreenWindow(Window& window, glm::ivec2 size, std::string* error = nullptr);

// Renders one frame of the engine's current scene offscreen (SDL's offscreen driver when no window is
// open) at `size` pixels and saves it. The camera rig and the UI layout run first so the picture is what
// the player would see. False with `error` filled when no GL context can be had or the file cannot be
// written.
bool renderSceneToPng(Engine& engine, const std::string& path, glm::ivec2 size = {540, 960},
                      std::string* error = nullptr);
