// Broken designer data, one fault per data folder (tests/data_corpus/<case>/): the real game refuses each
// with exactly one line naming the file, the object path, the component and the field, exits with status 2
// and writes nothing to its save folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// One row of the table and so one test. The name does three jobs: it picks the data folder, it
// ends the test's name and it ends the scratch folder's name. So it must be unique and made of
// letters, digits and underscores, which is all that GoogleTest accepts in a parameter's name.
struct CorpusCase {
    const char* name;    // the data folder under tests/data_corpus
    // Compared from the first character of the line, so the closing ": " counts: with it,
    // "Text.txt: " cannot pass for a longer field name that merely begins the same way. Where a
    // message goes on with a path that depends on the machine, the text stops just before it, as
    // in "links to ".
    const char* where;   // the start of the line: "file: /Object/Path: Component.field: "
    // Looked for only behind the text of where, and the words between the two are not compared.
    // That gap lets a row skip what varies: for link_out_of_the_data_folder the link's target
    // stands between "links to " and ", outside the data folder".
    const char* what;    // a part of the message that follows
    // The default lets a row end after its three texts; only the two rows about the start-up
    // scenes set it.
    bool startsAsPlayed = false;  // from the start-up scene, not scenes/Main.json
};

// To add a case, add both a row here and a folder of the same name, since EveryCaseIsChecked fails
// when either is missing. A row's folder must hold a single fault: a second one would add a line
// to the output and change the count in the summary.
const CorpusCase kCases[] = {
    // The text itself
    {"malformed_json", "scenes/Main.json: malformed JSON: ", "syntax error"},
    {"number_too_large", "scenes/Main.json: malformed JSON: ", "number overflow"},
    {"nested_too_deep", "assets/grey.json: malformed JSON: ", "nested deeper than 256 levels"},
    // Scenes and objects
    {"scene_without_objects", "scenes/Main.json: objects: ", "a scene needs a list \"objects\""},
    {"scene_unknown_key", "scenes/Main.json: camera: ", "unknown key"},
    {"object_not_an_object", "scenes/Main.json: /?: ", "an object must be a JSON object, found 42"},
    {"object_without_name", "scenes/Main.json: /?: name: ", "an object needs a name"},
    {"position_wrong_shape", "scenes/Main.json: /Box: position: ", "expected [x, y, z], found [1,2]"},
    {"active_not_a_boolean", "scenes/Main.json: /Box: active: ", "expected true or false"},
    {"unknown_object_key", "scenes/Main.json: /Box: colour: ", "unknown key"},
    {"components_not_a_list", "scenes/Main.json: /Box: components: ", "expected a list of components"},
    {"component_without_type", "scenes/Main.json: /Box: components: ", "a component needs a \"type\", found {\"text\":\"hi\"}"},
    // Components and their fields
    {"unknown_component", "scenes/Main.json: /Box: Hoverboard.type: ", "unknown component type Hoverboard"},
    {"unknown_field", "scenes/Main.json: /Box: Text.txt: ", "unknown field"},
    {"text_given_a_number", "scenes/Main.json: /Box: Text.text: ", "expected a text, found 5"},
    {"number_given_a_text", "scenes/Main.json: /Box: Text.fontSize: ", "expected a number, found \"big\""},
    {"whole_number_given_a_fraction", "scenes/Main.json: /Box: MeshRenderer.segments: ", "expected a whole number, found 2.5"},
    {"value_above_its_range", "scenes/Main.json: /Box: Camera.fieldOfView: ", "value 200.0 is outside 1.0 to 179.0"},
    {"number_too_large_for_a_float", "scenes/Main.json: /Box: Slider.value: ", "expected a number, found 1e+39"},
    {"enumeration_unknown_name", "scenes/Main.json: /Box: Text.alignment: ", "expected one of UpperLeft, UpperCenter"},
    {"colour_too_short", "scenes/Main.json: /Box: Light.color: ", "expected a colour [r, g, b, a], found [1,0]"},
    {"vector_with_a_text", "scenes/Main.json: /Box: VirtualCamera.followOffset: ", "expected [x, y, z], found [0,\"up\",0]"},
    {"list_given_a_text", "scenes/Main.json: /Box: LoadingGame.textList: ", "found \"Loading\""},
    {"enabled_not_a_boolean", "scenes/Main.json: /Box: Text.enabled: ", "expected true or false"},
    // References
    {"reference_to_nothing", "scenes/Main.json: /Box: GameManager.ui: ", "reference {\"ref\":\"Canvas\"} names no object"},
    {"reference_to_the_wrong_component", "scenes/Main.json: /Box: GameManager.ui: ", "reference {\"ref\":\"Box\"} has no UIManager"},
    {"event_method_missing", "scenes/Main.json: /Box: Button.onClick: ", "no component of /Box has a method Explode"},
    {"asset_file_missing", "scenes/Main.json: /Box: MeshRenderer.material: ", "asset assets/missing.json: file not found under "},
    {"asset_path_leaves_the_data_folder", "scenes/Main.json: /Box: MeshRenderer.material: ",
     "asset ../outside.json: a data path must be relative and stay inside the data folder"},
    {"template_path_absolute", "scenes/Main.json: /House: template: ", "template /etc/hostname: a data path must be relative"},
    {"template_file_missing", "scenes/Main.json: /House: template: ", "template templates/missing.json: file not found under "},
    {"template_places_itself", "templates/house.json: /House/Annex: template: ", "places itself inside itself"},
    {"template_name_not_a_text", "templates/tree.json: /?: name: ", "an object needs a name"},
    {"template_not_an_object", "templates/tree.json: ", "a template must be one object"},
    {"asset_of_the_wrong_kind", "scenes/Main.json: /Levels: LevelManager.requirementList: ",
     "element 0: asset assets/grey.json is a Material, expected CollectableArrangement"},
    {"asset_refers_to_itself", "levels/one.json: LevelScriptable.skyboxMaterial: ", "asset levels/one.json: refers back to itself"},
    // Assets
    {"asset_without_type", "assets/grey.json: type: ", "an asset needs a \"type\""},
    {"asset_unknown_type", "assets/grey.json: Paint.type: ", "unknown asset type Paint"},
    {"asset_unknown_field", "assets/grey.json: Material.colour: ", "unknown field"},
    {"price_below_zero", "assets/character_upgrades.json: CharacterUpgradeSettings.magnetRadiusCost: ",
     "element 1: value -10.0 is below the least allowed, 0.0"},
    {"upgrade_values_empty", "assets/character_upgrades.json: CharacterUpgradeSettings.magnetRadius: ", "is empty"},
    {"cost_table_shorter_than_its_values", "assets/hole_upgrades.json: HoleUpgradeSettings.holeRadiusCost: ",
     "has 2 entries but holeRadius has 3"},
    {"cost_table_not_a_list", "assets/character_upgrades.json: CharacterUpgradeSettings.characterSpeedCost: ", "found \"free\""},
    {"requirement_pattern_empty", "assets/requirements.json: CollectableArrangement.Collectables2.1: ",
     "expected a non-empty string of digits, found \"\""},
    {"requirement_pattern_not_digits", "assets/requirements.json: CollectableArrangement.Collectables2.0: ", "found \"0x1\""},
    {"requirement_working_list_short", "assets/requirements.json: CollectableArrangement.Collectables: ",
     "expected at least as many entries as Collectables2 (2), found 1"},
    // Levels
    {"level_list_empty", "scenes/Main.json: /Levels: LevelManager.levelList: ", "is empty"},
    {"requirements_fewer_than_levels", "scenes/Main.json: /Levels: LevelManager.requirementList: ",
     "expected a requirement asset for each of the 2 levels, found 1"},
    {"level_without_a_town", "levels/one.json: LevelScriptable.levelPrefab: ", "expected the level's template"},
    {"level_factor_below_zero", "levels/one.json: LevelScriptable.levelFactor: ", "value -1.0 is outside 0.0 to 1000000.0"},
    // Templates without what they need
    {"environment_without_a_body", "templates/tree.json: /Tree: Environments: ", "needs a Rigidbody"},
    {"banknote_without_a_collider", "templates/note.json: /Note: Banknot: ", "needs a trigger collider"},
    {"hole_without_its_bounce", "templates/hole.json: /Hole: HoleManager.boingScale: ", "needs a BoingScale"},
    {"site_key_used_twice", "templates/site.json: /Site: BuyBuild.currentPlastic: ", "key name \"s1w\" is used twice"},
    // Relations across a level's files
    {"environment_in_no_tier_list", "templates/town.json: /Level: EnvironmentList.L2environments: ",
     "/Level/Car (collectLevel 1) is in no tier list"},
    {"environment_in_the_wrong_tier_list", "templates/town.json: /Level: EnvironmentList.L1environments.1: ",
     "/Level/Car has collectLevel 1, so it belongs in L2environments"},
    {"environment_in_two_tier_lists", "templates/town.json: /Level: EnvironmentList.L3environments.0: ",
     "/Level/Bench is listed already, in L1environments"},
    {"tier_list_entry_missing", "templates/town.json: /Level: EnvironmentList.L1environments: ",
     "element 1: reference {\"ref\":\"Bin\"} names no object"},
    {"level_asks_more_than_its_town_drops", "levels/one.json: LevelScriptable.levelPrefab: ",
     "the level's sites ask for 3 pieces of junk in all, but its town's objects drop at most 2"},
    {"pattern_never_drops_what_a_site_needs", "assets/requirements.json: CollectableArrangement.Collectables2.0: ",
     "area 0's sites need iron, but its pattern \"01\" never drops it"},
    // One fault met from several places is still one line
    {"broken_asset_used_twice", "assets/requirements.json: CollectableArrangement.Colectables: ", "unknown field"},
    {"broken_template_placed_twice", "templates/house.json: /House: Hovercraft.type: ", "unknown component type Hovercraft"},
    {"malformed_template_used_by_many", "templates/wood.json: malformed JSON: ", "unexpected end of input"},
    // Files that are not what their names say: each one's own fault
    {"symbolic_link_loop", "templates/loop.json: ", "a symbolic link that leads back to itself"},
    {"link_out_of_the_data_folder", "templates/out.json: links to ", ", outside the data folder"},
    {"texture_missing", "scenes/Main.json: /Canvas/Icon: Image.texture: ", "texture textures/coin.png: file not found under "},
    {"texture_not_an_image", "textures/coin.png: ", "not an image the game can read"},
    {"texture_a_folder", "textures/coin.png: ", "a folder, not a file"},
    // Limits on what data may ask for
    {"templates_placing_two_of_the_next", "templates/t2.json: ", "builds more than 50000 objects with the templates it places"},
    {"templates_nested_too_deep", "templates/t0.json: ", "places templates inside templates 17 deep, more than 16"},
    {"count_above_its_maximum", "templates/tree.json: /Tree: Environments.coinCount: ", "value 2000000000.0 is outside 0.0 to 100.0"},
    {"list_longer_than_its_maximum", "templates/tree.json: /Tree: Environments.coinPrefabs: ",
     "a list of 10001 entries, more than the 10000 it may have"},
    {"box_size_below_zero", "scenes/Main.json: /Box: BoxCollider.size: ", "component 0: value -1.0 is outside 0.0001 to"},
    {"mesh_size_below_zero", "scenes/Main.json: /Box: MeshRenderer.meshSize: ", "component 1: value -2.0 is outside 0.0001 to"},
    {"position_outside_the_world", "scenes/Main.json: /Box: position: ", "within 100000.0 m of the origin, found [3e+38,0,0]"},
    {"components_more_than_an_object_may_have", "scenes/Main.json: /Box: components: ",
     "a list of 65 components, more than the 64 an object may have"},
    {"reference_with_an_unknown_key", "scenes/Main.json: /Box: MeshRenderer.material: ",
     "expected an asset {\"asset\": path}, found {\"asset\":\"assets/grey.json\",\"colour\":\"red\"}"},
    // The scenes the game starts with
    {"start_scene_missing", "scenes/StartScene.json: ", "file not found under ", true},
    {"main_scene_missing", "scenes/MainScene.json: ", "file not found under ", true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CorpusCase. Without it a parameter would be printed as the raw bytes of the struct, which are
// mostly pointers and tell a reader nothing.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.name; }

// A final newline adds no empty entry, so "a\nb\n" and "a\nb" both give two lines and an empty
// text gives none. A blank line in the middle does count, so a stray one in the error output makes
// the size check in the test fail.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class DataCorpus : public ::testing::TestWithParam<CorpusCase> {};

// Runs the built game as a separate process on one corpus folder, with its two output streams sent
// to files in a scratch folder, then judges the exit status, the two error lines, the empty
// standard output and the absent save folder. The corpus folder is used in place, not copied.
TEST_P(DataCorpus, OneClearLineExitTwoAndNothingSaved) {
    const CorpusCase& c = GetParam();
    const fs::path data = fs::path(TWOFOLD_SOURCE_DIR) / "tests/data_corpus" / c.name;
    // A row whose folder is missing or misspelt stops here with the path in the message, before
    // anything is created or run.
    ASSERT_TRUE(fs::is_directory(data)) << data;
    // The process id keeps test programs running side by side apart, and the case name does the
    // same for cases within one program.
    const fs::path scratch = fs::temp_directory_path() / ("twofold-corpus-" + std::to_string(::getpid()) + "-" + c.name);
    // A failed ASSERT further down returns before the clean-up at the end, and process ids come
    // round again, so an old folder of this name can exist. A save folder left in it would spoil
    // the last check. Removing a path that does not exist is not an error.
    fs::remove_all(scratch);
    // The shell opens out and err in this folder before the game starts, so it has to exist by
    // then. The save folder inside it is deliberately not made.
    fs::create_directories(scratch);
    const fs::path save = scratch / "save";  // must still not exist afterwards
    // Each folder's scenes/Main.json is the first scene, so that a folder needs no start-up scenes; the cases
    // about those scenes start the game as a player does.
    const std::string scene = c.startsAsPlayed ? "" : " --scene Main";
    const std::string cmd = std::string(TWOFOLD_BINARY) + " --headless --frames 5 --data " + data.string() + scene +
                            " --save-dir " + save.string() + " >" + (scratch / "out").string() + " 2>" +
                            (scratch / "err").string();
    // The result is a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
    // hence the macros below. A game killed by a signal may also show up as a normal exit of the
    // shell with 128 plus the signal's number, such as 139 for a segmentation fault, so the check
    // for exactly 2 is needed beside WIFEXITED.
    const int rc = std::system(cmd.c_str());
    const std::string err = readText(scratch / "err");
    const std::vector<std::string> got = lines(err);

    EXPECT_TRUE(WIFEXITED(rc)) << err;
    EXPECT_EQ(WEXITSTATUS(rc), 2) << err;
    // This has to be an ASSERT, because got[0] and got[1] are read below and would be out of range
    // with fewer lines.
    ASSERT_EQ(got.size(), 2u) << err;  // the fault, then the summary
    // Searching backwards from position 0 can match only at position 0, which makes this a "starts
    // with" test.
    EXPECT_EQ(got[0].rfind(c.where, 0), 0u) << got[0];
    // The search begins right after the prefix. For malformed_json the prefix is 34 characters
    // long, so "syntax error" must occur at index 34 or later. If the line is shorter than that,
    // find returns npos and the check fails without throwing.
    EXPECT_NE(got[0].find(c.what, std::string(c.where).size()), std::string::npos) << got[0];
    // Compared whole, so the count must agree with the single fault line, also for the cases where
    // one broken file is used from several places.
    EXPECT_EQ(got[1], "the game's data has 1 fault(s); nothing was started");
    EXPECT_EQ(readText(scratch / "out"), "");
    EXPECT_FALSE(fs::exists(save));
    // Reached even when an EXPECT above failed; only a failed ASSERT leaves the scratch folder
    // behind, with out and err still in it.
    fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataCorpus, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CorpusCase>& param) { return std::string(param.param.name); });

// Every folder of the corpus is in the table above, so that none is silently left out.
TEST(DataCorpusFolder, EveryCaseIsChecked) {
    // Sets make the order of the table and of the directory listing irrelevant.
    std::set<std::string> listed;
    for (const CorpusCase& c : kCases) listed.insert(c.name);
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(fs::path(TWOFOLD_SOURCE_DIR) / "tests/data_corpus"))
        if (e.is_directory()) found.insert(e.path().filename().string());
    // Equality works both ways: it reports a folder that no row names and a row that has no
    // folder. Plain files beside the folders are ignored.
    EXPECT_EQ(found, listed);
    // Two empty sets would also be equal, so this floor makes sure that there is a real corpus to
    // compare. It lies well below the size of the table, so dropping a few cases does not touch
    // it.
    EXPECT_GE(found.size(), 30u);
}

}  // namespace
