// A world label that gets out of the way on screen: it fades while it reaches under the top bar or covers
// the character, each of its images and texts from its own opacity, and comes back once clear.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "flow/ScreenClearance.h"
#include "platform/GameObject.h"
#include "platform/ui/Image.h"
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
        {"type": "Text", "text": "3", "color": [0, 0, 0, 1]}]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
            "pivot": [0.5, 1], "sizeDelta": [0, 200]}, {"type": "Image"}]},
        {"name": "Banner", "components": [{"type": "RectTransform", "anchoredPosition": [0, 600], "sizeDelta": [200, 100]},
            {"type": "Image"}, {"type": "ScreenClearance", "character": {"ref": "Character"}, "characterHeight": 2,
            "fadeSeconds": 0.2}]}]}]})";

TEST(ScreenClearance, ALabelFadesUnderTheTopBarAndOverTheCharacterAndComesBack) {
    HarnessOptions o;
    o.screen = {540, 960};
    Harness h(o);
    ASSERT_TRUE(h.loadSceneJson(kScene));
    h.step(2);
    auto* clear = h.first<ScreenClearance>();
    Image* panel = h.find("/Label")->GetComponent<Image>();
    Text* count = h.find("/Label/Count")->GetComponent<Text>();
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

    // A banner on the screen (the stack-full notice) fades too while the character is under it.
    Image* banner = h.find("/Canvas/Banner")->GetComponent<Image>();
    EXPECT_NEAR(banner->color.a, 1.0f, 1e-4f);
    character->transform.setPosition({0, 2.8f, 0});
    h.stepSeconds(0.25);
    EXPECT_NEAR(banner->color.a, 0.3f, 1e-4f) << "over the character";
    EXPECT_NEAR(clear->alpha(), 1.0f, 1e-4f) << "the world label is clear of it";
}

}  // namespace
