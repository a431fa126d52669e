// DebugDraw: the inspector's overlays, drawn over the game with Dear ImGui's background draw list (no work
// for the game's renderer): physics colliders, triggers, the navigation mesh, agents' paths and the virtual
// cameras' frusta, all seen through the scene's main camera. Also picking: which object is under a point.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

class Scene;
class GameObject;
struct ImDrawList;

struct DebugDrawOptions {
    bool colliders = false;
    bool triggers = false;
    bool navMesh = false;
    bool agentPaths = false;
    bool cameras = false;
    bool any() const { return colliders || triggers || navMesh || agentPaths || cameras; }
};

// `screen`: the draw list's size in its own units (ImGui's display size).
void drawDebugShapes(Scene& scene, const DebugDrawOptions& options, ImDrawList& list, glm::vec2 screen);
// The nearest shown mesh under a point of the screen (fractions 0 to 1 from the bottom left); null for none.
GameObject* pickObject(Scene& scene, glm::vec2 screenFraction, float aspect);
// Where the ray under a point of the screen meets the level ground at `height`; false when it does not.
bool groundPoint(Scene& scene, glm::vec2 screenFraction, float aspect, float height, glm::vec3& out);
// Where a camera turned as `rotation`, with a vertical field of view `fovDegrees` on a screen of `aspect`,
// stands to see the whole of the objects' shown meshes (their positions when none shows); false for none.
bool framingPosition(const std::vector<GameObject*>& objects, const glm::quat& rotation, float fovDegrees, float aspect,
                     glm::vec3& out);
// The box round every shown mesh of the object and its children, in the world; false when none shows.
bool shownBounds(GameObject& o, glm::vec3& lo, glm::vec3& hi);
// The selected objects outlined, and the first one's gizmo (Gizmo.h) with the handle `lit` (a GizmoHandle)
// brighter.
void drawSelection(Scene& scene, const std::vector<GameObject*>& selected, ImDrawList& list, glm::vec2 screen, int lit = 0);
