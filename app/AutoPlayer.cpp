#include "app/AutoPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "app/Session.h"
#include "carry/Collectable.h"
#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/BuyBuild.h"
#include "economy/MoneyCollect.h"
#include "flow/UIManager.h"
#include "flow/GameManager.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/UpgradeButton.h"
#include "upgrades/TransUpPlatform.h"
#include "upgrades/UpgradeAreaCharacter.h"

namespace {

float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// What the player looks for, gathered from the scene a few times a second rather than every frame.
struct Catalog {
    std::vector<Ref<Button>> buttons;
    std::vector<Ref<Environments>> environments;
    std::vector<Ref<BuyBuild>> sites;
    std::vector<Ref<Collectable>> junk;
    std::vector<Ref<MoneyCollect>> piles;
    Ref<UpgradeAreaCharacter> upgradeArea;
    Ref<TransUpPlatform> transfer;

    void rebuild(Scene& scene) {
        buttons.clear();
        environments.clear();
        sites.clear();
        junk.clear();
        piles.clear();
        upgradeArea = nullptr;
        transfer = nullptr;
        for (Component* c : scene.components()) {
            if (!c) continue;
            switch (kindOf(*c)) {
                case Kind::Button: buttons.push_back(static_cast<Button*>(c)); break;
                case Kind::Environment: environments.push_back(static_cast<Environments*>(c)); break;
                case Kind::Site: sites.push_back(static_cast<BuyBuild*>(c)); break;
                case Kind::Junk: junk.push_back(static_cast<Collectable*>(c)); break;
                case Kind::Pile: piles.push_back(static_cast<MoneyCollect*>(c)); break;
                case Kind::UpgradeArea: upgradeArea = static_cast<UpgradeAreaCharacter*>(c); break;
                case Kind::Transfer: transfer = static_cast<TransUpPlatform*>(c); break;
                case Kind::Other: break;
            }
        }
    }

private:
    enum class Kind { Other, Button, Environment, Site, Junk, Pile, UpgradeArea, Transfer };
    // What a component is to the player, worked out once per concrete type: the scene holds thousands of
    // components of a few dozen types.
    Kind kindOf(Component& c) {
        const std::type_info* type = &typeid(c);
        auto it = kinds_.find(type);
        if (it != kinds_.end()) return it->second;
        Kind k = dynamic_cast<Button*>(&c)                 ? Kind::Button
                 : dynamic_cast<Environments*>(&c)         ? Kind::Environment
                 : dynamic_cast<BuyBuild*>(&c)             ? Kind::Site
                 : dynamic_cast<Collectable*>(&c)          ? Kind::Junk
                 : dynamic_cast<MoneyCollect*>(&c)         ? Kind::Pile
                 : dynamic_cast<UpgradeAreaCharacter*>(&c) ? Kind::UpgradeArea
                 : dynamic_cast<TransUpPlatform*>(&c)      ? Kind::Transfer
                                                           : Kind::Other;
        kinds_.emplace(type, k);
        return k;
    }
    std::unordered_map<const std::type_info*, Kind> kinds_;
};

class AutoPlayer final : public FramePlayer {
public:
    AutoPlayer(GameSession& s, int targetLevel) : session_(s), targetLevel_(targetLevel) {}

    bool done() const { return targetLevel_ > 0 && Globals::currentLevel >= targetLevel_; }
    const std::string& activity() const { return activity_; }

    void beforeFrame() override {
        Engine& e = session_.engine;
        Scene* scene = e.scene();
        now_ = e.time.unscaledTime;
        if (!scene) return;
        if (scene != lastScene_) {  // a new level or a restart: nothing remembered holds any more
            lastScene_ = scene;
            resetPlan();
            catalogAt_ = -1;
        }
        if (catalogAt_ < 0 || now_ - catalogAt_ > 0.25) {
            catalog_.rebuild(*scene);
            catalogAt_ = now_;
        }
        // A tap is a press this frame and a release the next.
        if (tapping_) {
            e.queueInput({InputEvent::PointerUp, tapAt_, {}});
            tapping_ = false;
            held_ = false;
            cooldown_ = now_ + 0.15;
            return;
        }
        if (now_ < cooldown_) return;
        if (handleScreens(*scene)) {
            mode_ = Mode::Screens;
            return;
        }
        Mode mode = Mode::Waiting;
        if (HoleController::OnUpdate.size() > 0 && HoleController::Instance()) mode = Mode::Hole;
        else if (Globals::stackActive && !PlayerController::OnUpdate.empty() && PlayerController::Instance()) mode = Mode::Character;
        // A finger held across a change of phase would never be a fresh press for the new controller.
        if (mode != mode_) {
            mode_ = mode;
            release();
            return;
        }
        if (mode == Mode::Hole) playHole();
        else if (mode == Mode::Character) playCharacter(*scene);
        else {
            activity_ = "waiting";
            release();
        }
    }

private:
    // ---------------------------------------------------------------------------------------------
    // The finger
    glm::vec2 anchor() const {
        glm::vec2 screen(session_.engine.screen);
        return {screen.x * 0.5f, screen.y * 0.35f};
    }
    void press(glm::vec2 at) {
        session_.engine.queueInput({InputEvent::PointerDown, at, {}});
        held_ = true;
    }
    void moveFinger(glm::vec2 at) { session_.engine.queueInput({InputEvent::PointerMove, at, {}}); }
    void release() {
        if (!held_) return;
        session_.engine.queueInput({InputEvent::PointerUp, fingerAt_, {}});
        held_ = false;
    }
    // Holds the floating joystick towards a world direction on the ground plane.
    void steer(glm::vec3 direction) {
        glm::vec2 d(direction.x, direction.z);
        float len = glm::length(d);
        if (len < 1e-4f) {
            release();
            return;
        }
        d /= len;
        float radius = 0.08f * float(session_.engine.screen.x);
        if (!held_) {
            press(anchor());
            fingerAt_ = anchor();
            return;  // the press frame moves nothing; the drag starts next frame
        }
        fingerAt_ = anchor() + d * radius;
        moveFinger(fingerAt_);
    }
    void tap(glm::vec2 at) {
        release();
        session_.engine.queueInput({InputEvent::PointerDown, at, {}});
        tapAt_ = at;
        tapping_ = true;
        held_ = true;
    }

    // The interactable, visible screen button whose click calls `method`, if any.
    Button* buttonCalling(Scene& scene, const std::string& method) {
        UISystem* ui = scene.findSystem<UISystem>();
        if (!ui) return nullptr;
        for (const Ref<Button>& ref : catalog_.buttons) {
            Button* b = ref.get();
            if (!b || !b->isActiveAndEnabled() || !b->interactable) continue;
            bool calls = std::any_of(b->onClick.begin(), b->onClick.end(), [&](const EventBinding& e) { return e.method == method; });
            if (!calls) continue;
            glm::vec2 at(b->transform().position());
            if (ui->buttonAt(at) == b) return b;
        }
        return nullptr;
    }
    bool tapButton(Scene& scene, const std::string& method) {
        Button* b = buttonCalling(scene, method);
        if (!b) return false;
        tap(glm::vec2(b->transform().position()));
        return true;
    }

    // ---------------------------------------------------------------------------------------------
    // Screens and panels
    bool handleScreens(Scene& scene) {
        GameManager* gm = GameManager::Instance();
        UIManager* ui = gm ? gm->ui.get() : nullptr;
        if (ui && ui->pauseMenu && ui->pauseMenu->activeInHierarchy() && tapButton(scene, "resumeLevelButton")) {
            activity_ = "resume";
            return true;
        }
        if (ui && ui->startCanvas && ui->startCanvas->activeInHierarchy()) {
            activity_ = "start";
            if (tapButton(scene, "StartLevelButton")) return true;
        }
        PlatformSwitchManager* psm = PlatformSwitchManager::Instance();
        if (psm && psm->holeUpgradeGO && psm->holeUpgradeGO->activeInHierarchy()) {
            activity_ = "hole upgrades";
            release();
            if (panelSince_ < 0) panelSince_ = now_;
            if (now_ - panelSince_ < 0.6) return true;  // let the panel pop in
            for (const char* m : {"HoleRadiusUpgradeButton", "HoleTimeUpgradeButton", "HoleSpeedUpgradeButton"})
                if (tapButton(scene, m)) return true;
            if (tapButton(scene, "HoleUpgradeClose")) panelSince_ = -1;
            return true;
        }
        CharacterUpgradeManager* cum = CharacterUpgradeManager::Instance();
        if (cum && cum->characterUpgradePanel && cum->characterUpgradePanel->activeInHierarchy()) {
            activity_ = "character upgrades";
            release();
            if (panelSince_ < 0) panelSince_ = now_;
            if (now_ - panelSince_ < 0.6) return true;
            for (const char* m : {"StackCapacityUpgradeButton", "MoveSpeedUpgradeButton", "MagnetRadiusUpgradeButton"})
                if (tapButton(scene, m)) return true;
            if (tapButton(scene, "CharacterUpgradeClose")) {
                panelSince_ = -1;
                upgradeVisitedAtMoney_ = Globals::moneyAmount;
                task_ = Task::None;
            }
            return true;
        }
        panelSince_ = -1;
        if (psm && psm->joystickTutorial2GO && psm->joystickTutorial2GO->activeInHierarchy() && tapButton(scene, "JoyStick2Close")) {
            activity_ = "hint";
            return true;
        }
        return false;
    }

    // ---------------------------------------------------------------------------------------------
    // The hole phase: go for the nearest thing the hole can swallow.
    void playHole() {
        activity_ = "hole";
        HoleController* hc = HoleController::Instance();
        GameObject* body = hc->gameObject()->parentObject();
        glm::vec3 at = body ? body->transform.position() : hc->transform().position();
        Environments* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const Ref<Environments>& ref : catalog_.environments) {
            Environments* env = ref.get();
            if (!env || !env->isActiveAndEnabled() || !env->hitActive) continue;
            if (env->collectLevel > Globals::holeRadiusLevel) continue;
            glm::vec3 p = env->transform().position();
            if (p.y < -0.5f) continue;  // already falling
            // Stay inside the hole's reach on the platform.
            if (std::abs(p.x) > 18.0f || p.z < -10.0f || p.z > 9.0f) continue;
            float d = flatDistance(p, at);
            if (d < bestD) {
                bestD = d;
                best = env;
            }
        }
        if (!best) {
            // Nothing left that fits: sweep the platform so the countdown runs out with the hole moving.
            float t = float(now_);
            steer(glm::vec3(std::cos(t * 0.4f), 0, std::sin(t * 0.7f)));
            return;
        }
        glm::vec3 to = best->transform().position() - at;
        if (glm::length(glm::vec2(to.x, to.z)) < 0.15f) to = glm::vec3(0.3f, 0, 0.2f);  // sit on it, keep moving a little
        steer(to);
    }

    // ---------------------------------------------------------------------------------------------
    // The character phase
    enum class Task { None, Junk, Site, Notes, Upgrade, Transfer };
    enum class Mode { Waiting, Screens, Hole, Character };

    void resetPlan() {
        task_ = Task::None;
        target_ = Ref<GameObject>();
        upgradeVisitedAtMoney_ = -1;
        panelSince_ = -1;
        held_ = false;
        tapping_ = false;
        stuckSince_ = now_;
        stuckBest_ = std::numeric_limits<float>::max();
    }

    static int kindCount(const StackCollect& s, int kind) {
        int n = 0;
        for (auto& r : s.collectionTrs)
            if (r && r->collectID == kind) ++n;
        return n;
    }

    static bool siteOpen(const BuyBuild& b) {
        if (!b.isActiveAndEnabled() || !b.isbuy) return false;
        auto* col = b.gameObject()->GetComponent<Collider>();
        return !col || col->isActiveAndEnabled();
    }
    static int siteNeeds(const BuyBuild& b, int kind) {
        return kind == 0 ? b.woodCountCurrent : kind == 1 ? b.plasticCountCurrent : b.ironCountCurrent;
    }

    void playCharacter(Scene& scene) {
        PlayerController* pc = PlayerController::Instance();
        StackCollect* stack = pc->_stackCollect.get();
        glm::vec3 me = pc->transform().position();
        int capacity = 0;
        if (pc->_characterUpgradeSettings && !pc->_characterUpgradeSettings->stackCapacity.empty()) {
            const auto& t = pc->_characterUpgradeSettings->stackCapacity;
            capacity = t[size_t(std::clamp(Globals::stackCapacityLevel, 0, int(t.size()) - 1))];
        }
        int carried = stack ? int(stack->collectionTrs.size()) : 0;

        std::vector<BuyBuild*> sites;
        int needed[3] = {0, 0, 0};
        for (const Ref<BuyBuild>& ref : catalog_.sites)
            if (BuyBuild* b = ref.get(); b && siteOpen(*b)) {
                sites.push_back(b);
                for (int k = 0; k < 3; ++k) needed[k] += siteNeeds(*b, k);
            }
        int carriedUseful = 0;
        for (int k = 0; k < 3; ++k) carriedUseful += stack ? std::min(kindCount(*stack, k), needed[k]) : 0;

        // Junk on the ground that an open site still needs (beyond what is carried already).
        Collectable* junk = nullptr;
        float junkD = std::numeric_limits<float>::max();
        for (const Ref<Collectable>& ref : catalog_.junk) {
            Collectable* j = ref.get();
            if (!j || !j->isActiveAndEnabled() || !j->collectActive) continue;
            if (stack && std::any_of(stack->collectionTrs.begin(), stack->collectionTrs.end(), [&](const Ref<Collectable>& r) { return r.get() == j; }))
                continue;
            int k = j->collectID;
            if (k < 0 || k > 2 || needed[k] - (stack ? kindCount(*stack, k) : 0) <= 0) continue;
            if (ignoredUntil(j) > now_) continue;
            glm::vec3 p = j->transform().position();
            float d = flatDistance(p, me) + std::abs(p.y - me.y) * 2.0f;
            // Keep to the piece already chosen unless another is clearly nearer: the character turns as it
            // runs, and two pieces on either side would otherwise pull it to and fro on the spot.
            if (task_ == Task::Junk && j->gameObject() == target_.get()) d -= 2.0f;
            if (d < junkD) {
                junkD = d;
                junk = j;
            }
        }

        bool levelDone = Prefs::GetInt(SaveKeys::NextLevelActive) != 0;
        bool full = capacity > 0 && carried >= capacity;
        Task want;
        GameObject* where = nullptr;
        if (levelDone) {
            want = Task::Transfer;
        } else if (carriedUseful > 0 && (full || !junk)) {
            want = Task::Site;
        } else if (junk && !full) {
            want = Task::Junk;
            where = junk->gameObject();
        } else if (upgradeAffordable() && Globals::moneyAmount != upgradeVisitedAtMoney_) {
            want = Task::Upgrade;
        } else if (now_ >= notesAgainAt_ && notesPile(me)) {
            want = Task::Notes;
        } else {
            want = Task::Transfer;
        }
        if (want == Task::Site) where = bestSite(sites, *stack, me);
        if (want == Task::Notes) {
            where = notesPile(me);
            // A pile is emptied by walking onto it; then the notes can wait a while.
            if (where && flatDistance(where->transform.position(), me) < 1.0f) notesAgainAt_ = now_ + 25.0;
        }
        if (want == Task::Upgrade || want == Task::Transfer) {
            Component* pad = want == Task::Upgrade ? static_cast<Component*>(catalog_.upgradeArea.get())
                                                   : static_cast<Component*>(catalog_.transfer.get());
            if (pad && pad->isActiveAndEnabled()) where = pad->gameObject();
        }
        if (want != task_ || where != target_.get()) {
            task_ = want;
            target_ = where;
            stuckSince_ = now_;
            stuckBest_ = std::numeric_limits<float>::max();
            standSince_ = -1;
            detours_ = 0;
        }
        static const char* names[] = {"idle", "junk", "site", "notes", "upgrade", "transfer"};
        activity_ = names[int(task_)];
        if (log_ && now_ >= nextLog_) {
            nextLog_ = now_ + 1.0;
            glm::vec3 g = where ? where->transform.position() : glm::vec3(0);
            std::fprintf(stderr, "autoplay t=%.1f %s me=(%.1f %.1f %.1f) goal=%s (%.1f %.1f %.1f) carried=%d/%d (%d %d %d) sites=%zu need=(%d %d %d) junk=%s money=%d finger=(%.0f %.0f)%s detour=%.1f\n", now_,
                         activity_.c_str(), me.x, me.y, me.z, where ? where->name.c_str() : "-", g.x, g.y, g.z, carried, capacity,
                         stack ? kindCount(*stack, 0) : 0, stack ? kindCount(*stack, 1) : 0, stack ? kindCount(*stack, 2) : 0,
                         sites.size(), needed[0], needed[1], needed[2], junk ? "yes" : "no", Globals::moneyAmount, fingerAt_.x, fingerAt_.y, held_ ? " held" : "", detourUntil_ - now_);
        }
        if (!where) {
            release();
            return;
        }
        glm::vec3 goal = where->transform.position();
        float d = flatDistance(goal, me);

        // The magnet takes junk as it comes within reach; a piece that was already within reach when it
        // landed stays there until the character walks off and comes back. Leave such a piece for later.
        if (task_ == Task::Junk) {
            if (d < 1.2f) {
                if (closeSince_ < 0) closeSince_ = now_;
                if (now_ - closeSince_ > 0.6) {
                    ignored_.push_back({Ref<GameObject>(where), now_ + 6.0});
                    closeSince_ = -1;
                }
            } else {
                closeSince_ = -1;
            }
        }

        // Standing tasks: a site delivers once the finger is up inside it; the pads fill while one stands.
        if (task_ == Task::Site) {
            auto* site = where->GetComponent<BuyBuild>();
            if (site && !site->dropActive) {  // inside and armed: let go
                release();
                return;
            }
        }
        if ((task_ == Task::Upgrade || task_ == Task::Transfer) && d < 0.6f) {
            release();
            if (standSince_ < 0) standSince_ = now_;
            if (now_ - standSince_ > 4.0) {  // it did not fire: step off and come back
                standSince_ = -1;
                detourUntil_ = now_ + 0.8;
                detour_ = glm::vec3(1, 0, 0);
            }
            return;
        }
        // Unstick: if the distance has not shrunk for a while, walk sideways for a moment.
        if (d < stuckBest_ - 0.3f) {
            stuckBest_ = d;
            stuckSince_ = now_;
        } else if (now_ - stuckSince_ > 1.5) {
            // Out of reach after a few tries (junk that fell where no one can walk): leave it be.
            if (++detours_ >= 3 && task_ == Task::Junk) {
                ignored_.push_back({Ref<GameObject>(where), now_ + 60.0});
                detours_ = 0;
            }
            glm::vec3 to = goal - me;
            detour_ = glm::normalize(glm::vec3(-to.z, 0, to.x) + glm::vec3(0.001f, 0, 0)) * (detourFlip_ ? -1.0f : 1.0f);
            detourFlip_ = !detourFlip_;
            detourUntil_ = now_ + 0.7;
            stuckSince_ = now_;
            stuckBest_ = std::numeric_limits<float>::max();
        }
        if (now_ < detourUntil_) {
            steer(detour_);
            return;
        }
        steer(goal - me);
    }

    double ignoredUntil(const Component* j) {
        std::erase_if(ignored_, [&](const Ignored& i) { return !i.object || i.until <= now_; });
        for (const Ignored& i : ignored_)
            if (i.object.get() == j->gameObject()) return i.until;
        return 0;
    }

    GameObject* bestSite(const std::vector<BuyBuild*>& sites, const StackCollect& stack, const glm::vec3& me) {
        GameObject* best = nullptr;
        float bestScore = std::numeric_limits<float>::max();
        for (BuyBuild* b : sites) {
            int gives = 0;
            for (int k = 0; k < 3; ++k) gives += std::min(kindCount(stack, k), siteNeeds(*b, k));
            if (gives == 0) continue;
            float score = flatDistance(b->transform().position(), me) / float(gives);
            if (score < bestScore) {
                bestScore = score;
                best = b->gameObject();
            }
        }
        return best;
    }

    GameObject* notesPile(const glm::vec3& me) {
        GameObject* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const Ref<MoneyCollect>& ref : catalog_.piles)
            if (MoneyCollect* m = ref.get(); m && m->isActiveAndEnabled() && m->moneyNum >= 3 && ignoredUntil(m) <= now_) {
                float d = flatDistance(m->transform().position(), me);
                if (d < bestD) {
                    bestD = d;
                    best = m->gameObject();
                }
            }
        return best;
    }

    static bool upgradeAffordable() {
        CharacterUpgradeManager* m = CharacterUpgradeManager::Instance();
        if (!m) return false;
        for (const Ref<UpgradeButton>& b : {m->button_StackCapacityLevel, m->button_CharacterSpeedLevel, m->button_MagnetRadiusLevel}) {
            if (!b) continue;
            Button* button = b->gameObject()->GetComponent<Button>();
            if (button && button->interactable) return true;
        }
        return false;
    }

    GameSession& session_;
    int targetLevel_;
    bool log_ = std::getenv("TWOFOLD_AUTOPLAY_LOG") != nullptr;  // one line a second of what it does
    double nextLog_ = 0;
    std::string activity_ = "starting";
    Scene* lastScene_ = nullptr;
    double now_ = 0, cooldown_ = 0;
    bool held_ = false, tapping_ = false;
    glm::vec2 tapAt_{0}, fingerAt_{0};
    double panelSince_ = -1;
    int upgradeVisitedAtMoney_ = -1;
    Task task_ = Task::None;
    Mode mode_ = Mode::Waiting;
    Catalog catalog_;
    double catalogAt_ = -1;
    Ref<GameObject> target_;
    double stuckSince_ = 0, standSince_ = -1, detourUntil_ = 0, closeSince_ = -1;
    struct Ignored { Ref<GameObject> object; double until; };
    std::vector<Ignored> ignored_;
    float stuckBest_ = std::numeric_limits<float>::max();
    glm::vec3 detour_{1, 0, 0};
    bool detourFlip_ = false;
    int detours_ = 0;
    double notesAgainAt_ = 0;
};

}  // namespace

std::unique_ptr<FramePlayer> makeAutoPlayer(GameSession& session, const std::string& goal) {
    int target = 0;
    if (goal == "win") {
        target = Globals::currentLevel + 1;
    } else if (goal.rfind("level:", 0) == 0) {
        char* end = nullptr;
        long n = std::strtol(goal.c_str() + 6, &end, 10);
        if (end == goal.c_str() + 6 || *end != '\0' || n < 1 || n > 1000000) return nullptr;
        target = int(n);
    } else if (!goal.empty()) {
        return nullptr;
    }
    return std::make_unique<AutoPlayer>(session, target);
}

bool autoPlayerDone(const FramePlayer& p) {
    auto* a = dynamic_cast<const AutoPlayer*>(&p);
    return a && a->done();
}

std::string autoPlayerActivity(const FramePlayer& p) {
    auto* a = dynamic_cast<const AutoPlayer*>(&p);
    return a ? a->activity() : "";
}
