// FieldEditor: a component's or an asset's fields as Dear ImGui widgets, through the same field description
// (reflect) that loading and validation read. A change applies to the live value at once when it passes the
// field's check (platform/TypedValue.h; a drag stops at the range's ends), and is handed back as the value a
// data file would hold, for "Save to data".
//
//   FieldEditor editor(&data);          // data: the assets and templates a reference may choose from
//   component.reflect(editor);          // draws each field
//   editor.finish();                    // an asset's tables
//   for (auto& c : editor.changes) ...  // {"holeSpeed", [5, 6.5, 7]}
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Fields.h"

class DataLibrary;
class GameObject;

// A field's whole value as a data file writes it: floats in their shortest form, enumerations by name,
// {"asset": path} and {"template": path}; null for an object reference (saved only as the file has it).
nlohmann::ordered_json dataValue(const FieldInfo& f);

class FieldEditor : public FieldVisitor {
public:
    struct Change {
        std::string field;
        nlohmann::ordered_json value;
        nlohmann::ordered_json before;  // the whole field's value before the change, as a file holds it
    };

    explicit FieldEditor(const DataLibrary* data = nullptr) : data_(data) {}
    // Lists of numbers of an asset side by side, one column a list, one row an index (the upgrade tables).
    bool tables = false;
    bool readOnly = false;
    std::function<void(GameObject*)> onSelect;  // a reference clicked: show its object
    // A single reference's "pick" pressed: its new target is to be picked in the view or the tree.
    std::function<void(const FieldInfo&)> onPick;

    void visit(const FieldInfo& f) override;
    void finish();
    std::vector<Change> changes;
    // Values typed that the field does not take ("speed: expected a number, found 1e+39"); the field keeps
    // the value it had.
    std::vector<std::string> refused;

private:
    bool take(const FieldInfo& f, const nlohmann::json& typed, const char* label);
    bool editValue(const FieldInfo& f, void* slot, const char* label);
    const DataLibrary* data_;
    std::vector<FieldInfo> tableFields_;
};
