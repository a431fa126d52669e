// Field descriptions: how a component or a designer asset lists its fields and callable methods, once.
//
//   void HoleTimer::reflect(FieldVisitor& v) {
//       v.field("counterText", counterText);             // Ref<Text>: {"ref": "Canvas/Counter"} in data
//       v.field("_holeUpgradeSettings", _holeUpgradeSettings);  // HoleUpgradeSettings*: {"asset": "..."}
//       v.field("frequency", frequency, Range{0, 5});
//       v.method("CounterStart", [this] { CounterStart(); });
//   }
//
// The loader, the validator, the scenario runner's queries and sets, and the state hash all walk the same
// description through a FieldVisitor. Each field becomes a FieldInfo: its name, its kind, a pointer to the
// value and, for references, assets and lists, small type-checked accessors.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Object.h"

class GameObject;
class Transform;
class Component;
class Asset;
class Template;

// A reference to an object template (prefab): data that can be instantiated.
struct TemplateRef {
    const Template* ptr = nullptr;
    explicit operator bool() const { return ptr != nullptr; }
};

// A call bound in data: a target object and the name of a method one of its components registers.
struct EventBinding {
    Ref<GameObject> target;
    std::string method;
};
using EventList = std::vector<EventBinding>;
void invokeEvents(const EventList& events);

struct Range {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
};

enum class FieldKind : uint8_t {
    Int, Float, Bool, String, Vec2, Vec3, Color, Enum, Ref, Asset, Template, Event,
};

// Accessors for references: what a reference field accepts and how it reads and writes its target.
struct RefOps {
    const char* expected;                          // "GameObject", "Transform" or a component type
    Object* (*fromObject)(GameObject*);            // the object's part this reference wants, or null
    Object* (*get)(const void* ref);
    bool (*set)(void* ref, Object* target);        // false when the target is of the wrong type
};
struct AssetOps {
    const char* expected;
    Asset* (*get)(const void* slot);
    bool (*set)(void* slot, Asset* a);
};
// Accessors for a std::vector of any element kind.
struct ListOps {
    size_t (*size)(const void* vec);
    void (*resize)(void* vec, size_t n);
    void* (*at)(void* vec, size_t i);
};
struct EnumNames {
    std::vector<std::string> names;
};

// The most entries a list field takes from data unless its description gives its own maximum.
inline constexpr size_t kListFieldMax = 10000;

struct FieldInfo {
    const char* name;
    FieldKind kind;
    void* ptr;                       // the value, or the std::vector when list != nullptr
    const ListOps* list = nullptr;   // set for lists; elements are of `kind`
    const RefOps* ref = nullptr;
    const AssetOps* asset = nullptr;
    const EnumNames* enumNames = nullptr;
    Range range;                     // for vectors, each component's
    bool hasRange = false;
    size_t maxCount = kListFieldMax;  // lists: the most entries data may give
    bool texture = false;            // a text that names an image under the data folder ("" for none)
    const std::vector<std::string>* oneOf = nullptr;  // a text that must be one of these names
};

template <class T> struct RefTraits;
template <class T> const RefOps* refOpsFor();
template <class T> const AssetOps* assetOpsFor();
template <class T> const ListOps* listOpsFor();

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void visit(const FieldInfo& f) = 0;
    virtual void visitMethod(const char* name, const std::function<void()>& fn) {}

    void field(const char* n, int& v) { visit({n, FieldKind::Int, &v}); }
    void field(const char* n, int& v, Range r) { visit({n, FieldKind::Int, &v, nullptr, nullptr, nullptr, nullptr, r, true}); }
    void field(const char* n, float& v) { visit({n, FieldKind::Float, &v}); }
    void field(const char* n, float& v, Range r) { visit({n, FieldKind::Float, &v, nullptr, nullptr, nullptr, nullptr, r, true}); }
    void field(const char* n, bool& v) { visit({n, FieldKind::Bool, &v}); }
    void field(const char* n, std::string& v) { visit({n, FieldKind::String, &v}); }
    void field(const char* n, std::string& v, const std::vector<std::string>& oneOf) {
        FieldInfo f{n, FieldKind::String, &v};
        f.oneOf = &oneOf;
        visit(f);
    }
    void field(const char* n, glm::vec2& v) { visit({n, FieldKind::Vec2, &v}); }
    void field(const char* n, glm::vec2& v, Range r) { visit({n, FieldKind::Vec2, &v, nullptr, nullptr, nullptr, nullptr, r, true}); }
    void field(const char* n, glm::vec3& v) { visit({n, FieldKind::Vec3, &v}); }
    void field(const char* n, glm::vec3& v, Range r) { visit({n, FieldKind::Vec3, &v, nullptr, nullptr, nullptr, nullptr, r, true}); }
    // An image under the data folder, decoded and checked when the data loads.
    void texture(const char* n, std::string& v) {
        FieldInfo f{n, FieldKind::String, &v};
        f.texture = true;
        visit(f);
    }
    void field(const char* n, glm::vec4& v) { visit({n, FieldKind::Color, &v}); }  // colours [r, g, b, a]
    void field(const char* n, TemplateRef& v) { visit({n, FieldKind::Template, &v}); }
    void field(const char* n, EventList& v) { visit({n, FieldKind::Event, &v}); }
    template <class T>
    void field(const char* n, Ref<T>& v) { visit({n, FieldKind::Ref, &v, nullptr, refOpsFor<T>()}); }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Asset, T>>>
    void field(const char* n, T*& v) { visit({n, FieldKind::Asset, &v, nullptr, nullptr, assetOpsFor<T>()}); }
    template <class E, class = std::enable_if_t<std::is_enum_v<E>>>
    void field(const char* n, E& v, const EnumNames& names) {
        static_assert(sizeof(E) == sizeof(int));
        visit({n, FieldKind::Enum, &v, nullptr, nullptr, nullptr, &names});
    }

    // Lists
    void field(const char* n, std::vector<int>& v) { visit({n, FieldKind::Int, &v, listOpsFor<int>()}); }
    void field(const char* n, std::vector<int>& v, Range r) { visit({n, FieldKind::Int, &v, listOpsFor<int>(), nullptr, nullptr, nullptr, r, true}); }
    void field(const char* n, std::vector<float>& v) { visit({n, FieldKind::Float, &v, listOpsFor<float>()}); }
    void field(const char* n, std::vector<float>& v, Range r) { visit({n, FieldKind::Float, &v, listOpsFor<float>(), nullptr, nullptr, nullptr, r, true}); }
    void field(const char* n, std::vector<std::string>& v) { visit({n, FieldKind::String, &v, listOpsFor<std::string>()}); }
    void field(const char* n, std::vector<glm::vec3>& v) { visit({n, FieldKind::Vec3, &v, listOpsFor<glm::vec3>()}); }
    void field(const char* n, std::vector<glm::vec4>& v) { visit({n, FieldKind::Color, &v, listOpsFor<glm::vec4>()}); }
    void field(const char* n, std::vector<TemplateRef>& v) { visit({n, FieldKind::Template, &v, listOpsFor<TemplateRef>()}); }
    template <class T>
    void field(const char* n, std::vector<Ref<T>>& v) {
        visit({n, FieldKind::Ref, &v, listOpsFor<Ref<T>>(), refOpsFor<T>()});
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Asset, T>>>
    void field(const char* n, std::vector<T*>& v) {
        visit({n, FieldKind::Asset, &v, listOpsFor<T*>(), nullptr, assetOpsFor<T>()});
    }

    void method(const char* n, const std::function<void()>& fn) { visitMethod(n, fn); }
};

// ---------------------------------------------------------------------------------------------------------
// Accessor tables, one per type, made on first use.
template <class T>
const ListOps* listOpsFor() {
    static const ListOps ops{
        [](const void* v) { return static_cast<const std::vector<T>*>(v)->size(); },
        [](void* v, size_t n) { static_cast<std::vector<T>*>(v)->resize(n); },
        [](void* v, size_t i) -> void* { return &(*static_cast<std::vector<T>*>(v))[i]; },
    };
    return &ops;
}

Object* transformOf(GameObject* o);
Object* asGameObject(GameObject* o);
// Every component of the object that dynamic_casts to T, first in component order.
Object* firstComponentOf(GameObject* o, bool (*accepts)(Component*));
const char* demangledTypeName(const char* mangled);

template <class T>
const RefOps* refOpsFor() {
    static const RefOps ops{
        [] {
            if constexpr (std::is_same_v<T, GameObject>) return "GameObject";
            else if constexpr (std::is_same_v<T, Transform>) return "Transform";
            else return demangledTypeName(typeid(T).name());
        }(),
        [](GameObject* o) -> Object* {
            if constexpr (std::is_same_v<T, GameObject>) return asGameObject(o);
            else if constexpr (std::is_same_v<T, Transform>) return transformOf(o);
            else return firstComponentOf(o, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
        },
        [](const void* r) -> Object* { return static_cast<const Ref<T>*>(r)->get(); },
        [](void* r, Object* target) {
            if (!target) { *static_cast<Ref<T>*>(r) = Ref<T>(); return true; }
            T* t = dynamic_cast<T*>(target);
            if (!t) return false;
            *static_cast<Ref<T>*>(r) = Ref<T>(t);
            return true;
        },
    };
    return &ops;
}

template <class T>
const AssetOps* assetOpsFor() {
    static const AssetOps ops{
        demangledTypeName(typeid(T).name()),
        [](const void* slot) -> Asset* { return *static_cast<T* const*>(slot); },
        [](void* slot, Asset* a) {
            if (!a) { *static_cast<T**>(slot) = nullptr; return true; }
            T* t = dynamic_cast<T*>(a);
            if (!t) return false;
            *static_cast<T**>(slot) = t;
            return true;
        },
    };
    return &ops;
}

// Finds one field of a component or asset by name (null when it has none of that name).
struct FoundField {
    bool found = false;
    FieldInfo info{"", FieldKind::Int, nullptr};
};
template <class Reflectable>
FoundField findField(Reflectable& r, const std::string& name);
