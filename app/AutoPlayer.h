// The automatic player: plays the game with pointer input only, reading the scene as a player sees it —
// where the hole is and what it can swallow, where the junk lies, which sites still need what, whether an
// upgrade is affordable, where the upgrade area and the transfer platform stand. It presses screen buttons
// at their place on the screen and steers with the floating joystick both phases use (screen x drives
// world x, screen y drives world z). Three parts: what it knows of the scene, what it decides, and how it
// moves the finger. Each new scene (a level won, a restart) starts a new plan with the finger up.
#pragma once
#include <memory>
#include <string>

#include "app/ScenarioRunner.h"

class GameSession;

// goal: "" (play on), "win" (until the level number goes up) or "level:N" (until level N is reached).
// Null when the goal cannot be read.
std::unique_ptr<FramePlayer> makeAutoPlayer(GameSession& session, const std::string& goal);
