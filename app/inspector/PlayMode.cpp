#include "app/inspector/PlayMode.h"

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "flow/LevelManager.h"
#include "flow/LoadingGame.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Store.h"

PlayMode::PlayMode(GameSession& session) : session_(session) {}

PlayMode::~PlayMode() {
    // The real save comes back whatever happens to the editor.
    if (playing_) session_.engine.store = session_.store.get();
}

bool PlayMode::start(EditCommands& edits, std::string& error) { return start(edits, edits.unsavedTexts(), error); }

bool PlayMode::start(EditCommands& edits, const std::map<std::string, std::string>& unsaved, std::string& error) {
    Engine& engine = session_.engine;
    Scene* scene = engine.scene();
    if (playing_) { error = "playing already"; return false; }
    if (!scene || !session_.store) { error = "no level to play"; return false; }
    // The play, and the scene built again after it, read the level as edited; the files stay as they are.
    std::vector<std::string> faults;
    if (!edits.showUnsaved(unsaved, faults)) {
        error = "not played: " + faults.front();
        return false;
    }
    selection_.clear();
    for (GameObject* o : edits.selection()) selection_.push_back(o->path());
    cameras_.clear();
    for (auto& o : scene->objects())
        if (o->componentByType("Camera")) cameras_.push_back({o->path(), o->transform.position(), o->transform.rotation()});
    wasPaused_ = Time::paused();
    // A copy of the save in memory: the play reads the same progress and writes nothing to disk.
    std::map<std::string, int> values;
    for (auto& [k, v] : session_.store->all()) values[k] = v;
    playStore_ = std::make_unique<MemoryStore>(std::move(values));
    engine.store = playStore_.get();
    const std::string name = scene->name();
    if (!engine.loadSceneNow(name)) {
        engine.store = session_.store.get();
        playStore_.reset();
        error = "scene " + name + " could not be loaded";
        return false;
    }
    Time::setPaused(false);
    playing_ = true;
    resuming_ = false;
    return true;
}

bool PlayMode::stop(EditCommands& edits, std::string& error) {
    if (!playing_) { error = "not playing"; return false; }
    Engine& engine = session_.engine;
    engine.store = session_.store.get();
    playing_ = false;
    const std::string name = engine.scene() ? engine.scene()->name() : "MainScene";
    const bool built = engine.loadSceneNow(name);
    playStore_.reset();
    if (!built) {
        Time::setPaused(wasPaused_);
        error = "scene " + name + " could not be loaded";
        return false;
    }
    // The scene runs until its town is placed and its loading panel is gone, and is paused again then.
    Time::setPaused(false);
    resuming_ = true;
    resumeFrames_ = 0;
    afterFrame(edits);
    return true;
}

void PlayMode::settle(bool paused, std::vector<std::string> selection) {
    if (playing_) return;
    selection_ = std::move(selection);
    cameras_.clear();
    wasPaused_ = paused;
    Time::setPaused(false);
    resuming_ = true;
    resumeFrames_ = 0;
}

void PlayMode::afterFrame(EditCommands& edits) {
    if (!resuming_) return;
    LevelManager* level = LevelManager::Instance();
    Scene* scene = session_.engine.scene();
    bool loading = false;
    if (scene)
        for (auto& o : scene->objects())
            loading |= o->activeInHierarchy() && o->GetComponent<LoadingGame>() != nullptr;
    const bool placed = scene && !(level && !level->loadedLevel && !level->levelList.empty());
    // Never held for long: a scene whose panel stays up is given back after a few seconds of game time.
    if (!placed || (loading && ++resumeFrames_ < kMostResumeFrames)) return;
    resuming_ = false;
    Time::setPaused(wasPaused_);
    edits.restoreSelection(selection_);
    for (const CameraPlace& c : cameras_)
        if (GameObject* o = scene->find(c.path)) {
            o->transform.setPosition(c.position);
            o->transform.setRotation(c.rotation);
        }
}
