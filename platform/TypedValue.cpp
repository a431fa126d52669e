/*
 * Checks JSON values against a field's kind, range and list limit, and turns text typed by a
 * person into such a value. Text is first shaped into JSON, then goes through the same check as a
 * value that arrived as JSON: the list is taken apart, each element is checked by kind, and
 * numbers are checked against the range. Values are accepted or refused as they stand, never
 * rounded or clamped. A refusal returns false with the reason in error, and the outer levels put
 * the position in front of it, as in "element 2: component 0: ...".
 */
#include "platform/TypedValue.h"

#include <cmath>
#include <limits>

#include "platform/Data.h"

using nlohmann::json;

namespace {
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

// Always returns false, so a check can end in "return wrong(...)" or "test || wrong(...)" and fill
// in the message on the same line.
bool wrong(const FieldInfo& f, const json& v, std::string& error) {
    error = "expected " + std::string(kindName(f.kind)) + ", found " + briefJson(v);
    return false;
}

// A number that fits the float the game keeps it in (1e39 would turn into infinity).
bool floatNumber(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out) && std::abs(out) <= double(std::numeric_limits<float>::max());
}

// Within the range as the field holds it: a float field compares floats, so that 0.0001 given for a least
// of 0.0001 passes, and so does the float it becomes when it is read back.
bool inRange(const FieldInfo& f, double x, std::string& error) {
    if (!f.hasRange) return true;
    // Both ends are allowed. An int fits a double exactly, so whole numbers need no narrowing
    // before they are compared.
    if (f.kind == FieldKind::Int ? x >= f.range.min && x <= f.range.max
                                 : float(x) >= float(f.range.min) && float(x) <= float(f.range.max))
        return true;
    error = "value " + json(x).dump();
    // An infinite end means the range is open on that side, so only the finite end is named: with
    // a least of 0 and no greatest, -1 gives "value -1.0 is below the least allowed, 0.0".
    if (!std::isfinite(f.range.max)) error += " is below the least allowed, " + json(f.range.min).dump();
    else if (!std::isfinite(f.range.min)) error += " is above the greatest allowed, " + json(f.range.max).dump();
    else error += " is outside " + json(f.range.min).dump() + " to " + json(f.range.max).dump();
    return false;
}

bool checkVector(const FieldInfo& f, const json& v, size_t n, std::string& error) {
    if (!v.is_array() || v.size() != n) return wrong(f, v, error);
    for (size_t i = 0; i < n; ++i) {
        double d;
        // A component that is no usable number is reported with the whole vector and no index;
        // only a range failure names the component.
        if (!floatNumber(v[i], d)) return wrong(f, v, error);
        if (!inRange(f, d, error)) {
            error = "component " + std::to_string(i) + ": " + error;
            return false;
        }
    }
    return true;
}

bool checkOne(const FieldInfo& f, const json& v, std::string& error) {
    switch (f.kind) {
        case FieldKind::Int: {
            if (!v.is_number()) return wrong(f, v, error);
            double d = v.get<double>();
            // Judged by value and not by how it is written: 3.0 passes as a whole number, 2.5 does
            // not.
            if (!std::isfinite(d) || std::floor(d) != d) return wrong(f, v, error);
            // An unsigned JSON integer past 2^63 would read as a negative long long: compare as doubles.
            if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max())) {
                error = "expected a whole number from -2147483648 to 2147483647, found " + briefJson(v);
                return false;
            }
            return inRange(f, d, error);
        }
        case FieldKind::Float: {
            double d;
            if (!floatNumber(v, d)) return wrong(f, v, error);
            return inRange(f, d, error);
        }
        case FieldKind::Bool: return v.is_boolean() || wrong(f, v, error);
        case FieldKind::String: return v.is_string() || wrong(f, v, error);
        case FieldKind::Vec2: return checkVector(f, v, 2, error);
        case FieldKind::Vec3: return checkVector(f, v, 3, error);
        case FieldKind::Color: {
            FieldInfo unranged = f;  // a colour's numbers have no range of their own
            unranged.hasRange = false;
            // Three numbers pass as well as four. Any other length, or a value that is no array,
            // is held against four and so fails with the colour message.
            return checkVector(unranged, v, v.is_array() && v.size() == 3 ? 3 : 4, error);
        }
        case FieldKind::Enum: {
            // An Enum field must come with its enumNames, which are read here without a null
            // check. Names match exactly, upper and lower case included.
            const auto& names = f.enumNames->names;
            if (v.is_string())
                for (const std::string& n : names)
                    if (n == v.get<std::string>()) return true;
            std::string all;
            for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
            error = "expected one of " + all + ", found " + briefJson(v);
            return false;
        }
        case FieldKind::Ref:
            // Null passes as "no reference". Otherwise the object holds exactly one key, and
            // contains() has to come before v["ref"], because reading a missing key of a const
            // json is undefined.
            return v.is_null() || (v.is_object() && v.size() == 1 && ((v.contains("ref") && v["ref"].is_string()) ||
                                                                    (v.contains("scene") && v["scene"].is_string()))) ||
                   wrong(f, v, error);
        case FieldKind::Asset:
            return v.is_null() || (v.is_object() && v.size() == 1 && v.contains("asset") && v["asset"].is_string()) ||
                   wrong(f, v, error);
        case FieldKind::Template:
            return v.is_null() ||
                   (v.is_object() && v.size() == 1 && v.contains("template") && v["template"].is_string()) ||
                   wrong(f, v, error);
        case FieldKind::Event:
            if (!v.is_array()) return wrong(f, v, error);
            // Each entry has exactly the two keys; target may be any JSON value here, only method
            // must be a string. An empty list passes.
            for (const json& b : v)
                if (!b.is_object() || b.size() != 2 || !b.contains("target") || !b.contains("method") ||
                    !b["method"].is_string())
                    return wrong(f, v, error);
            return true;
    }
    return wrong(f, v, error);
}
}  // namespace

bool checkTypedValue(const FieldInfo& f, const json& v, std::string& error) {
    if (!f.list) return checkOne(f, v, error);
    if (!v.is_array()) {
        error = "expected a list of " + std::string(kindName(f.kind)) + ", found " + briefJson(v);
        return false;
    }
    // The count is checked before any element, so an overlong list is refused without walking
    // through it.
    if (v.size() > f.maxCount) {
        error = "a list of " + std::to_string(v.size()) + " entries, more than the " + std::to_string(f.maxCount) +
                " it may have";
        return false;
    }
    // The elements keep the field's kind and range, so a range on a list applies to each element
    // and not to the count.
    FieldInfo element = f;
    element.list = nullptr;
    for (size_t i = 0; i < v.size(); ++i)
        if (!checkOne(element, v[i], error)) {
            error = "element " + std::to_string(i) + ": " + error;
            return false;
        }
    return true;
}

bool parseTypedValue(const FieldInfo& f, const std::string& text, json& out, std::string& error) {
    auto trimmed = [](const std::string& s) {
        size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
        // Blank text has no first character to keep; without this test substr would be called with
        // npos and throw.
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    const std::string t = trimmed(text);
    // These are not parsed as JSON, so they are typed without quotes, and 12 typed into a text
    // field stays the text "12". Here out is written even when the check then fails.
    if (!f.list && (f.kind == FieldKind::String || f.kind == FieldKind::Enum)) {
        out = f.kind == FieldKind::String ? text : t;  // a text is taken as typed, spaces and all
        return checkTypedValue(f, out, error);
    }
    const bool several = f.list || f.kind == FieldKind::Vec2 || f.kind == FieldKind::Vec3 || f.kind == FieldKind::Color;
    std::string source = t;
    if (several && (t.empty() || t.front() != '[')) {
        // "1, 2, 3" or "1 2 3": numbers between commas or spaces, as a designer types a vector.
        source = "[";
        bool inWord = false, first = true;
        // A comma is written only where a new word begins after an earlier one, so runs of
        // separators count as one: "1, 2  3" becomes "[1,2,3]". Empty text becomes "[]", which is
        // an empty list for a list field but fails the length check of a vector.
        for (char c : t) {
            bool gap = c == ',' || c == ' ' || c == '\t';
            if (gap) { inWord = false; continue; }
            if (!inWord && !first) source += ',';
            source += c;
            inWord = true;
            first = false;
        }
        source += ']';
    }
    if (source.empty()) {
        error = "expected " + std::string(kindName(f.kind)) + ", found nothing";
        return false;
    }
    json v;
    std::string why;
    if (!parseJsonText(source, v, why)) {
        error = "expected " + std::string(f.list ? "a list of " : "") + kindName(f.kind) + ", found \"" +
                (t.size() > 60 ? t.substr(0, 60) + "..." : t) + "\"";
        return false;
    }
    // The value is parsed into a local and moved out only after the check, so a failure from here
    // or from the parsing above leaves out as it was.
    if (!checkTypedValue(f, v, error)) return false;
    out = std::move(v);
    return true;
}

// Builds a field for checking a lone whole number from min to max, both included. Without hasRange
// the range would be ignored.
FieldInfo wholeNumberField(const char* name, double min, double max) {
    FieldInfo f{name, FieldKind::Int, nullptr};
    f.range = Range{min, max};
    f.hasRange = true;
    return f;
}
