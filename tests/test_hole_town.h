// A small hole-phase town for the hole tests: the upper ground with its opening, the hole body with its
// controller, trigger and parts, the countdown, and whatever else a test adds to the scene.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/game/Harness.h"

namespace hole_town {

using nlohmann::json;

inline void putHoleTable(Harness& h, json radius, json speed, json time) {
    json t = {{"type", "HoleUpgradeSettings"}, {"holeRadius", radius}, {"holeSpeed", speed}, {"holeTime", time}};
    auto costs = [](const json& values) { return json(std::vector<int>(values.size(), 100)); };
    t["holeRadiusCost"] = costs(radius);
    t["holeSpeedCost"] = costs(speed);
    t["holeTimeCost"] = costs(time);
    h.putFile("assets/hole_table.json", t.dump());
}

inline json asset(const char* path) { return {{"asset", path}}; }
inline json ref(const char* path) { return {{"ref", path}}; }

// The upper ground is 40 x 24 at y = 0 with its opening (radius 1) at the origin, where the hole stands in
// the scene; the hole manager moves it to its start at z = -5 on its first frame.
inline json baseObjects() {
    json table = asset("assets/hole_table.json");
    return json::array({
        {{"name", "Hub"}, {"components", {{{"type", "ObserverManager"}}}}},
        {{"name", "Ground"},
         {"components",
          {{{"type", "MeshRenderer"}, {"mesh", "ground"}, {"meshSize", {40, 1, 24}}}, {{"type", "MeshCollider"}}}}},
        {{"name", "CamPoint"}, {"position", {0, 6, -14}}},
        {{"name", "Hole"},
         {"components",
          {{{"type", "HoleManager"},
            {"holeController", ref("Hole/Body")},
            {"_holeTimer", ref("Timer")},
            {"holeCylinder", ref("Hole/Body")},
            {"holeParticle", ref("Hole/Ring")},
            {"_holeUpgradeSettings", table},
            {"meshFilter", ref("Ground")},
            {"meshCollider", ref("Ground")},
            {"standartDistance", 1.05}},
           {{"type", "BoingScale"}}}},
         {"children",
          {{{"name", "Body"},
            {"components",
             {{{"type", "HoleController"}, {"_holeUpgradeSettings", table}, {"cameraFollowPoint", ref("CamPoint")}},
              {{"type", "SphereCollider"}, {"radius", 0.9}, {"isTrigger", true}},
              {{"type", "Dedector"}}}}},
           {{"name", "Ring"}}}}},
        {{"name", "Timer"},
         {"components", {{{"type", "HoleTimer"}, {"_holeUpgradeSettings", table}, {"counterText", ref("Timer")},
                          {"targetColor", {1, 0, 0, 1}}},
                         {{"type", "TextMesh"}, {"color", {1, 1, 1, 1}}}}}},
    });
}

inline bool load(Harness& h, json extra = json::array()) {
    json objects = baseObjects();
    for (auto& o : extra) objects.push_back(o);
    DataReport report;
    bool ok = h.loadSceneJson(json({{"objects", objects}}).dump(), &report);
    if (!ok) ADD_FAILURE() << report.text();
    return ok;
}

}  // namespace hole_town
