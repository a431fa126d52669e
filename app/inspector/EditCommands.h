// EditCommands: every change the level editor makes, in one place. Each command is done on the live scene and
// on the data it came from (the file's JSON, kept here until "Save to data"), and can be undone and redone:
// select, move, rotate, scale, place from a template, duplicate, delete, re-parent, re-point a reference and
// set a field. The inspector's cells, the gizmos, the palette and scripts' `edit` steps all come here.
//
//   EditCommands edits(session);
//   edits.place("templates/town/bench_mint.json", {3, 0, -2}, nullptr, "", error);   // into the level's town
//   edits.move(bench, {4, 0, -2}, error);
//   edits.undo(error);
//   edits.save(errors);      // every changed file, checked whole first; nothing written when refused
//
// Objects are named by their paths in commands, so a command still finds its object after an undo rebuilt
// it. A file's JSON is read when a command first touches it; saving writes it in the one data layout, so a
// file whose edits were all undone is written as it was (and is not written at all).
#pragma once
#include <glm/glm.hpp>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Object.h"

class GameSession;
class GameObject;
class Component;
struct FieldInfo;

class EditCommands {
public:
    explicit EditCommands(GameSession& session);
    ~EditCommands();

    // The scripted form, as a scenario's `edit` step gives it: {"op": "place", "template": ..., "at": [...]}.
    // False with one line in `error`, nothing changed.
    bool run(const nlohmann::json& edit, std::string& error);
    // The shape of an `edit` step, checked before a script runs; false with the reason.
    static bool checkStep(const nlohmann::json& edit, std::string& error);

    bool select(const std::vector<GameObject*>& objects, std::string& error);
    bool move(GameObject* o, const glm::vec3& world, std::string& error);
    bool rotate(GameObject* o, const glm::vec3& localEulerDegrees, std::string& error);
    bool scale(GameObject* o, const glm::vec3& localScale, std::string& error);
    // Placed at `world` under `parent` (the level's town when null), named `name` or after the template.
    GameObject* place(const std::string& templatePath, const glm::vec3& world, GameObject* parent, std::string name,
                      std::string& error);
    GameObject* duplicate(GameObject* o, std::string& error);
    bool remove(GameObject* o, std::string& error);
    bool reparent(GameObject* o, GameObject* parent, std::string& error);
    // A reference field (`field` of the first `componentType` on `o`) pointed at `target` (null: at nothing).
    bool repoint(GameObject* o, const std::string& componentType, const std::string& field, GameObject* target,
                 std::string& error);
    // As a scenario's set step: {"object": ..., "component": ..., "field": ...} or {"asset": ..., "field": ...}.
    bool set(const nlohmann::json& target, const nlohmann::json& value, std::string& error);
    // A field the inspector already changed on the live object: recorded for undo and save. `before` and
    // `after` are the values as a data file holds them.
    // `asset` for an asset's field, else `component`'s.
    bool recordSet(Component* component, class Asset* asset, const FieldInfo& f, const nlohmann::ordered_json& before,
                   const nlohmann::ordered_json& after, std::string& error);
    // The same for an object's own keys ("active", "position", "rotation", "scale"); `joins`: one step with
    // a change of the same key just before it (a drag).
    bool recordObjectKey(GameObject* o, const std::string& key, const nlohmann::ordered_json& before,
                         const nlohmann::ordered_json& after, std::string& error, bool joins = false);

    bool undo(std::string& error);
    bool redo(std::string& error);
    size_t undoCount() const { return done_; }
    size_t redoCount() const { return commands_.size() - done_; }
    std::string undoLabel() const;
    std::string redoLabel() const;

    // Writes every file whose text changed, after checking the whole data with all of them; refused, with
    // one line a fault (file and field) and nothing written, when the data would not load.
    bool save(std::vector<std::string>& errors);
    // The files whose text now differs from what was read.
    std::vector<std::string> changedFiles() const;
    // Every changed file with the text a save would write.
    std::map<std::string, std::string> unsavedTexts() const;
    // The level as it stands in the editor, unsaved changes and all, for a play or a scene built again: the
    // data library reads `texts` in place of those files until they are saved or taken back. The whole data
    // is checked with them first: false with a line a fault, and nothing shown, when it would not load.
    bool showUnsaved(const std::map<std::string, std::string>& texts, std::vector<std::string>& errors);
    // Every file showUnsaved gave the library is read from disk again (after a save, or on leaving the level).
    void takeBackShown();
    // The file's text as it would be saved now (for tests and the save's check).
    std::string textOf(const std::string& file);

    std::vector<GameObject*> selection() const;
    // The selection given back by paths after the scene was built again (no undo step); missing ones left out.
    void restoreSelection(const std::vector<std::string>& paths);
    // Where an object's data is: its file and the JSON pointer of its node there; false with the reason.
    bool locate(GameObject* o, std::string& file, std::string& pointer, std::string& error);
    // An object and its parent located for a command that changes the parent's children (`verb`: what the
    // command does, for its refusals): not a scene's root, and in the same file as its parent (an object a
    // template placed is changed through what placed it).
    bool locateChild(GameObject* o, const char* verb, std::string& file, std::string& pointer, std::string& parentPointer,
                     std::string& error);

    struct Command;

private:
    bool push(std::unique_ptr<Command> c, std::string& error);
    GameObject* addNode(GameObject* parent, nlohmann::ordered_json child, size_t index, const std::string& label,
                        std::string& error);
    GameObject* build(const std::string& parentPath, const nlohmann::ordered_json& node, const std::string& file,
                      std::string& error);
    void joinTierList(Command& c, const std::string& file, GameObject* parent, const nlohmann::ordered_json& child,
                      const std::string& childPath);
    void dropReferences(Command& c, const std::string& file, GameObject* o);
    bool componentPointer(Component* c, std::string& file, std::string& pointer, std::string& error);
    bool recordSet(Component* component, class Asset* asset, const FieldInfo& f, const nlohmann::ordered_json& before,
                   const nlohmann::ordered_json& after, std::string& error, const nlohmann::json& target, bool joins);
    bool fieldCommand(const nlohmann::json& target, const std::string& file, const std::string& pointer,
                      const std::string& key, const nlohmann::ordered_json& before, const nlohmann::ordered_json& after,
                      bool appliedAlready, std::string& error, bool joins);
    nlohmann::ordered_json* document(const std::string& file, std::string& error);
    bool locateIn(GameObject* o, const std::string& file, std::string& pointer, std::string& error);
    std::string fileOf(GameObject* o) const;
    GameObject* defaultParent() const;

    GameSession& session_;
    std::vector<std::unique_ptr<Command>> commands_;
    size_t done_ = 0;
    struct Document {
        std::string readText;  // as it was read (or last saved)
        nlohmann::ordered_json json;
    };
    std::map<std::string, Document> documents_;
    std::vector<std::string> shown_;  // files the data library reads from here, not from disk
    std::vector<Ref<GameObject>> selection_;
    std::deque<nlohmann::json> built_;  // the nodes built objects were made from, which they point back at
};
