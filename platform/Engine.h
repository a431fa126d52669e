// Engine: the process-wide state a running game reads (time, input, random source, store, outside
// services, types and data) and the frame loop that drives the scene. One Engine exists at a time; tests
// make their own.
#pragma once
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Sound.h"

class Store;
class Haptics;
class Publisher;
class Analytics;
class DataLibrary;
class Renderer;

struct TimeState {
    float deltaTime = 0;             // scaled; during physics-step hooks the fixed step
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 0.1f;   // a long real frame (a hitch, a debugger) counts as this much
    double time = 0;                 // scaled seconds since the engine started
    double unscaledTime = 0;
    uint64_t frameCount = 0;
    int targetFrameRate = 60;
    bool inPhysicsStep = false;
    float physicsAccumulator = 0;
    // The inspector's hold on time; tests and scenarios never touch it. Paused, no time passes (the frame
    // still runs, as under the game's own pause) except in a step, one fixed frame; `realTimeScale` slows
    // or speeds the real time that each frame is given.
    bool paused = false;
    int pendingSteps = 0;
    float realTimeScale = 1;
    static constexpr float kStepSeconds = 1.0f / 60.0f;
};

struct InputState {
    bool pointerDown = false;  // went down this frame
    bool pointerHeld = false;
    bool pointerUp = false;    // went up this frame
    glm::vec2 pointer{0, 0};   // pixels, origin bottom-left, y up
    std::set<std::string> keys;  // pressed this frame: "A".."Z", "Space", "Escape"...
};

// Input reaches the engine as events, taken in order at the start of the next frames (see applyInput).
struct InputEvent {
    enum Kind { PointerDown, PointerMove, PointerUp, Key } kind;
    glm::vec2 position{0, 0};
    std::string key;
};

class Engine {
public:
    Engine();
    ~Engine();
    static Engine& get();
    static Engine* current() { return current_; }

    TimeState time;
    InputState input;
    std::mt19937 random{1};
    ComponentRegistry registry;
    std::unique_ptr<DataLibrary> data;

    // Outside services and the store; the app or the test decides which implementations.
    Store* store = nullptr;
    Haptics* haptics = nullptr;
    Publisher* publisher = nullptr;
    Analytics* analytics = nullptr;
    SoundBoard sounds;  // effects and music go through it to the sound service it is connected to
    Renderer* renderer = nullptr;  // null when headless
    glm::ivec2 screen{1080, 1920};

    // Scenes
    Scene* scene() const { return scene_.get(); }
    // Takes effect after the current frame.
    void requestSceneLoad(const std::string& name) { pendingScene_ = name; }
    const std::string& pendingScene() const { return pendingScene_; }
    // Replaces the scene now (start-up, tests). Returns false with the report filled on bad data.
    // The name is taken by value: a caller may pass the name of the scene this very load destroys.
    bool loadSceneNow(std::string name, DataReport* report = nullptr);
    bool loadSceneFromJson(const std::string& name, const nlohmann::json& j, const std::string& file,
                           DataReport* report = nullptr);
    void unloadScene();
    // Counts the scenes loaded so far (1 after the first): a new number means a new scene, even where the
    // new one happens to sit at the old one's address.
    uint64_t sceneSerial() const { return sceneSerial_; }
    // Called after each scene load (the store checkpoints there).
    std::function<void(Scene&)> onSceneLoaded;
    // The player asks for a recording of the play so far (the pause menu's "Save replay"); set by a run
    // that records (a window, a page), else nothing happens.
    std::function<void()> onSaveReplay;
    // How long the last scene load took (building the scene from its data).
    double lastSceneLoadMs() const { return lastSceneLoadMs_; }

    // One frame of the loop, with the real time that passed.
    void runFrame(float realDeltaSeconds);
    void queueInput(const InputEvent& e) { inputQueue_.push_back(e); }
    const std::vector<InputEvent>& pendingInput() const { return inputQueue_; }
    // How many of the pending events the last frame left for the next one (they were queued before it);
    // a recording keeps only the events after them, so a replay queues each event once.
    size_t carriedInput() const { return carriedInput_; }

    // Delayed calls by name.
    void invokeLater(Component* c, const std::string& method, double delay);
    void cancelInvokes(Component* c);
    size_t delayedCallCount() const { return delayed_.size(); }  // for the soak report: none may pile up

    // Tweens advance here (see Tween.h); the list lives in the engine so tweens outlive nothing they touch.
    class TweenList& tweens() { return *tweens_; }

    // Phase timing for benchmarks: nanoseconds spent in each phase of the last frame.
    struct PhaseTimes { double input, firstFrame, physics, frame, sequences, after, render, destroy; };
    PhaseTimes lastPhaseTimes{};
    bool measurePhases = false;

private:
    double lastSceneLoadMs_ = 0;
    void applyInput();
    static Engine* current_;
    std::unique_ptr<Scene> scene_;
    std::string pendingScene_;
    uint64_t sceneSerial_ = 0;
    std::vector<InputEvent> inputQueue_;
    size_t carriedInput_ = 0;
    struct DelayedCall { Ref<Component> target; std::string method; double due; };
    std::vector<DelayedCall> delayed_;
    std::unique_ptr<class TweenList> tweens_;
};

// Facades the game reads, so components stay short.
namespace Time {
inline float deltaTime() { return Engine::get().time.deltaTime; }
inline float unscaledDeltaTime() { return Engine::get().time.unscaledDeltaTime; }
inline float timeScale() { return Engine::get().time.timeScale; }
inline void setTimeScale(float s) { Engine::get().time.timeScale = s < 0 ? 0 : s; }
inline double time() { return Engine::get().time.time; }
inline float fixedDeltaTime() { return Engine::get().time.fixedDeltaTime; }
inline uint64_t frameCount() { return Engine::get().time.frameCount; }
inline void setTargetFrameRate(int fps) { Engine::get().time.targetFrameRate = fps; }
inline bool paused() { return Engine::get().time.paused; }
inline void setPaused(bool p) { Engine::get().time.paused = p; Engine::get().time.pendingSteps = 0; }
inline void stepFrame() { Engine::get().time.pendingSteps += 1; }  // while paused
inline float realTimeScale() { return Engine::get().time.realTimeScale; }
inline void setRealTimeScale(float s) { Engine::get().time.realTimeScale = s < 0 ? 0 : s; }
}  // namespace Time

namespace Input {
inline bool GetMouseButtonDown(int button) { return button == 0 && Engine::get().input.pointerDown; }
inline bool GetMouseButton(int button) { return button == 0 && Engine::get().input.pointerHeld; }
inline bool GetMouseButtonUp(int button) { return button == 0 && Engine::get().input.pointerUp; }
inline glm::vec2 mousePosition() { return Engine::get().input.pointer; }
inline bool GetKeyDown(const std::string& key) { return Engine::get().input.keys.count(key) > 0; }
}  // namespace Input

namespace Random {
// A float in the closed range [a, b].
float Range(float a, float b);
// A whole number in [a, b) (b exclusive); a when b <= a.
int Range(int a, int b);
void seed(uint32_t s);
// The draws behind them, on any generator: a whole number in [0, n) (0 when n is 0), every value equally
// likely; and a float in [0, 1]. The same generator state gives the same numbers on every platform.
uint32_t below(std::mt19937& g, uint32_t n);
float unit(std::mt19937& g);
}  // namespace Random

namespace Screen {
inline int width() { return Engine::get().screen.x; }
inline int height() { return Engine::get().screen.y; }
}  // namespace Screen

// Instantiates a template at a position and rotation, with or without a parent. Its components are created
// at once (for active objects); the caller may set fields before their first-frame hooks run.
GameObject* Instantiate(const TemplateRef& t, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const TemplateRef& t, Transform* parent = nullptr);
