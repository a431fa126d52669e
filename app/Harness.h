// Harness: the game's engine, headless, for tests. Loads a scene from data/ or an inline JSON string,
// steps frames at a fixed frame time, drives the pointer and keys, reads and sets any field by name, and
// reads the recorded outside calls.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/GameWiring.h"
#include "platform/Store.h"

struct HarnessOptions {
    std::string dataRoot = std::string(TWOFOLD_SOURCE_DIR) + "/data";
    uint32_t seed = 1;
    float frameTime = 1.0f / 60.0f;
    glm::ivec2 screen{1080, 1920};
};

// The engine, recorder and query come wired as the game's own runs have them (GameWiring); the store lives
// in memory.
class Harness : public GameWiring {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();

    MemoryStore store;
    float frameTime;

    // Data
    void putFile(const std::string& path, const std::string& jsonText) { engine.data->putFile(path, jsonText); }
    bool loadScene(const std::string& name, DataReport* report = nullptr);
    bool loadSceneJson(const std::string& jsonText, DataReport* report = nullptr);
    Scene& scene() const { return *engine.scene(); }
    GameObject* find(const std::string& path) const { return engine.scene() ? engine.scene()->find(path) : nullptr; }
    template <class T>
    T* first() const { return engine.scene() ? engine.scene()->firstActive<T>() : nullptr; }
    // The same for a caller that reaches into what it finds at once: a missing object throws, naming what
    // was looked for, so a test of a scene gone wrong fails with that line instead of crashing.
    GameObject& at(const std::string& path) const;
    static std::string readableName(const std::type_info& type);
    template <class T>
    T& the() const {
        if (T* t = first<T>()) return *t;
        throw std::runtime_error("no active " + readableName(typeid(T)) + " in the scene");
    }

    // Time
    void step(int frames = 1);
    void stepSeconds(double seconds);

    // Input, in pixels with the origin at the bottom left; each takes effect in the next frame.
    void pointerDown(float x, float y);
    void pointerMove(float x, float y);
    void pointerUp(float x, float y);
    void drag(glm::vec2 from, glm::vec2 to, double seconds);
    void key(const std::string& name);

    // State by name (see Query.h for the targets). Failing reads stop the test with a message.
    nlohmann::json get(const nlohmann::json& target) const;
    nlohmann::json field(const std::string& component, const std::string& path) const {
        return get({{"component", component}, {"field", path}});
    }
    bool set(const nlohmann::json& target, const nlohmann::json& value);
    nlohmann::json events(const std::string& service) const { return recorder.events(service); }
};
