// Reading and writing fields as JSON: the one conversion that loading, validation, scenario queries and
// sets all use.
#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <limits>
#include <memory>

#include "platform/Data.h"
#include "platform/GameObject.h"

using nlohmann::json;

Object* transformOf(GameObject* o) { return o ? &o->transform : nullptr; }
Object* asGameObject(GameObject* o) { return o; }
// Takes the first match in component order and returns null when o is null or nothing is accepted.
// The object keeps ownership of the component.
Object* firstComponentOf(GameObject* o, bool (*accepts)(Component*)) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (accepts(c.get())) return c.get();
    return nullptr;
}

// The returned pointer stays valid because std::map never moves its entries when others are added,
// and no entry is changed or erased here.
const char* demangledTypeName(const char* mangled) {
    // Kept for the life of the process: one string per type, made once.
    static std::map<std::string, std::string> names;
    auto it = names.find(mangled);
    if (it != names.end()) return it->second.c_str();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free has to release it, not delete.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // A name that cannot be demangled is stored and returned as it came, so the caller gets a
    // usable text either way.
    return names.emplace(mangled, status == 0 && d ? d.get() : mangled).first->second.c_str();
}

// Each binding goes to the first component of its target whose callMethod returns true; later
// components are not asked. Bindings whose target is gone are skipped, and a method that no
// component accepts is passed over silently.
void invokeEvents(const EventList& events) {
    // Copy: a handler may change the list (a button rebinding itself).
    EventList copy = events;
    for (const EventBinding& e : copy) {
        GameObject* o = e.target.get();
        if (!o) continue;
        // Walked by index with the size read again each time, because a called method may add
        // components and invalidate an iterator.
        for (size_t i = 0; i < o->components().size(); ++i)
            if (o->components()[i]->callMethod(e.method)) break;
    }
}

namespace {
// The phrases are worded to follow "expected " and "expected a list of " in the error messages
// below.
const char* kindName(FieldKind k) {
    switch (k) {
        case FieldKind::Int: return "a whole number";
        case FieldKind::Float: return "a number";
        case FieldKind::Bool: return "true or false";
        case FieldKind::String: return "a text";
        case FieldKind::Vec2: return "[x, y]";
        case FieldKind::Vec3: return "[x, y, z]";
        case FieldKind::Color: return "a colour [r, g, b, a]";
        case FieldKind::Enum: return "one of its names";
        case FieldKind::Ref: return "a reference {\"ref\": path}";
        case FieldKind::Asset: return "an asset {\"asset\": path}";
        case FieldKind::Template: return "a template {\"template\": path}";
        case FieldKind::Event: return "a list of {\"target\": ..., \"method\": ...}";
    }
    return "?";
}

// A number that fits the float the game keeps it in (1e39 would turn into infinity).
bool readNumber(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out) && std::abs(out) <= double(std::numeric_limits<float>::max());
}

// Both ends of the range are allowed, and error is written only on failure.
bool checkRange(const FieldInfo& f, double x, std::string& error) {
    if (!f.hasRange || (x >= f.range.min && x <= f.range.max)) return true;
    error = "value " + json(x).dump();
    // An infinite maximum means only the minimum can have been broken, so the message names that
    // bound alone. With a minimum of 0 and no maximum, -1 gives "value -1.0 is below the least
    // allowed, 0.0".
    if (!std::isfinite(f.range.max)) error += " is below the least allowed, " + json(f.range.min).dump();
    else if (!std::isfinite(f.range.min)) error += " is above the greatest allowed, " + json(f.range.max).dump();
    else error += " is outside " + json(f.range.min).dump() + " to " + json(f.range.max).dump();
    return false;
}

// Appends to one text shared by the whole recursion, so the length test below counts everything
// written so far, not just the current level.
void briefInto(const json& v, int depth, std::string& out) {
    constexpr size_t kLongest = 120;
    if (!v.is_array() && !v.is_object()) {
        std::string d = v.dump();
        out += d.size() > kLongest ? d.substr(0, kLongest) + "..." : d;
        return;
    }
    const bool list = v.is_array();
    // Tested before the depth limit, so an empty list or object shows as empty at any depth and
    // "[...]" always means something was left out.
    if (v.empty()) { out += list ? "[]" : "{}"; return; }
    // Three levels are opened and a fourth is only hinted at: [[[[1]]]] comes out as [[[[...]]]].
    if (depth >= 3) { out += list ? "[...]" : "{...}"; return; }
    out += list ? '[' : '{';
    size_t n = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++n) {
        if (n) out += ',';
        // At most eight entries are shown, so the numbers 1 to 9 give [1,2,3,4,5,6,7,8,...].
        // Length is tested only between entries, so the text can run past kLongest by the entry
        // that crosses it; the brackets still close.
        if (n == 8 || out.size() > kLongest) { out += "..."; break; }
        // Only objects have keys; asking a list iterator for one throws. Dumping the key as JSON
        // adds its quotes and escapes.
        if (!list) out += json(it.key()).dump() + ":";
        briefInto(*it, depth + 1, out);
    }
    out += list ? ']' : '}';
}

// Needs exactly N numbers. Components are stored as they are read, so a failure at a later one
// leaves the earlier ones already written to out.
template <int N>
bool readVec(const json& v, float* out) {
    if (!v.is_array() || v.size() != N) return false;
    for (int i = 0; i < N; ++i) {
        double d;
        if (!readNumber(v[i], d)) return false;
        out[i] = float(d);
    }
    return true;
}

// A vector whose components each keep to the field's range.
template <int N>
bool readVecInRange(const FieldInfo& f, const json& v, float* out, std::string& error) {
    // Read into a local array first, so the field keeps its old value unless every component
    // passes both the number and the range test.
    float got[N];
    // Returns without touching error, which lets the caller tell a wrong shape from a value out of
    // range.
    if (!readVec<N>(v, got)) return false;
    for (int i = 0; i < N; ++i)
        if (!checkRange(f, got[i], error)) {
            error = "component " + std::to_string(i) + ": " + error;
            return false;
        }
    std::copy(got, got + N, out);
    return true;
}
}  // namespace

std::string briefJson(const json& v) {
    std::string s;
    briefInto(v, 0, s);
    return s;
}

// Converts v and stores it in slot, which must point to the type that f.kind stands for, since the
// casts are unchecked. error should come in empty: the vector cases read a non-empty one as a
// range message.
bool readFieldValue(const FieldInfo& f, void* slot, const json& v, RefResolver& r, std::string& error) {
    auto wrong = [&] {
        error = "expected " + std::string(kindName(f.kind)) + ", found " + briefJson(v);
        return false;
    };
    switch (f.kind) {
        case FieldKind::Int: {
            double d;
            // Whole numbers written with a fraction part pass: 3.0 is read as 3, while 3.5 is
            // refused.
            if (!readNumber(v, d) || std::floor(d) != d) return wrong();
            // A double holds every 32-bit integer exactly, so these limits are precise. They must
            // come before the cast, which is undefined for a value that does not fit.
            if (d < -2147483648.0 || d > 2147483647.0) return wrong();
            if (!checkRange(f, d, error)) return false;
            *static_cast<int*>(slot) = int(d);
            return true;
        }
        case FieldKind::Float: {
            double d;
            if (!readNumber(v, d)) return wrong();
            if (!checkRange(f, d, error)) return false;
            *static_cast<float*>(slot) = float(d);
            return true;
        }
        case FieldKind::Bool:
            if (!v.is_boolean()) return wrong();
            *static_cast<bool*>(slot) = v.get<bool>();
            return true;
        case FieldKind::String:
            if (!v.is_string()) return wrong();
            // The texture is looked up only to prove that it exists; the field stores the path
            // text itself. An empty text skips the lookup.
            if (f.texture && !v.get<std::string>().empty() && !r.texture(v.get<std::string>(), error)) return false;
            *static_cast<std::string*>(slot) = v.get<std::string>();
            return true;
        case FieldKind::Vec2:
            // A range failure has already set error and keeps its message; a wrong shape left it
            // empty, so wrong() fills it in.
            return readVecInRange<2>(f, v, &(*static_cast<glm::vec2*>(slot))[0], error) || (error.empty() && wrong());
        case FieldKind::Vec3:
            return readVecInRange<3>(f, v, &(*static_cast<glm::vec3*>(slot))[0], error) || (error.empty() && wrong());
        case FieldKind::Color: {
            glm::vec4& c = *static_cast<glm::vec4*>(slot);
            // Three numbers are a colour without alpha, which becomes opaque: [1, 0, 0] is stored
            // as (1, 0, 0, 1).
            if (v.is_array() && v.size() == 3) {
                if (!readVec<3>(v, &c[0])) return wrong();
                c.a = 1.0f;
                return true;
            }
            return readVec<4>(v, &c[0]) || wrong();
        }
        case FieldKind::Enum: {
            const auto& names = f.enumNames->names;
            if (v.is_string()) {
                // The position in the list is the value stored, so the names must stand in the
                // order of the enumerators, counted from 0, and the enum must be stored as an int.
                for (size_t i = 0; i < names.size(); ++i)
                    if (names[i] == v.get<std::string>()) {
                        *static_cast<int*>(slot) = int(i);
                        return true;
                    }
            }
            std::string all;
            for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
            error = "expected one of " + all + ", found " + briefJson(v);
            return false;
        }
        case FieldKind::Ref: {
            if (v.is_null()) return f.ref->set(slot, nullptr);
            // Exactly one key is allowed, so a stray extra key is reported instead of ignored.
            if (!v.is_object() || v.size() != 1 || !(v.contains("ref") || v.contains("scene"))) return wrong();
            GameObject* o = r.object(v, error);
            if (!o) {
                // A live-scene reference missed with no message could not be checked here (data checked with no
                // scene to look in): the resolver says so by leaving the message empty.
                if (error.empty() && !v.contains("scene")) error = "reference " + briefJson(v) + " names no object";
                return false;
            }
            // The resolver finds a game object, while the field may hold a part of it. A missing
            // part and one that set refuses give the same message.
            Object* part = f.ref->fromObject(o);
            if (!part || !f.ref->set(slot, part)) {
                error = "reference " + briefJson(v) + " has no " + std::string(f.ref->expected);
                return false;
            }
            return true;
        }
        case FieldKind::Asset: {
            if (v.is_null()) return f.asset->set(slot, nullptr);
            // The order matters: reading a key from a const json is valid only once v is known to
            // be an object that contains it.
            if (!v.is_object() || v.size() != 1 || !v.contains("asset") || !v["asset"].is_string()) return wrong();
            Asset* a = r.asset(v["asset"].get<std::string>(), error);
            if (!a) return false;
            if (!f.asset->set(slot, a)) {
                error = "asset " + v["asset"].get<std::string>() + " is a " + a->typeName + ", expected " +
                        f.asset->expected;
                return false;
            }
            return true;
        }
        case FieldKind::Template: {
            TemplateRef& t = *static_cast<TemplateRef*>(slot);
            if (v.is_null()) { t.ptr = nullptr; return true; }
            if (!v.is_object() || v.size() != 1 || !v.contains("template") || !v["template"].is_string()) return wrong();
            t.ptr = r.templ(v["template"].get<std::string>(), error);
            return t.ptr != nullptr;
        }
        case FieldKind::Event: {
            if (!v.is_array()) return wrong();
            EventList& list = *static_cast<EventList*>(slot);
            // The old bindings go before the new ones are checked, so a failure part way leaves
            // only the entries accepted so far.
            list.clear();
            for (const json& b : v) {
                if (!b.is_object() || b.size() != 2 || !b.contains("target") || !b.contains("method") || !b["method"].is_string())
                    return wrong();
                GameObject* o = r.object(b["target"], error);
                if (!o) {
                    if (error.empty()) error = "event target " + briefJson(b["target"]) + " names no object";
                    return false;
                }
                std::string m = b["method"].get<std::string>();
                bool has = false;
                for (auto& c : o->components()) {
                    // Reflecting a component reports its methods by name. The finder compares
                    // names and never calls the function it is handed, so checking a binding does
                    // not run it.
                    struct Finder : FieldVisitor {
                        const std::string& method;
                        bool found = false;
                        explicit Finder(const std::string& name) : method(name) {}
                        void visit(const FieldInfo&) override {}
                        void visitMethod(const char* n, const std::function<void()>&) override { found |= method == n; }
                    } finder(m);
                    c->reflect(finder);
                    if (finder.found) { has = true; break; }
                }
                // Caught here because invokeEvents would say nothing about a misspelt method.
                if (!has) {
                    error = "no component of " + o->path() + " has a method " + m;
                    return false;
                }
                list.push_back({Ref<GameObject>(o), m});
            }
            return true;
        }
    }
    return wrong();
}

bool readField(const FieldInfo& f, const json& v, RefResolver& r, std::string& error) {
    if (!f.list) return readFieldValue(f, f.ptr, v, r, error);
    if (!v.is_array()) {
        error = "expected a list of " + std::string(kindName(f.kind)) + ", found " + briefJson(v);
        return false;
    }
    // Checked before the resize, so an oversized list is refused without making room for it.
    // Exactly maxCount entries are allowed.
    if (v.size() > f.maxCount) {
        error = "a list of " + std::to_string(v.size()) + " entries, more than the " + std::to_string(f.maxCount) +
                " it may have";
        return false;
    }
    // Sized once up front so that each element has a slot to be read into. If an element fails,
    // the list keeps the new size and the elements read before it.
    f.list->resize(f.ptr, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Each element starts with an empty message, which readFieldValue relies on, and the index
        // is put in front: "element 2: expected a number, found true".
        std::string e;
        if (!readFieldValue(f, f.list->at(f.ptr, i), v[i], r, e)) {
            error = e.empty() ? "" : "element " + std::to_string(i) + ": " + e;  // empty: reported under its file
            return false;
        }
    }
    return true;
}

// References, assets and templates are written as bare paths, not in the {"ref": path} form that
// readFieldValue takes, so this output cannot be read back for those kinds.
json writeFieldValue(const FieldInfo& f, const void* slot) {
    switch (f.kind) {
        case FieldKind::Int: return *static_cast<const int*>(slot);
        case FieldKind::Float: return *static_cast<const float*>(slot);
        case FieldKind::Bool: return *static_cast<const bool*>(slot);
        case FieldKind::String: return *static_cast<const std::string*>(slot);
        case FieldKind::Vec2: { auto& v = *static_cast<const glm::vec2*>(slot); return json::array({v.x, v.y}); }
        case FieldKind::Vec3: { auto& v = *static_cast<const glm::vec3*>(slot); return json::array({v.x, v.y, v.z}); }
        case FieldKind::Color: { auto& v = *static_cast<const glm::vec4*>(slot); return json::array({v.x, v.y, v.z, v.w}); }
        case FieldKind::Enum: {
            int i = *static_cast<const int*>(slot);
            const auto& n = f.enumNames->names;
            // A value with no name is written as its number, which also keeps the index inside the
            // list.
            return i >= 0 && size_t(i) < n.size() ? json(n[size_t(i)]) : json(i);
        }
        case FieldKind::Ref: {
            Object* o = f.ref->get(slot);
            if (!o) return nullptr;
            // An object, its transform and its components all give the path of the game object, so
            // the result does not show which part is referred to.
            if (auto* g = dynamic_cast<GameObject*>(o)) return g->path();
            if (auto* t = dynamic_cast<Transform*>(o)) return t->gameObject()->path();
            if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject()->path();
            return nullptr;
        }
        case FieldKind::Asset: {
            Asset* a = f.asset->get(slot);
            return a ? json(a->path) : json(nullptr);
        }
        case FieldKind::Template: {
            auto* t = static_cast<const TemplateRef*>(slot)->ptr;
            return t ? json(t->path) : json(nullptr);
        }
        case FieldKind::Event: {
            json a = json::array();
            // Two pairs that each begin with a text make the library build an object, not a nested
            // list. A target that is gone is written as null and its method name is kept.
            for (auto& b : *static_cast<const EventList*>(slot))
                a.push_back({{"target", b.target ? json(b.target->path()) : json(nullptr)}, {"method", b.method}});
            return a;
        }
    }
    return nullptr;
}

json writeField(const FieldInfo& f) {
    if (!f.list) return writeFieldValue(f, f.ptr);
    // Made an array explicitly, since a default json is null and an empty list would then be
    // written as null instead of [].
    json a = json::array();
    size_t n = f.list->size(f.ptr);
    for (size_t i = 0; i < n; ++i) a.push_back(writeFieldValue(f, f.list->at(f.ptr, i)));
    return a;
}
