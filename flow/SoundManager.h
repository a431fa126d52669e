// SoundManager: the scene's sound table, which effect answers which moment of play, and the loop of each
// phase. Gameplay calls one method per moment where it happens (a swallow, a pickup, a purchase...); this
// component picks the asset and its pitch and hands it to the engine's sound board, which applies the
// player's settings and each sound's cap.
//
// Two pitches climb: swallows in a quick chain (each within chainWindow seconds of the last) go up
// chainStep semitones each, to at most chainTop; a pickup sounds stackStep semitones higher for every item
// already on the stack, to at most stackTop.
//
// Pickups come in bursts (the magnet takes a whole pile in a frame or two), faster than the pickup sound's
// own gap lets it start. They wait their turn instead of being dropped, so every item that lands on the
// stack ticks, rising, and the stack-full chime comes after the tick of the item that filled it.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

#include <vector>

class SoundAsset;
class MusicAsset;

class SoundManager : public Component {
public:
    static inline Ref<SoundManager> _instance;
    static SoundManager* Instance() { return _instance.get(); }

    // The effects, one per moment
    SoundAsset* swallow = nullptr;        // a town object pulled into the hole
    SoundAsset* locked = nullptr;         // an object too big for the hole twitching
    SoundAsset* money = nullptr;          // money earned: the counter ticking up
    SoundAsset* note = nullptr;           // a money note picked up
    SoundAsset* junkLand = nullptr;       // junk dropping onto the lower platform
    SoundAsset* pickup = nullptr;         // junk onto the stack
    SoundAsset* stackFull = nullptr;      // the stack reaching its capacity
    SoundAsset* deliver = nullptr;        // an item flying into a construction site
    SoundAsset* siteComplete = nullptr;   // a site with nothing missing
    SoundAsset* buildingRise = nullptr;   // its building growing up
    SoundAsset* upgrade = nullptr;        // an upgrade bought
    SoundAsset* refused = nullptr;        // a purchase the money does not cover
    SoundAsset* phaseSwitch = nullptr;    // down to the character or up to the hole
    SoundAsset* countdown = nullptr;      // each of the countdown's last seconds
    SoundAsset* transferFill = nullptr;   // the transfer platform starting to fill
    SoundAsset* panelOpen = nullptr;      // a pop-up panel
    SoundAsset* levelComplete = nullptr;  // the level won
    // The loops
    MusicAsset* holePhaseMusic = nullptr;
    MusicAsset* characterPhaseMusic = nullptr;

    float chainWindow = 0.7f;  // seconds between two swallows of one chain
    float chainStep = 1.0f;    // semitones
    float chainTop = 12.0f;
    float stackStep = 0.5f;    // semitones per item on the stack
    float stackTop = 12.0f;
    int countdownFrom = 3;     // the countdown ticks at this many seconds left and below

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;  // the pickups waiting their turn

    void Swallowed();
    void LockedTwitch();
    void MoneyEarned();
    void NotePicked();
    void JunkLanded();
    void PickedUp(int onStack);  // items on the stack before this one
    void StackFull();    // the stack has just reached its capacity, or the STACK FULL notice came up
    void Delivered();
    void SiteCompleted();
    void BuildingRising();
    void UpgradeBought();
    void PurchaseRefused();
    void PhaseSwitched();
    void CountdownSecond(int secondsLeft);
    void TransferFilling();
    void PanelOpened();
    void LevelCompleted();
    void HolePhase();       // the hole phase's loop
    void CharacterPhase();  // the character phase's loop

    int chainLength() const { return chainLength_; }
    size_t waitingTurn() const { return inTurn_.size(); }

    // The longest a burst may queue; a bigger pile's extra ticks are dropped.
    static constexpr size_t kMostInTurn = 16;

private:
    static void play(const SoundAsset* s, float semitones = 0.0f);
    // Plays now when the caps allow and nothing waits before it; otherwise waits its turn behind the
    // plays before it. One that `waits` also waits for its own caps; one that does not is dropped when its
    // turn comes and its caps refuse it (a chime repeated within its gap).
    void playInTurn(const SoundAsset* s, float semitones, bool waits);
    struct InTurn {
        const SoundAsset* sound;
        float semitones;
        bool waits;
    };
    std::vector<InTurn> inTurn_;
    double lastSwallow_ = -1e9;
    int chainLength_ = 0;
};
