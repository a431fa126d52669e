// The frame loop (runFrame) and the engine's process-wide state.
#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>

#include "platform/Data.h"
#include "platform/StartupTrace.h"
#include "platform/Tween.h"
#include "platform/render/Renderer.h"

Engine* Engine::current_ = nullptr;

Engine::Engine() : tweens_(std::make_unique<TweenList>()) {
    assert(!current_ && "one Engine at a time");
    current_ = this;
    SequenceScheduler::instance().time = 0;
    SequenceScheduler::instance().frame = 0;
    sounds.setClock([] { return Engine::get().time.unscaledTime; });
}

Engine::~Engine() {
    scene_.reset();
    tweens_->clear();
    delayed_.clear();
    current_ = nullptr;
}

Engine& Engine::get() {
    assert(current_ && "no Engine");
    return *current_;
}

void Engine::unloadScene() {
    scene_.reset();
    delayed_.clear();
}

bool Engine::loadSceneNow(std::string name, DataReport* report) {
    DataReport local;
    DataReport& r = report ? *report : local;
    std::string file = "scenes/" + name + ".json";
    const nlohmann::json* j = data->sceneJson(file, r);
    if (!j) {
        if (!report) std::fprintf(stderr, "%s", r.text().c_str());
        return false;
    }
    return loadSceneFromJson(name, *j, file, report);
}

bool Engine::loadSceneFromJson(const std::string& name, const nlohmann::json& j, const std::string& file,
                               DataReport* report) {
    DataReport local;
    DataReport& r = report ? *report : local;
    // The old scene goes first: its managers' static handles read null before the new ones are made. The
    // name is kept first, since a caller reloading the scene may pass the old scene's own name.
    auto t0 = std::chrono::steady_clock::now();
    std::string sceneName = name;
    unloadScene();
    scene_ = std::make_unique<Scene>(std::move(sceneName));
    ++sceneSerial_;
    bool ok = data->buildScene(*scene_, j, file, r);
    scene_->runSystemsSceneLoaded();  // the navigation mesh is baked here, under the loading screen
    // The scene's own heavy building (the level's town), here in the load rather than in the first frame.
    if (ok) scene_->runSceneLoadedHooks();
    lastSceneLoadMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (startupTrace::enabled()) startupTrace::mark("scene " + scene_->name() + " built");
    if (!ok && !report) std::fprintf(stderr, "%s", r.text().c_str());
    if (onSceneLoaded) onSceneLoaded(*scene_);
    return ok;
}

void Engine::invokeLater(Component* c, const std::string& method, double delay) {
    delayed_.push_back({Ref<Component>(c), method, time.time + delay});
}

void Engine::cancelInvokes(Component* c) {
    for (auto& d : delayed_)
        if (d.target.get() == c) d.target.reset();
}

// Events are taken in the order they came, and a frame takes them only as far as its one pointer state can
// tell them apart: it ends at a second press or release (so a release and a new press in one frame are
// both seen, one frame each) and at a move after a press (so the press frame reports where the finger went
// down, not where it had moved to). What a frame does not take waits at the front of the queue for the
// next one; every frame takes at least one event, so a burst drains one transition per frame.
void Engine::applyInput() {
    input.pointerDown = false;
    input.pointerUp = false;
    input.keys.clear();
    size_t taken = 0;
    for (; taken < inputQueue_.size(); ++taken) {
        const InputEvent& e = inputQueue_[taken];
        const bool changed = input.pointerDown || input.pointerUp;
        if (changed && e.kind != InputEvent::Key &&
            (e.kind != InputEvent::PointerMove || input.pointerDown))
            break;
        switch (e.kind) {
            case InputEvent::PointerDown:
                input.pointer = e.position;
                if (!input.pointerHeld) input.pointerDown = true;
                input.pointerHeld = true;
                break;
            case InputEvent::PointerMove: input.pointer = e.position; break;
            case InputEvent::PointerUp:
                input.pointer = e.position;
                if (input.pointerHeld) input.pointerUp = true;
                input.pointerHeld = false;
                break;
            case InputEvent::Key: input.keys.insert(e.key); break;
        }
    }
    inputQueue_.erase(inputQueue_.begin(), inputQueue_.begin() + std::ptrdiff_t(taken));
    carriedInput_ = inputQueue_.size();
}

namespace {
using Clock = std::chrono::steady_clock;
struct PhaseTimer {
    bool on;
    Clock::time_point t0;
    explicit PhaseTimer(bool timing) : on(timing) { if (on) t0 = Clock::now(); }
    void lap(double& slot) {
        if (!on) return;
        auto t1 = Clock::now();
        slot = std::chrono::duration<double, std::nano>(t1 - t0).count();
        t0 = t1;
    }
};
}  // namespace

void Engine::runFrame(float realDeltaSeconds) {
    PhaseTimer timer(measurePhases);
    PhaseTimes& pt = lastPhaseTimes;

    // 1. Input: this frame's pointer button 0 down / held / up, its position, and the keys pressed.
    applyInput();
    timer.lap(pt.input);

    // 2. Time: the real frame time, clamped so one long frame cannot fling the game forward, times the scale.
    //    Paused by the inspector, only a step lets time through.
    float real = realDeltaSeconds * time.realTimeScale;
    if (time.paused) {
        real = time.pendingSteps > 0 ? TimeState::kStepSeconds : 0.0f;
        time.pendingSteps = std::max(0, time.pendingSteps - 1);
    }
    time.unscaledDeltaTime = std::clamp(real, 0.0f, time.maximumDeltaTime);
    time.deltaTime = time.unscaledDeltaTime * time.timeScale;
    time.time += time.deltaTime;
    time.unscaledTime += time.unscaledDeltaTime;
    time.frameCount += 1;
    SequenceScheduler& sched = SequenceScheduler::instance();
    sched.time = time.time;
    sched.frame = time.frameCount;

    Scene* s = scene_.get();
    if (s) {
        // 3. First-frame hooks of components created before this frame, in creation order.
        s->runFirstFrameHooks(time.frameCount);
        timer.lap(pt.firstFrame);

        // 4. Physics at a fixed 0.02 s while the accumulator allows: physics-step hooks, the world's step,
        //    then trigger and collision callbacks (the physics system delivers them after its step).
        time.physicsAccumulator += time.deltaTime;
        float frameDelta = time.deltaTime;
        time.inPhysicsStep = true;
        time.deltaTime = time.fixedDeltaTime;
        int steps = 0;
        while (time.physicsAccumulator >= time.fixedDeltaTime - 1e-6f && steps < 8) {
            time.physicsAccumulator -= time.fixedDeltaTime;
            s->runPhysicsStep(time.fixedDeltaTime);
            ++steps;
        }
        if (steps == 8) time.physicsAccumulator = 0;  // the world cannot keep up: drop the backlog
        time.inPhysicsStep = false;
        time.deltaTime = frameDelta;
        timer.lap(pt.physics);

        // 5. Per-frame hooks, in creation order.
        s->runFrameHooks();
        timer.lap(pt.frame);

        // 6. Sequences that are due resume; delayed calls that are due run; tweens advance.
        sched.resumeDue();
        for (size_t i = 0; i < delayed_.size(); ++i) {
            if (time.time + 1e-9 < delayed_[i].due || !delayed_[i].target) continue;
            Component* c = delayed_[i].target.get();
            std::string method = delayed_[i].method;
            delayed_[i].target.reset();
            if (!c->destroyRequested()) c->callMethod(method);
        }
        std::erase_if(delayed_, [](const DelayedCall& d) { return !d.target; });
        tweens_->advance(time.deltaTime);
        timer.lap(pt.sequences);

        // 7. The scene systems that follow the sequences (navigation agents take their step), then the
        //    after-all-per-frame hooks (the carried stack's follow), then the systems that read final poses,
        //    in their fixed ranks: the camera rig places the main camera, then the UI lays out and turns this
        //    frame's press and release into button presses and clicks. So a click's handlers run here, after
        //    every per-frame hook has already seen the same press or release (the joystick, for one, sees a
        //    press that lands on a button; handlers that must not, ask the UI whether the pointer is over it).
        s->runSystemsAfterSequences();
        s->runAfterFrameHooks();
        timer.lap(pt.after);

        // 8. Render, when there is a renderer (none headless): the scene, world texts and UI as they now
        //    stand, before anything of this frame is destroyed or a requested scene replaces this one.
        if (renderer) renderer->render(*s);
        timer.lap(pt.render);

        // 9. Deferred destruction, then a requested scene load takes effect.
        s->flushDestroyed(time.time);
        timer.lap(pt.destroy);
    }
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        loadSceneNow(name);
    }
}

// The draws are ours, not the standard library's: its distributions are allowed to turn the same generator
// output into different numbers on different platforms, and a seed must mean the same town everywhere.
uint32_t Random::below(std::mt19937& g, uint32_t n) {
    if (n == 0) return 0;
    // A 32-bit draw scaled to [0, n) by a 64-bit multiply; the few low products that would make some values
    // one draw likelier than others are drawn again.
    const uint32_t reject = uint32_t(0u - n) % n;  // 2^32 mod n
    for (;;) {
        const uint64_t m = uint64_t(g()) * n;
        if (uint32_t(m) >= reject) return uint32_t(m >> 32);
    }
}

float Random::unit(std::mt19937& g) {
    // Closed range: one of 2^24 + 1 evenly spaced values from 0 to 1, both ends included.
    return float(below(g, (1u << 24) + 1u)) / float(1u << 24);
}

float Random::Range(float a, float b) {
    if (b < a) std::swap(a, b);
    return a + (b - a) * unit(Engine::get().random);
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const uint32_t span = uint32_t(int64_t(b) - int64_t(a));
    return int(int64_t(a) + int64_t(below(Engine::get().random, span)));
}

void Random::seed(uint32_t s) { Engine::get().random.seed(s); }

GameObject* Instantiate(const TemplateRef& t, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    Engine& e = Engine::get();
    if (!t || !e.scene()) return nullptr;
    return e.data->instantiate(*e.scene(), *t.ptr, &position, &rotation, parent);
}

GameObject* Instantiate(const TemplateRef& t, Transform* parent) {
    Engine& e = Engine::get();
    if (!t || !e.scene()) return nullptr;
    return e.data->instantiate(*e.scene(), *t.ptr, nullptr, nullptr, parent);
}
