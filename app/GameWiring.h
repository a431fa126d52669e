// GameWiring: the engine wired to the game, the one way both the test harness (Harness) and the game's
// own runs (GameSession) are put together: Globals as a fresh process has them, the game's component
// types, its data, the recorder standing in for every outside service (stamped with game time), and
// queries by name with the game's own hooks. Whatever is wired here, the tests run with too.
#pragma once
#include <string>

#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/Query.h"
#include "platform/Services.h"

struct GameWiring {
    explicit GameWiring(const std::string& dataDir);
    GameWiring(const GameWiring&) = delete;
    GameWiring& operator=(const GameWiring&) = delete;

    Engine engine;
    ServiceRecorder recorder;
    Query query;
};
