// Live reload of designer data: a changed file is checked with all the rest before any of it is used, then
// assets change in place and templates and scenes take their new text (see DataLibrary::reload).
#include <fstream>
#include <sstream>

#include "platform/Data.h"

using nlohmann::json;

namespace {
struct Fields : FieldVisitor {
    std::vector<FieldInfo> list;
    void visit(const FieldInfo& f) override { list.push_back(f); }
};

// One value of a field, from one instance of a type to another of the same type.
void copyValue(const FieldInfo& f, const void* from, void* to) {
    switch (f.kind) {
        case FieldKind::Int:
        case FieldKind::Enum: *static_cast<int*>(to) = *static_cast<const int*>(from); return;
        case FieldKind::Float: *static_cast<float*>(to) = *static_cast<const float*>(from); return;
        case FieldKind::Bool: *static_cast<bool*>(to) = *static_cast<const bool*>(from); return;
        case FieldKind::String: *static_cast<std::string*>(to) = *static_cast<const std::string*>(from); return;
        case FieldKind::Vec2: *static_cast<glm::vec2*>(to) = *static_cast<const glm::vec2*>(from); return;
        case FieldKind::Vec3: *static_cast<glm::vec3*>(to) = *static_cast<const glm::vec3*>(from); return;
        case FieldKind::Color: *static_cast<glm::vec4*>(to) = *static_cast<const glm::vec4*>(from); return;
        case FieldKind::Ref: f.ref->set(to, f.ref->get(from)); return;
        case FieldKind::Asset: f.asset->set(to, f.asset->get(from)); return;
        case FieldKind::Template: *static_cast<TemplateRef*>(to) = *static_cast<const TemplateRef*>(from); return;
        case FieldKind::Event: *static_cast<EventList*>(to) = *static_cast<const EventList*>(from); return;
    }
}

// Every field of `from` into `to`, lists resized to match: the asset keeps its address, takes the values.
void copyFields(Asset& from, Asset& to) {
    Fields a, b;
    from.reflect(a);
    to.reflect(b);
    for (size_t i = 0; i < a.list.size() && i < b.list.size(); ++i) {
        const FieldInfo& f = a.list[i];
        const FieldInfo& g = b.list[i];
        if (!f.list) {
            copyValue(f, f.ptr, g.ptr);
            continue;
        }
        size_t n = f.list->size(f.ptr);
        g.list->resize(g.ptr, n);
        for (size_t k = 0; k < n; ++k) copyValue(f, f.list->at(f.ptr, k), g.list->at(g.ptr, k));
    }
}
}  // namespace

bool DataLibrary::reload(const std::vector<std::string>& paths, DataReport& report, ReloadResult& out) {
    out = {};
    // All the data as it now stands on disk, checked by a library of its own: what depends on the changed
    // files is checked with them, and the live library is untouched until everything is known to be good.
    DataLibrary check(root_, registry_);
    check.virtualFiles_ = virtualFiles_;
    if (!check.validateAll(report)) return false;
    // The one change an asset cannot take in place: another type under the same pointer.
    for (const std::string& path : paths)
        if (auto a = assets_.find(path); a != assets_.end())
            if (Asset* next = check.asset(path, report); next && next->typeName != a->second->typeName) {
                report.add({path, "", a->second->typeName, "type", "an asset in use cannot change its type (restart the game)"});
                return false;
            }

    expansions_.clear();  // worked out again from the new text when next asked for
    ++changes_;
    for (const std::string& path : paths) {
        failedAssets_.erase(path);
        failedFiles_.erase(path);
        textures_.erase(path);
        if (auto it = files_.find(path); it != files_.end()) {
            replacedFiles_.push_back(std::move(it->second));  // the old text may still be pointed into
            files_.erase(it);
        }
        auto a = assets_.find(path);
        auto t = templates_.find(path);
        bool scene = path.rfind("scenes/", 0) == 0;
        if (a == assets_.end() && t == templates_.end()) {
            out.sceneChanged |= scene;  // not in use: read when first asked for
            continue;
        }
        const json* j = file(path, report);
        if (!j) return false;  // gone between the check and now
        if (a != assets_.end()) {
            Asset& live = *a->second;
            std::unique_ptr<Asset> next = registry_.asset(live.typeName)->create();
            next->path = live.path;
            next->typeName = live.typeName;
            loadingAssets_.push_back(path);
            bool ok = readAssetFile(*next, *j, path, report);  // references resolve to the live assets
            loadingAssets_.pop_back();
            if (!ok) return false;
            copyFields(*next, live);
            out.assetsChanged.push_back(path);
        } else {
            // The same Template (template references stay good), holding the new text itself, not a copy.
            auto f = files_.find(path);
            t->second->root = std::move(*f->second);
            files_.erase(f);
            out.sceneChanged = true;
        }
    }
    return true;
}

bool DataLibrary::showFiles(const std::map<std::string, std::string>& texts, DataReport& report, ReloadResult& out) {
    std::map<std::string, std::string> was = virtualFiles_;
    std::vector<std::string> paths;
    for (const auto& [path, text] : texts) {
        virtualFiles_[path] = text;
        paths.push_back(path);
    }
    if (reload(paths, report, out)) return true;
    virtualFiles_ = std::move(was);
    return false;
}

bool DataLibrary::takeBackFiles(const std::vector<std::string>& paths, DataReport& report, ReloadResult& out) {
    std::vector<std::string> taken;
    for (const std::string& path : paths)
        if (virtualFiles_.erase(path)) taken.push_back(path);
    return taken.empty() || reload(taken, report, out);
}

// ---------------------------------------------------------------------------------------------------------
// Origins

namespace {
uint64_t handleKey(const Object* o) { return uint64_t(o->handleIndex()) << 32 | o->handleGeneration(); }

bool findNode(const json& at, const json* node, std::string& pointer) {
    if (&at == node) return true;
    size_t mark = pointer.size();
    if (at.is_array()) {
        for (size_t i = 0; i < at.size(); ++i) {
            pointer += "/" + std::to_string(i);
            if (findNode(at[i], node, pointer)) return true;
            pointer.resize(mark);
        }
    } else if (at.is_object()) {
        for (auto it = at.begin(); it != at.end(); ++it) {
            std::string key;
            for (char c : it.key()) key += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
            pointer += "/" + key;
            if (findNode(*it, node, pointer)) return true;
            pointer.resize(mark);
        }
    }
    return false;
}
}  // namespace

void DataLibrary::rememberOrigin(const Object* o, const std::string& file, const json& node) {
    // Objects come and go all game long (junk, money notes): forget the gone ones now and then.
    if (origins_.size() > 4096 && origins_.size() % 1024 == 0)
        std::erase_if(origins_, [](const auto& kv) {
            return !HandleTable::lookup(uint32_t(kv.first >> 32), uint32_t(kv.first));
        });
    origins_[handleKey(o)] = {file, &node};
}

const DataLibrary::Origin* DataLibrary::originOf(const Object* o) const {
    if (!o) return nullptr;
    auto it = origins_.find(handleKey(o));
    return it == origins_.end() ? nullptr : &it->second;
}

bool DataLibrary::pointerOf(const Origin& origin, std::string& pointer) const {
    const json* root = nullptr;
    if (auto t = templates_.find(origin.file); t != templates_.end()) root = &t->second->root;
    else if (auto f = files_.find(origin.file); f != files_.end()) root = f->second.get();
    pointer.clear();
    return root && findNode(*root, origin.node, pointer);
}
