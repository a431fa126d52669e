/*
 * Carries out the inspector's and the scripts' edits as undoable commands that change two things
 * in step: the JSON documents of the data files, held in memory, and the live scene. An edit finds
 * its node with `locate` or `componentPointer`, fills a Command with that node's value before and
 * after and with functions for the live side, and hands it to `push`, which writes the data, runs
 * the live part and keeps the command. `done_` splits `commands_` into steps that can be undone
 * and steps that can be redone. Live objects are named by path, since undo and redo may build them
 * anew. Data files are written only in `save`.
 */
#include "app/inspector/EditCommands.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <deque>
#include <functional>

#include "app/Session.h"
#include "app/inspector/DataEdits.h"
#include "app/inspector/FieldEditor.h"
#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypedValue.h"

using nlohmann::json;
using nlohmann::ordered_json;

// One command: the nodes it changes in the data (each node's whole value before and after), what it does to
// the live scene and how that is undone, and the selection around it.
struct EditCommands::Command {
    std::string label;
    struct Node {
        // `file` is relative to the data root. `pointer` is a JSON pointer into that file's
        // document; an empty one stands for the whole document, as `reparent` and the fields of
        // assets use it.
        std::string file, pointer;
        ordered_json before, after;
    };
    // The order counts: nodes are written first to last and put back last to first, so a later
    // node may lie inside an earlier one. `addNode` with `joinTierList` can give such a pair: the
    // parent's whole node, then a component within it.
    std::vector<Node> data;
    std::function<bool(std::string&)> apply, revert;  // on the live scene; either may be empty
    bool selects = false;
    std::vector<std::string> selectionBefore, selectionAfter;
    // A cell dragged over many frames is one step: a change of the same node right after this one joins it.
    bool joins = false;
};

namespace {
// The ops `checkStep` lets through. A new one needs its own branch in `run` as well, because
// whatever reaches the end of `run` is treated as "repoint".
constexpr const char* kOps[] = {"select", "place", "move", "rotate", "scale", "duplicate", "delete", "reparent",
                                "repoint", "set", "undo", "redo", "save"};

// The reference form of a position or a size: a finite number per axis inside the world's bound.
FieldInfo worldVector(const char* name) {
    FieldInfo f{name, FieldKind::Vec3, nullptr};
    f.range = Range{-dataLimits::kWorldBound, dataLimits::kWorldBound};
    f.hasRange = true;
    return f;
}

ordered_json vectorValue(const glm::vec3& v) {
    return ordered_json::array({dataNumber(v.x, true), dataNumber(v.y, true), dataNumber(v.z, true)});
}

// `out` is written only after the check has passed, so on failure the caller's vector keeps what
// it held. The check also has to come before the elements are read by index.
bool readVector(const json& v, const char* name, glm::vec3& out, std::string& error) {
    if (!checkTypedValue(worldVector(name), v, error)) {
        error = std::string(name) + ": " + error;
        return false;
    }
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
}

// The index of `o` among the siblings of the same name before it (the `#n` of a path).
size_t sameNameIndex(GameObject* o) {
    // Among children Lamp, Bench, Lamp the second Lamp gets 1, and a name no earlier sibling has
    // gets 0. A root is counted among the scene's roots instead. `nthNamed` counts the same way in
    // the file, and the two must agree for `locateIn` to land on the right node.
    size_t k = 0;
    if (GameObject* p = o->parentObject()) {
        for (size_t i = 0; i < p->transform.childCount(); ++i) {
            GameObject* s = p->transform.child(i)->gameObject();
            if (s == o) break;
            k += s->name == o->name;
        }
    } else if (Scene* scene = Engine::get().scene()) {
        for (GameObject* r : scene->roots()) {
            if (r == o) break;
            k += r->name == o->name;
        }
    }
    return k;
}

struct Collect : FieldVisitor {
    std::vector<FieldInfo> fields;
    void visit(const FieldInfo& f) override { fields.push_back(f); }
};

// The asset wins when both are given. The copy in `out` carries the field's pointer into the live
// component or asset, so it can be used only while that owner exists.
bool fieldOf(Component* comp, Asset* a, const std::string& name, FieldInfo& out) {
    Collect c;
    if (a) a->reflect(c);
    else if (comp) comp->reflect(c);
    for (const FieldInfo& f : c.fields)
        if (name == f.name) {
            out = f;
            return true;
        }
    return false;
}

// The live object's own value of a key an object node holds.
ordered_json objectKey(GameObject* o, const std::string& key) {
    // The key must be "active", "position", "rotation" or "scale": anything that is not one of the
    // first three is read as the scale here, and `setObjectKey` writes it as the scale.
    if (key == "active") return o->activeSelf();
    if (key == "position") return vectorValue(o->transform.localPosition());
    if (key == "rotation") return vectorValue(o->transform.localEulerAngles());
    return vectorValue(o->transform.localScale());
}

bool setObjectKey(GameObject* o, const std::string& key, const ordered_json& v, std::string& error) {
    if (key == "active") {
        if (!v.is_boolean()) { error = "active: expected true or false"; return false; }
        o->SetActive(v.get<bool>());
        return true;
    }
    glm::vec3 x;
    // The commands hold ordered_json while the checks take plain json, two different types, so the
    // value crosses over as text.
    if (!readVector(json::parse(v.dump()), key.c_str(), x, error)) return false;
    if (key == "position") o->transform.setLocalPosition(x);
    else if (key == "rotation") o->transform.setLocalEulerAngles(x);
    else o->transform.setLocalScale(x);
    return true;
}

// The object is out of the scene at once for every path that names it, and destroyed at the frame's end.
void takeOut(GameObject* o) {
    // Until it is destroyed the object still stands among its siblings. Under its old name it
    // would be found by path and counted by `sameNameIndex`, which would shift the index of a
    // later sibling of that name.
    o->name = "(deleted)";
    o->SetActive(false);
    Destroy(o);
}
}  // namespace

EditCommands::EditCommands(GameSession& session) : session_(session) {
    DataLibrary& data = *session_.engine.data;
    if (!data.keepsOrigins()) {
        // What was built before has no origin: the scene is built again so that each object knows its file.
        data.keepOrigins(true);
        // Objects of the scene as it was before this call are replaced, so a caller has to fetch
        // its GameObject pointers after constructing this, not before.
        if (Scene* s = session_.engine.scene()) session_.engine.loadSceneNow(s->name());
    }
}

// Texts lent to the data library by `showUnsaved` must not outlive the editor that holds the
// edits.
EditCommands::~EditCommands() { takeBackShown(); }

// ---------------------------------------------------------------------------------------------------------
// Where data is

ordered_json* EditCommands::document(const std::string& file, std::string& error) {
    // Each file is read and parsed once, at its first use, and later calls return the same
    // document with its edits in it. A failed read or parse stores nothing, so the next call tries
    // the disk again.
    auto it = documents_.find(file);
    if (it != documents_.end()) return &it->second.json;
    std::string text, why;
    if (!readTextFile(session_.engine.data->root() + "/" + file, text, why)) {
        error = file + ": cannot be read (" + why + ")";
        return nullptr;
    }
    Document d;
    // Kept as it was on disk: `changedFiles` compares against it to find edits, and `save` to find
    // out whether someone else has written the file since.
    d.readText = text;
    try {
        d.json = ordered_json::parse(text);
    } catch (const std::exception& e) {
        error = file + ": the file is no JSON now (" + e.what() + ")";
        return nullptr;
    }
    return &documents_.emplace(file, std::move(d)).first->second.json;
}

// An empty result means the object has no origin, which `locate` reports as made at run time.
std::string EditCommands::fileOf(GameObject* o) const {
    const DataLibrary::Origin* origin = session_.engine.data->originOf(o);
    return origin ? origin->file : "";
}

namespace {
// An object node's name: its own, or for a placed template the template's root's.
std::string nodeName(const ordered_json& node, const DataLibrary& data) {
    // The node's own name comes first, so a renamed placement goes by its new name. The template
    // is looked up only among those the library already holds; when it is not there the name is
    // "?".
    if (node.contains("name") && node["name"].is_string()) return node["name"].get<std::string>();
    if (node.contains("template") && node["template"].is_string()) {
        auto t = data.templates().find(node["template"].get<std::string>());
        if (t != data.templates().end() && t->second->root.contains("name")) return t->second->root["name"].get<std::string>();
    }
    return "?";
}

// The k-th node named `name` in a list of object nodes; -1 when there is none.
int nthNamed(const ordered_json& list, const std::string& name, size_t k, const DataLibrary& data) {
    // `k` goes down only on a node whose name matches, because the name is tested first. With k =
    // 1 the first match lowers it to 0 and the second is returned, so it never runs below zero.
    if (!list.is_array()) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (nodeName(list[i], data) == name && k-- == 0) return int(i);
    return -1;
}
}  // namespace

// The node of `o` in `file`: the objects from the one that stands for the file's root down to `o`, followed
// in the file by name (and the same-name index a path's `#n` gives).
bool EditCommands::locateIn(GameObject* o, const std::string& file, std::string& pointer, std::string& error) {
    const DataLibrary& data = *session_.engine.data;
    ordered_json* doc = document(file, error);
    if (!doc) return false;
    const bool scene = file.rfind("scenes/", 0) == 0;
    std::vector<GameObject*> chain;
    // `chain` runs from the topmost object of this file down to `o`. When `o` comes from another
    // file and `file` is a template, the chain stays empty and the pointer names the template's
    // root node: that is the case of a template's component on an object some other file placed.
    if (fileOf(o) == file) {
        GameObject* x = o;
        chain.push_back(o);
        while (x->parentObject() && fileOf(x->parentObject()) == file) {
            x = x->parentObject();
            chain.insert(chain.begin(), x);
        }
        // A template's root is the top object itself, or, when the template was placed from another file and
        // renamed there, the object above it.
        if (!scene && nodeName(*doc, data) == x->name && !(x->parentObject() && nodeName(*doc, data) != x->name)) chain.erase(chain.begin());
        else if (!scene && !x->parentObject()) {
            error = o->path() + " is not where " + file + " has it";
            return false;
        }
    } else if (scene) {
        error = o->path() + " is not in " + file;
        return false;
    }
    pointer.clear();
    const ordered_json* node = doc;
    for (size_t i = 0; i < chain.size(); ++i) {
        const bool root = scene && i == 0;
        // Static and const so that the choice below gives a reference and not a copy. `node` is
        // pointed into `list` at the end of each round, and would dangle if `list` were a
        // temporary.
        static const ordered_json none = ordered_json::array();
        const char* key = root ? "objects" : "children";
        const ordered_json& list = node->contains(key) ? (*node)[key] : none;
        int at = nthNamed(list, chain[i]->name, sameNameIndex(chain[i]), data);
        if (at < 0) {
            error = o->path() + ": " + file + " has no " + chain[i]->name + " there (changed outside the game?)";
            return false;
        }
        // For /Level/Town/Bench01, all from one scene file, this builds up something like
        // "/objects/0/children/1/children/4". In a template the root is the document itself, so
        // its pointers begin with "/children/".
        pointer += std::string(root ? "/objects/" : "/children/") + std::to_string(at);
        node = &list[size_t(at)];
    }
    return true;
}

// `file` and `pointer` are filled together, for the file the object itself came from. A component
// on it may come from another file, which is why `componentPointer` starts from the component's
// origin instead.
bool EditCommands::locate(GameObject* o, std::string& file, std::string& pointer, std::string& error) {
    if (!o) { error = "no such object"; return false; }
    file = fileOf(o);
    if (file.empty()) {
        error = o->path() + " was made at run time, not from a data file";
        return false;
    }
    return locateIn(o, file, pointer, error);
}

// The node of a component: its object's node in the component's own file, then the k-th component of its
// type there, as it is the k-th of that type from that file on the object.
bool EditCommands::componentPointer(Component* c, std::string& file, std::string& pointer, std::string& error) {
    const DataLibrary& data = *session_.engine.data;
    const DataLibrary::Origin* origin = data.originOf(c);
    if (!origin) {
        error = c->gameObject()->path() + ": " + c->typeName() + " was made at run time, not from a data file";
        return false;
    }
    file = origin->file;
    if (!locateIn(c->gameObject(), file, pointer, error)) return false;
    // Only components of the same type and the same file count. If a template brings one Light and
    // the scene's file adds a second to the object, the second is number 0 in the scene's file,
    // not number 1.
    size_t k = 0;
    for (auto& other : c->gameObject()->components()) {
        if (other.get() == c) break;
        const DataLibrary::Origin* o = data.originOf(other.get());
        k += o && o->file == file && other->typeName() == c->typeName();
    }
    // `locateIn` has already read this file, so `document` hands back the stored copy here and
    // cannot fail.
    const ordered_json& node = (*document(file, error))[ordered_json::json_pointer(pointer)];
    const ordered_json& list = node.contains("components") ? node["components"] : ordered_json();
    for (size_t i = 0; list.is_array() && i < list.size(); ++i)
        if (list[i].value("type", "") == c->typeName() && k-- == 0) {
            pointer += "/components/" + std::to_string(i);
            return true;
        }
    error = file + ": " + c->gameObject()->name + " has no " + c->typeName() + " there (changed outside the game?)";
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Doing and undoing

bool EditCommands::push(std::unique_ptr<Command> c, std::string& error) {
    // Going back, the nodes are visited from the last to the first, so that an outer node's old
    // value is put in after the inner one's and has the last word.
    auto setNodes = [&](bool after) {
        for (size_t i = 0; i < c->data.size(); ++i) {
            const Command::Node& n = after ? c->data[i] : c->data[c->data.size() - 1 - i];
            documents_[n.file].json[ordered_json::json_pointer(n.pointer)] = after ? n.after : n.before;
        }
    };
    // Data first, then the live scene. When the live part fails the data is put back, and since
    // the redo steps are dropped only further down, a failed command leaves the history as it was.
    setNodes(true);
    if (c->apply && !c->apply(error)) {
        setNodes(false);
        return false;
    }
    if (c->selects) {
        c->selectionBefore.clear();
        for (auto& r : selection_)
            if (r) c->selectionBefore.push_back(r->path());
    }
    // A new command ends whatever could still be redone: those steps were recorded against data
    // that has now changed.
    commands_.resize(done_);
    if (c->joins && done_ > 0) {
        // The label is compared as well as the node because two fields of one component share a
        // node: "set range" must not join "set intensity". Only commands with a single node can
        // join.
        Command& last = *commands_[done_ - 1];
        if (last.joins && last.label == c->label && last.data.size() == 1 && c->data.size() == 1 &&
            last.data[0].file == c->data[0].file && last.data[0].pointer == c->data[0].pointer) {
            // The first `before` and `revert` stay. A cell dragged from 1 to 2 to 3 leaves one
            // step with 1 before and 3 after, so one undo goes all the way back to 1.
            last.data[0].after = c->data[0].after;
            last.apply = c->apply;
            return true;
        }
    }
    commands_.push_back(std::move(c));
    ++done_;
    return true;
}

bool EditCommands::undo(std::string& error) {
    if (done_ == 0) { error = "nothing to undo"; return false; }
    Command& c = *commands_[done_ - 1];
    // The live scene goes back first, then the data. The step counts as undone even when the live
    // part reports a failure; the caller learns of that from the result and `error`.
    bool ok = !c.revert || c.revert(error);
    for (size_t i = c.data.size(); i-- > 0;)
        documents_[c.data[i].file].json[ordered_json::json_pointer(c.data[i].pointer)] = c.data[i].before;
    if (c.selects) {
        selection_.clear();
        for (auto& p : c.selectionBefore)
            if (GameObject* o = session_.engine.scene() ? session_.engine.scene()->find(p) : nullptr) selection_.emplace_back(o);
    }
    --done_;
    return ok;
}

bool EditCommands::redo(std::string& error) {
    if (done_ == commands_.size()) { error = "nothing to redo"; return false; }
    Command& c = *commands_[done_];
    // The same order as in `push`. If the live part fails, the data is put back and `done_` does
    // not move, so the step is still there to redo.
    for (auto& n : c.data) documents_[n.file].json[ordered_json::json_pointer(n.pointer)] = n.after;
    if (c.apply && !c.apply(error)) {
        for (size_t i = c.data.size(); i-- > 0;)
            documents_[c.data[i].file].json[ordered_json::json_pointer(c.data[i].pointer)] = c.data[i].before;
        return false;
    }
    ++done_;
    return true;
}

std::string EditCommands::undoLabel() const { return done_ ? commands_[done_ - 1]->label : ""; }
std::string EditCommands::redoLabel() const { return done_ < commands_.size() ? commands_[done_]->label : ""; }

// ---------------------------------------------------------------------------------------------------------
// The commands

bool EditCommands::select(const std::vector<GameObject*>& objects, std::string& error) {
    auto c = std::make_unique<Command>();
    c->label = "select";
    c->selects = true;
    for (GameObject* o : objects)
        if (o) c->selectionAfter.push_back(o->path());
    // The function needs the paths stored in its own command. The plain pointer stays good because
    // the command lives on the heap: `push` moves the owner, not the command, and the function
    // dies with it.
    Command* raw = c.get();
    c->apply = [this, raw](std::string&) {
        selection_.clear();
        for (auto& p : raw->selectionAfter)
            if (GameObject* o = session_.engine.scene()->find(p)) selection_.emplace_back(o);
        return true;
    };
    return push(std::move(c), error);
}

// Sets the selection without making a command, so it adds no undo step. Paths that name nothing in
// the present scene are passed over.
void EditCommands::restoreSelection(const std::vector<std::string>& paths) {
    selection_.clear();
    Scene* s = session_.engine.scene();
    for (const std::string& p : paths)
        if (GameObject* o = s ? s->find(p) : nullptr) selection_.emplace_back(o);
}

std::vector<GameObject*> EditCommands::selection() const {
    std::vector<GameObject*> out;
    // Objects may have gone since they were selected; their entries are left out here, not
    // removed, so the list can be shorter than `selection_`.
    for (auto& r : selection_)
        if (r) out.push_back(r.get());
    return out;
}

bool EditCommands::recordObjectKey(GameObject* o, const std::string& key, const ordered_json& before,
                                   const ordered_json& after, std::string& error, bool joins) {
    std::string file, pointer;
    if (!locate(o, file, pointer, error)) return false;
    ordered_json* doc = document(file, error);
    if (!doc) return false;
    auto c = std::make_unique<Command>();
    c->label = key == "position" ? "move " + o->name : key == "rotation" ? "rotate " + o->name : key == "scale" ? "scale " + o->name : key + " " + o->name;
    // Copies, not references: both are kept in the command, while the document itself is changed
    // only by `push`.
    ordered_json node = (*doc)[ordered_json::json_pointer(pointer)];
    ordered_json changed = node;
    changed[key] = node.contains(key) ? keepNumberForm(after, node[key]) : after;
    c->data.push_back({file, pointer, node, changed});
    c->joins = joins;
    // The path is kept, not the pointer. After this object is deleted and the deletion undone, a
    // different object stands at the path, and redoing or undoing the move has to find that one.
    const std::string path = o->path();
    c->apply = [this, path, key, after](std::string& e) {
        GameObject* x = session_.engine.scene()->find(path);
        if (!x) { e = "no object " + path; return false; }
        return setObjectKey(x, key, after, e);
    };
    c->revert = [this, path, key, before](std::string& e) {
        GameObject* x = session_.engine.scene()->find(path);
        if (!x) { e = "no object " + path; return false; }
        return setObjectKey(x, key, before, e);
    };
    return push(std::move(c), error);
}

bool EditCommands::move(GameObject* o, const glm::vec3& world, std::string& error) {
    if (!o) { error = "no such object"; return false; }
    // The file holds positions relative to the parent. Under an unturned, unscaled parent at (10,
    // 0, 0), the world point (12, 0, 3) is recorded as (2, 0, 3). A root's position is taken as it
    // is.
    glm::vec3 local = o->transform.parent() ? o->transform.parent()->inverseTransformPoint(world) : world;
    return recordObjectKey(o, "position", objectKey(o, "position"), vectorValue(local), error);
}

// Unlike `move`, which takes a world position, this takes the angles as the object's own, relative
// to its parent. `scale` takes its size the same way.
bool EditCommands::rotate(GameObject* o, const glm::vec3& euler, std::string& error) {
    if (!o) { error = "no such object"; return false; }
    return recordObjectKey(o, "rotation", objectKey(o, "rotation"), vectorValue(euler), error);
}

bool EditCommands::scale(GameObject* o, const glm::vec3& s, std::string& error) {
    if (!o) { error = "no such object"; return false; }
    return recordObjectKey(o, "scale", objectKey(o, "scale"), vectorValue(s), error);
}

// Where `place` puts things when no parent is named: the town if there is one, else the level,
// else null, which `place` reports as an error.
GameObject* EditCommands::defaultParent() const {
    Scene* s = session_.engine.scene();
    if (!s) return nullptr;
    if (GameObject* town = s->find("/Level/Town")) return town;
    return s->find("/Level");
}

namespace {
// A name no sibling has, after the template's root: "Bench" gives "Bench08" beside Bench01 to Bench07.
std::string freshName(std::string base, GameObject* parent, const ordered_json& siblings, const DataLibrary& data) {
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    // A name made only of digits has nothing left after they are stripped.
    if (base.empty()) base = "Object";
    // Both sides are asked, because the live parent may have children the file lacks, such as ones
    // made at run time.
    auto taken = [&](const std::string& n) {
        if (nthNamed(siblings, n, 0, data) >= 0) return true;
        for (size_t i = 0; parent && i < parent->transform.childCount(); ++i)
            if (parent->transform.child(i)->gameObject()->name == n) return true;
        return false;
    };
    // The lowest free number is taken, so a gap is filled: beside Bench01 and Bench03 the new name
    // is Bench02. Numbers below 10 get a leading zero; from 10 on they are written plainly.
    for (int n = 1;; ++n) {
        std::string name = base + (n < 10 ? "0" : "") + std::to_string(n);
        if (!taken(name)) return name;
    }
}
}  // namespace

// Adds `child` to the node of `parent` at `index` (the end when past it): the command's one data step, with
// the live object built from the node under the parent, and taken out again on undo.
GameObject* EditCommands::addNode(GameObject* parent, ordered_json child, size_t index, const std::string& label,
                                  std::string& error) {
    std::string file, pointer;
    if (!locate(parent, file, pointer, error)) return nullptr;
    ordered_json* doc = document(file, error);
    if (!doc) return nullptr;
    ordered_json node = (*doc)[ordered_json::json_pointer(pointer)];
    ordered_json changed = node;
    if (!changed.contains("children")) changed["children"] = ordered_json::array();
    ordered_json& kids = changed["children"];
    // `place` passes SIZE_MAX to mean the end; `duplicate` passes the place right after the
    // original.
    index = std::min(index, kids.size());
    kids.insert(kids.begin() + std::ptrdiff_t(index), child);
    const std::string parentPath = parent->path(), name = nodeName(child, *session_.engine.data);
    const std::string path = parentPath + "/" + name;
    auto c = std::make_unique<Command>();
    c->label = label;
    c->data.push_back({file, pointer, node, changed});
    c->apply = [this, parentPath, child, file](std::string& e) { return build(parentPath, child, file, e) != nullptr; };
    // The new object is found by the path it was built under, so its name must not be taken among
    // the parent's children. `place` and `duplicate` see to that before they call this.
    c->revert = [this, path](std::string& e) {
        GameObject* x = session_.engine.scene()->find(path);
        if (!x) { e = "no object " + path; return false; }
        takeOut(x);
        return true;
    };
    // This wraps `apply` and `revert`, so both must be set by now, and it must happen before
    // `push` runs them.
    joinTierList(*c, file, parent, child, path);
    if (!push(std::move(c), error)) return nullptr;
    return session_.engine.scene()->find(path);
}

// A swallowable object placed in a level joins the list of its tier on the level's EnvironmentList, in the
// same file, as the level's check wants of every one (the list's order is the save's: it goes last).
void EditCommands::joinTierList(Command& c, const std::string& file, GameObject* parent, const ordered_json& child,
                                const std::string& childPath) {
    static const char* const kTiers[3] = {"L1environments", "L2environments", "L3environments"};
    const DataLibrary& data = *session_.engine.data;
    const json* components = nullptr;
    json own;
    // Components written on the placed node itself are used before the template's. `own` is
    // declared outside because `components` goes on pointing at it.
    if (child.contains("components")) {
        own = json::parse(child["components"].dump());
        components = &own;
    } else if (child.contains("template") && child["template"].is_string()) {
        auto t = data.templates().find(child["template"].get<std::string>());
        if (t != data.templates().end() && t->second->root.contains("components")) components = &t->second->root["components"];
    }
    // `collectLevel` 0, 1 and 2 pick the three lists in order, so 0 goes to "L1environments". An
    // object with no Environments component keeps -1 and joins no list.
    int tier = -1;
    for (const json& comp : components && components->is_array() ? *components : json::array())
        if (comp.value("type", "") == "Environments") tier = comp.value("collectLevel", 0);
    if (tier < 0 || tier > 2) return;
    Component* list = nullptr;
    // The nearest EnvironmentList going up from the parent, the parent included. One that comes
    // from another file is left alone, since the reference written below is good only inside a
    // single file.
    for (GameObject* a = parent; a && !list; a = a->parentObject()) list = a->componentByType("EnvironmentList");
    std::string listFile, pointer, why;
    if (!list || !componentPointer(list, listFile, pointer, why) || listFile != file) return;
    GameObject* root = list->gameObject();
    while (root->parentObject() && fileOf(root->parentObject()) == file) root = root->parentObject();
    const std::string rootPath = root->path();
    if (childPath.rfind(rootPath + "/", 0) != 0) return;
    ordered_json node = documents_[file].json[ordered_json::json_pointer(pointer)];
    ordered_json changed = node;
    if (!changed.contains(kTiers[tier])) changed[kTiers[tier]] = ordered_json::array();
    // The reference is written from the topmost object of the file: with that at /Level, the child
    // /Level/Town/Bench08 becomes "Town/Bench08".
    changed[kTiers[tier]].push_back({{"ref", childPath.substr(rootPath.size() + 1)}});
    c.data.push_back({file, pointer, node, changed});
    const json target = {{"object", list->gameObject()->path()}, {"component", "EnvironmentList"}, {"field", kTiers[tier]}};
    // The live list as references to set again: what it holds now, by path, with the new object last or not.
    auto listWith = [this, target](const std::string& path, bool add, std::string& e) {
        json now;
        if (!session_.query.get(target, now, e) || !now.is_array()) return false;
        json refs = json::array();
        // An entry that holds no object goes back as null, so the entries after it keep their
        // places.
        for (const json& p : now) refs.push_back(p.is_string() ? json{{"scene", p}} : json(nullptr));
        if (add) refs.push_back({{"scene", path}});
        else if (!now.empty() && now.back() == path) refs.erase(refs.end() - 1);
        return session_.query.set(target, refs, e);
    };
    // A prop's template starts hidden and the level shows its tier's props as it starts: placed while its
    // tier shows (another of the list is up), it is shown at once, as the game will show it.
    auto showWithTier = [this, target, childPath](std::string& e) {
        json now;
        if (!session_.query.get(target, now, e) || !now.is_array()) return false;
        Scene* scene = session_.engine.scene();
        GameObject* placed = scene ? scene->find(childPath) : nullptr;
        for (const json& p : now)
            if (GameObject* other = p.is_string() && p != childPath && scene ? scene->find(p.get<std::string>()) : nullptr;
                other && placed && other->activeSelf()) {
                placed->SetActive(true);
                break;
            }
        return true;
    };
    // Placing builds the object before the list names it, because the reference is given by a path
    // that has to exist.
    auto apply = c.apply, revert = c.revert;
    c.apply = [apply, listWith, showWithTier, childPath](std::string& e) {
        return apply(e) && listWith(childPath, true, e) && showWithTier(e);
    };
    // Undo goes the other way round: the list lets go first, while the object still has its path.
    // `takeOut` renames it, and then the last entry would no longer match.
    c.revert = [revert, listWith, childPath](std::string& e) { return listWith(childPath, false, e) && revert(e); };
}

GameObject* EditCommands::build(const std::string& parentPath, const ordered_json& node, const std::string& file,
                                std::string& error) {
    Scene* s = session_.engine.scene();
    GameObject* parent = s ? s->find(parentPath) : nullptr;
    if (!parent) { error = "no object " + parentPath; return nullptr; }
    // Each build adds a copy, redoing a placement or undoing a deletion included, and nothing here
    // removes one.
    built_.push_back(json::parse(node.dump()));  // built objects remember their node: it must outlive them
    DataReport report;
    GameObject* o = session_.engine.data->instantiateNode(*s, built_.back(), file, &parent->transform, report);
    if (!o) {
        error = report.ok() ? "the object could not be built" : report.errors().front().line();
        return nullptr;
    }
    return o;
}

GameObject* EditCommands::place(const std::string& templatePath, const glm::vec3& world, GameObject* parent,
                                std::string name, std::string& error) {
    DataLibrary& data = *session_.engine.data;
    if (templatePath.rfind("templates/", 0) != 0) { error = "template " + templatePath + ": not under templates/"; return nullptr; }
    DataReport report;
    const Template* t = data.templ(templatePath, report);
    if (!t) {
        error = "template " + templatePath + ": " + (report.ok() ? "cannot be used" : report.errors().front().line());
        return nullptr;
    }
    if (!parent) parent = defaultParent();
    if (!parent) { error = "no level's town to place into: name a parent"; return nullptr; }
    std::string file, pointer;
    if (!locate(parent, file, pointer, error)) return nullptr;
    // A copy of the parent's children in the file, empty when it has none. It serves only to check
    // names; `addNode` reads the node again for the change.
    const ordered_json& siblings = (*document(file, error))[ordered_json::json_pointer(pointer)].value("children", ordered_json::array());
    // With no name given, one is made from the template's root name. A given name may not hold `/`
    // or `#`, which are the marks paths are built with.
    if (name.empty()) name = freshName(nodeName(ordered_json{{"template", templatePath}}, data), parent, siblings, data);
    else if (name.find('/') != std::string::npos || name.find('#') != std::string::npos) { error = "name " + name + ": no / or # in a name"; return nullptr; }
    // A name already taken would make the new object's path ambiguous, and undo and redo find the
    // object by that path. So the file's children and the live ones are both searched.
    if (nthNamed(siblings, name, 0, data) >= 0 || parent->find(name)) { error = parent->path() + " already has a " + name; return nullptr; }
    glm::vec3 local = parent->transform.inverseTransformPoint(world);
    // Only the template, the name and the position are written; turn, size and components are left
    // to the template.
    ordered_json node = {{"template", templatePath}, {"name", name}, {"position", vectorValue(local)}};
    return addNode(parent, node, SIZE_MAX, "place " + name, error);
}

bool EditCommands::locateChild(GameObject* o, const char* verb, std::string& file, std::string& pointer,
                               std::string& parentPointer, std::string& error) {
    if (!o) { error = "no such object"; return false; }
    // The message is built as `verb` plus "d", so the verb has to end in "e", as "duplicate" and
    // "delete" do.
    if (!o->parentObject()) { error = std::string("a scene's root is not ") + verb + "d here"; return false; }
    std::string parentFile;
    if (!locate(o, file, pointer, error) || !locate(o->parentObject(), parentFile, parentPointer, error)) return false;
    // Duplicating and deleting rewrite the parent's list of children, so parent and child must be
    // nodes of one file. The inner parts of a placed template fail this when their parent belongs
    // to the file that placed it.
    if (parentFile != file) { error = o->path() + " belongs to a template placed here: " + verb + " what placed it"; return false; }
    return true;
}

GameObject* EditCommands::duplicate(GameObject* o, std::string& error) {
    std::string file, pointer, parentPointer;
    if (!locateChild(o, "duplicate", file, pointer, parentPointer, error)) return nullptr;
    GameObject* parent = o->parentObject();
    ordered_json* doc = document(file, error);
    // Copied from the file's node, not from the live object, so changes made by the running game
    // are not carried into the copy.
    ordered_json copy = (*doc)[ordered_json::json_pointer(pointer)];
    const ordered_json& siblings = (*doc)[ordered_json::json_pointer(parentPointer)]["children"];
    copy["name"] = freshName(o->name, parent, siblings, *session_.engine.data);
    // The last part of the pointer is the index among the siblings: "/objects/0/children/4" gives
    // 4, and the copy goes in at 5, right behind the original.
    size_t index = std::stoul(pointer.substr(pointer.rfind('/') + 1)) + 1;
    return addNode(parent, copy, index, "duplicate " + o->name, error);
}

bool EditCommands::remove(GameObject* o, std::string& error) {
    std::string file, pointer, parentPointer;
    if (!locateChild(o, "delete", file, pointer, parentPointer, error)) return false;
    GameObject* parent = o->parentObject();
    ordered_json* doc = document(file, error);
    ordered_json node = (*doc)[ordered_json::json_pointer(parentPointer)];
    ordered_json changed = node;
    const size_t index = std::stoul(pointer.substr(pointer.rfind('/') + 1));
    // Taken before the erase, since undo builds the object again from this node.
    ordered_json child = changed["children"][index];
    changed["children"].erase(changed["children"].begin() + std::ptrdiff_t(index));
    const std::string path = o->path(), parentPath = parent->path();
    auto c = std::make_unique<Command>();
    c->label = "delete " + o->name;
    c->data.push_back({file, parentPointer, node, changed});
    dropReferences(*c, file, o);
    c->apply = [this, path](std::string& e) {
        GameObject* x = session_.engine.scene()->find(path);
        if (!x) { e = "no object " + path; return false; }
        takeOut(x);
        return true;
    };
    // Put back as the game had it: shown or hidden as it was (a tier the level has unlocked shows its objects).
    const bool active = o->activeSelf();
    c->revert = [this, parentPath, child, file, active](std::string& e) {
        GameObject* back = build(parentPath, child, file, e);
        if (back) back->SetActive(active);
        return back != nullptr;
    };
    return push(std::move(c), error);
}

// What named a deleted object from inside its file goes with it: an entry of a list of references is taken
// out, a lone reference is left to the data check, which names it.
void EditCommands::dropReferences(Command& c, const std::string& file, GameObject* o) {
    GameObject* root = o;
    while (root->parentObject() && fileOf(root->parentObject()) == file) root = root->parentObject();
    // `o` must lie strictly below `root`, or the substring on the next line would start past the
    // end of the path. Scene files are passed over here.
    if (root == o || file.rfind("scenes/", 0) == 0) return;
    // Compared as a whole value: with the root at /Level, deleting /Level/Town/Bench03 looks for
    // exactly {"ref": "Town/Bench03"}.
    const ordered_json ref = {{"ref", o->path().substr(root->path().size() + 1)}};
    ordered_json& doc = documents_[file].json;
    // Every list holding the reference, by its pointer; the node of the component holding it is changed.
    std::function<void(const ordered_json&, const std::string&)> walk = [&](const ordered_json& v, const std::string& at) {
        if (v.is_object()) {
            if (v.contains("type"))
                for (auto& [k, x] : v.items())
                    if (x.is_array() && std::find(x.begin(), x.end(), ref) != x.end()) {
                        ordered_json changed = v;
                        ordered_json& list = changed[k];
                        list.erase(std::remove(list.begin(), list.end(), ref), list.end());
                        c.data.push_back({file, at, v, changed});
                        return;
                    }
            for (auto& [k, x] : v.items())
                if (x.is_structured()) walk(x, at + "/" + k);
        } else if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].is_structured()) walk(v[i], at + "/" + std::to_string(i));
        }
    };
    // The walk only reads the document and gathers changes in the command; `push` writes them, so
    // the lists do not change while they are being walked.
    walk(doc, "");
}

bool EditCommands::reparent(GameObject* o, GameObject* parent, std::string& error) {
    if (!o || !parent) { error = "no such object"; return false; }
    // Refused before anything is worked out: moving an object below itself would cut that whole
    // branch off from the tree.
    if (parent == o || parent->transform.isChildOf(&o->transform)) { error = "an object cannot go under itself"; return false; }
    if (parent == o->parentObject()) { error = o->path() + " is under " + parent->path() + " already"; return false; }
    std::string file, pointer, parentFile, parentPointer, oldFile, oldPointer;
    if (!locate(o, file, pointer, error) || !locate(parent, parentFile, parentPointer, error)) return false;
    // The object, its old parent and its new one must all come from one file, because the move is
    // made inside one document. A reason already given by `locate` is kept.
    if (!o->parentObject() || !locate(o->parentObject(), oldFile, oldPointer, error) || oldFile != file || parentFile != file) {
        if (error.empty()) error = o->path() + " can move only between objects of its own file, " + file;
        return false;
    }
    ordered_json* doc = document(file, error);
    // The whole document is recorded, not two nodes, because one parent may lie inside the other:
    // moving something from /Level/Town up to /Level changes the Town node and the Level node that
    // contains it.
    ordered_json before = *doc, after = *doc;
    ordered_json node = before[ordered_json::json_pointer(pointer)];
    // Where it is in the world stays: its local keys are worked out under the new parent.
    const Transform& t = o->transform;
    const glm::vec3 local = parent->transform.inverseTransformPoint(t.position());
    const glm::quat localRotation = glm::normalize(glm::inverse(parent->transform.rotation()) * t.rotation());
    const glm::vec3 euler = glm::degrees(glm::eulerAngles(localRotation));
    node["position"] = node.contains("position") ? keepNumberForm(vectorValue(local), node["position"]) : vectorValue(local);
    // A node without a rotation gets one only when the turn under the new parent is more than
    // about 0.0001 degrees, so rounding alone adds no key.
    if (node.contains("rotation") || glm::length(euler) > 1e-4f) node["rotation"] = vectorValue(euler);
    // Into the new parent first: the object's own index among its old siblings does not move by it.
    ordered_json& newParentNode = after[ordered_json::json_pointer(parentPointer)];
    if (!newParentNode.contains("children")) newParentNode["children"] = ordered_json::array();
    newParentNode["children"].push_back(node);
    ordered_json& oldKids = after[ordered_json::json_pointer(oldPointer)]["children"];
    oldKids.erase(oldKids.begin() + std::ptrdiff_t(std::stoul(pointer.substr(pointer.rfind('/') + 1))));
    const std::string path = o->path(), oldParentPath = o->parentObject()->path(), newParentPath = parent->path(),
                      newPath = newParentPath + "/" + o->name;
    auto c = std::make_unique<Command>();
    c->label = "re-parent " + o->name;
    c->data.push_back({file, "", before, after});
    c->apply = [this, path, newParentPath](std::string& e) {
        Scene* s = session_.engine.scene();
        GameObject* x = s->find(path);
        GameObject* p = s->find(newParentPath);
        if (!x || !p) { e = "no object " + (x ? newParentPath : path); return false; }
        x->transform.setParent(&p->transform, true);
        return true;
    };
    // After the move the object answers to its new path, so undo looks for it there and `apply`
    // looks for it at the old one.
    c->revert = [this, newPath, oldParentPath](std::string& e) {
        Scene* s = session_.engine.scene();
        GameObject* x = s->find(newPath);
        GameObject* p = s->find(oldParentPath);
        if (!x || !p) { e = "no object " + (x ? oldParentPath : newPath); return false; }
        x->transform.setParent(&p->transform, true);
        return true;
    };
    return push(std::move(c), error);
}

// A field's value in its file and on the live object, by a target the scenario runner's set step takes.
bool EditCommands::fieldCommand(const json& target, const std::string& file, const std::string& pointer,
                                const std::string& key, const ordered_json& before, const ordered_json& after,
                                bool appliedAlready, std::string& error, bool joins) {
    ordered_json* doc = document(file, error);
    if (!doc) return false;
    ordered_json node = (*doc)[ordered_json::json_pointer(pointer)];
    ordered_json changed = node;
    changed[key] = node.contains(key) ? keepNumberForm(after, node[key]) : after;
    auto c = std::make_unique<Command>();
    c->label = "set " + key;
    c->data.push_back({file, pointer, node, changed});
    c->joins = joins;
    const json afterValue = json::parse(after.dump()), beforeValue = json::parse(before.dump());
    // True when the live value was set before the command was made, so the first run by `push` has
    // nothing to do.
    bool first = appliedAlready;
    // `mutable` lets the function remember that its first run is over, so redo really sets the
    // value. When `push` joins a drag it copies this function after that run, and the copy
    // remembers it too.
    c->apply = [this, target, afterValue, first](std::string& e) mutable {
        if (first) { first = false; return true; }  // the inspector's cell changed it already
        return session_.query.set(target, afterValue, e);
    };
    c->revert = [this, target, beforeValue](std::string& e) { return session_.query.set(target, beforeValue, e); };
    return push(std::move(c), error);
}

namespace {
// What a set target names: the component or asset, and the field by its own name.
bool ownerOf(const json& target, Component*& owner, Asset*& asset, std::string& error) {
    Engine& engine = Engine::get();
    // An asset is looked for before any component, so a target naming both means the asset. It
    // must be loaded already: nothing is read from disk here.
    if (target.contains("asset")) {
        auto it = engine.data->assets().find(target.value("asset", ""));
        if (it == engine.data->assets().end()) { error = "no loaded asset " + target.value("asset", ""); return false; }
        asset = it->second.get();
        return true;
    }
    Scene* s = engine.scene();
    const std::string type = target.value("component", "");
    Component* c = nullptr;
    if (s && target.contains("object")) {
        GameObject* o = s->find(target.value("object", ""));
        if (!o) { error = "no object " + target.value("object", ""); return false; }
        c = o->componentByType(type);
    } else if (s) {
        // A target without an object means the first active component of that type, which can be a
        // different one later. That is why `set` writes the object's path into the target it
        // records.
        c = s->firstActiveByType(type);
    }
    if (!c) { error = "no component " + type + (target.contains("object") ? " on " + target.value("object", "") : ""); return false; }
    owner = c;
    return true;
}
}  // namespace

bool EditCommands::set(const json& target, const json& value, std::string& error) {
    Component* owner = nullptr;
    Asset* asset = nullptr;
    if (!ownerOf(target, owner, asset, error)) return false;
    const std::string name = target.value("field", "");
    FieldInfo f{"", FieldKind::Int, nullptr};
    if (!fieldOf(owner, asset, name, f)) { error = "no field " + name + " (the editor sets a component's or an asset's own fields)"; return false; }
    if (f.kind == FieldKind::Ref || f.kind == FieldKind::Event) { error = name + ": a reference is re-pointed (repoint), not set"; return false; }
    if (!checkTypedValue(f, value, error)) { error = name + ": " + error; return false; }
    // Read before the live value is set, as undo needs it. `after` is read back from the field in
    // the same way, so what is recorded is what the field holds, not the value that was asked for.
    const ordered_json before = dataValue(f);
    json exact = target;
    if (owner) exact["object"] = owner->gameObject()->path();  // the same one on undo
    if (!session_.query.set(exact, value, error)) { error = name + ": " + error; return false; }
    const ordered_json after = dataValue(f);
    return recordSet(owner, asset, f, before, after, error, exact, false);
}

bool EditCommands::recordSet(Component* c, Asset* a, const FieldInfo& f, const ordered_json& before,
                             const ordered_json& after, std::string& error) {
    json target;
    if (a) target = {{"asset", a->path}, {"field", f.name}};
    else if (c) target = {{"object", c->gameObject()->path()}, {"component", c->typeName()}, {"field", f.name}};
    return recordSet(c, a, f, before, after, error, target, true);  // a cell: a drag is one step
}

bool EditCommands::recordSet(Component* c, Asset* a, const FieldInfo& f, const ordered_json& before,
                             const ordered_json& after, std::string& error, const json& target, bool joins) {
    std::string file, pointer;
    if (a) {
        // An asset's fields stand at the top of its own file, so its pointer stays empty.
        file = a->path;
    } else if (c) {
        if (!componentPointer(c, file, pointer, error)) return false;
    } else {
        error = "nothing to set";
        return false;
    }
    // Both ways in have changed the live value by now, the inspector's cell as well as `set`, so
    // the command is told not to set it again at once.
    return fieldCommand(target, file, pointer, f.name, before, after, true, error, joins);
}

bool EditCommands::repoint(GameObject* o, const std::string& type, const std::string& name, GameObject* target,
                           std::string& error) {
    if (!o) { error = "no such object"; return false; }
    Component* c = o->componentByType(type);
    if (!c) { error = o->path() + " has no " + type; return false; }
    FieldInfo f{"", FieldKind::Int, nullptr};
    // Only single references: a field that holds a list of them is refused. A null target is
    // allowed and clears the field.
    if (!fieldOf(c, nullptr, name, f) || f.kind != FieldKind::Ref || f.list) { error = type + " has no reference field " + name; return false; }
    if (target && !f.ref->fromObject(target)) { error = target->path() + " holds no " + f.ref->expected + " for " + name; return false; }
    std::string file, pointer;
    if (!componentPointer(c, file, pointer, error)) return false;
    // In the file: a path from the root of the file's objects when the target is among them, else a path in
    // the live scene.
    ordered_json value = nullptr;
    if (target) {
        std::string targetFile, targetPointer, why;
        GameObject* root = o;
        while (root->parentObject() && fileOf(root->parentObject()) == file) root = root->parentObject();
        // In a template's file a target below the file's root is written from that root: with the
        // root at /Level, /Level/Town/Shop becomes {"ref": "Town/Shop"}. In a scene's file it is
        // the full path without its first slash, {"ref": "Level/Town/Shop"}.
        const bool scene = file.rfind("scenes/", 0) == 0;
        std::string rootPath = root->path(), path = target->path();
        if (!scene && (path == rootPath || path.rfind(rootPath + "/", 0) == 0) && fileOf(root) == file)
            value = {{"ref", path.size() == rootPath.size() ? "" : path.substr(rootPath.size() + 1)}};
        else if (scene && locate(target, targetFile, targetPointer, why) && targetFile == file)
            value = {{"ref", path.substr(1)}};
        else
            value = {{"scene", path}};
    }
    // The field may hold an object, a transform or some other component. Each is traced to its
    // GameObject, whose path is what undo needs to point the field back.
    Object* now = f.ref->get(f.ptr);
    GameObject* was = nullptr;
    if (auto* g = dynamic_cast<GameObject*>(now)) was = g;
    else if (auto* t = dynamic_cast<Transform*>(now)) was = t->gameObject();
    else if (auto* k = dynamic_cast<Component*>(now)) was = k->gameObject();
    // The live side takes a scene path or null whichever form the file got, because it is set in
    // the running scene.
    const json liveTarget = {{"object", o->path()}, {"component", type}, {"field", name}};
    const json liveAfter = target ? json{{"scene", target->path()}} : json(nullptr);
    const json liveBefore = was ? json{{"scene", was->path()}} : json(nullptr);
    ordered_json* doc = document(file, error);
    if (!doc) return false;
    ordered_json node = (*doc)[ordered_json::json_pointer(pointer)];
    ordered_json changed = node;
    changed[name] = value;
    auto cmd = std::make_unique<Command>();
    cmd->label = "re-point " + name;
    cmd->data.push_back({file, pointer, node, changed});
    cmd->apply = [this, liveTarget, liveAfter](std::string& e) { return session_.query.set(liveTarget, liveAfter, e); };
    cmd->revert = [this, liveTarget, liveBefore](std::string& e) { return session_.query.set(liveTarget, liveBefore, e); };
    return push(std::move(cmd), error);
}

// ---------------------------------------------------------------------------------------------------------
// Saving

std::string EditCommands::textOf(const std::string& file) {
    std::string error;
    const ordered_json* doc = document(file, error);
    return doc ? dataFileText(*doc) : "";
}

std::vector<std::string> EditCommands::changedFiles() const {
    std::vector<std::string> out;
    // Comparing texts instead of keeping a flag means that a file whose edits are all undone no
    // longer counts as changed. It relies on files being in the form `dataFileText` writes.
    for (auto& [file, d] : documents_)
        if (dataFileText(d.json) != d.readText) out.push_back(file);
    return out;
}

std::map<std::string, std::string> EditCommands::unsavedTexts() const {
    std::map<std::string, std::string> out;
    for (const std::string& file : changedFiles()) out[file] = dataFileText(documents_.at(file).json);
    return out;
}

bool EditCommands::showUnsaved(const std::map<std::string, std::string>& texts, std::vector<std::string>& errors) {
    DataLibrary& data = *session_.engine.data;
    // What an earlier play was shown may have been undone since: the disk's text comes back under it.
    takeBackShown();
    if (texts.empty()) return true;
    DataReport report;
    DataLibrary::ReloadResult result;
    if (!data.showFiles(texts, report, result)) {
        for (const DataError& e : report.errors()) errors.push_back(e.line());
        errors.push_back("the level as edited would not load");
        return false;
    }
    // Noted only after the library has taken the texts: after a failure there is nothing to take
    // back.
    for (const auto& [file, text] : texts) shown_.push_back(file);
    return true;
}

void EditCommands::takeBackShown() {
    if (shown_.empty()) return;
    DataReport report;
    DataLibrary::ReloadResult result;
    if (!session_.engine.data->takeBackFiles(shown_, report, result))
        std::fprintf(stderr, "editor: the data on disk would not load again: %s", report.text().c_str());
    // The list is emptied even when the reload failed, so the next call does not try the same
    // files again.
    shown_.clear();
}

bool EditCommands::save(std::vector<std::string>& errors) {
    DataLibrary& data = *session_.engine.data;
    std::map<std::string, std::string> texts;
    for (const std::string& file : changedFiles()) {
        const Document& d = documents_[file];
        std::string now, why;
        // The text on disk must be exactly what was read or last saved. One file that fails is
        // enough to stop the save before any is written, but the loop goes on so that all such
        // files are reported together.
        if (!readTextFile(data.root() + "/" + file, now, why) || now != d.readText) {
            errors.push_back(file + ": changed outside the game since it was read; nothing saved");
            continue;
        }
        if (!writableJson(d.json)) {
            errors.push_back(file + ": holds a number no file can hold; nothing saved");
            continue;
        }
        texts[file] = dataFileText(d.json);
    }
    if (!errors.empty()) return false;
    if (texts.empty()) {
        // Edits shown for a play may have been undone since. Nothing is left to write, but the
        // library could still be holding them.
        takeBackShown();
        return true;
    }
    // The whole data as it would be, checked as a start checks it, before any of it is written.
    DataReport report;
    // The changed files are checked together, since they may refer to each other: one of them
    // alone might not load beside the old text of another.
    if (!data.checkWith(texts, report)) {
        for (const DataError& e : report.errors()) errors.push_back(e.line());
        errors.push_back("nothing saved: the data would not load");
        return false;
    }
    std::vector<std::string> written;
    for (const auto& [file, text] : texts) {
        std::string why;
        // A failed write does not stop the others. That file keeps its old `readText`, so it still
        // counts as changed and the next save tries it again.
        if (!writeDataFile(data.root() + "/" + file, text, why)) {
            errors.push_back(file + ": " + why);
            continue;
        }
        // From here on this is the text expected on disk, so the file counts as unchanged until
        // the next edit.
        documents_[file].readText = text;
        written.push_back(file);
    }
    // The library reads its files again, so a level loaded later is the saved one; the live scene is it already.
    if (errors.empty()) takeBackShown();
    DataReport reloadReport;
    DataLibrary::ReloadResult result;
    data.reload(written, reloadReport, result);
    return errors.empty();
}

// ---------------------------------------------------------------------------------------------------------
// Scripts

bool EditCommands::checkStep(const json& e, std::string& error) {
    if (!e.is_object() || !e.contains("op") || !e["op"].is_string()) { error = "edit needs an op"; return false; }
    const std::string op = e["op"].get<std::string>();
    bool known = false;
    for (const char* k : kOps) known |= op == k;
    if (!known) { error = "edit: unknown op " + op; return false; }
    auto text = [&](const char* k) { return e.contains(k) && e[k].is_string(); };
    auto need = [&](const char* k) {
        if (text(k)) return true;
        error = "edit " + op + " needs \"" + k + "\": a text";
        return false;
    };
    auto vec = [&](const char* k) {
        glm::vec3 v;
        if (e.contains(k) && readVector(e[k], k, v, error)) return true;
        // Tells which key was wrong and, when the vector check gave a reason, adds it in brackets.
        error = "edit " + op + " needs \"" + k + "\": [x, y, z]" + (error.empty() ? "" : " (" + error + ")");
        return false;
    };
    // A first, loose check of optional keys. "to" is a position for a move and a path or null for
    // a re-pointing, so several forms pass here, and the checks per op below narrow it for the
    // moves.
    for (const char* k : {"parent", "name", "to"})
        if (e.contains(k) && !(e[k].is_string() || (k == std::string("to") && (e[k].is_array() || e[k].is_null())))) {
            error = "edit " + op + ": " + k + " must be a " + (k == std::string("to") ? "path or [x, y, z]" : "text");
            return false;
        }
    if (op == "select") {
        if (!e.contains("objects") || !e["objects"].is_array()) { error = "edit select needs \"objects\": a list of paths"; return false; }
        for (auto& p : e["objects"])
            if (!p.is_string()) { error = "edit select: objects are paths"; return false; }
        return true;
    }
    if (op == "place") return need("template") && vec("at");
    if (op == "move" || op == "rotate" || op == "scale") return need("object") && vec("to");
    if (op == "duplicate" || op == "delete") return need("object");
    if (op == "reparent") return need("object") && need("parent");
    if (op == "repoint") return need("object") && need("component") && need("field") && (e.contains("to") || (error = "edit repoint needs \"to\": a path or null", false));
    if (op == "set") {
        if (!(text("asset") || text("component")) || !text("field")) { error = "edit set needs a component (or an asset) and a field"; return false; }
        if (!e.contains("value")) { error = "edit set needs a value"; return false; }
    }
    // "undo", "redo" and "save" need nothing beside the op and come straight through to here.
    return true;
}

bool EditCommands::run(const json& e, std::string& error) {
    if (!checkStep(e, error)) return false;
    const std::string op = e["op"].get<std::string>();
    Scene* s = session_.engine.scene();
    auto object = [&](const char* key) -> GameObject* {
        std::string path = e.value(key, "");
        GameObject* o = s ? s->find(path) : nullptr;
        if (!o) error = "no object " + path;
        return o;
    };
    // Reads the numbers without looking, which is right only because `checkStep` has tested "at"
    // or "to" for the ops that use it.
    auto vec = [&](const char* key) { return glm::vec3(e[key][0].get<float>(), e[key][1].get<float>(), e[key][2].get<float>()); };
    if (op == "undo") return undo(error);
    if (op == "redo") return redo(error);
    if (op == "save") {
        std::vector<std::string> errors;
        if (save(errors)) return true;
        // There is a first error to take: `save` returns false only with at least one in the list.
        // The rest are joined to it with semicolons.
        error = errors.front();
        for (size_t i = 1; i < errors.size(); ++i) error += "; " + errors[i];
        return false;
    }
    if (op == "select") {
        std::vector<GameObject*> list;
        for (auto& p : e["objects"]) {
            GameObject* o = s ? s->find(p.get<std::string>()) : nullptr;
            if (!o) { error = "no object " + p.get<std::string>(); return false; }
            list.push_back(o);
        }
        return select(list, error);
    }
    if (op == "place") {
        GameObject* parent = nullptr;
        // A parent that is named but not found is an error; only a step without one falls back to
        // the default parent.
        if (e.contains("parent") && !(parent = object("parent"))) return false;
        return place(e["template"].get<std::string>(), vec("at"), parent, e.value("name", ""), error) != nullptr;
    }
    if (op == "set") {
        // What is left of the step is the target itself: {"op": "set", "component": "Light",
        // "field": "range", "value": 5} leaves the component and the field.
        json target = e;
        target.erase("op");
        target.erase("value");
        return set(target, e["value"], error);
    }
    GameObject* o = object("object");
    if (!o) return false;
    if (op == "move") return move(o, vec("to"), error);
    if (op == "rotate") return rotate(o, vec("to"), error);
    if (op == "scale") return scale(o, vec("to"), error);
    if (op == "duplicate") return duplicate(o, error) != nullptr;
    if (op == "delete") return remove(o, error);
    if (op == "reparent") {
        GameObject* p = object("parent");
        return p && reparent(o, p, error);
    }
    // Only "repoint" gets this far. A null "to" leaves the target null, which clears the
    // reference.
    GameObject* target = nullptr;
    if (!e["to"].is_null() && !(target = object("to"))) return false;
    return repoint(o, e["component"].get<std::string>(), e["field"].get<std::string>(), target, error);
}
