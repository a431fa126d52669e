/*
 * Installs callbacks that look up the scene and render settings at the moment of each query, so
 * they can be set before a scene exists. The pause from outside goes through the same UI handler
 * as the pause button.
 */
#include "app/GameHooks.h"

#include "core/GlobalsFields.h"
#include "flow/GameManager.h"
#include "flow/UIManager.h"
#include "platform/Engine.h"
#include "platform/Query.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/RenderSettings.h"

void installGameQueryHooks(Query& q) {
    q.hooks().globals = reflectGlobals;
    q.hooks().liveCamera = []() -> nlohmann::json {
        Scene* s = Engine::get().scene();
        // Null answers both for no scene and, below, for a camera without a name.
        if (!s) return nullptr;
        std::string name = liveCameraName(*s);
        return name.empty() ? nlohmann::json(nullptr) : nlohmann::json(name);
    };
    q.hooks().render = [](const std::string& name) -> nlohmann::json {
        if (!Engine::get().scene()) return nullptr;
        RenderSettings& rs = RenderSettings::current();
        if (name == "fog") return rs.fog;
        if (name == "fogStart") return rs.fogStart;
        if (name == "fogEnd") return rs.fogEnd;
        if (name == "fogColor") return {rs.fogColor.r, rs.fogColor.g, rs.fogColor.b, rs.fogColor.a};
        return nullptr;
    };
}

void pauseFromOutside() {
    GameManager* gm = GameManager::Instance();
    // A time scale of zero means time already stands still, so a repeated request does nothing.
    if (!gm || !gm->ui || Time::timeScale() == 0.0f) return;
    gm->ui->pauseLevelButton();
    if (GameObject* menu = gm->ui->pauseMenu.get()) menu->SetActive(true);
}
