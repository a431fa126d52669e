// The level editor's handling of the pointer in a real (offscreen) window with its panels drawn: while paused
// for editing, a tap on the town selects what is under it and the game never sees it (it pressed the start
// screen's tap to play); unpaused, the game sees its taps as before.
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "app/inspector/Gizmo.h"
#include "app/inspector/Inspector.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Window.h"
#include "test_game_window.h"

namespace {
SDL_Event button(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = int(x);
    e.button.y = int(y);
    return e;
}
}  // namespace

using RenderEditorWindow = ShippedGameInAWindow;

TEST_F(RenderEditorWindow, WhilePausedATapOnTheTownSelectsAndTheGameNeverSeesIt) {
    ASSERT_TRUE(session.openSave(""));
    session.engine.renderer = renderer.get();
    ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
    {
        Inspector inspector(session, window.sdlWindow(), window.glContext());
        inspector.setOpen(true);  // builds the scene again, keeping origins
        for (int i = 0; i < 10; ++i) {
            session.frame();
            inspector.draw();
        }
        Time::setPaused(true);
        inspector.draw();
        Scene& scene = *session.engine.scene();
        GameObject* hydrant = scene.find("/Level/Town/Hydrant01");
        ASSERT_NE(hydrant, nullptr);
        glm::vec3 lo, hi;
        ASSERT_TRUE(shownBounds(*hydrant, lo, hi));
        const glm::vec2 size(540, 960);
        glm::vec2 at;
        ASSERT_TRUE(screenPoint(scene, 0.5f * (lo + hi), size, at));

        EXPECT_TRUE(inspector.handleEvent(button(SDL_MOUSEBUTTONDOWN, at.x, at.y))) << "paused: the game never sees the tap";
        EXPECT_TRUE(inspector.handleEvent(button(SDL_MOUSEBUTTONUP, at.x, at.y)));
        ASSERT_EQ(inspector.commands()->selection(), std::vector<GameObject*>{hydrant});

        // Unpaused, a tap on the town is the game's as well (it still selects).
        Time::setPaused(false);
        inspector.draw();
        EXPECT_FALSE(inspector.handleEvent(button(SDL_MOUSEBUTTONDOWN, 500, 900)));
        EXPECT_FALSE(inspector.handleEvent(button(SDL_MOUSEBUTTONUP, 500, 900)));
    }
}
