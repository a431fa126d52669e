// Gizmo: the handles drawn on a selection and what dragging them does. On the ground round the first
// selected object: a red arrow along x and a blue one along -z (drag the tip: move along that axis only), the
// yellow ring (drag it round: turn about the vertical), and square handles to scale: on x, on z, up the
// vertical y, and white at the ring's corner for all three at once. Dragging a selected object itself moves
// it on the ground. Every selected object follows the same drag, each about its own place; grid, angle and
// scale snapping as the editor's settings say. While dragging only the objects' transforms change (the
// window keeps its frame rate); letting go makes one command per object changed.
//
//   GizmoDrag drag;
//   if (drag.start(scene, selection, pointer, screen, snapping)) { drag.to(pointer); ...; drag.finish(pointer, commands, status); }
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/Object.h"

class Scene;
class GameObject;
class EditCommands;
struct ImDrawList;

enum class GizmoHandle { None, Body, MoveX, MoveZ, Turn, ScaleX, ScaleY, ScaleZ, ScaleAll };

struct Snapping {
    bool move = true, angle = true, scale = true;
    float moveStep = 0.5f, angleStep = 15.0f, scaleStep = 0.1f;
};

// Where the gizmo of an object stands and how big it is drawn (metres, from its shown meshes' footprint).
struct Gizmo {
    glm::vec3 at{0.0f};
    float size = 1.0f;
    float top = 0.0f;  // how far the shown meshes rise above `at`: the vertical handle stands clear of them
    // The world point of a point handle (the arrows' tips and the squares); `at` for the ring and the body.
    glm::vec3 point(GizmoHandle h) const;
};
Gizmo gizmoOf(GameObject& o);

// A world point on the screen in pixels from the top left, through the scene's main camera; false behind it.
bool screenPoint(Scene& scene, const glm::vec3& world, glm::vec2 screen, glm::vec2& out);
// The handle within a few pixels of a point of the screen (pixels from the top left); None for none. The
// point handles come before the ring.
// `distance`: how far from it the pointer is, in pixels.
GizmoHandle gizmoHandleAt(Scene& scene, const Gizmo& g, glm::vec2 pointer, glm::vec2 screen, float* distance = nullptr);
// The gizmo drawn, the handle under the pointer or being dragged (`lit`) brighter.
void drawGizmo(Scene& scene, const Gizmo& g, GizmoHandle lit, ImDrawList& list, glm::vec2 screen);

class GizmoDrag {
public:
    // Starts a drag at the pointer: on a handle of the first selected object's gizmo, or on one of the
    // selected objects (moving on the ground); false when the pointer is on neither.
    bool start(Scene& scene, const std::vector<GameObject*>& selection, glm::vec2 pointer, glm::vec2 screen,
               const Snapping& snapping);
    // The selection shown where the pointer now takes it (no command yet).
    void to(glm::vec2 pointer);
    // Where the pointer was let go: every object put back where it started and changed by one command each;
    // a refused command's reason in `status`. Returns how many objects changed.
    int finish(glm::vec2 pointer, EditCommands& commands, std::string& status);
    void cancel();  // every object back where it started
    bool active() const { return handle_ != GizmoHandle::None; }
    GizmoHandle handle() const { return handle_; }

private:
    bool groundAt(glm::vec2 pointer, float height, glm::vec3& out) const;
    Scene* scene_ = nullptr;
    glm::vec2 screen_{0.0f}, startPointer_{0.0f}, startScreenAt_{0.0f}, handleScreen_{0.0f};
    Snapping snap_;
    Gizmo gizmo_;
    GizmoHandle handle_ = GizmoHandle::None;
    glm::vec3 startGround_{0.0f};
    struct Start {
        Ref<GameObject> object;
        glm::vec3 position, euler, scale;
    };
    std::vector<Start> objects_;
};
