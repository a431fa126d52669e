/*
 * Opens an SDL window with an OpenGL ES 3.0 context and turns SDL's event queue into engine input.
 * Each pumpEvents drains the queue through the translator, which collects pointer and key events
 * in a list and reports window and application changes as return values that pumpEvents passes to
 * the callbacks. The list reaches the engine after the queue is empty, so callbacks run before the
 * engine has that batch's input. The translator lets one source at a time, mouse or finger, own
 * the pointer, from its press to its release or to a loss of focus. open() must succeed before
 * there is anything to pump or swap, and close() undoes a full or a partial open.
 */
#include "platform/render/Window.h"

#include <cstdio>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace {
// On a 540 x 960 window with a 1080 x 1920 drawable both scales are 2, so the mouse at (270, 0),
// the top row, becomes (540, 1919). A window side of zero falls back to a scale of 1 rather than
// dividing by it.
glm::vec2 mousePixel(int x, int y, glm::ivec2 window, glm::ivec2 drawable) {
    // SDL's mouse is in window units with y down; the engine wants drawable pixels with y up.
    float sx = window.x > 0 ? float(drawable.x) / float(window.x) : 1.0f;
    float sy = window.y > 0 ? float(drawable.y) / float(window.y) : 1.0f;
    return {float(x) * sx, float(drawable.y - 1) - float(y) * sy};
}

// SDL gives touches as fractions of the window with y down, so the window's own size is not
// needed: (0.5, 0.25) on 1080 x 1920 becomes (539.5, 1439.25).
glm::vec2 fingerPixel(float x, float y, glm::ivec2 drawable) {
    return {x * float(drawable.x - 1), (1.0f - y) * float(drawable.y - 1)};
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// InputTranslator
std::string InputTranslator::keyName(SDL_Keycode k) {
    // SDL's letter keycodes are the lower-case characters, so the offset from SDLK_a turns 'c'
    // into "C". Letters and digits are settled here, the rest take SDL's own name.
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, char('A' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, char('0' + (k - SDLK_0)));
    const char* n = SDL_GetKeyName(k);
    return n ? n : "";
}

// The events that lead here carry no position, so the release is sent at the last known one. With
// the owner cleared, the real button or finger release that may still arrive matches nobody and is
// not sent a second time.
void InputTranslator::release(std::vector<InputEvent>& out) {
    if (owner_ == Owner::None) return;
    owner_ = Owner::None;
    out.push_back({InputEvent::PointerUp, last_, {}});
}

// Appends to `out` without clearing it, so one list can gather a whole drain. The return value
// carries what is not input; None also covers events that were dropped.
InputTranslator::AppEvent InputTranslator::translate(const SDL_Event& e, glm::ivec2 window, glm::ivec2 drawable,
                                                     std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (e.button.which == SDL_TOUCH_MOUSEID && touchAvailable_) break;  // a touch's copy
            glm::vec2 p = mousePixel(e.button.x, e.button.y, window, drawable);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // A press while something already holds the pointer is dropped, so each
                // PointerDown in the stream is closed before the next begins.
                if (owner_ != Owner::None) break;
                owner_ = Owner::Mouse;
                last_ = p;
                out.push_back({InputEvent::PointerDown, p, {}});
            } else if (owner_ == Owner::Mouse) {
                owner_ = Owner::None;
                last_ = p;
                out.push_back({InputEvent::PointerUp, p, {}});
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID && touchAvailable_) break;
            // Mouse moves pass with no button held, which gives the game hovering, but they must
            // not drag the pointer away from a finger that holds it.
            if (owner_ == Owner::Finger) break;
            last_ = mousePixel(e.motion.x, e.motion.y, window, drawable);
            out.push_back({InputEvent::PointerMove, last_, {}});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // a mouse press dressed up as a touch
            // The first real touch proves there is a touch screen, even when none was counted at
            // opening; from here on the mouse copies are dropped.
            touchAvailable_ = true;
            glm::vec2 p = fingerPixel(e.tfinger.x, e.tfinger.y, drawable);
            if (e.type == SDL_FINGERDOWN) {
                if (owner_ != Owner::None) break;  // one finger steers; the others are ignored
                owner_ = Owner::Finger;
                finger_ = e.tfinger.fingerId;
                last_ = p;
                out.push_back({InputEvent::PointerDown, p, {}});
            } else if (owner_ == Owner::Finger && e.tfinger.fingerId == finger_) {
                last_ = p;
                if (e.type == SDL_FINGERUP) owner_ = Owner::None;
                out.push_back({e.type == SDL_FINGERUP ? InputEvent::PointerUp : InputEvent::PointerMove, p, {}});
            }
            break;
        }
        case SDL_KEYDOWN:
            // Holding a key down yields one Key event, and letting it go yields none.
            if (e.key.repeat) break;
            out.push_back({InputEvent::Key, {0, 0}, keyName(e.key.keysym.sym)});
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Losing focus, minimizing and going to the background each end a held press
                // first, because the matching release may never be delivered to this window.
                case SDL_WINDOWEVENT_FOCUS_LOST: release(out); return AppEvent::FocusLost;
                case SDL_WINDOWEVENT_FOCUS_GAINED: return AppEvent::FocusGained;
                case SDL_WINDOWEVENT_MINIMIZED: release(out); return AppEvent::EnterBackground;
                case SDL_WINDOWEVENT_RESTORED: return AppEvent::EnterForeground;
                case SDL_WINDOWEVENT_SIZE_CHANGED: return AppEvent::Resized;
                case SDL_WINDOWEVENT_CLOSE: return AppEvent::Quit;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: release(out); return AppEvent::EnterBackground;
        case SDL_APP_DIDENTERFOREGROUND: return AppEvent::EnterForeground;
        case SDL_QUIT:
        case SDL_APP_TERMINATING: return AppEvent::Quit;
        default: break;
    }
    return AppEvent::None;
}

// ---------------------------------------------------------------------------------------------------------
// Window
Window::~Window() { close(); }

bool Window::open(const WindowOptions& o, std::string* error) {
    // The message is built before close(), since the SDL calls in there could replace the error
    // text. close() then frees whatever the steps so far had created.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        close();
        return false;
    };
#ifdef __EMSCRIPTEN__
    // A page reports no touch device until the first touch, and SDL's mouse copy of it then arrives
    // before the touch itself while the copy of the release is lost: touches come as touches only.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL_Init");
    // Set only after the start succeeded, so that close() does not shut down subsystems this
    // window never started.
    videoInit_ = true;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // marks where the ground shows (ground-only marks)
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.resizable ? SDL_WINDOW_RESIZABLE : 0;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                               flags);
    if (!window_) return fail("SDL_CreateWindow");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail("SDL_GL_CreateContext");
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    input_.setTouchAvailable(SDL_GetNumTouchDevices() > 0);
    // A window opened again after a quit must pump afresh; otherwise pumpEvents would return false
    // from its first call.
    quit_ = false;
#ifdef __EMSCRIPTEN__
    // A hidden page gets no more frames, so going to the background is handled as the page hides, not
    // in a later frame's events.
    emscripten_set_visibilitychange_callback(this, false, [](int, const EmscriptenVisibilityChangeEvent* e, void* self) -> EM_BOOL {
        // The callback is a plain function without captures, so the window travels as the user
        // data. That pointer must not outlive the window, which is why close() takes the callback
        // off.
        Window& w = *static_cast<Window*>(self);
        if (e->hidden && w.onEnterBackground) w.onEnterBackground();
        if (!e->hidden && w.onEnterForeground) w.onEnterForeground();
        return false;
    });
#endif
    // Gives an existing engine its pixel size now, so a frame run before the first pumpEvents
    // already has the right screen.
    if (Engine* e = Engine::current()) e->screen = drawableSize();
    return true;
}

// Works on a window that is half open, already closed or never opened: each handle is checked,
// then nulled. The context goes before the window it was made for, and the subsystems go last.
void Window::close() {
#ifdef __EMSCRIPTEN__
    emscripten_set_visibilitychange_callback(nullptr, false, nullptr);
#endif
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoInit_ = false;
}

void Window::show() {
    if (window_) SDL_ShowWindow(window_);
}

void Window::makeCurrent() {
    if (window_) SDL_GL_MakeCurrent(window_, context_);
}

// Returns (0, 0) without a window. On a high-DPI display this is larger than windowSize(), and the
// ratio of the two is what scales the mouse.
glm::ivec2 Window::drawableSize() const {
    glm::ivec2 s(0);
    if (window_) SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
    return s;
}

glm::ivec2 Window::windowSize() const {
    glm::ivec2 s(0);
    if (window_) SDL_GetWindowSize(window_, &s.x, &s.y);
    return s;
}

bool Window::pumpEvents(Engine& engine) {
    std::vector<InputEvent> events;
    SDL_Event e;
    glm::ivec2 win = windowSize(), drawable = drawableSize();
    while (SDL_PollEvent(&e)) {
        // The filter is not asked about SDL_QUIT, so it cannot keep the application from quitting.
        // An event it takes never reaches the translator, so it changes no pointer state either.
        if (eventFilter && e.type != SDL_QUIT && eventFilter(e)) continue;
        switch (input_.translate(e, win, drawable, events)) {
            case InputTranslator::AppEvent::FocusLost: if (onFocusChanged) onFocusChanged(false); break;
            case InputTranslator::AppEvent::FocusGained: if (onFocusChanged) onFocusChanged(true); break;
            case InputTranslator::AppEvent::EnterBackground: if (onEnterBackground) onEnterBackground(); break;
            case InputTranslator::AppEvent::EnterForeground: if (onEnterForeground) onEnterForeground(); break;
            case InputTranslator::AppEvent::Resized:
                // Events later in the same drain must be scaled by the new size, and the engine is
                // given that size at the end.
                win = windowSize();
                drawable = drawableSize();
                break;
            case InputTranslator::AppEvent::Quit:
                // Closing the last window makes SDL send both a close event and SDL_QUIT, so the
                // flag keeps onQuit to one call. It stays set until the next open().
                if (!quit_ && onQuit) onQuit();
                quit_ = true;
                break;
            case InputTranslator::AppEvent::None: break;
        }
    }
    for (const InputEvent& ie : events) engine.queueInput(ie);
    engine.screen = drawable;
    return !quit_;
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}
