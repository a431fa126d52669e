// A running game outside the test harness: the engine wired to its data, store and outside services, the
// frame at a fixed or real time step, and optional recording of every frame's input.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/GameWiring.h"
#include "platform/Store.h"

// The engine, recorder and query come wired as the tests have them (GameWiring).
class GameSession : public GameWiring {
public:
    explicit GameSession(const std::string& dataDir);
    ~GameSession();

    std::unique_ptr<Store> store;
    float frameTime = 1.0f / 60.0f;
    std::string storeWarning;

    // Every scene, template and asset, checked before anything runs, with the first scene and every scene the
    // game loads by name among them; false with the report filled. everyFile false: only that those scenes
    // are there, for data that was checked whole when it was packed and cannot change since (the web page's).
    bool validateData(DataReport& report, const std::string& firstScene, bool everyFile = true);
    // The one place a run opens its save: a folder, or empty for a store in memory. Only after validateData
    // passed (and the caller's own checks of its options), so that a refused run leaves no file behind;
    // false, with nothing opened, before; false too when another copy of the game has the save folder, which
    // must then not be played on.
    bool openSave(const std::string& saveDir);
    void seed(uint32_t s);

    // One frame at the fixed frame time; with recording on, the frame's input is kept.
    void frame();
    void frame(float realSeconds);

    // Record and replay: the seed, frame time, screen, first scene, starting store and every frame's input.
    void startRecording(uint32_t seed, const std::string& scene, const nlohmann::json& initialStore);
    nlohmann::json recording() const { return recording_; }
    bool recordingOn() const { return recordingOn_; }

    // A hash of the game state: Globals, the store, every object's transform and activity, and every
    // component field the field descriptions expose.
    std::string stateHash() const;

private:
    bool validated_ = false;
    bool recordingOn_ = false;
    nlohmann::json recording_;
};

nlohmann::json inputEventToJson(const InputEvent& e);
bool inputEventFromJson(const nlohmann::json& j, InputEvent& e);
