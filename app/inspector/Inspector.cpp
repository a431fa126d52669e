#include "app/inspector/Inspector.h"

#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "app/inspector/FieldEditor.h"
#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/DataWatch.h"
#include "platform/Engine.h"
#include "core/SaveKeys.h"
#include "platform/GameObject.h"
#include "platform/TypedValue.h"

using nlohmann::ordered_json;

namespace {
constexpr int kTapSlop = 8;  // pixels a press may move and still be a tap that picks an object
const ImVec4 kDim(0.55f, 0.55f, 0.55f, 1.0f);

const char* kPhaseNames[] = {"input", "first", "physics", "frame", "seq.", "after", "render", "destroy"};
}  // namespace

Inspector::Inspector(GameSession& session, SDL_Window* window, void* glContext)
    : session_(session), window_(window), glContext_(glContext) {}

Inspector::~Inspector() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backends_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context_);
    session_.engine.measurePhases = false;
}

void Inspector::setOpen(bool open) {
    open_ = open;
    // Phase timing and the origins of built objects are kept only while someone looks.
    session_.engine.measurePhases = open;
    DataLibrary& data = *session_.engine.data;
    if (open && !data.keepsOrigins()) {
        // Objects built before have no origin (a development run keeps them from the start): the scene is
        // built again, from the same data and the same save, so that every object can be saved to its file.
        data.keepOrigins(true);
        if (Scene* s = session_.engine.scene()) session_.engine.loadSceneNow(s->name());
    }
    if (open && !commands_) commands_ = std::make_unique<EditCommands>(session_);
    if (!open || context_) return;
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().IniFilename = nullptr;  // nothing written to the working folder
    ImGui::StyleColorsDark();
    if (window_) backends_ = ImGui_ImplSDL2_InitForOpenGL(window_, glContext_) && ImGui_ImplOpenGL3_Init("#version 300 es");
}

bool Inspector::handleEvent(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
        setOpen(!open_);
        return true;
    }
    if (!open_ || !backends_) return false;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&e);
    ImGuiIO& io = ImGui::GetIO();
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_z && (e.key.keysym.mod & KMOD_CTRL) && !io.WantTextInput) {
        if (e.key.keysym.mod & KMOD_SHIFT) redo();
        else undo();
        return true;
    }
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (io.WantCaptureMouse) return true;
            pressX_ = e.button.x;
            pressY_ = e.button.y;
            return false;
        case SDL_MOUSEBUTTONUP:
            // Never taken: the game must see the finger lift if it saw it go down.
            if (pressX_ >= 0 && std::abs(e.button.x - pressX_) <= kTapSlop && std::abs(e.button.y - pressY_) <= kTapSlop)
                pickAt(e.button.x, e.button.y);
            pressX_ = pressY_ = -1;
            return false;
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT: return io.WantCaptureKeyboard;
        default: return false;
    }
}

void Inspector::pickAt(int x, int y) {
    Scene* s = session_.engine.scene();
    if (!s || !window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (GameObject* o = pickObject(*s, {float(x) / float(w), 1.0f - float(y) / float(h)}, float(w) / float(h))) select(o);
}

GameObject* Inspector::selected() const { return selected_.get(); }

void Inspector::select(GameObject* o) {
    selected_ = Ref<GameObject>(o);
    revealSelected_ = true;
}

void Inspector::draw() {
    if (!open_ || !backends_) return;
    ImGui::SetCurrentContext(context_);
    // The last frame's timings, before the panels show them.
    const Engine::PhaseTimes& t = session_.engine.lastPhaseTimes;
    frameMs_[size_t(historyAt_)] = float((t.input + t.firstFrame + t.physics + t.frame + t.sequences + t.after + t.render + t.destroy) / 1e6);
    historyAt_ = (historyAt_ + 1) % kHistory;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    drawPanels();
    if (Scene* s = session_.engine.scene(); s && overlays_.any())
        drawDebugShapes(*s, overlays_, *ImGui::GetBackgroundDrawList(), {ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y});
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Inspector::drawPanels() {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::min(440.0f, io.DisplaySize.x * 0.85f), io.DisplaySize.y * 0.62f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.92f);
    if (!ImGui::Begin("Inspector (F1)")) {
        ImGui::End();
        return;
    }
    drawTimeBar();
    if (ImGui::BeginTabBar("tabs")) {
        if (ImGui::BeginTabItem("Scene")) { drawSceneTab(); ImGui::EndTabItem(); }
        if (ImGui::BeginTabItem("Assets")) { drawAssetsTab(); ImGui::EndTabItem(); }
        if (ImGui::BeginTabItem("State")) { drawStateTab(); ImGui::EndTabItem(); }
        if (ImGui::BeginTabItem("Frame")) { drawFrameTab(); ImGui::EndTabItem(); }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

void Inspector::drawTimeBar() {
    bool paused = Time::paused();
    if (ImGui::Checkbox("Pause", &paused)) Time::setPaused(paused);
    ImGui::SameLine();
    ImGui::BeginDisabled(!paused);
    if (ImGui::Button("Step")) Time::stepFrame();
    ImGui::EndDisabled();
    ImGui::SameLine();
    float scale = Time::realTimeScale();
    ImGui::SetNextItemWidth(110);
    if (ImGui::SliderFloat("speed", &scale, 0.0f, 4.0f, "%.2fx")) Time::setRealTimeScale(scale);
    ImGui::SameLine();
    const std::vector<std::string> changed = commands_ ? commands_->changedFiles() : std::vector<std::string>();
    ImGui::BeginDisabled(!commands_ || commands_->undoCount() == 0);
    if (ImGui::Button("Undo")) undo();
    if (commands_ && commands_->undoCount() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s (Ctrl+Z)", commands_->undoLabel().c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!commands_ || commands_->redoCount() == 0);
    if (ImGui::Button("Redo")) redo();
    if (commands_ && commands_->redoCount() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s (Ctrl+Shift+Z)", commands_->redoLabel().c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(edits_.empty() && changed.empty());
    std::string label = "Save to data (" + std::to_string(edits_.count() + changed.size()) + ")";
    if (ImGui::Button(label.c_str())) saveToData();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !(edits_.empty() && changed.empty())) {
        std::string files;
        for (auto& f : changed) files += f + "\n";
        for (auto& f : edits_.files()) files += f + "\n";
        ImGui::SetTooltip("writes:\n%s", files.c_str());
    }
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
    ImGui::Separator();
}

void Inspector::saveToData() {
    std::vector<std::string> files = edits_.files(), errors;
    if (commands_)
        for (auto& f : commands_->changedFiles()) files.push_back(f);
    // The commands' files first: checked whole, and nothing written when the data would not load.
    bool ok = !commands_ || commands_->save(errors);
    if (ok) ok = edits_.save(session_.engine.data->root(), errors);
    std::string names;
    for (auto& f : files) names += (names.empty() ? "" : ", ") + f;
    status_ = ok ? "saved " + names : errors.front();
    // Without the watcher the saved files are read back here, as the watcher would have.
    if (ok && watch && !watch->running()) watch->apply(files);
}

void Inspector::undo() {
    std::string error;
    if (commands_ && !commands_->undo(error)) status_ = error;
}

void Inspector::redo() {
    std::string error;
    if (commands_ && !commands_->redo(error)) status_ = error;
}

void Inspector::noteRefused(const FieldEditor& editor) {
    if (!editor.refused.empty()) status_ = "not taken: " + editor.refused.front();
}

bool Inspector::recordObjectKey(GameObject& o, const std::string& key, const ordered_json& before, const ordered_json& after) {
    std::string why;
    if (commands_ && commands_->recordObjectKey(&o, key, before, after, why, true)) return true;
    status_ = "changed live only: " + why;
    return true;  // the live object has it either way
}

void Inspector::recordEdit(const Object* owner, const std::string& key, const ordered_json& value) {
    DataLibrary& data = *session_.engine.data;
    const DataLibrary::Origin* origin = data.originOf(owner);
    std::string pointer;
    if (!origin || !data.pointerOf(*origin, pointer)) {
        status_ = "changed live only: this was not built from a data file";
        return;
    }
    edits_.record(origin->file, pointer, key, value);
}

// ---------------------------------------------------------------------------------------------------------
// Scene

void Inspector::drawSceneTab() {
    Scene* s = session_.engine.scene();
    if (!s) {
        ImGui::TextDisabled("no scene");
        return;
    }
    ImGui::TextDisabled("%s: %zu objects; tap the game to select", s->name().c_str(), s->objectCount());
    ImGui::BeginChild("tree", ImVec2(0, ImGui::GetContentRegionAvail().y * 0.42f), true);
    for (GameObject* root : s->roots()) drawTree(*root);
    ImGui::EndChild();
    revealSelected_ = false;
    if (GameObject* o = selected_.get()) drawSelected(*o);
}

void Inspector::drawTree(GameObject& o) {
    GameObject* sel = selected_.get();
    const auto& kids = o.transform.children();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (kids.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (sel == &o) flags |= ImGuiTreeNodeFlags_Selected;
    if (revealSelected_ && sel && sel != &o)
        for (GameObject* p = sel->parentObject(); p; p = p->parentObject())
            if (p == &o) ImGui::SetNextItemOpen(true);
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, kDim);
    bool opened = ImGui::TreeNodeEx(&o, flags, "%s%s", o.name.c_str(), o.activeSelf() ? "" : " (hidden)");
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    if (revealSelected_ && sel == &o) ImGui::SetScrollHereY();
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) select(&o);
    if (!opened) return;
    for (size_t i = 0; i < kids.size(); ++i) drawTree(*kids[i]->gameObject());
    ImGui::TreePop();
}

void Inspector::drawSelected(GameObject& o) {
    DataLibrary& data = *session_.engine.data;
    ImGui::BeginChild("selected");
    ImGui::Text("%s", o.path().c_str());
    if (const DataLibrary::Origin* origin = data.originOf(&o)) ImGui::TextDisabled("from %s", origin->file.c_str());
    else ImGui::TextDisabled("made at run time");
    bool active = o.activeSelf();
    if (ImGui::Checkbox("active", &active)) {
        o.SetActive(active);
        recordObjectKey(o, "active", !active, active);
    }
    Transform& t = o.transform;
    glm::vec3 euler = t.localEulerAngles();
    auto vec = [](const glm::vec3& v) {
        return ordered_json::array({dataNumber(v.x, true), dataNumber(v.y, true), dataNumber(v.z, true)});
    };
    glm::vec3 position = t.localPosition(), scale = t.localScale();
    // Typed or dragged, a transform goes through the same check as every field (finite, inside the world).
    FieldInfo world{"", FieldKind::Vec3, nullptr};
    world.range = Range{-dataLimits::kWorldBound, dataLimits::kWorldBound};
    world.hasRange = true;
    auto vector = [&](const char* name, glm::vec3& v, float speed) {
        const ordered_json before = vec(v);
        if (!ImGui::DragFloat3(name, &v.x, speed)) return false;
        std::string why;
        world.name = name;
        if (!checkTypedValue(world, nlohmann::json::array({v.x, v.y, v.z}), why)) {
            status_ = std::string("not taken: ") + name + ": " + why;
            return false;
        }
        return recordObjectKey(o, name, before, vec(v));
    };
    if (vector("position", position, 0.05f)) t.setLocalPosition(position);
    if (vector("rotation", euler, 0.5f)) t.setLocalEulerAngles(euler);
    if (vector("scale", scale, 0.01f)) t.setLocalScale(scale);
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        ImGui::PushID(int(i));
        if (ImGui::CollapsingHeader(c.typeName().c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            // A component placed from a template comes from that file, not from the scene that places it.
            const DataLibrary::Origin* from = data.originOf(&c);
            const DataLibrary::Origin* objectFrom = data.originOf(&o);
            if (from && (!objectFrom || from->file != objectFrom->file)) ImGui::TextDisabled("from %s", from->file.c_str());
            bool enabled = c.enabled();
            if (ImGui::Checkbox("enabled", &enabled)) {
                c.setEnabled(enabled);
                recordEdit(&c, "enabled", enabled);
            }
            FieldEditor editor(&data);
            editor.onSelect = [this](GameObject* target) { select(target); };
            c.reflect(editor);
            editor.finish();
            noteRefused(editor);
            if (!editor.changes.empty()) c.fieldsChanged();  // systems that take fields in on change hear of it
            for (auto& change : editor.changes) {
                std::string why;
                FieldInfo f{change.field.c_str(), FieldKind::Int, nullptr};
                if (!commands_ || !commands_->recordSet(&c, nullptr, f, change.before, change.value, why)) status_ = "changed live only: " + why;
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------------------------------------
// Assets, state, frame

void Inspector::drawAssetsTab() {
    DataLibrary& data = *session_.engine.data;
    for (auto& [path, asset] : data.assets()) {
        if (!ImGui::TreeNode(path.c_str(), "%s  (%s)", path.c_str(), asset->typeName.c_str())) continue;
        FieldEditor editor(&data);
        editor.tables = true;
        asset->reflect(editor);
        editor.finish();
        noteRefused(editor);
        for (auto& change : editor.changes) {
            std::string why;
            FieldInfo f{change.field.c_str(), FieldKind::Int, nullptr};
            if (!commands_ || !commands_->recordSet(nullptr, asset.get(), f, change.before, change.value, why)) status_ = "changed live only: " + why;
        }
        ImGui::TreePop();
    }
}

void Inspector::drawStateTab() {
    ImGui::Checkbox("edit save", &editSave_);
    ImGui::SameLine();
    ImGui::TextDisabled(editSave_ ? "changes are written to the save at once" : "read-only");
    if (ImGui::CollapsingHeader("Store", ImGuiTreeNodeFlags_DefaultOpen)) {
        Store* store = session_.engine.store;
        if (!store) ImGui::TextDisabled("no store");
        else if (ImGui::BeginTable("store", 2, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("key");
            ImGui::TableSetupColumn("value");
            ImGui::TableHeadersRow();
            for (auto& [key, value] : store->all()) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(key.c_str());
                ImGui::TableNextColumn();
                // Typed into a 64-bit number, so that 99999999999 is refused as typed, not wrapped round.
                long long v = value;
                ImGui::SetNextItemWidth(-FLT_MIN);
                ImGui::BeginDisabled(!editSave_);
                if (ImGui::InputScalar(("##" + key).c_str(), ImGuiDataType_S64, &v, nullptr, nullptr, "%lld",
                                       ImGuiInputTextFlags_EnterReturnsTrue) &&
                    editSave_ && v != value) {
                    const SaveKeys::KeyRange range = SaveKeys::rangeOf(key);
                    std::string why;
                    if (checkTypedValue(wholeNumberField(key.c_str(), range.min, range.max), v, why)) store->set(key, int(v));
                    else status_ = "not taken: " + key + ": " + why;
                }
                ImGui::EndDisabled();
            }
            ImGui::EndTable();
        }
    }
    if (ImGui::CollapsingHeader("Globals", ImGuiTreeNodeFlags_DefaultOpen) && session_.query.hooks().globals) {
        FieldEditor editor;
        editor.readOnly = !editSave_;
        session_.query.hooks().globals(editor);
        editor.finish();
        noteRefused(editor);
    }
}

void Inspector::drawFrameTab() {
    const Engine::PhaseTimes& t = session_.engine.lastPhaseTimes;
    float phases[] = {float(t.input / 1e6), float(t.firstFrame / 1e6), float(t.physics / 1e6), float(t.frame / 1e6),
                      float(t.sequences / 1e6), float(t.after / 1e6), float(t.render / 1e6), float(t.destroy / 1e6)};
    float total = 0;
    for (float p : phases) total += p;
    ImGui::Text("frame %.2f ms", total);
    float width = ImGui::GetContentRegionAvail().x;  // the plots take no "to the edge" width in this version
    ImGui::PlotLines("##history", frameMs_.data(), kHistory, historyAt_, "last 4 s", 0.0f, FLT_MAX, ImVec2(width, 60));
    ImGui::PlotHistogram("##phases", phases, 8, 0, "this frame, by phase", 0.0f, FLT_MAX, ImVec2(width, 60));
    if (ImGui::BeginTable("phases", 8, ImGuiTableFlags_SizingStretchSame)) {
        for (int i = 0; i < 8; ++i) {
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", kPhaseNames[i]);
            ImGui::Text("%.2f", phases[i]);
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Draw over the game");
    ImGui::Checkbox("colliders", &overlays_.colliders);
    ImGui::SameLine();
    ImGui::Checkbox("triggers", &overlays_.triggers);
    ImGui::SameLine();
    ImGui::Checkbox("navigation mesh", &overlays_.navMesh);
    ImGui::Checkbox("agent paths", &overlays_.agentPaths);
    ImGui::SameLine();
    ImGui::Checkbox("camera frusta", &overlays_.cameras);
}
