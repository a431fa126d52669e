/*
 * Turns gameplay moments into sounds and starts the music loop of the current phase. Most moment
 * methods go straight through play to the engine's sound board. Pickups and the stack-full chime
 * go through playInTurn instead, which may put them in inTurn_, and onFrame drains that queue from
 * the front as the board's caps allow. Swallows keep their own state, the time of the last one and
 * the chain length, from which their pitch is worked out.
 */
#include "flow/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "core/SaveKeys.h"
#include "core/Settings.h"
#include "platform/Engine.h"
#include "platform/Sound.h"

void SoundManager::reflect(FieldVisitor& v) {
    v.field("swallow", swallow);
    v.field("locked", locked);
    v.field("money", money);
    v.field("note", note);
    v.field("junkLand", junkLand);
    v.field("pickup", pickup);
    v.field("stackFull", stackFull);
    v.field("deliver", deliver);
    v.field("siteComplete", siteComplete);
    v.field("buildingRise", buildingRise);
    v.field("upgrade", upgrade);
    v.field("refused", refused);
    v.field("phaseSwitch", phaseSwitch);
    v.field("countdown", countdown);
    v.field("transferFill", transferFill);
    v.field("panelOpen", panelOpen);
    v.field("levelComplete", levelComplete);
    v.field("holePhaseMusic", holePhaseMusic);
    v.field("characterPhaseMusic", characterPhaseMusic);
    v.field("chainWindow", chainWindow, Range{0, 10});
    v.field("chainStep", chainStep, Range{0, 12});
    v.field("chainTop", chainTop, Range{0, 24});
    v.field("stackStep", stackStep, Range{0, 12});
    v.field("stackTop", stackTop, Range{0, 24});
    v.field("countdownFrom", countdownFrom, Range{0, 60});
    v.method("HolePhase", [this] { HolePhase(); });
    v.method("CharacterPhase", [this] { CharacterPhase(); });
    v.method("PanelOpened", [this] { PanelOpened(); });
}

void SoundManager::onCreate() {
    _instance = this;
    Settings::Apply();
}

// The level opens in the phase it will be played in: the hole on a first play, else the character.
void SoundManager::onFirstFrame() {
    if (Prefs::GetInt(SaveKeys::gameopened) == 0) HolePhase();
    else CharacterPhase();
}

// The board takes a frequency ratio, so semitones are converted: 0 gives 1, 7 about 1.5, and 12
// gives 2, an octave up.
void SoundManager::play(const SoundAsset* s, float semitones) {
    Engine::get().sounds.play(s, std::exp2(semitones / 12.0f));
}

void SoundManager::playInTurn(const SoundAsset* s, float semitones, bool waits) {
    SoundBoard& board = Engine::get().sounds;
    if (!s || !board.audible()) return;  // silenced sounds are not kept for later
    // Playing at once needs an empty queue as well as a willing cap; otherwise a new sound would
    // overtake those already waiting.
    if (inTurn_.empty() && board.capsAllow(s)) {
        play(s, semitones);
        return;
    }
    if (inTurn_.empty() && !waits) return;  // refused for good
    if (inTurn_.size() < kMostInTurn) inTurn_.push_back({s, semitones, waits});
}

void SoundManager::onFrame() {
    if (inTurn_.empty()) return;
    SoundBoard& board = Engine::get().sounds;
    if (!board.audible()) {
        inTurn_.clear();
        return;
    }
    // n counts the entries dealt with, played or given up. The first waiting entry its cap refuses
    // ends the walk, so whatever stands behind it keeps its place for a later frame.
    size_t n = 0;
    for (; n < inTurn_.size(); ++n) {
        const InTurn& next = inTurn_[n];
        if (board.capsAllow(next.sound)) play(next.sound, next.semitones);
        else if (next.waits) break;
    }
    inTurn_.erase(inTurn_.begin(), inTurn_.begin() + long(n));
}

void SoundManager::Swallowed() {
    double now = Time::time();
    // With the defaults, swallows at 10.0, 10.5 and 11.0 s give lengths 0, 1 and 2; one at 12.0 s
    // starts again at 0. The length itself is not capped, only the pitch made from it.
    chainLength_ = now - lastSwallow_ <= chainWindow ? chainLength_ + 1 : 0;
    lastSwallow_ = now;
    play(swallow, std::min(chainLength_ * chainStep, chainTop));
}

void SoundManager::LockedTwitch() { play(locked); }
void SoundManager::MoneyEarned() { play(money); }
void SoundManager::NotePicked() { play(note); }
void SoundManager::JunkLanded() { play(junkLand); }
// With the defaults, 3 items already there give 1.5 semitones, and 24 or more stay at 12. A
// negative count is taken as 0.
void SoundManager::PickedUp(int onStack) { playInTurn(pickup, std::min(std::max(onStack, 0) * stackStep, stackTop), true); }
void SoundManager::StackFull() { playInTurn(stackFull, 0.0f, false); }
void SoundManager::Delivered() { play(deliver); }
void SoundManager::SiteCompleted() { play(siteComplete); }
void SoundManager::BuildingRising() { play(buildingRise); }
void SoundManager::UpgradeBought() { play(upgrade); }
void SoundManager::PurchaseRefused() { play(refused); }
void SoundManager::PhaseSwitched() { play(phaseSwitch); }

void SoundManager::CountdownSecond(int secondsLeft) {
    // The last tick, at one second left, sounds a fifth higher: time is up.
    if (secondsLeft >= 1 && secondsLeft <= countdownFrom) play(countdown, secondsLeft == 1 ? 7.0f : 0.0f);
}

void SoundManager::TransferFilling() { play(transferFill); }
void SoundManager::PanelOpened() { play(panelOpen); }
void SoundManager::LevelCompleted() { play(levelComplete); }
void SoundManager::HolePhase() { Engine::get().sounds.music(holePhaseMusic); }
void SoundManager::CharacterPhase() { Engine::get().sounds.music(characterPhaseMusic); }
