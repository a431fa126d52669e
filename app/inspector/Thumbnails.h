// Thumbnails: the palette's small pictures. Each template is drawn by the game's own renderer, seen from
// above at a three-quarter angle, into a texture of its own, and kept until the template's text changes (a
// save or a live reload gives it a new text and it is drawn again). Only what shows is drawn: the
// template's meshes, copied into a scene of their own, so nothing of the template runs (no site, no junk,
// no physics) and the game's scene is not touched.
//
//   Thumbnails thumbs(data, renderer);
//   unsigned id = thumbs.texture("templates/town/bench_mint.json");   // 0: nothing to show (yet)
//   ImGui::Image(ImTextureID(intptr_t(id)), size, {0, 1}, {1, 0});  // the picture is bottom row first
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DataLibrary;
class Renderer;
struct Template;

class Thumbnails {
public:
    static constexpr int kSize = 64;  // pixels each way
    Thumbnails(DataLibrary& data, Renderer& renderer);
    ~Thumbnails();
    Thumbnails(const Thumbnails&) = delete;
    Thumbnails& operator=(const Thumbnails&) = delete;

    // The picture's texture, drawn now if it is not kept yet and this frame may still draw one (at most
    // `perFrame` a frame, so a palette opening never holds the window up); 0 when it is not drawn yet or the
    // template shows nothing. Call nextFrame() once a frame.
    unsigned texture(const std::string& templatePath);
    void nextFrame() { drawnThisFrame_ = 0; }
    int perFrame = 2;

    // The picture drawn now, RGBA bottom row first (kSize x kSize); false when the template does not load or
    // holds no mesh that shows.
    bool draw(const std::string& templatePath, std::vector<uint8_t>& rgba);
    size_t kept() const { return kept_.size(); }

private:
    // Draws into `texture` (made when 0); false when there is nothing to show.
    bool drawInto(const std::string& templatePath, unsigned& texture);

    DataLibrary& data_;
    Renderer& renderer_;
    struct Kept {
        uint64_t from = 0;           // the hash of the template's text it was drawn from
        unsigned texture = 0;        // 0: nothing to show
    };
    std::map<std::string, Kept> kept_;
    unsigned framebuffer_ = 0, depth_ = 0;
    int drawnThisFrame_ = 0;
};
