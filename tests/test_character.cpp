// The character: the three steering schemes, press-move's glide and camera lag, switching control on and
// off, and the scripted motions (the walk to a spot, the scale pulse, the upgrade text).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "test_held.h"
#include "app/Harness.h"
#include "carry/StackCollect.h"
#include "character/CameraSettings.h"
#include "character/Motion.h"
#include "character/PlayerController.h"
#include "character/controlSettings.h"
#include "core/Globals.h"
#include "hole/Text3D.h"
#include "platform/anim/Animator.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/render/TextMesh.h"
#include "platform/render/VirtualCamera.h"

namespace {

constexpr float kSpeed0 = 5.0f, kSpeed1 = 8.0f;  // the speed table below
const glm::vec2 kPress{540, 900};

// A camera manager with the character camera, and the character: root "Player", body "Body" carrying the
// controller and its animator, follow point "Follow" under the body.
// With `walkable`, a floor with a navigation mesh and an agent on the root.
std::string characterScene(const std::string& control, const std::string& move, glm::vec3 rootEuler = {},
                           bool walkable = false) {
    auto vec = [](glm::vec3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    };
    const std::string floor = walkable ? R"({"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [40, 1, 40]}, {"type": "NavMeshSurface"}]},)" : "";
    const std::string agent = walkable ? R"("components": [{"type": "NavMeshAgent", "updateRotation": false}],)" : "";
    return R"({"objects": [)" + floor + R"(
        {"name": "Cams", "components": [{"type": "CameraManager", "vCamPlayer": {"ref": "Cams/PlayerCam"}}],
         "children": [{"name": "PlayerCam", "components": [{"type": "VirtualCamera"}]}]},
        {"name": "Player", "rotation": )" + vec(rootEuler) + R"(, )" + agent + R"( "children": [
            {"name": "Body", "components": [
                {"type": "PlayerController", "ControlType": ")" + control + R"(", "moveSelect": ")" + move + R"(",
                 "character_Settings": {"asset": "assets/controls.json"},
                 "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"},
                 "camera_Settings": {"asset": "assets/camera.json"},
                 "cameraFollowPoint": {"ref": "Player/Body/Follow"},
                 "animator": {"ref": "Player/Body"},
                 "_stackCollect": {"ref": "Player/Body"},)" + (walkable ? R"( "navmeshAgent": {"ref": "Player"},)" : "") + R"(
                 "pointText": {"template": "templates/upgrade_text.json"}},
                {"type": "Animator"},
                {"type": "StackCollect", "_playerController": {"ref": "Player/Body"},
                 "scaleRatio": 2, "scaleFrequency": 1, "scaleDamping": 10}],
             "children": [{"name": "Follow", "position": [0, 3, -5]}]}]}]})";
}

void putCharacterData(Harness& h) {
    h.putFile("assets/controls.json", R"({"type": "controlSettings", "HorizontalBounding": 2})");
    h.putFile("assets/camera.json", R"({"type": "CameraSettings"})");
    h.putFile("assets/character_upgrades.json", R"({"type": "CharacterUpgradeSettings",
        "magnetRadius": [1], "magnetRadiusCost": [0], "characterSpeed": [5, 8], "characterSpeedCost": [0, 100],
        "stackCapacity": [10], "stackCapacityCost": [0]})");
    h.putFile("templates/upgrade_text.json", R"({"name": "UpgradeText", "components": [
        {"type": "Text3D", "PointText": {"ref": "Label"}}], "children": [{"name": "Label", "components": [{"type": "TextMesh"}]}]})");
}

struct CharacterTest : ::testing::Test {
    std::unique_ptr<Harness> h;
    Held<PlayerController> pc{"pc"};
    Held<Transform> body{"body"};
    Held<Transform> rootT{"rootT"};
    Held<Transform> follow{"follow"};
    Held<Animator> anim{"anim"};

    void load(const std::string& control, const std::string& move, HarnessOptions o = {}, glm::vec3 rootEuler = {},
              bool walkable = false) {
        h.reset();  // one engine at a time
        h = std::make_unique<Harness>(o);
        putCharacterData(*h);
        ASSERT_TRUE(h->loadSceneJson(characterScene(control, move, rootEuler, walkable)));
        pc = h->first<PlayerController>();
        ASSERT_NE(pc, nullptr);
        body = &pc->transform();
        rootT = body->parent();
        follow = h->find("/Player/Body/Follow") ? &h->find("/Player/Body/Follow")->transform : nullptr;
        anim = h->first<Animator>();
        h->step();
        pc->GameStart();
    }
    controlSettings& steering() { return *pc->character_Settings; }
    float yawOf(Transform* t) { return t->eulerAngles().y; }
};

// ---------------------------------------------------------------------------------------------------------
// Runner

TEST_F(CharacterTest, RunnerStaysInItsBandAndTurnsBackAtOnce) {
    load("runner", "AutoMove");
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    EXPECT_FLOAT_EQ(body->position().x, 0.0f);

    // 3000 pixels in one frame would be 120 units; the band is +-2.
    h->pointerMove(kPress.x + 3000, kPress.y);
    h->step();
    EXPECT_FLOAT_EQ(body->position().x, 2.0f);
    EXPECT_NEAR(pc->animationRot, 45.0f, 1e-3);                  // a drag to the right, runner's heading
    EXPECT_NEAR(follow->localPosition().x, -1.0f, 1e-5);           // half the slide, taken back
    h->pointerMove(kPress.x + 6000, kPress.y);
    h->step();
    EXPECT_FLOAT_EQ(body->position().x, 2.0f);

    // Inwards it moves at once: 10 x 50 px / 250 = 2 units.
    h->pointerMove(kPress.x + 5950, kPress.y);
    h->step();
    EXPECT_NEAR(body->position().x, 0.0f, 1e-4);

    // A paused frame makes no sideways step (and no forward one).
    Time::setTimeScale(0.0f);
    float z = rootT->position().z;
    h->pointerMove(kPress.x + 5000, kPress.y);
    h->step();
    EXPECT_EQ(pc->Xmove, 0.0f);
    EXPECT_NEAR(body->position().x, 0.0f, 1e-4);
    EXPECT_EQ(rootT->position().z, z);
    Time::setTimeScale(1.0f);
    h->step(60);
    EXPECT_NEAR(rootT->position().z - z, kSpeed0, 0.01f);  // a second of running at the table's speed
}

TEST_F(CharacterTest, RunnerTurnAngleReturnsAt200DegreesPerSecondThenSnaps) {
    load("runner", "AutoMove");
    pc->animationRot = 30.0f;
    h->step();
    EXPECT_NEAR(pc->animationRot, 30.0f - 200.0f / 60.0f, 1e-3);
    h->step(7);
    EXPECT_NEAR(pc->animationRot, 30.0f - 8 * 200.0f / 60.0f, 1e-3);  // 3.33: below 5, snaps next frame
    h->step();
    EXPECT_EQ(pc->animationRot, 0.0f);

    // Settled and not pressed: the blend is left alone. Pressed: refreshed to a straight run.
    anim->SetFloat("x", 0.5f);
    h->step();
    EXPECT_EQ(anim->GetFloat("x"), 0.5f);
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    EXPECT_NEAR(anim->GetFloat("x"), 0.0f, 1e-5);
    EXPECT_NEAR(anim->GetFloat("y"), 1.0f, 1e-5);

    // At 30 frames a second the step (6.7) is larger than the angle: it lands on 0 rather than swinging
    // to -0.7 and back to 6 for ever.
    HarnessOptions slow;
    slow.frameTime = 1.0f / 30.0f;
    load("runner", "AutoMove", slow);
    pc->animationRot = 6.0f;
    h->step(2);
    EXPECT_EQ(pc->animationRot, 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Swing and joystick

TEST_F(CharacterTest, SwingRollIsBoundedByMaxTurnAngle) {
    load("swing", "AutoMove");
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    h->pointerMove(kPress.x + 1000, kPress.y);  // 100 tens of pixels, clamped to 100 / 10
    h->step();
    EXPECT_FLOAT_EQ(pc->dX_Sum, 10.0f);
    EXPECT_NEAR(rootT->eulerAngles().z, 5.0f / 60.0f, 1e-3);  // turnSmooth 5 degrees per second

    steering().turnSmooth = 1e6f;  // reach the target roll at once
    h->pointerMove(kPress.x + 3000, kPress.y);
    h->step();
    EXPECT_FLOAT_EQ(pc->dX_Sum, 10.0f);
    EXPECT_NEAR(rootT->eulerAngles().z, 5.0f, 1e-3);
    h->pointerMove(kPress.x + 2950, kPress.y);  // back by 5: half the bound, half the roll
    h->step();
    EXPECT_NEAR(rootT->eulerAngles().z, 2.5f, 1e-3);

    h->pointerUp(kPress.x + 2950, kPress.y);  // the drag returns to 0: the root rights itself
    h->step();
    EXPECT_EQ(pc->dX_Sum, 0.0f);
    EXPECT_NEAR(rootT->eulerAngles().z, 0.0f, 1e-3);
}

TEST_F(CharacterTest, JoystickTurnsTheBodyTowardsTheDragFromThePressPoint) {
    load("joystick", "AutoMove");
    VirtualCamera* cam = h->find("/Cams/PlayerCam")->GetComponent<VirtualCamera>();
    EXPECT_EQ(pc->PlayerCam.get(), cam);
    EXPECT_EQ(cam->follow.get(), rootT);
    EXPECT_EQ(cam->lookAt.get(), rootT);

    body->setEulerAngles({0, 30, 0});
    glm::vec3 start = rootT->position();
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    // At the anchor the advance vector is zero (the press frame's move still used the facing at creation,
    // as the move handler runs before the scheme's), and the body starts turning towards yaw 0.
    EXPECT_EQ(pc->direction, glm::vec3(0.0f));
    EXPECT_LT(yawOf(body), 30.0f);
    start = rootT->position();
    h->step(5);
    EXPECT_EQ(rootT->position(), start);

    struct Case { glm::vec2 to; float yaw; glm::vec3 dir; };
    const Case cases[] = {
        {{540, 1300}, 0.0f, {0, 0, 1}},   // up
        {{940, 900}, 90.0f, {1, 0, 0}},   // right
        {{540, 500}, 180.0f, {0, 0, -1}}, // down
        {{140, 900}, 270.0f, {-1, 0, 0}}, // left
        {{1540, 900}, 90.0f, {1, 0, 0}},  // farther right: same heading
    };
    for (const Case& c : cases) {
        h->pointerMove(c.to.x, c.to.y);
        h->step();
        EXPECT_NEAR(glm::length(pc->direction - c.dir), 0.0f, 1e-5) << c.yaw;
        h->step(12);  // 1000 degrees per second: 180 degrees within 11 frames
        EXPECT_LT(Motion::Angle(body->rotation(), quatFromEuler({0, c.yaw, 0})), 0.01f) << c.yaw;
        EXPECT_NEAR(anim->GetFloat("x"), 0.0f, 1e-4);  // facing the heading: a straight run
        EXPECT_NEAR(anim->GetFloat("y"), 1.0f, 1e-4);
    }
    glm::vec3 p = rootT->position();
    h->step(6);
    EXPECT_NEAR(glm::length(rootT->position() - (p + glm::vec3(1, 0, 0) * kSpeed0 * 0.1f)), 0.0f, 1e-4);
}

// The root's facing at creation, applied along the world: a root turned 90 degrees runs along +x.
TEST_F(CharacterTest, NoneAdvancesUnsteeredAlongTheFacingAtCreation) {
    load("none", "AutoMove", {}, {0, 90, 0});
    glm::vec3 fp = follow->localPosition();
    h->pointerDown(kPress.x, kPress.y);
    h->pointerMove(kPress.x + 400, kPress.y + 300);
    h->step(60);
    EXPECT_NEAR(glm::length(rootT->position() - glm::vec3(kSpeed0, 0, 0)), 0.0f, 0.01f);
    EXPECT_EQ(follow->localPosition(), fp);
}

// ---------------------------------------------------------------------------------------------------------
// Press-move: advance while pressed, glide after, camera lag

TEST_F(CharacterTest, PressMoveGlidesAfterReleaseUnlessThePointerIsBackAtThePress) {
    load("runner", "PressMove");
    h->step(10);
    EXPECT_EQ(rootT->position().z, 0.0f);  // not pressed: no advance
    h->pointerDown(kPress.x, kPress.y);
    h->step(30);
    EXPECT_NEAR(rootT->position().z, kSpeed0 * 0.5f, 1e-3);

    // Released away from the press: glides v^2 / 2a = 25 / 60 in steps of 1/60 s, 0.375 units.
    float z = rootT->position().z;
    h->pointerUp(kPress.x, kPress.y + 100);
    h->stepSeconds(1);
    EXPECT_NEAR(rootT->position().z - z, 0.375f, 2e-3);

    // Released where it was pressed: no glide, but the blend still fades over 2 x 5 / 30 s.
    h->pointerDown(kPress.x, kPress.y);
    h->step(30);
    EXPECT_NEAR(anim->GetFloat("y"), 1.0f, 1e-4);
    z = rootT->position().z;
    h->pointerUp(kPress.x, kPress.y);
    h->step(10);
    EXPECT_EQ(rootT->position().z, z);
    EXPECT_NEAR(anim->GetFloat("y"), 0.5f, 0.03f);
    h->step(12);
    EXPECT_NEAR(anim->GetFloat("x"), 0.0f, 1e-6);
    EXPECT_NEAR(anim->GetFloat("y"), 0.0f, 1e-6);
}

TEST_F(CharacterTest, SpeedUpgradeDuringAGlideChangesOnlyTheNextOne) {
    load("runner", "PressMove");
    auto glideFrom = [&](glm::vec2 at) {
        h->pointerDown(at.x, at.y);
        h->step(5);
        float z = rootT->position().z;
        h->pointerUp(at.x, at.y + 100);
        h->step(2);
        Globals::characterSpeedLevel = 1;  // bought mid-glide
        h->stepSeconds(2);
        return rootT->position().z - z;
    };
    EXPECT_NEAR(glideFrom(kPress), 0.375f, 2e-3);                              // taken at 5
    EXPECT_NEAR(glideFrom(kPress), 1.0f, 2e-3);                                // at 8: 0.5 x (15 + ... + 1) / 60
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);  // the glide's end gives the animator its normal pace back
}

TEST_F(CharacterTest, FollowPointPullsBackWhilePressedAndReturnsAfter) {
    load("runner", "PressMove");
    const float first = pc->camFirstPoint.z, back = first - 2.5f * 0.5f;
    EXPECT_EQ(first, -5.0f);
    h->pointerDown(kPress.x, kPress.y);
    h->stepSeconds(2);
    EXPECT_NEAR(follow->localPosition().z, back, 0.1f);
    h->pointerUp(kPress.x, kPress.y);
    h->stepSeconds(2);
    EXPECT_NEAR(follow->localPosition().z, first, 0.1f);
    EXPECT_EQ(pc->runningSequences(), 0u);

    // A new press ends the return half way and backs off again.
    h->pointerDown(kPress.x, kPress.y);
    h->stepSeconds(2);
    h->pointerUp(kPress.x, kPress.y);
    h->step(5);
    float mid = follow->localPosition().z;
    EXPECT_GT(mid, back + 0.1f);
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    EXPECT_LT(follow->localPosition().z, mid);
    h->stepSeconds(2);
    EXPECT_NEAR(follow->localPosition().z, back, 0.1f);
}

// A tap queued within one frame (a hitch) is a press, then a release in the next frame: the whole
// release path runs, and the character has not moved.
TEST_F(CharacterTest, ATapQueuedInOneFramePressesThenReleasesTheNextFrame) {
    load("runner", "PressMove");
    h->pointerDown(kPress.x, kPress.y);
    h->pointerUp(kPress.x, kPress.y);
    h->step();
    EXPECT_TRUE(pc->pressJoystick);
    EXPECT_EQ(pc->firstPressPos, kPress);
    h->step();
    EXPECT_FALSE(pc->pressJoystick);
    const float z = rootT->position().z;  // the runner ran its one held frame
    EXPECT_LT(z, 0.1f);
    h->stepSeconds(1);
    EXPECT_EQ(rootT->position().z, z);  // no glide: released where it was pressed
    EXPECT_EQ(pc->runningSequences(), 0u);
    EXPECT_NEAR(follow->localPosition().z, -5.0f, 0.1f);  // the camera's pull-back went back
}

// ---------------------------------------------------------------------------------------------------------
// Control on and off

TEST_F(CharacterTest, ControlOffEndsThePressAndReleasesUnderPressMove) {
    load("runner", "PressMove");
    h->pointerDown(kPress.x, kPress.y);
    h->step(10);
    h->pointerMove(kPress.x, kPress.y + 200);
    h->step();
    float z = rootT->position().z;
    pc->PlayerControlDeActive();
    EXPECT_TRUE(PlayerController::OnUpdate.empty());
    EXPECT_FALSE(pc->pressJoystick);
    EXPECT_EQ(pc->dX_Sum, 0.0f);
    h->stepSeconds(1);
    EXPECT_NEAR(rootT->position().z - z, 0.375f, 2e-3);  // it glides to a halt as from a lifted finger

    // A press that began while control was off is never seen, even once control is back.
    h->pointerUp(kPress.x, kPress.y);
    h->step();
    h->pointerDown(kPress.x, kPress.y);
    h->step();
    pc->GameStart();
    z = rootT->position().z;
    h->step(10);
    EXPECT_FALSE(pc->pressJoystick);
    EXPECT_EQ(rootT->position().z, z);
    EXPECT_EQ(PlayerController::OnUpdate.size(), 1u);
}

TEST_F(CharacterTest, AfterAReloadOnlyTheNewCharactersHandlersRun) {
    load("runner", "AutoMove");
    Ref<PlayerController> old = pc;
    ASSERT_TRUE(h->loadSceneJson(characterScene("runner", "AutoMove")));
    EXPECT_FALSE(old);
    PlayerController* fresh = h->first<PlayerController>();
    EXPECT_EQ(PlayerController::Instance(), fresh);
    EXPECT_EQ(PlayerController::OnControl.size(), 2u);  // move and scheme, of the new one only
    EXPECT_TRUE(PlayerController::OnUpdate.empty());    // created: nothing answers the finger yet

    Transform* freshRoot = fresh->transform().parent();
    h->step(10);
    EXPECT_EQ(freshRoot->position().z, 0.0f);
    fresh->GameStart();
    h->step(60);
    EXPECT_NEAR(freshRoot->position().z, kSpeed0, 0.01f);  // one _Update a frame, not two
}

// ---------------------------------------------------------------------------------------------------------
// Scripted motions

TEST_F(CharacterTest, WalkStartingAtTheSpotOnlyAlignsThenWorks) {
    load("runner", "AutoMove");
    pc->PlayerControlDeActive();
    GameObject* spot = h->scene().createObject("Spot");
    h->scene().makeLive(spot);
    spot->transform.setPosition(rootT->position() + glm::vec3(0.05f, 0, 0));
    spot->transform.setEulerAngles({0, 120, 0});
    anim->SetBool("carrying", true);
    pc->_stackCollect->currentStackCount = 3;
    pc->PlayerSetDestination(&spot->transform);
    EXPECT_EQ(pc->_stackCollect->currentStackCount, 0);  // dropped before the first step of the walk
    EXPECT_FALSE(anim->GetBool("carrying"));
    h->stepSeconds(0.1);
    EXPECT_EQ(anim->GetFloat("y"), 0.0f);  // idle while turning
    EXPECT_GT(Motion::Angle(body->rotation(), spot->transform.rotation()), 10.0f);
    h->stepSeconds(0.4);
    EXPECT_FALSE(anim->GetBool("working"));  // the alignment takes its second
    h->stepSeconds(0.55);
    EXPECT_LT(Motion::Angle(body->rotation(), spot->transform.rotation()), 0.01f);
    EXPECT_TRUE(anim->GetBool("working"));
    EXPECT_EQ(pc->runningSequences(), 0u);
    pc->GameStart();
    EXPECT_FALSE(anim->GetBool("working"));
}

TEST_F(CharacterTest, WalkWithAnAgentNotYetMovingRunsAndTurnsTowardsYaw0) {
    load("runner", "AutoMove");
    pc->PlayerControlDeActive();
    body->setEulerAngles({0, 90, 0});
    GameObject* spot = h->scene().createObject("Spot");
    h->scene().makeLive(spot);
    spot->transform.setPosition({0, 0, 20});
    pc->PlayerSetDestination(&spot->transform);
    h->stepSeconds(0.1);  // 300 degrees per second: 5 a frame, the first at the call
    EXPECT_NEAR(yawOf(body), 90.0f - 7 * 5.0f, 0.5f);
    EXPECT_EQ(anim->GetFloat("y"), 1.0f);
    h->stepSeconds(0.3);
    EXPECT_NEAR(Motion::Angle(body->rotation(), glm::quat(1, 0, 0, 0)), 0.0f, 1e-3);
    EXPECT_FALSE(anim->GetBool("working"));  // still on its way
}

TEST_F(CharacterTest, WalkOnTheNavigationMeshArrivesFacingTheSpotAndStopsTheAgent) {
    load("runner", "AutoMove", {}, {}, true);
    NavMeshAgent* agent = h->first<NavMeshAgent>();
    ASSERT_EQ(pc->navmeshAgent.get(), agent);
    pc->PlayerControlDeActive();
    GameObject* spot = h->scene().createObject("Spot");
    h->scene().makeLive(spot);
    spot->transform.setPosition({6, 0, 0});
    spot->transform.setEulerAngles({0, 180, 0});
    pc->PlayerSetDestination(&spot->transform);
    EXPECT_FALSE(agent->isStopped);

    // On the way the body turns to where the agent heads: +x, yaw 90.
    h->stepSeconds(1);
    EXPECT_GT(glm::length(agent->velocity()), 1.0f);
    EXPECT_NEAR(yawOf(body), 90.0f, 2.0f);
    EXPECT_EQ(anim->GetFloat("y"), 1.0f);
    int frames = 0;
    while (!anim->GetBool("working") && frames++ < 600) h->step();
    EXPECT_LT(glm::distance(rootT->position(), spot->transform.position()), 0.1f + 1e-4f);
    EXPECT_LT(Motion::Angle(body->rotation(), spot->transform.rotation()), 0.01f);
    EXPECT_TRUE(agent->isStopped);
    EXPECT_EQ(anim->GetFloat("y"), 0.0f);
}

TEST_F(CharacterTest, ScalePulsePeaksAt1Point2AndEndsAtOne) {
    load("runner", "AutoMove");
    pc->CharacterScaling();
    float peak = 0.0f;
    int frames = 0;
    while (pc->runningSequences() > 0 && frames++ < 120) {
        h->step();
        peak = std::max(peak, body->localScale().x);
    }
    EXPECT_NEAR(peak, 1.2f, 0.005f);
    EXPECT_NEAR(frames / 60.0f, 3.1415927f / 5.0f, 2.0f / 60.0f);  // about 0.63 s
    EXPECT_EQ(body->localScale(), glm::vec3(1.0f));
}

TEST_F(CharacterTest, UpgradeTextRisesFromTwoUnitsAboveTheBody) {
    load("runner", "AutoMove");
    body->setPosition({1, 0, 4});
    pc->UpgradeTextSpawn("+Speed");
    GameObject* text = h->find("/UpgradeText");
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(glm::length(text->transform.position() - glm::vec3(1, 2, 4)), 0.0f, 1e-5);
    EXPECT_EQ(text->GetComponent<Text3D>()->PointText->text, "+Speed");
}

// ---------------------------------------------------------------------------------------------------------
// The two motion rules

TEST(Motion, MoveTowardsLandsWithinTheStepAndRotateTowardsIsBounded) {
    EXPECT_EQ(Motion::MoveTowards({0, 0, 0}, {3, 4, 0}, 1), glm::vec3(0.6f, 0.8f, 0));
    EXPECT_EQ(Motion::MoveTowards({0, 0, 0}, {3, 4, 0}, 5), glm::vec3(3, 4, 0));
    EXPECT_EQ(Motion::MoveTowards({1, 1, 1}, {1, 1, 1}, 0), glm::vec3(1, 1, 1));
    EXPECT_EQ(Motion::MoveTowards({0, 0, 0}, {3, 4, 0}, -1), glm::vec3(0, 0, 0));

    glm::quat from = quatFromEuler({0, 0, 0}), to = quatFromEuler({0, 90, 0});
    EXPECT_NEAR(Motion::Angle(from, to), 90.0f, 1e-3);
    EXPECT_NEAR(Motion::Angle(Motion::RotateTowards(from, to, 30), from), 30.0f, 1e-3);
    EXPECT_EQ(Motion::RotateTowards(from, to, 90.5f), to);
    EXPECT_EQ(Motion::RotateTowards(to, -to, 1), -to);  // the same rotation: taken as it is
    // The shorter way round: from yaw 350 to yaw 10 passes through 0.
    glm::quat mid = Motion::RotateTowards(quatFromEuler({0, 350, 0}), quatFromEuler({0, 10, 0}), 10);
    EXPECT_LT(Motion::Angle(mid, from), 1e-2);
    EXPECT_NEAR(Motion::YawOf({-1, 0, 0}), 270.0f, 1e-3);
    EXPECT_EQ(Motion::YawOf({0, 0.000001f, 0}), 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// The animator the character poses with

TEST(AnimatorPose, ParametersDriveTheModelsParts) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Guy", "components": [{"type": "Animator"}], "children": [
        {"name": "Model", "children": [{"name": "Body"}, {"name": "LegL"}, {"name": "LegR"}, {"name": "ArmL"}, {"name": "ArmR"}]}]}]})"));
    Animator* a = h.first<Animator>();
    Transform& legL = h.at("/Guy/Model/LegL").transform;
    Transform& armL = h.at("/Guy/Model/ArmL").transform;
    EXPECT_EQ(a->GetFloat("x"), 0.0f);
    EXPECT_FALSE(a->GetBool("carrying"));
    EXPECT_EQ(h.field("Animator", "y"), 0.0);  // parameters are fields by their own names

    h.step(30);
    float idleSwing = Motion::Angle(legL.localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_LT(idleSwing, 0.01f);
    a->SetFloat("y", 1.0f);
    float widest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        h.step();
        widest = std::max(widest, Motion::Angle(legL.localRotation(), glm::quat(1, 0, 0, 0)));
    }
    EXPECT_GT(widest, 25.0f);  // a full run swings the legs

    a->SetBool("carrying", true);
    h.step(60);
    EXPECT_NEAR(a->carryWeight(), 1.0f, 1e-3);
    EXPECT_NEAR(Motion::Angle(armL.localRotation(), glm::quat(1, 0, 0, 0)), 50.0f, 0.5f);  // held back

    // Speed 0 freezes the cycle.
    a->speed = 0.0f;
    h.step();
    glm::quat frozen = legL.localRotation();
    h.step(10);
    EXPECT_LT(Motion::Angle(legL.localRotation(), frozen), 1e-3f);
}

}  // namespace
