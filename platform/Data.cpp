#include "platform/Data.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stb_image.h>

#include "platform/Engine.h"
#include "platform/FloatChars.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"

using nlohmann::json;
namespace fs = std::filesystem;

// "file: /Object/Path: Component.field: message", leaving out what a fault has not got.
std::string DataError::line() const {
    // File "scenes/a.json", object "/Car", component "Train" and field "lowSpeed" give
    // "scenes/a.json: /Car: Train.lowSpeed: " and the message. A fault without a file starts with
    // "data".
    std::string s = file.empty() ? "data" : file;
    if (!objectPath.empty()) s += ": " + objectPath;
    if (!component.empty()) s += ": " + component + (field.empty() ? "" : "." + field);
    else if (!field.empty()) s += ": " + field;
    return s + ": " + message;
}

// A fault counts as seen when all five texts match, so one field failing with two different
// messages keeps two lines.
void DataReport::add(DataError e) {
    for (const DataError& seen : errors_)
        if (seen.file == e.file && seen.objectPath == e.objectPath && seen.component == e.component &&
            seen.field == e.field && seen.message == e.message)
            return;
    errors_.push_back(std::move(e));
}

namespace {
// The parser's events, counted as the value is built from them: nesting, entries of each list or object,
// values in all. It stops at the first limit passed, so a text past them is refused with no more built than
// the limits allow; the text is read once. (The parser's own filtering callback would look back over each
// list at every object's end, which is quadratic in long lists of objects.)
//
// A number with a fraction is read again from its own text here: the parser reads it with the C library,
// which follows the process's locale, and a library that changes the locale on another thread (the window's
// start-up does, while the data is checked) would have "0.5" read as 0 in a comma-decimal one. The parser
// writes the locale's decimal point in the text it hands over; any character but digits, signs and the
// exponent's letter is that point.
template <class Json>
struct LimitedBuilder {
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    static constexpr size_t kDeepest = 256;  // deep enough for any scene; deeper text is never walked
    nlohmann::detail::json_sax_dom_parser<Json> dom;
    std::vector<size_t> entries;             // of each list or object being read, innermost last
    size_t values = 0;
    std::string refused;

    explicit LimitedBuilder(Json& out) : dom(out, false) {}
    bool value() {
        if (++values > dataLimits::kJsonValues)
            refused = "more than " + std::to_string(dataLimits::kJsonValues) + " values";
        else if (!entries.empty() && ++entries.back() > dataLimits::kJsonList)
            refused = "a list or object of more than " + std::to_string(dataLimits::kJsonList) + " entries";
        return refused.empty();
    }
    bool open() {
        if (!value()) return false;
        if (entries.size() >= kDeepest) {
            refused = "nested deeper than " + std::to_string(kDeepest) + " levels";
            return false;
        }
        entries.push_back(0);
        return true;
    }
    bool null() { return value() && dom.null(); }
    bool boolean(bool b) { return value() && dom.boolean(b); }
    bool number_integer(number_integer_t n) { return value() && dom.number_integer(n); }
    bool number_unsigned(number_unsigned_t n) { return value() && dom.number_unsigned(n); }
    bool number_float(number_float_t n, const string_t& s) {
        string_t text = s;
        for (char& c : text)
            if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
        number_float_t exact = n;
        if (!readNumber(text, exact)) exact = n;  // out of range: the parser's own reading stands
        return value() && dom.number_float(exact, s);
    }
    bool string(string_t& s) { return value() && dom.string(s); }
    bool binary(binary_t& b) { return value() && dom.binary(b); }
    bool start_object(std::size_t n) { return open() && dom.start_object(n); }
    bool key(string_t& k) { return dom.key(k); }
    bool end_object() {
        entries.pop_back();
        return dom.end_object();
    }
    bool start_array(std::size_t n) { return open() && dom.start_array(n); }
    bool end_array() {
        entries.pop_back();
        return dom.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        refused = e.what();  // parse errors, and numbers too large to hold
        return false;
    }
};

template <class Json>
bool parseLimited(const std::string& text, Json& out, std::string& error) {
    Json built;
    LimitedBuilder<Json> builder(built);
    CNumbersHere c;  // the reader's own scanning agrees with itself (its checks would stop the game otherwise)
    if (!Json::sax_parse(text, &builder) || !builder.refused.empty()) {
        error = "malformed JSON: " + (builder.refused.empty() ? std::string("cannot be read") : builder.refused);
        return false;
    }
    out = std::move(built);
    return true;
}
}  // namespace

bool parseJsonText(const std::string& text, json& out, std::string& error) { return parseLimited(text, out, error); }
bool parseJsonText(const std::string& text, nlohmann::ordered_json& out, std::string& error) {
    return parseLimited(text, out, error);
}

namespace {
std::string megabytes(uintmax_t bytes) {
    return fixedText(double(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

// Why a path's status could not be read, in a player's words.
std::string statusFault(const std::error_code& ec) {
    if (ec.value() == ELOOP) return "a symbolic link that leads back to itself";
    return ec.message();
}
}  // namespace

// Puts a file's bytes into text, or says in error why not. The kind and size of the file are
// checked before it is opened, so a huge file is refused without a buffer being made for it.
bool readTextFile(const std::string& path, std::string& text, std::string& error, uintmax_t maxBytes) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        // The status call may report a missing file with or without an error code; both end as "no
        // such file".
        error = ec && ec != std::errc::no_such_file_or_directory ? statusFault(ec) : "no such file";
        return false;
    }
    if (fs::is_directory(st)) { error = "a folder, not a file"; return false; }
    // Pipes and devices have no fixed length that could be held against the limit.
    if (!fs::is_regular_file(st)) { error = "not a regular file"; return false; }
    uintmax_t size = fs::file_size(path, ec);
    if (ec) { error = statusFault(ec); return false; }
    if (size > maxBytes) {
        error = "the file is " + std::to_string(size) + " bytes, more than the " + megabytes(maxBytes) + " a file may be";
        return false;
    }
    // Binary mode leaves line endings alone, so the bytes read agree with the size measured above.
    std::ifstream in(path, std::ios::binary);
    if (!in) { error = "cannot be read"; return false; }
    // The file may have grown since: read one byte past the limit to know.
    text.assign(size_t(size) + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Cuts the buffer to what really arrived. An unchanged file of 100 bytes is read into 101 and
    // cut back to 100; one that shrank meanwhile ends shorter.
    text.resize(size_t(in.gcount()));
    if (text.size() > maxBytes) {
        error = "the file grew past the " + megabytes(maxBytes) + " a file may be while it was read";
        return false;
    }
    return true;
}

namespace {
// An object's name as written, or "?" where it has none.
std::string nameOf(const json& j) {
    // The "?" stands in object paths of messages, so a nameless child of /Car is reported as
    // /Car/?.
    return j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "?";
}
}  // namespace

std::string DataReport::text() const {
    std::string s;
    for (auto& e : errors_) s += e.line() + "\n";
    return s;
}

// A component that exists but whose fields are not read yet. j points into the JSON being built
// from, so that JSON must stay in place until applyFields has run.
struct DataLibrary::Pending {
    Component* component;
    const json* j;
    std::string objectPath;
    const ComponentRegistry::ComponentType* type;
    bool fieldFault = false;  // a field was refused: the component is only partly read
};

// The state of building one file. A template placed inside gets a context of its own, so its "ref"
// paths are looked up among its own objects and its faults carry its own file name; the report is
// shared by reference.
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
    // A template placed here could not be built: references to what it would have held are knock-on faults.
    bool brokenPlacement = false;

    BuildContext(DataLibrary& l, Scene& s, std::string f, bool t, DataReport& r)
        : lib(l), scene(s), file(std::move(f)), templateMode(t), report(r) {}

    GameObject* object(const json& ref, std::string& error) override {
        if (ref.contains("ref") && ref["ref"].is_string()) {
            std::string p = ref["ref"].get<std::string>();
            // Inside a template a path starts below the template's root, and "." or an empty path
            // is the root itself. In a scene the first part of the path names a root object
            // instead.
            if (templateMode) {
                if (roots.empty()) return nullptr;
                if (p.empty() || p == ".") return roots[0];
                return roots[0]->find(p);
            }
            if (!p.empty() && p[0] == '/') p = p.substr(1);
            size_t slash = p.find('/');
            // "/Car/Wheel" has lost its leading slash here: first is "Car", and "Wheel" is then
            // looked up below it. A path without a slash is taken whole. If several roots share
            // the name, the one built first is taken.
            std::string first = p.substr(0, slash);
            for (GameObject* r : roots)
                if (r->name == first) return slash == std::string::npos ? r : r->find(p.substr(slash + 1));
            return nullptr;
        }
        if (ref.contains("scene") && ref["scene"].is_string()) {
            GameObject* o = scene.find(ref["scene"].get<std::string>());
            // Checked with no live scene to look in, a miss is no fault (the message stays empty).
            if (!o && !lenientSceneRefs) error = "reference " + briefJson(ref) + " names no object in the scene";
            return o;
        }
        error = "expected {\"ref\": path} or {\"scene\": path}, found " + briefJson(ref);
        return nullptr;
    }
    Asset* asset(const std::string& path, std::string& error) override { return lib.assetFor(path, report, error); }
    const Template* templ(const std::string& path, std::string& error) override {
        return lib.templateFor(path, report, error);
    }
    bool texture(const std::string& path, std::string& error) override { return lib.textureFor(path, report, error); }
};

DataLibrary::DataLibrary(std::string root, const ComponentRegistry& registry)
    : root_(std::move(root)), registry_(registry) {
    static std::atomic<uint64_t> libraries{0};
    serial_ = ++libraries;
    std::error_code ec;
    fs::path real = fs::canonical(root_, ec);
    if (!ec) canonicalRoot_ = real.string();
}

// Sets a text that takes the place of the file on disk. It is not parsed here: forget() drops the
// earlier parse and any remembered refusal, and the next file() call reads the new text.
void DataLibrary::putFile(const std::string& path, const std::string& jsonText) {
    forget(path);
    virtualFiles_[path] = jsonText;
}

void DataLibrary::putGenerated(const std::string& path, json value, size_t objectBound) {
    forget(path);
    // An earlier text under this path would otherwise still be found by validateAll and fileBytes.
    virtualFiles_.erase(path);
    // The bound can rise but not fall, and it holds for the whole library, not just for this
    // value.
    objectBound_ = std::max(objectBound_, objectBound);
    // The value goes straight in among the parsed files, so the text limits of file() and
    // parseJsonText do not apply to it.
    files_.emplace(path, std::make_unique<json>(std::move(value)));
}

void DataLibrary::forget(const std::string& path) {
    ++changes_;
    failedFiles_.erase(path);
    expansions_.clear();  // every template that places this one may have grown or shrunk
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
    // Looks at the text of the path alone and compares whole parts, so "a/../b.json" is refused
    // while "a..b.json" passes. Where links lead is checked in resolve().
    if (p.empty() || p[0] == '/') return false;
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

// Gives the real location of a data file, or an empty string with the reason in why. The caller
// must pass why empty, because the last line takes any text in it for a refusal.
std::string DataLibrary::resolve(const std::string& path, std::string& why) const {
    if (!safeDataPath(path)) {
        why = "a data path must be relative and stay inside the data folder";
        return "";
    }
    std::error_code ec;
    // canonical() follows links and needs the target to exist, so a missing file and a dangling
    // link both come back as errors.
    fs::path real = fs::canonical(fs::path(root_) / path, ec);
    if (ec || canonicalRoot_.empty()) {
        why = ec && ec.value() == ELOOP ? statusFault(ec) : "file not found under " + root_;
        return "";
    }
    // Links are followed to where they lead, and that must still be inside the data folder.
    const std::string& r = canonicalRoot_;
    std::string p = real.string();
    // Matching the start alone is not enough: with root /game/data, the path /game/data2/x also
    // starts that way, but its next character is 2 and not a slash. A root that itself ends in a
    // slash needs no such test.
    if (p.size() <= r.size() || p.compare(0, r.size(), r) != 0 || (r.back() != '/' && p[r.size()] != '/')) {
        why = "links to " + p + ", outside the data folder";
        return "";
    }
    if (fs::is_directory(real, ec)) why = "a folder, not a file";
    else if (!fs::is_regular_file(real, ec)) why = "not a regular file";
    return why.empty() ? p : "";
}

const json* DataLibrary::file(const std::string& path, DataReport& report) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second.get();
    if (auto f = failedFiles_.find(path); f != failedFiles_.end()) {
        report.add(f->second);
        return nullptr;
    }
    auto refuse = [&](const std::string& why) {
        DataError e{path, "", "", "", why};
        failedFiles_[path] = e;
        report.add(e);
        return nullptr;
    };
    if (!safeDataPath(path)) return refuse("a data path must be relative and stay inside the data folder");
    std::string text;
    auto v = virtualFiles_.find(path);
    if (v != virtualFiles_.end()) {
        if (v->second.size() > dataLimits::kFileBytes)
            return refuse("the file is " + std::to_string(v->second.size()) + " bytes, more than the " +
                          megabytes(dataLimits::kFileBytes) + " a file may be");
        text = v->second;
    } else {
        std::string why;
        std::string real = resolve(path, why);
        if (real.empty()) return refuse(why);
        if (!readTextFile(real, text, why)) return refuse(why);
    }
    noteRead(path, text);
    auto j = std::make_unique<json>();
    if (std::string error; !parseJsonText(text, *j, error)) return refuse(error);
    return files_.emplace(path, std::move(j)).first->second.get();
}

// Says why a path cannot be referred to, or nothing when it can. It does not look inside the file,
// so one with malformed JSON still passes here and is refused later by file().
std::string DataLibrary::unusable(const std::string& path) const {
    // This has to come first: an asset being read already has its text in files_, and the next
    // test would call it usable.
    if (std::find(loadingAssets_.begin(), loadingAssets_.end(), path) != loadingAssets_.end())
        return "refers back to itself (directly or through the assets it names)";
    // Both maps are asked because templ() moves a template's JSON out of files_.
    if (files_.count(path) || templates_.count(path)) return "";
    if (!safeDataPath(path)) return "a data path must be relative and stay inside the data folder";
    if (virtualFiles_.count(path)) return "";
    std::string why;
    resolve(path, why);
    return why;
}

// True means the reference must be dropped. The caller then reports error if it has a text; if it
// is empty, the fault has been added here under the target's own name.
bool DataLibrary::refusedReference(const char* kind, const std::string& path, DataReport& report, std::string& error) {
    std::string why = unusable(path);
    if (why.empty()) return false;
    // With nothing of that name (or a path that may not be used), the reference is at fault; with something
    // there that is no file inside the data folder (a link loop, a link out, a folder), that entry is, and
    // it is reported once under its own name however many refer to it.
    std::error_code ec;
    // symlink_status looks at the entry itself without following it, so a link that leads nowhere
    // still counts as being there. An asset still loading is left out, because the file is in
    // order and the reference closing the circle is at fault.
    const bool there = safeDataPath(path) &&
                       std::find(loadingAssets_.begin(), loadingAssets_.end(), path) == loadingAssets_.end() &&
                       fs::exists(fs::symlink_status(fs::path(root_) / path, ec));
    if (there) {
        report.add({path, "", "", "", why});
        error.clear();
    } else {
        error = std::string(kind) + " " + path + ": " + why;
    }
    return true;
}

Asset* DataLibrary::assetFor(const std::string& path, DataReport& report, std::string& error) {
    if (refusedReference("asset", path, report, error)) return nullptr;
    // A fault among an asset's fields does not make this null. The object comes back partly
    // filled, and its faults are in the report.
    Asset* a = asset(path, report);
    if (!a) error.clear();  // refused for what is inside it, under its own name
    return a;
}

const Template* DataLibrary::templateFor(const std::string& path, DataReport& report, std::string& error) {
    if (refusedReference("template", path, report, error)) return nullptr;
    const Template* t = templ(path, report);
    if (!t) error.clear();
    return t;
}

bool DataLibrary::textureFor(const std::string& path, DataReport& report, std::string& error) {
    auto it = textures_.find(path);
    if (it == textures_.end()) {
        if (refusedReference("texture", path, report, error)) return false;
        std::string why;
        std::string real = resolve(path, why);
        DataError fault{path, "", "", "", ""};
        std::string bytes;
        int w = 0, h = 0, n = 0;
        const bool read = readTextFile(real, bytes, why);
        if (read) noteRead(path, bytes);
        if (!read) {
            fault.message = why;
        } else if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &n)) {
            fault.message = std::string("not an image the game can read (") + stbi_failure_reason() + ")";
        } else if (w > dataLimits::kTextureSide || h > dataLimits::kTextureSide) {
            fault.message = "the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                            std::to_string(dataLimits::kTextureSide) + " on a side";
        } else if (stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                         int(bytes.size()), &w, &h, &n, 4)) {
            stbi_image_free(px);
        } else {
            fault.message = std::string("the image cannot be decoded (") + stbi_failure_reason() + ")";
        }
        it = textures_.emplace(path, fault).first;
    }
    if (it->second.message.empty()) return true;
    report.add(it->second);
    error.clear();
    return false;
}

bool DataLibrary::fileBytes(const std::string& path, std::string& out, std::string& error) const {
    error = unusable(path);
    if (!error.empty()) return false;
    if (auto v = virtualFiles_.find(path); v != virtualFiles_.end()) {
        out = v->second;
        noteRead(path, out);
        return true;
    }
    std::string real = resolve(path, error);
    if (real.empty() || !readTextFile(real, out, error, dataLimits::kSoundFileBytes)) return false;
    noteRead(path, out);
    return true;
}

namespace {
uint64_t bytesHash(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

void DataLibrary::noteRead(const std::string& path, const std::string& bytes) const { filesRead_[path] = bytesHash(bytes); }

bool DataLibrary::dataFileHash(const std::string& path, uint64_t& hash, std::string& error) const {
    std::string bytes;
    if (auto v = virtualFiles_.find(path); v != virtualFiles_.end()) {
        bytes = v->second;
    } else {
        if (!safeDataPath(path)) { error = "a data path must be relative and stay inside the data folder"; return false; }
        std::string real = resolve(path, error);
        if (real.empty() || !readTextFile(real, bytes, error, dataLimits::kSoundFileBytes)) return false;
    }
    hash = bytesHash(bytes);
    return true;
}

const json* DataLibrary::sceneJson(const std::string& path, DataReport& report) { return file(path, report); }

// Gives a template ready to build from. Its expansion is measured before it is stored, which also
// loads the templates it places, so a stored template has been held against the object and depth
// limits.
const Template* DataLibrary::templ(const std::string& path, DataReport& report) {
    auto it = templates_.find(path);
    if (it != templates_.end()) return it->second.get();
    if (auto f = failedFiles_.find(path); f != failedFiles_.end()) {
        report.add(f->second);
        return nullptr;
    }
    const json* j = file(path, report);
    if (!j) return nullptr;
    if (!j->is_object()) {
        report.add({path, "", "", "", "a template must be one object"});
        return nullptr;
    }
    // How far it grows is worked out before anything builds it.
    expanding_.push_back(path);
    // While path stands in expanding_, templateExpansion() recognises a template that leads back
    // to itself and ends the recursion. Loading others adds to files_ but does not move the JSON
    // that j points to.
    Expansion e = expansionOf(*j, report);
    expanding_.pop_back();
    std::string why;
    if (e.objects > objectBound_)
        why = "builds more than " + std::to_string(objectBound_) + " objects with the templates it places";
    else if (e.depth > dataLimits::kTemplateDepth)
        why = "places templates inside templates " + std::to_string(e.depth) + " deep, more than " +
              std::to_string(dataLimits::kTemplateDepth);
    if (!why.empty()) {
        DataError fault{path, "", "", "", why};
        // The file itself parsed well, but the refusal is stored under its path so that later
        // requests are turned down without measuring again.
        failedFiles_[path] = fault;
        report.add(fault);
        return nullptr;
    }
    expansions_[path] = e;
    auto t = std::make_unique<Template>();
    t->path = path;
    // The template keeps the parsed text itself, not a copy of it: a template's data is held once.
    auto f = files_.find(path);
    t->root = std::move(*f->second);
    // j pointed to the value erased here, so nothing below may use it.
    files_.erase(f);
    return templates_.emplace(path, std::move(t)).first->second.get();
}

// Looks up or works out how many objects a template makes. Null means it cannot be counted, either
// because it is still being measured further up or because it was refused; the caller then counts
// the placement as one object.
const DataLibrary::Expansion* DataLibrary::templateExpansion(const std::string& path, DataReport& report) {
    if (auto known = expansions_.find(path); known != expansions_.end()) return &known->second;
    if (std::find(expanding_.begin(), expanding_.end(), path) != expanding_.end()) return nullptr;
    if (auto t = templates_.find(path); t != templates_.end()) {  // loaded before its text changed
        // forget() clears every stored expansion but removes just the one changed template. The
        // others are still loaded and are measured anew from the JSON they hold.
        expanding_.push_back(path);
        Expansion e = expansionOf(t->second->root, report);
        expanding_.pop_back();
        return &(expansions_[path] = e);
    }
    if (!unusable(path).empty() || !templ(path, report)) return nullptr;
    auto known = expansions_.find(path);
    return known == expansions_.end() ? nullptr : &known->second;
}

// Counts the objects that a piece of JSON builds and how deep templates nest in it. A template
// with a root and two children is 3 objects at depth 0; placing it with one extra child gives 4
// objects at depth 1.
DataLibrary::Expansion DataLibrary::expansionOf(const json& j, DataReport& report) {
    // The sum stops at one past the bound: enough to show that it was passed, and small enough not
    // to overflow. Thirty templates that each place the one before twice would otherwise reach
    // over a billion.
    auto add = [this](size_t a, size_t b) { return std::min(a + b, objectBound_ + 1); };
    // One for the object itself. When it places a template, the template's root is that object, so
    // the template's count replaces this one instead of adding to it.
    Expansion e{1, 0};
    if (!j.is_object()) return e;
    if (auto t = j.find("template"); t != j.end() && t->is_string()) {
        const std::string path = t->get<std::string>();
        // One that places itself, or cannot be used, is refused where it is placed; here it counts as one.
        if (const Expansion* known = templateExpansion(path, report)) e = {known->objects, known->depth + 1};
    }
    if (auto c = j.find("children"); c != j.end() && c->is_array())
        for (const json& child : *c) {
            Expansion ce = expansionOf(child, report);
            e.objects = add(e.objects, ce.objects);
            e.depth = std::max(e.depth, ce.depth);
        }
    return e;
}

// A scene's objects, templates included, must stay within the bound before any of them is built.
bool DataLibrary::checkExpansion(const std::string& file, const json& j, DataReport& report) {
    // A scene counts its list of objects; one object placed on its own (the editor's) counts itself and all it
    // holds. (Reading "objects" from an object that has none was undefined behaviour: a crash now and then.)
    size_t objects = 0;
    if (auto list = j.find("objects"); list != j.end() && list->is_array()) {
        for (const json& oj : *list) objects = std::min(objects + expansionOf(oj, report).objects, objectBound_ + 1);
    } else {
        objects = expansionOf(j, report).objects;
    }
    if (objects <= objectBound_) return true;
    report.add({file, "", "", "objects", "builds more than " + std::to_string(objectBound_) +
                                             " objects with the templates it places"});
    return false;
}

// For callers without a report: faults go to the error output, and the reference then holds null.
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
    Asset* asset(const std::string& path, std::string& error) override { return lib.assetFor(path, report, error); }
    const Template* templ(const std::string& path, std::string& error) override {
        return lib.templateFor(path, report, error);
    }
    bool texture(const std::string& path, std::string& error) override { return lib.textureFor(path, report, error); }
};

// Collects every field of a component or asset by name.
struct FieldCollector : FieldVisitor {
    std::vector<FieldInfo> fields;
    void visit(const FieldInfo& f) override { fields.push_back(f); }
    // The result points into the list, so the search must come after reflect() has delivered its
    // fields, as both users do.
    const FieldInfo* find(const std::string& n) const {
        for (auto& f : fields)
            if (n == f.name) return &f;
        return nullptr;
    }
};
}  // namespace

// Gives the asset at a path, loading it at first use. Null means there is no asset object at all,
// for an unreadable file or unknown type; an asset with bad fields is returned and known by its
// lines in the report.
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
    a->library = this;
    // While the path is listed here, unusable() refuses a reference back to it, so two assets that
    // name each other end in a fault and not in endless recursion.
    loadingAssets_.push_back(path);
    // The lines added from here on belong to this asset or to what it names, and are kept for
    // later loads if it fails.
    size_t before = report.errors().size();
    bool ok = readAssetFile(*a, *j, path, report);
    loadingAssets_.pop_back();
    if (!ok) failedAssets_[path].assign(report.errors().begin() + long(before), report.errors().end());
    // Stored even after a fault, so the file is not read again and earlier pointers stay good.
    return assets_.emplace(path, std::move(a)).first->second.get();
}

// Fills the fields that the JSON mentions; a field it leaves out keeps the value the asset was
// created with. Reading goes on after a fault, so one load shows them together.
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
        if (!readField(*f, value, resolver, error)) {
            // With no message, the fault is inside the file this field names, and reported under that file.
            if (!error.empty()) report.add({path, "", a.typeName, key, error});
            ok = false;
        }
    }
    if (!ok) return false;  // checks across fields run on whole assets only (no knock-on faults)
    // validate() returns nothing, so a grown report is the sign that it found a fault.
    size_t before = report.errors().size();
    a.validate({path, "", a.typeName}, report);
    return report.errors().size() == before;
}

// Creates one object and, by recursion, its children. Null means the object could not be made at
// all. A bad key is reported and skipped while the object is still built, so that further faults
// in it come to light too.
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
        // Example: scene S places A, A places B, and B places A again. In B's context the file is
        // B and the chain is S, A, so the second A is found and refused.
        if (tpath == ctx.file || std::find(ctx.templateChain.begin(), ctx.templateChain.end(), tpath) != ctx.templateChain.end()) {
            fail(path, "template", "template " + tpath + " places itself inside itself");
            return nullptr;
        }
        std::string why;
        const Template* t = templateFor(tpath, ctx.report, why);
        if (!t) {
            if (!why.empty()) fail(path, "template", why);
            ctx.brokenPlacement = true;
            return nullptr;
        }
        // The fresh context keeps the template's components and references apart from those of the
        // placing file.
        BuildContext inner(*this, ctx.scene, tpath, true, ctx.report);
        inner.lenientSceneRefs = ctx.lenientSceneRefs;
        inner.templateChain = ctx.templateChain;
        inner.templateChain.push_back(ctx.file);
        // Faults inside the template are its own: named by its file and its own object names, once however
        // often it is placed.
        GameObject* root = buildObject(inner, t->root, nullptr, "/" + nameOf(t->root));
        // Passed outward through every level, so that applyFields in the placing files can stay
        // silent about references into the missing part.
        ctx.brokenPlacement |= inner.brokenPlacement || !root;
        if (!root) return nullptr;
        inner.roots.push_back(root);
        // The template's own fields are filled first, against its own root. The keys of the
        // placement, such as name, position and extra children, are applied afterwards on top.
        applyFields(inner);
        o = root;
        if (!name.empty()) o->name = name;
        if (parent) o->transform.setParent(&parent->transform, false);
    } else {
        if (!j.contains("name") || !j["name"].is_string()) fail(path, "name", "an object needs a name");
        // A nameless object is still built, as "?", so that its components and children get
        // checked as well.
        o = ctx.scene.createObject(name.empty() ? "?" : name, parent);
    }
    std::string objPath = path.empty() ? "/" + o->name : path;
    noteOrigin(o, ctx.file, j);

    // The JSON library keeps an object's keys sorted, so they are handled in alphabetical order
    // and not as written in the file.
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
            // Finite numbers that fit a float, and a position inside the world's bound.
            auto number = [](const json& n, float& out) {
                // Anything but a number becomes NaN and fails the next test together with
                // infinities. 1e300 is finite as a double but past the largest float, so it is
                // refused before the conversion.
                double d = n.is_number() ? n.get<double>() : NAN;
                if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) return false;
                out = float(d);
                return true;
            };
            glm::vec3 v(0.0f);
            // A scale may be one number for the three axes: 2 is read into x here and then spread
            // to (2, 2, 2). Position and rotation need exactly three entries.
            bool good = key == "scale" && value.is_number() ? number(value, v.x) : value.is_array() && value.size() == 3;
            if (key == "scale" && value.is_number()) v = glm::vec3(v.x);
            else
                for (size_t i = 0; good && i < 3; ++i) good = number(value[i], v[int(i)]);
            if (!good) {
                fail(objPath, key, "expected [x, y, z], found " + briefJson(value));
                continue;
            }
            // The bound is held against each axis on its own, not against the distance from the
            // origin.
            if (key == "position" && glm::any(glm::greaterThan(glm::abs(v), glm::vec3(float(dataLimits::kWorldBound))))) {
                fail(objPath, key, "expected a position within " + json(dataLimits::kWorldBound).dump() +
                                       " m of the origin, found " + briefJson(value));
                continue;
            }
            if (key == "position") o->transform.setLocalPosition(v);
            else if (key == "rotation") o->transform.setLocalEulerAngles(v);
            else o->transform.setLocalScale(v);
        } else if (key == "components" && !j.contains("template")) {
            // An object that places a template does not get here: its "components" key ends as an
            // unknown key. A placement can add children, but its components come from the
            // template's own file.
            if (!value.is_array()) {
                fail(objPath, key, "expected a list of components");
                continue;
            }
            if (value.size() > dataLimits::kComponents) {
                fail(objPath, key, "a list of " + std::to_string(value.size()) + " components, more than the " +
                                       std::to_string(dataLimits::kComponents) + " an object may have");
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
                noteOrigin(c, ctx.file, cj);
                // Only queued. Its fields are read once the whole tree stands, so a reference may
                // name an object that comes later in the file.
                ctx.pending.push_back({c, &cj, objPath, ct});
            }
        } else if (key == "children") {
            if (!value.is_array()) {
                fail(objPath, key, "expected a list of objects");
                continue;
            }
            for (const json& cj : value) {
                // A child that cannot be built is left out and the next one is tried. Children
                // share this context, so their components join the same queue.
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
            if (readField(*f, value, ctx, error)) continue;
            // With no message, the fault is inside the file this field names, and reported under that file
            // (or it is a live-scene reference that a check without a live scene cannot follow).
            const bool knockOn = ctx.brokenPlacement && (f->kind == FieldKind::Ref || f->kind == FieldKind::Event);
            if (!error.empty() && !knockOn) ctx.report.add({ctx.file, p.objectPath, p.type->name, key, error});
            p.fieldFault = true;
        }
    }
    // The checks across fields run on whole components only: a refused field would only show up again as
    // a knock-on fault.
    for (Pending& p : ctx.pending)
        if (p.type->validate && !p.fieldFault) p.type->validate(*p.component, {ctx.file, p.objectPath, p.type->name, &ctx.lib}, ctx.report);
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

// Loads a scene as a whole or not at all: the keys and the expansion are checked before anything
// is built, and objects go live only if no fault was added.
bool DataLibrary::buildScene(Scene& scene, const json& j, const std::string& file, DataReport& report) {
    size_t before = report.errors().size();
    if (!checkSceneKeys(j, file, report) || !checkExpansion(file, j, report)) return false;
    BuildContext ctx(*this, scene, file, false, report);
    for (const json& oj : j["objects"]) {
        if (GameObject* o = buildObject(ctx, oj, nullptr, "/" + nameOf(oj))) ctx.roots.push_back(o);
    }
    applyFields(ctx);
    // Compared with the count at the start, so faults already in the caller's report do not block
    // this scene.
    if (report.errors().size() != before) return false;
    // Done after all fields are filled, so hooks of the first root already find references to
    // later roots in place.
    for (GameObject* r : ctx.roots) scene.makeLive(r);
    return true;
}

// Builds a copy of a template in a running scene. Unlike buildScene it does not give up over bad
// fields: they are reported, or printed when the caller passed no report, and the copy still goes
// live.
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
    // The position and rotation arguments are in world space and are converted for a parent. Both
    // are set before the object goes live, so its first hooks see it in place. With the parent
    // turned 90 degrees and the same 90 wanted, the local rotation is none.
    if (position) root->transform.setLocalPosition(parent ? parent->inverseTransformPoint(*position) : *position);
    if (rotation)
        root->transform.setLocalRotation(parent ? glm::normalize(glm::inverse(parent->rotation()) * *rotation) : *rotation);
    if (parent) root->transform.setParent(parent, false);  // live at once when the parent is live
    else scene.makeLive(root);
    return root;
}

GameObject* DataLibrary::instantiateNode(Scene& scene, const json& node, const std::string& file, Transform* parent,
                                         DataReport& report) {
    size_t before = report.errors().size();
    if (!checkExpansion(file, node, report)) return nullptr;
    BuildContext ctx(*this, scene, file, file.rfind("templates/", 0) == 0, report);
    GameObject* root = buildObject(ctx, node, nullptr, "/" + nameOf(node));
    if (!root) return nullptr;
    ctx.roots.push_back(root);
    applyFields(ctx);
    if (report.errors().size() != before) {
        scene.makeLive(root);  // built, but not to be kept: gone at the end of the frame
        Destroy(root);
        return nullptr;
    }
    if (parent) root->transform.setParent(parent, false);  // the node's own position, under the parent
    else scene.makeLive(root);
    return root;
}

bool DataLibrary::checkWith(const std::map<std::string, std::string>& texts, DataReport& report) const {
    DataLibrary check(root_, registry_);
    check.virtualFiles_ = virtualFiles_;
    for (const auto& [path, text] : texts) check.virtualFiles_[path] = text;
    return check.validateAll(report);
}

// Checks the data by loading it the way the game would. Files are chosen by folder: assets and
// levels are read as assets, scenes and templates are built on trial, and other JSON files are
// passed over.
bool DataLibrary::validateAll(DataReport& report) {
    size_t before = report.errors().size();
    std::vector<std::string> paths;
    // Texts put in from memory are listed beside the files on disk.
    for (auto& [p, text] : virtualFiles_) paths.push_back(p);
    std::error_code ec;
    if (fs::is_directory(root_, ec)) {
        // Every .json entry that is not a folder, links included: one that leads nowhere, back to itself or
        // out of the data folder is refused by name below. Links to folders are not followed.
        for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code kind;
            if (it->path().extension() == ".json" && !it->is_directory(kind))
                paths.push_back(it->path().lexically_relative(root_).generic_string());
        }
        if (ec) report.add({root_, "", "", "", "the data folder cannot be read through: " + statusFault(ec)});
    } else if (virtualFiles_.empty()) {
        report.add({root_, "", "", "", "no data folder there"});
    }
    // Sorting gives the faults a steady order and brings equal paths together, so that one found
    // both in memory and on disk is checked once.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& p : paths) {
        // rfind with position 0 tests whether the path starts with the text.
        if (p.rfind("assets/", 0) == 0 || p.rfind("levels/", 0) == 0) {
            asset(p, report);
        } else if (p.rfind("scenes/", 0) == 0) {
            const json* j = file(p, report);
            if (!j) continue;
            // A throwaway scene for this one file. Its roots are not made live, so the trial build
            // does not start them.
            Scene scratch("check");
            BuildContext ctx(*this, scratch, p, false, report);
            ctx.lenientSceneRefs = true;
            if (!checkSceneKeys(*j, p, report) || !checkExpansion(p, *j, report)) continue;
            for (const json& oj : (*j)["objects"]) {
                if (GameObject* o = buildObject(ctx, oj, nullptr, "/" + nameOf(oj))) ctx.roots.push_back(o);
            }
            applyFields(ctx);
        } else if (p.rfind("templates/", 0) == 0) {
            // Loading already checks the expansion, so no separate check is needed here as it is
            // for scenes.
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
