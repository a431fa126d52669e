/*
 * Turns the field descriptions of the registered components and assets into three JSON Schema
 * documents and writes them to a folder. commonDefs creates an instance of each registered type
 * and lets it reflect into a SchemaFields visitor, which makes one property of each field; typed
 * and byType then build the type definitions and the choice between them. The scene, template and
 * asset documents are small bodies that point into those definitions, and schema() puts a full
 * copy of them in each document. The definitions are found by their "#/$defs/..." path, so a key
 * set in commonDefs and the text that points to it must change together.
 */
#include "app/Schema.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/inspector/FieldEditor.h"
#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/Registry.h"

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {
// SchemaFields puts a description and a default beside "$ref". This draft honours keywords next to
// "$ref", while draft 7 and earlier ignore them.
constexpr const char* kDialect = "https://json-schema.org/draft/2020-12/schema";

// One form of reference: for "ref" it accepts {"ref": "some/path"} alone. As other keys are
// refused, an object with both "ref" and "scene" fits neither form.
ordered_json pathTo(const char* key) {
    return {{"type", "object"}, {"properties", {{key, {{"type", "string"}}}}}, {"required", {key}}, {"additionalProperties", false}};
}

// The game keeps whole numbers as 32-bit ints and numbers as floats: a value past those is refused, so the
// schema bounds every number, within the field's own range where it has one.
constexpr double kIntLow = double(std::numeric_limits<int>::min()), kIntHigh = double(std::numeric_limits<int>::max());
// Negated, this is also the low end for floats: numeric_limits<float>::min() is the smallest
// positive normal value, not the lowest.
constexpr double kFloatHigh = double(std::numeric_limits<float>::max());

// `f` may be null, for a number that belongs to no field: then the type's own limits stand.
ordered_json numberWithin(const char* type, const FieldInfo* f) {
    const bool whole = std::string(type) == "integer";
    double low = whole ? kIntLow : -kFloatHigh, high = whole ? kIntHigh : kFloatHigh;
    // A range narrows the type's limits and never widens them, and an infinite end leaves the
    // limit as it is. An integer field from 0 to infinity gets minimum 0 and maximum 2147483647.
    if (f && f->hasRange && std::isfinite(f->range.min)) low = std::max(low, double(f->range.min));
    if (f && f->hasRange && std::isfinite(f->range.max)) high = std::min(high, double(f->range.max));
    ordered_json n = {{"type", type}, {"minimum", low}, {"maximum", high}};
    // The limits were worked out as doubles; for a whole number they are stored again as JSON
    // integers, in a type wide enough for both ends of int.
    if (whole) n["minimum"] = (long long)(low), n["maximum"] = (long long)(high);
    return n;
}

// The field's range holds for each number in the array, not for its length, which is kept between
// `least` and `most`.
ordered_json vector(const FieldInfo* f, int least, int most) {
    return {{"type", "array"}, {"items", numberWithin("number", f)}, {"minItems", least}, {"maxItems", most}};
}

// A default the field's own range refuses: the data must give the value (the game says "must be set").
bool outsideRange(const FieldInfo& f, const ordered_json& value) {
    if (!f.hasRange) return false;
    if (value.is_array()) {
        // One element out of range is enough, and the recursion reaches the numbers of a list of
        // vectors. An empty array is never outside.
        for (const auto& v : value)
            if (outsideRange(f, v)) return true;
        return false;
    }
    if (!value.is_number()) return false;
    const double v = value.get<double>();
    // Both ends belong to the range: with a minimum of 1, a default of 0 is outside and a default
    // of 1 is not.
    return (std::isfinite(f.range.min) && v < f.range.min) || (std::isfinite(f.range.max) && v > f.range.max);
}

// One value of a field's kind (an element, for a list).
ordered_json valueSchema(const FieldInfo& f, std::string& says) {
    // Also sets `says`, the words that visit() builds the description from. The kind decides which
    // pointer of the description is followed without a check: an Enum needs enumNames, a Ref needs
    // ref and an Asset needs asset.
    switch (f.kind) {
        case FieldKind::Int: says = "a whole number"; return numberWithin("integer", &f);
        case FieldKind::Float: says = "a number"; return numberWithin("number", &f);
        case FieldKind::Bool: says = "true or false"; return {{"type", "boolean"}};
        case FieldKind::String:
            if (f.oneOf) {
                says = "one of its names";
                return {{"type", "string"}, {"enum", *f.oneOf}};
            }
            says = f.texture ? "an image under the data folder" : "a text";
            return {{"type", "string"}};
        case FieldKind::Vec2: says = "[x, y]"; return vector(&f, 2, 2);
        case FieldKind::Vec3: says = "[x, y, z]"; return vector(&f, 3, 3);
        case FieldKind::Color: says = "a colour [r, g, b] or [r, g, b, a]"; return vector(&f, 3, 4);
        case FieldKind::Enum: says = "one of its names"; return {{"enum", f.enumNames->names}};
        case FieldKind::Ref:
            // The expected type is told only in the description. The shared definition checks the
            // form of the reference, not what it leads to.
            says = std::string("a reference to a ") + f.ref->expected + ": {\"ref\": path} in the same file, {\"scene\": path} in the scene";
            return {{"$ref", "#/$defs/reference"}};
        case FieldKind::Asset: says = std::string("a ") + f.asset->expected + " asset: {\"asset\": path}"; return {{"$ref", "#/$defs/assetReference"}};
        case FieldKind::Template: says = "a template: {\"template\": path}"; return {{"$ref", "#/$defs/templateReference"}};
        case FieldKind::Event: says = "calls: [{\"target\": reference, \"method\": name}]"; return {{"$ref", "#/$defs/events"}};
    }
    // Reached by a kind without a case above; an empty schema accepts any value.
    return ordered_json::object();
}

// Collects one type's fields while its instance reflects. `owner` must be set before that, as
// visit() writes it into each description, and a new visitor is needed for each type because the
// properties add up.
struct SchemaFields : FieldVisitor {
    ordered_json properties = ordered_json::object();
    std::vector<std::string> required;
    std::string owner;
    void visit(const FieldInfo& f) override {
        std::string says;
        ordered_json s = valueSchema(f, says);
        if (f.list) {
            // The element's schema moves under "items" and keeps its number limits there; maxCount
            // bounds the length of the list.
            s = {{"type", "array"}, {"items", s}, {"maxItems", f.maxCount}};
            says = "a list, each " + says;
        }
        // Only finite ends are put into words: a whole number with a minimum of 0 and no maximum
        // reads "a whole number, at least 0".
        bool low = f.hasRange && std::isfinite(f.range.min), high = f.hasRange && std::isfinite(f.range.max);
        if (low && high) says += ", " + dataFlatText(f.range.min) + " to " + dataFlatText(f.range.max);
        else if (low) says += ", at least " + dataFlatText(f.range.min);
        else if (high) says += ", at most " + dataFlatText(f.range.max);
        s["description"] = owner + "." + f.name + ": " + says;
        // An event's default is always the empty list. For the other kinds a null value gives no
        // default, except for assets and templates, whose definitions accept null.
        ordered_json def = f.kind == FieldKind::Event ? ordered_json::array() : dataValue(f);
        if (outsideRange(f, def)) required.push_back(f.name);  // and no default: it has none the game takes
        else if (!def.is_null() || f.kind == FieldKind::Asset || f.kind == FieldKind::Template) s["default"] = def;
        properties[f.name] = s;
    }
};

// Pins "type" to the one name and refuses unknown keys, so a misspelt field is reported.
// Components also get "enabled", which assets do not have.
ordered_json typed(const std::string& name, SchemaFields& fields, bool component) {
    ordered_json props = {{"type", {{"const", name}}}};
    if (component) props["enabled"] = {{"type", "boolean"}, {"default", true}};
    // Fields go in after "type" and "enabled", so a field with one of those names would replace
    // the entry made above.
    for (auto& [k, v] : fields.properties.items()) props[k] = v;
    ordered_json required = {"type"};
    for (const std::string& r : fields.required) required.push_back(r);
    return {{"type", "object"}, {"properties", props}, {"required", required}, {"additionalProperties", false}};
}

// The definition of the one type among names[from, to) that "type" names, found by halving the list: a
// validator asks about seven names' worth of conditions for a component, not one for each of ninety types.
ordered_json pickByHalves(const std::vector<std::string>& names, size_t from, size_t to, const std::string& defs) {
    // The range must hold at least one name: an empty one would never reach this end of the
    // recursion.
    if (to - from == 1) return {{"$ref", "#/$defs/" + defs + "/" + names[from]}};
    // With two names or more neither half is empty. Five names split into [0, 2) and [2, 5), and
    // the second of these into one name and two.
    const size_t half = from + (to - from) / 2;
    ordered_json first = ordered_json::array();
    for (size_t i = from; i < half; ++i) first.push_back(names[i]);
    ordered_json pick = ordered_json::object();
    // An object without "type" passes this test too, since "properties" says nothing about a key
    // that is absent; byType requires the key separately.
    pick["if"]["properties"]["type"]["enum"] = first;
    pick["then"] = pickByHalves(names, from, half, defs);
    // A type found in no list falls through each "else" to the last name's definition, so the
    // message for an unknown type comes from the enum in byType.
    pick["else"] = pickByHalves(names, half, to, defs);
    return pick;
}

// Any of the named types, told apart by "type": a precise message for a known type's field, one for an
// unknown type.
ordered_json byType(const std::vector<std::string>& names, const std::string& defs) {
    ordered_json schema = {{"type", "object"}, {"properties", {{"type", {{"enum", names}}}}}, {"required", {"type"}}};
    // The enum is then empty and accepts no type, and pickByHalves cannot take an empty range.
    if (names.empty()) return schema;
    const ordered_json pick = pickByHalves(names, 0, names.size(), defs);
    // Merged at the top level: `pick` is a lone "$ref" for a single name and if/then/else for
    // more, and neither shares a key with the schema above.
    for (auto& [k, v] : pick.items()) schema[k] = v;
    return schema;
}

ordered_json commonDefs(const ComponentRegistry& registry) {
    ordered_json defs;
    // Null is one of the accepted forms in each of the three reference definitions, so a field can
    // be left without a target.
    defs["reference"] = {{"anyOf", {{{"type", "null"}}, pathTo("ref"), pathTo("scene")}}};
    defs["assetReference"] = {{"anyOf", {{{"type", "null"}}, pathTo("asset")}}};
    defs["templateReference"] = {{"anyOf", {{{"type", "null"}}, pathTo("template")}}};
    ordered_json call = {{"type", "object"}, {"required", {"target", "method"}}, {"additionalProperties", false}};
    call["properties"]["target"] = {{"$ref", "#/$defs/reference"}};
    call["properties"]["method"] = {{"type", "string"}};
    defs["events"] = {{"type", "array"}, {"items", call}};
    // Every registered type of one kind (components or assets), from a fresh instance's fields.
    auto types = [&defs](const auto& registered, const char* section, bool component) {
        std::vector<std::string> names;
        for (auto& [name, type] : registered) {
            // A newly created instance still holds its starting values, and these become the
            // defaults in the schema.
            auto instance = type.create();
            SchemaFields f;
            f.owner = name;
            instance->reflect(f);
            // The section and the name form the path that pickByHalves points to,
            // "#/$defs/components/" and the name for a component.
            defs[section][name] = typed(name, f, component);
            names.push_back(name);
        }
        return names;
    };
    std::vector<std::string> components = types(registry.components(), "components", true);
    std::vector<std::string> assets = types(registry.assets(), "assets", false);
    // The plural sections hold the definitions by name; the singular "component" and "asset"
    // choose among them and are what the other schemas refer to.
    defs["component"] = byType(components, "components");
    defs["asset"] = byType(assets, "assets");
    ordered_json v3 = vector(nullptr, 3, 3);
    // A copy, so that the tighter world bounds hold for the position while rotation and scale keep
    // the float limits.
    ordered_json position = v3;
    position["items"]["minimum"] = -dataLimits::kWorldBound;
    position["items"]["maximum"] = dataLimits::kWorldBound;
    // Children refer back to this definition, so objects nest to any depth. An object with
    // "template" may leave out its name but may not list components; one without "template" must
    // have a name.
    defs["object"] = {
        {"type", "object"},
        {"properties",
         {{"name", {{"type", "string"}}},
          {"tag", {{"type", "string"}}},
          {"active", {{"type", "boolean"}, {"default", true}}},
          {"position", position},
          {"rotation", v3},
          {"scale", {{"anyOf", {{{"type", "number"}}, v3}}}},
          {"template", {{"type", "string"}, {"description", "places a template; its name, tag, active and transform may be given here"}}},
          {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/component"}}}}},
          {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}}}},
        {"additionalProperties", false},
        {"if", {{"required", {"template"}}}},
        {"then", {{"not", {{"required", {"components"}}}}}},
        {"else", {{"required", {"name"}}}}};
    return defs;
}

// Keys keep the order they are added in, so the long "$defs" comes last. Each document needs its
// own copy, because a path that starts with "#" is looked up in the same document.
ordered_json schema(const char* title, ordered_json body, const ordered_json& defs) {
    ordered_json s = {{"$schema", kDialect}, {"title", title}};
    for (auto& [k, v] : body.items()) s[k] = v;
    s["$defs"] = defs;
    return s;
}
}  // namespace

// The keys of the result are the file names that writeDataSchemas writes to.
ordered_json dataSchemas(const ComponentRegistry& registry) {
    ordered_json defs = commonDefs(registry);
    ordered_json scene = {{"type", "object"},
                          {"properties", {{"name", {{"type", "string"}}}, {"objects", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}}}},
                          {"required", {"objects"}},
                          {"additionalProperties", false}};
    return {{"scene.schema.json", schema("Twofold Town scene", scene, defs)},
            {"template.schema.json", schema("Twofold Town template", {{"$ref", "#/$defs/object"}}, defs)},
            {"asset.schema.json", schema("Twofold Town asset", {{"$ref", "#/$defs/asset"}}, defs)}};
}

bool writeDataSchemas(const ComponentRegistry& registry, const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error code is tested and not the returned bool, which is false as well when the folder
    // was already there.
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    ordered_json all = dataSchemas(registry);  // not items() of a temporary, which would outlive it
    for (auto& [name, s] : all.items()) {
        std::ofstream out(fs::path(dir) / name, std::ios::binary | std::ios::trunc);
        out << dataFileText(s);
        // A stream that could not be opened is already in a failed state, so this one test covers
        // that case too. Schemas written before the failure stay in the folder.
        if (!out) {
            error = (fs::path(dir) / name).string() + ": cannot be written";
            return false;
        }
    }
    return true;
}
