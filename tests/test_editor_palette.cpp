// The palette's thumbnails (app/inspector/Thumbnails.h), drawn offscreen by the game's own renderer: each
// template's picture shows its meshes in the middle, in their colours, on the palette's backing; two props
// differ; a template that shows nothing has no picture; a picture is kept and drawn again only when the
// template's text changes; and drawing one leaves the game's framebuffer, viewport and scene as they were.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <fstream>

#include "app/Session.h"
#include "app/inspector/Thumbnails.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Window.h"
#include "test_game_window.h"

namespace {
using RenderPaletteThumbnails = ShippedGameInAWindow;

// How much of the picture is not the backing, and the mean colour of what is.
struct Coverage {
    float share = 0;
    glm::vec3 mean{0};
};
Coverage coverage(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1) {
    const int n = Thumbnails::kSize;
    const uint8_t* backing = &rgba[0];  // a corner is backing: the framing leaves room round the template
    Coverage c;
    int count = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++total) {
            const uint8_t* p = &rgba[size_t(y * n + x) * 4];
            if (std::abs(p[0] - backing[0]) + std::abs(p[1] - backing[1]) + std::abs(p[2] - backing[2]) < 12) continue;
            ++count;
            c.mean += glm::vec3(p[0], p[1], p[2]) / 255.0f;
        }
    c.share = float(count) / float(total);
    if (count) c.mean /= float(count);
    return c;
}
}  // namespace

TEST_F(RenderPaletteThumbnails, EachTemplateShowsItsMeshesInTheMiddleAndTwoPropsDiffer) {
    Thumbnails thumbs(*session.engine.data, *renderer);
    const int n = Thumbnails::kSize;
    std::vector<uint8_t> bench, car, house;
    ASSERT_TRUE(thumbs.draw("templates/town/bench_mint.json", bench));
    ASSERT_TRUE(thumbs.draw("templates/town/car_coral.json", car));
    ASSERT_TRUE(thumbs.draw("templates/town/house_pink.json", house));
    for (const auto* pic : {&bench, &car, &house}) {
        EXPECT_GT(coverage(*pic, n / 4, n / 4, 3 * n / 4, 3 * n / 4).share, 0.25f) << "the middle shows the template";
        EXPECT_LT(coverage(*pic, 0, 0, n, 3).share, 0.35f) << "framed with room round it";
    }
    EXPECT_NE(bench, car);
    // Their own colours: the coral car is redder than the mint bench.
    const Coverage b = coverage(bench, 0, 0, n, n), c = coverage(car, 0, 0, n, n);
    EXPECT_GT(c.mean.r - c.mean.g, b.mean.r - b.mean.g);
    // What shows nothing and what is no template have no picture.
    std::vector<uint8_t> none;
    EXPECT_FALSE(thumbs.draw("templates/fx/land_puff.json", none));
    EXPECT_FALSE(thumbs.draw("templates/town/no_such.json", none));
}

TEST_F(RenderPaletteThumbnails, APictureIsKeptUntilItsTemplateChangesAndTheGameFrameIsLeftAlone) {
    ASSERT_TRUE(session.openSave(""));
    ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
    for (int i = 0; i < 3; ++i) session.frame();
    const size_t objects = session.engine.scene()->objectCount();
    Thumbnails thumbs(*session.engine.data, *renderer);
    glViewport(0, 0, 540, 960);
    const unsigned bench = thumbs.texture("templates/town/bench_mint.json");
    const unsigned car = thumbs.texture("templates/town/car_coral.json");
    ASSERT_NE(bench, 0u);
    ASSERT_NE(car, 0u);
    EXPECT_EQ(thumbs.texture("templates/town/bus_teal.json"), 0u) << "two a frame at most";
    GLint fb = -1, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(fb, 0);
    EXPECT_EQ(viewport[2], 540);
    EXPECT_EQ(viewport[3], 960);
    EXPECT_EQ(session.engine.screen, glm::ivec2(540, 960));
    EXPECT_EQ(session.engine.scene()->objectCount(), objects) << "nothing of the template came into the game";

    thumbs.nextFrame();
    EXPECT_EQ(thumbs.texture("templates/town/bench_mint.json"), bench) << "kept, not drawn again";
    EXPECT_NE(thumbs.texture("templates/town/bus_teal.json"), 0u);
    // The bench's template saved in another colour: read again, it is drawn again (into the same texture).
    const std::string path = "templates/town/bench_mint.json";
    std::string text = readText(dir.path / path);
    const size_t at = text.find("assets/materials/");
    ASSERT_NE(at, std::string::npos) << text;
    std::vector<uint8_t> before;
    ASSERT_TRUE(thumbs.draw(path, before));
    text.replace(at, text.find('"', at) - at, "assets/materials/coral.json");
    std::ofstream(dir.path / path) << text;
    DataReport report;
    DataLibrary::ReloadResult result;
    ASSERT_TRUE(session.engine.data->reload({path}, report, result)) << report.text();
    thumbs.nextFrame();
    EXPECT_EQ(thumbs.texture(path), bench);
    std::vector<uint8_t> after;
    ASSERT_TRUE(thumbs.draw(path, after));
    EXPECT_NE(before, after);
    EXPECT_EQ(thumbs.kept(), 3u);
}
