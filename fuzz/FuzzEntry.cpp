#include "fuzz/FuzzEntry.h"

#include <nlohmann/json.hpp>

#include "app/GameRegistration.h"
#include "app/ScenarioRunner.h"
#include "platform/Data.h"
#include "platform/Engine.h"

using nlohmann::json;

namespace fuzzentry {

std::string loadData(const std::string& text) {
    // The game checks its data with its engine running (the scratch scenes of the check belong to it).
    Engine engine;
    registerGameComponents(engine.registry);
    // A data folder that is not there: only the given text is data, and references to anything else fail.
    DataLibrary data("/nonexistent/twofold-fuzz-data", engine.registry);
    for (const char* path : {"scenes/Fuzz.json", "templates/fuzz.json", "assets/fuzz.json", "levels/fuzz.json"})
        data.putFile(path, text);
    DataReport report;
    data.validateAll(report);
    return report.text();
}

std::string checkScript(const std::string& text) {
    json script;
    std::string error;
    if (!parseJsonText(text, script, error) || !checkScenario(script, error)) return error;
    static const json actuals[] = {nullptr, 0, 2.5, -1, "text", json::array({1, "a"}), json::object({{"k", 1}})};
    for (const json& step : script["steps"]) {
        const json& s = step.contains("autoplay") ? step["autoplay"] : step;
        if (!s.contains("expect") && !s.contains("waitUntil") && !s.contains("until")) continue;
        for (const json& actual : actuals) {
            std::string why;
            compareValues(s, actual, &actual, why);
        }
    }
    return "";
}

}  // namespace fuzzentry
