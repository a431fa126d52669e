// Window: the game's SDL2 window with an OpenGL ES 3.0 context, and the translation of SDL's events into
// the engine's input. Portrait 540 x 960 by default, resizable, high-DPI aware (the engine's screen size
// is the drawable size in pixels). Under SDL_VIDEODRIVER=offscreen it renders with no display at all.
//
//   Window window;
//   if (!window.open({}, &error)) ...
//   window.onFocusChanged = [&](bool focused) { ... pause ... };
//   window.onEnterBackground = [&] { store.checkpoint(); };
//   engine.renderer = &renderer;
//   while (window.pumpEvents(engine)) { engine.runFrame(dt); window.swap(); }  // the frame draws in its phase 8
//
// One pointer source: touch where the device has it, else the mouse. SDL also turns every touch into mouse
// events (and, when asked, mouse presses into touches); those copies are dropped so a tap counts once.
#pragma once
#include <SDL.h>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/Engine.h"

struct WindowOptions {
    std::string title = "Twofold Town";
    int width = 540;
    int height = 960;
    bool resizable = true;
    bool hidden = false;
    bool vsync = true;
};

// SDL events to engine input events. Pure: it needs no window, so tests feed it events of their own.
class InputTranslator {
public:
    enum class AppEvent { None, FocusLost, FocusGained, EnterBackground, EnterForeground, Resized, Quit };

    // Whether the device has a touch screen; with one, the mouse copies of touches are dropped.
    void setTouchAvailable(bool on) { touchAvailable_ = on; }
    // window: the window's size in SDL's units; drawable: its size in pixels.
    AppEvent translate(const SDL_Event& e, glm::ivec2 window, glm::ivec2 drawable, std::vector<InputEvent>& out);
    bool pointerHeld() const { return owner_ != Owner::None; }
    // Lets go of a held pointer (focus lost mid-drag) so the game does not see a finger stuck down.
    void release(std::vector<InputEvent>& out);

    // The engine's names for keys: "A".."Z", "0".."9", "Space", "Escape", "Return", "Left"...
    static std::string keyName(SDL_Keycode k);

private:
    enum class Owner { None, Mouse, Finger };
    Owner owner_ = Owner::None;
    SDL_FingerID finger_ = 0;
    bool touchAvailable_ = false;
    glm::vec2 last_{0, 0};
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(const WindowOptions& options, std::string* error = nullptr);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    // Shows a window opened hidden.
    void show();

    // Drains SDL's queue into the engine's input and keeps the engine's screen size current; false once
    // the player has asked to quit.
    bool pumpEvents(Engine& engine);
    void swap();
    void makeCurrent();
    glm::ivec2 drawableSize() const;
    glm::ivec2 windowSize() const;
    SDL_Window* sdlWindow() const { return window_; }

    std::function<void(bool focused)> onFocusChanged;  // pause on false
    std::function<void()> onEnterBackground;           // checkpoint the store
    std::function<void()> onEnterForeground;
    std::function<void()> onQuit;
    // Sees every SDL event first (the developer inspector); an event it returns true for is not the game's.
    std::function<bool(const SDL_Event&)> eventFilter;
    SDL_GLContext glContext() const { return context_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    InputTranslator input_;
    bool videoInit_ = false;
    bool quit_ = false;
};
