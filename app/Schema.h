// JSON Schemas (2020-12) of the designer data, written from the same field descriptions that loading
// checks against, so a designer's editor completes and checks a file while it is typed:
//   scene.schema.json     data/scenes/*.json
//   template.schema.json  data/templates/**.json (one object)
//   asset.schema.json     data/assets/**.json and data/levels/*.json
// Components and assets are told apart by "type"; each field has its kind, its range, its default and a
// line on what it takes; references in their forms ({"ref"}, {"scene"}, {"asset"}, {"template"}).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

class ComponentRegistry;

// The three schemas by file name.
nlohmann::ordered_json dataSchemas(const ComponentRegistry& registry);
// Writes them into `dir` (made when missing); false with a reason.
bool writeDataSchemas(const ComponentRegistry& registry, const std::string& dir, std::string& error);
