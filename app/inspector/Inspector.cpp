#include "app/inspector/Inspector.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "app/inspector/NewLevel.h"
#include "app/inspector/PlayMode.h"
#include "app/inspector/Thumbnails.h"
#include "platform/render/Camera.h"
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

// In the same order as the phases array in drawFrameTab, which is shown under these names by
// index.
const char* kPhaseNames[] = {"input", "first", "physics", "frame", "seq.", "after", "render", "destroy"};
}  // namespace

// Makes no ImGui context yet; a session whose inspector is never opened pays nothing for it. The
// session is held by reference and must outlive the inspector.
Inspector::Inspector(GameSession& session, SDL_Window* window, void* glContext)
    : session_(session), window_(window), glContext_(glContext) {}

Inspector::~Inspector() {
    thumbs_.reset();  // its textures, while the window's GL context is still there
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
    // Closing the editor while playing ends the play, so the game goes on with its real save.
    if (!open && playing()) togglePlay();
    if (!open) releaseCamera();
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
    if (backends_ && session_.engine.renderer) thumbs_ = std::make_unique<Thumbnails>(*session_.engine.data, *session_.engine.renderer);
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
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && drag_.active()) {
        drag_.cancel();  // back where they were, no command
        return true;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && picking()) {
        pick_ = {};
        status_ = "pick cancelled";
        return true;
    }
    if (playing()) {  // the finger plays the game; the panels take only what is over them
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL) return io.WantCaptureMouse;
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT) return io.WantCaptureKeyboard;
        return false;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_z && (e.key.keysym.mod & KMOD_CTRL) && !io.WantTextInput) {
        if (e.key.keysym.mod & KMOD_SHIFT) redo();
        else undo();
        return true;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_f && !io.WantTextInput && commands_) {
        frameSelection();
        return true;
    }
    if (e.type == SDL_KEYDOWN && !io.WantTextInput && commands_ && !commands_->selection().empty()) {
        std::string why;
        switch (e.key.keysym.sym) {
            case SDLK_q: turnSelection(-1); return true;
            case SDLK_e: turnSelection(+1); return true;
            case SDLK_DELETE:
                for (GameObject* o : commands_->selection())
                    if (!commands_->remove(o, why)) status_ = why;
                selected_ = Ref<GameObject>();
                return true;
            case SDLK_d:
                if (!(e.key.keysym.mod & KMOD_CTRL)) break;
                for (GameObject* o : commands_->selection())
                    if (GameObject* copy = commands_->duplicate(o, why)) selected_ = Ref<GameObject>(copy);
                    else status_ = why;
                return true;
            default: break;
        }
    }
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN: {
            // On the panels: by where the panel was drawn, not by the panels' own last hover, which a press
            // with no motion before it (a tap on a touch screen) finds still over the panel it left.
            if (io.WantCaptureMouse && (overPanel({float(e.button.x), float(e.button.y)}) || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))) {
                armedAt_ = {float(e.button.x), float(e.button.y)};  // a palette row may be taken here
                return true;
            }
            pressX_ = e.button.x;
            pressY_ = e.button.y;
            Scene* s = session_.engine.scene();
            // On a handle of the gizmo or on the selection: the game never sees this finger. Nor does it
            // while the game is paused for editing: a tap that selects a prop must not press the game's
            // own buttons (the start screen's tap to play).
            if (s && commands_ && drag_.start(*s, commands_->selection(), {float(e.button.x), float(e.button.y)}, windowSize(), snap_))
                return true;
            tookPress_ = Time::paused();
            return tookPress_;
        }
        case SDL_MOUSEMOTION:
            // A palette row held and moved off: dragged toward the town (followed here, by the window's own
            // pointer, since the panels stop hearing of a pointer once it leaves them).
            if (!paletteArmed_.empty() && (e.motion.state & SDL_BUTTON_LMASK) &&
                glm::distance(glm::vec2(float(e.motion.x), float(e.motion.y)), armedAt_) > float(kTapSlop))
                paletteDrag_ = paletteArmed_;
            if (drag_.active()) {
                drag_.to({float(e.motion.x), float(e.motion.y)});
                return true;
            }
            hovered_ = GizmoHandle::None;
            if (Scene* s = session_.engine.scene(); s && commands_ && !commands_->selection().empty() && !io.WantCaptureMouse)
                hovered_ = gizmoHandleAt(*s, gizmoOf(*commands_->selection().front()), {float(e.motion.x), float(e.motion.y)}, windowSize());
            return false;
        case SDL_MOUSEBUTTONUP:
            if (drag_.active()) {
                drag_.finish({float(e.button.x), float(e.button.y)}, *commands_, status_);
                pressX_ = pressY_ = -1;
                return true;
            }
            paletteArmed_.clear();
            if (!paletteDrag_.empty()) {
                const std::string path = paletteDrag_;
                paletteDrag_.clear();
                if (!overPanel({float(e.button.x), float(e.button.y)})) placeAt(path, e.button.x, e.button.y);
                return true;
            }
            // Taken only when the press was: the game must see the finger lift if it saw it go down.
            if (pressX_ >= 0 && std::abs(e.button.x - pressX_) <= kTapSlop && std::abs(e.button.y - pressY_) <= kTapSlop)
                pickAt(e.button.x, e.button.y);
            pressX_ = pressY_ = -1;
            if (tookPress_) {
                tookPress_ = false;
                return true;
            }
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
    GameObject* o = pickObject(*s, {float(x) / float(w), 1.0f - float(y) / float(h)}, float(w) / float(h));
    if (picking()) {  // a reference's new target, not a selection
        if (o) pickTarget(o);
        return;
    }
    // A part of a placed template selects what placed it (the bench, not its seat).
    DataLibrary& data = *session_.engine.data;
    auto fileOf = [&](GameObject* g) { const DataLibrary::Origin* origin = data.originOf(g); return origin ? origin->file : std::string(); };
    while (o && o->parentObject() && fileOf(o) != fileOf(o->parentObject())) o = o->parentObject();
    const bool add = (SDL_GetModState() & KMOD_SHIFT) != 0;
    if (!o) {
        if (!add) select(nullptr);
        return;
    }
    if (add) addToSelection(o);
    else select(o);
}

void Inspector::addToSelection(GameObject* o) {
    if (!commands_) return select(o);
    // Shift on a selected one takes it out again.
    std::vector<GameObject*> now = commands_->selection();
    if (auto it = std::find(now.begin(), now.end(), o); it != now.end()) now.erase(it);
    else now.push_back(o);
    std::string why;
    commands_->select(now, why);
    selected_ = Ref<GameObject>(now.empty() ? nullptr : now.back());
    revealSelected_ = true;
}

GameObject* Inspector::selected() const { return selected_.get(); }

void Inspector::select(GameObject* o) {
    if (picking() && o) {  // a tree row clicked while a reference waits for its target
        pickTarget(o);
        return;
    }
    selected_ = Ref<GameObject>(o);
    revealSelected_ = true;
    std::string why;
    if (commands_) commands_->select(o ? std::vector<GameObject*>{o} : std::vector<GameObject*>{}, why);
}

void Inspector::draw() {
    if (!open_ || !backends_) return;
    ImGui::SetCurrentContext(context_);
    // The last frame's timings, before the panels show them.
    const Engine::PhaseTimes& t = session_.engine.lastPhaseTimes;
    frameMs_[size_t(historyAt_)] = float((t.input + t.firstFrame + t.physics + t.frame + t.sequences + t.after + t.render + t.destroy) / 1e6);
    historyAt_ = (historyAt_ + 1) % kHistory;

    if (thumbs_) thumbs_->nextFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    drawPanels();
    if (Scene* s = session_.engine.scene(); s && commands_ && !playing())
        drawSelection(*s, commands_->selection(), *ImGui::GetBackgroundDrawList(), {ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y},
                      int(drag_.active() ? drag_.handle() : hovered_));
    if (Scene* s = session_.engine.scene(); s && overlays_.any())
        drawDebugShapes(*s, overlays_, *ImGui::GetBackgroundDrawList(), {ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y});
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Inspector::drawPanels() {
    if (play_ && commands_) play_->afterFrame(*commands_);
    // The scene built again outside the editor while it is paused for editing (the data watcher reading a
    // save back): it runs until its loading panel is gone, and the selection comes back.
    if (Scene* s = session_.engine.scene(); s && commands_) {
        const bool rebuilt = sceneMarked_ && !sceneMark_.get();
        if (rebuilt && Time::paused() && !playing() && !(play_ && play_->resuming())) {
            if (!play_) play_ = std::make_unique<PlayMode>(session_);
            play_->settle(true, lastSelection_);
            selected_ = Ref<GameObject>();
            drag_.cancel();
        }
        sceneMarked_ = !s->roots().empty();
        sceneMark_ = Ref<GameObject>(sceneMarked_ ? s->roots().front() : nullptr);
        if (!rebuilt) {
            lastSelection_.clear();
            for (GameObject* o : commands_->selection()) lastSelection_.push_back(o->path());
        }
    }
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::min(440.0f, io.DisplaySize.x * 0.85f), io.DisplaySize.y * 0.62f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.92f);
    const bool shown = ImGui::Begin("Inspector (F1)");
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    panelMin_ = {at.x, at.y};
    panelMax_ = {at.x + size.x, at.y + size.y};
    if (!shown) {
        ImGui::End();
        return;
    }
    drawTimeBar();
    if (ImGui::BeginTabBar("tabs")) {
        if (ImGui::BeginTabItem("Scene")) {
            ImGui::BeginDisabled(playing());  // the play's objects are built again when it stops
            drawSceneTab();
            ImGui::EndDisabled();
            ImGui::EndTabItem();
        }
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
    // The editing buttons on a row of their own, so Save stays in view on a phone-shaped window.
    const std::vector<std::string> changed = commands_ ? commands_->changedFiles() : std::vector<std::string>();
    // Play: the level as edited, from its start, with the save kept in memory; unticked, editing where it was.
    bool play = playing();
    ImGui::BeginDisabled(!commands_);
    if (ImGui::Checkbox("Play", &play)) togglePlay();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(play);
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
    ImGui::EndDisabled();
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
    if (ok && commands_) commands_->takeBackShown();  // a play from here on reads the files as saved
    // Without the watcher the saved files are read back here, as the watcher would have.
    if (ok && watch && !watch->running()) watch->apply(files);
}

// ---------------------------------------------------------------------------------------------------------
// Editing in the view: dragging the selection on the ground, turning it, placing from the palette

namespace {
float snapped(float v, bool on, float step) { return on && step > 0 ? std::round(v / step) * step : v; }
}  // namespace

bool Inspector::groundAt(int x, int y, float height, glm::vec3& out) const {
    Scene* s = session_.engine.scene();
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    if (!s || w <= 0 || h <= 0) return false;
    return groundPoint(*s, {float(x) / float(w), 1.0f - float(y) / float(h)}, float(w) / float(h), height, out);
}

glm::vec2 Inspector::windowSize() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {float(w), float(h)};
}

void Inspector::turnSelection(int direction) {
    std::string why;
    for (GameObject* o : commands_->selection()) {
        glm::vec3 e = o->transform.localEulerAngles();
        e.y = snapped(e.y + float(direction) * snap_.angleStep, snap_.angle, snap_.angleStep);
        if (!commands_->rotate(o, e, why)) status_ = why;
    }
}

void Inspector::placeAt(const std::string& templatePath, int x, int y) {
    glm::vec3 at;
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    if (x < 0) {
        // The centre of what the panel leaves in view: below it, or beside it, or the whole window's.
        x = w / 2;
        y = h / 2;
        if (panelMax_.y > 0 && panelMax_.y < float(h) * 0.8f && panelMin_.y < float(h) * 0.2f) y = int(0.5f * (panelMax_.y + float(h)));
        else if (panelMax_.x > 0 && panelMax_.x < float(w) * 0.8f && panelMin_.x < float(w) * 0.2f) x = int(0.5f * (panelMax_.x + float(w)));
    }
    if (!commands_ || !groundAt(x, y, 0.0f, at)) {
        status_ = "nothing to place on there";
        return;
    }
    at.x = snapped(at.x, snap_.move, snap_.moveStep);
    at.z = snapped(at.z, snap_.move, snap_.moveStep);
    std::string why;
    if (GameObject* o = commands_->place(templatePath, at, nullptr, "", why)) {
        select(o);
        status_ = "placed " + o->path();
    } else {
        status_ = why;
    }
}

void Inspector::drawEditor() {
    if (!commands_ || !ImGui::CollapsingHeader("Edit the level")) return;
    // Snapping: a toggle and a step for each of moving, turning and scaling.
    ImGui::Checkbox("grid", &snap_.move);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(56);
    ImGui::DragFloat("m##step", &snap_.moveStep, 0.05f, 0.05f, 10.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    ImGui::Checkbox("angle", &snap_.angle);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(44);
    ImGui::DragFloat("deg##step", &snap_.angleStep, 0.5f, 1.0f, 90.0f, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    ImGui::Checkbox("scale", &snap_.scale);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(44);
    ImGui::DragFloat("x##step", &snap_.scaleStep, 0.01f, 0.01f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    const bool any = !commands_->selection().empty();
    ImGui::BeginDisabled(!any);
    if (ImGui::Button("Turn left (Q)")) turnSelection(-1);
    ImGui::SameLine();
    if (ImGui::Button("Turn right (E)")) turnSelection(+1);
    ImGui::EndDisabled();
    ImGui::TextDisabled("tap to select, shift+tap for more; drag it on the ground, an arrow along its axis,");
    ImGui::TextDisabled("the ring to turn, a square to scale (white: all); Delete, Ctrl+D, F frames");
    // The palette: every template a level places, by folder; a click puts one at the view's centre, a drag
    // onto the town puts it where it is let go.
    if (palette_.empty()) {
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::path(session_.engine.data->root()) / "templates";
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = "templates/" + it->path().lexically_relative(root).generic_string();
            if (it->path().extension() == ".json" && rel.rfind("templates/levels/", 0) != 0 && rel.rfind("templates/fx/", 0) != 0) palette_.push_back(rel);
        }
        // The town's props and vehicles first (what a level is mostly made of), then buildings and the rest.
        auto rank = [](const std::string& p) { return p.rfind("templates/town/", 0) == 0 ? 0 : p.rfind("templates/buildings/", 0) == 0 ? 1 : 2; };
        std::sort(palette_.begin(), palette_.end(), [&](const std::string& a, const std::string& b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
        });
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##filter", "filter the palette: bench, car, house...", paletteFilter_, sizeof paletteFilter_);
    ImGui::BeginChild("palette", ImVec2(0, 230), true);
    std::string folder;
    const float thumb = 44.0f;
    for (const std::string& path : palette_) {
        if (paletteFilter_[0] && path.find(paletteFilter_, 10) == std::string::npos) continue;
        const std::string dir = path.substr(10, path.rfind('/') - 10);
        if (dir != folder) {
            folder = dir;
            ImGui::TextDisabled("%s", dir.c_str());
        }
        const std::string name = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 6);
        // Each row its picture and its name; only the rows in view ask for their pictures.
        const unsigned picture = thumbs_ && ImGui::IsRectVisible(ImVec2(thumb, thumb)) ? thumbs_->texture(path) : 0;
        if (ImGui::Selectable(("##" + path).c_str(), false, 0, ImVec2(0, thumb))) placeAt(path, -1, -1);
        if (ImGui::IsItemActivated()) paletteArmed_ = path;
        const ImVec2 at = ImGui::GetItemRectMin();
        ImDrawList& list = *ImGui::GetWindowDrawList();
        if (picture) list.AddImage(ImTextureID(intptr_t(picture)), at, ImVec2(at.x + thumb, at.y + thumb), ImVec2(0, 1), ImVec2(1, 0));
        list.AddText(ImVec2(at.x + thumb + 8, at.y + 0.5f * (thumb - ImGui::GetFontSize())), ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
    }
    ImGui::EndChild();
    if (!paletteDrag_.empty()) {
        ImGui::BeginTooltip();
        if (const unsigned picture = thumbs_ ? thumbs_->texture(paletteDrag_) : 0)
            ImGui::Image(ImTextureID(intptr_t(picture)), ImVec2(thumb, thumb), ImVec2(0, 1), ImVec2(1, 0));
        ImGui::Text("place %s", paletteDrag_.c_str());
        ImGui::EndTooltip();
    }
    // A new level starts as a copy of this one, under a name of its own, and is played at once.
    ImGui::SetNextItemWidth(140);
    ImGui::InputTextWithHint("##newlevel", "name", newLevelName_, sizeof newLevelName_);
    ImGui::SameLine();
    ImGui::BeginDisabled(!newLevelName_[0]);
    if (ImGui::Button("New level from this one")) newLevel(newLevelName_);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("copies this level as it stands, unsaved changes too; its own files stay as saved");
}

bool Inspector::togglePlay() {
    if (!commands_) return false;
    if (!play_) play_ = std::make_unique<PlayMode>(session_);
    releaseCamera();
    pick_ = {};
    std::string why;
    const bool wasPlaying = play_->playing();
    drag_.cancel();
    paletteDrag_.clear();
    paletteArmed_.clear();
    std::map<std::string, std::string> unsaved;
    std::vector<std::string> errors;
    if (!wasPlaying && !unsavedTexts(unsaved, errors)) {
        status_ = "not played: " + errors.front();
        return false;
    }
    if (!(wasPlaying ? play_->stop(*commands_, why) : play_->start(*commands_, unsaved, why))) {
        status_ = why;
        return false;
    }
    selected_ = Ref<GameObject>();  // the object tree is built again; the selection comes back on its own
    status_ = wasPlaying ? "editing again" : "playing: the save is kept in memory until Play is unticked";
    return true;
}

bool Inspector::frameSelection() {
    Scene* s = session_.engine.scene();
    Camera* camera = s ? mainCamera(*s) : nullptr;
    const std::vector<GameObject*> selection = commands_ ? commands_->selection() : std::vector<GameObject*>();
    glm::vec3 at;
    const glm::vec2 screen{ImGui::GetCurrentContext() ? ImGui::GetIO().DisplaySize.x : 0.0f,
                           ImGui::GetCurrentContext() ? ImGui::GetIO().DisplaySize.y : 0.0f};
    const float aspect = screen.x > 0 && screen.y > 0 ? screen.x / screen.y : 540.0f / 960.0f;
    if (!camera || selection.empty() ||
        !framingPosition(selection, camera->transform().rotation(), camera->fieldOfView, aspect, at)) {
        releaseCamera();  // F with nothing selected: the game's own camera again
        return false;
    }
    // The camera rig would take the camera back at the next frame: it rests while the view is framed.
    if (Component* brain = camera->gameObject()->componentByType("CameraBrain"); brain && brain->enabled()) {
        brain->setEnabled(false);
        framedCamera_ = Ref<GameObject>(camera->gameObject());
    }
    camera->transform().setPosition(at);
    return true;
}

void Inspector::releaseCamera() {
    if (GameObject* o = framedCamera_.get())
        if (Component* brain = o->componentByType("CameraBrain")) brain->setEnabled(true);
    framedCamera_ = Ref<GameObject>();
}

namespace {
// The reference field `name` of a component, found by its description.
struct RefFinder : FieldVisitor {
    std::string name;
    const RefOps* ops = nullptr;
    void visit(const FieldInfo& f) override {
        if (f.kind == FieldKind::Ref && !f.list && name == f.name) ops = f.ref;
    }
};
}  // namespace

bool Inspector::startPick(GameObject* owner, const std::string& component, const std::string& field) {
    Component* c = owner ? owner->componentByType(component) : nullptr;
    RefFinder finder;
    finder.name = field;
    if (c) c->reflect(finder);
    if (!finder.ops) {
        status_ = component + " has no reference field " + field;
        return false;
    }
    pick_ = {Ref<GameObject>(owner), component, field, finder.ops};
    status_ = "pick " + field + ": tap an object holding a " + finder.ops->expected + " (Esc: cancel)";
    return true;
}

bool Inspector::pickTarget(GameObject* o) {
    if (!picking() || !commands_) return false;
    // The tapped object or the nearest above it that holds what the field expects (a building's part
    // stands for the building when the field wants its component).
    GameObject* target = o;
    while (target && !pick_.ops->fromObject(target)) target = target->parentObject();
    if (!target) {
        status_ = o->path() + " holds no " + pick_.ops->expected + ": tap another for " + pick_.field + " (Esc: cancel)";
        return false;
    }
    std::string why;
    GameObject* owner = pick_.owner.get();
    const Pick p = pick_;
    pick_ = {};
    if (!owner || !commands_->repoint(owner, p.component, p.field, target, why)) {
        status_ = owner ? why : "the object whose reference was picked is gone";
        return false;
    }
    status_ = p.field + " now points at " + target->path();
    return true;
}

bool Inspector::playing() const { return play_ && play_->playing(); }

bool Inspector::newLevel(const std::string& name) {
    if (playing()) {
        status_ = "untick Play first";
        return false;
    }
    // Unsaved changes go into the copy; this level's files stay as they were saved.
    std::vector<std::string> errors;
    std::map<std::string, std::string> unsaved;
    if (!unsavedTexts(unsaved, errors) || !newLevelFromCurrent(session_, name, errors, unsaved)) {
        status_ = errors.empty() ? "no new level" : errors.front();
        return false;
    }
    // Another scene: the old history and selection name objects that are gone.
    selected_ = Ref<GameObject>();
    drag_.cancel();
    commands_ = std::make_unique<EditCommands>(session_);
    edits_ = DataEdits();
    // The new level's loading panel would stay up over the town while paused: it runs until it is gone.
    if (!play_) play_ = std::make_unique<PlayMode>(session_);
    play_->settle(Time::paused());
    status_ = "new level " + name + ": levels/" + name + ".json, listed last and loaded";
    newLevelName_[0] = '\0';
    return true;
}

bool Inspector::overPanel(glm::vec2 p) const {
    return p.x >= panelMin_.x && p.x < panelMax_.x && p.y >= panelMin_.y && p.y < panelMax_.y;
}

bool Inspector::unsavedTexts(std::map<std::string, std::string>& texts, std::vector<std::string>& errors) const {
    if (commands_) texts = commands_->unsavedTexts();
    // The switched components go on top of the commands' text of the same file, as a save writes them.
    for (const std::string& file : edits_.files()) {
        std::string base, out, why;
        if (auto it = texts.find(file); it != texts.end()) base = it->second;
        else if (!readTextFile(session_.engine.data->root() + "/" + file, base, why)) {
            errors.push_back(file + ": " + why);
            return false;
        }
        if (!edits_.apply(file, base, out, why)) {
            errors.push_back(file + ": " + why);
            return false;
        }
        texts[file] = out;
    }
    return true;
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

// Notes a change the caller has already made to the live object. The owner's origin gives the file
// and the JSON pointer; an owner without one keeps its new value in memory only, and the status
// line says so.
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
    drawEditor();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##find", "find an object by name: Site0, Bench...", treeFilter_, sizeof treeFilter_);
    ImGui::BeginChild("tree", ImVec2(0, std::max(150.0f, ImGui::GetContentRegionAvail().y * 0.42f)), true);
    if (treeFilter_[0]) {
        // Every object whose name holds the text, by its path, at most a screenful of them.
        int shown = 0;
        for (const auto& o : s->objects()) {
            if (o->name.find(treeFilter_) == std::string::npos) continue;
            if (++shown > 200) {
                ImGui::TextDisabled("more: type more of the name");
                break;
            }
            const std::string path = o->path();
            if (ImGui::Selectable((path + "##" + std::to_string(uintptr_t(o.get()))).c_str(), o.get() == selected_.get())) {
                if (ImGui::GetIO().KeyShift && !picking()) addToSelection(o.get());
                else select(o.get());
            }
        }
    } else {
        for (GameObject* root : s->roots()) drawTree(*root);
    }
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
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
        if (ImGui::GetIO().KeyShift && !picking()) addToSelection(&o);
        else select(&o);
    }
    if (!opened) return;
    for (size_t i = 0; i < kids.size(); ++i) drawTree(*kids[i]->gameObject());
    ImGui::TreePop();
}

void Inspector::drawSelected(GameObject& o) {
    DataLibrary& data = *session_.engine.data;
    ImGui::BeginChild("selected", ImVec2(0, std::max(260.0f, ImGui::GetContentRegionAvail().y)));
    ImGui::Text("%s", o.path().c_str());
    if (const DataLibrary::Origin* origin = data.originOf(&o)) ImGui::TextDisabled("from %s", origin->file.c_str());
    else ImGui::TextDisabled("made at run time");
    if (commands_) {
        std::string why;
        if (ImGui::SmallButton("Duplicate")) {
            if (GameObject* copy = commands_->duplicate(&o, why)) select(copy);
            else status_ = why;
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Delete")) {
            if (commands_->remove(&o, why)) selected_ = Ref<GameObject>();
            else status_ = why;
            ImGui::EndChild();
            return;
        }
    }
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
            editor.onPick = [this, &o, &c](const FieldInfo& f) { startPick(&o, c.typeName(), f.name); };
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
    // The order must match kPhaseNames, and the count the 8 in the histogram, the table and the
    // loop.
    float phases[] = {float(t.input / 1e6), float(t.firstFrame / 1e6), float(t.physics / 1e6), float(t.frame / 1e6),
                      float(t.sequences / 1e6), float(t.after / 1e6), float(t.render / 1e6), float(t.destroy / 1e6)};
    float total = 0;
    for (float p : phases) total += p;
    ImGui::Text("frame %.2f ms", total);
    float width = ImGui::GetContentRegionAvail().x;  // the plots take no "to the edge" width in this version
    // historyAt_ is the offset of the oldest sample, so time runs from left to right. FLT_MAX
    // leaves the top of the scale to the largest value plotted.
    ImGui::PlotLines("##history", frameMs_.data(), kHistory, historyAt_, "last 4 s", 0.0f, FLT_MAX, ImVec2(width, 60));
    ImGui::PlotHistogram("##phases", phases, 8, 0, "this frame, by phase", 0.0f, FLT_MAX, ImVec2(width, 60));
    // Eight columns of equal width across the same space as the histogram, so each name and time
    // stands roughly under its bar.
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
    // These switches are fields of the inspector, so an overlay stays on while another tab is
    // showing; draw stops drawing it when the inspector closes.
    ImGui::Checkbox("colliders", &overlays_.colliders);
    ImGui::SameLine();
    ImGui::Checkbox("triggers", &overlays_.triggers);
    ImGui::SameLine();
    ImGui::Checkbox("navigation mesh", &overlays_.navMesh);
    ImGui::Checkbox("agent paths", &overlays_.agentPaths);
    ImGui::SameLine();
    ImGui::Checkbox("camera frusta", &overlays_.cameras);
}
