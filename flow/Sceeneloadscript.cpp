/*
 * Initialises analytics if the engine has a client, then requests the main scene whether or not
 * there was one.
 */
#include "flow/Sceeneloadscript.h"

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/Services.h"

void Sceeneloadscript::reflect(FieldVisitor& v) { v.method("OnInitialized", [this] { OnInitialized(); }); }

void Sceeneloadscript::onFirstFrame() {
    Engine& e = Engine::get();
    if (e.analytics) e.analytics->initialise();
    e.requestSceneLoad(kMainScene);
}
