/*
 * Creates one instance of every registered type and lets its reflect call walk a visitor over its
 * fields and methods. The visitor gathers the JSON, and describeTypes files it under the type's
 * name, so the reference follows whatever each type reflects.
 */
#include "app/Describe.h"

#include "platform/Data.h"
#include "platform/Registry.h"

namespace {
const char* kindName(FieldKind k) {
    switch (k) {
        case FieldKind::Int: return "int";
        case FieldKind::Float: return "float";
        case FieldKind::Bool: return "bool";
        case FieldKind::String: return "string";
        case FieldKind::Vec2: return "vec2";
        case FieldKind::Vec3: return "vec3";
        case FieldKind::Color: return "color";
        case FieldKind::Enum: return "enum";
        case FieldKind::Ref: return "ref";
        case FieldKind::Asset: return "asset";
        case FieldKind::Template: return "template";
        case FieldKind::Event: return "event";
    }
    // Reached only by a kind value that has no case above.
    return "?";
}

struct Describer : FieldVisitor {
    nlohmann::json fields = nlohmann::json::array();
    nlohmann::json methods = nlohmann::json::array();
    void visit(const FieldInfo& f) override {
        nlohmann::json j = {{"name", f.name}, {"kind", kindName(f.kind)}};
        if (f.list) {
            j["list"] = true;
            j["maxCount"] = f.maxCount;
        }
        if (f.texture) j["texture"] = true;
        if (f.ref) j["expects"] = f.ref->expected;
        if (f.asset) j["expects"] = f.asset->expected;
        if (f.enumNames) j["names"] = f.enumNames->names;
        if (f.hasRange) j["range"] = {f.range.min, f.range.max};
        // Read from an instance nothing has been loaded into, so this is the value the type itself
        // starts with.
        j["default"] = writeField(f);
        fields.push_back(j);
    }
    void visitMethod(const char* n, const std::function<void()>&) override { methods.push_back(n); }
};
}  // namespace

nlohmann::json describeTypes(const ComponentRegistry& registry) {
    nlohmann::json out = {{"components", nlohmann::json::object()}, {"assets", nlohmann::json::object()}};
    for (auto& [name, type] : registry.components()) {
        auto c = type.create();
        // One visitor per type: its two arrays only grow, so a shared one would list earlier
        // types' fields again.
        Describer d;
        c->reflect(d);
        out["components"][name] = {{"fields", d.fields}, {"methods", d.methods}};
    }
    for (auto& [name, type] : registry.assets()) {
        auto a = type.create();
        Describer d;
        a->reflect(d);
        // Assets are listed by fields alone; method names the visitor may have gathered are
        // dropped.
        out["assets"][name] = {{"fields", d.fields}};
    }
    return out;
}
