// The editor's gizmo (app/inspector/Gizmo.h) on the shipped game's level 1, seen through its own main camera
// on a 540x960 screen: each handle taken where it is drawn and dragged does what it shows (an arrow moves
// along its axis only, the ring turns the prop toward the pointer, a square scales its axis or all three),
// with the grid, angle and scale snapping or without; every selected object follows; letting go is one
// command per object that undoes to where it was; Esc (cancel) puts everything back.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "app/inspector/DebugDraw.h"
#include "app/inspector/Gizmo.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "test_editing.h"

namespace {
const glm::vec2 kScreen{540, 960};

struct Dragging : EditingLevel1 {
    Dragging() : EditingLevel1("twofold-gizmo") {}
    glm::vec2 px(const glm::vec3& world) {
        glm::vec2 p{0.0f};
        EXPECT_TRUE(screenPoint(scene(), world, kScreen, p));
        return p;
    }
    // Pressed at `from`, dragged through the middle to `to` and let go there; the objects that changed.
    int drag(glm::vec2 from, glm::vec2 to, const Snapping& snap, GizmoHandle expected) {
        GizmoDrag d;
        std::vector<GameObject*> selection = edits->selection();
        if (!d.start(scene(), selection, from, kScreen, snap)) return -1;
        EXPECT_EQ(d.handle(), expected);
        d.to(0.5f * (from + to));
        std::string status;
        const int changed = d.finish(to, *edits, status);
        EXPECT_TRUE(status.empty()) << status;
        return changed;
    }
};

float snapped(float v, float step) { return std::round(v / step) * step; }
}  // namespace

TEST(EditorGizmo, EachHandleDoesWhatItShowsAndUndoesToWhereItWas) {
    Dragging t;
    GameObject* bench = t.find("/Level/Town/Bench01");
    ASSERT_NE(bench, nullptr);
    std::string why;
    ASSERT_TRUE(t.edits->select({bench}, why)) << why;
    const glm::vec3 p0 = bench->transform.position(), s0 = bench->transform.localScale();
    const glm::quat r0 = bench->transform.rotation();
    Snapping snap, free;
    free.move = free.angle = free.scale = false;

    // The x arrow: along x only, to the half-metre grid; without the grid, to where the pointer went.
    Gizmo g = gizmoOf(*bench);
    ASSERT_EQ(t.drag(t.px(g.point(GizmoHandle::MoveX)), t.px(g.point(GizmoHandle::MoveX) + glm::vec3(2.3f, 0, 0.8f)), snap,
                     GizmoHandle::MoveX), 1);
    EXPECT_NEAR(bench->transform.position().x, snapped(p0.x + 2.3f, 0.5f), 1e-3f);
    EXPECT_NEAR(bench->transform.position().z, p0.z, 1e-4f) << "an x arrow keeps z";
    ASSERT_TRUE(t.edits->undo(why)) << why;
    EXPECT_LT(glm::distance(bench->transform.position(), p0), 1e-4f);
    ASSERT_EQ(t.drag(t.px(g.point(GizmoHandle::MoveZ)), t.px(g.point(GizmoHandle::MoveZ) + glm::vec3(0.4f, 0, -1.37f)), free,
                     GizmoHandle::MoveZ), 1);
    EXPECT_NEAR(bench->transform.position().z, p0.z - 1.37f, 0.02f);
    EXPECT_NEAR(bench->transform.position().x, p0.x, 1e-4f);
    ASSERT_TRUE(t.edits->undo(why)) << why;

    // The ring: taken at its +x and let go 50 degrees round it turns the bench by 45 (the 15-degree step),
    // its own x now pointing nearly where the pointer went.
    const glm::vec3 toward(std::cos(glm::radians(50.0f)), 0, -std::sin(glm::radians(50.0f)));
    ASSERT_EQ(t.drag(t.px(g.at + glm::vec3(g.size, 0, 0)), t.px(g.at + g.size * toward), snap, GizmoHandle::Turn), 1);
    const glm::quat turned = bench->transform.rotation() * glm::inverse(r0);
    EXPECT_NEAR(glm::degrees(glm::angle(turned)), 45.0f, 0.05f);
    EXPECT_GT(glm::dot(turned * glm::vec3(1, 0, 0), toward), std::cos(glm::radians(5.1f))) << "turned the pointer's way";
    ASSERT_TRUE(t.edits->undo(why)) << why;
    EXPECT_GT(std::abs(glm::dot(bench->transform.rotation(), r0)), 0.99999f);

    // The white square: twice as far from the middle on the screen is twice the size, on every axis; the
    // green one up the vertical scales y alone, freely.
    const glm::vec2 centre = t.px(g.at), all = t.px(g.point(GizmoHandle::ScaleAll));
    ASSERT_EQ(t.drag(all, centre + 2.0f * (all - centre), snap, GizmoHandle::ScaleAll), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bench->transform.localScale()[k], snapped(2.0f * s0[k], 0.1f), 1e-4f) << k;
    ASSERT_TRUE(t.edits->undo(why)) << why;
    const glm::vec2 up = t.px(g.point(GizmoHandle::ScaleY));
    ASSERT_EQ(t.drag(up, centre + 1.37f * (up - centre), free, GizmoHandle::ScaleY), 1);
    EXPECT_NEAR(bench->transform.localScale().y, 1.37f * s0.y, 0.01f);
    EXPECT_NEAR(bench->transform.localScale().x, s0.x, 1e-5f);
    EXPECT_NEAR(bench->transform.localScale().z, s0.z, 1e-5f);
    ASSERT_TRUE(t.edits->undo(why)) << why;
    EXPECT_LT(glm::distance(bench->transform.localScale(), s0), 1e-5f);
    EXPECT_TRUE(t.edits->changedFiles().empty()) << "every drag undone leaves the files as they were";

    // Nowhere near the gizmo or the selection: no drag. A drag given up puts the bench back, no command.
    EXPECT_EQ(t.drag({5, 5}, {200, 200}, snap, GizmoHandle::None), -1);
    GizmoDrag d;
    const size_t steps = t.edits->undoCount();
    ASSERT_TRUE(d.start(t.scene(), {bench}, t.px(g.point(GizmoHandle::MoveX)), kScreen, snap));
    d.to(t.px(g.point(GizmoHandle::MoveX) + glm::vec3(3, 0, 0)));
    EXPECT_GT(glm::distance(bench->transform.position(), p0), 2.0f) << "shown while dragging";
    d.cancel();
    EXPECT_LT(glm::distance(bench->transform.position(), p0), 1e-4f);
    EXPECT_EQ(t.edits->undoCount(), steps);
}

TEST(EditorGizmo, EverySelectedObjectFollowsTheDragAsOneCommandEach) {
    Dragging t;
    GameObject* bench = t.find("/Level/Town/Bench01");
    GameObject* lamp = t.find("/Level/Town/Lamp01");
    ASSERT_TRUE(bench && lamp);
    std::string why;
    ASSERT_TRUE(t.edits->select({bench, lamp}, why)) << why;
    const glm::vec3 b0 = bench->transform.position(), l0 = lamp->transform.position();
    const size_t steps = t.edits->undoCount();
    // Taken by the bench itself (the middle of its shown meshes) and dragged; both move by what the pointer
    // went on the ground.
    glm::vec3 lo, hi;
    ASSERT_TRUE(shownBounds(*bench, lo, hi));
    const glm::vec3 grip = 0.5f * (lo + hi);
    const glm::vec2 from = t.px(grip), to = t.px(grip + glm::vec3(3, 0, 2));
    glm::vec3 g0, g1;
    ASSERT_TRUE(groundPoint(t.scene(), {from.x / kScreen.x, 1 - from.y / kScreen.y}, kScreen.x / kScreen.y, b0.y, g0));
    ASSERT_TRUE(groundPoint(t.scene(), {to.x / kScreen.x, 1 - to.y / kScreen.y}, kScreen.x / kScreen.y, b0.y, g1));
    ASSERT_EQ(t.drag(from, to, Snapping{}, GizmoHandle::Body), 2);
    const glm::vec3 went = g1 - g0;
    EXPECT_NEAR(bench->transform.position().x, snapped(b0.x + went.x, 0.5f), 1e-3f);
    EXPECT_NEAR(bench->transform.position().z, snapped(b0.z + went.z, 0.5f), 1e-3f);
    EXPECT_NEAR(lamp->transform.position().x, snapped(l0.x + went.x, 0.5f), 1e-3f);
    EXPECT_NEAR(lamp->transform.position().z, snapped(l0.z + went.z, 0.5f), 1e-3f);
    EXPECT_NEAR(lamp->transform.position().y, l0.y, 1e-5f) << "moved on the ground";
    EXPECT_EQ(t.edits->undoCount(), steps + 2);
    ASSERT_TRUE(t.edits->undo(why) && t.edits->undo(why)) << why;
    EXPECT_LT(glm::distance(bench->transform.position(), b0), 1e-4f);
    EXPECT_LT(glm::distance(lamp->transform.position(), l0), 1e-4f);
}

TEST(EditorGizmo, ATapPicksTheMeshUnderItNotJustItsBox) {
    Dragging t;
    // A long thin plank turned 45 degrees on the ground in view: its box in the world is far wider than
    // the plank, and its empty corners lie over the street.
    GameObject* plank = t.scene().createObject("Plank");
    plank->transform.setPosition({0, 0.05f, -6});
    plank->transform.setLocalEulerAngles({0, 45, 0});
    auto* r = plank->AddComponent<MeshRenderer>();
    r->mesh = "box";
    r->meshSize = {6, 0.1f, 0.3f};
    t.scene().makeLive(plank);
    const glm::vec3 centre{0, 0.1f, -6};
    auto pickAt = [&](const glm::vec3& world) {
        const glm::vec2 p = t.px(world);
        return pickObject(t.scene(), {p.x / kScreen.x, 1 - p.y / kScreen.y}, kScreen.x / kScreen.y);
    };
    EXPECT_EQ(pickAt(centre), plank);
    // Inside its box but 1.5 m to the side of the plank: what lies there, not the plank.
    EXPECT_NE(pickAt(centre + glm::vec3(1.1f, 0, 1.1f)), plank);
}
