// The screens around play: the start-up hand-over, the loading panel and its choice of phase, the pulsing
// start element, the swipe hand, the result panels' entrances, pop-up panels, haptics and screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

#include "app/Harness.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/UtilScript.h"
#include "flow/VibratoManager.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

using nlohmann::json;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Each test gets a fresh Harness, so the store, the recorded events and the scene start anew. The
// scenes are JSON written in the tests, and time moves only when a test steps the harness.
struct FlowScreensTest : ::testing::Test {
    Harness h;

    // A failed load prints the report's text. The ASSERT returns from this helper only, so the
    // test body that called it still runs on.
    void load(const std::string& sceneJson) {
        DataReport r;
        ASSERT_TRUE(h.loadSceneJson(sceneJson, &r)) << r.text();
    }
    // A missing object counts as not active, so a false result means either hidden or not in the
    // scene. A hidden parent also makes its children inactive here.
    bool active(const std::string& path) const {
        GameObject* o = h.find(path);
        return o && o->activeInHierarchy();
    }
    // The path must exist: unlike active(), this follows the pointer without a null check.
    glm::vec3 scaleOf(const std::string& path) const { return h.find(path)->transform.localScale(); }
};

TEST_F(FlowScreensTest, StartUpSceneStartsAnalyticsAndLoadsTheMainScene) {
    // The main scene's file has to be in place before the step below, because that single frame
    // already performs the hand-over.
    h.putFile("scenes/MainScene.json", R"({"objects": [{"name": "Town"}]})");
    load(R"({"objects": [{"name": "Startup", "components": [{"type": "Sceeneloadscript"}]}]})");
    h.step();
    EXPECT_EQ(h.scene().name(), "MainScene");
    ASSERT_NE(h.find("/Town"), nullptr);
    json analytics = h.events("analytics");
    ASSERT_EQ(analytics.size(), 1u);
    EXPECT_EQ(analytics[0]["kind"], "initialise");
}

// ---------------------------------------------------------------------------------------------------------
// Loading panel
std::string loadingScene(const std::string& hints) {
    // The hints text is pasted in unquoted, so it must be a complete JSON array such as ["a", "b"]
    // or []. Back gets a colour of its own so that a fade that touched more than alpha would show.
    // Joystick starts hidden and DropTheJunks starts visible, which lets the tests tell being
    // shown from being left alone.
    return R"({"objects": [
        {"name": "Switch", "components": [{"type": "PlatformSwitchManager", "joystickTutorialGO": {"ref": "Joystick"}}]},
        {"name": "Joystick", "active": false},
        {"name": "DropTheJunks", "components": [{"type": "TutorialText"}]},
        {"name": "Loading", "components": [{"type": "LoadingGame", "images": [{"ref": "Loading/Back"}, {"ref": "Loading/Logo"}],
             "loadBar": {"ref": "Loading/Bar"}, "textList": )" + hints + R"(, "loadingText": {"ref": "Loading/Hint"}}],
         "children": [
            {"name": "Back", "components": [{"type": "Image", "color": [0.2, 0.4, 0.6, 1]}]},
            {"name": "Logo", "components": [{"type": "Image"}]},
            {"name": "Bar", "components": [{"type": "Image"}]},
            {"name": "Hint", "components": [{"type": "Text", "text": "designer"}]}]}]})";
}

// Follows one load on a running clock: the second hint after half of 5 s, the end of the bar at 5
// s, then 1 s of fading. The checks sit just before and just after each of these moments.
TEST_F(FlowScreensTest, FirstLoadingScreenRunsFiveSecondsThenShowsTheFirstPlayTutorials) {
    load(loadingScene(R"(["tip one", "tip two", "tip three"])"));
    h.step();
    // The first frame has already cleared the flag that marks the first load of the process. The
    // test of later loads sets it to false by hand to get the short loading time.
    EXPECT_FALSE(Globals::loadingPanelActive);
    EXPECT_FLOAT_EQ(h.field("LoadingGame", "loadTime").get<float>(), 5.0f);
    json hints = {"tip one", "tip two", "tip three"};
    // Accepts any entry of the list, so the test does not depend on which hint was picked.
    auto hintShown = [&] { return std::find(hints.begin(), hints.end(), h.field("LoadingGame", "loadingText.text")) != hints.end(); };
    EXPECT_TRUE(hintShown());
    // The tutorial text handed itself to the switch manager and hid.
    EXPECT_EQ(h.field("PlatformSwitchManager", "dropTheJunksGO.@name"), "DropTheJunks");
    EXPECT_FALSE(active("/DropTheJunks"));

    h.stepSeconds(2.4);
    // 2.4 s of 5 s gives a fill of 0.48. The tolerance of 0.01 stands for 0.05 s, or three frames
    // at 60 a second.
    EXPECT_NEAR(h.field("LoadingGame", "loadBar.fillAmount").get<float>(), 2.4f / 5, 0.01f);
    // Overwrites the label just before half time. Without this a second hint could not be told
    // from the first one still standing, since both come from the same list.
    h.set({{"component", "LoadingGame"}, {"field", "loadingText.text"}}, "read");
    h.stepSeconds(0.2);
    EXPECT_TRUE(hintShown());  // a second hint at half time

    h.stepSeconds(2.3);  // 4.9 s
    EXPECT_LT(h.field("LoadingGame", "loadBar.fillAmount").get<float>(), 1.0f);
    EXPECT_FALSE(active("/Joystick"));
    h.stepSeconds(0.15);
    EXPECT_FLOAT_EQ(h.field("LoadingGame", "loadBar.fillAmount").get<float>(), 1.0f);
    EXPECT_FALSE(h.at("/Loading/Hint").GetComponent<Text>()->enabled());  // the hint label is switched off
    EXPECT_TRUE(active("/Joystick"));
    EXPECT_TRUE(active("/DropTheJunks"));
    EXPECT_EQ(h.store.get(SaveKeys::gameopened), 0);  // the hole phase comes first

    // The panel fades out over 1 s, keeping its images' colours, then hides.
    h.stepSeconds(0.5);
    Image* back = h.at("/Loading/Back").GetComponent<Image>();
    // About 0.55 s have passed since the load ended at 5 s, so alpha should be near 0.45, which is
    // within 0.1 of the expected half.
    EXPECT_NEAR(back->color.a, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(back->color.b, 0.6f);
    EXPECT_TRUE(active("/Loading"));
    h.stepSeconds(0.55);
    EXPECT_FALSE(active("/Loading"));
    // The panel is only hidden, not destroyed, so the image pointer taken earlier can still be
    // read.
    EXPECT_NEAR(back->color.a, 0.0f, 0.05f);
}

// The same sequence on a short clock: 0.5 s of loading with the second hint at 0.25 s, then the 1
// s fade. The stored gameopened value of 1 is what leads to the character phase instead of the
// tutorials.
TEST_F(FlowScreensTest, LaterLoadingScreensTakeHalfASecondAndGoStraightToTheCharacterPhaseOnceTheHolePhaseWasPlayed) {
    Globals::loadingPanelActive = false;  // not the first load of the process
    h.store.set(SaveKeys::gameopened, 1);
    load(loadingScene(R"(["only tip"])"));
    h.step();
    EXPECT_FLOAT_EQ(h.field("LoadingGame", "loadTime").get<float>(), 0.5f);
    EXPECT_EQ(h.field("LoadingGame", "loadingText.text"), "only tip");
    h.set({{"component", "LoadingGame"}, {"field", "loadingText.text"}}, "read");
    h.stepSeconds(0.2);
    // 0.2 s is still before half time, so the marker text must survive. The next check, at 0.3 s,
    // finds it replaced.
    EXPECT_EQ(h.field("LoadingGame", "loadingText.text"), "read");
    h.stepSeconds(0.1);
    EXPECT_EQ(h.field("LoadingGame", "loadingText.text"), "only tip");  // one entry shows twice
    // The phase is chosen when the load ends, not when it starts: at 0.3 s nothing has switched
    // yet, and at 0.55 s it has.
    EXPECT_FALSE(Globals::stackActive);
    h.stepSeconds(0.25);
    EXPECT_TRUE(Globals::stackActive);  // switched to the character phase
    EXPECT_FALSE(active("/Joystick"));
    EXPECT_FALSE(active("/DropTheJunks"));
    h.stepSeconds(1.1);
    EXPECT_FALSE(active("/Loading"));
}

TEST_F(FlowScreensTest, AnEmptyHintListShowsNoHint) {
    load(loadingScene("[]"));
    h.step();
    // 3 s lies past the half time of the 5 s load, so both moments for showing a hint have gone by
    // and the label must still hold its own text.
    h.stepSeconds(3);
    EXPECT_EQ(h.field("LoadingGame", "loadingText.text"), "designer");
    h.stepSeconds(3.5);
    EXPECT_FALSE(active("/Loading"));
}

// ---------------------------------------------------------------------------------------------------------
// Start element and swipe hand
TEST_F(FlowScreensTest, TapToPlayPulsesAboveItsSizeAndRestartsWhenShownAgain) {
    load(R"({"objects": [{"name": "Tap", "scale": [2, 2, 2], "components": [{"type": "TapToPlay", "scaleFactor": 2, "scaleSpeed": 2}]}]})");
    // The resting size is taken during the load, before any frame has run. The pulse is added on
    // top of it.
    EXPECT_EQ(h.field("TapToPlay", "firstSize"), json({2, 2, 2}));
    float peak = 0, low = 10;
    for (int i = 1; i <= 94; ++i) {
        h.step();
        glm::vec3 s = scaleOf("/Tap");
        EXPECT_FLOAT_EQ(s.x, s.y);
        peak = std::max(peak, s.x);
        low = std::min(low, s.x);
        // At 60 frames a second, frame 47 gives an angle of 2 x 47 / 60 = 1.567, just short of pi
        // / 2, so the sine is practically 1 and the scale is 2 + 0.1. Frame 94 gives 3.133, just
        // short of pi, where the sine is almost back at 0.
        if (i == 47) {
            EXPECT_NEAR(s.x, 2.1f, 0.001f);  // sin at its top after pi / 2 / scaleSpeed s
        }
    }
    EXPECT_NEAR(peak, 2.1f, 0.001f);
    EXPECT_GE(low, 2.0f);
    EXPECT_NEAR(scaleOf("/Tap").x, 2.0f, 0.002f);  // back after pi / scaleSpeed s

    h.stepSeconds(0.5);
    h.at("/Tap").SetActive(false);
    h.step();
    h.at("/Tap").SetActive(true);  // a new pulse from the start: its first step runs at once
    // Expects 2 + 0.1 x sin(0.0333), about 2.0033, with no frame stepped since the object was
    // shown. The tolerance of 0.0005 is tight enough to reject both a plain 2.0 and a pulse that
    // went on from where it was hidden.
    EXPECT_NEAR(scaleOf("/Tap").x, 2.0f + 0.1f * std::sin(2.0f / 60), 0.0005f);
}

TEST_F(FlowScreensTest, SwipeHandSwingsAroundItsParentsCentreAndRocksTheParent) {
    load(R"({"objects": [{"name": "Tutorial", "children": [{"name": "Hand", "position": [30, 50, 0],
        "components": [{"type": "RectTransform"}, {"type": "swipeHand", "moveFactors": 1.5, "moveSpeed": 2, "rotateSpeed": 1}]}]}]})");
    h.step();
    EXPECT_EQ(h.field("swipeHand", "firstPos"), json({30, 50, 0}));
    EXPECT_EQ(h.field("swipeHand", "rect.@name"), "Hand");
    h.step(93);  // 94 frames: a = 2 x 94 / 60, just short of pi
    glm::vec3 p = h.at("/Tutorial/Hand").transform.localPosition();
    // The cosine is almost -1 here, so x is close to -180. The hand's own starting x of 30 plays
    // no part in the swing, while its y of 50 is kept.
    EXPECT_NEAR(p.x, std::cos(2.0f * 94 / 60) * 1.5f * 120, 0.01f);
    EXPECT_FLOAT_EQ(p.y, 50);
    // The parent turned by the sum of cos(b) dt 20 degrees: about 20 sin(b).
    EXPECT_NEAR(h.at("/Tutorial").transform.localEulerAngles().z, 20 * std::sin(94.0f / 60), 0.3f);
}

// ---------------------------------------------------------------------------------------------------------
// Result panels
std::string finishScene(const char* fin, float first, bool hidden) {
    // All three children start at scale 2, a value no entrance ends on, so a part that still reads
    // 2 was never touched. The fin text goes between quotes as it is and must not contain any
    // itself.
    return std::string(R"({"objects": [{"name": "Fail", "active": )") + (hidden ? "false" : "true") +
           R"(, "components": [{"type": "FinishPanel", "fin": ")" + fin + R"(", "firstImageScale": )" + std::to_string(first) +
           R"(, "image1": {"ref": "Fail/Image1"}, "image2": {"ref": "Fail/Image2"}, "BGImage": {"ref": "Fail/BG"}}],
        "children": [{"name": "Image1", "scale": [2, 2, 2], "components": [{"type": "RectTransform"}]},
                     {"name": "Image2", "scale": [2, 2, 2], "components": [{"type": "RectTransform"}]},
                     {"name": "BG", "scale": [2, 2, 2], "components": [{"type": "RectTransform"}]}]}]})";
}

// The panel spends its first second hidden, and the entrance must not use up that time. The image
// then falls from 10 to 0.7, dips by 0.3 to 0.4 and returns to 0.7.
TEST_F(FlowScreensTest, Set1SlamsTheFirstImageInOnceItsScreenShowsAndSettlesAfterADip) {
    load(finishScene("set1", 10, true));
    h.stepSeconds(1);
    h.at("/Fail").SetActive(true);  // the fail screen, 1 s after Fail
    h.step();
    float low = 100, previous = 100;
    bool falling = true, dipping = false;
    double settledAt = 0;
    for (int i = 0; i < 60; ++i) {
        h.step();
        float s = scaleOf("/Fail/Image1").x;
        // The first rise ends the fall for good. Until then a scale of exactly 0.7 is only being
        // passed on the way down and must not count as settled.
        if (falling && s > previous) falling = false;
        if (falling) {
            EXPECT_LE(s, previous);
        }
        // Runs before the flag is set on the next line, so the frame that first reaches 0.7 is
        // left out of the minimum.
        if (dipping) low = std::min(low, s);
        if (s <= 0.7f) dipping = true;  // the last step of the fall may pass below the rest for a frame
        if (!settledAt && !falling && std::fabs(s - 0.7f) < 1e-6f) settledAt = (i + 1) * h.frameTime;
        previous = s;
    }
    EXPECT_NEAR(low, 0.4f, 0.01f);
    EXPECT_FLOAT_EQ(scaleOf("/Fail/Image1").x, 0.7f);
    // 0.25 s of fall plus pi / 10 s of dip is about 0.564 s. The margin of 0.06 s is a little
    // under four frames.
    EXPECT_NEAR(settledAt, 0.25 + kPi / 10, 0.06);
    EXPECT_EQ(scaleOf("/Fail/Image2"), glm::vec3(2));  // only the first image moves
}

// Checks a staggered entrance: the first image moves at once, the second at 0.25 s and the bar at
// 0.75 s. Parts still waiting are held at zero size, the bar only in height, so they stay unseen
// until their turn.
TEST_F(FlowScreensTest, Set2BringsBothImagesInThenOpensTheBar) {
    load(finishScene("set2", 10, false));
    h.step();
    EXPECT_EQ(scaleOf("/Fail/Image2"), glm::vec3(0));
    EXPECT_EQ(scaleOf("/Fail/BG"), glm::vec3(1, 0, 1));
    EXPECT_GT(scaleOf("/Fail/Image1").x, 9);
    h.stepSeconds(0.27);
    EXPECT_GT(scaleOf("/Fail/Image2").x, 8);  // in at 0.25 s
    h.stepSeconds(0.4);
    EXPECT_EQ(scaleOf("/Fail/BG"), glm::vec3(1, 0, 1));  // the bar waits for 0.75 s
    // Now about 0.84 s in, so the bar has been opening for less than a tenth of a second and must
    // be caught part of the way up.
    h.stepSeconds(0.15);
    glm::vec3 bar = scaleOf("/Fail/BG");
    EXPECT_GT(bar.y, 0.1f);
    EXPECT_LT(bar.y, 1.0f);
    EXPECT_FLOAT_EQ(bar.x, 1);
    float high = 0;
    for (int i = 0; i < 60; ++i) {
        h.step();
        high = std::max(high, scaleOf("/Fail/BG").y);
    }
    EXPECT_GE(high, 1.0f);  // opens to full height (its last step may pass it by one step)...
    EXPECT_LE(high, 1.0f + 5 * h.frameTime);  // ...and the bounce tops out at 0.7 + 0.3
    EXPECT_EQ(scaleOf("/Fail/BG"), glm::vec3(1));
    EXPECT_FLOAT_EQ(scaleOf("/Fail/Image2").x, 0.7f);
}

TEST_F(FlowScreensTest, ResultPanelEdgeCases) {
    struct Case { const char* fin; float first; float highest; };
    // The last number is the largest scale the first image may reach during the run. For set3 that
    // is its untouched 2, and for the start at 300 it is the start itself.
    const Case cases[] = {
        {"set3", 10, 2},      // nothing moves
        {"set1", 0.5f, 0.75f}, // a start below the rest skips the slam: only the dip plays
        {"set1", 300, 300},   // a very large start still ends at rest instead of growing for ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fin) + " " + std::to_string(c.first));
        load(finishScene(c.fin, c.first, false));
        float high = 0;
        // 40 s at 60 frames a second, long enough for the start at 300 to come to rest as well.
        for (int i = 0; i < 60 * 40; ++i) {
            h.step();
            high = std::max(high, scaleOf("/Fail/Image1").x);
        }
        EXPECT_LE(high, c.highest + 1e-5f);
        EXPECT_FLOAT_EQ(scaleOf("/Fail/Image1").x, std::string(c.fin) == "set3" ? 2.0f : 0.7f);
        EXPECT_EQ(scaleOf("/Fail/BG"), glm::vec3(2));
    }
}

// Both tweens are bracketed in time: 33 frames, or 0.55 s, must be enough to open, and the close
// must still be running at 0.45 s but finished at 0.55 s.
TEST_F(FlowScreensTest, PanelScalingPopsInOnEveryShowAndHidesWhenTheCloseTweenEnds) {
    load(R"({"objects": [{"name": "Panel", "active": false, "components": [{"type": "PanelScaling"}]}]})");
    h.step();
    GameObject* panel = h.find("/Panel");
    panel->SetActive(true);
    float peak = 0;
    for (int i = 0; i < 33; ++i) {
        h.step();
        float s = scaleOf("/Panel").x;
        if (i == 0) {
            EXPECT_LT(s, 1.0f);
        }
        peak = std::max(peak, s);
    }
    EXPECT_GT(peak, 1.0f);  // elastic
    EXPECT_FLOAT_EQ(scaleOf("/Panel").x, 1.0f);

    EXPECT_TRUE(h.at("/Panel").GetComponent<Component>()->callMethod("PanelClose"));
    h.stepSeconds(0.45);
    EXPECT_TRUE(active("/Panel"));
    h.stepSeconds(0.1);
    EXPECT_FALSE(active("/Panel"));
    EXPECT_FLOAT_EQ(scaleOf("/Panel").x, 0.0f);

    // Shown again before the close tween ends: the close still hides it when it completes.
    panel->SetActive(true);
    h.stepSeconds(0.6);
    panel->GetComponent<Component>()->callMethod("PanelClose");
    h.stepSeconds(0.2);
    panel->SetActive(false);
    panel->SetActive(true);
    // 0.2 s + 0.35 s = 0.55 s since the close was asked for, past its end. Hiding and showing the
    // panel in between does not cancel the close.
    h.stepSeconds(0.35);
    EXPECT_FALSE(active("/Panel"));
}

// ---------------------------------------------------------------------------------------------------------
// Haptics
TEST_F(FlowScreensTest, PulsesAreThrottledPerStrength) {
    // Each case calls the same method twice, gap seconds apart, with frequency as the rest in
    // seconds. A gap of 0.1 s within a rest of 0.2 s gives one pulse, and a gap of 0.3 s gives
    // two.
    struct Case { const char* method; double gap; float frequency; int pulses; int amplitude; };
    const Case cases[] = {
        {"MediumVibration", 0.1, 0.2f, 1, 170},
        {"MediumVibration", 0.3, 0.2f, 2, 170},
        {"LightVibration", 0.0, 0.0f, 1, 85},   // the same frame, even with no rest
        {"HeavyVibration", 0.1, 0.0f, 2, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::to_string(c.gap));
        load(R"({"objects": [{"name": "Haptics", "components": [{"type": "VibratoManager", "frequency": )" +
             std::to_string(c.frequency) + "}]}]}");
        // The recorder lives as long as the harness, so pulses of the previous case would
        // otherwise be counted again.
        h.recorder.clear();
        h.step();
        // Fetched again in each case, because each load replaces the scene the manager belongs to.
        VibratoManager* v = VibratoManager::Instance();
        v->callMethod(c.method);
        h.stepSeconds(c.gap);
        v->callMethod(c.method);
        json pulses = h.events("haptics");
        ASSERT_EQ(int(pulses.size()), c.pulses);
        for (auto& p : pulses) {
            EXPECT_EQ(p["ms"], 70);
            EXPECT_EQ(p["amplitude"], c.amplitude);
        }
    }
}

TEST_F(FlowScreensTest, TripleMediumPulseIsNotThrottledAndAHiddenManagerComesBackReady) {
    load(R"({"objects": [{"name": "Haptics", "components": [{"type": "VibratoManager", "frequency": 5}]}]})");
    h.step();
    VibratoManager* v = VibratoManager::Instance();
    v->MediumVibration();
    v->MediumMultiVibration();
    h.stepSeconds(0.1);
    v->MediumMultiVibration();  // overlaps the first
    h.stepSeconds(1);
    json pulses = h.events("haptics");
    // One single pulse and two triples. The triples start 0.1 s apart and interleave, so entry 0
    // is the single pulse, entries 1, 3 and 5 are the first triple and entries 2, 4 and 6 the
    // second.
    ASSERT_EQ(pulses.size(), 7u);
    double t0 = pulses[1]["time"].get<double>();
    EXPECT_NEAR(pulses[3]["time"].get<double>() - t0, 0.33, 0.02);
    EXPECT_NEAR(pulses[5]["time"].get<double>() - t0, 0.66, 0.03);
    EXPECT_FALSE(v->mediumVibratoActive);  // the triple pulse left the throttle alone

    // Hiding the manager ends its rest; shown again, its pulses are ready.
    h.at("/Haptics").SetActive(false);
    h.at("/Haptics").SetActive(true);
    h.recorder.clear();
    // Only 1.1 s of the 5 s rest have passed, so without the hiding above this pulse would be
    // swallowed.
    v->MediumVibration();
    EXPECT_EQ(h.events("haptics").size(), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// Screenshots
class RecordingRenderer final : public Renderer {
public:
    void render(Scene&) override {}
    bool capture(const std::string&) override { return true; }
    const std::vector<std::string>& requested() const { return pendingCaptures_; }
};

// Pins the clock so that file names can be compared exactly. The clock and the folder are static
// and outlive a test, so TearDown has to reset them. The process id in the directory name keeps
// test processes running at the same time apart.
struct FlowScreenshotTest : ::testing::Test {
    Harness h;  // a 1080 x 1920 screen
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("twofold_flow_ss_" + std::to_string(::getpid()));
    void SetUp() override {
        UtilScript::clock = [] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 123}; };
    }
    void TearDown() override {
        UtilScript::clock = nullptr;
        UtilScript::ssFolder.clear();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(FlowScreenshotTest, NameCarriesTheScreenSizeAndTheLocalTimeToTheMillisecond) {
    EXPECT_EQ(UtilScript::ScreenshotName(1080, 1920, {2024, 3, 5, 14, 7, 9, 123}), "1080x1920_2024-03-05_14-07-09.123.png");
    EXPECT_EQ(UtilScript::ScreenshotName(720, 1280, {1999, 12, 31, 23, 59, 59, 7}), "720x1280_1999-12-31_23-59-59.007.png");
    // With no clock set, now() falls back to the real time, so only its plausible range can be
    // checked.
    UtilScript::clock = nullptr;
    LocalDateTime real = UtilScript::now();
    EXPECT_GE(real.year, 2024);
    EXPECT_LT(real.millisecond, 1000);
}

TEST_F(FlowScreenshotTest, TakeSSAsksTheRendererForTheFileInTheFolderAndReturnsTheBareName) {
    RecordingRenderer renderer;
    h.engine.renderer = &renderer;
    // Neither the folder nor its parent exists yet, so the capture request has to create both.
    UtilScript::ssFolder = (dir / "captures").string();
    EXPECT_EQ(UtilScript::TakeSS(), "1080x1920_2024-03-05_14-07-09.123.png");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "captures"));
    ASSERT_EQ(renderer.requested().size(), 1u);
    EXPECT_EQ(renderer.requested()[0], (dir / "captures").string() + "/1080x1920_2024-03-05_14-07-09.123.png");

    UtilScript::ssFolder.clear();
    EXPECT_EQ(UtilScript::TakeSS(), "1080x1920_2024-03-05_14-07-09.123.png");
    // With no folder set, the request is the bare file name with no separator in front.
    EXPECT_EQ(renderer.requested()[1], "1080x1920_2024-03-05_14-07-09.123.png");

    // A file where the folder should be: nothing can be saved, and the caller is told so.
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next capture is tried.
    std::ofstream(dir / "blocked") << "x";
    UtilScript::ssFolder = (dir / "blocked").string();
    EXPECT_EQ(UtilScript::TakeSS(), "");
    // The failed attempt must not leave a request behind: the count stays at the two earlier ones.
    EXPECT_EQ(renderer.requested().size(), 2u);
    // The renderer is a local of this test and is destroyed before the harness, so the engine must
    // not keep pointing at it. Clearing it also sets up the headless case below.
    h.engine.renderer = nullptr;

    // Headless: no renderer, no capture.
    UtilScript::ssFolder.clear();
    EXPECT_EQ(UtilScript::TakeSS(), "");
}

}  // namespace
