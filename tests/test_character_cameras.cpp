// The cameras: fields of view by hole level and by area, tweened on start and on upgrades; the hole
// camera rig's follower.
#include <gtest/gtest.h>

#include "test_held.h"
#include "app/Harness.h"
#include "character/CameraFollower.h"
#include "character/CameraManager.h"
#include "core/Globals.h"
#include "core/ObserverSystem.h"
#include "core/SaveKeys.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"

namespace {

using ObserverSystem::NotificationType;

// A subject that announces itself at its first frame, standing in for the start button.
class Signal : public ObserverSystem::Subject {
public:
    void onFirstFrame() override { OnInit(); }
};

struct CharacterCameras : ::testing::Test {
    Harness h;
    Held<CameraManager> cams{"cams"};
    Held<CameraFollower> follower{"follower"};
    Held<VirtualCamera> holeCam{"holeCam"};
    Held<VirtualCamera> playerCam{"playerCam"};
    Held<Camera> uiCam{"uiCam"};
    Held<Signal> signal{"signal"};

    // `areas` empty area templates in the area manager's list (none: no area manager at all).
    void load(int areas) {
        h.engine.registry.add<Signal>("Signal");
        h.putFile("assets/hole_upgrades.json", R"({"type": "HoleUpgradeSettings",
            "holeRadius": [1, 2, 3, 4, 5], "holeRadiusCost": [0, 1, 2, 3, 4], "holeSpeed": [1], "holeSpeedCost": [0],
            "holeTime": [30], "holeTimeCost": [0]})");
        h.putFile("templates/area.json", R"({"name": "Area"})");
        std::string areaList;
        for (int i = 0; i < areas; ++i) areaList += std::string(i ? ", " : "") + R"({"template": "templates/area.json"})";
        std::string areaManager = areas > 0 ? R"({"name": "Areas", "components": [{"type": "AvailableForPurchase", "saleBuilds": [)" +
                                                  areaList + "]}]},"
                                            : "";
        ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
            {"name": "Hub", "components": [{"type": "ObserverManager"}, {"type": "Signal"}]},)" + areaManager + R"(
            {"name": "Cams", "components": [{"type": "CameraManager", "_holeUpgradeSettings": {"asset": "assets/hole_upgrades.json"},
                "vCamHole": {"ref": "Cams/HoleCam"}, "UICamHole": {"ref": "Cams/UICam"}, "fovHoleFirst": 40, "fovHoleLast": 80,
                "vCamPlayer": {"ref": "Cams/PlayerCam"}, "fovPlayerFirst": 50, "fovPlayerLast": 70}],
             "children": [{"name": "HoleCam", "components": [{"type": "VirtualCamera"}]},
                          {"name": "UICam", "components": [{"type": "Camera"}]},
                          {"name": "PlayerCam", "components": [{"type": "VirtualCamera"}]}]},
            {"name": "Rig", "position": [0, 10, -8], "components": [{"type": "CameraFollower", "targetFollow": {"ref": "Hole"},
                "firstPoint": {"ref": "First"}, "lastPoint": {"ref": "Last"}, "currentPoint": {"ref": "Current"}}]},
            {"name": "First", "position": [0, 2, 0]},
            {"name": "Last", "position": [0, 6, 8]},
            {"name": "Current"},
            {"name": "Hole"}]})"));
        cams = h.first<CameraManager>();
        follower = h.first<CameraFollower>();
        holeCam = h.at("/Cams/HoleCam").GetComponent<VirtualCamera>();
        playerCam = h.at("/Cams/PlayerCam").GetComponent<VirtualCamera>();
        uiCam = h.at("/Cams/UICam").GetComponent<Camera>();
        signal = h.first<Signal>();
        h.step(2);  // first frames, then the observers' one-frame attachment
    }
};

TEST(CharacterCameraFov, FractionOfTheLevelClampedAndFirstWithFewerThanTwoLevels) {
    struct Case { int level, count; float fov; };
    const Case cases[] = {
        {0, 5, 40}, {2, 5, 60}, {4, 5, 80}, {7, 5, 80}, {-1, 5, 40},  // beyond the table clamps
        {1, 2, 80}, {0, 1, 40}, {3, 1, 40}, {0, 0, 40},               // one level: nothing to widen to
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CameraManager::FovOfLevel(c.level, c.count, 40, 80), c.fov) << c.level << "/" << c.count;
}

TEST_F(CharacterCameras, StartWidensBothCamerasFromTheirFirstValues) {
    Prefs::SetInt(SaveKeys::saleLevel, 1);
    load(3);
    Globals::holeLevel = 2;
    signal->Notify(NotificationType::Start);
    EXPECT_FLOAT_EQ(cams->fovHoleCurrent, 60.0f);
    EXPECT_FLOAT_EQ(cams->fovPlayerTarget, 60.0f);  // area 1 of 3
    h.stepSeconds(0.5);
    EXPECT_LT(holeCam->fieldOfView, 50.0f);  // an accelerating ease: under the midpoint half way
    EXPECT_GT(holeCam->fieldOfView, 40.0f);
    EXPECT_EQ(uiCam->fieldOfView, holeCam->fieldOfView);
    h.stepSeconds(0.6);
    EXPECT_FLOAT_EQ(holeCam->fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(uiCam->fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(playerCam->fieldOfView, 60.0f);

    // The next area: from the current value to the new one.
    Prefs::SetInt(SaveKeys::saleLevel, 2);
    cams->PlayerCameraFovSet();
    h.stepSeconds(1.1);
    EXPECT_FLOAT_EQ(playerCam->fieldOfView, 70.0f);
}

TEST_F(CharacterCameras, AtLevelZeroAndWithOneAreaTheFirstValuesStay) {
    Prefs::SetInt(SaveKeys::saleLevel, 3);  // past a one-area list: still the first value
    load(1);
    signal->Notify(NotificationType::Start);
    for (int i = 0; i < 70; ++i) {
        h.step();
        ASSERT_FLOAT_EQ(holeCam->fieldOfView, 40.0f);
        ASSERT_FLOAT_EQ(playerCam->fieldOfView, 50.0f);
    }
}

TEST_F(CharacterCameras, TwoUpgradesWithinASecondRunTwoTweensTheSecondFromTheFirstsTarget) {
    load(0);
    signal->Notify(NotificationType::Start);
    h.stepSeconds(1.1);
    EXPECT_FLOAT_EQ(playerCam->fieldOfView, 50.0f);  // no area manager: the first value
    Globals::holeLevel = 1;
    cams->HoleCameraFovSet();
    EXPECT_FLOAT_EQ(cams->fovHoleCurrent, 50.0f);  // at once, not at the tween's end
    h.stepSeconds(0.3);
    EXPECT_LT(holeCam->fieldOfView, 41.0f);  // on screen: still near 40
    Globals::holeLevel = 2;
    cams->HoleCameraFovSet();
    EXPECT_FLOAT_EQ(cams->fovHoleTarget, 60.0f);
    h.step();
    EXPECT_NEAR(holeCam->fieldOfView, 50.0f, 0.01f);  // the newer tween writes last, from 50
    h.stepSeconds(0.75);                              // the first ends, writing 50, the second goes on
    EXPECT_GT(holeCam->fieldOfView, 50.0f);
    EXPECT_LT(holeCam->fieldOfView, 60.0f);
    h.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(holeCam->fieldOfView, 60.0f);
}

TEST_F(CharacterCameras, FollowerTracksXAndPlacesThePointByTheTargetsZ) {
    load(0);
    Transform& hole = h.at("/Hole").transform;
    Transform& current = h.at("/Current").transform;
    Transform& rig = follower->transform();
    hole.setPosition({3, 0, 4});
    h.step();
    EXPECT_EQ(rig.position(), glm::vec3(0, 10, -8));  // not before the start notification

    signal->Notify(NotificationType::Start);
    signal->Notify(NotificationType::Start);  // a second start does not add a second step
    EXPECT_EQ(CameraFollower::OnUpdate.size(), 1u);
    struct Case { float z; glm::vec3 point; };
    const Case cases[] = {{-1, {0, 2, 0}}, {0, {0, 2, 0}}, {4, {0, 4, 4}}, {8, {0, 6, 8}}, {12, {0, 6, 8}}};
    for (const Case& c : cases) {
        hole.setPosition({3, 0, c.z});
        h.step();
        EXPECT_EQ(rig.position(), glm::vec3(3, 10, -8)) << c.z;
        EXPECT_NEAR(glm::length(current.position() - c.point), 0.0f, 1e-5) << c.z;
    }

    signal->Notify(NotificationType::Win);
    hole.setPosition({-5, 0, 2});
    h.step();
    EXPECT_EQ(rig.position(), glm::vec3(3, 10, -8));
}

}  // namespace
