// Reading and writing fields as JSON: the one conversion that loading, validation, scenario queries and
// sets all use.
#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <limits>
#include <memory>

#include "platform/Data.h"
#include "platform/GameObject.h"
#include "platform/TypedValue.h"

using nlohmann::json;

// The null test is needed: taking the address of a member through a null object would not give a
// null pointer.
Object* transformOf(GameObject* o) { return o ? &o->transform : nullptr; }
Object* asGameObject(GameObject* o) { return o; }
// Components are tried in list order, so where two would be accepted the earlier one wins. Null
// when there is no object or no match.
Object* firstComponentOf(GameObject* o, bool (*accepts)(Component*)) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (accepts(c.get())) return c.get();
    return nullptr;
}

const char* demangledTypeName(const char* mangled) {
    // Kept for the life of the process: one string per type, made once.
    static std::map<std::string, std::string> names;
    // The returned pointer stays valid because map nodes do not move as the map grows and no entry
    // is changed or erased.
    auto it = names.find(mangled);
    if (it != names.end()) return it->second.c_str();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name itself is stored and returned.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return names.emplace(mangled, status == 0 && d ? d.get() : mangled).first->second.c_str();
}

void invokeEvents(const EventList& events) {
    // Copy: a handler may change the list (a button rebinding itself).
    EventList copy = events;
    for (const EventBinding& e : copy) {
        GameObject* o = e.target.get();
        if (!o) continue;
        // The first component whose callMethod returns true ends the search, so a binding is
        // handled once. Indexing with a fresh size each time, rather than an iterator, tolerates a
        // component list that grows during a call.
        for (size_t i = 0; i < o->components().size(); ++i)
            if (o->components()[i]->callMethod(e.method)) break;
    }
}

namespace {
// Shortens a value for an error message by three limits: nesting depth, eight entries per
// container, and length. The numbers 1 to 10 come out as [1,2,3,4,5,6,7,8,...], and [[[[1]]]] as
// [[[[...]]]].
void briefInto(const json& v, int depth, std::string& out) {
    constexpr size_t kLongest = 120;
    if (!v.is_array() && !v.is_object()) {
        std::string d = v.dump();
        out += d.size() > kLongest ? d.substr(0, kLongest) + "..." : d;
        return;
    }
    const bool list = v.is_array();
    // Tested before the depth limit, so an empty container is shown as empty at any depth.
    if (v.empty()) { out += list ? "[]" : "{}"; return; }
    if (depth >= 3) { out += list ? "[...]" : "{...}"; return; }
    out += list ? '[' : '{';
    size_t n = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++n) {
        if (n) out += ',';
        // out is shared by the whole recursion, so the length counts everything written so far. It
        // is tested only between entries, so the text can end somewhat longer than kLongest.
        if (n == 8 || out.size() > kLongest) { out += "..."; break; }
        if (!list) out += json(it.key()).dump() + ":";
        briefInto(*it, depth + 1, out);
    }
    out += list ? ']' : '}';
}

}  // namespace

std::string briefJson(const json& v) {
    std::string s;
    briefInto(v, 0, s);
    return s;
}

// Reads one value into slot, which is f's own storage or one element of its list. False with an
// empty error means that a reference could not be checked, not that it is wrong, so callers must
// keep the two apart.
bool readFieldValue(const FieldInfo& f, void* slot, const json& v, RefResolver& r, std::string& error) {
    // Kinds, numbers and ranges: the one check every typed value goes through (here for one value, an
    // element when the field is a list).
    FieldInfo one = f;
    // With the list part removed from the copy, the check judges v as a single value even when f
    // is a list field.
    one.list = nullptr;
    if (!checkTypedValue(one, v, error)) return false;
    switch (f.kind) {
        case FieldKind::Int: *static_cast<int*>(slot) = v.get<int>(); return true;
        case FieldKind::Float: *static_cast<float*>(slot) = v.get<float>(); return true;
        case FieldKind::Bool: *static_cast<bool*>(slot) = v.get<bool>(); return true;
        case FieldKind::String:
            // An empty name is accepted without asking the resolver; any other must resolve before
            // the slot is written.
            if (f.texture && !v.get<std::string>().empty() && !r.texture(v.get<std::string>(), error)) return false;
            *static_cast<std::string*>(slot) = v.get<std::string>();
            return true;
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Color: {
            auto* out = static_cast<float*>(slot);
            // The slot is treated as consecutive floats and v's size sets how many are written, so
            // this relies on the check above for the length.
            for (size_t i = 0; i < v.size(); ++i) out[i] = v[i].get<float>();
            // Three numbers mean an opaque colour: [1, 0, 0] is stored as 1, 0, 0, 1.
            if (f.kind == FieldKind::Color && v.size() == 3) out[3] = 1.0f;
            return true;
        }
        case FieldKind::Enum: {
            const auto& names = f.enumNames->names;
            // The position of the name is what gets stored: with names A, B, C, the value "C"
            // stores 2. The name list must therefore follow the enum's numeric order, and the enum
            // must be the size of an int.
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == v.get<std::string>()) *static_cast<int*>(slot) = int(i);
            return true;
        }
        case FieldKind::Ref: {
            if (v.is_null()) return f.ref->set(slot, nullptr);
            GameObject* o = r.object(v, error);
            if (!o) {
                // A live-scene reference missed with no message could not be checked here (data checked with no
                // scene to look in): the resolver says so by leaving the message empty.
                if (error.empty() && !v.contains("scene")) error = "reference " + briefJson(v) + " names no object";
                return false;
            }
            // The object was found, but the field may want a part of it, such as a component; a
            // missing part and one that set() refuses give the same message.
            Object* part = f.ref->fromObject(o);
            if (!part || !f.ref->set(slot, part)) {
                error = "reference " + briefJson(v) + " has no " + std::string(f.ref->expected);
                return false;
            }
            return true;
        }
        case FieldKind::Asset: {
            if (v.is_null()) return f.asset->set(slot, nullptr);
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
            t.ptr = r.templ(v["template"].get<std::string>(), error);
            return t.ptr != nullptr;
        }
        case FieldKind::Event: {
            EventList& list = *static_cast<EventList*>(slot);
            // Cleared first and filled as bindings pass, so a failure at the second of three
            // leaves just the first in the list.
            list.clear();
            for (const json& b : v) {
                GameObject* o = r.object(b["target"], error);
                if (!o) {
                    if (error.empty()) error = "event target " + briefJson(b["target"]) + " names no object";
                    return false;
                }
                std::string m = b["method"].get<std::string>();
                bool has = false;
                for (auto& c : o->components()) {
                    // Compares method names only; the callback passed to visitMethod is not run,
                    // so checking a binding has no side effects.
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
                // Refused here because invokeEvents passes silently over a method that no
                // component answers to.
                if (!has) {
                    error = "no component of " + o->path() + " has a method " + m;
                    return false;
                }
                // Only the object and the method name are kept; the component is looked up again
                // at each invocation.
                list.push_back({Ref<GameObject>(o), m});
            }
            return true;
        }
    }
    return false;
}

bool readField(const FieldInfo& f, const json& v, RefResolver& r, std::string& error) {
    if (!f.list) return readFieldValue(f, f.ptr, v, r, error);
    // The whole list is checked before the resize, so a value of the wrong shape leaves the field
    // as it was. A reference that fails to resolve later does not: the list already has its new
    // size and the earlier elements are written.
    if (!checkTypedValue(f, v, error)) return false;  // a list, not too long, each element of its kind
    f.list->resize(f.ptr, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        std::string e;
        if (!readFieldValue(f, f.list->at(f.ptr, i), v[i], r, e)) {
            // The index counts from 0, so a fault in the third entry reads "element 2: ...".
            error = e.empty() ? "" : "element " + std::to_string(i) + ": " + e;  // empty: reported under its file
            return false;
        }
    }
    return true;
}

// Not an exact inverse of readFieldValue: an asset or template is written as its bare path, while
// reading expects an object with an "asset" or "template" key.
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
            // A number outside the name list is written as it stands: with three names, 7 comes
            // out as 7.
            return i >= 0 && size_t(i) < n.size() ? json(n[size_t(i)]) : json(i);
        }
        case FieldKind::Ref: {
            Object* o = f.ref->get(slot);
            if (!o) return nullptr;
            // A transform or component is written as the path of its game object, so two
            // components of one object look the same in the output.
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
            // Made an array explicitly, since a default json value is null and an empty list must
            // come out as [].
            json a = json::array();
            for (auto& b : *static_cast<const EventList*>(slot))
                a.push_back({{"target", b.target ? json(b.target->path()) : json(nullptr)}, {"method", b.method}});
            return a;
        }
    }
    return nullptr;
}

json writeField(const FieldInfo& f) {
    if (!f.list) return writeFieldValue(f, f.ptr);
    json a = json::array();
    size_t n = f.list->size(f.ptr);
    for (size_t i = 0; i < n; ++i) a.push_back(writeFieldValue(f, f.list->at(f.ptr, i)));
    return a;
}
