// Rendering, offscreen (SDL's offscreen driver: no display needed): a small town scene drawn to pixels and
// checked coarsely: the sky's gradient, fog thickening with distance, a box on the side of the screen it
// stands on, a blob shadow, a world label, horizontal and radial fills, the ground's moving opening,
// batching, and a real window under Xvfb.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Harness.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/Capture.h"
#include "platform/render/FramePrep.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlTexture.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

extern char** environ;

namespace {

// Where the pictures go, to be looked at: TWOFOLD_RENDER_OUT or the test's temporary folder.
std::string outPath(const std::string& name) {
    const char* dir = std::getenv("TWOFOLD_RENDER_OUT");
    std::string d = dir ? dir : ::testing::TempDir();
    std::filesystem::create_directories(d);
    return d + "/" + name;
}

// An RGB picture with the origin at the bottom left, like the screen and the pointer.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    glm::vec3 at(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    }
    glm::vec3 at(glm::vec2 p) const { return at(int(p.x), int(p.y)); }
    static Picture readBack(glm::ivec2 size) {
        Picture pic{size.x, size.y, std::vector<uint8_t>(size_t(size.x) * size_t(size.y) * 4)};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
        return pic;
    }
    static Picture load(const std::string& path) {
        Picture pic;
        int n = 0;
        unsigned char* px = stbi_load(path.c_str(), &pic.w, &pic.h, &n, 4);
        if (!px) return pic;
        size_t row = size_t(pic.w) * 4;
        pic.rgba.resize(row * size_t(pic.h));
        for (int y = 0; y < pic.h; ++y)  // the file runs top-down
            std::copy_n(px + size_t(pic.h - 1 - y) * row, row, &pic.rgba[size_t(y) * row]);
        stbi_image_free(px);
        return pic;
    }
};

float distance(glm::vec3 a, glm::vec3 b) { return glm::length(a - b); }
float luminance(glm::vec3 c) { return glm::dot(c, glm::vec3(0.299f, 0.587f, 0.114f)); }
bool isRed(glm::vec3 c) { return c.r > 0.55f && c.g < 0.35f && c.b < 0.35f; }

const glm::vec3 kHorizon(0.80f, 0.90f, 1.00f), kZenith(0.30f, 0.55f, 0.95f), kFog(0.95f, 0.80f, 0.85f);

// The camera stands 4 up and 10 back, looking along +z and tipped 5 degrees down, over a big ground.
// A red box stands right of the middle, a sphere floats left of it over its shadow, a black label floats
// on the left, and the screen shows a half-filled bar across the top and a quarter of a ring.
const char* kTown = R"({"objects": [
    {"name": "Look", "components": [{"type": "SceneRenderSettings", "fog": true, "fogColor": [0.95, 0.80, 0.85, 1],
        "fogStart": 10, "fogEnd": 60, "skybox": {"asset": "assets/test_sky.json"}}]},
    {"name": "Main", "position": [0, 4, -10], "rotation": [5, 0, 0], "tag": "MainCamera",
     "components": [{"type": "Camera", "farClipPlane": 500}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
    {"name": "Ground", "position": [0, 0, 150], "components": [{"type": "MeshRenderer", "mesh": "plane",
        "meshSize": [200, 1, 400], "receiveShadow": true, "material": {"asset": "assets/test_grass.json"}}]},
    {"name": "RedBox", "position": [3, 1, 8], "components": [{"type": "MeshRenderer", "mesh": "box",
        "material": {"asset": "assets/test_red.json"}}]},
    {"name": "Ball", "position": [-1, 1.5, 5], "components": [{"type": "MeshRenderer", "mesh": "sphere",
        "material": {"asset": "assets/test_grey.json"}}]},
    {"name": "Label", "position": [-2.5, 3, 8], "components": [{"type": "TextMesh", "text": "HI",
        "color": [0, 0, 0, 1]}]},
    {"name": "Sign", "position": [-2.2, 2.5, 2], "scale": [0.01, 0.01, 0.01], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [100, 100]},
        {"type": "Image", "color": [1, 1, 0, 1]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
             "sizeDelta": [0, 200]},
            {"type": "Image", "color": [1, 0, 1, 1], "fillAmount": 0.5}]},
        {"name": "Ring", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -500],
             "sizeDelta": [400, 400]},
            {"type": "Image", "color": [0, 0, 1, 1], "fillMethod": "Radial360", "fillOrigin": "Top",
             "fillAmount": 0.25}]},
        {"name": "Play", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 200],
             "sizeDelta": [520, 180]},
            {"type": "Image", "color": [1, 0.55, 0.25, 1], "shape": "RoundedRect", "cornerRadius": 60},
            {"type": "Button"}],
         "children": [
            {"name": "Label", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "PLAY", "fontSize": 90}]}]}]}]})";

void putTownAssets(Harness& h) {
    h.putFile("assets/test_sky.json", R"({"type": "Material", "color": [0.80, 0.90, 1.0, 1], "topColor": [0.30, 0.55, 0.95, 1]})");
    h.putFile("assets/test_grass.json", R"({"type": "Material", "color": [0.55, 0.82, 0.45, 1]})");
    h.putFile("assets/test_red.json", R"({"type": "Material", "color": [0.92, 0.18, 0.16, 1]})");
    h.putFile("assets/test_grey.json", R"({"type": "Material", "color": [0.75, 0.75, 0.78, 1]})");
}

HarnessOptions portrait() {
    HarnessOptions o;
    o.screen = {540, 960};
    return o;
}

// The expected sky colour seen through a pixel, by the same gradient the sky draws.
glm::vec3 skyAt(const Camera& cam, glm::vec2 pixel, glm::vec2 screen) {
    glm::mat4 vp = cam.projectionMatrix(screen.x / screen.y) * cam.viewMatrix();
    glm::vec4 far = glm::inverse(vp) * glm::vec4(pixel / screen * 2.0f - 1.0f, 1.0f, 1.0f);
    glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - cam.transform().position());
    return glm::mix(kHorizon, kZenith, std::pow(std::clamp(dir.y, 0.0f, 1.0f), 0.55f));
}

struct RenderTest : ::testing::Test {
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    Harness h{portrait()};
    Window window;
    std::unique_ptr<GlRenderer> renderer;

    void SetUp() override {
        WindowOptions o;
        o.hidden = true;
        o.vsync = false;
        std::string error;
        ASSERT_TRUE(window.open(o, &error)) << error;
        h.engine.screen = window.drawableSize();
        ASSERT_EQ(h.engine.screen, glm::ivec2(540, 960));
        renderer = std::make_unique<GlRenderer>();
        ASSERT_TRUE(renderer->valid()) << renderer->error();
        putTownAssets(h);
    }
    void TearDown() override { renderer.reset(); }

    Picture draw(const std::string& name) {
        h.step();
        renderer->render(h.scene());
        EXPECT_TRUE(renderer->capture(outPath(name)));
        return Picture::readBack(h.engine.screen);
    }
    glm::vec2 onScreen(glm::vec3 world) {
        return glm::vec2(mainCamera(h.scene())->worldToScreenPoint(world, glm::vec2(h.engine.screen)));
    }
};

TEST_F(RenderTest, TownSceneSkyFogBoxShadowAndLabel) {
    ASSERT_TRUE(h.loadSceneJson(kTown));
    Picture pic = draw("render_town.png");
    Camera& cam = *mainCamera(h.scene());
    glm::vec2 screen(540, 960);

    // The sky's gradient where nothing covers it: top right (the bar covers only the left half).
    for (glm::vec2 p : {glm::vec2(520, 940), glm::vec2(520, 600)})
        EXPECT_LT(distance(pic.at(p), skyAt(cam, p, screen)), 0.03f) << p.x << "," << p.y;
    EXPECT_LT(pic.at(520, 940).r, pic.at(520, 600).r);  // deeper blue higher up

    // Fog: the near ground keeps its colour, the far ground is lost in the fog colour.
    glm::vec3 nearGround = pic.at(onScreen({0, 0, -3}));
    glm::vec3 farGround = pic.at(onScreen({0, 0, 150}));
    EXPECT_GT(distance(nearGround, kFog), 0.3f);
    EXPECT_LT(distance(farGround, kFog), 0.03f);
    glm::vec3 midGround = pic.at(onScreen({0, 0, 30}));
    EXPECT_LT(distance(midGround, kFog), distance(nearGround, kFog));
    EXPECT_GT(distance(midGround, kFog), distance(farGround, kFog));

    // The red box stands at +x: on the right half of the screen, and only there.
    int redRight = 0, redLeft = 0;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            if (isRed(pic.at(x, y))) ++(x >= pic.w / 2 ? redRight : redLeft);
    EXPECT_GT(redRight, 400);
    EXPECT_EQ(redLeft, 0);
    EXPECT_TRUE(isRed(pic.at(onScreen({3, 1, 7.5f}))));

    // The floating ball's blob darkens the ground under it.
    glm::vec3 shaded = pic.at(onScreen({-1, 0, 5})), open = pic.at(onScreen({-2.6f, 0, 5}));
    EXPECT_LT(luminance(shaded), luminance(open) - 0.06f);

    // The label's black letters stand where the label is, not in the mirrored place.
    auto darkAround = [&](glm::vec2 c) {
        int n = 0;
        for (int dy = -15; dy <= 15; ++dy)
            for (int dx = -25; dx <= 25; ++dx) n += luminance(pic.at(int(c.x) + dx, int(c.y) + dy)) < 0.25f;
        return n;
    };
    glm::vec2 label = onScreen({-2.5f, 3, 8});
    EXPECT_GT(darkAround(label), 40);
    EXPECT_EQ(darkAround({540 - label.x, label.y}), 0);

    // A world canvas stands in the world, in front of what is behind it.
    EXPECT_LT(distance(pic.at(onScreen({-2.2f, 2.5f, 2})), glm::vec3(1, 1, 0)), 0.05f);

    // Materials swap at run time: the locked look.
    DataReport report;
    h.at("/RedBox").GetComponent<MeshRenderer>()->material =
        static_cast<Material*>(h.engine.data->asset("assets/test_grey.json", report));
    Picture grey = draw("render_town_grey.png");
    EXPECT_FALSE(isRed(grey.at(onScreen({3, 1, 7.5f}))));
}

TEST_F(RenderTest, ImagesFillHorizontallyAndRadially) {
    ASSERT_TRUE(h.loadSceneJson(kTown));
    Picture pic = draw("render_fills.png");
    const glm::vec3 magenta(1, 0, 1), blue(0, 0, 1);
    // The bar spans the top 100 px; half filled from the left.
    for (int x : {10, 135, 260})
        EXPECT_LT(distance(pic.at(x, 910), magenta), 0.02f) << x;
    for (int x : {280, 405, 530})
        EXPECT_GT(distance(pic.at(x, 910), magenta), 0.5f) << x;

    // The ring: a 200 px square centred at (270, 710), swept clockwise from the top by a quarter.
    struct Case { glm::vec2 offset; bool filled; };
    const Case cases[] = {{{50, 50}, true}, {{10, 90}, true}, {{90, 10}, true},
                          {{-50, 50}, false}, {{50, -50}, false}, {{-50, -50}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(distance(pic.at(glm::vec2(270, 710) + c.offset), blue) < 0.05f, c.filled)
            << c.offset.x << "," << c.offset.y;

    // A rounded button with its bold white label: 260 x 90 px centred at (270, 100).
    const glm::vec3 orange(1, 0.55f, 0.25f);
    EXPECT_LT(distance(pic.at(145, 100), orange), 0.03f);  // the left edge's middle
    EXPECT_GT(distance(pic.at(142, 57), orange), 0.3f);    // a cut-off corner
    int white = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 145; x < 395; ++x) white += luminance(pic.at(x, y)) > 0.95f;
    EXPECT_GT(white, 600);

    // Filled images follow their fill amount from frame to frame.
    h.at("/Canvas/Bar").GetComponent<Image>()->fillAmount = 1.0f;
    Picture full = draw("render_fills_full.png");
    EXPECT_LT(distance(full.at(405, 910), magenta), 0.02f);
}

TEST_F(RenderTest, DimmedButtonsSlidersAndWrappedText) {
    // Over a white background: two identical buttons, the right one not interactable; a half-full
    // progress bar; a hint text that must wrap inside its narrow box.
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "components": [{"type": "Camera", "backgroundColor": [1, 1, 1, 1]}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "On", "components": [{"type": "RectTransform", "anchoredPosition": [-270, 500], "sizeDelta": [400, 160]},
                {"type": "Image", "color": [0.2, 0.6, 1, 1], "shape": "RoundedRect"}, {"type": "Button"}]},
            {"name": "Off", "components": [{"type": "RectTransform", "anchoredPosition": [270, 500], "sizeDelta": [400, 160]},
                {"type": "Image", "color": [0.2, 0.6, 1, 1], "shape": "RoundedRect"},
                {"type": "Button", "interactable": false}]},
            {"name": "Bar", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [800, 60]},
                {"type": "Slider", "value": 0.5, "backgroundColor": [0.1, 0.1, 0.2, 1], "fillColor": [0.3, 0.9, 0.3, 1]}]},
            {"name": "Hint", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [500, 400]},
                {"type": "Text", "text": "Swallow the town to build a new one", "fontSize": 70,
                 "color": [0.1, 0.1, 0.3, 1]}]}]}]})"));
    Picture pic = draw("render_widgets.png");
    // Reference units to pixels: half scale about the screen's centre.
    auto px = [](float x, float y) { return glm::vec2(270 + x * 0.5f, 480 + y * 0.5f); };
    glm::vec3 on = pic.at(px(-270, 500)), off = pic.at(px(270, 500));
    EXPECT_LT(distance(on, glm::vec3(0.2f, 0.6f, 1)), 0.03f);
    EXPECT_GT(distance(off, on), 0.15f);                      // the disabled one is dimmed...
    EXPECT_GT(luminance(off), luminance(glm::vec3(0.2f, 0.6f, 1)) * 0.5f);  // ...not hidden

    EXPECT_LT(distance(pic.at(px(-200, 200)), glm::vec3(0.3f, 0.9f, 0.3f)), 0.03f);
    EXPECT_LT(distance(pic.at(px(200, 200)), glm::vec3(0.1f, 0.1f, 0.2f)), 0.03f);

    // The hint breaks into lines: ink in at least three bands of rows inside its box, none outside it.
    int bands = 0;
    bool inBand = false;
    for (int y = int(px(0, -500).y); y <= int(px(0, -100).y); ++y) {
        bool ink = false;
        for (int x = int(px(-250, 0).x); x <= int(px(250, 0).x) && !ink; ++x) ink = luminance(pic.at(x, y)) < 0.5f;
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    EXPECT_GE(bands, 3);
    for (int x : {int(px(-260, 0).x) - 2, int(px(260, 0).x) + 2})
        for (int y = int(px(0, -500).y); y <= int(px(0, -100).y); ++y) ASSERT_GT(luminance(pic.at(x, y)), 0.9f);
}

TEST_F(RenderTest, TheGroundsOpeningFollowsItsMovedVertices) {
    // Looking straight down at a 20 x 20 ground with an opening in the middle, over black.
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "position": [0, 20, 0], "rotation": [90, 0, 0],
         "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
        {"name": "Upper", "components": [{"type": "MeshRenderer", "mesh": "ground", "meshSize": [20, 1, 20]}]}]})"));
    ASSERT_NEAR(glm::dot(h.at("/Main").transform.forward(), glm::vec3(0, -1, 0)), 1.0f, 1e-5f);
    Picture before = draw("render_opening_before.png");
    EXPECT_LT(luminance(before.at(onScreen({0, 0, 0}))), 0.05f);
    EXPECT_GT(luminance(before.at(onScreen({4, 0, 0}))), 0.5f);
    EXPECT_GT(onScreen({4, 0, 0}).x, 270.0f);  // +x is on the right seen from above too

    // The hole moves 4 to the right: its rim moves and the mesh hands out a new version.
    std::shared_ptr<Mesh> m = h.at("/Upper").GetComponent<MeshRenderer>()->sharedMesh();
    std::vector<glm::vec3> v;
    m->readVertices(v);
    for (size_t i = 0; i < m->rimCount(); ++i) v[i].x += 4.0f;
    m->writeVertices(v);
    Picture after = draw("render_opening_after.png");
    EXPECT_GT(luminance(after.at(onScreen({0, 0, 0}))), 0.5f);
    EXPECT_LT(luminance(after.at(onScreen({4, 0, 0}))), 0.05f);
}

// A see-through ground-only mark (the character's magnet ring) shows on the floors and nowhere else: not
// over the fence that crosses it, not out in the air past the platform's edge, where plain see-through
// things still show.
TEST_F(RenderTest, AGroundOnlyMarkShowsOnTheFloorsAndNotOverAFenceOrPastTheEdge) {
    // Straight down at a 10 x 10 floor over black; a tall fence crosses it at x 2; a mark of radius 4 at x 3
    // reaches past the floor's edge at x 5, and a plain see-through disc reaches past it too.
    h.putFile("assets/test_mark.json", R"({"type": "Material", "color": [1, 0, 1, 0.5], "unlit": true})");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "position": [0, 30, 0], "rotation": [90, 0, 0],
         "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "MeshRenderer", "mesh": "box",
            "meshSize": [10, 1, 10], "receiveShadow": true, "material": {"asset": "assets/test_grey.json"}}]},
        {"name": "Fence", "position": [2, 0.5, 0], "components": [{"type": "MeshRenderer", "mesh": "box",
            "meshSize": [0.6, 1, 10], "castShadow": false, "material": {"asset": "assets/test_grey.json"}}]},
        {"name": "Mark", "position": [3, 0.05, 2], "components": [{"type": "MeshRenderer", "mesh": "cylinder",
            "meshSize": [8, 0.02, 2], "castShadow": false, "groundOnly": true, "material": {"asset": "assets/test_mark.json"}}]},
        {"name": "Plain", "position": [3, 0.05, -2], "components": [{"type": "MeshRenderer", "mesh": "cylinder",
            "meshSize": [8, 0.02, 2], "castShadow": false, "material": {"asset": "assets/test_mark.json"}}]}]})"));
    Picture pic = draw("render_ground_only.png");
    auto pink = [](glm::vec3 c) { return c.r > c.g + 0.2f && c.b > c.g + 0.2f; };
    EXPECT_TRUE(pink(pic.at(onScreen({0, 0, 2})))) << "on the floor";
    EXPECT_TRUE(pink(pic.at(onScreen({4, 0, 2})))) << "on the floor beyond the fence";
    EXPECT_FALSE(pink(pic.at(onScreen({2, 1, 2})))) << "over the fence";
    EXPECT_FALSE(pink(pic.at(onScreen({6, 0.05f, 2})))) << "in the air past the edge";
    EXPECT_TRUE(pink(pic.at(onScreen({6, 0.05f, -2})))) << "a plain see-through disc shows past the edge";
}

// The shipped top bar stays over the world: junk landed right before the camera, where the LEVEL chip and
// the money counter are, leaves their pixels as they were (the world neither covers nor shows through).
TEST_F(RenderTest, TheTopBarStaysOverJunkRightBeforeTheCamera) {
    for (const char* name : {"Level", "Money"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(h.loadScene("MainScene"));
        h.stepSeconds(6.5);  // the first loading panel
        h.pointerDown(270, 300);
        h.step();
        h.pointerUp(270, 300);
        h.stepSeconds(1.5);
        Picture clear = draw("render_bar_clear.png");
        GameObject* chip = h.find(std::string("/Canvas/InGame/") + name);
        ASSERT_TRUE(chip && chip->activeInHierarchy());
        auto* rt = chip->GetComponent<RectTransform>();
        const glm::vec2 lo(rt->transform().localToWorld() * glm::vec4(rt->rectMin(), 0, 1));
        const glm::vec2 hi(rt->transform().localToWorld() * glm::vec4(rt->rectMax(), 0, 1));

        // A crate of plastic, bright and bigger than the chip, three units before the camera behind its middle.
        Camera& cam = *mainCamera(h.scene());
        const glm::vec2 screen(h.engine.screen);
        const glm::mat4 toWorld = glm::inverse(cam.projectionMatrix(screen.x / screen.y) * cam.viewMatrix());
        const glm::vec4 far = toWorld * glm::vec4((lo + hi) / screen - 1.0f, 1.0f, 1.0f);
        const glm::vec3 eye = cam.transform().position();
        const glm::vec3 along = glm::normalize(glm::vec3(far) / far.w - eye);
        GameObject* junk = Instantiate(h.engine.data->templateRef("templates/junk/plastic.json"), eye, glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(junk);
        junk->transform.setLocalScale(glm::vec3(2.5f));
        const glm::vec3 model = junk->find("Model")->transform.position();
        junk->transform.setPosition(eye + along * 3.0f - (model - eye));
        renderer->render(h.scene());
        EXPECT_TRUE(renderer->capture(outPath(std::string("render_bar_junk_") + name + ".png")));
        Picture covered = Picture::readBack(h.engine.screen);

        const glm::vec2 above((lo.x + hi.x) * 0.5f, hi.y + 8);
        EXPECT_GT(distance(covered.at(above), clear.at(above)), 0.2f) << "the crate is there, just above the chip";
        float worst = 0;
        for (int i = 1; i < 10; ++i)
            for (int j = 1; j < 4; ++j) {
                const glm::vec2 p = glm::mix(lo, hi, glm::vec2(float(i) / 10.0f, float(j) / 4.0f));
                worst = std::max(worst, distance(covered.at(p), clear.at(p)));
            }
        EXPECT_LT(worst, 0.1f) << "the world shows on the chip";
    }
}

// A world label (a canvas or a world text drawn over the world) shows whole behind a box that stands in front
// of it; a mark on the ground (a canvas like any other) stays behind the box.
TEST_F(RenderTest, AWorldLabelShowsOverTheBoxInFrontOfItAndAGroundMarkDoesNot) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "position": [0, 4, -10], "rotation": [5, 0, 0], "tag": "MainCamera",
         "components": [{"type": "Camera", "farClipPlane": 500}]},
        {"name": "Box", "position": [0, 3, -4], "scale": [6, 2, 0.5], "components": [{"type": "MeshRenderer",
            "mesh": "box", "material": {"asset": "assets/test_grey.json"}}]},
        {"name": "Label", "position": [-1, 3.4, 4], "scale": [0.01, 0.01, 0.01], "components": [
            {"type": "Canvas", "renderMode": "WorldSpace", "overWorld": true},
            {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image", "color": [1, 0, 0, 1]}]},
        {"name": "Mark", "position": [1, 3.4, 4], "scale": [0.01, 0.01, 0.01], "components": [
            {"type": "Canvas", "renderMode": "WorldSpace"},
            {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image", "color": [1, 0, 0, 1]}]},
        {"name": "Sign", "position": [-1, 2.6, 4], "components": [{"type": "TextMesh", "text": "III",
            "characterSize": 0.6, "color": [0.9, 0.1, 0.1, 1], "overWorld": true}]}]})"));
    Picture pic = draw("render_label_over_world.png");
    int signRed = 0;
    const glm::vec2 sign = onScreen({-1, 2.6f, 4});
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy) signRed += isRed(pic.at(sign + glm::vec2(dx, dy)));
    EXPECT_GT(signRed, 20) << "a world text marked so shows over the box too";
    const glm::vec2 label = onScreen({-1, 3.4f, 4}), mark = onScreen({1, 3.4f, 4});
    EXPECT_TRUE(isRed(pic.at(label))) << "the label shows over the box";
    EXPECT_FALSE(isRed(pic.at(mark))) << "the mark is behind it";
    EXPECT_LT(distance(pic.at(mark), pic.at(onScreen({0, 3.0f, -4.3f}))), 0.05f) << "the box shows there";
}

TEST_F(RenderTest, ThreeHundredPropsDrawInAFewInstancedCalls) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "position": [0, 65, -65], "rotation": [45, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "plane", "meshSize": [80, 1, 80],
            "receiveShadow": true}]}]})"));
    std::vector<std::unique_ptr<Material>> palette;
    for (glm::vec4 c : {glm::vec4(0.95f, 0.6f, 0.6f, 1), glm::vec4(0.6f, 0.8f, 0.95f, 1), glm::vec4(0.95f, 0.9f, 0.55f, 1),
                        glm::vec4(0.7f, 0.9f, 0.65f, 1), glm::vec4(0.85f, 0.7f, 0.95f, 1)}) {
        palette.push_back(std::make_unique<Material>());
        palette.back()->color = c;
    }
    const char* shapes[] = {"box", "cylinder", "cone", "sphere"};
    for (int i = 0; i < 300; ++i) {
        GameObject* o = h.scene().createObject("Prop" + std::to_string(i));
        o->transform.setLocalPosition({float(i % 20) * 3.0f - 28.5f, 0.5f, float(i / 20) * 3.0f - 20.0f});
        auto* r = o->AddComponent<MeshRenderer>();
        r->mesh = shapes[i % 4];
        r->material = palette[size_t(i) % palette.size()].get();
        h.scene().makeLive(o);
    }
    draw("render_props.png");
    const FrameStats& s = renderer->stats();
    EXPECT_EQ(s.instances + s.culled, 301);
    EXPECT_GT(s.instances, 290);
    EXPECT_LE(s.drawCalls, 10);  // four shapes and the ground, the shadows; never one call per prop

    // The preparation alone (what headless runs measure) sees the frame as the GL renderer drew it.
    FramePrepRenderer prep;
    prep.render(h.scene());
    EXPECT_EQ(prep.stats().instances, s.instances);
    EXPECT_EQ(prep.stats().culled, s.culled);
    EXPECT_EQ(prep.stats().triangles, s.triangles);
    EXPECT_EQ(prep.stats().drawCalls, 0);
}

// The renderer's list of mesh renderers keeps the order they came on in, however many come and go.
// The mipmaps made on the CPU at start-up are the driver's own, level for level and byte for byte, for the
// font's one-channel atlas and the four-channel images alike; sizes the CPU does not make are the driver's.
TEST_F(RenderTest, MipmapsMadeAtUploadAreTheDriversOwn) {
    struct Case { int w, h, channels; };
    for (Case c : {Case{64, 64, 1}, Case{128, 128, 4}, Case{2, 2, 4}, Case{64, 32, 4}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels));
        std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * size_t(c.channels));
        uint32_t seed = 12345;
        for (uint8_t& p : px) p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        GLuint ours = 0, drivers = 0, fb = 0;
        glGenTextures(1, &ours);
        glBindTexture(GL_TEXTURE_2D, ours);
        uploadMipmapped(c.w, c.h, c.channels, px.data());
        glGenTextures(1, &drivers);
        glBindTexture(GL_TEXTURE_2D, drivers);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLenum format = c.channels == 1 ? GL_RED : GL_RGBA;
        glTexImage2D(GL_TEXTURE_2D, 0, c.channels == 1 ? GL_R8 : GL_RGBA, c.w, c.h, 0, format, GL_UNSIGNED_BYTE, px.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        auto levelOf = [&](GLuint t, int lod, int lw, int lh) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, lod);
            std::vector<uint8_t> out(size_t(lw) * size_t(lh) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            return out;
        };
        int levels = 0;
        for (int lod = 0, lw = c.w, lh = c.h;; ++lod, lw = std::max(1, lw / 2), lh = std::max(1, lh / 2)) {
            EXPECT_EQ(levelOf(ours, lod, lw, lh), levelOf(drivers, lod, lw, lh)) << "level " << lod;
            ++levels;
            if (lw == 1 && lh == 1) break;
        }
        EXPECT_EQ(levels, 1 + int(std::log2(std::max(c.w, c.h))));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        glDeleteTextures(1, &ours);
        glDeleteTextures(1, &drivers);
    }
}

// A loading panel over the whole screen hides the world: skipped under it, the frame is the same to the
// pixel. Anything the world could show through (a panel not quite opaque, rounded, short of an edge, or
// only partly filled) keeps the world drawn.
TEST_F(RenderTest, TheWorldUnderAnOpaqueScreenWidePanelIsSkippedWithTheSamePixels) {
    struct Case { const char* panel; bool covers; };
    const Case cases[] = {
        {R"("sizeDelta": [0, 0]}, {"type": "Image", "color": [0.42, 0.68, 0.98, 1]})", true},
        {R"("sizeDelta": [0, 0]}, {"type": "Image", "color": [0.42, 0.68, 0.98, 0.99]})", false},
        {R"("sizeDelta": [0, 0]}, {"type": "Image", "color": [0.42, 0.68, 0.98, 1], "shape": "RoundedRect", "cornerRadius": 40})", false},
        {R"("sizeDelta": [0, -2]}, {"type": "Image", "color": [0.42, 0.68, 0.98, 1]})", false},
        {R"("sizeDelta": [0, 0]}, {"type": "Image", "color": [0.42, 0.68, 0.98, 1], "fillAmount": 0.999})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        std::string scene = kTown;
        const std::string canvas = R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
        scene.replace(scene.find(canvas), canvas.size(),
                      canvas + R"({"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], )" +
                          c.panel + "]},");
        ASSERT_TRUE(h.loadSceneJson(scene));
        h.step();
        renderer->skipCoveredWorld = false;
        renderer->render(h.scene());
        Picture drawn = Picture::readBack(h.engine.screen);
        const int allCalls = renderer->stats().drawCalls;
        renderer->skipCoveredWorld = true;
        renderer->render(h.scene());
        Picture skipped = Picture::readBack(h.engine.screen);
        EXPECT_TRUE(drawn.rgba == skipped.rgba) << "the frame changed";
        if (c.covers) EXPECT_LT(renderer->stats().drawCalls, allCalls - 3) << "the world was drawn";
        else EXPECT_EQ(renderer->stats().drawCalls, allCalls);
    }
}

TEST(RenderList, MeshRenderersComingAndGoingKeepTheirOrder) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": []})"));
    std::vector<GameObject*> props;
    for (int i = 0; i < 300; ++i) {
        GameObject* o = h.scene().createObject("Prop" + std::to_string(i));
        o->AddComponent<MeshRenderer>();
        h.scene().makeLive(o);
        props.push_back(o);
    }
    auto order = [&] {
        std::vector<std::string> names;
        for (const Ref<MeshRenderer>& r : h.scene().system<RenderWorld>().meshRenderers.items)
            if (r) names.push_back(r->gameObject()->name);
        return names;
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0) expected.push_back("Prop" + std::to_string(i));
    for (int i = 0; i < 300; i += 3) props[size_t(i)]->SetActive(false);  // enough to close the gaps up
    EXPECT_EQ(order(), expected);
    props[3]->SetActive(true);  // back on: at the end
    props[4]->GetComponent<MeshRenderer>()->setEnabled(true);  // already on: stays where it is
    expected.push_back("Prop3");
    EXPECT_EQ(order(), expected);
    Destroy(props[1]);
    h.step();
    expected.erase(expected.begin());
    EXPECT_EQ(order(), expected);
}

TEST(RenderCapture, OneFrameOfASceneToAPngWithNoWindowOpen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Harness h{portrait()};
    putTownAssets(h);
    ASSERT_TRUE(h.loadSceneJson(kTown));
    h.step();
    std::string path = outPath("render_cli.png"), error;
    ASSERT_TRUE(renderSceneToPng(h.engine, path, {270, 480}, &error)) << error;
    Picture pic = Picture::load(path);
    ASSERT_EQ(pic.w, 270);
    ASSERT_EQ(pic.h, 480);
    EXPECT_EQ(h.engine.screen, glm::ivec2(540, 960));  // the engine's screen is left as it was
    EXPECT_GT(pic.at(260, 470).b, 0.85f);  // sky in the top right corner
    int redRight = 0, redLeft = 0;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            if (isRed(pic.at(x, y))) ++(x >= pic.w / 2 ? redRight : redLeft);
    EXPECT_GT(redRight, 50);
    EXPECT_EQ(redLeft, 0);
}

// A real window under a virtual X server: opens, draws, takes a screenshot.
TEST(RenderWindow, OpensUnderXvfbAndTakesAScreenshot) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {xvfb, "-displayfd", fd.c_str(), "-screen", "0", "1080x1920x24", "-nolisten", "tcp", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, xvfb, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    close(fds[1]);
    // The server writes its display number once it is ready; give it ten seconds.
    char buf[32] = {};
    pollfd ready{fds[0], POLLIN, 0};
    ssize_t n = poll(&ready, 1, 10000) == 1 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
    } stop{pid};
    ASSERT_GT(n, 0) << "Xvfb did not start";
    std::string display = ":" + std::string(buf, size_t(n));
    display.erase(display.find_last_not_of("\n ") + 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    Harness h{portrait()};
    putTownAssets(h);
    ASSERT_TRUE(h.loadSceneJson(kTown));
    Window window;
    std::string error;
    WindowOptions o;
    o.vsync = false;
    ASSERT_TRUE(window.open(o, &error)) << error;
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    h.engine.screen = window.drawableSize();
    GlRenderer renderer;
    ASSERT_TRUE(renderer.valid()) << renderer.error();
    h.engine.renderer = &renderer;
    std::string shot = outPath("render_xvfb.png");
    std::filesystem::remove(shot);
    for (int i = 0; i < 3; ++i) {
        window.pumpEvents(h.engine);
        h.step();  // the frame draws itself in its render phase
        if (i == 1) {
            ASSERT_TRUE(captureScreenshot(shot));  // asked between frames, written after the next draw
        }
        window.swap();
    }
    h.engine.renderer = nullptr;
    Picture pic = Picture::load(shot);
    ASSERT_EQ(pic.w, 540);
    EXPECT_GT(pic.at(520, 940).b, 0.85f);
    EXPECT_TRUE(isRed(pic.at(glm::vec2(mainCamera(h.scene())->worldToScreenPoint({3, 1, 7.5f}, {540, 960})))));
}

}  // namespace

namespace {

SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event keyDown(SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    return e;
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) {
        const char* kind[] = {"down", "move", "up", "key"};
        s += std::string(kind[e.kind]) + (e.kind == InputEvent::Key ? ":" + e.key
                                                                     : "@" + std::to_string(int(e.position.x)) + "," +
                                                                           std::to_string(int(e.position.y))) + " ";
    }
    return s;
}

// SDL events to engine input: one pointer, y up, in drawable pixels; touches never counted twice.
TEST(RenderWindowInput, OnePointerSourceWithYUpInDrawablePixels) {
    const glm::ivec2 window(540, 960), drawable(540, 960), retina(1080, 1920);
    struct Case {
        const char* what;
        bool touch;
        glm::ivec2 drawable;
        std::vector<SDL_Event> events;
        std::string expected;
    };
    const Case cases[] = {
        {"mouse press, drag, release", false, drawable,
         {mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200), mouseButton(SDL_MOUSEBUTTONUP, 110, 0)},
         "down@100,759 up@110,959 "},
        {"high-DPI: window units become pixels", false, retina,
         {mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200)}, "down@200,1519 "},
        {"a touch and the mouse copy SDL makes of it count once", true, drawable,
         {finger(SDL_FINGERDOWN, 0.5f, 0.25f), mouseButton(SDL_MOUSEBUTTONDOWN, 270, 240, SDL_TOUCH_MOUSEID),
          mouseButton(SDL_MOUSEBUTTONUP, 270, 240, SDL_TOUCH_MOUSEID), finger(SDL_FINGERUP, 0.5f, 0.25f)},
         "down@269,719 up@269,719 "},
        {"touches SDL makes from mouse presses are dropped", false, drawable,
         {finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1, SDL_MOUSE_TOUCHID), mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10)},
         "down@10,949 "},
        {"a second finger does not steal the pointer", true, drawable,
         {finger(SDL_FINGERDOWN, 0.0f, 1.0f, 1), finger(SDL_FINGERDOWN, 1.0f, 0.0f, 2),
          finger(SDL_FINGERMOTION, 1.0f, 0.0f, 2), finger(SDL_FINGERUP, 1.0f, 0.0f, 2), finger(SDL_FINGERUP, 0.0f, 1.0f, 1)},
         "down@0,0 up@0,0 "},
        {"keys by name, repeats ignored", false, drawable,
         {keyDown(SDLK_w), keyDown(SDLK_w, true), keyDown(SDLK_SPACE), keyDown(SDLK_ESCAPE), keyDown(SDLK_7)},
         "key:W key:Space key:Escape key:7 "},
    };
    for (const Case& c : cases) {
        InputTranslator t;
        t.setTouchAvailable(c.touch);
        std::vector<InputEvent> out;
        for (const SDL_Event& e : c.events) t.translate(e, window, c.drawable, out);
        EXPECT_EQ(describe(out), c.expected) << c.what;
    }

    // Losing focus mid-drag lets go of the pointer and tells the app (its pause hook).
    InputTranslator t;
    std::vector<InputEvent> out;
    t.translate(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200), window, drawable, out);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(t.translate(focus, window, drawable, out), InputTranslator::AppEvent::FocusLost);
    EXPECT_EQ(describe(out), "down@100,759 up@100,759 ");
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    EXPECT_EQ(t.translate(background, window, drawable, out), InputTranslator::AppEvent::EnterBackground);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(t.translate(quit, window, drawable, out), InputTranslator::AppEvent::Quit);
}

}  // namespace

namespace {

// Particle effects run headless: a burst, a loop, Stop and the clean-up of a finished burst.
TEST(RenderParticles, BurstsLoopsAndStops) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Puff", "position": [0, 1, 0], "components": [{"type": "ParticleEffect", "burstCount": 12,
            "lifetime": 0.5, "duration": 0.5, "destroyWhenDone": true}]},
        {"name": "Ring", "components": [{"type": "ParticleEffect", "loop": true, "burstCount": 0, "rate": 60,
            "shape": "Ring", "radius": 2, "gravity": 0, "speed": 0, "lifetime": 0.5, "playOnAwake": false}]}]})"));
    ParticleEffect* puff = h.at("/Puff").GetComponent<ParticleEffect>();
    ParticleEffect* ring = h.at("/Ring").GetComponent<ParticleEffect>();
    EXPECT_EQ(puff->particles().size(), 12u);  // the burst comes out at once
    EXPECT_FALSE(ring->isPlaying());
    for (const ParticleEffect::Particle& p : puff->particles()) EXPECT_NEAR(p.position.y, 1.0f, 1e-5f);

    h.at("/Ring").GetComponent<ParticleEffect>()->Play();
    h.stepSeconds(1.0);
    EXPECT_FALSE(h.find("/Puff"));  // burnt out and removed
    EXPECT_TRUE(ring->isPlaying());
    EXPECT_NEAR(double(ring->particles().size()), 60 * 0.5 * 0.875, 3.5);  // 60 a second, each living 75 to 100 % of half a second
    for (const ParticleEffect::Particle& p : ring->particles())
        EXPECT_NEAR(glm::length(glm::vec2(p.position.x, p.position.z)), 2.0f, 1e-4f);

    ring->Stop();
    h.stepSeconds(0.6);
    EXPECT_TRUE(ring->particles().empty());
    EXPECT_TRUE(h.find("/Ring"));  // a loop is never removed by itself
}

}  // namespace
