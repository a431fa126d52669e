// Sound: the designer's sound assets, how a recipe becomes samples, and the sound board that decides
// what is actually played.
//
// Sections: SoundAsset (an effect: a file, or a synthesis recipe); MusicAsset (a loop: a file, or a note
// list played on recipe instruments); rendering; SoundBoard (settings, focus, caps, random pitch).
//
// A sound asset is data under data/ like any tuning table, loaded once through the data library:
//   {"type": "Sound", "wave": "triangle", "frequency": 520, "slideTo": 900, "attack": 0.004, "sustain": 0.03,
//    "decay": 0.12, "volume": 0.5, "pitchJitter": 0.04, "voices": 3, "gap": 0.03}
//   {"type": "Sound", "file": "sounds/swallow.ogg", "volume": 0.6}     // a WAV or OGG file instead
// The samples themselves are made where the audio device is (Services: the desktop sound service); headless
// runs and tests only need the asset's length for its cap.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Asset.h"

class Sound;
class ComponentRegistry;

// The asset types "Sound" and "Music".
void registerSoundAssets(ComponentRegistry& r);

// ---------------------------------------------------------------------------------------------------------
// SoundAsset
enum class Wave : int { sine, square, triangle, saw, noise };

class SoundAsset : public Asset {
public:
    std::string file;          // a WAV or OGG file under data/; empty: the recipe below makes the sound
    Wave wave = Wave::sine;
    float frequency = 440;     // Hz at the start
    float slideTo = 0;         // Hz at the end, reached along an even glide in pitch; 0: no slide
    float arpeggio = 0;        // frequency multiplier at each arpeggioTime (a two-note "ding"); 0: none
    float arpeggioTime = 0;    // seconds between the steps
    int arpeggioSteps = 1;     // how many times the multiplier applies
    float vibratoDepth = 0;    // fraction of the frequency
    float vibratoRate = 0;     // Hz
    float duty = 0.5f;         // the square wave's share of the high half
    float noise = 0;           // share of white noise mixed into the tone
    float attack = 0.005f;     // seconds of rise
    float sustain = 0.05f;     // seconds at full level
    float decay = 0.1f;        // seconds of fall
    float punch = 0;           // extra level at the start of the sustain, falling away across it
    float lowPass = 0;         // cut-off Hz of a low-pass filter, 12 dB an octave; 0: none
    float highPass = 0;        // cut-off Hz of a gentle high-pass filter; 0: none
    float volume = 0.5f;       // peak level, 1 is full scale
    float pitchJitter = 0.04f; // each play's pitch varies by up to this fraction either way
    int voices = 3;            // at most this many plays of it sound at once; more are dropped
    float gap = 0.03f;         // seconds between two starts at least; sooner ones are dropped

    // The name plays report: the asset file's name without its folder and extension ("swallow").
    const std::string& name() const;
    // Seconds the sound lasts at pitch 1 (the recipe's envelope, or the file's length once checked).
    double length() const;

    void reflect(FieldVisitor& v) override;
    // Checks the file a sound names (there, and a WAV or OGG), or that the recipe makes a sound at all.
    void validate(const DataContext& where, DataReport& report) const override;

private:
    mutable std::string name_;
    mutable double fileLength_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// MusicAsset: a loop. Each pattern is one instrument's part, a step per token: a note ("C4", "F#3", "Bb5")
// that plays the instrument at that pitch (its recipe's frequency is the note it makes as it stands), "x"
// for the instrument as it stands (a drum), or "." for a rest; every part has the same number of steps, and a note's tail that runs past the loop's
// end sounds again at its start, so the loop joins without a click.
class MusicAsset : public Asset {
public:
    std::string file;                     // a WAV or OGG loop under data/; empty: the parts below
    float tempo = 100;                    // beats a minute
    int stepsPerBeat = 2;                 // 2: each step is an eighth note
    std::vector<SoundAsset*> instruments; // one recipe per part, played at each note's pitch
    std::vector<std::string> patterns;    // one part per instrument
    float volume = 0.25f;                 // peak level of the whole loop
    float crossfade = 1.5f;               // seconds this loop takes to fade in over the one before

    const std::string& name() const;
    double length() const;  // seconds of one pass (for a file: its length once checked)
    int steps() const;      // steps in one pass of the parts

    void reflect(FieldVisitor& v) override;
    void validate(const DataContext& where, DataReport& report) const override;

private:
    mutable std::string name_;
    mutable double fileLength_ = 0;
};

// A note name's frequency in Hz ("A4" is 440), or 0 for anything else.
double noteFrequency(const std::string& note);

// ---------------------------------------------------------------------------------------------------------
// Rendering: mono samples at the given rate, in [-1, 1]. A recipe renders to its own length, peaking at
// its volume with no offset (its mean is zero); noise comes from the seed, so a render is repeatable.
std::vector<float> renderSound(const SoundAsset& s, int rate, double pitch = 1.0, uint32_t seed = 1);
std::vector<float> renderMusic(const MusicAsset& m, int rate);

// The header facts of a sound file: false with the reason when it is not a WAV or Ogg Vorbis file.
bool probeSoundFile(const std::string& bytes, double& seconds, std::string& error);

// ---------------------------------------------------------------------------------------------------------
// SoundBoard: between the game and the sound service. It keeps the player's settings and the app's focus,
// caps each sound's overlapping plays, gives each play its little random pitch, and remembers which loop
// should be playing so that music comes back where it should. One lives in the engine (Engine::sounds).
class SoundBoard {
public:
    // The service plays go to (Engine::sound); null plays nothing.
    void connect(Sound* out);
    Sound* service() const { return out_; }

    // Plays an effect; false when it was not played (effects off, the app away, a cap, no service).
    bool play(const SoundAsset* s, float pitch = 1.0f);
    // Whether an effect may sound at all now: a service, effects on, the app in front.
    bool audible() const { return out_ && effectsOn_ && focused_; }
    // Whether a play of the effect now would pass its caps (its gap since the last start, its voices).
    bool capsAllow(const SoundAsset* s) const;
    // The loop that should play now; null for none. The same loop again changes nothing.
    void music(const MusicAsset* m);
    const MusicAsset* wantedMusic() const { return wanted_; }

    void setEffectsOn(bool on);
    void setMusicOn(bool on);
    // The app in front (true) or away: away pauses the music and drops effects; both come back with focus.
    void setFocused(bool focused);
    bool effectsOn() const { return effectsOn_; }
    bool musicOn() const { return musicOn_; }
    bool focused() const { return focused_; }

    // The clock of the caps: unscaled seconds, so that taps on a paused game still sound.
    void setClock(double (*clock)()) { clock_ = clock; }

private:
    struct Cap {
        const SoundAsset* sound = nullptr;
        std::array<double, 8> starts{};  // a ring of the latest starts
        int next = 0, count = 0;
    };
    Cap& capOf(const SoundAsset* s);
    static bool capsAllow(const Cap& c, const SoundAsset* s, double now);
    void applyMusic();

    Sound* out_ = nullptr;
    double (*clock_)() = nullptr;
    bool effectsOn_ = true, musicOn_ = true, focused_ = true;
    const MusicAsset* wanted_ = nullptr;   // what the game asks for
    const MusicAsset* playing_ = nullptr;  // what the service was last told
    bool paused_ = false;
    std::vector<Cap> caps_;
    std::minstd_rand jitter_{12345};  // its own source: sound never shifts the game's random draws
};
