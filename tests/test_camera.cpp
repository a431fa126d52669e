// The virtual-camera rig, headless: which camera is live, how the main camera blends to it, and how a
// virtual camera follows and looks at its targets.
#include <gtest/gtest.h>

#include "test_held.h"

#include "app/Harness.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/VirtualCamera.h"

namespace {

// Two cameras 10 units apart on x with different lenses, and the main camera with its brain.
const char* kRig = R"({"objects": [
    {"name": "Main", "components": [{"type": "Camera"}, {"type": "CameraBrain", "defaultBlendStyle": "Linear",
                                                          "defaultBlendTime": 2.0}]},
    {"name": "HoleCam", "position": [0, 10, 0], "components": [{"type": "VirtualCamera", "priority": 10,
                                                                  "fieldOfView": 40}]},
    {"name": "CharacterCam", "position": [10, 10, 0], "components": [{"type": "VirtualCamera", "priority": 1,
                                                                         "fieldOfView": 60}]},
    {"name": "Target", "position": [3, 0, 5]}]})";

struct CameraRigTest : ::testing::Test {
    Harness h;
    void SetUp() override { ASSERT_TRUE(h.loadSceneJson(kRig)); }
    VirtualCamera* cam(const std::string& name) { return h.find("/" + name)->GetComponent<VirtualCamera>(); }
    CameraBrain* brain() { return h.at("/Main").GetComponent<CameraBrain>(); }
    glm::vec3 mainPosition() { return h.at("/Main").transform.position(); }
    float mainFov() { return h.at("/Main").GetComponent<Camera>()->fieldOfView; }
    // The hole camera set to follow and look at the target from 8 up and 6 back.
    VirtualCamera* following(Held<Transform>& target) {
        VirtualCamera* c = cam("HoleCam");
        GameObject* followed = h.find("/Target");
        target = followed ? &followed->transform : nullptr;
        c->follow = target;
        c->lookAt = target;
        c->followOffset = {0, 8, -6};
        return c;
    }
};

TEST_F(CameraRigTest, HighestPriorityIsLiveAndATieGoesToTheOneRaisedLast) {
    h.step();
    EXPECT_EQ(liveCameraName(h.scene()), "HoleCam");
    EXPECT_EQ(brain()->liveCamera, "HoleCam");

    struct Case { const char* camera; int priority; const char* live; };
    const Case cases[] = {
        {"CharacterCam", 10, "CharacterCam"},  // a tie: the one raised last wins
        {"HoleCam", 11, "HoleCam"},
        {"HoleCam", 10, "HoleCam"},            // lowered into a tie, but it changed last
        {"CharacterCam", 1, "HoleCam"},
        {"CharacterCam", 50, "CharacterCam"},
        {"CharacterCam", 0, "HoleCam"},
    };
    for (const Case& c : cases) {
        cam(c.camera)->priority = c.priority;
        h.step();
        EXPECT_EQ(liveCameraName(h.scene()), c.live) << c.camera << " -> " << c.priority;
    }

    // A live camera that goes away hands over to the next best one.
    h.at("/HoleCam").SetActive(false);
    h.step();
    EXPECT_EQ(liveCameraName(h.scene()), "CharacterCam");
    EXPECT_EQ(h.get({{"component", "CameraBrain"}, {"field", "liveCamera"}}), "CharacterCam");
}

TEST_F(CameraRigTest, TheFirstLiveCameraIsACutAndAChangeBlendsOverTheDefaultBlend) {
    h.step();
    EXPECT_EQ(mainPosition(), glm::vec3(0, 10, 0));
    EXPECT_FLOAT_EQ(mainFov(), 40.0f);

    cam("CharacterCam")->priority = 20;
    h.stepSeconds(1.0);  // half of the 2 s linear blend
    EXPECT_TRUE(brain()->isBlending());
    EXPECT_NEAR(mainPosition().x, 5.0f, 0.1f);
    EXPECT_NEAR(mainFov(), 50.0f, 0.5f);
    h.stepSeconds(1.05);
    EXPECT_FALSE(brain()->isBlending());
    EXPECT_EQ(mainPosition(), glm::vec3(10, 10, 0));
    EXPECT_FLOAT_EQ(mainFov(), 60.0f);
}

TEST_F(CameraRigTest, BlendStylesCanChangeAtRunTime) {
    h.step();
    struct Case { BlendStyle style; std::vector<float> curve; float xAtHalf; };
    // Each case blends from HoleCam (x 0) to CharacterCam (x 10) or back; xAtHalf is the share covered
    // after half the duration.
    const Case cases[] = {
        {BlendStyle::Cut, {}, 1.0f},
        {BlendStyle::EaseInOut, {}, 0.5f},
        {BlendStyle::EaseIn, {}, 0.25f},
        {BlendStyle::Custom, {0.0f, 0.9f, 1.0f}, 0.9f},
        {BlendStyle::Custom, {}, 0.5f},  // no curve given: a smooth S-curve, symmetric about the middle
    };
    bool toCharacter = true;
    for (const Case& c : cases) {
        brain()->setDefaultBlend(c.style, 2.0f);
        brain()->customBlendCurve = c.curve;
        cam("CharacterCam")->priority = toCharacter ? 20 : 0;
        h.stepSeconds(1.0);
        float share = toCharacter ? mainPosition().x / 10.0f : 1.0f - mainPosition().x / 10.0f;
        EXPECT_NEAR(share, c.xAtHalf, 0.03f) << int(c.style);
        h.stepSeconds(1.1);
        EXPECT_NEAR(mainPosition().x, toCharacter ? 10.0f : 0.0f, 1e-4f);
        toCharacter = !toCharacter;
    }
}

TEST_F(CameraRigTest, ABlendInterruptedMidwayStartsFromWhatIsOnScreen) {
    h.step();
    cam("CharacterCam")->priority = 20;
    h.stepSeconds(1.0);
    float x = mainPosition().x;
    ASSERT_NEAR(x, 5.0f, 0.1f);
    cam("CharacterCam")->priority = 0;  // back to the hole camera before arriving
    h.step();
    EXPECT_NEAR(mainPosition().x, x, 0.1f);  // no jump
    h.stepSeconds(2.1);
    EXPECT_NEAR(mainPosition().x, 0.0f, 1e-4f);
}

TEST_F(CameraRigTest, AVirtualCameraFollowsItsTargetWithAnOffsetAndLooksAtIt) {
    Held<Transform> target("the followed target");
    following(target);
    h.step();
    EXPECT_EQ(mainPosition(), glm::vec3(3, 8, -1));
    glm::vec3 forward = h.at("/Main").transform.forward();
    EXPECT_NEAR(glm::dot(forward, glm::normalize(glm::vec3(0, -8, 6))), 1.0f, 1e-5f);

    target->setPosition({-2, 0, 5});
    h.step();
    EXPECT_EQ(mainPosition(), glm::vec3(-2, 8, -1));
}

// A damped camera that follows what it looks at trails it without turning: a character walking or turning
// pans the view, it never swings it (a site on the left stays on the left).
TEST_F(CameraRigTest, ADampedFollowCameraKeepsItsDirectionWhileItCatchesUp) {
    Held<Transform> target("the followed target");
    following(target)->followDamping = 0.2f;
    h.step();
    const glm::vec3 along = glm::normalize(glm::vec3(0, -8, 6));
    for (glm::vec3 to : {glm::vec3(9, 0, 5), glm::vec3(9, 0, 12), glm::vec3(-4, 0, -3)}) {
        target->setPosition(to);
        for (int f = 0; f < 30; ++f) {
            h.step();
            ASSERT_NEAR(glm::dot(h.at("/HoleCam").transform.forward(), along), 1.0f, 1e-5f) << "frame " << f;
        }
    }
    EXPECT_LT(glm::distance(h.at("/HoleCam").transform.position(), glm::vec3(-4, 8, -9)), 0.2f);
}

TEST(CameraMath, APointOnTheRightOfTheViewLandsOnTheRightOfTheScreen) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Main", "components": [{"type": "Camera"}]}]})"));
    Camera* c = mainCamera(h.scene());
    ASSERT_NE(c, nullptr);
    glm::vec2 screen(540, 960);
    glm::vec3 centre = c->worldToScreenPoint({0, 0, 10}, screen);
    glm::vec3 right = c->worldToScreenPoint({2, 0, 10}, screen);
    glm::vec3 up = c->worldToScreenPoint({0, 2, 10}, screen);
    EXPECT_NEAR(centre.x, 270.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 480.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-4f);
    EXPECT_GT(right.x, centre.x);
    EXPECT_GT(up.y, centre.y);
}

}  // namespace

// A follow camera confined to a platform: wherever the target stands, little of the screen shows what lies
// beyond the platform, the target stays in the screen's safe middle, and a tall thing on the target keeps
// its top under frameTop.
TEST(CameraConfine, TheViewStaysOverThePlatformAndKeepsTheTargetAndItsHeightInView) {
    Harness h;
    h.engine.screen = {1080, 1920};
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Target", "position": [0, -14, 0]},
        {"name": "Cam", "components": [{"type": "VirtualCamera", "follow": {"ref": "Target"}, "lookAt": {"ref": "Target"},
            "followOffset": [0, 12.2, -8.6], "fieldOfView": 62, "confine": true, "confineMin": [-28, -24],
            "confineMax": [28, 13], "confineGroundY": -14, "confineOverflow": 0.1, "frameTop": 0.6}]}]})"));
    GameObject* target = h.find("/Target");
    VirtualCamera* cam = h.at("/Cam").GetComponent<VirtualCamera>();
    const float aspect = 1080.0f / 1920.0f;
    // Share of a grid of screen points whose ray meets the ground outside the platform (or the sky), and
    // where the target and a point `height` above it land on the screen (-1..1).
    auto look = [&](glm::vec3 at, float height, float& offShare, glm::vec2& targetNdc, float& topNdc) {
        target->transform.setPosition(at);
        cam->frameHeight = height;
        cam->updatePose(0.0f, true);
        Transform& t = cam->transform();
        const float tanHalf = std::tan(glm::radians(cam->fieldOfView) * 0.5f);
        int off = 0, all = 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 16; ++j) {
                glm::vec3 d = t.rotation() * glm::vec3((-1 + (i + 0.5f) / 4.5f) * tanHalf * aspect,
                                                       (-1 + (j + 0.5f) / 8.0f) * tanHalf, 1.0f);
                ++all;
                if (d.y >= 0) { ++off; continue; }
                glm::vec3 p = t.position() + d * ((-14.0f - t.position().y) / d.y);
                if (p.x < -28 || p.x > 28 || p.z < -24 || p.z > 13) ++off;
            }
        offShare = float(off) / float(all);
        auto ndc = [&](glm::vec3 w) {
            glm::vec3 v = glm::inverse(t.rotation()) * (w - t.position());
            return glm::vec2(v.x / (v.z * tanHalf * aspect), v.y / (v.z * tanHalf));
        };
        targetNdc = ndc(at);
        topNdc = ndc(at + glm::vec3(0, height, 0)).y;
    };
    struct Case { const char* where; glm::vec3 at; float height; float maxOff; };
    const Case cases[] = {
        {"the middle", {0, -14, -5}, 0, 0.0f},
        {"the front left corner", {-27.5f, -14, -23.5f}, 0, 0.3f},  // in a corner too
        {"the right edge", {27.5f, -14, -5}, 0, 0.12f},
        {"the back right corner", {27.5f, -14, 12.5f}, 0, 0.3f},  // the target wins over the ground here
        {"the middle with a tall stack", {0, -14, -5}, 6, 0.0f},
        {"the back edge with a tall stack", {0, -14, 12.5f}, 6, 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        float offShare, topNdc;
        glm::vec2 at;
        look(c.at, c.height, offShare, at, topNdc);
        EXPECT_LE(offShare, c.maxOff + 1e-4f);
        EXPECT_LE(std::abs(at.x), 0.81f);
        EXPECT_GE(at.y, -0.71f);
        EXPECT_LE(at.y, 0.61f);
        if (c.height > 0) {
            EXPECT_LE(topNdc, 0.61f) << "the stack's top under the top bar";
        }
    }
    // In the middle the camera sits on its offset, the target in the screen's centre.
    float offShare, topNdc;
    glm::vec2 at;
    look({0, -14, -5}, 0, offShare, at, topNdc);
    EXPECT_NEAR(glm::distance(cam->transform().position(), glm::vec3(0, -1.8f, -13.6f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(at), 0.0f, 1e-3f);
}

// A follow camera that holds a second thing in view (the next site as a phase opens): one already in view
// leaves the plain follow; one off to the side or far ahead brings the camera between the two, backed off no
// farther than it may, with both inside the keep rows and columns; half the weight eases half way.
TEST(CameraAlsoShown, BothInViewWithTheLeastBackOffAndTheWeightEasesBetween) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Target", "position": [0, -14, 0]},
        {"name": "Cam", "components": [{"type": "VirtualCamera", "follow": {"ref": "Target"}, "lookAt": {"ref": "Target"},
            "followOffset": [0, 12.2, -8.6], "fieldOfView": 62}]}]})"));
    VirtualCamera* cam = h.at("/Cam").GetComponent<VirtualCamera>();
    const float aspect = 540.0f / 960.0f;
    const glm::vec3 at(0, -14, 0), offset(0, 12.2f, -8.6f);
    // Where a point lands on the screen (-1..1) seen from anchor + offset, looking at the anchor.
    auto ndc = [&](glm::vec3 anchor, glm::vec3 off, glm::vec3 w) {
        glm::vec3 eye = anchor + off, f = glm::normalize(-off);
        glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), f)), up = glm::cross(f, right);
        glm::vec3 d = w - eye;
        const float tanHalf = std::tan(glm::radians(62.0f) * 0.5f), z = glm::dot(d, f);
        return glm::vec2(glm::dot(d, right) / (z * tanHalf * aspect), glm::dot(d, up) / (z * tanHalf));
    };
    cam->alsoShowRadius = 2.4f;
    cam->alsoShowHeight = 3.4f;
    cam->alsoShowMaxBackOff = 1.6f;
    struct Case { const char* what; glm::vec3 site; bool moves; };
    const Case cases[] = {
        {"just ahead: already in view", {1, -14, 2.5f}, false},
        {"off to the right", {6, -14, -2}, true},
        {"far ahead", {0, -14, 17}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cam->alsoShow = c.site;
        cam->alsoShowWeight = 1.0f;
        glm::vec3 anchor = at, off = offset;
        cam->frameAlsoShown(anchor, off, aspect);
        if (!c.moves) {
            EXPECT_EQ(anchor, at);
            EXPECT_EQ(off, offset);
            continue;
        }
        const float backOff = glm::length(off) / glm::length(offset);
        EXPECT_GE(backOff, 1.0f);
        EXPECT_LE(backOff, 1.6f + 1e-4f);
        for (glm::vec3 p : {at, c.site, c.site + glm::vec3(2.4f, 0, 0), c.site - glm::vec3(2.4f, 0, 0), c.site + glm::vec3(0, 3.4f, 0)}) {
            glm::vec2 s = ndc(anchor, off, p);
            EXPECT_LE(std::abs(s.x), cam->keepSide + 1e-3f);
            EXPECT_LE(s.y, cam->keepTop + 1e-3f);
            EXPECT_GE(s.y, -cam->keepBottom - 1e-3f);
        }
        // Any nearer and something would be out of the keep rows and columns.
        if (backOff > 1.03f) {
            bool allIn = true;
            for (glm::vec3 p : {at, at + glm::vec3(0, 1, 0), c.site + glm::vec3(2.4f, 0, 0), c.site - glm::vec3(2.4f, 0, 0),
                                c.site + glm::vec3(0, 0, 2.4f), c.site - glm::vec3(0, 0, 2.4f), c.site + glm::vec3(0, 3.4f, 0)}) {
                glm::vec2 s = ndc(anchor, off * 0.97f, p);
                allIn = allIn && std::abs(s.x) <= cam->keepSide && s.y <= cam->keepTop && s.y >= -cam->keepBottom;
            }
            EXPECT_FALSE(allIn);
        }

        // Half the weight: half way across, and part of the way back.
        cam->alsoShowWeight = 0.5f;
        glm::vec3 halfAnchor = at, halfOff = offset;
        cam->frameAlsoShown(halfAnchor, halfOff, aspect);
        EXPECT_NEAR(glm::distance(halfAnchor, at), 0.5f * glm::distance(anchor, at), 1e-3f);
        cam->alsoShowWeight = 0.0f;
        glm::vec3 plain = at, plainOff = offset;
        cam->frameAlsoShown(plain, plainOff, aspect);
        EXPECT_EQ(plain, at);
        EXPECT_EQ(plainOff, offset);
    }
}
