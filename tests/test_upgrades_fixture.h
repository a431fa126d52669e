// Scene pieces the upgrade tests share.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace upgrades_fixture {

// A button on an upgrade panel (the root object "Panel"): the clickable Button, the upgrade button of `type`
// and its three labels Level, Cost and Value.
inline nlohmann::json upgradeButton(const std::string& name, const std::string& type) {
    using nlohmann::json;
    auto label = [](const char* n) { return json{{"name", n}, {"components", {{{"type", "Text"}, {"text", "?"}}}}}; };
    std::string p = "Panel/" + name + "/";
    return {{"name", name},
            {"components",
             {{{"type", "Button"}},
              {{"type", type}, {"levelText", {{"ref", p + "Level"}}}, {"costText", {{"ref", p + "Cost"}}},
               {"upgradeValue", {{"ref", p + "Value"}}}}}},
            {"children", {label("Level"), label("Cost"), label("Value")}}};
}

}  // namespace upgrades_fixture
