/*
 * Lets a test drive the wired engine frame by frame. Input calls only queue events, and step()
 * runs the frames that take them in, so a press and release with no step between them wait for the
 * same frame. Loads report failure through their result, while at(), get() and set() throw.
 */
#include "app/Harness.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <stdexcept>

#include "platform/Data.h"

Harness::Harness(HarnessOptions o) : GameWiring(o.dataRoot), frameTime(o.frameTime) {
    engine.store = &store;
    engine.screen = o.screen;
    engine.random.seed(o.seed);
}

// The store is a member here and the engine sits in the base, so the store is destroyed first;
// unloading now lets the scene go while the store still exists.
Harness::~Harness() { engine.unloadScene(); }

bool Harness::loadScene(const std::string& name, DataReport* report) { return engine.loadSceneNow(name, report); }

GameObject& Harness::at(const std::string& path) const {
    if (GameObject* o = find(path)) return *o;
    throw std::runtime_error("no object at " + path + " in the scene");
}

std::string Harness::readableName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string readable = status == 0 && name ? name : type.name();
    // The demangled name is malloc'd, so it is freed once copied; freeing null is harmless.
    std::free(name);
    return readable;
}

bool Harness::loadSceneJson(const std::string& text, DataReport* report) {
    putFile("scenes/inline.json", text);
    return engine.loadSceneNow("inline", report);
}

void Harness::step(int frames) {
    for (int i = 0; i < frames; ++i) engine.runFrame(frameTime);
}

// Rounds to the nearest frame: at 1/60, 0.1 s runs 6 frames and 0.005 s none.
void Harness::stepSeconds(double seconds) {
    // Whole frames of game time at the current time scale, like a player waiting that long.
    int frames = int(seconds / frameTime + 0.5);
    step(frames);
}

void Harness::pointerDown(float x, float y) { engine.queueInput({InputEvent::PointerDown, {x, y}}); }
void Harness::pointerMove(float x, float y) { engine.queueInput({InputEvent::PointerMove, {x, y}}); }
void Harness::pointerUp(float x, float y) { engine.queueInput({InputEvent::PointerUp, {x, y}}); }
void Harness::key(const std::string& name) { engine.queueInput({InputEvent::Key, {0, 0}, name}); }

void Harness::drag(glm::vec2 from, glm::vec2 to, double seconds) {
    pointerDown(from.x, from.y);
    step();
    int frames = std::max(1, int(seconds / frameTime + 0.5));
    // Counting from 1 puts the last move at the end point. With the press and release frames, a
    // 0.1 s drag at 1/60 takes 8 frames.
    for (int i = 1; i <= frames; ++i) {
        glm::vec2 p = from + (to - from) * (float(i) / float(frames));
        pointerMove(p.x, p.y);
        step();
    }
    pointerUp(to.x, to.y);
    step();
}

nlohmann::json Harness::get(const nlohmann::json& target) const {
    nlohmann::json out;
    std::string error;
    if (!query.get(target, out, error)) throw std::runtime_error("query " + target.dump() + ": " + error);
    return out;
}

bool Harness::set(const nlohmann::json& target, const nlohmann::json& value) {
    std::string error;
    if (!query.set(target, value, error)) throw std::runtime_error("set " + target.dump() + ": " + error);
    return true;
}
