// FieldEditor: a component's or an asset's fields as Dear ImGui widgets, through the same field description
// (reflect) that loading and validation read. A change applies to the live value at once, clamped to the
// field's range, and is handed back as the value a data file would hold, for "Save to data".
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
    };

    explicit FieldEditor(const DataLibrary* data = nullptr) : data_(data) {}
    // Lists of numbers of an asset side by side, one column a list, one row an index (the upgrade tables).
    bool tables = false;
    bool readOnly = false;
    std::function<void(GameObject*)> onSelect;  // a reference clicked: show its object

    void visit(const FieldInfo& f) override;
    void finish();
    std::vector<Change> changes;

private:
    bool editValue(const FieldInfo& f, void* slot, const char* label);
    const DataLibrary* data_;
    std::vector<FieldInfo> tableFields_;
};
