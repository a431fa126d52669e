// Rendering speed: a town of 300 props (four shapes, five pastel colours) on a ground, with sky, fog, blob
// shadows, a world label and a screen UI, drawn offscreen at the phone's 540 x 960 and at 1080 x 1920.
// Counters: fps (frames drawn and finished per second of real time) and drawCalls per frame.
// The goal is 60 fps at 540 x 960 with two software-rendering threads (LP_NUM_THREADS=2) and at most
// 50 draw calls.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <memory>

#include "app/Harness.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Window.h"

namespace {

// Holds everything but the props, which TownBench adds in code. The camera stands 58 up and 72
// back, tilted 40 degrees, so its centre ray meets the ground about 69 units ahead, near the
// middle of the town. That point is about 90 units away, between fogStart 60 and fogEnd 140, so
// the fog has visible work to do.
const char* kTown = R"({"objects": [
    {"name": "Look", "components": [{"type": "SceneRenderSettings", "fog": true, "fogStart": 60, "fogEnd": 140,
        "skybox": {"asset": "assets/bench_sky.json"}}]},
    {"name": "Main", "position": [0, 58, -72], "rotation": [40, 0, 0], "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
    {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "ground", "meshSize": [80, 1, 80],
        "receiveShadow": true}]},
    {"name": "Sign", "position": [0, 6, 0], "components": [{"type": "TextMesh", "text": "250$", "color": [1, 0.9, 0.2, 1]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Money", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -120],
             "sizeDelta": [600, 140]},
            {"type": "Image", "color": [0, 0, 0, 0.35], "shape": "RoundedRect", "cornerRadius": 70}],
         "children": [{"name": "Amount", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Text", "text": "12345", "fontSize": 80}]}]},
        {"name": "Timer", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 300],
             "sizeDelta": [240, 240]},
            {"type": "Image", "color": [1, 0.5, 0.3, 1], "shape": "Circle", "fillMethod": "Radial360",
             "fillOrigin": "Top", "fillAmount": 0.7}]}]}]})";

// Builds the whole scene in its constructor. An early return leaves `ok` false, so a failed scene
// load and a failed window look the same to the benchmark, which then skips.
struct TownBench {
    Harness h;
    Window window;
    // Declared after `window`, so it is destroyed first, while the GL context its resources belong
    // to still exists.
    std::unique_ptr<GlRenderer> renderer;
    std::vector<std::unique_ptr<Material>> palette;
    bool ok = false;

    // The options are built in a lambda because `h` has to be initialised before the constructor
    // body runs, and the screen size must be in them by then.
    explicit TownBench(glm::ivec2 size) : h([size] {
          HarnessOptions o;
          o.screen = size;
          return o;
      }()) {
        // Has to come before the window opens, because SDL picks its video driver when video
        // starts. The last argument replaces a value already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Stored before the scene is loaded, since the "Look" object refers to this path.
        h.putFile("assets/bench_sky.json", R"({"type": "Material", "color": [0.82, 0.9, 1, 1], "topColor": [0.35, 0.6, 0.95, 1]})");
        if (!h.loadSceneJson(kTown)) return;
        for (glm::vec4 c : {glm::vec4(0.95f, 0.6f, 0.6f, 1), glm::vec4(0.6f, 0.8f, 0.95f, 1),
                            glm::vec4(0.95f, 0.9f, 0.55f, 1), glm::vec4(0.7f, 0.9f, 0.65f, 1),
                            glm::vec4(0.85f, 0.7f, 0.95f, 1)}) {
            palette.push_back(std::make_unique<Material>());
            palette.back()->color = c;
        }
        const char* shapes[] = {"box", "cylinder", "cone", "sphere"};
        for (int i = 0; i < 300; ++i) {
            GameObject* o = h.scene().createObject("Prop" + std::to_string(i));
            // A grid of 15 columns and 20 rows, 3 units apart. Prop 0 stands at x -21, z -30; prop
            // 299 has column 14 and row 19, so x 21, z 27, well inside the 80-unit ground.
            o->transform.setLocalPosition({float(i % 15) * 3.0f - 21.0f, 0.6f, float(i / 15) * 3.0f - 30.0f});
            o->transform.setLocalScale(glm::vec3(1.2f));
            auto* r = o->AddComponent<MeshRenderer>();
            r->mesh = shapes[i % 4];
            // Four shapes and five colours share no factor, so the pairs repeat only after 20
            // props: each of the 20 combinations appears 15 times. The palette keeps ownership of
            // the materials.
            r->material = palette[size_t(i) % palette.size()].get();
            h.scene().makeLive(o);
        }
        WindowOptions wo;
        wo.width = size.x;
        wo.height = size.y;
        wo.hidden = true;
        wo.vsync = false;
        if (!window.open(wo)) return;
        // The drawable size in pixels can differ from the size asked for, so the engine's screen
        // follows what was really opened.
        h.engine.screen = window.drawableSize();
        // Created only after the window has opened, because GL calls need a context.
        renderer = std::make_unique<GlRenderer>();
        ok = renderer->valid();
        h.step();
    }
};

void BM_RenderTown(benchmark::State& state, int width, int height) {
    TownBench b({width, height});
    if (!b.ok) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 3; ++i) b.renderer->render(b.h.scene());  // first uploads
    // Drains the warm-up frames, so that none of their work is charged to the first timed one.
    glFinish();
    for (auto _ : state) {
        b.renderer->render(b.h.scene());
        glFinish();  // the software rasteriser works until here: count the whole frame
    }
    if (const char* shot = std::getenv("TWOFOLD_BENCH_SHOT")) b.renderer->capture(shot);
    // kIsRate divides the count by the measured time: 120 frames in 2 s give 60. The two counters
    // below are plain numbers, read once after the loop.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = b.renderer->stats().drawCalls;
    state.counters["instances"] = b.renderer->stats().instances;
}

}  // namespace

// Real time is needed because the rasteriser's own threads do much of the work, which the main
// thread's CPU time would miss.
BENCHMARK_CAPTURE(BM_RenderTown, 540x960, 540, 960)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderTown, 1080x1920, 1080, 1920)->Unit(benchmark::kMillisecond)->UseRealTime();
