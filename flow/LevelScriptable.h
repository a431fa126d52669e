// LevelScriptable: one level's designer data: its sky, its fog colour, its economy factor and the template
// of its town. The level manager reads it when the level loads.
#pragma once
#include <glm/glm.hpp>

#include "platform/Asset.h"

class Material;

class LevelScriptable : public Asset {
public:
    Material* skyboxMaterial = nullptr;
    glm::vec4 fogColor{0.78f, 0.88f, 0.98f, 1.0f};
    int levelFactor = 1;           // multiplies prices, site counts, note values and swallow money
    TemplateRef levelPrefab;       // the town, its construction areas and props

    Material* _skyboxMaterial() const { return skyboxMaterial; }
    glm::vec4 _fogColor() const { return fogColor; }
    int _levelFactor() const { return levelFactor; }
    TemplateRef _levelPrefab() const { return levelPrefab; }

    void reflect(FieldVisitor& v) override;
    void validate(const DataContext& where, DataReport& report) const override;
};
