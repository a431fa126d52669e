// The shipped game's data, checked, with an offscreen window (SDL's offscreen driver), its GL context and
// the game's renderer: for the tests that draw what the editor shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/Session.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Window.h"
#include "test_support.h"

struct ShippedGameInAWindow : ::testing::Test {
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    ShippedDataCopy dir{"twofold-drawn"};
    GameSession session{dir.str()};
    Window window;
    std::unique_ptr<GlRenderer> renderer;
    void SetUp() override {
        DataReport report;
        ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
        WindowOptions o;
        o.hidden = true;
        o.vsync = false;
        std::string error;
        ASSERT_TRUE(window.open(o, &error)) << error;
        session.engine.screen = window.drawableSize();
        renderer = std::make_unique<GlRenderer>();
        ASSERT_TRUE(renderer->valid()) << renderer->error();
    }
    void TearDown() override {
        session.engine.renderer = nullptr;
        renderer.reset();
    }
};
