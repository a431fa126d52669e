/*
 * Fills in a fresh engine: registers the game's types, opens its data and points the engine's
 * outside services at one recorder.
 */
#include "app/GameWiring.h"

#include "app/GameHooks.h"
#include "app/GameRegistration.h"
#include "core/Globals.h"
#include "hole/GroundOpening.h"

GameWiring::GameWiring(const std::string& dataDir) {
    Globals::reset();
    registerGameComponents(engine.registry);
    PhysicsWorld::openingRule = &GroundOpening::rule();  // the hole lets things through the upper ground
    engine.data = std::make_unique<DataLibrary>(dataDir, engine.registry);
    // This clock and the pointers below refer into this very object, hence no copying.
    recorder.setClock([this] { return engine.time.time; });
    engine.haptics = &recorder;
    engine.publisher = &recorder;
    engine.analytics = &recorder;
    engine.sounds.connect(&recorder);
    query.hooks().recorder = &recorder;
    installGameQueryHooks(query);
}
