#include "app/Bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/BareBullet.h"
#include "app/Session.h"
#include "core/Globals.h"
#include "flow/GameManager.h"
#include "flow/UIManager.h"
#include "platform/Data.h"
#include "platform/StartupTrace.h"
#include "platform/physics/NavigationSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/FramePrep.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/Canvas.h"

namespace {

using Clock = std::chrono::steady_clock;

nlohmann::json summary(std::vector<double> us) {
    if (us.empty()) return nullptr;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size() - 1) + 0.5))]; };
    double sum = 0;
    for (double u : us) sum += u;
    return {{"median", at(0.5)}, {"p99", at(0.99)}, {"p999", at(0.999)}, {"max", us.back()}, {"mean", sum / double(us.size())}};
}

// Grid cells round the original town, nearest first: (1, 0), (-1, 0), (0, 1), (0, -1), then the corners,
// then the next ring.
std::vector<glm::ivec2> cellsAround(int count) {
    std::vector<glm::ivec2> cells;
    for (int ring = 1; int(cells.size()) < count; ++ring)
        for (int i = -ring; i <= ring; ++i)
            for (int j = -ring; j <= ring; ++j)
                if (std::max(std::abs(i), std::abs(j)) == ring) cells.push_back({i, j});
    std::stable_sort(cells.begin(), cells.end(), [](glm::ivec2 a, glm::ivec2 b) {
        int ra = std::max(std::abs(a.x), std::abs(a.y)), rb = std::max(std::abs(b.x), std::abs(b.y));
        return ra != rb ? ra < rb : std::abs(a.x) + std::abs(a.y) < std::abs(b.x) + std::abs(b.y);
    });
    cells.resize(size_t(count));
    return cells;
}

nlohmann::json* childNamed(nlohmann::json& o, const std::string& name) {
    if (!o.contains("children") || !o["children"].is_array()) return nullptr;
    for (nlohmann::json& c : o["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

// Where landed junk lies: the lower platform's ground and the height a landed piece stands above it.
constexpr float kLowerGround = -14.0f;
constexpr float kLandingHeight = 1.0f;

// As much landed junk as lies on level 1's lower platform at its fullest under the automatic player (about
// 100 pieces, each kind in turn), in a lattice a metre apart: the junk's own objects, shapes and trigger
// without its collecting logic or body, so that the automatic player leaves it be.
constexpr int kJunkAtFullest = 100;

bool junkLattice(const std::string& root, nlohmann::json& out, std::string& error) {
    std::vector<nlohmann::json> kinds;
    for (const char* name : {"wood", "plastic", "iron"}) {
        nlohmann::json piece;
        if (!readJsonFile(root + "templates/junk/" + name + ".json", piece, error)) return false;
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& c : piece["components"])
            if (std::string t = c.value("type", ""); t != "Collectable" && t != "Rigidbody") kept.push_back(c);
        piece["components"] = kept;
        kinds.push_back(std::move(piece));
    }
    const int pieces = kJunkAtFullest;
    const int side = int(std::ceil(std::sqrt(double(pieces))));
    for (int i = 0; i < pieces; ++i) {
        nlohmann::json piece = kinds[size_t(i) % kinds.size()];
        piece["name"] = piece.value("name", "") + std::to_string(i);
        piece["position"] = {float(i % side) - 0.5f * float(side), 0.0f, float(i / side) - 0.5f * float(side)};
        out.push_back(std::move(piece));
    }
    return true;
}

}  // namespace

// Every environment object of a level is in the tier list of its collectLevel: a copy's objects join the
// lists after the town's own, so that the town keeps its numbers.
bool listCopies(const std::string& root, nlohmann::json& levelTemplate, const nlohmann::json& copy, std::string& error) {
    nlohmann::json* registry = nullptr;
    for (nlohmann::json& c : levelTemplate["components"])
        if (c.value("type", "") == "EnvironmentList") registry = &c;
    if (!registry) {
        error = "the level's template has no EnvironmentList";
        return false;
    }
    static const char* const lists[3] = {"L1environments", "L2environments", "L3environments"};
    for (const nlohmann::json& placed : copy["children"]) {
        if (!placed.contains("template")) continue;
        nlohmann::json prop;
        if (!readJsonFile(root + placed["template"].get<std::string>(), prop, error)) return false;
        for (const nlohmann::json& c : prop.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "Environments") {
                const int tier = std::clamp(c.value("collectLevel", 0), 0, 2);
                (*registry)[lists[tier]].push_back({{"ref", copy.value("name", "") + "/" + placed.value("name", "")}});
            }
    }
    return true;
}

namespace {

// One level's template with `copies` copies of its own town and streets round the original and junk under
// each copy.
bool copyTownOf(const std::string& root, const std::string& levelFile, int copies, const nlohmann::json& junk,
                DataLibrary& data, std::string& error) {
    nlohmann::json level, levelTemplate;
    if (!readJsonFile(root + levelFile, level, error)) return false;
    const std::string templatePath = level.value("levelPrefab", nlohmann::json::object()).value("template", "");
    if (templatePath.empty()) {
        error = levelFile + ": no levelPrefab template";
        return false;
    }
    if (!readJsonFile(root + templatePath, levelTemplate, error)) return false;
    nlohmann::json* town = childNamed(levelTemplate, "Town");
    nlohmann::json* streets = childNamed(levelTemplate, "Streets");
    if (!town || !streets) {
        error = templatePath + ": no Town and Streets";
        return false;
    }
    // A cell is wider and deeper than the town (x -17..17, z -9..8 on every level), so no copy reaches into
    // the hole's part of the platform.
    const glm::vec2 cellSize(40.0f, 20.0f);
    const nlohmann::json townCopy = *town, streetsCopy = *streets;
    int n = 2;
    for (glm::ivec2 cell : cellsAround(copies)) {
        for (const nlohmann::json* original : {&townCopy, &streetsCopy}) {
            nlohmann::json copy = *original;
            copy["name"] = original->value("name", "") + std::to_string(n);
            glm::vec3 at(0.0f);
            if (copy.contains("position")) at = {copy["position"][0], copy["position"][1], copy["position"][2]};
            at += glm::vec3(cellSize.x * float(cell.x), 0.0f, cellSize.y * float(cell.y));
            copy["position"] = {at.x, at.y, at.z};
            for (nlohmann::json& c : copy["children"]) c["active"] = true;  // shown from the start, like the town
            if (original == &townCopy && !listCopies(root, levelTemplate, copy, error)) return false;
            levelTemplate["children"].push_back(std::move(copy));
        }
        levelTemplate["children"].push_back({{"name", "Junk" + std::to_string(n)},
                                             {"position", {cellSize.x * float(cell.x), kLowerGround + kLandingHeight, cellSize.y * float(cell.y)}},
                                             {"children", junk}});
        ++n;
    }
    // Made here, not by a designer: no designer's file is this large. Each copy builds no more than a level.
    data.putGenerated(templatePath, std::move(levelTemplate), dataLimits::kObjects * size_t(copies + 1));
    return true;
}

}  // namespace

bool heavierTown(DataLibrary& data, int copies, std::string& error) {
    if (copies <= 0) return true;
    const std::string root = data.root() + "/";
    nlohmann::json junk = nlohmann::json::array();
    if (!junkLattice(root, junk, error)) return false;
    // Every level the player comes to, not only the first: levels/level1.json, level2.json, ... in turn.
    for (int k = 1;; ++k) {
        const std::string levelFile = "levels/level" + std::to_string(k) + ".json";
        std::error_code ec;
        if (k > 1 && !std::filesystem::exists(root + levelFile, ec)) break;
        if (!copyTownOf(root, levelFile, copies, junk, data, error)) return false;
    }
    return true;
}

namespace {
nlohmann::json meshIndexFigures(Scene* scene, nlohmann::json gathered) {
    if (!scene) return nullptr;
    const MeshIndex& index = scene->system<RenderWorld>().meshIndex;
    MeshIndex::Counts c = index.counts();
    return {{"renderers", index.size()}, {"moving", c.moving}, {"always", c.always}, {"filed", c.filed},
            {"cells", c.cells}, {"blocks", c.blocks}, {"gatheredPerFrame", std::move(gathered)}};
}
}  // namespace

bool mainSceneInteractive(const Scene& scene) {
    if (scene.name() != "MainScene") return false;
    GameManager* gm = GameManager::Instance();
    UIManager* ui = gm ? gm->ui.get() : nullptr;
    return ui && ui->startCanvas && ui->startCanvas->activeInHierarchy();
}

bool mainSceneStarted(const Scene& scene) {
    if (scene.name() != "MainScene") return false;
    GameManager* gm = GameManager::Instance();
    return (gm && gm->started()) || mainSceneInteractive(scene);
}

namespace {

// Objects in the main scene once its start screen is up, with this many copies of the town: -1 when the data
// is not laid out as heavierTown expects or the scene never comes up.
long objectsAtStart(const std::string& dataDir, int copies, std::string& error) {
    GameSession session(dataDir);
    if (!heavierTown(*session.engine.data, copies, error)) return -1;
    session.openSave("");
    session.seed(1);
    Engine& e = session.engine;
    if (!e.loadSceneNow(kStartupScene)) return -1;
    for (int f = 0; f < 600; ++f) {
        session.frame();
        if (Scene* s = e.scene(); s && mainSceneInteractive(*s)) return long(s->objectCount());
    }
    error = "the main scene's start screen never came up";
    return -1;
}

}  // namespace

int townCopiesFor(const std::string& dataDir, int content, double& levelObjects, std::string& error) {
    levelObjects = 0;
    if (content <= 1) return 0;
    long base = objectsAtStart(dataDir, 0, error);
    long one = base < 0 ? -1 : objectsAtStart(dataDir, 1, error);
    if (one < 0) return -1;
    levelObjects = double(base);
    if (one <= base) {
        error = "a copy of the town adds no objects";
        return -1;
    }
    // N times level 1's objects: N - 1 levels' worth of copies, each adding what one copy added.
    return std::max(1, int(std::lround(double(content - 1) * double(base) / double(one - base))));
}

namespace {

// The figures of one level's frames, kept apart so that a town is compared with the same level's.
struct LevelFigures {
    int level = 0;
    std::vector<double> frame, physics, renderPrep, withPrep;
    double physicsPhaseUs = 0;
    PhysicsWorld::Totals steps;  // the layer's sums over the level's steps
    size_t maxObjects = 0;
    nlohmann::json report() const {
        return {{"level", level},
                {"frames", frame.size()},
                {"frameUs", summary(frame)},
                {"physicsUs", summary(physics)},
                {"renderPrepUs", summary(renderPrep)},
                {"frameWithRenderPrepUs", summary(withPrep)},
                {"physicsSteps", steps.steps},
                {"physicsPhaseOverBullet", steps.bulletUs > 0 ? physicsPhaseUs / steps.bulletUs : 0.0},
                {"physicsLayerOverBullet", steps.bulletUs > 0 ? steps.layerUs / steps.bulletUs : 0.0},
                {"objects", maxObjects}};
    }
};

}  // namespace

int runBench(const BenchOptions& o) {
    const std::string dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    std::string error;
    double levelObjects = 0;
    const int copies = townCopiesFor(dataDir, o.content, levelObjects, error);
    if (copies < 0) {
        std::fprintf(stderr, "twofold: --bench-content: %s\n", error.c_str());
        return 2;
    }
    const double startClock = msSinceProcessStart();  // the counting runs above are no part of start-up
    GameSession session(dataDir);
    if (!heavierTown(*session.engine.data, copies, error)) {
        std::fprintf(stderr, "twofold: --bench-content: %s\n", error.c_str());
        return 2;
    }
    if (!dataReadyToStart(session, kStartupScene)) return 2;
    session.openSave("");  // in memory: always opens
    session.seed(o.seed);
    Engine& e = session.engine;
    if (!e.loadSceneNow(kStartupScene)) return 2;
    std::unique_ptr<FramePlayer> player = makeAutoPlayer(session, "");
    e.measurePhases = true;
    PhysicsWorld::timeHandlers = true;
    std::unique_ptr<BareBulletReplay> bare;
    if (o.bareBullet) {
        bare = std::make_unique<BareBulletReplay>();
        PhysicsWorld::stepWatcher = bare.get();
    }

    // Headless draws nothing; what the GL renderer would work out on the CPU for each frame is done and timed
    // on its own, outside the frame's figure and the playthrough's speed.
    FramePrepRenderer prep;
    double prepSeconds = 0;
    std::vector<double> total, firstFrame, physics, frameHooks, sequences, after, destroy, renderPrep, withPrep;
    std::vector<double> gathered;  // mesh renderers the render preparation looked at, per frame
    double startupMs = -1;
    long objectsAtStartup = -1;
    size_t maxObjects = 0, maxBodies = 0;
    std::vector<double> loadFrames;  // frames in which a scene load took place: under the loading screen
    // The first frame of each scene after its load: its first-frame hooks run then, in view.
    nlohmann::json afterLoads = nlohmann::json::array();
    // The navigation mesh's bakes: whole ones (at scene loads) and those of a few tiles (a building going up).
    long wholeBakes = 0, tileBakes = 0, tilesBaked = 0;
    double wholeBakeMsMax = 0, tileBakeMsMax = 0;
    long bakesSeen = 0;
    uint64_t bakesOf = 0;
    auto countBakes = [&] {
        Scene* s = e.scene();
        NavigationSystem* nav = s ? s->findSystem<NavigationSystem>() : nullptr;
        if (!nav) return;
        if (e.sceneSerial() != bakesOf) bakesSeen = 0;  // a new scene's system counts from nought
        bakesOf = e.sceneSerial();
        const NavigationSystem::BuildInfo& b = nav->buildInfo();
        if (b.bakes == bakesSeen) return;
        bakesSeen = b.bakes;
        (b.whole ? wholeBakes : tileBakes) += 1;
        if (!b.whole) tilesBaked += b.tilesBuilt;
        double& mx = b.whole ? wholeBakeMsMax : tileBakeMsMax;
        mx = std::max(mx, b.milliseconds);
    };
    countBakes();
    // Frames in which the interface was laid out (it is when something in it changed).
    long layoutFrames = 0, layoutsSeen = 0;
    uint64_t layoutsOf = 0;
    auto countLayouts = [&] {
        UISystem* ui = e.scene() ? e.scene()->findSystem<UISystem>() : nullptr;
        if (!ui) return;
        if (e.sceneSerial() != layoutsOf) layoutsSeen = 0;
        layoutsOf = e.sceneSerial();
        if (ui->layouts() != layoutsSeen) ++layoutFrames;
        layoutsSeen = ui->layouts();
    };
    // The physics layer's sums, taken frame by frame from each scene's world so that a scene's steps count
    // however many scenes the run goes through: phase, layer and Bullet over the same steps.
    PhysicsWorld::Totals seenTotals;
    uint64_t totalsOf = e.sceneSerial();
    double physicsSum = 0;
    PhysicsWorld::Totals allSteps;
    std::vector<LevelFigures> levels;
    auto figuresOf = [&](int level) -> LevelFigures& {
        for (LevelFigures& l : levels)
            if (l.level == level) return l;
        levels.push_back({});
        levels.back().level = level;
        return levels.back();
    };
    uint64_t loadsSeen = e.sceneSerial();
    int levelAtStart = Globals::currentLevel;
    int playing = Globals::currentLevel;  // the level of the scene being played, as it was loaded
    bool firstAfterLoad = false;
    auto runStart = Clock::now();
    double watchedUs = 0;  // the yardstick's time, all frames: left out of the frames' figures
    for (long f = 0; f < o.frames; ++f) {
        player->beforeFrame();
        auto t0 = Clock::now();
        session.frame();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        const Engine::PhaseTimes& p = e.lastPhaseTimes;
        double physicsUs = p.physics / 1000.0;
        // The physics layer's sums for this frame's steps.
        PhysicsWorld::Totals steps;
        if (Scene* s = e.scene())
            if (auto* pw = s->findSystem<PhysicsWorld>()) {
                if (e.sceneSerial() != totalsOf) seenTotals = {};  // a new scene's world counts from nought
                totalsOf = e.sceneSerial();
                const PhysicsWorld::Totals& now = pw->totals();
                steps = now.since(seenTotals);
                seenTotals = now;
            }
        us -= steps.watchedUs;
        physicsUs -= steps.watchedUs;
        watchedUs += steps.watchedUs;
        total.push_back(us);
        countBakes();
        countLayouts();
        const bool loaded = e.sceneSerial() != loadsSeen;
        if (loaded) {
            loadsSeen = e.sceneSerial();
            loadFrames.push_back(us);
        } else if (firstAfterLoad) {
            afterLoads.push_back({{"level", playing}, {"frame", f}, {"ms", us / 1000.0}, {"firstFrameHooksMs", p.firstFrame / 1e6}});
        }
        firstAfterLoad = loaded;
        LevelFigures& lv = figuresOf(playing);
        physicsSum += physicsUs;
        allSteps += steps;
        if (!loaded) {  // a load frame's work is the scene's build, under the loading screen
            lv.frame.push_back(us);
            lv.physics.push_back(physicsUs);
            lv.physicsPhaseUs += physicsUs;
            lv.steps += steps;
        }
        if (Scene* s = e.scene()) {
            auto r0 = Clock::now();
            prep.render(*s);
            double prepUs = std::chrono::duration<double, std::micro>(Clock::now() - r0).count();
            prepSeconds += prepUs / 1e6;
            renderPrep.push_back(prepUs);
            withPrep.push_back(us + prepUs);
            if (!loaded) {
                lv.renderPrep.push_back(prepUs);
                lv.withPrep.push_back(us + prepUs);
            }
            gathered.push_back(double(prep.meshes().gathered.size()));
        }
        firstFrame.push_back(p.firstFrame / 1000.0);
        physics.push_back(physicsUs);
        frameHooks.push_back(p.frame / 1000.0);
        sequences.push_back(p.sequences / 1000.0);
        after.push_back(p.after / 1000.0);
        destroy.push_back(p.destroy / 1000.0);
        if (Scene* s = e.scene()) {
            maxObjects = std::max(maxObjects, s->objectCount());
            lv.maxObjects = std::max(lv.maxObjects, s->objectCount());
            if (startupMs < 0 && mainSceneInteractive(*s)) {
                startupMs = msSinceProcessStart() - startClock;
                objectsAtStartup = long(s->objectCount());
            }
        }
        if (loaded) playing = Globals::currentLevel;  // the level the new scene plays
        if (o.holdToLevel1 && Globals::currentLevel != levelAtStart) break;  // level 1 is won: the run ends here
    }
    PhysicsWorld::stepWatcher = nullptr;
    double realSeconds = std::chrono::duration<double>(Clock::now() - runStart).count() - prepSeconds - watchedUs / 1e6;
    size_t bodies = 0;
    if (Scene* s = e.scene())
        for (Component* c : s->components())
            if (c && dynamic_cast<Rigidbody*>(c)) ++bodies;
    maxBodies = bodies;

    // Frames over 8 ms: every frame but those that loaded a scene (the loading screen covers them); the first
    // frame after each load counts, and is also listed on its own.
    auto over = [&](double limitUs) {
        long n = std::count_if(total.begin(), total.end(), [&](double u) { return u > limitUs; });
        return n - std::count_if(loadFrames.begin(), loadFrames.end(), [&](double u) { return u > limitUs; });
    };
    long afterLoadsOver8 = 0;
    for (const nlohmann::json& a : afterLoads) afterLoadsOver8 += a["ms"].get<double>() > 8.0;
    nlohmann::json perLevel = nlohmann::json::array();
    for (const LevelFigures& l : levels) perLevel.push_back(l.report());
    nlohmann::json bareReport = nullptr;
    if (bare) {
        const BareBulletReplay::Figures& b = bare->figures();
        const double steps = double(std::max(b.steps, 1L));
        bareReport = {{"steps", b.steps},
                      {"bareBulletMs", b.bareUs / 1000},
                      {"layerMs", allSteps.layerUs / 1000},
                      {"bulletAsCalledMs", allSteps.bulletUs / 1000},
                      {"layerOverBare", b.bareUs > 0 ? allSteps.layerUs / b.bareUs : 0.0},
                      {"layerLessHandlersOverBare", b.bareUs > 0 ? (allSteps.layerUs - allSteps.handlersUs) / b.bareUs : 0.0},
                      {"bulletAsCalledOverBare", b.bareUs > 0 ? allSteps.bulletUs / b.bareUs : 0.0},
                      {"physicsPhaseOverBare", b.bareUs > 0 ? physicsSum / b.bareUs : 0.0},
                      {"bareStepUsMean", b.bareUs / steps},
                      {"pairsPerStep", {{"game", b.gamePairs / steps}, {"bare", b.barePairs / steps}}},
                      {"pairListsCompared", b.listsCompared},
                      {"pairListsDiffering", b.listsDiffering},
                      {"pairsOnlyInGame", b.pairsOnlyInGame},
                      {"pairsOnlyInBare", b.pairsOnlyInBare}};
    }
    const double bulletSum = allSteps.bulletUs, layerSum = allSteps.layerUs;
    nlohmann::json out = {
        {"frames", long(total.size())},
        {"seed", o.seed},
        {"content", o.content},
        {"heldToLevel1", o.holdToLevel1},
        {"frameUs", summary(total)},
        {"phasesUs", {{"firstFrame", summary(firstFrame)}, {"physics", summary(physics)}, {"frameHooks", summary(frameHooks)},
                      {"sequencesAndTweens", summary(sequences)}, {"afterAll", summary(after)}, {"destroyAndLoad", summary(destroy)},
                      {"renderPrep", summary(renderPrep)}}},
        {"frameWithRenderPrepUs", summary(withPrep)},
        // Each level's frames on their own (load frames left out): what a town is held to.
        {"levels", perLevel},
        {"drawn", {{"instances", prep.stats().instances}, {"culled", prep.stats().culled}, {"triangles", prep.stats().triangles}}},
        // How the render preparation's index held the last scene's renderers at the end, and how many it
        // looked at per frame (those moving, those too big or edited, those of the cells in view).
        {"meshIndex", meshIndexFigures(e.scene(), summary(gathered))},
        {"framesOver8ms", over(8000)},
        {"framesOver16ms", over(16000)},
        {"firstFramesAfterLoadOver8ms", afterLoadsOver8},
        {"firstFramesAfterLoad", afterLoads},
        {"sceneLoadFrames", loadFrames.size()},
        {"sceneLoadMsMax", loadFrames.empty() ? 0.0 : *std::max_element(loadFrames.begin(), loadFrames.end()) / 1000.0},
        {"sceneLoadMs", e.lastSceneLoadMs()},
        {"navigationBakes", {{"whole", wholeBakes}, {"wholeMsMax", wholeBakeMsMax}, {"ofTiles", tileBakes},
                             {"tiles", tilesBaked}, {"ofTilesMsMax", tileBakeMsMax}}},
        {"uiLayoutFrames", layoutFrames},
        // Over every step of every scene of the run, all three sums over the same steps.
        {"physicsPhaseOverBullet", bulletSum > 0 ? physicsSum / bulletSum : 0.0},
        {"physicsLayerOverBullet", bulletSum > 0 ? layerSum / bulletSum : 0.0},
        {"physicsLayerMs", {{"bullet", allSteps.bulletUs / 1000}, {"sync", allSteps.syncUs / 1000},
                            {"writeBack", allSteps.writeBackUs / 1000}, {"pairs", allSteps.pairsUs / 1000},
                            {"deliver", allSteps.deliverUs / 1000}, {"handlers", allSteps.handlersUs / 1000},
                            {"phase", physicsSum / 1000}, {"steps", allSteps.steps}}},
        // The layer less the game's own contact handlers it calls (their work is the game's, not the layer's).
        {"physicsLayerLessHandlersOverBullet", bulletSum > 0 ? (layerSum - allSteps.handlersUs) / bulletSum : 0.0},
        {"bareBullet", bareReport},
        {"objects", maxObjects},
        {"objectsAtStart", objectsAtStartup},
        {"contentMultiple", levelObjects > 0 && objectsAtStartup > 0 ? double(objectsAtStartup) / levelObjects : 1.0},
        {"townCopies", copies},
        {"bodies", maxBodies},
        {"peakRssMb", peakRssMb()},
        {"simSecondsPerRealSecond", realSeconds > 0 ? e.time.unscaledTime / realSeconds : 0.0},
        {"startupMs", startupMs},
        {"levelsWon", Globals::currentLevel - levelAtStart},
        {"activity", player->activity()},
    };
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}
