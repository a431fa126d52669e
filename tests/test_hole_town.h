// A small hole-phase town for the hole tests: the upper ground with its opening, the hole body with its
// controller, trigger and parts, the countdown, and whatever else a test adds to the scene.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/Harness.h"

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

// Junk templates by kind, the floating money text, the landing burst and the level's requirement asset
// (its working patterns only, so that a test may leave an area's pattern missing or empty).
inline void putJunkData(Harness& h, const json& patterns) {
    for (const char* kind : {"wood", "plastic", "iron"}) {
        int id = std::string(kind) == "wood" ? 0 : std::string(kind) == "plastic" ? 1 : 2;
        h.putFile(std::string("templates/") + kind + ".json",
                  json({{"name", kind}, {"components", {{{"type", "Collectable"}, {"collectID", id}},
                                                        {{"type", "Rigidbody"}},
                                                        {{"type", "BoxCollider"}, {"size", {0.3, 0.3, 0.3}}}}}}).dump());
    }
    h.putFile("templates/point.json", R"({"name": "Point", "components": [{"type": "Point", "PointText": {"ref": "Label"}}],
        "children": [{"name": "Label", "components": [{"type": "TextMesh"}]}]})");
    h.putFile("templates/puff.json", R"({"name": "Puff"})");
    h.putFile("assets/req.json", json({{"type", "CollectableArrangement"}, {"Collectables", patterns}, {"Collectables2", json::array()}}).dump());
}

inline json environment(const char* name, glm::vec3 at, int tier, int number, json extra = json::object()) {
    json env = {{"type", "Environments"},
                {"earnMoney", 10},
                {"coinCount", 3},
                {"collectLevel", tier},
                {"EnvironmentNo", number},
                {"coinPrefabs", {{{"template", "templates/wood.json"}}, {{"template", "templates/plastic.json"}}, {{"template", "templates/iron.json"}}}},
                {"point", {{"template", "templates/point.json"}}},
                {"deadParticlePrefab", {{"template", "templates/puff.json"}}},
                {"_collectableArrangement", asset("assets/req.json")}};
    env.update(extra);
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"components", {env, {{"type", "Rigidbody"}, {"isKinematic", true}}, {{"type", "BoxCollider"}, {"size", {0.6, 0.6, 0.6}}}}}};
}

inline json moneyObjects() {
    return json::array({{{"name", "UI"}, {"components", {{{"type", "UIManager"}}}}},
                        {{"name", "Game"}, {"components", {{{"type", "GameManager"}, {"ui", ref("UI")}}}}}});
}

inline json lowerPlatform() {
    return {{"name", "Lower"}, {"tag", "Ground"}, {"position", {0, -6, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {40, 1, 40}}}}}};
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
