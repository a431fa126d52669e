// Designer data: scenes, templates and assets read from JSON under data/, checked against the components'
// own field descriptions, and built into live objects.
//
// An object: {"name", "tag", "active", "position", "rotation" (Euler degrees), "scale", "components": [...],
// "children": [...]}; or {"template": "templates/x.json", ...overrides of name, tag, active, position,
// rotation, scale}. A component: {"type": "HoleTimer", <fields by their own names>}. References:
// {"ref": "Child/Grandchild"} within the same template (from its root) or scene (from a root's name),
// {"scene": "/Root/Path"} in the live scene, {"asset": "assets/x.json"}, {"template": "templates/x.json"}.
// A scene file: {"objects": [...]}. An asset file: {"type": "HoleUpgradeSettings", <fields>}.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Asset.h"
#include "platform/Registry.h"

class Scene;
class GameObject;
class Transform;

// Resolves the references in a field's value while it is read from JSON.
class RefResolver {
public:
    virtual ~RefResolver() = default;
    virtual GameObject* object(const nlohmann::json& ref, std::string& error) = 0;
    virtual Asset* asset(const std::string& path, std::string& error) = 0;
    virtual const Template* templ(const std::string& path, std::string& error) = 0;
    // An image a text field names; false with `error` set, or left empty when the fault is reported under
    // the image's own file.
    virtual bool texture(const std::string& path, std::string& error) = 0;
};

// What designer data, scripts and recordings may be, each checked before the work it bounds. The shipped
// data is far inside every one: its largest file is under 200 KB and 10,000 values, its longest list under
// 100 entries, its objects have at most 4 components and its scenes build a few thousand objects.
namespace dataLimits {
// A file's text held as JSON takes up to some 40 times its size; these keep a refused file, read in full,
// under three times its size plus 64 MB of memory.
inline constexpr uintmax_t kFileBytes = 1u << 20;      // one data file, scenario script or recording
inline constexpr size_t kJsonList = 100000;            // entries of any one list or object in a JSON text
inline constexpr size_t kJsonValues = 250000;          // values in one JSON text
inline constexpr size_t kObjects = 50000;              // objects a scene or a template builds, templates included
inline constexpr int kTemplateDepth = 16;              // templates placed inside templates
inline constexpr size_t kComponents = 64;              // components on one object
inline constexpr double kWorldBound = 100000;          // the largest |x|, |y| or |z| of a position, in metres
inline constexpr int kTextureSide = 4096;              // the widest or tallest image, in pixels
inline constexpr uintmax_t kSoundFileBytes = 32u << 20; // a WAV or OGG sound: two minutes of a WAV loop
}  // namespace dataLimits


// Reads a JSON value into a field (a whole list for list fields); false with `error` set on a mismatch.
bool readField(const FieldInfo& f, const nlohmann::json& value, RefResolver& r, std::string& error);
// Reads one element of a list field, or the field itself when it is no list.
bool readFieldValue(const FieldInfo& f, void* slot, const nlohmann::json& value, RefResolver& r, std::string& error);
// The field's value as JSON: numbers, texts, booleans, [x, y, z], colours [r, g, b, a], an enumeration's
// name, a reference's object path, an asset's or template's path.
nlohmann::json writeField(const FieldInfo& f);
nlohmann::json writeFieldValue(const FieldInfo& f, const void* slot);
// A value as a message shows it: the JSON text when it is short, abbreviated ("[...]") when it is long or deep.
std::string briefJson(const nlohmann::json& v);

// Parses designer data or a script, its numbers read alike in every locale; false with a one-line reason for
// malformed text, a number too large to hold or nesting deeper than any data needs.
bool parseJsonText(const std::string& text, nlohmann::json& out, std::string& error);
bool parseJsonText(const std::string& text, nlohmann::ordered_json& out, std::string& error);
// Reads a whole file of at most `maxBytes`; false with a one-line reason (missing, a folder, too large).
bool readTextFile(const std::string& path, std::string& text, std::string& error,
                  uintmax_t maxBytes = dataLimits::kFileBytes);

class DataLibrary {
public:
    DataLibrary(std::string root, const ComponentRegistry& registry);
    const std::string& root() const { return root_; }

    // Files given in memory take the place of files under the root (tests and inline scenarios).
    void putFile(const std::string& path, const std::string& jsonText);
    bool hasPutFile(const std::string& path) const { return virtualFiles_.count(path) != 0; }
    // A file the program made itself, such as the benchmark's heavier towns: taken as it stands, with no
    // bound on its size, and the bound on the objects a scene or template builds raised to `objectBound`.
    // Designers' files keep every limit; this is never reached from data, scripts or recordings.
    void putGenerated(const std::string& path, nlohmann::json value, size_t objectBound);

    const nlohmann::json* sceneJson(const std::string& path, DataReport& report);
    Asset* asset(const std::string& path, DataReport& report);
    const Template* templ(const std::string& path, DataReport& report);
    TemplateRef templateRef(const std::string& path);  // reports to stderr on failure
    // Why the file cannot be used at all (it is not there, the path leaves the data folder, or it is the
    // asset being loaded, referred to from inside itself); empty when it can. A reference to such a file is
    // reported once, where it is made.
    std::string unusable(const std::string& path) const;
    // The file a data path names, resolved through every link; empty with `why` set when it is not a file
    // inside the data folder.
    std::string resolve(const std::string& path, std::string& why) const;

    // For references: the asset, template or image, or null / false with `error` naming why, or with
    // `error` left empty when the fault lies inside that file and is reported under it.
    Asset* assetFor(const std::string& path, DataReport& report, std::string& error);
    const Template* templateFor(const std::string& path, DataReport& report, std::string& error);
    bool textureFor(const std::string& path, DataReport& report, std::string& error);
    // The bytes of a file that is no JSON (a sound); false with the reason when it cannot be used.
    bool fileBytes(const std::string& path, std::string& out, std::string& error) const;

    // Every file read so far (JSON, images, sounds) with a hash of the bytes as they were read: what a
    // recording keeps to know its data again. dataFileHash hashes a file's bytes as they are now (given in
    // memory or on disk); false with why when it cannot be read.
    const std::map<std::string, uint64_t>& filesRead() const { return filesRead_; }
    bool dataFileHash(const std::string& path, uint64_t& hash, std::string& error) const;

    bool buildScene(Scene& scene, const nlohmann::json& j, const std::string& file, DataReport& report);
    GameObject* instantiate(Scene& scene, const Template& t, const glm::vec3* position, const glm::quat* rotation,
                            Transform* parent, DataReport* report = nullptr);

    // One object node of `file` (an object, or a template placed with its overrides), built live under
    // `parent` (a root when null) with its own local position: what an editor puts back or adds. Null, with
    // the faults in the report and nothing left in the scene, when the node does not build.
    GameObject* instantiateNode(Scene& scene, const nlohmann::json& node, const std::string& file, Transform* parent,
                                DataReport& report);
    // The whole data checked as validateAll does, with the given files' texts in place of theirs (paths under
    // the root): whether a save of them would be accepted. Nothing is loaded into this library.
    bool checkWith(const std::map<std::string, std::string>& texts, DataReport& report) const;

    // Loads every scene, template and asset under the root without running anything; all faults together.
    bool validateAll(DataReport& report);

    const std::map<std::string, std::unique_ptr<Asset>>& assets() const { return assets_; }
    const std::map<std::string, std::unique_ptr<Template>>& templates() const { return templates_; }
    // What a check worked out from templates' texts holds while both numbers stand: `serial` is this
    // library's own (never another's, even at the same address), `changes` counts the files given anew or
    // reloaded since it was made.
    uint64_t serial() const { return serial_; }
    uint64_t changes() const { return changes_; }

    // Live reload (DataReload.cpp). The changed files (paths under the root) are read again and all the data
    // is checked with them, as at start-up. Valid: each loaded asset takes the new values in place (every
    // pointer to it stays good), each loaded template and scene takes its new text; `sceneChanged` says a
    // template or scene changed, so the caller reloads the scene. Invalid: nothing changes, false with the
    // faults in the report.
    struct ReloadResult {
        std::vector<std::string> assetsChanged;
        bool sceneChanged = false;
    };
    bool reload(const std::vector<std::string>& paths, DataReport& report, ReloadResult& out);
    // Texts given in memory in place of their files and taken in as a reload takes changed files (an
    // editor's unsaved level, played): false, with nothing changed, when the data would not load with them.
    bool showFiles(const std::map<std::string, std::string>& texts, DataReport& report, ReloadResult& out);
    // Such texts taken back: the files under the root read again, as a reload reads them.
    bool takeBackFiles(const std::vector<std::string>& paths, DataReport& report, ReloadResult& out);

    // Where each object and component built from data came from: its file and its JSON node there (for an
    // object placed from a template, the placing node, which holds its name and transform). Kept only while
    // asked for (the inspector's "Save to data"); null for what data did not build. A node is good until
    // its file is reloaded, which rebuilds the scene.
    struct Origin {
        std::string file;
        const nlohmann::json* node = nullptr;
    };
    void keepOrigins(bool on) { keepOrigins_ = on; if (!on) origins_.clear(); }
    bool keepsOrigins() const { return keepOrigins_; }
    const Origin* originOf(const Object* o) const;
    // The JSON pointer ("/children/0/components/1") of an origin's node in its file; false when the node is
    // no longer in that file.
    bool pointerOf(const Origin& origin, std::string& pointer) const;

private:
    void forget(const std::string& path);  // drops what is known of a file before it is given anew
    uint64_t serial_ = 0;
    uint64_t changes_ = 0;
    struct Pending;
    struct BuildContext;
    const nlohmann::json* file(const std::string& path, DataReport& report);
    GameObject* buildObject(BuildContext& ctx, const nlohmann::json& j, GameObject* parent, const std::string& path);
    void applyFields(BuildContext& ctx);
    bool readAssetFile(Asset& a, const nlohmann::json& j, const std::string& path, DataReport& report);
    // How many objects a JSON object builds with every template it places, and how deep templates nest.
    struct Expansion {
        size_t objects = 0;
        int depth = 0;
    };
    Expansion expansionOf(const nlohmann::json& j, DataReport& report);
    const Expansion* templateExpansion(const std::string& path, DataReport& report);  // null: refused
    // True when a reference to `path` cannot be followed, with the fault reported where it lies.
    bool refusedReference(const char* kind, const std::string& path, DataReport& report, std::string& error);
    bool checkExpansion(const std::string& file, const nlohmann::json& j, DataReport& report);

    void noteOrigin(const Object* o, const std::string& file, const nlohmann::json& node) {
        if (keepOrigins_) rememberOrigin(o, file, node);
    }
    void rememberOrigin(const Object* o, const std::string& file, const nlohmann::json& node);

    std::string root_;
    const ComponentRegistry& registry_;
    bool keepOrigins_ = false;
    std::unordered_map<uint64_t, Origin> origins_;  // by the object's handle (slot and generation)
    std::map<std::string, std::string> virtualFiles_;
    std::map<std::string, std::unique_ptr<nlohmann::json>> files_;
    std::map<std::string, std::unique_ptr<Asset>> assets_;
    std::map<std::string, std::unique_ptr<Template>> templates_;
    // Replaced by putFile but still pointed at by loaded assets and fields: kept alive to the end.
    std::vector<std::unique_ptr<Template>> replacedTemplates_;
    std::vector<std::unique_ptr<nlohmann::json>> replacedFiles_;
    std::map<std::string, std::vector<DataError>> failedAssets_;  // refused once, refused every time
    std::map<std::string, DataError> failedFiles_;                // unreadable or malformed, and why
    std::map<std::string, DataError> textures_;  // each image checked once: no message when it is good
    std::map<std::string, Expansion> expansions_;                 // of each template, once worked out
    std::vector<std::string> expanding_;
    size_t objectBound_ = dataLimits::kObjects;  // raised only for what the program generates
    std::string canonicalRoot_;
    mutable std::map<std::string, uint64_t> filesRead_;
    void noteRead(const std::string& path, const std::string& bytes) const;
    std::vector<std::string> loadingAssets_;  // to catch an asset that refers to itself
};
