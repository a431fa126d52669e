// Sound: rendered recipes and loops, the checks on sound data, the sound board's caps, settings and focus, the
// moments of a played level that sound, and the player's switches across a win and a relaunch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/AutoPlayer.h"
#include "app/Harness.h"
#include "app/ScenarioRunner.h"
#include "app/Session.h"
#include "autoplay_run.h"
#include "test_support.h"
#include "carry/CollisionController.h"
#include "carry/StackCollect.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "core/Settings.h"
#include "flow/SettingsToggle.h"
#include "flow/SoundManager.h"
#include "flow/UIManager.h"
#include "flow/VibratoManager.h"
#include "hole/Dedector.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "platform/Sound.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Checks sound at three depths. Recipes and loops are rendered to samples and measured for length,
// peak and offset, and sound data is validated for its error lines. The sound board runs on a
// hand-moved clock with a recorder that takes its events. Whole levels and the pause menu run
// through the scenario runner, the harness or a session, and the recorded sound and haptics events
// are then searched for what was played, when, and at what pitch.
constexpr int kRate = 44100;

// The peak is the largest distance from zero on either side; the mean keeps its sign, so it shows
// a constant offset in the samples.
struct Levels {
    double peak = 0, mean = 0;
};
Levels levelsOf(const std::vector<float>& x) {
    Levels l;
    for (float v : x) l.peak = std::max(l.peak, double(std::fabs(v)));
    // The start value 0.0 makes the sum a double; a plain 0 would cut it to a whole number after
    // every sample. No samples give a mean of 0, not a division by zero.
    l.mean = x.empty() ? 0 : std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    return l;
}

SoundAsset recipe(Wave wave, float volume) {
    SoundAsset s;
    s.wave = wave;
    s.volume = volume;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Rendering

TEST(SoundRender, EachRecipeLastsItsEnvelopePeaksAtItsVolumeWithNoOffsetAndStartsAndEndsSilent) {
    // The length, level, offset and edge checks in the loop below apply to each of these alike, so
    // a new shape of recipe needs just another entry.
    struct Case {
        const char* what;
        SoundAsset s;
    };
    std::vector<Case> cases;
    for (Wave w : {Wave::sine, Wave::square, Wave::triangle, Wave::saw, Wave::noise}) cases.push_back({"wave", recipe(w, 0.4f)});
    SoundAsset slide = recipe(Wave::square, 0.5f);
    slide.duty = 0.2f, slide.slideTo = 1800, slide.lowPass = 2000, slide.highPass = 200, slide.noise = 0.3f;
    cases.push_back({"slide, filters and noise", slide});
    SoundAsset punch = recipe(Wave::saw, 1.0f);  // full scale: the loudest sample may reach 1 and no further
    punch.punch = 2, punch.arpeggio = 1.5f, punch.arpeggioTime = 0.02f, punch.arpeggioSteps = 3;
    punch.vibratoDepth = 0.05f, punch.vibratoRate = 20, punch.attack = 0.01f, punch.sustain = 0.2f, punch.decay = 0.3f;
    cases.push_back({"punch, arpeggio and vibrato at full scale", punch});
    SoundAsset offset = recipe(Wave::square, 0.3f);
    offset.duty = 0.05f;  // a thin pulse is mostly low: a large offset to take out
    cases.push_back({"a thin pulse", offset});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x = renderSound(c.s, kRate);
        // The sample count is the recipe's length rounded to whole samples: the punch case lasts
        // 0.01 + 0.2 + 0.3 = 0.51 s, which is 22491 samples.
        ASSERT_EQ(x.size(), size_t(std::lround(c.s.length() * kRate)));
        Levels l = levelsOf(x);
        EXPECT_NEAR(l.peak, c.s.volume, 1e-5);
        // The tolerance above would let a full-scale recipe reach 1.000005, so the limit of 1 is
        // checked on its own without slack.
        EXPECT_LE(l.peak, 1.0);
        EXPECT_NEAR(l.mean, 0.0, 1e-5);
        EXPECT_LT(std::fabs(x.front()), 0.01f);
        // The limit for the last sample follows the volume with a small floor: at 0.4 it is 0.004
        // + 0.001 = 0.005.
        EXPECT_LT(std::fabs(x.back()), 0.01f * c.s.volume + 1e-3f);
    }
}

TEST(SoundRender, PitchShortensAndRaisesAndTheSameSeedRendersTheSameNoise) {
    SoundAsset s = recipe(Wave::sine, 0.5f);
    // At 441 Hz a period is exactly 100 samples, and 0.202 s holds about 89 of them. That makes
    // some 178 sign changes, and about twice as many at pitch 2.
    s.frequency = 441, s.attack = 0.001f, s.sustain = 0.2f, s.decay = 0.001f;
    std::vector<float> base = renderSound(s, kRate), up = renderSound(s, kRate, 2.0);
    EXPECT_EQ(base.size(), up.size());  // a recipe's length is its envelope's; pitch is the tone's
    auto crossings = [](const std::vector<float>& x) {
        int n = 0;
        // Zero counts as not negative, so a sample that just touches zero from above adds no
        // crossing.
        for (size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
        return n;
    };
    EXPECT_NEAR(crossings(up), 2 * crossings(base), 4);
    SoundAsset n = recipe(Wave::noise, 0.5f);
    // Noise depends on the seed passed in: the same one must give equal samples, another one
    // different samples.
    EXPECT_EQ(renderSound(n, kRate, 1.0, 7), renderSound(n, kRate, 1.0, 7));
    EXPECT_NE(renderSound(n, kRate, 1.0, 7), renderSound(n, kRate, 1.0, 8));
}

TEST(SoundRender, NotesNameTheirPitches) {
    EXPECT_NEAR(noteFrequency("A4"), 440.0, 1e-9);
    EXPECT_NEAR(noteFrequency("C4"), 261.6256, 1e-3);
    EXPECT_NEAR(noteFrequency("F#3"), noteFrequency("Gb3"), 1e-9);
    EXPECT_NEAR(noteFrequency("A5") / noteFrequency("A4"), 2.0, 1e-9);
    // A frequency of 0 is the answer for a name that is no note. The list covers a missing octave,
    // a lower-case letter, an octave out of range and trailing characters.
    for (const char* bad : {"", "H4", "A", "A9", "A#", "a4", "C44", ".", "x"}) EXPECT_EQ(noteFrequency(bad), 0.0) << bad;
}

// Every shipped sound and loop, rendered as the game makes them: within its volume, never clipping, no offset.
TEST(SoundRender, TheShippedSoundsAndLoopsPeakAtTheirVolumesAndLoopsLastTheirSteps) {
    Harness h;
    DataReport report;
    // Validation comes first because the loop below walks the assets the data store holds by then;
    // a failure stops the test before anything is rendered.
    ASSERT_TRUE(h.engine.data->validateAll(report)) << report.text();
    int sounds = 0, loops = 0;
    for (auto& [path, a] : h.engine.data->assets()) {
        SCOPED_TRACE(path);
        // The type of the asset picks the renderer. Assets that are neither a sound nor a loop are
        // passed over.
        if (auto* s = dynamic_cast<const SoundAsset*>(a.get())) {
            Levels l = levelsOf(renderSound(*s, kRate));
            EXPECT_NEAR(l.peak, s->volume, 1e-5);
            EXPECT_NEAR(l.mean, 0.0, 1e-5);
            ++sounds;
        } else if (auto* m = dynamic_cast<const MusicAsset*>(a.get())) {
            std::vector<float> x = renderMusic(*m, kRate);
            // A loop may miss its stated length by one sample at most, about 0.023 ms.
            EXPECT_NEAR(double(x.size()) / kRate, m->length(), 1.0 / kRate);
            Levels l = levelsOf(x);
            EXPECT_NEAR(l.peak, m->volume, 1e-5);
            EXPECT_LE(l.peak, 0.25);  // room for the effects on top
            EXPECT_NEAR(l.mean, 0.0, 1e-5);
            ++loops;
        }
    }
    // Without these counts the test would pass on an empty asset list, having checked nothing.
    EXPECT_GE(sounds, 18);
    EXPECT_EQ(loops, 2);
}

// ---------------------------------------------------------------------------------------------------------
// The checks on sound data: one line naming the file and the field

std::string wavBytes(int frames) {
    // Builds a silent 16-bit stereo WAV. The underscores stand where the RIFF size belongs, so a
    // reader that insists on that size would refuse the file. Numbers are copied as they lie in
    // memory, which gives the format's byte order on a little-endian machine.
    std::string b = "RIFF____WAVEfmt ";
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    // A frame is two channels of two bytes, so 4 bytes: 4410 frames make 17640 bytes of data and
    // last 0.1 s.
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    b += "data";
    u32(uint32_t(frames * 4));
    b.append(size_t(frames * 4), '\0');
    return b;
}

TEST(SoundData, BadSoundsAndLoopsAreRefusedWithTheFileAndTheField) {
    struct Case {
        const char* file;
        const char* json;
        const char* line;  // the report's line
    };
    const Case cases[] = {
        {"assets/s1.json", R"({"type": "Sound", "attack": 0, "sustain": 0, "decay": 0})",
         "assets/s1.json: Sound.decay: attack, sustain and decay add up to no sound at all"},
        {"assets/s2.json", R"({"type": "Sound", "volume": 1.5})", "assets/s2.json: Sound.volume:"},
        {"assets/s3.json", R"({"type": "Sound", "wave": "organ"})", "assets/s3.json: Sound.wave:"},
        {"assets/s4.json", R"({"type": "Sound", "file": "sounds/missing.ogg"})",
         "assets/s4.json: Sound.file: sounds/missing.ogg: file not found"},
        {"assets/s5.json", R"({"type": "Sound", "file": "sounds/tune.mp3"})",
         "assets/s5.json: Sound.file: a sound file must be a .wav or .ogg file"},
        {"assets/s6.json", R"({"type": "Sound", "file": "sounds/text.wav"})",
         "assets/s6.json: Sound.file: sounds/text.wav: neither a WAV nor an Ogg Vorbis file"},
        {"assets/s7.json", R"({"type": "Sound", "file": "../outside.wav"})",
         "assets/s7.json: Sound.file: ../outside.wav: a data path must be relative"},
        {"assets/m1.json", R"({"type": "Music", "instruments": [{"asset": "assets/ok.json"}], "patterns": ["C4 . H4 ."]})",
         "assets/m1.json: Music.patterns.0: \"H4\" is neither a note"},
        {"assets/m2.json", R"({"type": "Music", "instruments": [{"asset": "assets/ok.json"}, {"asset": "assets/ok.json"}],
                              "patterns": ["C4 . E4 .", "C3 ."]})",
         "assets/m2.json: Music.patterns.1: 2 steps where the first part has 4"},
        {"assets/m3.json", R"({"type": "Music", "instruments": [{"asset": "assets/ok.json"}], "patterns": []})",
         "assets/m3.json: Music.patterns: a loop needs at least one part"},
        {"assets/m4.json", R"({"type": "Music", "instruments": [{"asset": "assets/wav.json"}], "patterns": ["C4"]})",
         "assets/m4.json: Music.instruments.0: an instrument must be a recipe, not a file"},
    };
    HarnessOptions o;
    o.dataRoot = (fs::temp_directory_path() / ("twofold-sound-data-" + std::to_string(getpid()))).string();
    fs::create_directories(o.dataRoot);
    Harness h(o);
    // The loops in the cases refer to these two assets, so they must exist, or the report would
    // name a missing instrument in place of the fault being tested.
    h.putFile("assets/ok.json", R"({"type": "Sound"})");
    h.putFile("assets/wav.json", R"({"type": "Sound", "file": "sounds/ok.wav"})");
    h.putFile("sounds/ok.wav", wavBytes(4410));
    h.putFile("sounds/text.wav", "just some words");
    for (const Case& c : cases) h.putFile(c.file, c.json);
    DataReport report;
    EXPECT_FALSE(h.engine.data->validateAll(report));
    std::string text = report.text();
    for (const Case& c : cases) {
        size_t lines = 0;
        // Exactly one error per file is asked for, so one bad field must not set off further lines
        // about the same file.
        for (const DataError& e : report.errors()) lines += e.file == c.file;
        EXPECT_EQ(lines, 1u) << c.file << "\n" << text;
        // The expected text is searched for as a part of the report, which lets some cases stop
        // after the field name and leave the wording open.
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\n" << text;
    }
    // The total equals the number of cases, which shows that the well-formed helper assets were
    // not reported.
    EXPECT_EQ(report.errors().size(), std::size(cases)) << text;
    // The good file is taken, with its length for the caps.
    auto* wav = dynamic_cast<SoundAsset*>(h.engine.data->asset("assets/wav.json", report));
    ASSERT_TRUE(wav);
    EXPECT_NEAR(wav->length(), 0.1, 1e-9);
    EXPECT_EQ(wav->name(), "wav");
    fs::remove_all(o.dataRoot);
}

TEST(SoundData, HeadersOfOggAndWavFilesGiveTheirLengths) {
    double seconds = 0;
    std::string error;
    EXPECT_TRUE(probeSoundFile(wavBytes(22050), seconds, error)) << error;
    EXPECT_NEAR(seconds, 0.5, 1e-9);
    // An Ogg Vorbis stream: its first page's identification header gives the rate, the last page's granule
    // position the samples.
    auto page = [](uint64_t granule, const std::string& packet) {
        // Builds one page holding one packet. The twelve zero bytes cover the serial number, page
        // number and checksum, so the probe must accept a checksum that does not match. The
        // packet's length goes into a single byte, so it has to stay under 255.
        std::string p = "OggS";
        p += '\0', p += '\2';
        p.append(reinterpret_cast<const char*>(&granule), 8);
        p.append(12, '\0');
        p += char(1), p += char(packet.size());
        return p + packet;
    };
    std::string id = std::string("\x01vorbis") + std::string(4, '\0') + char(2);
    uint32_t rate = 48000;
    id.append(reinterpret_cast<const char*>(&rate), 4);
    id.append(15, '\0');
    // The last page ends at sample 96000, which at a rate of 48000 is 2 s.
    EXPECT_TRUE(probeSoundFile(page(0, id) + page(96000, std::string(30, 'a')), seconds, error)) << error;
    EXPECT_NEAR(seconds, 2.0, 1e-9);
    EXPECT_FALSE(probeSoundFile(page(0, std::string("\x01opus__") + std::string(40, 'a')), seconds, error));
    EXPECT_NE(error.find("no Vorbis"), std::string::npos) << error;
    // A file with a proper header but no frames is refused as well, not taken as a sound of length
    // 0.
    EXPECT_FALSE(probeSoundFile(wavBytes(0), seconds, error));
    // The cut at 30 bytes falls inside the format chunk, which ends at byte 36, so the data chunk
    // is never reached.
    EXPECT_FALSE(probeSoundFile(wavBytes(100).substr(0, 30), seconds, error));
}

// ---------------------------------------------------------------------------------------------------------
// The sound board

struct Board : testing::Test {
    double now = 0;
    // The board is given a pointer to this recorder. Being declared before the board, the recorder
    // is destroyed after it.
    ServiceRecorder recorder{[this] { return now; }};
    SoundBoard board;
    SoundAsset pop, loopInstrument;
    MusicAsset holeLoop, otherLoop;
    void SetUp() override {
        pop.path = "assets/sounds/pop.json";
        pop.attack = 0.01f, pop.sustain = 0.09f, pop.decay = 0.1f;  // 0.2 s
        pop.voices = 2, pop.gap = 0.05f, pop.pitchJitter = 0.1f;
        holeLoop.path = "assets/music/holePhase.json";
        otherLoop.path = "assets/music/characterPhase.json";
        static double* clock = nullptr;
        // The clock function captures nothing and finds the time through the static pointer. The
        // pointer must be set again for each test, since the static's initialiser runs once and
        // the fixture it pointed to before is gone.
        clock = &now;
        board.setClock([] { return *clock; });
        board.connect(&recorder);
    }
    // Flattens the sound events into short strings, in order: an effect gives its name, a music
    // change gives name and state, as in "holePhase:stopped".
    json names() const {
        json out = json::array();
        for (const json& e : recorder.events("sound"))
            out.push_back(e["kind"] == "play" ? e["name"].get<std::string>() : e["name"].get<std::string>() + ":" + e["state"].get<std::string>());
        return out;
    }
};

TEST_F(Board, CapsABurstByGapAndVoicesAndJittersEachPitchWithinItsRange) {
    struct Step {
        double at;
        bool played;
        const char* why;
    };
    // A pop lasts 0.2 s, two may sound at once, and starts must be 0.05 s apart. Those started at
    // 0.00 and 0.06 end at 0.20 and 0.26. So 0.12 is clear of the gap but finds both busy, 0.21
    // finds one free, 0.25 is 0.04 after that start, and 0.27 passes both rules.
    const Step steps[] = {
        {0.00, true, "the first"},        {0.02, false, "inside the gap"}, {0.06, true, "a second voice"},
        {0.12, false, "both voices busy"}, {0.21, true, "the first ended"}, {0.25, false, "inside the gap again"},
        {0.27, true, "the second ended"},
    };
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_EQ(board.play(&pop, 1.5f), s.played) << s.why << " at " << s.at;
    }
    json plays = recorder.events("sound");
    ASSERT_EQ(plays.size(), 4u);
    std::set<double> pitches;
    for (const json& p : plays) {
        EXPECT_EQ(p["name"], "pop");
        // The jitter of 0.1 is a share of the pitch asked for, so 1.5 may come out anywhere from
        // 1.35 to 1.65.
        EXPECT_GE(p["pitch"].get<double>(), 1.5 * 0.9 - 1e-3);
        EXPECT_LE(p["pitch"].get<double>(), 1.5 * 1.1 + 1e-3);
        pitches.insert(p["pitch"].get<double>());
    }
    EXPECT_GT(pitches.size(), 1u);  // a little random each time
    // No sound at all is an allowed argument and just reports that nothing played.
    EXPECT_FALSE(board.play(nullptr));
}

TEST_F(Board, SwitchesAndFocusSilenceWhatTheyShouldAndBringItBack) {
    board.music(&holeLoop);
    board.setEffectsOn(false);
    now = 1;
    // The time moves on by a second, well past the gap, so that the switch is the only thing that
    // can refuse this play.
    EXPECT_FALSE(board.play(&pop));
    board.setEffectsOn(true);
    EXPECT_TRUE(board.play(&pop));
    board.setMusicOn(false);   // fades out
    board.music(&otherLoop);   // the phase changes while the music is off: nothing plays
    board.setMusicOn(true);    // the loop of the phase the game is in now
    board.setFocused(false);   // away: the loop holds, effects are dropped
    now = 3;
    EXPECT_FALSE(board.play(&pop));
    board.music(&holeLoop);    // the game switches phase while away: heard once it is back
    board.setFocused(true);
    now = 4;
    EXPECT_TRUE(board.play(&pop));
    board.music(&holeLoop);    // the same loop again changes nothing
    // The loop chosen while music was off leaves no entry until the switch returns. After the time
    // away, the held loop is heard again before it gives way to the new one, so it appears once
    // more as playing and stopped. The last call adds nothing.
    EXPECT_EQ(names(), json::parse(R"(["holePhase:playing", "pop", "holePhase:stopped", "characterPhase:playing",
        "characterPhase:stopped", "characterPhase:playing", "characterPhase:stopped", "holePhase:playing", "pop"])"));
}

// ---------------------------------------------------------------------------------------------------------
// The game: the moments of a played level, and the player's switches

json autoplayLevel(const json& extraSteps, const json& store = json::object()) {
    // Plays one level through the scenario runner and returns its report. The seed is fixed, and
    // the store given is what the player starts with.
    json script = {{"seed", 11u}, {"store", store}, {"steps", json::array()}};
    // The level counts as won when the stored level number reaches 2; play that takes longer than
    // the timeout fails the scenario.
    script["steps"].push_back({{"autoplay", {{"until", {{"globals", "currentLevel"}}}, {"equals", 2}, {"timeout", 900}}}});
    for (const json& s : extraSteps) script["steps"].push_back(s);
    // The event queries come after the extra steps, so sounds and vibrations caused by those steps
    // are in the lists too.
    script["steps"].push_back({{"query", {{"events", "sound"}}}, {"as", "sound"}});
    script["steps"].push_back({{"query", {{"events", "haptics"}}}, {"as", "haptics"}});
    ScenarioOptions o;
    o.dataDir = std::string(TWOFOLD_SOURCE_DIR) + "/data";
    o.autoplayer = [](GameSession& s) { return makeAutoPlayer(s, ""); };
    ScenarioResult r = runScenario(script, o);
    // A failed run is noted here with its error, but the report is still returned, so the caller's
    // own checks go on and may fail as well.
    EXPECT_EQ(r.exitCode, 0) << r.error << r.report.dump();
    return r.report;
}

TEST(SoundGame, EveryMomentOfAPlayedLevelSoundsAndTheMusicFollowsThePhases) {
    json report = autoplayLevel(json::array());
    const json& events = report["queries"]["sound"];
    std::map<std::string, std::vector<json>> plays;
    std::vector<json> music;
    // Effects go into a list per name and music changes into one list, both keeping the order of
    // time that the checks below rely on.
    for (const json& e : events) (e["kind"] == "play" ? plays[e["name"].get<std::string>()] : music).push_back(e);

    // The moments a level is sure to have, by the sound's name.
    for (const char* moment : {"swallow", "locked", "money", "junkLand", "pickup", "stackFull", "deliver",
                               "siteComplete", "buildingRise", "upgrade", "phaseSwitch", "countdown", "transferFill",
                               "tap", "panelOpen", "levelComplete"})
        EXPECT_FALSE(plays[moment].empty()) << moment << " never sounded";
    EXPECT_EQ(plays["levelComplete"].size(), 1u);

    // The music: the hole loop first, then each phase switch crossfades to the other phase's loop at once.
    ASSERT_GE(music.size(), 3u);
    EXPECT_EQ(music[0]["name"], "holePhase");
    EXPECT_EQ(music[0]["state"], "playing");
    // After the first start, changes come in pairs: entries 1 and 2, then 3 and 4, each a stop and
    // a start at the same moment with different loops. A single entry left at the end is not
    // compared.
    for (size_t i = 1; i + 1 < music.size(); i += 2) {
        EXPECT_EQ(music[i]["state"], "stopped");
        EXPECT_EQ(music[i + 1]["state"], "playing");
        EXPECT_NE(music[i]["name"], music[i + 1]["name"]);
        EXPECT_DOUBLE_EQ(music[i]["time"].get<double>(), music[i + 1]["time"].get<double>());
    }
    for (const json& s : plays["phaseSwitch"]) {
        bool loopChanged = false;
        // The loop change may come up to 0.6 s before or after the switch sound, so the two need
        // not fall on the same frame.
        for (const json& m : music) loopChanged |= std::fabs(m["time"].get<double>() - s["time"].get<double>()) < 0.6;
        EXPECT_TRUE(loopChanged) << "a phase switch at " << s["time"] << " with the same loop";
    }

    // The countdown's last three seconds tick a second apart, the last a fifth higher.
    const std::vector<json>& ticks = plays["countdown"];
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_NEAR(ticks[1]["time"].get<double>() - ticks[0]["time"].get<double>(), 1.0, 0.02);
    // A fifth is seven semitones, so the third tick's pitch is 2 to the power 7/12, about 1.498.
    EXPECT_NEAR(ticks[2]["pitch"].get<double>(), std::exp2(7.0 / 12.0), 1e-3);

    // A swallow chain climbs a semitone a swallow (the shipped jitter is 4 %), never past an octave.
    const std::vector<json>& sw = plays["swallow"];
    int climbs = 0;
    for (size_t i = 1; i < sw.size(); ++i) {
        EXPECT_LE(sw[i]["pitch"].get<double>(), 2.0 * 1.04 + 1e-3);
        // Two swallows less than half a second apart belong to one chain. A semitone is a rise of
        // about 5.9 %, which jitter of 4 % either way can hide, so the test wants three rises in
        // all and not one at each step.
        if (sw[i]["time"].get<double>() - sw[i - 1]["time"].get<double>() < 0.5 &&
            sw[i]["pitch"].get<double>() > sw[i - 1]["pitch"].get<double>())
            ++climbs;
    }
    EXPECT_GE(climbs, 3);
}

TEST(SoundGame, SwitchesOffKeepEveryEffectMusicAndVibrationSilentAndSurviveTheWin) {
    // The switches are stored the other way round: 1 means off, and so a SettingsToggle shows its
    // field "on" as false.
    json off = {{"gameopened", 0}, {"soundOff", 1}, {"musicOff", 1}, {"vibrationOff", 1}};
    json report = autoplayLevel(json::parse(R"([
        {"wait": {"seconds": 2}},
        {"query": {"store": "soundOff"}, "as": "soundOff"}, {"query": {"store": "musicOff"}, "as": "musicOff"},
        {"query": {"store": "vibrationOff"}, "as": "vibrationOff"}, {"query": {"store": "money"}, "as": "money"},
        {"set": {"component": "UIManager", "field": "pauseMenu.@active"}, "value": true},
        {"query": {"object": "/Canvas/PauseMenu/Card/MusicToggle", "component": "SettingsToggle", "field": "on"},
         "as": "musicToggle"}])"),
                                off);
    // The toggle was read after the win with the pause menu made active, so it tells what the
    // player would see, not just what the store holds.
    const json& q = report["queries"];
    EXPECT_EQ(q["sound"], json::array());
    EXPECT_EQ(q["haptics"], json::array());
    // The win cleared the store but for the level, the money and the player's switches.
    EXPECT_EQ(q["soundOff"], 1);
    EXPECT_EQ(q["musicOff"], 1);
    EXPECT_EQ(q["vibrationOff"], 1);
    EXPECT_GT(q["money"].get<int>(), 0);
    EXPECT_EQ(q["musicToggle"], false);
}

// The plays of one effect, by their times.
std::vector<double> playTimes(const json& events, const std::string& name) {
    std::vector<double> t;
    for (const json& e : events)
        if (e["kind"] == "play" && e["name"] == name) t.push_back(e["time"].get<double>());
    return t;
}
bool anyWithin(const std::vector<double>& times, double from, double to) {
    for (double t : times)
        if (t >= from - 1e-6 && t <= to + 1e-6) return true;
    return false;
}

// Every item the magnet takes ticks, however many come in one frame (the item that filled the stack once
// went unheard behind the pickup sound's gap); the full stack chimes after its last tick, and the STACK
// FULL notice chimes as it comes up unless that chime has just sounded.
TEST(SoundGame, EveryPickupTicksAndAFullStackAndItsNoticeChime) {
    AutoPlayerRun run;
    Engine& e = run.session.engine;
    int pickups = 0, carried = 0;
    std::vector<std::pair<double, int>> filled;  // when the stack filled, and the pickups so far
    std::vector<double> noticed;
    bool noticeUp = false;
    run.playUntil([&] {
        StackCollect* stack = e.scene()->firstActive<StackCollect>();
        CollisionController* magnet = e.scene()->firstActive<CollisionController>();
        UIManager* ui = e.scene()->firstActive<UIManager>();
        if (!stack || !magnet || !ui) return false;
        int now = int(stack->collectionTrs.size());
        if (now > carried) {
            pickups += now - carried;
            if (now == magnet->capacity()) filled.push_back({e.time.time, pickups});
        }
        carried = now;
        bool up = ui->fullCapacityText && ui->fullCapacityText->activeSelf();
        if (up && !noticeUp) noticed.push_back(e.time.time);
        noticeUp = up;
        return noticed.size() >= 2;
    }, 400);
    ASSERT_GE(noticed.size(), 1u) << "the stack never ran full in " << e.time.time << " s";
    ASSERT_FALSE(filled.empty());
    run.playUntil([] { return SoundManager::Instance() && SoundManager::Instance()->waitingTurn() == 0; }, 1);

    const json events = run.session.recorder.events("sound");
    const std::vector<double> ticks = playTimes(events, "pickup"), chimes = playTimes(events, "stackFull");
    EXPECT_EQ(int(ticks.size()), pickups) << "one tick an item";
    for (auto [t, picked] : filled) {
        auto chime = std::find_if(chimes.begin(), chimes.end(), [&](double c) { return c >= t - 1e-6; });
        ASSERT_TRUE(chime != chimes.end() && *chime <= t + 0.5) << "the stack filled at " << t << " s without a chime";
        long ticked = std::count_if(ticks.begin(), ticks.end(), [&](double k) { return k <= *chime + 1e-6; });
        EXPECT_GE(ticked, picked) << "the chime at " << *chime << " s came before the tick of the item that filled the stack";
    }
    for (double t : noticed) EXPECT_TRUE(anyWithin(chimes, t - 0.5, t)) << "the notice came up at " << t << " s unheard";
}

// The locked thud answers the player's steering: it sounds while the hole sits on an object too big for it,
// and not through the character phase when the countdown ended with the hole there (it once sounded every
// half second until the next hole phase). Opening the pause menu pops like every other panel.
TEST(SoundGame, TheLockedThudOnlyWhileSteeringAndThePauseMenuPops) {
    Harness h;
    ASSERT_TRUE(h.loadScene("MainScene"));
    h.stepSeconds(6);
    h.the<UIManager>().StartLevelButton();
    h.step(2);
    ASSERT_TRUE(HoleController::steering());
    HoleManager* hole = h.first<HoleManager>();
    ASSERT_TRUE(hole);
    // The nearest object the hole cannot swallow yet.
    Environments* locked = nullptr;
    for (Component* c : h.scene().components())
        if (auto* env = dynamic_cast<Environments*>(c))
            if (env->isActiveAndEnabled() && !Dedector::Unlocked(*env) &&
                HoleController::withinReach(env->transform().position()) &&
                (!locked || glm::length(env->transform().position()) < glm::length(locked->transform().position())))
                locked = env;
    ASSERT_TRUE(locked) << "level 1 has no locked object in the hole's reach";
    const glm::vec3 on = locked->transform().position() * glm::vec3(1, 0, 1);
    auto putHoleOnIt = [&] {
        hole->transform().setPosition(on);
        if (HoleController* c = HoleController::Instance()) c->objPosition = on;
    };
    putHoleOnIt();
    h.stepSeconds(1);
    EXPECT_FALSE(playTimes(h.events("sound"), "locked").empty()) << "no thud on a locked object while steering";

    // The countdown runs out with the hole still there; after the hole has gone back to its start, it is
    // put on the object again, as a hole left there would be.
    for (int f = 0; f < 120 * 60 && !Globals::stackActive; ++f) h.step();
    ASSERT_TRUE(Globals::stackActive) << "the countdown never ended";
    h.stepSeconds(2.5);
    putHoleOnIt();
    const double down = h.engine.time.time;
    h.stepSeconds(5);
    for (double t : playTimes(h.events("sound"), "locked")) EXPECT_LT(t, down) << "a thud in the character phase";

    json at = h.get({{"object", "/Canvas/InGame/PauseButton"}, {"property", "position"}});
    auto tap = [&] {
        h.pointerDown(at[0].get<float>(), at[1].get<float>());
        h.step(2);
        h.pointerUp(at[0].get<float>(), at[1].get<float>());
        h.step(2);
    };
    if (h.get({{"object", "/Canvas/WalkHint"}, {"property", "active"}}).get<bool>()) tap();  // a tap closes the hint
    h.recorder.clear();
    tap();
    EXPECT_TRUE(h.get({{"object", "/Canvas/PauseMenu"}, {"property", "active"}}).get<bool>());
    EXPECT_EQ(playTimes(h.events("sound"), "panelOpen").size(), 1u);
}

struct PauseMenu : testing::Test {
    Harness h;
    void SetUp() override {
        h.store.set(SaveKeys::gameopened, 1);
        ASSERT_TRUE(h.loadScene("MainScene"));
        h.stepSeconds(8);  // past the loading screen and its fade
        // Paused as the pause button does it
        h.the<UIManager>().pauseLevelButton();
        ASSERT_TRUE(h.set({{"component", "UIManager"}, {"field", "pauseMenu.@active"}}, true));
        h.step(2);
    }
    void tap(const std::string& path) {
        json at = h.get({{"object", path}, {"property", "position"}});
        h.pointerDown(at[0].get<float>(), at[1].get<float>());
        h.step(2);
        h.pointerUp(at[0].get<float>(), at[1].get<float>());
        h.step(2);
    }
    size_t plays() const {
        size_t n = 0;
        for (const json& e : h.events("sound")) n += e["kind"] == "play";
        return n;
    }
};

TEST_F(PauseMenu, TogglesFlipStoreAndShowTheirSettingAndTakeEffectAtOnce) {
    const std::string card = "/Canvas/PauseMenu/Card/";
    ASSERT_TRUE(h.get({{"object", "/Canvas/PauseMenu"}, {"property", "active"}}).get<bool>());
    for (const char* name : {"SoundToggle", "MusicToggle", "VibrationToggle"}) {
        EXPECT_EQ(h.get({{"object", card + name}, {"component", "SettingsToggle"}, {"field", "on"}}), true) << name;
        EXPECT_NE(h.get({{"object", card + name + "/Label"}, {"component", "Text"}, {"field", "text"}}).get<std::string>().find(" ON"),
                  std::string::npos);
    }
    size_t before = plays();
    tap(card + "VibrationToggle");
    tap(card + "MusicToggle");
    // Turning the music off adds a music event as well, but plays() leaves it out, so two taps are
    // exactly two.
    EXPECT_EQ(plays(), before + 2);  // each tap clicks while sound is on
    json last = h.events("sound").back();
    EXPECT_EQ(last["kind"], "music");
    EXPECT_EQ(last["state"], "stopped");
    tap(card + "SoundToggle");  // its own click sounds as the finger lands, before the switch goes off
    size_t silent = plays();
    tap(card + "SoundToggle");  // and is silent; this one switches it back on
    EXPECT_EQ(plays(), silent);
    // The third tap on this switch goes from on to off again, which is why the store is expected
    // to hold 1 for sound below.
    tap(card + "SoundToggle");
    EXPECT_EQ(h.store.get("soundOff"), 1);
    EXPECT_EQ(h.store.get("musicOff"), 1);
    EXPECT_EQ(h.store.get("vibrationOff"), 1);
    EXPECT_EQ(h.get({{"object", card + "MusicToggle/Label"}, {"component", "Text"}, {"field", "text"}}), "MUSIC OFF");

    // Vibration off: no haptics call at all.
    h.recorder.clear();
    VibratoManager* v = h.first<VibratoManager>();
    ASSERT_TRUE(v);
    v->HeavyVibration();
    v->MediumMultiVibration();
    // Time is run on so that a pulse sent later by the multiple vibration would also show up in
    // the list.
    h.stepSeconds(1.2);
    EXPECT_EQ(h.events("haptics"), json::array());
    // The setting is changed directly and not by a tap, so the single event that follows comes
    // from the vibration call alone.
    Settings::Set(Settings::Vibration, true);
    v->LightVibration();
    EXPECT_EQ(h.events("haptics").size(), 1u);
}

TEST(SoundSettings, SwitchesPersistAcrossARelaunch) {
    fs::path dir = fs::temp_directory_path() / ("twofold-sound-settings-" + std::to_string(getpid()));
    fs::remove_all(dir);
    {
        GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
        DataReport report;
        ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
        // The save has to be open before the setting changes, as the second session finds the
        // switch through this directory.
        ASSERT_TRUE(session.openSave(dir.string()));
        Settings::Set(Settings::Music, false);
        EXPECT_FALSE(session.engine.sounds.musicOn());
    }
    {
        // The first session ended with its block, so this one can know of the switch only from the
        // save.
        GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
        DataReport report;
        ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
        // The save is opened before the scene loads, so the switch is known by the time the scene
        // asks for its music.
        ASSERT_TRUE(session.openSave(dir.string()));
        ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
        session.frame();
        EXPECT_FALSE(Settings::IsOn(Settings::Music));
        // Sound was never touched, so it must still be on; switching one setting must not carry
        // over to another.
        EXPECT_TRUE(Settings::IsOn(Settings::Sound));
        EXPECT_FALSE(session.engine.sounds.musicOn());
        EXPECT_TRUE(session.engine.sounds.effectsOn());
        // Not one music event may appear, not even a loop that starts and is stopped at once.
        for (const json& e : session.recorder.events("sound")) EXPECT_NE(e["kind"], "music") << e;
    }
    fs::remove_all(dir);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The window's sound device, opened beside the frames once the start is over: the loop plays as it connects
// and the start button's tap, the player's first act, is heard (SDL's disk driver writes what the device
// played). The automatic player taps the start button a few seconds in.
TEST(SoundWindow, TheDeviceOpensBesideTheFramesAndTheFirstTapIsHeard) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    const fs::path capture = dir.path / "capture.raw", log = dir.path / "sounds.jsonl";
    // (The GL driver's few bytes at exit are left out of a sanitized build's leak check, as for every test
    // that draws.)
    Ran r = runCommand("ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quoted(capture.string()) + " xvfb-run -a -n $(( $$ % 500 + 650 )) " +
                       quoted(TWOFOLD_BINARY) + " --data " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/data") +
                       " --autoplay --seconds 7 --no-watch --startup-report --save-dir " + quoted((dir.path / "save").string()) +
                       " --sound-log " + quoted(log.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("playing without sound"), std::string::npos) << r.err;

    // The start-up's timeline: the sound came after the first frame of the game proper was on the screen.
    json report = json::parse(r.out.substr(r.out.rfind("{\"startupMs\"")));
    double soundMs = -1;
    for (const json& m : report["timeline"])
        if (m["what"] == "sound") soundMs = m["ms"];
    EXPECT_GE(soundMs, report["startedMs"].get<double>());

    std::vector<json> started;
    std::istringstream lines(readText(log));
    for (std::string line; std::getline(lines, line);) started.push_back(json::parse(line));
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started[0]["kind"], "music");
    EXPECT_EQ(started[0]["name"], "holePhase");
    auto firstPlay = std::find_if(started.begin(), started.end(), [](const json& s) { return s["kind"] == "play"; });
    ASSERT_NE(firstPlay, started.end());
    EXPECT_EQ((*firstPlay)["name"], "tap");

    // The tap is in what the device played: the samples just after it are louder than the loop before it.
    const std::string pcm = readText(capture);
    auto loudness = [&](double from, double to) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = size_t(from * kRate) * 4; i + 1 < pcm.size() && i < size_t(to * kRate) * 4; i += 2, ++n) {
            int16_t v;
            std::memcpy(&v, pcm.data() + i, 2);
            sum += double(v) * v;
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    const double at = (*firstPlay)["audioTime"];
    EXPECT_GT(loudness(at, at + 0.05), 1.5 * loudness(at - 0.3, at - 0.05)) << "the tap at " << at << " s";
}
