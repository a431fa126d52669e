/*
 * Turns a JSON target into a place in the running game and reads or writes the value there. Both
 * get and set first run validTarget, whose type checks the later string reads rely on, then branch
 * on the target's key. A target with a field goes through start, which puts a Cursor on an object,
 * component or asset, and walk, which moves it one path segment at a time through stepInto. The
 * final cursor tells whether a property, a whole list or a single value is meant. Failures come
 * back as false with a text in `error`.
 */
#include "platform/Query.h"

#include <sstream>

#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/Services.h"
#include "platform/Store.h"
#include "platform/TypedValue.h"

using nlohmann::json;

namespace {

// An empty path gives no parts, so walk then leaves the cursor at its starting point. "a..b" gives
// an empty middle part, while a dot at the very end adds nothing.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream ss(path);
    std::string p;
    while (std::getline(ss, p, '.')) parts.push_back(p);
    return parts;
}

// Digits only, so "-1" and the empty string are refused before std::stoul sees them.
bool isIndex(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

json vec(const glm::vec3& v) { return json::array({v.x, v.y, v.z}); }

// Keeps copies of the visited fields so that they can be searched by name afterwards. A copy holds
// the same `ptr`, so writing through it still reaches the original value.
struct Collector : FieldVisitor {
    std::vector<FieldInfo> fields;
    void visit(const FieldInfo& f) override { fields.push_back(f); }
};

// The Globals field a target names ({"globals": name}), for reading and for setting alike.
bool globalsField(const std::function<void(FieldVisitor&)>& globals, const json& t, FieldInfo& out, std::string& error) {
    std::string name = t["globals"].get<std::string>();
    // Calling an empty std::function would throw, so a run without the hook is turned into an
    // error here.
    if (!globals) {
        error = "no Globals in this run";
        return false;
    }
    Collector col;
    globals(col);
    for (auto& f : col.fields)
        if (name == f.name) {
            out = f;
            return true;
        }
    error = "Globals has no field " + name;
    return false;
}

// Where a walk along a path stands: an object, a component, an asset, or one field's value.
struct Cursor {
    // Each move to another place starts again from Cursor{}, so pointers of the previous place
    // never linger. Only an index or a vector part adjusts the cursor in place, since it stays
    // within the same field.
    GameObject* object = nullptr;
    Component* component = nullptr;
    Asset* asset = nullptr;
    bool isField = false;
    FieldInfo field{"", FieldKind::Int, nullptr};
    void* slot = nullptr;   // the value (an element when the field is a list and an index was given)
    bool wholeList = false; // the cursor is a whole list field
    std::string property;   // a final "@name" property of `object`
    int axis = -1;          // a property's x, y or z alone ("@position.x")
    Component* owner = nullptr;  // the component the field belongs to, told when it is set
};

// Moves the cursor onto the named field. When no name matches, the cursor is left untouched, and
// stepInto counts on that to name the component or asset in its error.
bool fieldOf(const std::vector<FieldInfo>& fields, const std::string& name, Cursor& c) {
    for (const FieldInfo& f : fields)
        if (name == f.name) {
            // Must be read before the reset below, which clears `component`. Coming from an asset
            // it stays null, so set has no component to tell.
            Component* owner = c.component ? c.component : c.owner;
            c = Cursor{};
            c.owner = owner;
            c.isField = true;
            c.field = f;
            // For a list this is the list itself until an index segment moves it to one element.
            c.slot = f.ptr;
            c.wholeList = f.list != nullptr;
            return true;
        }
    return false;
}

// Takes one path segment. The tests run from the most specific state to the least: a finished
// property, an "@" segment, a field, a component, an asset, an object. Reference and asset fields
// are followed without using up the segment, which is then tried again on what they lead to. After
// a failure the cursor may already have moved, so callers must drop it.
bool stepInto(Cursor& c, const std::string& seg, std::string& error) {
    if (!c.property.empty()) {
        static const std::string axes = "xyz";
        // Only one axis may follow a property: "@position.y" sets axis 1, and a further ".x" fails
        // because `axis` is no longer -1.
        if (seg.size() == 1 && axes.find(seg[0]) != std::string::npos && c.axis < 0) {
            c.axis = int(axes.find(seg[0]));
            return true;
        }
        error = c.property + " has no part " + seg;
        return false;
    }
    if (!seg.empty() && seg[0] == '@') {
        // The object that carries the cursor. On a field both pointers are null, because fieldOf
        // cleared them, so only a reference can supply an object there.
        GameObject* o = c.object;
        if (c.component) o = c.component->gameObject();
        if (c.isField && !c.wholeList && c.field.kind == FieldKind::Ref) {
            // Reading through `slot` rather than `field.ptr` makes this work for a list element as
            // well. An empty reference gives null, every dynamic_cast of it is null too, and `o`
            // ends as null.
            Object* t = c.field.ref->get(c.slot);
            if (auto* g = dynamic_cast<GameObject*>(t)) o = g;
            else if (auto* tr = dynamic_cast<Transform*>(t)) o = tr->gameObject();
            else if (auto* cc = dynamic_cast<Component*>(t)) o = cc->gameObject();
            else o = nullptr;
        }
        if (!o) {
            // @exists on a reference that points at nothing reads false rather than failing.
            if (seg == "@exists") { c = Cursor{}; c.property = "@exists"; return true; }
            error = "no object to read " + seg + " of";
            return false;
        }
        // Unlike the other "@" names this moves the cursor to an object, so the path can go on, as
        // in "@parent.@parent.@name".
        if (seg == "@parent") {
            c = Cursor{};
            c.object = o->parentObject();
            if (!c.object) { error = o->path() + " has no parent"; return false; }
            return true;
        }
        // The name is not checked here; an unknown one fails later in readProperty or
        // writeProperty. `o` was taken out beforehand, since the reset wipes the cursor it came
        // from.
        c = Cursor{};
        c.object = o;
        c.property = seg;
        return true;
    }
    if (c.isField) {
        if (c.wholeList) {
            if (!isIndex(seg)) { error = "expected an index into " + std::string(c.field.name) + ", found " + seg; return false; }
            size_t i = std::stoul(seg);
            size_t n = c.field.list->size(c.field.ptr);
            // Indexes count from zero: a list of 3 entries accepts 0 to 2 and refuses 3.
            if (i >= n) { error = std::string(c.field.name) + " has " + std::to_string(n) + " entries, no " + seg; return false; }
            c.slot = c.field.list->at(c.field.ptr, i);
            // `field.list` stays set although the cursor now means one element, so `wholeList`,
            // not `list`, tells the two apart from here on.
            c.wholeList = false;
            return true;
        }
        if (c.field.kind == FieldKind::Ref) {
            Object* t = c.field.ref->get(c.slot);
            if (!t) { error = std::string(c.field.name) + " refers to nothing"; return false; }
            // A fresh cursor also drops the old owner: a field found beyond the reference belongs
            // to the component it is found on.
            Cursor n;
            if (auto* g = dynamic_cast<GameObject*>(t)) n.object = g;
            else if (auto* tr = dynamic_cast<Transform*>(t)) n.object = tr->gameObject();
            else if (auto* cc = dynamic_cast<Component*>(t)) n.component = cc;
            c = n;
            return stepInto(c, seg, error);
        }
        if (c.field.kind == FieldKind::Asset) {
            Asset* a = c.field.asset->get(c.slot);
            if (!a) { error = std::string(c.field.name) + " names no asset"; return false; }
            c = Cursor{};
            c.asset = a;
            // The cursor is no longer a field, so this second call goes to the asset branch and
            // the recursion ends there.
            return stepInto(c, seg, error);
        }
        if (c.field.kind == FieldKind::Vec3 || c.field.kind == FieldKind::Color || c.field.kind == FieldKind::Vec2) {
            static const std::string axes = "xyzw", colour = "rgba";
            size_t i = seg.size() == 1 ? axes.find(seg[0]) : std::string::npos;
            // The colour letters are tried only when the axis letters fail: in "color.g" the "g"
            // is not in "xyzw" but is at 1 in "rgba", so the slot moves one float on.
            if (i == std::string::npos && seg.size() == 1) i = colour.find(seg[0]);
            if (i == std::string::npos) { error = "no component " + seg + " of a vector"; return false; }
            // From here the cursor is an ordinary single number, so get and set need no case for
            // vector parts. The owner is kept and still learns of a change.
            c.field.kind = FieldKind::Float;
            c.slot = static_cast<float*>(c.slot) + i;
            return true;
        }
        error = std::string(c.field.name) + " has no part " + seg;
        return false;
    }
    if (c.component) {
        Collector col;
        c.component->reflect(col);
        if (fieldOf(col.fields, seg, c)) return true;
        error = c.component->typeName() + " has no field " + seg;
        return false;
    }
    if (c.asset) {
        Collector col;
        c.asset->reflect(col);
        if (fieldOf(col.fields, seg, c)) return true;
        error = c.asset->typeName + " has no field " + seg;
        return false;
    }
    if (c.object) {
        // On an object the segment names a component type, so {"object": PATH, "field":
        // "TYPE.NAME"} reaches the same field as giving the component in the target.
        if (Component* comp = c.object->componentByType(seg)) {
            c = Cursor{};
            c.component = comp;
            return true;
        }
        error = c.object->path() + " has no component " + seg;
        return false;
    }
    error = "nothing to read " + seg + " of";
    return false;
}

bool walk(Cursor& c, const std::string& path, std::string& error) {
    for (const std::string& seg : split(path))
        if (!stepInto(c, seg, error)) return false;
    return true;
}

// Names come bare from a target's "property" and with "@" from a field path, so both spellings are
// accepted. Whether the object exists is answered before the null test, as it is the one question
// a null object can answer.
bool readProperty(GameObject* o, const std::string& p, json& out, std::string& error) {
    if (p == "@exists" || p == "exists") { out = o != nullptr; return true; }
    if (!o) { error = "the object does not exist"; return false; }
    if (p == "@active" || p == "active") out = o->activeInHierarchy();
    else if (p == "@activeSelf" || p == "activeSelf") out = o->activeSelf();
    else if (p == "@name" || p == "name") out = o->name;
    else if (p == "@position" || p == "position") out = vec(o->transform.position());
    else if (p == "@localPosition" || p == "localPosition") out = vec(o->transform.localPosition());
    else if (p == "@localScale" || p == "localScale") out = vec(o->transform.localScale());
    else if (p == "@eulerAngles" || p == "eulerAngles") out = vec(o->transform.eulerAngles());
    else if (p == "@tag" || p == "tag") out = o->tag;
    else { error = "unknown property " + p; return false; }
    return true;
}

// A position or scale set from outside: three finite numbers within the world's bound (1e39 would be inf).
bool readVec3(const std::string& p, const json& v, glm::vec3& out, std::string& error) {
    // A field with no value behind it, made up only to carry the name, kind and range to
    // checkTypedValue. The numbers are taken out of `v` once that has passed.
    FieldInfo f{p.c_str(), FieldKind::Vec3, nullptr};
    f.range = {-dataLimits::kWorldBound, dataLimits::kWorldBound};
    f.hasRange = true;
    if (!checkTypedValue(f, v, error)) return false;
    for (int i = 0; i < 3; ++i) out[i] = v[size_t(i)].get<float>();
    return true;
}

// Each value is checked in full before the setter runs, so a refused one leaves the object as it
// was. Names that can only be read, such as "@name", "@tag" or "@eulerAngles", end in the last
// branch.
bool writeProperty(GameObject* o, const std::string& p, const json& v, std::string& error) {
    if (!o) { error = "the object does not exist"; return false; }
    glm::vec3 x;
    if (p == "@active" || p == "active") {
        // get<bool>() throws on any other JSON type, so the type is tested first.
        if (!v.is_boolean()) { error = "expected true or false"; return false; }
        o->SetActive(v.get<bool>());
    } else if (p == "@position" || p == "position") {
        if (!readVec3(p, v, x, error)) return false;
        o->transform.setPosition(x);
    } else if (p == "@localPosition" || p == "localPosition") {
        if (!readVec3(p, v, x, error)) return false;
        o->transform.setLocalPosition(x);
    } else if (p == "@localScale" || p == "localScale") {
        if (!readVec3(p, v, x, error)) return false;
        o->transform.setLocalScale(x);
    } else {
        error = "cannot set " + p;
        return false;
    }
    return true;
}

// Resolves references in set values against the live scene (paths from a root, or {"scene": path}).
struct LiveResolver : RefResolver {
    GameObject* object(const json& ref, std::string& error) override {
        Scene* s = Engine::get().scene();
        // "ref" wins when both keys are present.
        std::string p = ref.contains("ref") ? ref.value("ref", "") : ref.value("scene", "");
        // With no scene loaded this gives the same error as a path that finds nothing.
        GameObject* o = s ? s->find(p) : nullptr;
        if (!o) error = "no object " + p;
        return o;
    }
    Asset* asset(const std::string& path, std::string& error) override {
        DataReport r;
        Asset* a = Engine::get().data->asset(path, r);
        // The report is local, so whatever it holds is dropped when the asset is found.
        if (!a) error = r.text();
        return a;
    }
    const Template* templ(const std::string& path, std::string& error) override {
        DataReport r;
        const Template* t = Engine::get().data->templ(path, r);
        if (!t) error = r.text();
        return t;
    }
    bool texture(const std::string& path, std::string& error) override {
        DataReport r;
        bool ok = Engine::get().data->textureFor(path, r, error);
        // textureFor may fill `error` itself; the report's text stands in only when it did not.
        if (!ok && error.empty()) error = r.text();
        return ok;
    }
};

// The starting point of a target with a "field".
bool start(const json& t, Cursor& c, std::string& error) {
    Engine& e = Engine::get();
    // Tested before the scene, so asset fields can be reached even when no scene is loaded.
    if (t.contains("asset")) {
        DataReport r;
        c.asset = e.data->asset(t["asset"].get<std::string>(), r);
        if (!c.asset) { error = "no asset " + t["asset"].get<std::string>(); return false; }
        return true;
    }
    Scene* s = e.scene();
    if (!s) { error = "no scene is loaded"; return false; }
    GameObject* o = nullptr;
    if (t.contains("object")) {
        std::string path = t["object"].get<std::string>();
        o = s->find(path);
        if (!o) {
            // Asking whether a missing object exists is a valid question, so this succeeds with
            // the property set and no object; get sees that mark and answers false.
            if (t.value("property", "") == "exists") { c.property = "@exists"; return true; }
            error = "no object " + path;
            return false;
        }
    }
    if (t.contains("component")) {
        std::string type = t["component"].get<std::string>();
        // With an object the type is looked up on that object. Without one the first active and
        // enabled component of the type in the whole scene is taken, so inactive ones can be
        // reached only through their object.
        Component* comp = o ? o->componentByType(type) : s->firstActiveByType(type);
        if (!comp) {
            error = o ? o->path() + " has no component " + type : "no active component " + type;
            return false;
        }
        c.component = comp;
        return true;
    }
    c.object = o;
    // The comma expression stores the error and yields false. Through set, a target that can only
    // be read, such as {"count": TYPE}, ends here when a scene is loaded.
    return o != nullptr || (error = "a target needs an object, a component or an asset", false);
}

}  // namespace

// Looks at the shape alone: whether the named object, field or setting exists shows only in get or
// set.
bool Query::validTarget(const json& t, std::string& error) {
    if (!t.is_object()) { error = "a target must be an object, found " + t.dump(); return false; }
    static const char* simple[] = {"globals", "store", "count", "events", "render", "time"};
    for (const char* k : simple)
        if (t.contains(k)) {
            // The first of these keys found settles the check, and any other keys beside it are
            // not looked at.
            if (!t[k].is_string()) { error = std::string(k) + " expects a name"; return false; }
            return true;
        }
    // Any value will do, because get only tests that the key is present.
    if (t.contains("liveCamera")) return true;
    bool hasStart = t.contains("object") || t.contains("component") || t.contains("asset");
    if (!hasStart) { error = "unknown target " + t.dump(); return false; }
    for (const char* k : {"object", "component", "asset", "field", "property"})
        if (t.contains(k) && !t[k].is_string()) { error = std::string(k) + " expects a text"; return false; }
    if (!t.contains("field") && !t.contains("property")) { error = "a target needs a field or a property: " + t.dump(); return false; }
    return true;
}

bool Query::get(const json& t, json& out, std::string& error) const {
    if (!validTarget(t, error)) return false;
    Engine& e = Engine::get();
    if (t.contains("globals")) {
        // A placeholder, since a FieldInfo needs starting values; globalsField overwrites it when
        // the name is found.
        FieldInfo f{"", FieldKind::Int, nullptr};
        if (!globalsField(hooks_.globals, t, f, error)) return false;
        out = writeField(f);
        return true;
    }
    if (t.contains("store")) {
        // A run without a store reads every key as 0 instead of failing.
        out = e.store ? e.store->get(t["store"].get<std::string>()) : 0;
        return true;
    }
    if (t.contains("count")) {
        std::string type = t["count"].get<std::string>();
        int n = 0;
        if (Scene* s = e.scene())
            for (Component* c : s->components())
                if (c && c->typeName() == type && c->gameObject()->activeInHierarchy() && !c->destroyRequested()) ++n;
        out = n;
        return true;
    }
    if (t.contains("events")) {
        if (!hooks_.recorder) { error = "outside calls are not recorded in this run"; return false; }
        out = hooks_.recorder->events(t["events"].get<std::string>());
        return true;
    }
    if (t.contains("liveCamera")) {
        if (!hooks_.liveCamera) { error = "no camera rig"; return false; }
        out = hooks_.liveCamera();
        return true;
    }
    if (t.contains("render")) {
        if (!hooks_.render) { error = "no render settings"; return false; }
        out = hooks_.render(t["render"].get<std::string>());
        // The hook reports an unknown name by returning null.
        if (out.is_null()) { error = "unknown render setting " + t["render"].get<std::string>(); return false; }
        return true;
    }
    if (t.contains("time")) {
        std::string n = t["time"].get<std::string>();
        if (n == "timeScale") out = e.time.timeScale;
        else if (n == "time") out = e.time.time;
        else if (n == "frameCount") out = e.time.frameCount;
        else { error = "unknown time value " + n; return false; }
        return true;
    }
    Cursor c;
    if (!start(t, c, error)) return false;
    // When a target has both keys, the field path decides and the property is not read.
    if (t.contains("property") && !t.contains("field")) {
        // Only start sets this mark before any walk, and only for an object that was not found.
        if (c.property == "@exists") { out = false; return true; }
        return readProperty(c.object, t["property"].get<std::string>(), out, error);
    }
    if (!walk(c, t["field"].get<std::string>(), error)) return false;
    if (!c.property.empty()) {
        if (!readProperty(c.object, c.property, out, error)) return false;
        if (c.axis >= 0) {
            // Refuses an axis on a property that is no array, such as "@name.x". For "@position.y"
            // reading [4, 5, 6], axis 1 gives 5.
            if (!out.is_array() || size_t(c.axis) >= out.size()) { error = c.property + " has no axes"; return false; }
            out = out[size_t(c.axis)];
        }
        return true;
    }
    if (c.isField) {
        // The slot may be the field itself, a list element or one float of a vector, so it is
        // passed along with the field.
        out = c.wholeList ? writeField(c.field) : writeFieldValue(c.field, c.slot);
        return true;
    }
    // A reference to a whole component or object reads as its object's path.
    GameObject* o = c.component ? c.component->gameObject() : c.object;
    if (o) { out = o->path(); return true; }
    if (c.asset) { out = c.asset->path; return true; }
    error = "the target names nothing readable";
    return false;
}

// Writes where get reads, but only Globals fields, store keys, the time scale, fields and a few
// object properties can be set. For the rest it returns false with an error.
bool Query::set(const json& t, const json& value, std::string& error) const {
    if (!validTarget(t, error)) return false;
    Engine& e = Engine::get();
    LiveResolver resolver;
    if (t.contains("globals")) {
        FieldInfo f{"", FieldKind::Int, nullptr};
        return globalsField(hooks_.globals, t, f, error) && readField(f, value, resolver, error);
    }
    if (t.contains("store")) {
        const std::string key = t["store"].get<std::string>();
        // Bounds the value to 32 bits before get<int>() below, which would otherwise convert a
        // larger number without complaint.
        if (!checkTypedValue(wholeNumberField(key.c_str(), INT32_MIN, INT32_MAX), value, error)) return false;
        // Without a store a value that passed the check is dropped and the call still succeeds.
        if (e.store) e.store->set(key, value.get<int>());
        return true;
    }
    if (t.contains("time")) {
        if (t["time"] == "timeScale" && value.is_number()) { Time::setTimeScale(value.get<float>()); return true; }
        error = "only timeScale can be set";
        return false;
    }
    Cursor c;
    if (!start(t, c, error)) return false;
    if (t.contains("property") && !t.contains("field")) return writeProperty(c.object, t["property"].get<std::string>(), value, error);
    if (!t.contains("field")) { error = "nothing to set"; return false; }
    if (!walk(c, t["field"].get<std::string>(), error)) return false;
    // Holds for properties such as "@position.x", which are set through a whole-vector setter. One
    // part of a vector field can be set, because its cursor is a float field with no axis.
    if (c.axis >= 0) { error = "set a whole vector, not one axis"; return false; }
    if (!c.property.empty()) return writeProperty(c.object, c.property, value, error);
    if (!c.isField) { error = "the target is no field"; return false; }
    FieldInfo f = c.field;
    // Works on a copy: stepInto leaves `list` set on an element's cursor, and a single value must
    // not be taken for the list.
    if (!c.wholeList) f.list = nullptr;
    bool ok = c.wholeList ? readField(f, value, resolver, error) : readFieldValue(f, c.slot, value, resolver, error);
    // The component is told only after a successful write. Fields of assets have no owner, so
    // nothing is told for them.
    if (ok && c.owner) c.owner->fieldsChanged();
    return ok;
}
