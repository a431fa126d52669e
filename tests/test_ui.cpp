// The user interface, headless: canvas scaling, rectangle layout, hit testing through the scale, and
// button clicks from the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/Harness.h"
#include "platform/render/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIGeometry.h"

namespace {

// Counts the clicks bound to it.
class ClickCounter : public Component {
public:
    int clicks = 0;
    void reflect(FieldVisitor& v) override {
        v.field("clicks", clicks);
        v.method("Count", [this] { ++clicks; });
    }
};

// A 400 x 160 button 200 units above the bottom centre of a 1080 x 1920 layout, with a label; a panel
// that covers the top half; a progress bar with a fill child.
const char* kScreen = R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Start", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 200],
             "sizeDelta": [400, 160]},
            {"type": "Image", "shape": "RoundedRect"},
            {"type": "Button", "onClick": [{"target": {"ref": "Counter"}, "method": "Count"}]}],
         "children": [
            {"name": "Label", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "PLAY", "raycastTarget": true}]}]},
        {"name": "Panel", "active": false, "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Image", "color": [0, 0, 0, 0.5]}]},
        {"name": "Bar", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
             "anchoredPosition": [0, -100], "sizeDelta": [-200, 60]},
            {"type": "Slider", "value": 0.25, "fillRect": {"ref": "Canvas/Bar/Fill"}}],
         "children": [
            {"name": "Fill", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Image"}]}]}]},
    {"name": "Counter", "components": [{"type": "ClickCounter"}]}]})";

struct UITest : ::testing::Test {
    Harness h{[] {
        HarnessOptions o;
        o.screen = {540, 960};  // half the reference: canvas scale 0.5
        return o;
    }()};
    void SetUp() override {
        h.engine.registry.add<ClickCounter>("ClickCounter");
        ASSERT_TRUE(h.loadSceneJson(kScreen));
        h.step();
    }
    UISystem& ui() { return h.scene().system<UISystem>(); }
    int clicks() { return h.the<ClickCounter>().clicks; }
    void click(glm::vec2 down, glm::vec2 up) {
        h.pointerDown(down.x, down.y);
        h.step();
        h.pointerUp(up.x, up.y);
        h.step();
    }
};

// The geometry kept from the last frame, with only what changed worked out again, is the geometry built from
// nothing: vertex for vertex, batch for batch, run for run, after each kind of change; and what stayed as it
// was is not worked out again.
TEST_F(UITest, KeptGeometryEqualsGeometryBuiltFromNothing) {
    Font* font = Font::standard();
    ASSERT_TRUE(font && font->loaded());
    UIGeometryCache cache;
    auto flat = [](const UIGeometry& g) {
        std::vector<float> f;
        for (const UIVertex& v : g.vertices) {
            const float* p = &v.position.x;
            f.insert(f.end(), p, p + sizeof(UIVertex) / sizeof(float));
        }
        for (const UIBatch& b : g.batches) f.insert(f.end(), {float(b.first), float(b.count), float(b.texture.size())});
        for (const UIRun& r : g.runs) f.insert(f.end(), {float(r.first), float(r.count), float(r.glyphs)});
        f.push_back(float(g.overFrom));
        return f;
    };
    auto check = [&](const char* what, size_t rebuilt) {
        SCOPED_TRACE(what);
        ui().layout({540, 960});
        UIGeometry keptScreen, keptWorld, freshScreen, freshWorld;
        buildUIGeometry(ui(), font, keptScreen, keptWorld, &cache);
        EXPECT_EQ(cache.rebuilt, rebuilt);
        buildUIGeometry(ui(), font, freshScreen, freshWorld);
        EXPECT_FALSE(freshScreen.vertices.empty());
        EXPECT_EQ(flat(keptScreen), flat(freshScreen));
        EXPECT_EQ(flat(keptWorld), flat(freshWorld));
        ASSERT_EQ(keptScreen.runs.size(), freshScreen.runs.size());
        for (size_t i = 0; i < keptScreen.runs.size(); ++i) EXPECT_EQ(keptScreen.runs[i].source, freshScreen.runs[i].source);
    };
    check("first build: every piece", 4);  // the button, its label, the bar, its fill
    check("nothing changed", 0);
    Text* label = h.at("/Canvas/Start/Label").GetComponent<Text>();
    label->text = "PLAY AGAIN";
    check("a text's words", 1);
    label->color = {1, 0, 0, 1};
    check("a text's colour", 1);
    label->outlineColor = {0, 0, 0, 0.5f};
    check("a text's outline", 1);
    {
        // Its halo quads come before its glyphs, one a glyph, and the run is drawn at the letters' opacity.
        UIGeometry screen, world;
        buildUIGeometry(ui(), font, screen, world);
        const UIRun* run = nullptr;
        for (const UIRun& r : screen.runs)
            if (r.source == label) run = &r;
        ASSERT_TRUE(run);
        uint32_t quads = run->count / 6;
        ASSERT_EQ(quads, 2 * uint32_t(std::count_if(label->text.begin(), label->text.end(), [](char c) { return c != ' '; })));
        for (uint32_t q = 0; q < quads; ++q) EXPECT_EQ(isHalo(screen, run->first + 6 * q), q < quads / 2) << q;
        EXPECT_FLOAT_EQ(runOpacity(screen, *run), 1.0f);
    }
    h.at("/Canvas/Bar").GetComponent<Slider>()->value = 0.75f;
    check("a slider's value: the slider and its stretched fill child", 2);
    h.at("/Canvas/Start").GetComponent<RectTransform>()->sizeDelta = {500, 200};
    check("a rect: the button and its label", 2);
    h.at("/Canvas/Start").GetComponent<Image>()->fillAmount = 0.5f;
    check("an image's fill", 1);
    h.at("/Canvas/Panel").SetActive(true);
    check("a panel shown: it, and the bar and its fill behind it in the list", 3);
    label->setEnabled(false);
    check("a text hidden", 0);
    label->setEnabled(true);
    check("shown again, as it was", 0);
    h.at("/Canvas/Panel").SetActive(false);
    check("the panel hidden again: the bar and its fill back where they were kept", 0);
}

// Text laid out again with the same options gives the same quads, from the font's memory of it; other
// options are never answered from that memory.
TEST(UIText, LayoutsAreRememberedOnlyForTheirOwnOptions) {
    Font* font = Font::standard();
    ASSERT_TRUE(font && font->loaded());
    auto quads = [&](const std::string& text, TextLayoutOptions o) {
        std::vector<GlyphQuad> out;
        glm::vec2 size = font->layout(text, o, out);
        std::vector<float> flat{size.x, size.y};
        for (const GlyphQuad& q : out) flat.insert(flat.end(), {q.p0.x, q.p0.y, q.p1.x, q.p1.y, q.uv0.x, q.uv1.y});
        return flat;
    };
    TextLayoutOptions left, wide;
    left.box = {300, 60};
    left.anchor = TextAnchor::UpperLeft;
    wide = left;
    wide.box = {200, 60};
    wide.wrap = true;
    const std::string text = "Wood 12 of 30 needed";
    std::vector<float> first = quads(text, left);
    EXPECT_NE(quads(text, wide), first) << "wrapped into a narrower box";
    for (int i = 0; i < 2000; ++i) quads("Coins " + std::to_string(i), left);  // more than it keeps
    EXPECT_EQ(quads(text, left), first);
    EXPECT_EQ(quads(text, left), first);
}

// A text too long for its box shrinks until every glyph lies inside it; one that fits keeps its size.
TEST(UIText, ATextTooBigForItsBoxShrinksToFitIt) {
    Font* font = Font::standard();
    ASSERT_TRUE(font && font->loaded());
    struct Case { const char* text; glm::vec2 box; bool wrap; float maxWidth; bool shrinks; };
    const Case cases[] = {
        {"NEXT LEVEL", {640, 180}, false, 0, false},
        {"STACK FULL!  Deliver it to a site", {300, 100}, false, 0, true},
        {"Drag to walk. Walk over junk to stack it, then stand on a building site", {400, 120}, true, 0, true},
        {"Supercalifragilistic", {300, 200}, true, 0, true},  // one word longer than the box
        {"Next Level", {0, 0}, false, 3.1f * 40 / 7, true},    // a world sign: only a width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayoutOptions o;
        o.fontSize = 60;
        o.box = c.box;
        o.wrap = c.wrap;
        std::vector<GlyphQuad> plain, fitted;
        const glm::vec2 own = font->layout(c.text, o, plain);
        const glm::vec2 size = font->layoutToFit(c.text, o, c.maxWidth, fitted);
        const glm::vec2 room = c.box.x > 0 ? c.box : glm::vec2(c.maxWidth, 1e9f);
        EXPECT_LE(size.x, room.x * 1.002f);
        EXPECT_LE(size.y, room.y * 1.002f);
        if (!c.shrinks) {
            EXPECT_EQ(size, own);
            continue;
        }
        EXPECT_LT(size.x * size.y, own.x * own.y);
        EXPECT_GT(size.x, room.x * 0.75f) << "shrunk no further than it needed";
        if (c.box.x > 0)
            for (const GlyphQuad& q : fitted) {
                EXPECT_GE(std::min(q.p0.x, q.p1.x), -0.5f);
                EXPECT_LE(std::max(q.p0.x, q.p1.x), c.box.x + 0.5f);
            }
    }
}

TEST(UICanvas, ScaleFactorFollowsTheMatchMode) {
    struct Case { ScreenMatchMode mode; float match; glm::vec2 screen; float scale; };
    const Case cases[] = {
        {ScreenMatchMode::Expand, 0, {540, 960}, 0.5f},
        {ScreenMatchMode::Expand, 0, {1080, 1920}, 1.0f},
        {ScreenMatchMode::Expand, 0, {1080, 2400}, 1.0f},  // a taller phone: the width limits
        {ScreenMatchMode::Expand, 0, {1440, 1920}, 1.0f},  // a wider one: the height limits
        {ScreenMatchMode::Shrink, 0, {1080, 2400}, 1.25f},
        {ScreenMatchMode::MatchWidthOrHeight, 0, {1080, 2400}, 1.0f},
        {ScreenMatchMode::MatchWidthOrHeight, 1, {1080, 2400}, 1.25f},
        {ScreenMatchMode::MatchWidthOrHeight, 0.5f, {2160, 960}, 1.0f},  // 2x wide, 0.5x high cancel out
    };
    Canvas c;
    for (const Case& k : cases) {
        c.screenMatchMode = k.mode;
        c.matchWidthOrHeight = k.match;
        EXPECT_NEAR(c.scaleFactor(k.screen), k.scale, 1e-5f) << k.screen.x << "x" << k.screen.y;
    }
}

TEST_F(UITest, LayoutPlacesRectanglesInScreenPixelsThroughTheScale) {
    GameObject* start = h.find("/Canvas/Start");
    // 200 reference units up, 400 x 160: at half scale the centre is 100 px up, 200 x 80 px.
    EXPECT_EQ(start->transform.position(), glm::vec3(270, 100, 0));
    EXPECT_EQ(start->GetComponent<RectTransform>()->size(), glm::vec2(400, 160));

    // The bar stretches across the width less 100 units on each side, hanging 100 units below the top.
    RectTransform* bar = h.at("/Canvas/Bar").GetComponent<RectTransform>();
    EXPECT_EQ(bar->size(), glm::vec2(880, 60));
    EXPECT_EQ(h.at("/Canvas/Bar").transform.position(), glm::vec3(270, 910, 0));
    // The slider stretches its fill child over the value's share.
    RectTransform* fill = h.at("/Canvas/Bar/Fill").GetComponent<RectTransform>();
    EXPECT_EQ(fill->size(), glm::vec2(220, 60));
    h.at("/Canvas/Bar").GetComponent<Slider>()->value = 1.0f;
    h.step();
    EXPECT_EQ(fill->size(), glm::vec2(880, 60));

    // Moving an element through its Transform is kept across layouts (a label moved by game code).
    start->transform.setLocalPosition(glm::vec3(0, -186, 0));
    h.step();
    EXPECT_EQ(start->GetComponent<RectTransform>()->anchoredPosition, glm::vec2(0, 960 - 186));
    EXPECT_EQ(start->transform.localPosition(), glm::vec3(0, -186, 0));
}

TEST_F(UITest, HitTestingFindsTheButtonThroughScaleAndRotation) {
    struct Case { const char* what; glm::vec2 pixel; bool hits; };
    const Case cases[] = {
        {"centre", {270, 100}, true},
        {"inside a corner", {175, 65}, true},
        {"just right of it", {375, 100}, false},
        {"just above it", {270, 145}, false},
        {"on its label", {300, 110}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui().buttonAt(c.pixel) != nullptr, c.hits) << c.what;

    // Doubled and turned a quarter: 160 x 400 px around the same centre.
    GameObject* start = h.find("/Canvas/Start");
    start->transform.setLocalScale(glm::vec3(2, 2, 1));
    start->transform.setLocalEulerAngles({0, 0, 90});
    h.step();
    EXPECT_NE(ui().buttonAt({270, 280}), nullptr);
    EXPECT_EQ(ui().buttonAt({400, 100}), nullptr);

    // The screen size changes (a resized window): the hit area follows.
    h.engine.screen = {1080, 1920};
    start->transform.setLocalScale(glm::vec3(1));
    start->transform.setLocalEulerAngles({0, 0, 0});
    h.step();
    EXPECT_NE(ui().buttonAt({540, 200}), nullptr);
    EXPECT_EQ(ui().buttonAt({270, 100}), nullptr);
}

TEST_F(UITest, AClickNeedsDownAndUpOnAnInteractableButton) {
    click({270, 100}, {280, 110});
    EXPECT_EQ(clicks(), 1);

    click({270, 100}, {500, 500});  // released elsewhere
    EXPECT_EQ(clicks(), 1);
    click({500, 500}, {270, 100});  // pressed elsewhere
    EXPECT_EQ(clicks(), 1);

    Button* b = h.at("/Canvas/Start").GetComponent<Button>();
    b->interactable = false;
    click({270, 100}, {270, 100});
    EXPECT_EQ(clicks(), 1);
    h.step();
    EXPECT_EQ(ui().elements()[1].tint, b->disabledTint);  // the dimmed look reaches the button...
    EXPECT_EQ(ui().elements()[2].tint, b->disabledTint);  // ...and its label

    b->interactable = true;
    h.at("/Canvas/Panel").SetActive(true);  // a panel drawn over it takes the press
    click({270, 100}, {270, 100});
    EXPECT_EQ(clicks(), 1);
    h.at("/Canvas/Panel").SetActive(false);

    // The game still sees the press the button took.
    h.pointerDown(270, 100);
    h.step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    h.pointerUp(270, 100);
    h.step();
    EXPECT_EQ(clicks(), 2);
}

}  // namespace

namespace {

// The layout runs in a frame when something it reads changed since the last one, and not otherwise; each
// change shows in that frame's layout.
TEST_F(UITest, TheLayoutRunsWhenSomethingInItChanged) {
    GameObject* start = h.find("/Canvas/Start");
    RectTransform* fill = h.at("/Canvas/Bar/Fill").GetComponent<RectTransform>();
    Button* button = start->GetComponent<Button>();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shows;
    };
    const Case cases[] = {
        {"a slider's value", [&] { h.at("/Canvas/Bar").GetComponent<Slider>()->value = 0.5f; },
         [&] { return fill->size() == glm::vec2(440, 60); }},
        {"an element moved by the game", [&] { start->transform.setLocalPosition({0, -186, 0}); },
         [&] { return start->GetComponent<RectTransform>()->anchoredPosition == glm::vec2(0, 960 - 186); }},
        {"an element's field set by name",
         [&] { h.set({{"object", "/Canvas/Start"}, {"component", "RectTransform"}, {"field", "sizeDelta"}}, {300, 100}); },
         [&] { return start->GetComponent<RectTransform>()->size() == glm::vec2(300, 100); }},
        {"a panel shown", [&] { h.at("/Canvas/Panel").SetActive(true); },
         [&] { return ui().raycast({270, 700}) == h.find("/Canvas/Panel"); }},
        {"a panel hidden", [&] { h.at("/Canvas/Panel").SetActive(false); },
         [&] { return ui().raycast({270, 700}) == nullptr; }},
        {"a button made not interactable", [&] { button->interactable = false; },
         [&] { return ui().elements()[1].tint == button->disabledTint; }},
        {"a button pressed (taken after the frame's layout)",
         [&] {
             button->interactable = true;
             h.pointerDown(start->transform.position().x, start->transform.position().y);  // where the moves put it
             h.step();
         },
         [&] { return ui().elements()[1].tint == button->pressedTint; }},
        {"the screen resized", [&] {
             h.pointerUp(0, 0);
             h.engine.screen = {1080, 1920};
         },
         [&] { return start->transform.position().x == 540.0f; }},
    };
    h.step(2);
    const long before = ui().layouts();
    h.step(10);
    EXPECT_EQ(ui().layouts(), before) << "nothing changed";
    for (const Case& c : cases) {
        c.change();
        const long was = ui().layouts();
        h.step();
        EXPECT_GE(ui().layouts(), was + 1) << c.what;
        EXPECT_TRUE(c.shows()) << c.what;
        h.step(2);  // a press and a release each change a tint once more
        const long settled = ui().layouts();
        h.step(5);
        EXPECT_EQ(ui().layouts(), settled) << "still laying out after " << c.what;
    }
}

}  // namespace
