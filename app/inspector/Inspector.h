// Inspector: the designer's window into the running game (F1 in the window, or --inspect), drawn with
// Dear ImGui over the game. Sections: the time controls and "Save to data" at the top, then tabs:
//   Scene   the object tree with each object's active state; the selected object's transform and its
//           components' fields, editable live within their ranges (FieldEditor); a tap on the game selects
//   Assets  the designer assets, their lists of numbers as tables
//   State   the store and Globals, read-only until "edit save" is ticked
//   Frame   the frame's phase timings as a graph; overlays of colliders, triggers, the navigation mesh,
//           agents' paths and camera frusta (DebugDraw)
// Edits of data-built values are kept (DataEdits) until "Save to data" writes them to their files.
//
// Closed, it costs nothing: no ImGui context exists until it is first opened, and each frame it only looks
// at the events for F1. Headless runs never make one.
#pragma once
#include <SDL.h>
#include <array>
#include <map>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/inspector/DataEdits.h"
#include "app/inspector/DebugDraw.h"
#include "app/inspector/Gizmo.h"
#include "platform/Object.h"

class GameSession;
class EditCommands;
class GameObject;
class DataWatch;
class Object;
struct ImGuiContext;
struct RefOps;

class Inspector {
public:
    Inspector(GameSession& session, SDL_Window* window, void* glContext);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // Every window event, before the game sees it; true when the inspector took it.
    bool handleEvent(const SDL_Event& e);
    // After the game's frame is drawn and before the swap; nothing while closed.
    void draw();

    DataWatch* watch = nullptr;  // a saved file is read back through it

    // The panels, for a test's own ImGui frame (no window, no GL).
    void drawPanels();
    GameObject* selected() const;
    void select(GameObject* o);
    void addToSelection(GameObject* o);  // shift: one more selected, or one taken out
    const DataEdits& edits() const { return edits_; }
    std::string status() const { return status_; }
    void saveToData();
    void undo();
    void redo();
    EditCommands* commands() { return commands_.get(); }
    // "New level from this one": the copy takes this level's unsaved changes, its own files stay as they
    // were saved; the history starts anew.
    bool newLevel(const std::string& name);
    // "Play" ticked or unticked (PlayMode.h); false with the reason in the status line.
    bool togglePlay();
    bool playing() const;
    // F: the main camera moved back along its view until the selection's bounds fit the screen, its rig
    // resting meanwhile; with nothing selected (and on Play or closing), the game's camera comes back.
    bool frameSelection();
    void releaseCamera();
    // Re-pointing a reference by picking: the field waits for its target, which is the next object tapped
    // in the view or clicked in the tree (or one above it) that holds what the field expects.
    bool startPick(GameObject* owner, const std::string& component, const std::string& field);
    bool pickTarget(GameObject* o);
    bool picking() const { return pick_.ops != nullptr; }

private:
    void drawTimeBar();
    void drawSceneTab();
    void drawTree(GameObject& o);
    void drawSelected(GameObject& o);
    void drawAssetsTab();
    void drawStateTab();
    void drawFrameTab();
    // An edit of a value built from data, kept for "Save to data" under the file and node it came from.
    void recordEdit(const Object* owner, const std::string& key, const nlohmann::ordered_json& value);
    void pickAt(int windowX, int windowY);
    bool recordObjectKey(GameObject& o, const std::string& key, const nlohmann::ordered_json& before,
                         const nlohmann::ordered_json& after);
    void drawEditor();
    bool groundAt(int x, int y, float height, glm::vec3& out) const;
    glm::vec2 windowSize() const;
    void turnSelection(int direction);
    void placeAt(const std::string& templatePath, int x, int y);  // x < 0: at the view's centre
    void noteRefused(const class FieldEditor& editor);
    // Every file with unsaved changes (the commands' and the switched components') and its text as a save
    // would write it; false with the reason when one cannot be read.
    bool unsavedTexts(std::map<std::string, std::string>& texts, std::vector<std::string>& errors) const;

    GameSession& session_;
    SDL_Window* window_;
    void* glContext_;
    ImGuiContext* context_ = nullptr;
    bool backends_ = false;
    bool open_ = false;
    Ref<GameObject> selected_;
    bool revealSelected_ = false;
    bool editSave_ = false;
    DebugDrawOptions overlays_;
    DataEdits edits_;                         // a component's enabled flag, kept for "Save to data"
    std::unique_ptr<EditCommands> commands_;  // every other edit: undoable, saved by the same button
    std::string status_;
    // Phase timings of the last frames, in milliseconds, oldest first from `historyAt_`.
    static constexpr int kHistory = 240;
    std::array<float, kHistory> frameMs_{};
    int historyAt_ = 0;
    int pressX_ = -1, pressY_ = -1;
    bool tookPress_ = false;  // the game did not see the press, so it does not see the lift
    // Editing in the view: snapping, the gizmo's drag, the palette.
    Snapping snap_;
    GizmoDrag drag_;
    GizmoHandle hovered_ = GizmoHandle::None;  // lit while the pointer is over it
    std::vector<std::string> palette_;
    std::unique_ptr<class Thumbnails> thumbs_;  // the palette's pictures, in a window only
    std::string paletteDrag_, paletteArmed_;  // dragged onto the town; held, not yet moved
    glm::vec2 armedAt_{0.0f};
    glm::vec2 panelMin_{0.0f}, panelMax_{0.0f};  // the panel's window on the screen, as last drawn
    bool overPanel(glm::vec2 p) const;
    char paletteFilter_[40] = {}, treeFilter_[40] = {};
    char newLevelName_[49] = {};
    std::unique_ptr<class PlayMode> play_;
    Ref<GameObject> framedCamera_;
    Ref<GameObject> sceneMark_;  // a root of the scene last drawn: gone once the scene is built again
    bool sceneMarked_ = false;
    std::vector<std::string> lastSelection_;
    struct Pick {
        Ref<GameObject> owner;
        std::string component, field;
        const RefOps* ops = nullptr;
    } pick_;  // whose rig rests while the view is framed
};
