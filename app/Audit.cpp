/*
 * Plays levels with the automatic player at each screen size, checks their frames and prints one
 * JSON report. For every frame gameAuditSubjects collects what to look at from the live scene,
 * FrameAuditor judges it, and runAudit counts the failures and keeps the worst case of each
 * failing thing, up to a limit for each check. Each level gets a fresh session, while one auditor
 * serves all levels of a size and is reset between them. The result is 0 when clean, 1 when a
 * check or a level failed, and 2, with no report, when the audit could not be set up.
 */
#include "app/Audit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/Session.h"
#include "character/PlayerController.h"
#include "core/SaveKeys.h"
#include "economy/CreateMoney.h"
#include "flow/ScreenClearance.h"
#include "hole/HoleController.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/VirtualCamera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"

namespace fs = std::filesystem;

namespace {
// At most six digits, so stoi cannot overflow an int. A number outside the range is still written
// to out, so out counts only when this returns true.
bool wholeNumber(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

// Keeps empty pieces: "1,,3" gives "1", "" and "3", and an empty text gives one empty piece.
// wholeNumber refuses an empty piece, so a stray comma makes the whole list bad.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        size_t next = s.find(by, at);
        // For the last piece next is npos, and substr cuts the oversized length at the end of the
        // text.
        parts.push_back(s.substr(at, next - at));
        if (next == std::string::npos) return parts;
        at = next + 1;
    }
}

glm::vec4 screenRect(const RectTransform& rt) {
    const glm::mat4& m = rt.transform().localToWorld();
    glm::vec2 a(m * glm::vec4(rt.rectMin(), 0, 1)), b(m * glm::vec4(rt.rectMax(), 0, 1));
    // The corners are sorted again because a mirrored or turned transform can swap them. The
    // result holds the lowest x and y, then the highest.
    return glm::vec4(glm::min(a, b), glm::max(a, b));
}
}  // namespace

// "1-3,7" gives 1, 2, 3, 7. Order and repeats are kept, so a level named twice is played twice. On
// false, out may hold the parts read before the bad one.
bool parseAuditLevels(const std::string& text, std::vector<int>& out) {
    out.clear();
    for (const std::string& part : split(text, ',')) {
        std::vector<std::string> ends = split(part, '-');
        int lo = 0, hi = 0;
        // A single number is a range of one. In a pair the second number must be at least the
        // first, so "5-3" is refused.
        if (ends.size() == 1 && wholeNumber(ends[0], 1, SaveKeys::kMaxLevelNumber, lo)) hi = lo;
        else if (ends.size() != 2 || !wholeNumber(ends[0], 1, SaveKeys::kMaxLevelNumber, lo) ||
                 !wholeNumber(ends[1], lo, SaveKeys::kMaxLevelNumber, hi))
            return false;
        for (int l = lo; l <= hi; ++l) out.push_back(l);
    }
    return !out.empty();
}

bool parseAuditSizes(const std::string& text, std::vector<glm::ivec2>& out) {
    out.clear();
    for (const std::string& part : split(text, ',')) {
        std::vector<std::string> wh = split(part, 'x');
        int w = 0, h = 0;
        // Each side must be from 64 to 4096, and the separator is a small x: "540x960" gives 540
        // wide and 960 high.
        if (wh.size() != 2 || !wholeNumber(wh[0], 64, 4096, w) || !wholeNumber(wh[1], 64, 4096, h)) return false;
        out.emplace_back(w, h);
    }
    return !out.empty();
}

namespace {
// The character's camera is the one the player looks through, settled (not on its way to or from another
// view, the hole's or an area's tour).
bool characterInView(Scene& scene, PlayerController& player) {
    // With no camera of its own, or no brain to ask, the character counts as in view and is
    // checked.
    if (!player.PlayerCam) return true;
    CameraBrain* brain = scene.system<CameraRig>().brain();
    return !brain || (brain->liveVirtualCamera() == player.PlayerCam.get() && !brain->isBlending());
}
}  // namespace

AuditSubjects gameAuditSubjects(Scene& scene, glm::ivec2 screen) {
    AuditSubjects s;
    PlayerController* player = PlayerController::Instance();
    HoleController* hole = HoleController::Instance();
    // A listener on OnUpdate is taken as the sign of who is being played. The hole is asked first;
    // if neither qualifies, or the camera is still on its way, no subject is set for this frame.
    if (hole && !HoleController::OnUpdate.empty()) {
        s.seen = hole->gameObject();
        s.seenName = "hole";
    } else if (player && !PlayerController::OnUpdate.empty() && characterInView(scene, *player)) {
        // The character's own body, not the stack on its back nor the magnet's ring on the floor.
        GameObject* body = player->gameObject();
        // The child named "Model" narrows the subject to the body. Without such a child the whole
        // player object is used.
        for (size_t i = 0; i < player->transform().childCount(); ++i)
            if (GameObject* c = player->transform().child(i)->gameObject(); c->name == "Model") body = c;
        s.seen = body;
        s.seenName = "character";
    }
    // Set even while the hole is being played, so the solid check always has the character when
    // there is one.
    if (player) s.character = player->gameObject()->GetComponent<CapsuleCollider>();
    for (Component* c : scene.components()) {
        // Solids are the enabled boxes on objects that also carry CreateMoney. Triggers are left
        // out because bodies may pass through them.
        if (auto* box = dynamic_cast<BoxCollider*>(c); box && !box->isTrigger() && box->isActiveAndEnabled() &&
                                                      box->gameObject()->GetComponent<CreateMoney>())
            s.solids.push_back(box);
        if (auto* clear = dynamic_cast<ScreenClearance*>(c))
            for (const Ref<RectTransform>& r : clear->keepBelow)
                if (RectTransform* rt = r.get(); rt && rt->gameObject()->activeInHierarchy()) {
                    glm::vec4 rect = screenRect(*rt);
                    // Several ScreenClearance components can name the same element, so a rectangle
                    // equal to one already listed is not added again.
                    if (std::find(s.topBar.begin(), s.topBar.end(), rect) == s.topBar.end()) s.topBar.push_back(rect);
                }
        // The first active SafeArea that gives insets other than zero decides; later ones are not
        // asked.
        if (auto* safe = dynamic_cast<SafeArea*>(c); safe && safe->isActiveAndEnabled() && s.insets == glm::vec2(0.0f))
            s.insets = safe->insets(glm::vec2(screen));
    }
    return s;
}

namespace {
struct CheckTally {
    // Both count frames, not single failures: a frame with three contrast failures adds one to
    // failed.
    long audited = 0, failed = 0;
    std::vector<nlohmann::json> worst;  // by how bad, the worst first
};

// How bad a failure is, to keep the worst: the lower its measure the worse, except for a depth inside a
// solid and an overlap, where more is worse.
double badness(const AuditFailure& f) {
    // A larger result is worse. A solid depth of 0.3 ranks above 0.1, while a contrast of 1.8
    // becomes -1.8 and so ranks above one of 3.0. A "whole" failure without a positive value gets
    // a fixed 1.0.
    if (f.check == "solid" || (f.check == "whole" && f.value > 0)) return f.value;
    if (f.check == "whole") return 1.0;
    return -f.value;
}
}  // namespace

int runAudit(const AuditOptions& o) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const char* checks[] = {"contrast", "whole", "covered", "seen", "solid"};
    std::map<std::string, CheckTally> tally;
    for (const char* c : checks) tally[c];
    // For each check, pairs of badness and case, kept sorted with the worst first.
    std::map<std::string, std::vector<std::pair<double, nlohmann::json>>> kept;
    std::map<std::string, std::map<std::string, long>> byThing;  // per check, the frames each thing failed
    nlohmann::json runs = nlohmann::json::array();
    std::vector<std::string> errors;
    // Made before any level is played, so a folder that cannot be made stops the audit at once.
    if (!o.shotsDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.shotsDir, ec);
        if (ec) {
            std::fprintf(stderr, "twofold: cannot make %s: %s\n", o.shotsDir.c_str(), ec.message().c_str());
            return 2;
        }
    }
    // Runs on across all sizes and levels, so no two pictures of one audit share a name.
    int shot = 0;
    for (glm::ivec2 size : o.sizes) {
        FrameAuditor auditor(size);
        std::string error;
        if (!auditor.ready(&error)) {
            std::fprintf(stderr, "twofold: the audit cannot draw at %dx%d: %s\n", size.x, size.y, error.c_str());
            return 2;
        }
        const std::string sizeName = std::to_string(size.x) + "x" + std::to_string(size.y);
        for (int level : o.levels) {
            GameSession session(o.dataDir);
            if (!dataReadyToStart(session, kStartupScene)) return 2;
            if (!session.openSave("")) return 2;
            // The level from its start, as a player who has just reached it.
            session.store->set(SaveKeys::levelIndex, level);
            session.store->set(SaveKeys::level, level - 1);
            session.engine.screen = size;
            session.seed(o.seed);
            if (!session.engine.loadSceneNow(kStartupScene)) return 2;
            // The goal is to reach the next level, so level 4 counts as won at "level:5".
            std::unique_ptr<FramePlayer> player = makeAutoPlayer(session, "level:" + std::to_string(level + 1));
            auditor.reset();
            long frame = 0, audited = 0;
            std::map<std::string, long> failedHere;
            Engine& e = session.engine;
            while (!player->done() && e.time.time < o.maxSeconds) {
                player->beforeFrame();
                session.frame();
                ++frame;
                Scene* scene = e.scene();
                if (!scene) break;
                std::vector<AuditFailure> failures;
                AuditSubjects subjects = gameAuditSubjects(*scene, size);
                // With every at 10, frames 10, 20 and so on are drawn and get the full audit. The
                // frames between get only the solid check, which works on colliders and needs no
                // picture, so a short overlap is not missed.
                bool drawn = frame % o.every == 0;
                if (drawn) {
                    failures = auditor.audit(*scene, subjects, e.time.time);
                    ++audited;
                } else {
                    failures = FrameAuditor::solidCheck(subjects);
                }
                // The solid check therefore counts every frame and the other checks only the drawn
                // ones.
                for (const char* c : checks)
                    if (drawn || std::string(c) == "solid") ++tally[c].audited;
                std::map<std::string, bool> failedChecks;
                for (const AuditFailure& f : failures) {
                    failedChecks[f.check] = true;
                    ++byThing[f.check][f.what];
                    // The box is turned over from y upward to y downward: at a height of 960, a
                    // box from y 100 to 200 is reported from 760 to 860.
                    nlohmann::json j = {{"check", f.check}, {"level", level}, {"size", sizeName},
                                        {"time", std::round(e.time.time * 100) / 100}, {"frame", frame},
                                        {"what", f.what}, {"why", f.why}, {"value", f.value},
                                        {"box", {f.box.x, size.y - f.box.w, f.box.z, size.y - f.box.y}}};
                    auto& list = kept[f.check];
                    double bad = badness(f);
                    // One case per thing and check: the worst of it.
                    auto same = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.second["what"] == f.what; });
                    // Deletes a discarded case's picture as well, so the folder does not fill with
                    // pictures the report no longer names.
                    auto drop = [](const nlohmann::json& gone) {
                        std::error_code ec;
                        if (gone.contains("shot")) fs::remove(gone["shot"].get<std::string>(), ec);
                    };
                    if (same != list.end()) {
                        // Only a strictly worse case replaces the one kept for the same thing.
                        // Leaving here also avoids writing a picture for nothing.
                        if (same->first >= bad) continue;
                        drop(same->second);
                        list.erase(same);
                    }
                    // When the list is full, a new thing must be worse than the last one on it.
                    // After a replacement above there is a free place, so the new case goes in.
                    if (int(list.size()) >= o.worstCases && list.back().first >= bad) continue;
                    // An undrawn frame has no picture of its own to crop, so a solid failure found
                    // there is listed without one.
                    if (!o.shotsDir.empty() && drawn) {
                        std::string name = f.check + "_L" + std::to_string(level) + "_" + sizeName + "_" + std::to_string(shot++) + ".png";
                        std::string path = (fs::path(o.shotsDir) / name).string();
                        if (auditor.writeCrop(path, f.box)) j["shot"] = path;
                    }
                    list.emplace_back(bad, j);
                    // Stable, so of two equally bad cases the one found earlier stays ahead.
                    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                    if (int(list.size()) > o.worstCases) {
                        drop(list.back().second);
                        list.pop_back();
                    }
                }
                // failedChecks names each check once, which is what makes these counts of frames.
                for (auto& [c, _] : failedChecks) ++tally[c].failed, ++failedHere[c];
            }
            bool won = player->done();
            nlohmann::json run = {{"level", level}, {"size", sizeName}, {"won", won},
                                  {"seconds", std::round(e.time.time * 10) / 10}, {"framesDrawn", audited},
                                  {"failedFrames", failedHere}};
            runs.push_back(run);
            // A level that ended before its first drawn frame has shown nothing, so it must not
            // pass as clean.
            if (audited == 0) errors.push_back("level " + std::to_string(level) + " at " + sizeName + ": no frame was audited");
            // A level cut short leaves its later frames unchecked, so it fails the audit even
            // without a failed check.
            if (!won) errors.push_back("the automatic player did not win level " + std::to_string(level) + " at " + sizeName +
                                       " within " + std::to_string(int(o.maxSeconds)) + " s");
        }
    }
    nlohmann::json report;
    bool clean = errors.empty();
    nlohmann::json checkReport = nlohmann::json::object();
    for (const char* c : checks) {
        nlohmann::json worst = nlohmann::json::array();
        for (auto& [_, j] : kept[c]) worst.push_back(j);
        checkReport[c] = {{"framesAudited", tally[c].audited}, {"framesFailed", tally[c].failed}, {"worst", worst},
                          {"failingThings", byThing[c]}};
        if (tally[c].failed) clean = false;
    }
    report["passed"] = clean;
    report["every"] = o.every;
    report["seed"] = o.seed;
    report["checks"] = checkReport;
    report["runs"] = runs;
    report["errors"] = errors;
    report["wallSeconds"] = std::round(std::chrono::duration<double>(Clock::now() - started).count() * 10) / 10;
    // Printed for a failed audit too; the exit code repeats the "passed" field.
    std::printf("%s\n", report.dump(1).c_str());
    return clean ? 0 : 1;
}
