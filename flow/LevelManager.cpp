#include "flow/LevelManager.h"

#include <cstdio>
#include <string>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/CollectableArrangement.h"
#include "flow/LevelCheck.h"
#include "flow/LevelScriptable.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Services.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TextLabel.h"

void LevelManager::reflect(FieldVisitor& v) {
    v.field("loadedLevel", loadedLevel);
    v.field("levelList", levelList);
    v.field("requirementList", requirementList);
    v.field("levelText", levelText);
    v.method("levelInit", [this] { levelInit(); });
}

void LevelManager::onSceneLoaded() { buildLevel(); }

void LevelManager::levelInit() {
    buildLevel();
    // The level-started report, in the first frame, when the player's level begins.
    if (!startReported_ && builtLevel_) {
        startReported_ = true;
        if (Publisher* p = Engine::get().publisher) p->levelStarted(Globals::currentLevel);
    }
}

void LevelManager::buildLevel() {
    if (buildDone_) return;
    buildDone_ = true;
    Globals::LevelCount = int(levelList.size());
    if (Globals::LevelCount > 0) levelLoad();
}

void LevelManager::levelLoad() {
    // 1. The level number: the stored one, or store the one in memory (1 on a first launch).
    int storedNumber = Prefs::GetInt(SaveKeys::levelIndex);
    if (storedNumber < 0) {  // level numbers start at 1: a damaged save plays from the first
        std::fprintf(stderr, "stored \"%s\" = %d is below 1; using 1\n", SaveKeys::levelIndex, storedNumber);
        storedNumber = 1;
        Prefs::SetInt(SaveKeys::levelIndex, 1);
    }
    if (storedNumber > SaveKeys::kMaxLevelNumber) {
        std::fprintf(stderr, "stored \"%s\" = %d is above the last level number %d; using %d\n", SaveKeys::levelIndex,
                     storedNumber, SaveKeys::kMaxLevelNumber, SaveKeys::kMaxLevelNumber);
        storedNumber = SaveKeys::kMaxLevelNumber;
        Prefs::SetInt(SaveKeys::levelIndex, storedNumber);
    }
    if (storedNumber != 0) {
        Globals::currentLevel = storedNumber;
        if (levelText) levelText->text = std::to_string(storedNumber);
    } else {
        Prefs::SetInt(SaveKeys::levelIndex, Globals::currentLevel);
    }

    // 2. The list index. A save made with a longer level list (or a damaged one) may name an index past
    //    the end: play the first level instead, and remember that.
    int storedIndex = Prefs::GetInt(SaveKeys::level);
    if (storedIndex != 0) Globals::currentLevelIndex = storedIndex;
    if (Globals::currentLevelIndex < 0 || Globals::currentLevelIndex >= int(levelList.size())) {
        std::fprintf(stderr, "stored \"%s\" = %d is outside the level list (0 to %d); playing 0\n", SaveKeys::level,
                     Globals::currentLevelIndex, int(levelList.size()) - 1);
        Globals::currentLevelIndex = 0;
        Prefs::SetInt(SaveKeys::level, 0);
    }

    // 3. The look and the economy factor, before the town's components are made so that they see it.
    LevelScriptable* level = levelList[size_t(Globals::currentLevelIndex)];
    if (!level) return;
    RenderSettings& look = RenderSettings::current();
    look.skybox = level->_skyboxMaterial();
    look.fogColor = level->_fogColor();
    Globals::levelFactor = level->_levelFactor();

    // 4. The town, at the level manager's own position, unrotated and without a parent.
    loadedLevel = Instantiate(level->_levelPrefab(), transform().position(), glm::quat(1, 0, 0, 0), nullptr);
    builtLevel_ = true;
}

void LevelManager::validateLists(Component& c, const DataContext& where, DataReport& report) {
    auto& m = static_cast<LevelManager&>(c);
    for (size_t i = 0; i < m.levelList.size(); ++i)
        if (!m.levelList[i]) where.fail(report, "levelList." + std::to_string(i), "expected a LevelScriptable");
    for (size_t i = 0; i < m.requirementList.size(); ++i)
        if (!m.requirementList[i])
            where.fail(report, "requirementList." + std::to_string(i), "expected a CollectableArrangement");
    if (m.requirementList.size() < m.levelList.size())
        where.fail(report, "requirementList",
                   "expected a requirement asset for each of the " + std::to_string(m.levelList.size()) +
                       " levels, found " + std::to_string(m.requirementList.size()));
    // Each level's sites against what its town and its patterns can give.
    if (DataLibrary* data = where.library ? where.library : Engine::get().data.get())
        for (size_t i = 0; i < m.levelList.size(); ++i)
            if (m.levelList[i])
                checkLevelYield(*m.levelList[i], i < m.requirementList.size() ? m.requirementList[i] : nullptr, *data, report);
}
