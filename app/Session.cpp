/*
 * Holds one run of the game: it checks the data, opens the save, drives the frames, records and
 * replays input, and hashes the state. The order matters at the start, as openSave refuses until
 * validateData has passed. Focus changes wait in pendingFocus_, are applied at the start of a
 * frame or at once by focusNow, and then stay in focusTaken_ until the next frame has had its
 * chance to record them. replayEvent puts recorded events back through the same focus and input
 * queues, so a replay takes the path of a live run. The store is owned here, and the engine holds
 * a plain pointer to it.
 */
#include "app/Session.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "app/GameHooks.h"
#include "core/Version.h"
#include "platform/Data.h"
#include "platform/WholeFile.h"
#include "core/GlobalsFields.h"
#include "flow/Sceeneloadscript.h"
#include "platform/WebSave.h"
#include "platform/render/Font.h"

using nlohmann::json;

GameSession::GameSession(const std::string& dataDir) : GameWiring(dataDir) {
    Font::useDataFolder(dataDir);
    // The store is looked up when a scene loads, not here: it is still null until openSave.
    engine.onSceneLoaded = [this](Scene&) {
        if (store) store->checkpoint();
    };
}

GameSession::~GameSession() {
    // The scene goes first, so the checkpoint includes what unloading stored. It is also done here
    // because `store` is destroyed before the inherited engine, which still points to it.
    engine.unloadScene();
    if (store) store->checkpoint();
}

bool GameSession::validateData(DataReport& report, const std::string& firstScene, bool everyFile) {
    // The report may already hold errors from the caller; only new ones fail the check. Two errors
    // before and two after is a pass.
    size_t before = report.errors().size();
    std::error_code ec;
    if (!std::filesystem::is_directory(engine.data->root(), ec)) {
        report.add({engine.data->root(), "", "", "", "no data folder there"});
        return false;
    }
    // These are checked by name even when everything is validated, so that a missing scene is
    // reported as one the game needs.
    std::vector<std::string> scenes = {firstScene};
    if (firstScene == kStartupScene) scenes.push_back(Sceeneloadscript::kMainScene);  // which it hands over to
    for (const std::string& name : scenes) {
        const std::string file = "scenes/" + name + ".json";
        if (std::string why = engine.data->unusable(file); !why.empty())
            report.add({file, "", "", "", why + " (the game starts with this scene or loads it by name)"});
        else if (!everyFile)
            engine.data->sceneJson(file, report);  // read as a scene at least
    }
    if (everyFile) engine.data->validateAll(report);
    // Each check that gets this far replaces the earlier verdict, so a later failure closes
    // openSave again.
    validated_ = report.errors().size() == before;
    return validated_;
}

bool GameSession::openSave(const std::string& saveDir) {
    if (!validated_) return false;
    // openStore prints its own lines.
    if (saveDir.empty()) store = std::make_unique<MemoryStore>();
    else store = openStore(saveDir, &storeWarning);
    if (store && !saveDir.empty()) webSaveReplay(*store);  // a browser's last changes, kept beside the file
    // Handed over after the browser's changes are replayed, so the engine starts from the complete
    // save. Null when the store could not be opened.
    engine.store = store.get();
    return store != nullptr;
}

void GameSession::seed(uint32_t s) { engine.random.seed(s); }

void GameSession::frame() { frame(frameTime); }

void GameSession::frame(float realSeconds) {
    // Focus comes before the recording below, so that a change taken now is written with this
    // frame.
    for (bool f : pendingFocus_) applyFocus(f);
    pendingFocus_.clear();
    if (recordingOn_) {
        json events = json::array();
        // Focus first: it was taken before this frame's input is.
        for (bool f : focusTaken_) events.push_back({"focus", f});
        // The size is written only when it differs from the last one recorded; startRecording puts
        // the first one in the header.
        if (engine.screen != recordedScreen_) {
            recordedScreen_ = engine.screen;
            events.push_back({"screen", engine.screen.x, engine.screen.y});
        }
        // Events the last frame left for this one were recorded with the frame they were queued before.
        const std::vector<InputEvent>& pending = engine.pendingInput();
        // With one event carried over and three pending, the second and third are written.
        for (size_t i = engine.carriedInput(); i < pending.size(); ++i) events.push_back(inputEventToJson(pending[i]));
        // A frame without input still adds an empty list, which keeps "frames" and "frameTimes" in
        // step, one entry each per frame.
        recording_["frames"].push_back(events);
        if (recordingRealTime_) recording_["frameTimes"].push_back(realSeconds);
    }
    // Cleared with recording off too, or focus changes would pile up and enter a later frame.
    focusTaken_.clear();
    engine.runFrame(realSeconds);
}

void GameSession::focusNow(bool focused) {
    // Goes through the queue so that changes already waiting are applied first, in their order.
    queueFocus(focused);
    for (bool f : pendingFocus_) applyFocus(f);
    pendingFocus_.clear();
}

void GameSession::applyFocus(bool focused) {
    engine.sounds.setFocused(focused);
    // Losing focus pauses and then checkpoints, so the checkpoint covers whatever the pause
    // stored. Coming back restores only the sound: the pause is not lifted here.
    if (!focused) {
        pauseFromOutside();
        if (store) store->checkpoint();
    }
    focusTaken_.push_back(focused);
}

void GameSession::startRecording(uint32_t seed, const std::string& scene, bool realTime) {
    recordingOn_ = true;
    recordingRealTime_ = realTime;
    recordedScreen_ = engine.screen;
    // Focus changes applied before the start belong to no recorded frame.
    focusTaken_.clear();
    json startStore = json::object();
    if (store)
        for (auto& [k, v] : store->all()) startStore[k] = v;
    // Replaces an earlier recording as a whole. Without a store, "store" is an empty object.
    recording_ = {{"version", kGameVersion}, {"seed", seed}, {"frameTime", frameTime},
                  {"screen", {engine.screen.x, engine.screen.y}}, {"scene", scene}, {"store", startStore},
                  {"frames", json::array()}};
    if (realTime) recording_["frameTimes"] = json::array();
}

json GameSession::recording() const {
    // Works on a copy, so the file list is made anew at each call and includes what was read since
    // the last one.
    json r = recording_;
    json files = json::object();
    // Sixteen hex digits and the terminator. The hash is kept as text because many JSON readers
    // hold numbers as doubles, which cannot carry 64 bits exactly.
    char hex[17];
    for (auto& [path, h] : engine.data->filesRead()) {
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        files[path] = hex;
    }
    r["data"] = files;
    return r;
}

bool writeRecording(const GameSession& session, const std::string& path) {
    std::string why;
    if (writeWholeFile(path, session.recording().dump() + "\n", &why)) return true;
    std::fprintf(stderr, "twofold: could not write the recording to %s (%s)\n", path.c_str(), why.c_str());
    return false;
}

bool GameSession::replayEvent(const json& e) {
    if (e.is_array() && e.size() == 2 && e[0] == "focus" && e[1].is_boolean()) {
        queueFocus(e[1].get<bool>());
        return true;
    }
    if (e.is_array() && e.size() == 3 && e[0] == "screen" && e[1].is_number_integer() && e[2].is_number_integer()) {
        // Set at once, while focus and input wait in queues; replay the event before the frame it
        // belongs to.
        engine.screen = {e[1].get<int>(), e[2].get<int>()};
        return true;
    }
    InputEvent ev;
    if (!inputEventFromJson(e, ev)) return false;
    engine.queueInput(ev);
    return true;
}

json inputEventToJson(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::PointerDown: return {"down", e.position.x, e.position.y};
        case InputEvent::PointerMove: return {"move", e.position.x, e.position.y};
        case InputEvent::PointerUp: return {"up", e.position.x, e.position.y};
        case InputEvent::Key: return {"key", e.key};
    }
    // A kind without a case becomes null, which inputEventFromJson refuses.
    return nullptr;
}

// `e` is written only when the event is accepted; on false it keeps its old value.
bool inputEventFromJson(const json& j, InputEvent& e) {
    if (!j.is_array() || j.empty() || !j[0].is_string()) return false;
    std::string k = j[0].get<std::string>();
    if (k == "key") {
        if (j.size() != 2 || !j[1].is_string()) return false;
        e = {InputEvent::Key, {0, 0}, j[1].get<std::string>()};
        return true;
    }
    // A pointer somewhere near the screen: a million pixels either way is far more than any screen has.
    auto coordinate = [](const json& v) { return v.is_number() && std::abs(v.get<double>()) <= 1e6; };
    // The length must match exactly: ["down", 10, 20] passes, ["down", 10] does not.
    if (j.size() != 3 || !coordinate(j[1]) || !coordinate(j[2])) return false;
    glm::vec2 p(j[1].get<float>(), j[2].get<float>());
    if (k == "down") e = {InputEvent::PointerDown, p, {}};
    else if (k == "move") e = {InputEvent::PointerMove, p, {}};
    else if (k == "up") e = {InputEvent::PointerUp, p, {}};
    else return false;
    return true;
}

namespace {
// Gathers fields by name. This json type sorts its keys, so the order in which fields are visited
// does not change the hash.
struct HashFields : FieldVisitor {
    json out = json::object();
    void visit(const FieldInfo& f) override { out[f.name] = writeField(f); }
};

// Passing the last result as `h` continues the hash, as if the texts had been joined. Bytes are
// taken as unsigned, so those above 127 are not sign-extended.
uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

std::string GameSession::stateHash() const {
    uint64_t h = 1469598103934665603ull;
    HashFields g;
    reflectGlobals(g);
    h = fnv1a(g.out.dump(), h);
    // The "=" and ";" keep neighbours apart: key "a1" with 2 gives "a1=2;" and key "a" with 12
    // gives "a=12;", which would be the same text without them.
    if (store)
        for (auto& [k, v] : store->all()) h = fnv1a(k + "=" + std::to_string(v) + ";", h);
    if (Scene* s = engine.scene()) {
        // Walk the hierarchy in child order, so the hash does not depend on where objects sit in memory.
        std::vector<const GameObject*> stack;
        // Pushed in reverse, so the first root is popped first. With roots A and B and a child C
        // under A, the order is A, C, B.
        for (auto it = s->roots().rbegin(); it != s->roots().rend(); ++it) stack.push_back(*it);
        while (!stack.empty()) {
            const GameObject* o = stack.back();
            stack.pop_back();
            const Transform& t = o->transform;
            json j = {o->path(), o->activeSelf(),
                      {t.localPosition().x, t.localPosition().y, t.localPosition().z},
                      {t.localRotation().w, t.localRotation().x, t.localRotation().y, t.localRotation().z},
                      {t.localScale().x, t.localScale().y, t.localScale().z}};
            for (auto& c : o->components()) {
                HashFields f;
                c->reflect(f);
                // Components are added in the object's own order, so the same components in
                // another order give another hash.
                j.push_back({c->typeName(), f.out});
            }
            h = fnv1a(j.dump(), h);
            const auto& kids = t.children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
        }
    }
    // Zero-padded to sixteen digits, so that hashes have one length and can be compared as text.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}
