// The editor's levels on the shipped game. "New level from this one" (app/inspector/NewLevel.h): the copy's
// files are there and point at each other, the level list names it, the game's data check takes the result
// and a headless run plays into the new town; a name that is taken or is not a plain file name writes
// nothing; an unsaved level is copied as it stands. "Play" (app/inspector/PlayMode.h): an unsaved level
// plays as edited, the save and the files on disk stay as they were, and editing resumes with its
// selection and undo history.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "app/inspector/Inspector.h"
#include "app/inspector/NewLevel.h"
#include "app/inspector/PlayMode.h"
#include "core/Globals.h"
#include "flow/LevelManager.h"
#include "flow/LevelScriptable.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Store.h"
#include "platform/render/Camera.h"
#include "platform/render/TextLabel.h"
#include "core/SaveKeys.h"
#include "test_imgui.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
struct Playing {
    ShippedDataCopy dir{"twofold-newlevel"};
    TempDir saveDir{"twofold-newlevel-save"};
    GameSession session{dir.str()};
    explicit Playing(bool onDisk = false) {
        DataReport report;
        EXPECT_TRUE(session.validateData(report, "MainScene")) << report.text();
        EXPECT_TRUE(session.openSave(onDisk ? saveDir.path.string() : ""));
        EXPECT_TRUE(session.engine.loadSceneNow("MainScene"));
        for (int i = 0; i < 5; ++i) session.frame();
    }
    // Every file under the data folder with its text.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir.path))
            if (e.is_regular_file()) out[e.path().lexically_relative(dir.path).generic_string()] = readText(e.path());
        return out;
    }
};
}  // namespace

TEST(EditorNewLevel, CopiesTheLevelsFilesListsItAndPlaysIntoIt) {
    Playing p;
    std::vector<std::string> errors;
    ASSERT_TRUE(newLevelFromCurrent(p.session, "harbour", errors)) << (errors.empty() ? "" : errors.front());

    // The level's own files, copied and pointing at the copies; shared ones (the sky, the town's props) not.
    for (const char* f : {"levels/harbour.json", "levels/harbour_requirements.json", "templates/levels/harbour.json",
                          "templates/levels/harbour_area0.json", "templates/levels/harbour_area1.json"})
        EXPECT_TRUE(fs::exists(p.dir.path / f)) << f;
    const std::string asset = readText(p.dir.path / "levels/harbour.json");
    EXPECT_NE(asset.find("\"templates/levels/harbour.json\""), std::string::npos) << asset;
    EXPECT_NE(asset.find("assets/materials/sky_level1.json"), std::string::npos) << asset;
    const std::string town = readText(p.dir.path / "templates/levels/harbour.json");
    EXPECT_NE(town.find("templates/levels/harbour_area0.json"), std::string::npos);
    EXPECT_EQ(town.find("level1"), std::string::npos) << "the copy still names level 1's files";
    EXPECT_EQ(readText(p.dir.path / "levels/harbour_requirements.json"),
              readText(p.dir.path / "levels/level1_requirements.json"));
    const std::string scene = readText(p.dir.path / "scenes/MainScene.json");
    EXPECT_NE(scene.find("{\"asset\": \"levels/harbour.json\"}"), std::string::npos);
    EXPECT_NE(scene.find("{\"asset\": \"levels/harbour_requirements.json\"}"), std::string::npos);

    // It is loaded: the level list names it last and the running game plays its town.
    for (int i = 0; i < 30; ++i) p.session.frame();
    LevelManager* m = LevelManager::Instance();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->levelList.size(), 11u);
    EXPECT_EQ(m->levelList.back()->path, "levels/harbour.json");
    EXPECT_EQ(Globals::currentLevelIndex, 10);
    EXPECT_EQ(m->levelList[size_t(Globals::currentLevelIndex)]->_levelPrefab().ptr->path, "templates/levels/harbour.json");
    ASSERT_TRUE(m->loadedLevel);
    EXPECT_NE(p.session.engine.scene()->find("/Area0/Site0"), nullptr);

    // The game's own check of the whole folder, as a start makes it.
    DataReport report;
    EXPECT_TRUE(p.session.engine.data->validateAll(report)) << report.text();
}

TEST(EditorNewLevel, ATakenOrUnplainNameWritesNothing) {
    Playing p;
    const auto before = p.files();
    for (const char* name : {"level2", "level1", "", "../escape", "a/b", ".hidden", "-x", "two words", "lev\\el", "café"}) {
        std::vector<std::string> errors;
        EXPECT_FALSE(newLevelFromCurrent(p.session, name, errors)) << name;
        EXPECT_FALSE(errors.empty()) << name;
    }
    EXPECT_TRUE(p.files() == before) << "a refused name changed the data folder";
    // A level whose area name is taken by another file is refused too, before any of it is written.
    fs::copy_file(p.dir.path / "templates/levels/level2_area0.json", p.dir.path / "templates/levels/pier_area1.json");
    std::vector<std::string> errors;
    EXPECT_FALSE(newLevelFromCurrent(p.session, "pier", errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("templates/levels/pier_area1.json"), std::string::npos) << errors.front();
    EXPECT_FALSE(fs::exists(p.dir.path / "levels/pier.json"));
}

TEST(EditorNewLevel, AnUnsavedLevelIsCopiedAsItStandsAndItsOwnFilesStayAsSaved) {
    Playing p;
    Inspector inspector(p.session, nullptr, nullptr);
    inspector.setOpen(true);
    for (int i = 0; i < 5; ++i) p.session.frame();
    const auto before = p.files();
    std::string why;
    ASSERT_TRUE(inspector.commands()->run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 2}}}, why)) << why;
    ASSERT_TRUE(inspector.togglePlay()) << inspector.status();
    EXPECT_FALSE(inspector.newLevel("dock")) << "not from the play's town";
    for (int i = 0; i < 5; ++i) p.session.frame();
    ASSERT_TRUE(inspector.togglePlay()) << inspector.status();
    for (int i = 0; i < 5; ++i) p.session.frame();
    Time::setPaused(true);
    ASSERT_TRUE(inspector.newLevel("dock")) << inspector.status();
    EXPECT_EQ(inspector.commands()->undoCount(), 0u);
    // Made while paused, the new level runs until its town is placed and its loading panel gone (it would
    // cover the town), and is paused for editing again.
    EXPECT_FALSE(Time::paused());
    HeadlessImGui ui(ImGui::GetCurrentContext());
    for (int i = 0; i < 400 && !Time::paused(); ++i) {
        p.session.frame();
        ui.frame([&] { inspector.drawPanels(); });
    }
    EXPECT_TRUE(Time::paused());
    ASSERT_NE(LevelManager::Instance(), nullptr);
    EXPECT_TRUE(LevelManager::Instance()->loadedLevel);
    Time::setPaused(false);

    // The copy holds the move; level 1's files are as they were saved, and the data check takes it all.
    auto after = p.files();
    for (const char* f : {"templates/levels/level1.json", "templates/levels/level1_area0.json", "levels/level1.json"})
        EXPECT_EQ(after[f], before.at(f)) << f;
    EXPECT_NE(after["templates/levels/dock.json"].find("\"position\": [-14, 0, 2]"), std::string::npos);
    DataReport report;
    EXPECT_TRUE(p.session.engine.data->validateAll(report)) << report.text();
    for (int i = 0; i < 5; ++i) p.session.frame();
    const glm::vec3 house = p.session.engine.scene()->find("/Level/Town/House01")->transform.position();
    EXPECT_LT(glm::distance(house, glm::vec3(-14, 0, 2)), 1e-3f) << "the new level plays the house where it was moved";
    ASSERT_TRUE(inspector.commands()->run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 3}}}, why)) << why;
    EXPECT_EQ(inspector.commands()->changedFiles(), std::vector<std::string>{"templates/levels/dock.json"})
        << "edits now go into the new level's files";

    // Unsaved changes to a file the level does not own would be lost with the copy: refused, nothing written.
    const auto now = p.files();
    std::vector<std::string> errors;
    EXPECT_FALSE(newLevelFromCurrent(p.session, "pier", errors, {{"scenes/MainScene.json", now.at("scenes/MainScene.json")}}));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("scenes/MainScene.json: unsaved changes outside"), std::string::npos) << errors.front();
    EXPECT_TRUE(p.files() == now);
}

TEST(EditorPlay, AnUnsavedLevelPlaysAsEditedLeavingTheSaveAndFilesAsTheyWere) {
    Playing p(true);
    p.session.engine.data->keepOrigins(true);
    ASSERT_TRUE(p.session.engine.loadSceneNow("MainScene"));
    for (int i = 0; i < 5; ++i) p.session.frame();
    EditCommands edits(p.session);
    std::string why;
    auto house = [&] { return p.session.engine.scene()->find("/Level/Town/House01"); };
    const glm::vec3 was = house()->transform.position();
    const auto files = p.files();
    PlayMode play(p.session);

    // A level the game would refuse is not played, and nothing of it reaches the data library.
    ASSERT_TRUE(edits.run({{"op", "delete"}, {"object", "/Area0/Site0/Floor"}}, why)) << why;  // its site names it
    EXPECT_FALSE(play.start(edits, why));
    EXPECT_NE(why.find("BuyBuild.buyArea"), std::string::npos) << why;
    EXPECT_FALSE(p.session.engine.data->hasPutFile("templates/levels/level1_area0.json"));
    ASSERT_TRUE(edits.undo(why)) << why;

    ASSERT_TRUE(edits.run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 2}}}, why)) << why;
    ASSERT_TRUE(edits.run({{"op", "select"}, {"objects", {"/Level/Town/Bench01", "/Level/Town/Lamp01"}}}, why)) << why;
    Time::setPaused(true);
    const auto saved = p.session.store->all();
    const size_t steps = edits.undoCount();

    ASSERT_TRUE(play.start(edits, why)) << why;
    EXPECT_FALSE(Time::paused()) << "the level plays at once";
    for (int i = 0; i < 10; ++i) p.session.frame();
    EXPECT_LT(glm::distance(house()->transform.position(), glm::vec3(-14, 0, 2)), 1e-3f) << "the play is of the level as edited";
    for (int i = 0; i < 50; ++i) p.session.frame();
    Prefs::SetInt(SaveKeys::levelIndex, 7);  // what a won level would write
    Prefs::SetInt("playedInTheEditor", 1);
    ASSERT_TRUE(play.stop(edits, why)) << why;
    for (int i = 0; i < 400 && play.resuming(); ++i) {
        p.session.frame();
        play.afterFrame(edits);
    }
    EXPECT_FALSE(play.resuming());

    EXPECT_EQ(p.session.store->all(), saved) << "the play wrote into the save";
    EXPECT_TRUE(p.files() == files) << "the play wrote into the data";
    EXPECT_TRUE(Time::paused()) << "back to editing paused, as it was";
    std::vector<std::string> selected;
    for (GameObject* o : edits.selection()) selected.push_back(o->path());
    EXPECT_EQ(selected, (std::vector<std::string>{"/Level/Town/Bench01", "/Level/Town/Lamp01"}));
    EXPECT_EQ(edits.undoCount(), steps);
    EXPECT_LT(glm::distance(house()->transform.position(), glm::vec3(-14, 0, 2)), 1e-3f) << "editing resumes on the edited town";
    ASSERT_TRUE(edits.undo(why)) << why;  // the selection
    ASSERT_TRUE(edits.undo(why)) << why;  // the move, on the town built again
    EXPECT_LT(glm::distance(house()->transform.position(), was), 1e-4f);
    EXPECT_TRUE(edits.changedFiles().empty());
    // Redone and saved: the file holds it, and the library reads the file again, not the play's text.
    ASSERT_TRUE(edits.redo(why)) << why;
    ASSERT_TRUE(edits.run({{"op", "save"}}, why)) << why;
    EXPECT_FALSE(p.session.engine.data->hasPutFile("templates/levels/level1.json"));
    EXPECT_NE(readText(p.dir.path / "templates/levels/level1.json").find("\"position\": [-14, 0, 2]"), std::string::npos);
    Time::setPaused(false);

    // The save file itself, opened again once the game lets it go, holds the same keys.
    p.session.engine.unloadScene();
    p.session.engine.store = nullptr;
    p.session.store.reset();
    std::string warning;
    std::unique_ptr<Store> reopened = openStore(p.saveDir.path.string(), &warning);
    ASSERT_TRUE(reopened) << warning;
    EXPECT_EQ(reopened->all(), saved);
}

TEST(EditorFrame, FPutsTheSelectionInTheMiddleOfTheViewAndTheRigRestsUntilLetGo) {
    Playing p;
    Inspector inspector(p.session, nullptr, nullptr);
    inspector.setOpen(true);
    for (int i = 0; i < 5; ++i) p.session.frame();
    std::string why;
    ASSERT_TRUE(inspector.commands()->run({{"op", "select"}, {"objects", {"/Level/Town/House01", "/Level/Town/Bench01"}}}, why));
    Camera* camera = mainCamera(*p.session.engine.scene());
    ASSERT_NE(camera, nullptr);
    Component* brain = camera->gameObject()->componentByType("CameraBrain");
    ASSERT_NE(brain, nullptr);
    camera->transform().setPosition({400, 300, -500});  // looking at nothing of the town
    ASSERT_TRUE(inspector.frameSelection());
    for (int i = 0; i < 10; ++i) p.session.frame();  // the rig does not take the camera back
    const glm::vec2 screen{540, 960};
    for (const char* path : {"/Level/Town/House01", "/Level/Town/Bench01"}) {
        const glm::vec3 at = camera->worldToScreenPoint(p.session.engine.scene()->find(path)->transform.position(), screen);
        EXPECT_GT(at.z, 0.0f) << path << " is behind the camera";
        EXPECT_TRUE(at.x > 0 && at.x < screen.x && at.y > 0 && at.y < screen.y) << path << " at " << at.x << ", " << at.y;
    }
    const glm::vec3 middle = camera->worldToScreenPoint(0.5f * (p.session.engine.scene()->find("/Level/Town/House01")->transform.position() +
                                                                  p.session.engine.scene()->find("/Level/Town/Bench01")->transform.position()),
                                                        screen);
    EXPECT_LT(std::abs(middle.x - screen.x / 2), screen.x / 4);
    EXPECT_LT(std::abs(middle.y - screen.y / 2), screen.y / 4);
    EXPECT_FALSE(brain->enabled());
    ASSERT_TRUE(inspector.commands()->run({{"op", "select"}, {"objects", json::array()}}, why));
    EXPECT_FALSE(inspector.frameSelection()) << "nothing to frame: the game's camera again";
    EXPECT_TRUE(brain->enabled());
}

TEST(EditorPick, AReferenceTakesOnlyAPickedObjectHoldingWhatItExpects) {
    Playing p;
    Inspector inspector(p.session, nullptr, nullptr);
    inspector.setOpen(true);
    for (int i = 0; i < 5; ++i) p.session.frame();
    Scene& scene = *p.session.engine.scene();
    GameObject* manager = scene.find("/LevelManager");
    ASSERT_NE(manager, nullptr);
    auto levelText = [&] { return static_cast<LevelManager*>(manager->componentByType("LevelManager"))->levelText.get(); };
    TextLabel* was = levelText();
    ASSERT_NE(was, nullptr);
    GameObject* other = nullptr;
    for (auto& o : scene.objects())
        if (o->GetComponent<TextLabel>() && o.get() != was->gameObject() && !other) other = o.get();
    ASSERT_NE(other, nullptr);

    EXPECT_FALSE(inspector.startPick(manager, "LevelManager", "levelList")) << "a list is not picked";
    ASSERT_TRUE(inspector.startPick(manager, "LevelManager", "levelText"));
    EXPECT_FALSE(inspector.pickTarget(scene.find("/Level/Town/House01")));
    EXPECT_NE(inspector.status().find("holds no TextLabel"), std::string::npos) << inspector.status();
    EXPECT_TRUE(inspector.picking()) << "a wrong tap keeps the field waiting";
    EXPECT_EQ(levelText(), was);
    inspector.select(other);  // a click in the tree while the field waits
    EXPECT_FALSE(inspector.picking());
    EXPECT_EQ(levelText()->gameObject(), other) << inspector.status();
    EXPECT_EQ(inspector.commands()->changedFiles(), std::vector<std::string>{"scenes/MainScene.json"});
    inspector.undo();
    EXPECT_EQ(levelText(), was);
}
