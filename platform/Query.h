// Reading and setting the game's state by name, as scenario scripts and tests name it:
//   {"globals": "moneyAmount"}, {"store": "money"}, {"object": "/Canvas", "property": "active"},
//   {"object": PATH, "component": TYPE, "field": "counterText.text"}, {"component": TYPE, "field": NAME},
//   {"asset": PATH, "field": NAME}, {"count": TYPE}, {"events": "haptics"}, {"liveCamera": true},
//   {"render": "fogEnd"}, {"time": "timeScale"}.
// Field paths follow references with ".", index lists with numbers and read the carrying object's
// properties with "@active", "@position", "@parent"...
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class ServiceRecorder;
class FieldVisitor;

// What the engine layer cannot know by itself: the game fills these in (installGameQueryHooks).
struct QueryHooks {
    std::function<void(FieldVisitor&)> globals;          // the game's process-wide state, by field
    ServiceRecorder* recorder = nullptr;                  // outside calls, for {"events": ...}
    std::function<nlohmann::json()> liveCamera;           // the live virtual camera's name
    std::function<nlohmann::json(const std::string&)> render;  // render settings by name
};

class Query {
public:
    explicit Query(QueryHooks hooks = {}) : hooks_(std::move(hooks)) {}
    QueryHooks& hooks() { return hooks_; }

    // The target's value now; false with `error` when the target names nothing.
    bool get(const nlohmann::json& target, nlohmann::json& out, std::string& error) const;
    // Sets a field, a Globals field, a store key or an object property (@active, @position,
    // @localPosition, @localScale).
    bool set(const nlohmann::json& target, const nlohmann::json& value, std::string& error) const;
    // Checks a target's shape without reading it (scripts are checked before they run).
    static bool validTarget(const nlohmann::json& target, std::string& error);

private:
    QueryHooks hooks_;
};
