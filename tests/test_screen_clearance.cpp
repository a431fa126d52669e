// A world label that gets out of the way on screen: it fades while it reaches under the top bar, covers
// the character or is cut by the screen's edge, each of its images and texts from its own opacity, and
// comes back once clear. A world text with no rectangle (a board's sign, a floating money text) is measured
// by the text it draws. Labels that keep in view slide instead, clear of the screen's edges, of the
// character and of each other.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "flow/ScreenClearance.h"
#include "hole/Point.h"
#include "platform/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace {

// The camera looks along +z from 10 back; the label is a 2 x 1 world panel at the origin with a text on
// it; the top bar is a 100 px strip across the top of a 540 x 960 screen; the character stands off to
// the left. A banner on the screen canvas hangs above the middle.
const char* kScene = R"({"objects": [
    {"name": "Main", "position": [0, 0, -10], "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Character", "position": [-4, -3, 0]},
    {"name": "Label", "scale": [0.01, 0.01, 0.01], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "Image", "color": [1, 1, 1, 0.8]},
        {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "character": {"ref": "Character"},
         "characterHeight": 2, "characterRadius": 0.5, "fadedAlpha": 0.25, "fadeSeconds": 0.2}],
     "children": [{"name": "Count", "components": [{"type": "RectTransform", "sizeDelta": [100, 50]},
        {"type": "Text", "text": "3", "color": [0, 0, 0, 1]}]},
        {"name": "Bar", "components": [{"type": "RectTransform", "sizeDelta": [100, 20]},
        {"type": "Slider", "backgroundColor": [0, 0, 0, 0.5], "fillColor": [0, 1, 0, 1]}]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
            "pivot": [0.5, 1], "sizeDelta": [0, 200]}, {"type": "Image"}]},
        {"name": "Banner", "components": [{"type": "RectTransform", "anchoredPosition": [0, 600], "sizeDelta": [200, 100]},
            {"type": "Image"}, {"type": "ScreenClearance", "character": {"ref": "Character"}, "characterHeight": 2,
            "fadeSeconds": 0.2}]}]}]})";

HarnessOptions portrait() {
    HarnessOptions o;
    o.screen = {540, 960};
    return o;
}

// Where a 200 x 100 world panel shows now, in pixels (lo.x, lo.y, hi.x, hi.y, y up).
glm::vec4 panelBox(Harness& h, GameObject* panel, glm::vec2 screen = {540, 960}) {
    Camera* cam = mainCamera(h.scene());
    glm::vec2 lo(1e9f), hi(-1e9f);
    const glm::mat4& m = panel->transform.localToWorld();
    for (glm::vec2 c : {glm::vec2(-100, -50), glm::vec2(100, -50), glm::vec2(100, 50), glm::vec2(-100, 50)}) {
        glm::vec2 p(cam->worldToScreenPoint(glm::vec3(m * glm::vec4(c, 0, 1)), screen));
        lo = glm::min(lo, p), hi = glm::max(hi, p);
    }
    return glm::vec4(lo, hi);
}

bool apart(glm::vec4 a, glm::vec4 b) { return a.z <= b.x || b.z <= a.x || a.w <= b.y || b.w <= a.y; }

// Where the character (1 wide, 2 tall from its feet) shows now, in pixels, as kScene's labels measure it.
glm::vec4 characterBox(Harness& h, GameObject* character, glm::vec2 screen = {540, 960}) {
    Camera* cam = mainCamera(h.scene());
    const glm::vec3 feet = character->transform.position();
    const glm::vec2 a(cam->worldToScreenPoint(feet - glm::vec3(0.5f, 0, 0), screen));
    const glm::vec2 b(cam->worldToScreenPoint(feet + glm::vec3(0.5f, 2, 0), screen));
    return glm::vec4(glm::min(a, b), glm::max(a, b));
}

TEST(ScreenClearance, ALabelFadesUnderTheTopBarAndOverTheCharacterAndComesBack) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kScene));
    h.step(2);
    auto* clear = h.first<ScreenClearance>();
    Image* panel = h.at("/Label").GetComponent<Image>();
    Text* count = h.at("/Label/Count").GetComponent<Text>();
    GameObject* label = h.find("/Label");
    GameObject* character = h.find("/Character");
    ASSERT_TRUE(clear && panel && count);
    auto expectShown = [&](float alpha, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_NEAR(clear->alpha(), alpha, 1e-4f);
        EXPECT_NEAR(panel->color.a, 0.8f * alpha, 1e-4f);
        EXPECT_NEAR(count->color.a, alpha, 1e-4f);
    };
    expectShown(1.0f, "in the middle of the screen, clear of everything");

    // Up to where the top bar begins (y 4.56 of the 5.77 half-height seen at that distance).
    label->transform.setPosition({0, 4.9f, 0});
    h.step();
    EXPECT_LT(clear->alpha(), 1.0f) << "it starts to fade at once";
    EXPECT_GT(clear->alpha(), 0.25f) << "and takes its time";
    h.stepSeconds(0.25);
    expectShown(0.25f, "under the top bar");

    label->transform.setPosition({0, 0, 0});
    h.stepSeconds(0.25);
    expectShown(1.0f, "back below the bar");

    // The character walks behind the label: it shows through the gap the label leaves.
    character->transform.setPosition({0, -1, 2});
    h.stepSeconds(0.25);
    expectShown(0.25f, "over the character");
    character->transform.setPosition({-4, -3, 0});
    h.stepSeconds(0.25);
    expectShown(1.0f, "the character gone");

    // The screen's sides are 3.25 out at the label's distance and its bottom 5.77 down; the panel is 2 wide
    // and 1 tall: cut by a side or the bottom it fades (half a chip reads wrong), and comes back once it is
    // whole again.
    const struct { float x, y; float alpha; const char* where; } sides[] = {
        {2.1f, 0, 1.0f, "whole, near the right edge"}, {2.4f, 0, 0.25f, "cut by the right edge"},
        {0, 0, 1.0f, "whole again"}, {-2.1f, 0, 1.0f, "whole, near the left edge"},
        {-2.4f, 0, 0.25f, "cut by the left edge"}, {-0.5f, 0, 1.0f, "back"},
        {0, -5.1f, 1.0f, "whole, near the bottom"}, {0, -5.5f, 0.25f, "cut by the bottom"}, {0, 0, 1.0f, "up again"},
    };
    for (const auto& side : sides) {
        label->transform.setPosition({side.x, side.y, 0});
        h.stepSeconds(0.25);
        expectShown(side.alpha, side.where);
    }

    // A banner on the screen (the stack-full notice) fades too while the character is under it.
    Image* banner = h.at("/Canvas/Banner").GetComponent<Image>();
    EXPECT_NEAR(banner->color.a, 1.0f, 1e-4f);
    character->transform.setPosition({0, 2.8f, 0});
    h.stepSeconds(0.25);
    EXPECT_NEAR(banner->color.a, 0.3f, 1e-4f) << "over the character";
    EXPECT_NEAR(clear->alpha(), 1.0f, 1e-4f) << "the world label is clear of it";
}

// A label that keepsInView stays solid and slides instead: in from the screen's side and bottom, down from
// under the top bar, up over the character's head; out of view when what it names is far off the screen;
// back at its own place once clear.
TEST(ScreenClearance, ALabelThatKeepsInViewSlidesClearAndStaysSolid) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kScene));
    auto* clear = h.first<ScreenClearance>();
    ASSERT_TRUE(clear);
    clear->keepsInView = true;
    clear->margin = 6;
    h.step(2);
    GameObject* label = h.find("/Label");
    GameObject* character = h.find("/Character");
    Image* panel = label->GetComponent<Image>();
    // Where the label's panel shows now, in pixels.
    auto box = [&] {
        Camera* cam = mainCamera(h.scene());
        glm::vec2 lo(1e9f), hi(-1e9f);
        const glm::mat4& m = label->transform.localToWorld();
        for (glm::vec2 c : {glm::vec2(-100, -50), glm::vec2(100, -50), glm::vec2(100, 50), glm::vec2(-100, 50)}) {
            glm::vec2 p(cam->worldToScreenPoint(glm::vec3(m * glm::vec4(c, 0, 1)), {540, 960}));
            lo = glm::min(lo, p), hi = glm::max(hi, p);
        }
        return glm::vec4(lo, hi);
    };
    const float barBottom = 960 - 200 * 0.5f;  // the 200-unit bar on a 1080-wide canvas shown 540 wide
    struct Case { glm::vec3 at; glm::vec3 character; bool shown; const char* where; };
    const Case cases[] = {
        {{0, 0, 0}, {-4, -3, 0}, true, "in the middle, clear of everything"},
        {{2.4f, 0, 0}, {-4, -3, 0}, true, "half over the right edge"},
        {{-2.6f, 0, 0}, {-4, -3, 0}, true, "half over the left edge"},
        {{0, -5.5f, 0}, {-4, -3, 0}, true, "half under the bottom"},
        {{0, 4.9f, 0}, {-4, -3, 0}, true, "under the top bar"},
        {{0, 0, 0}, {0, -1, 2}, true, "the character walks behind it"},
        {{9, 0, 0}, {-4, -3, 0}, false, "far off to the right: out of view"},
        {{0, 0, 0}, {-4, -3, 0}, true, "back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        label->transform.setPosition(c.at);
        character->transform.setPosition(c.character);
        h.stepSeconds(0.6);
        if (!c.shown) {
            EXPECT_NEAR(clear->alpha(), 0.0f, 1e-4f);
            const Slider* bar = h.at("/Label/Bar").GetComponent<Slider>();
            EXPECT_NEAR(bar->backgroundColor.a + bar->fillColor.a, 0.0f, 1e-4f) << "its bar fades out with it";
            EXPECT_NEAR(label->transform.position().x, c.at.x, 1e-3f) << "faded out, it waits at its own place";
            continue;
        }
        EXPECT_NEAR(clear->alpha(), 1.0f, 1e-4f) << "solid";
        EXPECT_NEAR(panel->color.a, 0.8f, 1e-4f);
        glm::vec4 b = box();
        EXPECT_GE(b.x, 5.0f);
        EXPECT_LE(b.z, 535.0f);
        EXPECT_GE(b.y, 5.0f);
        EXPECT_LE(b.w, barBottom - 5.0f);
        if (glm::length(c.at) == 0 && c.character.z == 0) {
            EXPECT_NEAR(label->transform.position().x, 0.0f, 1e-3f) << "at its own place";
            EXPECT_NEAR(label->transform.position().y, 0.0f, 1e-3f);
        }
    }
    // Over the character it went above its head: the head (2 up from -1) shows under the panel's bottom.
    label->transform.setPosition({0, 0, 0});
    character->transform.setPosition({0, -1, 2});
    h.stepSeconds(0.6);
    Camera* cam = mainCamera(h.scene());
    const float head = cam->worldToScreenPoint(glm::vec3(0, 1, 2), {540, 960}).y;
    EXPECT_GE(box().y, head) << "the panel sits over the character's head";
}

// The character walking under a label that keeps in view is never hidden by it, not for a frame: the label
// steps over its head at once, and eases back only where the way back does not cross it.
TEST(ScreenClearance, ALabelNeverStandsOverTheCharacterOnItsWayUpOrBack) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kScene));
    auto* clear = h.first<ScreenClearance>();
    ASSERT_TRUE(clear);
    clear->keepsInView = true;
    clear->arrowSize = 0;
    GameObject* label = h.find("/Label");
    GameObject* character = h.find("/Character");
    h.step(2);
    // Across under the label's middle, then down and away below it, a little each frame.
    const glm::vec3 path[] = {{-3, -1.6f, 2}, {3, -1.6f, 2}, {0, -1.6f, 2}, {0, -4.5f, 2}};
    for (int leg = 0; leg + 1 < 4; ++leg)
        for (int f = 0; f <= 60; ++f) {
            SCOPED_TRACE(testing::Message() << "leg " << leg << " frame " << f);
            character->transform.setPosition(glm::mix(path[leg], path[leg + 1], f / 60.0f));
            h.step();
            const glm::vec4 panel = panelBox(h, label);
            ASSERT_TRUE(apart(panel, characterBox(h, character))) << panel.x << "," << panel.y << " " << panel.z << "," << panel.w;
        }
    h.stepSeconds(0.6);
    EXPECT_NEAR(label->transform.position().y, 0.0f, 1e-3f) << "back at its own place";
}

// A label whose site falls far off the screen (the character's camera taking over from the hole's) fades
// out held at the screen's edge; where the character stands at that edge, it stays clear of it in every
// frame of the fade, not hanging over it until it has gone.
TEST(ScreenClearance, ALabelFadingOutOfViewKeepsClearOfTheCharacter) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kScene));
    auto* clear = h.first<ScreenClearance>();
    ASSERT_TRUE(clear);
    clear->keepsInView = true;
    clear->fadedAlpha = 0;
    GameObject* label = h.find("/Label");
    GameObject* character = h.find("/Character");
    h.step(2);
    // The character at the left edge, across the label's height there; the label's place far off left.
    const struct { glm::vec3 character; const char* where; } cases[] = {
        {{-2.7f, -0.8f, 0}, "across the label's middle"},
        {{-2.7f, -1.8f, 0}, "its head under the label's bottom edge"},
        {{-2.7f, 0.2f, 0}, "its feet over the label's top edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        label->transform.setPosition({0, 0, 0});
        character->transform.setPosition({-4, -3, 0});
        h.stepSeconds(0.6);
        ASSERT_NEAR(clear->alpha(), 1.0f, 1e-4f) << "shown in the middle to begin with";
        character->transform.setPosition(c.character);
        label->transform.setPosition({-9, 0, 0});
        int fading = 0;
        for (int f = 0; f < 30; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            h.step();
            if (clear->alpha() <= 0.0f) continue;
            ++fading;
            const glm::vec4 panel = panelBox(h, label);
            ASSERT_TRUE(apart(panel, characterBox(h, character)))
                << panel.x << "," << panel.y << " " << panel.z << "," << panel.w << " alpha " << clear->alpha();
        }
        EXPECT_GT(fading, 3) << "it fades out over a few frames, not at once";
        EXPECT_NEAR(clear->alpha(), 0.0f, 1e-4f) << "out of view";
    }
}

// A tall phone's bottom inset is kept clear from the frame a safe area comes in, and given back once it goes
// off: the label standing half under the screen's bottom sits above whichever is there.
TEST(ScreenClearance, ALabelKeepsAboveTheBottomInsetOfTheSafeAreaThereNow) {
    HarnessOptions o;
    o.screen = {540, 1200};
    Harness h(o);
    ASSERT_TRUE(h.loadSceneJson(kScene));
    auto* clear = h.first<ScreenClearance>();
    ASSERT_TRUE(clear);
    clear->keepsInView = true;
    clear->margin = 6;
    clear->arrowSize = 0;  // its own middle goes off the screen: no arrow taking room under it
    GameObject* label = h.find("/Label");
    label->transform.setPosition({0, -6.0f, 0});  // its bottom 76 px under the screen's
    auto bottom = [&] {
        Camera* cam = mainCamera(h.scene());
        const glm::mat4& m = label->transform.localToWorld();
        float lo = 1e9f;
        for (glm::vec2 c : {glm::vec2(-100, -50), glm::vec2(100, -50)})
            lo = std::min(lo, cam->worldToScreenPoint(glm::vec3(m * glm::vec4(c, 0, 1)), {540, 1200}).y);
        return lo;
    };
    h.stepSeconds(0.3);
    EXPECT_NEAR(bottom(), 6.0f, 0.5f) << "no safe area: the margin above the screen's bottom";
    GameObject* safeObject = h.scene().createObject("Safe", h.find("/Canvas"));
    SafeArea* safe = safeObject->AddComponent<SafeArea>();
    const float inset = safe->insets({540, 1200}).y;
    ASSERT_GT(inset, 10.0f);
    h.stepSeconds(0.3);
    EXPECT_NEAR(bottom(), inset + 6.0f, 0.5f) << "the safe area made while playing";
    safe->setEnabled(false);
    h.stepSeconds(0.3);
    EXPECT_NEAR(bottom(), 6.0f, 0.5f) << "the safe area switched off";
    safe->setEnabled(true);
    h.stepSeconds(0.3);
    EXPECT_NEAR(bottom(), inset + 6.0f, 0.5f) << "and on again";
}

// The same camera and bar; a board's sign in one-unit letters, and two money texts that fade out over
// about six seconds on their own, one of them to be moved under the bar, the other left in the open.
const char* kTexts = R"({"objects": [
    {"name": "Main", "position": [0, 0, -10], "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Character", "position": [-4, -3, 0]},
    {"name": "Sign", "components": [{"type": "TextMesh", "text": "GO", "characterSize": 1},
        {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "character": {"ref": "Character"},
         "characterHeight": 2, "characterRadius": 0.5, "fadedAlpha": 0.25, "fadeSeconds": 0.2}]},
    {"name": "Money", "position": [2, 0, 0], "components": [
        {"type": "Point", "UpwardSpeed": 0, "SimulationSpeed": 0.25, "pointValue": 5, "PointText": {"ref": "Money/Label"}},
        {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "fadedAlpha": 0.25, "fadeSeconds": 0.2}],
     "children": [{"name": "Label", "components": [{"type": "TextMesh", "faceCamera": true}]}]},
    {"name": "Open", "position": [2, -2, 0], "components": [
        {"type": "Point", "UpwardSpeed": 0, "SimulationSpeed": 0.25, "pointValue": 5, "PointText": {"ref": "Open/Label"}}],
     "children": [{"name": "Label", "components": [{"type": "TextMesh", "faceCamera": true}]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
            "pivot": [0.5, 1], "sizeDelta": [0, 200]}, {"type": "Image"}]}]}]})";

TEST(ScreenClearance, AWorldTextIsMeasuredByItsLettersAndKeepsItsOwnFade) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kTexts));
    h.step(2);
    GameObject* sign = h.find("/Sign");
    TextMesh* letters = sign->GetComponent<TextMesh>();
    auto* signClear = sign->GetComponent<ScreenClearance>();
    ASSERT_TRUE(letters && signClear);
    // The bar begins 4.56 up at the sign's distance: the letters' top reaches it before their middle does.
    struct Case { glm::vec3 at; std::string text; float alpha; const char* where; };
    const Case cases[] = {
        {{0, 0, 0}, "GO", 1.0f, "in the open"},
        {{0, 3.8f, 0}, "GO", 1.0f, "its letters just below the bar"},
        {{0, 4.3f, 0}, "GO", 0.25f, "its middle below the bar, its letters' top under it"},
        {{-1.5f, -2, 0}, "GO", 1.0f, "beside the character"},
        {{-1.5f, -2, 0}, "NEXT LEVEL SIGN", 0.25f, "a longer text beside it reaches over the character"},
        {{2.0f, 1, 0}, "GO", 1.0f, "whole, near the right edge"},
        {{2.8f, 1, 0}, "GO", 0.25f, "its last letter cut by the right edge"},
        {{-2.8f, 1, 0}, "GO", 0.25f, "its first letter cut by the left edge"},
        {{-2.0f, 1, 0}, "GO", 1.0f, "whole, near the left edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        sign->transform.setPosition(c.at);
        letters->text = c.text;
        h.stepSeconds(0.25);
        EXPECT_NEAR(signClear->alpha(), c.alpha, 1e-4f);
        EXPECT_NEAR(letters->color.a, c.alpha, 1e-4f);
    }

    // A money text under the bar is its own fade times the faded opacity, all the way down; back in the
    // open it is its own fade again.
    TextMesh* money = h.at("/Money/Label").GetComponent<TextMesh>();
    TextMesh* open = h.at("/Open/Label").GetComponent<TextMesh>();
    h.at("/Money").transform.setPosition({2, 4.8f, 0});
    h.stepSeconds(0.25);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(open->color.a, 0.95f) << "fading on its own";
        EXPECT_NEAR(money->color.a, 0.25f * open->color.a, 1e-3f);
        h.stepSeconds(0.4);
    }
    h.at("/Money").transform.setPosition({2, 0, 0});
    h.stepSeconds(0.25);
    EXPECT_NEAR(money->color.a, open->color.a, 1e-3f);
    EXPECT_GT(open->color.a, 0.05f) << "still there to be seen";
}

// Two 2 x 1 world panels that keep in view, the second drawn half over the first, under the camera and bar
// of the scenes above; a banner on the screen 300 px above the middle, and a floating money text that fades
// where it is in the way.
const char* kCrowd = R"({"objects": [
    {"name": "Main", "position": [0, 0, -10], "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "First", "scale": [0.01, 0.01, 0.01], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "Image"}, {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "keepsInView": true}]},
    {"name": "Second", "position": [0.6, 0.3, 0], "scale": [0.01, 0.01, 0.01], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "Image"}, {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "keepsInView": true}]},
    {"name": "Money", "position": [-2, -3, 0], "components": [
        {"type": "TextMesh", "text": "5$", "characterSize": 0.5},
        {"type": "ScreenClearance", "keepBelow": [{"ref": "Canvas/Bar"}], "fadedAlpha": 0, "fadeSeconds": 0.2}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
            "pivot": [0.5, 1], "sizeDelta": [0, 200]}, {"type": "Image"}]},
        {"name": "Banner", "active": false, "components": [{"type": "RectTransform", "anchoredPosition": [0, 600],
            "sizeDelta": [760, 150]}, {"type": "Image"}, {"type": "ScreenClearance", "fadedAlpha": 0}]}]}]})";


// Two labels that meet: the later one steps the shortest way clear and both stay solid, whole and apart, the
// first at its own place; held at the screen's edge, the later one slides along it; once there is room again
// it goes back to its own place.
TEST(ScreenClearance, ALaterLabelStepsClearOfAnEarlierOneAndGoesBackOnceThereIsRoom) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kCrowd));
    GameObject* first = h.find("/First");
    GameObject* second = h.find("/Second");
    auto* firstClear = first->GetComponent<ScreenClearance>();
    auto* secondClear = second->GetComponent<ScreenClearance>();
    struct Case { glm::vec3 first, second; const char* where; };
    const Case cases[] = {
        {{0, 0, 0}, {0.6f, 0.3f, 0}, "half over it, in the open"},
        {{0, 0, 0}, {-0.4f, -0.5f, 0}, "over it from below on the left"},
        {{2.6f, 0, 0}, {2.9f, 0.2f, 0}, "both held at the right edge"},
        {{0, -5.5f, 0}, {0.3f, -5.6f, 0}, "both held at the bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        first->transform.setPosition(c.first);
        second->transform.setPosition(c.second);
        h.stepSeconds(0.5);
        const glm::vec4 a = panelBox(h, first), b = panelBox(h, second);
        EXPECT_TRUE(apart(a, b)) << a.x << "," << a.y << " " << a.z << "," << a.w << " / " << b.x << "," << b.y << " "
                                 << b.z << "," << b.w;
        for (const glm::vec4& box : {a, b}) {
            EXPECT_GE(box.x, 5.0f);
            EXPECT_LE(box.z, 535.0f);
            EXPECT_GE(box.y, 5.0f);
            EXPECT_LE(box.w, 860.0f - 5.0f);
        }
        EXPECT_NEAR(firstClear->alpha(), 1.0f, 1e-4f);
        EXPECT_NEAR(secondClear->alpha(), 1.0f, 1e-4f);
        EXPECT_EQ(firstClear->dodge(), glm::vec2(0.0f)) << "the first keeps to where the screen lets it stand";
        EXPECT_NE(secondClear->dodge(), glm::vec2(0.0f));
        if (c.first.x > 2.0f) {
            EXPECT_EQ(secondClear->dodge().x, 0.0f) << "along the edge, not off it";
        }
        if (c.first.y < -5.0f) {
            EXPECT_EQ(secondClear->dodge().y, 0.0f) << "along the bottom, not up from it";
        }
    }
    first->transform.setPosition({0, 0, 0});
    second->transform.setPosition({0, 2.5f, 0});
    h.stepSeconds(0.5);
    EXPECT_EQ(secondClear->dodge(), glm::vec2(0.0f));
    EXPECT_NEAR(second->transform.position().y, 2.5f, 1e-4f) << "back at its own place";
}

// The top bar is every element any label keeps below (the hole phase's timer is named by the money texts,
// not by the sites): a label that names none of it keeps below it all the same.
TEST(ScreenClearance, ALabelKeepsBelowTheTopBarOthersName) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kCrowd));
    GameObject* first = h.find("/First");
    first->GetComponent<ScreenClearance>()->keepBelow.clear();
    h.find("/Second")->transform.setPosition({0, -4, 0});
    first->transform.setPosition({0, 4.9f, 0});
    h.stepSeconds(0.5);
    EXPECT_LE(panelBox(h, first).w, 860.0f - 5.0f) << "below the bar the second label names";
    EXPECT_NEAR(first->GetComponent<ScreenClearance>()->alpha(), 1.0f, 1e-4f);
}

// The stack-full banner on the screen holds its place: a label under it steps out from under it; with no
// room anywhere clear of it the label yields wholly (no pale label over the banner) and comes back once the
// banner is gone. A floating money text over a shown label fades out instead of crossing it.
TEST(ScreenClearance, ALabelYieldsToABannerOnTheScreenAndAMoneyTextToALabel) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kCrowd));
    GameObject* first = h.find("/First");
    GameObject* banner = h.find("/Canvas/Banner");
    auto* firstClear = first->GetComponent<ScreenClearance>();
    h.find("/Second")->transform.setPosition({0, -4, 0});
    // The banner's 380 x 75 px stand from 780 - 37 to 780 + 37 up the screen, 3.6 world units up here.
    first->transform.setPosition({0, 3.6f, 0});
    banner->SetActive(true);
    h.stepSeconds(0.5);
    const glm::vec4 under = panelBox(h, first);
    EXPECT_TRUE(under.w <= 780 - 37.5f || under.y >= 780 + 37.5f) << under.y << " " << under.w;
    EXPECT_NEAR(firstClear->alpha(), 1.0f, 1e-4f);

    RectTransform* bannerRect = banner->GetComponent<RectTransform>();
    bannerRect->anchoredPosition = {0, 0};
    bannerRect->sizeDelta = {1080, 1920};
    UISystem::changedIn(*bannerRect);
    h.stepSeconds(0.5);
    EXPECT_NEAR(firstClear->alpha(), 0.0f, 1e-4f) << "no room clear of a banner over the whole screen";
    EXPECT_NEAR(first->GetComponent<Image>()->color.a, 0.0f, 1e-4f);
    banner->SetActive(false);
    h.stepSeconds(0.5);
    EXPECT_NEAR(firstClear->alpha(), 1.0f, 1e-4f) << "back once the banner is gone";
    EXPECT_NEAR(first->transform.position().y, 3.6f, 1e-4f);

    TextMesh* money = h.find("/Money")->GetComponent<TextMesh>();
    EXPECT_NEAR(money->color.a, 1.0f, 1e-4f) << "in the open";
    h.find("/Money")->transform.setPosition({0, -4, 0});
    h.stepSeconds(0.5);
    EXPECT_NEAR(money->color.a, 0.0f, 1e-4f) << "over the second label";
    EXPECT_NEAR(h.find("/Second")->GetComponent<ScreenClearance>()->alpha(), 1.0f, 1e-4f) << "which holds its place";
}

// A label held at the screen's edge by a camera that stands still stays put: no new layout of the interface
// frame after frame; the camera moving moves it, still inside the screen.
TEST(ScreenClearance, ALabelHeldAtTheEdgeMovesOnlyWhenTheViewDoes) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kCrowd));
    GameObject* first = h.find("/First");
    h.find("/Second")->transform.setPosition({-1.5f, -3, 0});
    first->transform.setPosition({2.8f, 0, 0});
    h.stepSeconds(0.5);
    UISystem* ui = h.scene().findSystem<UISystem>();
    ASSERT_TRUE(ui);
    const glm::vec3 held = first->transform.localPosition();
    EXPECT_LT(held.x, 2.8f) << "slid in from the edge";
    const long layouts = ui->layouts();
    h.step(30);
    EXPECT_EQ(ui->layouts(), layouts) << "nothing changed, nothing laid out";
    EXPECT_EQ(first->transform.localPosition(), held);

    h.find("/Main")->transform.setPosition({-0.3f, 0, -10});
    h.step();
    EXPECT_GT(ui->layouts(), layouts);
    EXPECT_NE(first->transform.localPosition(), held);
    EXPECT_LE(panelBox(h, first).z, 535.0f);
}

// A site with its 2 x 1 label standing 1.2 above it, under the same camera (the screen's bottom is 5.77
// down at their distance, its sides 3.25 out).
const char* kSite = R"({"objects": [
    {"name": "Main", "position": [0, 0, -10], "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Site", "children": [{"name": "Label", "position": [0, 1.2, 0], "scale": [0.01, 0.01, 0.01], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "Image"}, {"type": "ScreenClearance", "keepsInView": true}]}]}]})";

// What a label names off the screen: a round arrow beside the label, on its side towards it, inside the
// screen and pointing at it; none once it is back in view.
TEST(ScreenClearance, AnArrowBesideAHeldLabelPointsAtWhatItNamesOffTheScreen) {
    Harness h(portrait());
    ASSERT_TRUE(h.loadSceneJson(kSite));
    GameObject* site = h.find("/Site");
    GameObject* label = h.find("/Site/Label");
    h.step(2);
    GameObject* arrow = h.find("/Site/Label/Arrow");
    ASSERT_TRUE(arrow);
    GameObject* disc = h.find("/Site/Label/Arrow/Disc");
    ASSERT_TRUE(disc && disc->GetComponent<Image>());
    EXPECT_EQ(disc->GetComponent<Image>()->typeName(), "Image") << "named as the data names it";
    const glm::vec2 screen(540, 960);
    struct Case { glm::vec3 site; bool shown; glm::vec2 side; const char* where; };
    const Case cases[] = {
        {{0, 0, 0}, false, {0, 0}, "in view"},
        {{0, -6.4f, 0}, true, {0, -1}, "below the screen's bottom"},
        {{3.7f, 0, 0}, true, {1, 0}, "off the right"},
        {{-3.7f, 2, 0}, true, {-1, 0}, "off the left"},
        {{0.5f, 0, 0}, false, {0, 0}, "back in view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        site->transform.setPosition(c.site);
        h.stepSeconds(0.3);
        EXPECT_EQ(arrow->activeInHierarchy(), c.shown);
        if (!c.shown) continue;
        Camera* cam = mainCamera(h.scene());
        const glm::vec2 at(cam->worldToScreenPoint(arrow->transform.position(), screen));
        const glm::vec2 thing(cam->worldToScreenPoint(site->transform.position(), screen));
        const Transform* way = arrow->transform.find("Way");
        ASSERT_TRUE(way);
        const glm::vec2 tip(cam->worldToScreenPoint(arrow->transform.position() + way->right() * 0.01f, screen));
        const float radius = 17.0f;  // 34 px across on a 540-wide screen
        EXPECT_GE(at.x - radius, 0.0f);
        EXPECT_LE(at.x + radius, 540.0f);
        EXPECT_GE(at.y - radius, 0.0f);
        EXPECT_LE(at.y + radius, 960.0f);
        EXPECT_GT(glm::dot(glm::normalize(tip - at), glm::normalize(thing - at)), 0.99f) << "points at it";
        const glm::vec4 panel = panelBox(h, label);
        const glm::vec2 middle((panel.x + panel.z) * 0.5f, (panel.y + panel.w) * 0.5f);
        EXPECT_GT(glm::dot(at - middle, c.side), 0.0f) << "on the side towards it";
        const bool besideIt = at.x - radius >= panel.z || at.x + radius <= panel.x || at.y - radius >= panel.w ||
                              at.y + radius <= panel.y;
        EXPECT_TRUE(besideIt) << "beside the panel, not over it";
        EXPECT_NEAR(label->GetComponent<ScreenClearance>()->alpha(), 1.0f, 1e-4f);
    }
}

// Makes a money text at `at` in the middle of a frame, as a pickup does.
class MoneyTextMaker : public Component {
public:
    glm::vec3 at{0.0f};
    bool armed = false;
    Ref<TextMesh> made;
    void onFrame() override {
        if (!armed) return;
        armed = false;
        GameObject* o = gameObject()->scene()->createObject("Made", gameObject());
        o->transform.setPosition(at);
        made = o->AddComponent<TextMesh>();
        made->text = "5$";
        made->characterSize = 0.5f;
        made->color.a = 0.9f;
        o->AddComponent<ScreenClearance>()->fadedAlpha = 0.0f;
    }
};

// A money text made in the middle of play over a shown label is never drawn over it, not even in the frame it
// is made, and keeps the opacity it was made with for whoever reads it at its first frame; one made in the
// open shows at once.
TEST(ScreenClearance, AMoneyTextMadeOverALabelIsNotDrawnInItsFirstFrame) {
    Harness h(portrait());
    h.engine.registry.add<MoneyTextMaker>("MoneyTextMaker");
    ASSERT_TRUE(h.loadSceneJson(kCrowd));
    h.find("/Second")->transform.setPosition({0, -4, 0});
    auto* maker = h.find("/Main")->AddComponent<MoneyTextMaker>();
    h.step(2);
    const struct { glm::vec3 at; bool drawn; float after; const char* where; } cases[] = {
        {{0, -4, 0}, false, 0.0f, "over the second label"},
        {{-2, 2, 0}, true, 0.9f, "in the open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        maker->at = c.at;
        maker->armed = true;
        h.step();
        TextMesh* text = maker->made.get();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->isActiveAndEnabled(), c.drawn) << "in the frame it was made";
        EXPECT_NEAR(text->color.a, 0.9f, 1e-4f) << "as made";
        h.step();
        EXPECT_TRUE(text->isActiveAndEnabled());
        EXPECT_NEAR(text->color.a, c.after, 1e-4f);
    }
}

}  // namespace
