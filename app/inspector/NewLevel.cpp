#include "app/inspector/NewLevel.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "app/Session.h"
#include "app/inspector/DataEdits.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/CollectableArrangement.h"
#include "flow/LevelManager.h"
#include "flow/LevelScriptable.h"
#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/Engine.h"

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {
const char* kMainScene = "scenes/MainScene.json";

std::string stemOf(const std::string& path) { return fs::path(path).stem().string(); }

// Whether a file belongs to the level named `stem`: its own name is the level's, or the level's and "_...".
bool belongsTo(const std::string& path, const std::string& stem) {
    const std::string s = stemOf(path);
    return s == stem || s.rfind(stem + "_", 0) == 0;
}

// The same file for the level `name`: the level's part of the file name replaced.
std::string renamed(const std::string& path, const std::string& stem, const std::string& name) {
    fs::path p(path);
    return (p.parent_path() / (name + p.stem().string().substr(stem.size()) + p.extension().string())).generic_string();
}

// Every {"asset": P} and {"template": P} in a file's JSON, with a way to change it.
void eachFileReference(ojson& j, const std::function<void(ojson&)>& f) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if ((it.key() == "asset" || it.key() == "template") && it.value().is_string()) f(it.value());
            else eachFileReference(it.value(), f);
        }
    } else if (j.is_array()) {
        for (auto& e : j) eachFileReference(e, f);
    }
}

bool readData(const DataLibrary& data, const std::string& file, ojson& out, std::string& error,
              const std::map<std::string, std::string>& unsaved = {}) {
    std::string text;
    if (auto it = unsaved.find(file); it != unsaved.end()) text = it->second;
    else if (!readTextFile(data.root() + "/" + file, text, error)) { error = file + ": " + error; return false; }
    if (!parseJsonText(text, out, error)) { error = file + ": " + error; return false; }
    return true;
}

// The level manager's component in the main scene's JSON, or null.
ojson* levelManagerNode(ojson& scene) {
    ojson* found = nullptr;
    std::function<void(ojson&)> walk = [&](ojson& j) {
        if (found) return;
        if (j.is_object()) {
            if (j.value("type", "") == "LevelManager" && j.contains("levelList")) { found = &j; return; }
            for (auto& [k, v] : j.items()) walk(v);
        } else if (j.is_array()) {
            for (auto& e : j) walk(e);
        }
    };
    walk(scene);
    return found;
}
}  // namespace

bool plainLevelName(const std::string& name) {
    if (name.empty() || name.size() > 48 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

bool planLevelCopy(GameSession& session, const std::string& name, LevelCopy& copy, std::vector<std::string>& errors,
                   const std::map<std::string, std::string>& unsaved) {
    DataLibrary& data = *session.engine.data;
    if (!plainLevelName(name)) {
        errors.push_back("\"" + name + "\" is not a level name: letters, digits, _ and - only, starting with a letter or digit");
        return false;
    }
    LevelManager* manager = LevelManager::Instance();
    const int index = Globals::currentLevelIndex;
    if (!manager || index < 0 || size_t(index) >= manager->levelList.size() || !manager->levelList[size_t(index)]) {
        errors.push_back("no level is being played to copy");
        return false;
    }
    const std::string from = manager->levelList[size_t(index)]->path;
    const std::string stem = stemOf(from);

    // The level's own files: the level asset, its requirement list and what they name that is the level's.
    std::vector<std::string> files{from};
    if (size_t(index) < manager->requirementList.size() && manager->requirementList[size_t(index)])
        files.push_back(manager->requirementList[size_t(index)]->path);
    std::map<std::string, ojson> docs;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string why;
        ojson j;
        if (!readData(data, files[i], j, why, unsaved)) { errors.push_back(why); return false; }
        eachFileReference(j, [&](ojson& ref) {
            const std::string p = ref.get<std::string>();
            if (belongsTo(p, stem) && std::find(files.begin(), files.end(), p) == files.end()) files.push_back(p);
        });
        docs[files[i]] = std::move(j);
    }

    for (const auto& [file, text] : unsaved)
        if (!docs.count(file)) {
            errors.push_back(file + ": unsaved changes outside this level's own files; save or undo them first");
            return false;
        }

    // Every copy under its new name, none of them there already, pointing at the other copies.
    for (auto& [file, j] : docs) {
        const std::string to = renamed(file, stem, name);
        std::error_code ec;
        if (fs::exists(data.root() + "/" + to, ec) || data.assets().count(to) || data.templates().count(to)) {
            errors.push_back(to + ": there is a file of that name already; nothing copied");
            return false;
        }
        eachFileReference(j, [&](ojson& ref) {
            if (docs.count(ref.get<std::string>())) ref = renamed(ref.get<std::string>(), stem, name);
        });
        copy.texts[to] = dataFileText(j);
    }
    copy.levelAsset = renamed(from, stem, name);

    // Listed last in the main scene's lists.
    ojson scene;
    std::string why;
    if (!readData(data, kMainScene, scene, why)) { errors.push_back(why); return false; }
    ojson* node = levelManagerNode(scene);
    if (!node || !(*node)["levelList"].is_array()) {
        errors.push_back(std::string(kMainScene) + ": no level manager with a level list");
        return false;
    }
    copy.listIndex = int((*node)["levelList"].size());
    (*node)["levelList"].push_back(ojson{{"asset", copy.levelAsset}});
    if (files.size() > 1 && node->contains("requirementList") && (*node)["requirementList"].is_array()) {
        (*node)["requirementList"].push_back(ojson{{"asset", renamed(files[1], stem, name)}});
    }
    copy.texts[kMainScene] = dataFileText(scene);

    // The whole data as it would be, checked as a start checks it.
    DataReport report;
    if (!data.checkWith(copy.texts, report)) {
        for (const DataError& e : report.errors()) errors.push_back(e.line());
        errors.push_back("nothing copied: the data would not load");
        return false;
    }
    return true;
}

bool newLevelFromCurrent(GameSession& session, const std::string& name, std::vector<std::string>& errors,
                         const std::map<std::string, std::string>& unsaved) {
    LevelCopy copy;
    if (!planLevelCopy(session, name, copy, errors, unsaved)) return false;
    DataLibrary& data = *session.engine.data;
    // The new files first and the level list last, so a failure part-way leaves the list as it was.
    std::vector<std::string> written;
    auto write = [&](const std::string& file, const std::string& text) {
        std::string why;
        std::error_code ec;
        fs::create_directories(fs::path(data.root() + "/" + file).parent_path(), ec);
        if (!writeDataFile(data.root() + "/" + file, text, why)) {
            errors.push_back(file + ": " + why);
            return false;
        }
        written.push_back(file);
        return true;
    };
    for (const auto& [file, text] : copy.texts)
        if (file != kMainScene && !write(file, text)) break;
    if (!errors.empty() || !write(kMainScene, copy.texts.at(kMainScene))) {
        // Take back the copies so a refused level leaves nothing behind.
        for (const std::string& f : written) {
            std::error_code ec;
            if (f != kMainScene) fs::remove(data.root() + "/" + f, ec);
        }
        return false;
    }
    DataReport report;
    DataLibrary::ReloadResult result;
    if (!data.reload(written, report, result)) {
        for (const DataError& e : report.errors()) errors.push_back(e.line());
        return false;
    }
    // Played from the start of its list place: the save's list index names it, and the scene starts again.
    Prefs::SetInt(SaveKeys::level, copy.listIndex);
    if (!session.engine.loadSceneNow("MainScene", &report)) {
        errors.push_back("MainScene could not be loaded: " + (report.ok() ? std::string() : report.errors().front().line()));
        return false;
    }
    return true;
}
