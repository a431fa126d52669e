/*
 * Draws a described field as an ImGui widget, writes an accepted edit straight into the live slot,
 * and turns field values into the JSON a data file would hold. Control enters at visit(), which
 * takes the field's JSON first, lets editValue() draw and write, and then records both values in
 * changes. Numbers go through take() before they are written, and what it turns down is noted in
 * refused. With tables set, visit() only collects the lists of numbers and finish() draws them, so
 * finish() has to follow the last visit while the described values are still alive.
 */
#include "app/inspector/FieldEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/GameObject.h"
#include "platform/TypedValue.h"

using nlohmann::ordered_json;

namespace {
ordered_json valueOf(const FieldInfo& f, const void* slot) {
    switch (f.kind) {
        case FieldKind::Int: return *static_cast<const int*>(slot);
        case FieldKind::Float: return dataNumber(*static_cast<const float*>(slot), false);
        case FieldKind::Bool: return *static_cast<const bool*>(slot);
        case FieldKind::String: return *static_cast<const std::string*>(slot);
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Color: {
            int n = f.kind == FieldKind::Vec2 ? 2 : f.kind == FieldKind::Vec3 ? 3 : 4;
            ordered_json a = ordered_json::array();
            for (int i = 0; i < n; ++i) a.push_back(dataNumber(static_cast<const float*>(slot)[i], true));
            return a;
        }
        case FieldKind::Enum: {
            int i = *static_cast<const int*>(slot);
            const auto& names = f.enumNames->names;
            // An index outside the names is written as the bare number: with three names, 1 gives
            // the second name, while 3 or -1 is written as 3 or -1.
            return i >= 0 && size_t(i) < names.size() ? ordered_json(names[size_t(i)]) : ordered_json(i);
        }
        case FieldKind::Asset: {
            Asset* a = f.asset->get(slot);
            return a ? ordered_json{{"asset", a->path}} : ordered_json(nullptr);
        }
        case FieldKind::Template: {
            const Template* t = static_cast<const TemplateRef*>(slot)->ptr;
            return t ? ordered_json{{"template", t->path}} : ordered_json(nullptr);
        }
        case FieldKind::Ref:
        case FieldKind::Event: return nullptr;
    }
    return nullptr;
}

// The range a drag may reach, as the widget's own type; null (no limit) for a field without one. The widget
// works on a wider copy (a 64-bit integer, a double) so that what was typed reaches the check as typed, not
// wrapped round or turned into infinity on the way.
template <class T>
struct Limits {
    T lo{}, hi{};
    const T* min = nullptr;
    const T* max = nullptr;
    explicit Limits(const FieldInfo& f) {
        if (!f.hasRange) return;
        // The field's range is cut to what the slot can hold, so a clamped value still fits when
        // it is narrowed to int or float: a maximum of 1e12 on an Int field becomes 2147483647.
        // Infinite ends are cut too, before the cast to T.
        double top = std::is_integral_v<T> ? double(INT32_MAX) : double(FLT_MAX);
        lo = T(std::max(f.range.min, -top));
        hi = T(std::min(f.range.max, top));
        // These point into this very object, so a Limits must outlive the widget call that reads
        // them and must not be copied: the copy would point at the original's lo and hi.
        min = &lo;
        max = &hi;
    }
};

GameObject* objectOf(Object* o) {
    if (auto* g = dynamic_cast<GameObject*>(o)) return g;
    if (auto* t = dynamic_cast<Transform*>(o)) return t->gameObject();
    if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
    return nullptr;
}
}  // namespace

ordered_json dataValue(const FieldInfo& f) {
    // Tested before the list, so a list of references is null as a whole, not an array of nulls.
    if (f.kind == FieldKind::Ref || f.kind == FieldKind::Event) return nullptr;
    if (!f.list) return valueOf(f, f.ptr);
    ordered_json a = ordered_json::array();
    for (size_t i = 0, n = f.list->size(f.ptr); i < n; ++i) a.push_back(valueOf(f, f.list->at(f.ptr, i)));
    return a;
}

bool FieldEditor::take(const FieldInfo& f, const nlohmann::json& typed, const char* label) {
    // The check gets a copy with no list, because typed is one element here and not the whole
    // array.
    FieldInfo one = f;
    one.list = nullptr;
    std::string why;
    if (checkTypedValue(one, typed, why)) return true;
    std::string name = f.name;
    if (f.list) name += std::string(".") + label;  // a list's element: its index is its label
    // Everything from "##" on is ImGui's hidden id part and is cut: element 2 of holeSpeed has the
    // label "2##holeSpeed", so the name "holeSpeed.2##holeSpeed" is reported as "holeSpeed.2".
    refused.push_back(name.substr(0, name.find("##")) + ": " + why);
    return false;
}

// True when the slot was changed. The number widgets edit a local copy, so a refused value doesn't
// touch the slot; the checkbox and the text box write in place.
bool FieldEditor::editValue(const FieldInfo& f, void* slot, const char* label) {
    // Without this flag ImGui limits dragging only, and a number typed with Ctrl+click could leave
    // the range.
    const ImGuiSliderFlags clamp = f.hasRange ? ImGuiSliderFlags_AlwaysClamp : 0;
    switch (f.kind) {
        case FieldKind::Int: {
            Limits<long long> l(f);
            long long v = *static_cast<int*>(slot);
            if (!ImGui::DragScalar(label, ImGuiDataType_S64, &v, 0.2f, l.min, l.max, "%lld", clamp) || !take(f, v, label))
                return false;
            *static_cast<int*>(slot) = int(v);
            return true;
        }
        case FieldKind::Float: {
            Limits<double> l(f);
            double v = *static_cast<float*>(slot);
            if (!ImGui::DragScalar(label, ImGuiDataType_Double, &v, 0.01f, l.min, l.max, "%.3f", clamp) || !take(f, v, label))
                return false;
            *static_cast<float*>(slot) = float(v);
            return true;
        }
        case FieldKind::Bool: return ImGui::Checkbox(label, static_cast<bool*>(slot));
        case FieldKind::String: return ImGui::InputText(label, static_cast<std::string*>(slot));
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Color: {  // a range applies to each of the vector's numbers
            const int n = f.kind == FieldKind::Vec2 ? 2 : f.kind == FieldKind::Vec3 ? 3 : 4;
            auto* now = static_cast<float*>(slot);
            double v[4];
            float c[4];
            std::copy(now, now + n, v);
            // ColorEdit4 takes floats only, so a colour is edited in c and widened back into v;
            // both kinds of widget then share the check and the write below.
            std::copy(now, now + n, c);
            bool changed;
            if (f.kind == FieldKind::Color) {
                changed = ImGui::ColorEdit4(label, c, ImGuiColorEditFlags_Float);
                std::copy(c, c + 4, v);
            } else {
                Limits<double> l(f);
                changed = ImGui::DragScalarN(label, ImGuiDataType_Double, v, n, 0.01f, l.min, l.max, "%.3f", clamp);
            }
            // All n numbers are checked together, so one bad component leaves the whole vector as
            // it was.
            if (!changed || !take(f, nlohmann::json(std::vector<double>(v, v + n)), label)) return false;
            for (int i = 0; i < n; ++i) now[i] = float(v[i]);
            return true;
        }
        case FieldKind::Enum: {
            int& v = *static_cast<int*>(slot);
            const auto& names = f.enumNames->names;
            bool changed = false;
            if (ImGui::BeginCombo(label, v >= 0 && size_t(v) < names.size() ? names[size_t(v)].c_str() : "?")) {
                for (size_t i = 0; i < names.size(); ++i)
                    if (ImGui::Selectable(names[i].c_str(), size_t(v) == i)) {
                        // Compared before v is overwritten; choosing the entry already set counts
                        // as no change and adds nothing to changes.
                        changed = v != int(i);
                        v = int(i);
                    }
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Asset: {
            Asset* now = f.asset->get(slot);
            bool changed = false;
            if (ImGui::BeginCombo(label, now ? now->path.c_str() : "(none)")) {
                // Choosing "(none)" on an empty slot isn't a change, hence the test of now, which
                // still holds the asset from before set().
                if (ImGui::Selectable("(none)", !now)) changed = f.asset->set(slot, nullptr) && now;
                if (data_)
                    for (auto& [path, a] : data_->assets())
                        if (a->typeName == now->typeName || !now)  // the same kind of asset only
                            if (ImGui::Selectable(path.c_str(), a.get() == now) && a.get() != now)
                                changed = f.asset->set(slot, a.get());
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Template: {
            TemplateRef& t = *static_cast<TemplateRef*>(slot);
            bool changed = false;
            if (ImGui::BeginCombo(label, t ? t.ptr->path.c_str() : "(none)")) {
                if (data_)
                    for (auto& [path, tp] : data_->templates())
                        if (ImGui::Selectable(path.c_str(), tp.get() == t.ptr) && tp.get() != t.ptr) {
                            t.ptr = tp.get();
                            changed = true;
                        }
                ImGui::EndCombo();
            }
            return changed;
        }
        case FieldKind::Ref: {
            // Shown, and a click shows the object it names; which object a reference names is the data's
            // shape (a path inside a template), edited in the file.
            GameObject* o = objectOf(f.ref->get(slot));
            std::string text = o ? o->path() : "(none)";
            if (ImGui::SmallButton((text + "##" + label).c_str()) && o && onSelect) onSelect(o);
            ImGui::SameLine();
            // A list gets no pick button: onPick is handed only the field, which doesn't say which
            // element was meant.
            if (onPick && !f.list && !readOnly) {
                if (ImGui::SmallButton((std::string("pick##") + label).c_str())) onPick(f);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("then tap an object holding a %s", f.ref->expected);
                ImGui::SameLine();
            }
            ImGui::TextDisabled("%s", label);
            return false;
        }
        case FieldKind::Event: {
            for (const EventBinding& b : *static_cast<EventList*>(slot))
                ImGui::TextDisabled("%s -> %s", b.target ? b.target->path().c_str() : "(gone)", b.method.c_str());
            ImGui::TextDisabled("%s (events)", label);
            return false;
        }
    }
    return false;
}

void FieldEditor::visit(const FieldInfo& f) {
    // This comes before the readOnly branch because finish() has a read-only form of its own for
    // table cells.
    if (tables && f.list && (f.kind == FieldKind::Int || f.kind == FieldKind::Float)) {
        tableFields_.push_back(f);
        return;
    }
    if (readOnly) {  // shown, and out of reach: no widget that focus or a stray key could change
        ImGui::Text("%s", f.name);
        ImGui::SameLine(ImGui::GetContentRegionAvail().x * 0.45f);
        ImGui::TextDisabled("%s", briefJson(writeField(f)).c_str());
        return;
    }
    bool changed = false;
    const ordered_json before = dataValue(f);  // for undo; drawn only while the inspector is open
    if (!f.list) {
        changed = editValue(f, f.ptr, f.name);
    } else {
        size_t n = f.list->size(f.ptr);
        if (ImGui::TreeNode(f.name, "%s [%zu]", f.name, n)) {
            for (size_t i = 0; i < n; ++i) {
                std::string label = std::to_string(i) + "##" + f.name;
                // This is |= and not a short-circuiting ||, so the remaining elements are still
                // drawn after one has changed.
                changed |= editValue(f, f.list->at(f.ptr, i), label.c_str());
            }
            ImGui::TreePop();
        }
    }
    // One entry for the whole field even when a single element changed: editing the middle of [5,
    // 6.5, 7] to 6 records [5, 6, 7], with [5, 6.5, 7] as before.
    if (changed) changes.push_back({f.name, dataValue(f), before});
}

void FieldEditor::finish() {
    if (tableFields_.empty()) return;
    size_t rows = 0;
    // The longest list sets the row count: lists of 3 and 5 values give 5 rows, and the shorter
    // one has blank cells in rows 3 and 4.
    for (auto& f : tableFields_) rows = std::max(rows, f.list->size(f.ptr));
    int columns = int(tableFields_.size()) + 1;
    ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame;
    if (ImGui::BeginTable("table", columns, flags)) {
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
        for (auto& f : tableFields_) ImGui::TableSetupColumn(f.name);
        ImGui::TableHeadersRow();
        for (size_t r = 0; r < rows; ++r) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("%zu", r);
            for (auto& f : tableFields_) {
                ImGui::TableNextColumn();
                // Skipped after TableNextColumn(), so the blank cell still takes its column and
                // the next list stays under its own header.
                if (r >= f.list->size(f.ptr)) continue;
                ImGui::SetNextItemWidth(-FLT_MIN);
                std::string label = "##" + std::string(f.name) + std::to_string(r);
                if (readOnly) {
                    ImGui::TextUnformatted(writeFieldValue(f, f.list->at(f.ptr, r)).dump().c_str());
                    continue;
                }
                const ordered_json before = dataValue(f);
                if (editValue(f, f.list->at(f.ptr, r), label.c_str())) changes.push_back({f.name, dataValue(f), before});
            }
        }
        ImGui::EndTable();
    }
    // Emptied even when BeginTable() returned false, so the collected pointers don't linger into
    // another use of this editor.
    tableFields_.clear();
}
