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

    // The app losing focus or going to the background (false), and coming back (true): the sound pauses or
    // comes back, and away, the game pauses as under its pause button and the store folds its log into the
    // file. Taken at the start of the next frame (now, with focusNow, for a page that gets no more frames
    // once hidden); a recording keeps it with that frame's input.
    void queueFocus(bool focused) { pendingFocus_.push_back(focused); }
    void focusNow(bool focused);

    // Record and replay (Recording.h): a complete start (the game's version, the data's fingerprint, the
    // seed, the frame time, the screen, the first scene and the whole store as it is now) and from here on
    // every frame's input, focus changes and screen changes; with `realTime`, every frame's own time too.
    void startRecording(uint32_t seed, const std::string& scene, bool realTime = false);
    // The recording so far, its fingerprint naming every data file read by now.
    nlohmann::json recording() const;
    bool recordingOn() const { return recordingOn_; }
    // Plays one recorded event into the next frame (checked by checkRecording); false for an unknown one.
    bool replayEvent(const nlohmann::json& event);

    // A hash of the game state: Globals, the store, every object's transform and activity, and every
    // component field the field descriptions expose.
    std::string stateHash() const;

private:
    bool validated_ = false;
    void applyFocus(bool focused);
    bool recordingOn_ = false;
    bool recordingRealTime_ = false;
    nlohmann::json recording_;
    glm::ivec2 recordedScreen_{0, 0};
    std::vector<bool> pendingFocus_;
    std::vector<bool> focusTaken_;  // applied since the last frame, for the recording
};

// Writes the session's recording so far to the file; false, with a line on standard error, when it cannot.
bool writeRecording(const GameSession& session, const std::string& path);

nlohmann::json inputEventToJson(const InputEvent& e);
bool inputEventFromJson(const nlohmann::json& j, InputEvent& e);
