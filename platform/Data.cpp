#include "platform/Data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"

using nlohmann::json;
namespace fs = std::filesystem;

// "file: /Object/Path: Component.field: message", leaving out what a fault has not got.
std::string DataError::line() const {
    std::string s = file.empty() ? "data" : file;
    if (!objectPath.empty()) s += ": " + objectPath;
    if (!component.empty()) s += ": " + component + (field.empty() ? "" : "." + field);
    else if (!field.empty()) s += ": " + field;
    return s + ": " + message;
}

void DataReport::add(DataError e) {
    for (const DataError& seen : errors_)
        if (seen.file == e.file && seen.objectPath == e.objectPath && seen.component == e.component &&
            seen.field == e.field && seen.message == e.message)
            return;
    errors_.push_back(std::move(e));
}

bool parseJsonText(const std::string& text, json& out, std::string& error) {
    // Deep enough for any scene; deeper text is refused before anything walks it recursively.
    constexpr int kDeepest = 256;
    bool tooDeep = false;
    try {
        out = json::parse(text, [&](int depth, json::parse_event_t, json&) {
            if (depth > kDeepest) tooDeep = true;
            return !tooDeep;
        });
    } catch (const json::exception& e) {  // parse errors, and numbers too large to hold
        error = std::string("malformed JSON: ") + e.what();
        return false;
    }
    if (tooDeep) {
        error = "malformed JSON: nested deeper than " + std::to_string(kDeepest) + " levels";
        return false;
    }
    return true;
}

namespace {
// An object's name as written, or "?" where it has none.
std::string nameOf(const json& j) {
    return j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "?";
}
}  // namespace

std::string DataReport::text() const {
    std::string s;
    for (auto& e : errors_) s += e.line() + "\n";
    return s;
}

struct DataLibrary::Pending {
    Component* component;
    const json* j;
    std::string objectPath;
    const ComponentRegistry::ComponentType* type;
    bool fieldFault = false;  // a field was refused: the component is only partly read
};

struct DataLibrary::BuildContext : RefResolver {
    DataLibrary& lib;
    Scene& scene;
    std::string file;
    bool templateMode;
    DataReport& report;
    std::vector<GameObject*> roots;
    std::vector<Pending> pending;
    bool lenientSceneRefs = false;  // checking data with no live scene to look in
    std::vector<std::string> templateChain;  // the templates being built around this one, outermost first

    BuildContext(DataLibrary& l, Scene& s, std::string f, bool t, DataReport& r)
        : lib(l), scene(s), file(std::move(f)), templateMode(t), report(r) {}

    GameObject* object(const json& ref, std::string& error) override {
        if (ref.contains("ref") && ref["ref"].is_string()) {
            std::string p = ref["ref"].get<std::string>();
            if (templateMode) {
                if (roots.empty()) return nullptr;
                if (p.empty() || p == ".") return roots[0];
                return roots[0]->find(p);
            }
            if (!p.empty() && p[0] == '/') p = p.substr(1);
            size_t slash = p.find('/');
            std::string first = p.substr(0, slash);
            for (GameObject* r : roots)
                if (r->name == first) return slash == std::string::npos ? r : r->find(p.substr(slash + 1));
            return nullptr;
        }
        if (ref.contains("scene") && ref["scene"].is_string()) {
            GameObject* o = scene.find(ref["scene"].get<std::string>());
            if (!o && lenientSceneRefs) error = "";
            return o;
        }
        error = "expected {\"ref\": path} or {\"scene\": path}, found " + briefJson(ref);
        return nullptr;
    }
    Asset* asset(const std::string& path, std::string& error) override {
        if (std::string why = lib.unusable(path); !why.empty()) {
            error = "asset " + path + ": " + why;
            return nullptr;
        }
        size_t before = report.errors().size();
        Asset* a = lib.asset(path, report);
        if (!a && report.errors().size() == before) error = "asset " + path + " could not be loaded";
        else if (!a) error = "asset " + path + " could not be loaded (see above)";
        return a;
    }
    const Template* templ(const std::string& path, std::string& error) override {
        if (std::string why = lib.unusable(path); !why.empty()) {
            error = "template " + path + ": " + why;
            return nullptr;
        }
        size_t before = report.errors().size();
        const Template* t = lib.templ(path, report);
        if (!t) error = "template " + path + " could not be loaded" + (report.errors().size() > before ? " (see above)" : "");
        return t;
    }
};

DataLibrary::DataLibrary(std::string root, const ComponentRegistry& registry)
    : root_(std::move(root)), registry_(registry) {}

void DataLibrary::putFile(const std::string& path, const std::string& jsonText) {
    virtualFiles_[path] = jsonText;
    if (auto it = files_.find(path); it != files_.end()) {
        replacedFiles_.push_back(std::move(it->second));
        files_.erase(it);
    }
    if (auto it = templates_.find(path); it != templates_.end()) {
        replacedTemplates_.push_back(std::move(it->second));
        templates_.erase(it);
    }
}

// Data refers to other data by paths under the data folder; nothing may reach outside it.
static bool safeDataPath(const std::string& p) {
    if (p.empty() || p[0] == '/') return false;
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

const json* DataLibrary::file(const std::string& path, DataReport& report) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second.get();
    if (!safeDataPath(path)) {
        report.add({path, "", "", "", "a data path must be relative and stay inside the data folder"});
        return nullptr;
    }
    std::string text;
    auto v = virtualFiles_.find(path);
    if (v != virtualFiles_.end()) {
        text = v->second;
    } else {
        std::ifstream in(fs::path(root_) / path, std::ios::binary);
        if (!in) {
            report.add({path, "", "", "", "file not found under " + root_});
            return nullptr;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    auto j = std::make_unique<json>();
    if (std::string error; !parseJsonText(text, *j, error)) {
        report.add({path, "", "", "", error});
        return nullptr;
    }
    return files_.emplace(path, std::move(j)).first->second.get();
}

std::string DataLibrary::unusable(const std::string& path) const {
    if (std::find(loadingAssets_.begin(), loadingAssets_.end(), path) != loadingAssets_.end())
        return "refers back to itself (directly or through the assets it names)";
    if (files_.count(path)) return "";
    if (!safeDataPath(path)) return "a data path must be relative and stay inside the data folder";
    if (virtualFiles_.count(path)) return "";
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(root_) / path, ec)) return "file not found under " + root_;
    return "";
}

const json* DataLibrary::sceneJson(const std::string& path, DataReport& report) { return file(path, report); }

const Template* DataLibrary::templ(const std::string& path, DataReport& report) {
    auto it = templates_.find(path);
    if (it != templates_.end()) return it->second.get();
    const json* j = file(path, report);
    if (!j) return nullptr;
    if (!j->is_object()) {
        report.add({path, "", "", "", "a template must be one object"});
        return nullptr;
    }
    auto t = std::make_unique<Template>();
    t->path = path;
    t->root = *j;
    return templates_.emplace(path, std::move(t)).first->second.get();
}

TemplateRef DataLibrary::templateRef(const std::string& path) {
    DataReport r;
    TemplateRef t{templ(path, r)};
    if (!r.ok()) std::fprintf(stderr, "%s", r.text().c_str());
    return t;
}

namespace {
// Resolves only what an asset may refer to: other assets and templates.
struct AssetResolver : RefResolver {
    DataLibrary& lib;
    DataReport& report;
    AssetResolver(DataLibrary& l, DataReport& r) : lib(l), report(r) {}
    GameObject* object(const json&, std::string& error) override {
        error = "an asset cannot refer to scene objects";
        return nullptr;
    }
    Asset* asset(const std::string& path, std::string& error) override {
        if (std::string why = lib.unusable(path); !why.empty()) {
            error = "asset " + path + ": " + why;
            return nullptr;
        }
        Asset* a = lib.asset(path, report);
        if (!a) error = "asset " + path + " could not be loaded";
        return a;
    }
    const Template* templ(const std::string& path, std::string& error) override {
        if (std::string why = lib.unusable(path); !why.empty()) {
            error = "template " + path + ": " + why;
            return nullptr;
        }
        const Template* t = lib.templ(path, report);
        if (!t) error = "template " + path + " could not be loaded";
        return t;
    }
};

// Collects every field of a component or asset by name.
struct FieldCollector : FieldVisitor {
    std::vector<FieldInfo> fields;
    void visit(const FieldInfo& f) override { fields.push_back(f); }
    const FieldInfo* find(const std::string& n) const {
        for (auto& f : fields)
            if (n == f.name) return &f;
        return nullptr;
    }
};
}  // namespace

Asset* DataLibrary::asset(const std::string& path, DataReport& report) {
    auto it = assets_.find(path);
    if (it != assets_.end()) {
        // A refused asset refuses every load that uses it, with the same lines, not only the first.
        if (auto f = failedAssets_.find(path); f != failedAssets_.end())
            for (const DataError& e : f->second) report.add(e);
        return it->second.get();
    }
    for (auto& p : loadingAssets_)
        if (p == path) {
            report.add({path, "", "", "", "the asset refers to itself"});
            return nullptr;
        }
    const json* j = file(path, report);
    if (!j) return nullptr;
    if (!j->is_object() || !j->contains("type") || !(*j)["type"].is_string()) {
        report.add({path, "", "", "type", "an asset needs a \"type\" naming its kind"});
        return nullptr;
    }
    std::string type = (*j)["type"].get<std::string>();
    const ComponentRegistry::AssetType* at = registry_.asset(type);
    if (!at) {
        report.add({path, "", type, "type", "unknown asset type " + type});
        return nullptr;
    }
    std::unique_ptr<Asset> a = at->create();
    a->path = path;
    a->typeName = type;
    loadingAssets_.push_back(path);
    size_t before = report.errors().size();
    bool ok = readAssetFile(*a, *j, path, report);
    loadingAssets_.pop_back();
    if (!ok) failedAssets_[path].assign(report.errors().begin() + long(before), report.errors().end());
    return assets_.emplace(path, std::move(a)).first->second.get();
}

bool DataLibrary::readAssetFile(Asset& a, const json& j, const std::string& path, DataReport& report) {
    FieldCollector fc;
    a.reflect(fc);
    AssetResolver resolver(*this, report);
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        if (key == "type") continue;
        const FieldInfo* f = fc.find(key);
        if (!f) {
            report.add({path, "", a.typeName, key, "unknown field"});
            ok = false;
            continue;
        }
        std::string error;
        size_t before = report.errors().size();
        if (!readField(*f, value, resolver, error)) {
            // A fault inside the file this field names is already reported, under that file.
            if (report.errors().size() == before) report.add({path, "", a.typeName, key, error});
            ok = false;
        }
    }
    if (!ok) return false;  // checks across fields run on whole assets only (no knock-on faults)
    size_t before = report.errors().size();
    a.validate({path, "", a.typeName}, report);
    return report.errors().size() == before;
}

GameObject* DataLibrary::buildObject(BuildContext& ctx, const json& j, GameObject* parent, const std::string& path) {
    if (!j.is_object()) {
        ctx.report.add({ctx.file, path, "", "", "an object must be a JSON object, found " + briefJson(j)});
        return nullptr;
    }
    auto fail = [&](const std::string& objPath, const std::string& field, const std::string& msg) {
        ctx.report.add({ctx.file, objPath, "", field, msg});
    };
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    GameObject* o = nullptr;

    if (j.contains("template")) {
        // A template placed inside a scene or another template: built with its own references.
        if (!j["template"].is_string()) {
            fail(path, "template", "expected a template path");
            return nullptr;
        }
        std::string tpath = j["template"].get<std::string>();
        if (std::string why = unusable(tpath); !why.empty()) {
            fail(path, "template", "template " + tpath + ": " + why);
            return nullptr;
        }
        if (tpath == ctx.file || std::find(ctx.templateChain.begin(), ctx.templateChain.end(), tpath) != ctx.templateChain.end()) {
            fail(path, "template", "template " + tpath + " places itself inside itself");
            return nullptr;
        }
        const Template* t = templ(tpath, ctx.report);
        if (!t) return nullptr;
        BuildContext inner(*this, ctx.scene, tpath, true, ctx.report);
        inner.lenientSceneRefs = ctx.lenientSceneRefs;
        inner.templateChain = ctx.templateChain;
        inner.templateChain.push_back(ctx.file);
        // Faults inside the template are its own: named by its file and its own object names, once however
        // often it is placed.
        GameObject* root = buildObject(inner, t->root, nullptr, "/" + nameOf(t->root));
        if (!root) return nullptr;
        inner.roots.push_back(root);
        applyFields(inner);
        o = root;
        if (!name.empty()) o->name = name;
        if (parent) o->transform.setParent(&parent->transform, false);
    } else {
        if (!j.contains("name") || !j["name"].is_string()) fail(path, "name", "an object needs a name");
        o = ctx.scene.createObject(name.empty() ? "?" : name, parent);
    }
    std::string objPath = path.empty() ? "/" + o->name : path;

    for (auto& [key, value] : j.items()) {
        std::string error;
        if (key == "name" || key == "template") continue;
        if (key == "tag") {
            if (value.is_string()) o->tag = value.get<std::string>();
            else fail(objPath, key, "expected a text");
        } else if (key == "active") {
            if (value.is_boolean()) o->SetActive(value.get<bool>());
            else fail(objPath, key, "expected true or false");
        } else if (key == "position" || key == "rotation" || key == "scale") {
            glm::vec3 v(0.0f);
            if (key == "scale" && value.is_number()) {
                v = glm::vec3(value.get<float>());
            } else {
                bool good = value.is_array() && value.size() == 3;
                for (size_t i = 0; good && i < 3; ++i) {
                    good = value[i].is_number();
                    if (good) v[int(i)] = value[i].get<float>();
                }
                if (!good) {
                    fail(objPath, key, "expected [x, y, z], found " + briefJson(value));
                    continue;
                }
            }
            if (key == "position") o->transform.localPosition = v;
            else if (key == "rotation") o->transform.setLocalEulerAngles(v);
            else o->transform.localScale = v;
        } else if (key == "components" && !j.contains("template")) {
            if (!value.is_array()) {
                fail(objPath, key, "expected a list of components");
                continue;
            }
            for (const json& cj : value) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                    fail(objPath, "components", "a component needs a \"type\", found " + briefJson(cj));
                    continue;
                }
                std::string type = cj["type"].get<std::string>();
                const ComponentRegistry::ComponentType* ct = registry_.component(type);
                if (!ct) {
                    ctx.report.add({ctx.file, objPath, type, "type", "unknown component type " + type});
                    continue;
                }
                Component* c = o->addComponent(ct->create(), ct->hooks, &ct->name);
                ctx.pending.push_back({c, &cj, objPath, ct});
            }
        } else if (key == "children") {
            if (!value.is_array()) {
                fail(objPath, key, "expected a list of objects");
                continue;
            }
            for (const json& cj : value) {
                buildObject(ctx, cj, o, objPath + "/" + nameOf(cj));
            }
        } else {
            fail(objPath, key, "unknown key");
        }
    }
    return o;
}

void DataLibrary::applyFields(BuildContext& ctx) {
    for (Pending& p : ctx.pending) {
        FieldCollector fc;
        p.component->reflect(fc);
        for (auto& [key, value] : p.j->items()) {
            if (key == "type") continue;
            if (key == "enabled") {
                if (value.is_boolean()) p.component->setEnabled(value.get<bool>());
                else ctx.report.add({ctx.file, p.objectPath, p.type->name, key, "expected true or false"});
                p.fieldFault |= !value.is_boolean();
                continue;
            }
            const FieldInfo* f = fc.find(key);
            if (!f) {
                ctx.report.add({ctx.file, p.objectPath, p.type->name, key, "unknown field"});
                p.fieldFault = true;
                continue;
            }
            std::string error;
            size_t before = ctx.report.errors().size();
            if (readField(*f, value, ctx, error) || (error.empty() && ctx.lenientSceneRefs)) continue;
            // A fault inside the file this field names is already reported, under that file.
            if (ctx.report.errors().size() == before) ctx.report.add({ctx.file, p.objectPath, p.type->name, key, error});
            p.fieldFault = true;
        }
    }
    // The checks across fields run on whole components only: a refused field would only show up again as
    // a knock-on fault.
    for (Pending& p : ctx.pending)
        if (p.type->validate && !p.fieldFault) p.type->validate(*p.component, {ctx.file, p.objectPath, p.type->name}, ctx.report);
    ctx.pending.clear();
}

// The scene file's own keys, the same for checking and for loading; false when it has no objects to build.
static bool checkSceneKeys(const json& j, const std::string& file, DataReport& report) {
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        report.add({file, "", "", "objects", "a scene needs a list \"objects\""});
        return false;
    }
    for (auto& [key, value] : j.items())
        if (key != "objects" && key != "name") report.add({file, "", "", key, "unknown key"});
    return true;
}

bool DataLibrary::buildScene(Scene& scene, const json& j, const std::string& file, DataReport& report) {
    size_t before = report.errors().size();
    if (!checkSceneKeys(j, file, report)) return false;
    BuildContext ctx(*this, scene, file, false, report);
    for (const json& oj : j["objects"]) {
        if (GameObject* o = buildObject(ctx, oj, nullptr, "/" + nameOf(oj))) ctx.roots.push_back(o);
    }
    applyFields(ctx);
    if (report.errors().size() != before) return false;
    for (GameObject* r : ctx.roots) scene.makeLive(r);
    return true;
}

GameObject* DataLibrary::instantiate(Scene& scene, const Template& t, const glm::vec3* position,
                                     const glm::quat* rotation, Transform* parent, DataReport* report) {
    DataReport local;
    DataReport& r = report ? *report : local;
    BuildContext ctx(*this, scene, t.path, true, r);
    GameObject* root = buildObject(ctx, t.root, nullptr, "/" + nameOf(t.root));
    if (!root) {
        if (!report) std::fprintf(stderr, "%s", r.text().c_str());
        return nullptr;
    }
    ctx.roots.push_back(root);
    applyFields(ctx);
    if (!report && !r.ok()) std::fprintf(stderr, "%s", r.text().c_str());
    if (position) root->transform.localPosition = parent ? parent->inverseTransformPoint(*position) : *position;
    if (rotation)
        root->transform.localRotation = parent ? glm::normalize(glm::inverse(parent->rotation()) * *rotation) : *rotation;
    if (parent) root->transform.setParent(parent, false);  // live at once when the parent is live
    else scene.makeLive(root);
    return root;
}

bool DataLibrary::validateAll(DataReport& report) {
    size_t before = report.errors().size();
    std::vector<std::string> paths;
    for (auto& [p, text] : virtualFiles_) paths.push_back(p);
    std::error_code ec;
    if (fs::is_directory(root_, ec))
        for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->is_regular_file() && it->path().extension() == ".json")
                paths.push_back(fs::relative(it->path(), root_).generic_string());
        }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& p : paths) {
        if (p.rfind("assets/", 0) == 0 || p.rfind("levels/", 0) == 0) {
            asset(p, report);
        } else if (p.rfind("scenes/", 0) == 0) {
            const json* j = file(p, report);
            if (!j) continue;
            Scene scratch("check");
            BuildContext ctx(*this, scratch, p, false, report);
            ctx.lenientSceneRefs = true;
            if (!checkSceneKeys(*j, p, report)) continue;
            for (const json& oj : (*j)["objects"]) {
                if (GameObject* o = buildObject(ctx, oj, nullptr, "/" + nameOf(oj))) ctx.roots.push_back(o);
            }
            applyFields(ctx);
        } else if (p.rfind("templates/", 0) == 0) {
            const Template* t = templ(p, report);
            if (!t) continue;
            Scene scratch("check");
            BuildContext ctx(*this, scratch, p, true, report);
            ctx.lenientSceneRefs = true;
            if (GameObject* o = buildObject(ctx, t->root, nullptr, "/" + nameOf(t->root))) ctx.roots.push_back(o);
            applyFields(ctx);
        }
    }
    return report.errors().size() == before;
}
