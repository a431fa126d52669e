// Sound: see Sound.h.
//
// Sections: the assets' fields and checks; sound files; rendering a recipe; rendering a loop; SoundBoard.
#include "platform/Sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/Data.h"
#include "platform/Registry.h"
#include "platform/Services.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Bounds the attack, sustain and decay ranges, the total that validate accepts and the samples
// renderSound makes.
constexpr double kLongestSound = 10.0;  // seconds; an effect is short, and a longer one is a typing slip
constexpr double kLongestLoop = 120.0;

const EnumNames& waveNames() {
    static const EnumNames names{{"sine", "square", "triangle", "saw", "noise"}};
    return names;
}

std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Compares in lower case, so "Pop.WAV" passes. The lambda takes unsigned char because tolower is
// undefined for negative char values.
bool hasSoundExtension(const std::string& file) {
    std::string ext = std::filesystem::path(file).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".wav" || ext == ".ogg";
}

// Checks a named sound file and returns its length in seconds (0 when it is refused).
double checkSoundFile(const Asset& a, const std::string& file, const DataContext& where, DataReport& report) {
    if (!hasSoundExtension(file)) {
        where.fail(report, "file", "a sound file must be a .wav or .ogg file, found " + file);
        return 0;
    }
    std::string bytes, error;
    if (!a.library) {
        where.fail(report, "file", "no data folder to find " + file + " in");
        return 0;
    }
    if (!a.library->fileBytes(file, bytes, error)) {
        where.fail(report, "file", file + ": " + error);
        return 0;
    }
    double seconds = 0;
    if (!probeSoundFile(bytes, seconds, error)) {
        where.fail(report, "file", file + ": " + error);
        return 0;
    }
    return seconds;
}

// Goes from the last byte down, so the lowest address ends up as the lowest bits: 44 AC 00 00
// reads as 0xAC44, or 44100. The uint8_t cast keeps bytes above 127 from sign-extending. There is
// no bounds check here, so the caller must know that the bytes exist.
uint32_t readLe(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The assets' fields and checks
void registerSoundAssets(ComponentRegistry& r) {
    r.addAsset<SoundAsset>("Sound");
    r.addAsset<MusicAsset>("Music");
}

// In renderSound a 0 in slideTo, arpeggio, vibratoDepth, lowPass or highPass turns that stage off.
// The frequency is divided by, there and in renderMusic, so it has to stay above 0.
void SoundAsset::reflect(FieldVisitor& v) {
    v.field("file", file);
    v.field("wave", wave, waveNames());
    v.field("frequency", frequency, Range{20, 20000});
    v.field("slideTo", slideTo, Range{0, 20000});
    v.field("arpeggio", arpeggio, Range{0, 8});
    v.field("arpeggioTime", arpeggioTime, Range{0, kLongestSound});
    v.field("arpeggioSteps", arpeggioSteps, Range{1, 16});
    v.field("vibratoDepth", vibratoDepth, Range{0, 1});
    v.field("vibratoRate", vibratoRate, Range{0, 100});
    v.field("duty", duty, Range{0.01, 0.99});
    v.field("noise", noise, Range{0, 1});
    v.field("attack", attack, Range{0, kLongestSound});
    v.field("sustain", sustain, Range{0, kLongestSound});
    v.field("decay", decay, Range{0, kLongestSound});
    v.field("punch", punch, Range{0, 4});
    v.field("lowPass", lowPass, Range{0, 20000});
    v.field("highPass", highPass, Range{0, 20000});
    v.field("volume", volume, Range{0, 1});
    v.field("pitchJitter", pitchJitter, Range{0, 0.5});
    v.field("voices", voices, Range{1, 8});
    v.field("gap", gap, Range{0, 10});
}

const std::string& SoundAsset::name() const {
    // Worked out on the first call and kept, so a path changed afterwards does not change the
    // name.
    if (name_.empty()) name_ = stemOf(path);
    return name_;
}

// For a file this is what validate last stored, so it means something only after validation.
// Neither form takes account of the pitch a sound is played at.
double SoundAsset::length() const { return file.empty() ? double(attack) + sustain + decay : fileLength_; }

// Const, yet it stores the file's length for length() to return. Once a file is named the recipe
// fields are not checked.
void SoundAsset::validate(const DataContext& where, DataReport& report) const {
    if (!file.empty()) {
        fileLength_ = checkSoundFile(*this, file, where, report);
        return;
    }
    double len = double(attack) + sustain + decay;
    if (len <= 0) where.fail(report, "decay", "attack, sustain and decay add up to no sound at all");
    else if (len > kLongestSound) where.fail(report, "decay", "attack, sustain and decay last longer than 10 s");
}

void MusicAsset::reflect(FieldVisitor& v) {
    v.field("file", file);
    v.field("tempo", tempo, Range{20, 300});
    v.field("stepsPerBeat", stepsPerBeat, Range{1, 8});
    v.field("instruments", instruments);
    v.field("patterns", patterns);
    v.field("volume", volume, Range{0, 1});
    v.field("crossfade", crossfade, Range{0, 10});
}

const std::string& MusicAsset::name() const {
    if (name_.empty()) name_ = stemOf(path);
    return name_;
}

namespace {
// Splits on any run of white space, so extra spaces used to line parts up add no steps: "C4 .   x"
// is three.
std::vector<std::string> tokensOf(const std::string& pattern) {
    std::istringstream in(pattern);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}
}  // namespace

// The first part sets the step count of the whole loop; validate holds the other parts to it.
int MusicAsset::steps() const { return patterns.empty() ? 0 : int(tokensOf(patterns[0]).size()); }

double MusicAsset::length() const {
    if (!file.empty()) return fileLength_;
    // For example, 32 steps at tempo 120 with 4 steps per beat last 32 * 60 / 480 = 4 seconds.
    return steps() * 60.0 / (double(tempo) * stepsPerBeat);
}

void MusicAsset::validate(const DataContext& where, DataReport& report) const {
    if (!file.empty()) {
        fileLength_ = checkSoundFile(*this, file, where, report);
        return;
    }
    if (patterns.empty()) {
        where.fail(report, "patterns", "a loop needs at least one part (or a file)");
        return;
    }
    // Parts and instruments are paired by index, and renderMusic returns nothing when the counts
    // differ. Stopping here also keeps the loop below from indexing past the instruments.
    if (patterns.size() != instruments.size()) {
        where.fail(report, "patterns", std::to_string(patterns.size()) + " parts for " +
                                           std::to_string(instruments.size()) + " instruments; one part each");
        return;
    }
    size_t steps = tokensOf(patterns[0]).size();
    for (size_t i = 0; i < patterns.size(); ++i) {
        std::vector<std::string> tokens = tokensOf(patterns[i]);
        std::string at = "patterns." + std::to_string(i);
        if (!instruments[i]) where.fail(report, "instruments." + std::to_string(i), "names no instrument");
        else if (!instruments[i]->file.empty())
            where.fail(report, "instruments." + std::to_string(i), "an instrument must be a recipe, not a file");
        if (tokens.empty() || tokens.size() != steps) {
            where.fail(report, at, std::to_string(tokens.size()) + " steps where the first part has " + std::to_string(steps));
            // Goes on to the next part, so one pass reports the problems of every part; within a
            // part only the first bad step is reported.
            continue;
        }
        for (const std::string& t : tokens)
            if (t != "." && t != "x" && noteFrequency(t) <= 0) {
                where.fail(report, at, "\"" + t + "\" is neither a note (C4, F#3, Bb5), a hit (x) nor a rest (.)");
                break;
            }
    }
    if (length() > kLongestLoop) where.fail(report, "patterns", "the loop lasts longer than 120 s");
}

// Equal temperament around A4 = 440 Hz, by way of MIDI numbers: "A4" gives 12 * 5 + 9 = 69 and so
// 440, "C4" gives 60 and about 261.6. Anything malformed gives 0, which validate takes as an error
// and renderMusic as a rest.
double noteFrequency(const std::string& note) {
    static const int semitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') return 0;
    int n = semitone[note[0] - 'A'];
    size_t i = 1;
    // An accidental may cross the octave: "Cb4" makes n -1 and the MIDI number 59, the same as
    // "B3".
    if (note[i] == '#') n += 1, ++i;
    else if (note[i] == 'b') n -= 1, ++i;
    // Exactly one octave digit must be left. The length test comes first, so "C#", which has no
    // digit, is refused before note[i] is read.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '8') return 0;
    int midi = 12 * (note[i] - '0' + 1) + n;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// ---------------------------------------------------------------------------------------------------------
// Sound files: only their headers are read here; the sound service decodes them.
bool probeSoundFile(const std::string& b, double& seconds, std::string& error) {
    seconds = 0;
    if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0) {
        uint32_t rate = 0, frameBytes = 0;
        // Walks the chunks after the 12-byte RIFF header and passes over those it does not know.
        // The walk ends when fewer than the 8 bytes of a chunk header remain.
        for (size_t at = 12; at + 8 <= b.size();) {
            std::string id = b.substr(at, 4);
            uint32_t size = readLe(b, at + 4, 4);
            size_t body = at + 8;
            if (id == "fmt " && body + 16 <= b.size()) {
                uint32_t format = readLe(b, body, 2), channels = readLe(b, body + 2, 2), bits = readLe(b, body + 14, 2);
                rate = readLe(b, body + 4, 4);
                if (format != 1 && format != 3 && format != 0xFFFE) { error = "a WAV file of a compressed kind SDL cannot read"; return false; }
                // Bytes for one sample of every channel, with the bits rounded up to whole bytes:
                // 12-bit stereo takes 2 * 2 = 4.
                frameBytes = channels * ((bits + 7) / 8);
            } else if (id == "data") {
                if (!rate || !frameBytes) { error = "a WAV file whose data comes before its format"; return false; }
                // The header may claim more data than the file holds, so only bytes that are
                // present count.
                uint64_t bytes = std::min<uint64_t>(size, b.size() - body);
                // The integer division drops a partial last frame: 88200 bytes of 16-bit mono are
                // 44100 frames, or 1 second at 44100 Hz.
                seconds = double(bytes / frameBytes) / rate;
                if (seconds <= 0) { error = "a WAV file with no samples"; return false; }
                return true;
            }
            // RIFF pads chunks to an even length without counting the pad byte in the size, so a
            // body of 25 bytes is stepped over as 26.
            at = body + size + (size & 1);
        }
        error = "a WAV file with no format or no samples";
        return false;
    }
    // 58 bytes are the least that can hold a 27-byte page header, one segment entry and the
    // 30-byte Vorbis identification packet.
    if (b.size() >= 58 && b.compare(0, 4, "OggS") == 0) {
        // Byte 26 counts the entries of the segment table, which starts at byte 27; the first
        // packet follows that table.
        size_t segments = uint8_t(b[26]);
        size_t packet = 27 + segments;
        if (packet + 16 > b.size() || b[packet] != 1 || b.compare(packet + 1, 6, "vorbis") != 0) {
            error = "an Ogg file that holds no Vorbis sound";
            return false;
        }
        uint32_t rate = readLe(b, packet + 12, 4);
        // The granule position of a Vorbis page counts the samples up to its end, so the last page
        // gives the length without decoding. It is stored as 8 little-endian bytes at offset 6 of
        // the page.
        size_t last = b.rfind("OggS");
        uint64_t granule = 0;
        if (last + 14 <= b.size())
            for (int i = 7; i >= 0; --i) granule = (granule << 8) | uint8_t(b[last + 6 + size_t(i)]);
        // All ones in the granule position means that no packet ends on that page, so it is no
        // sample count.
        if (!rate || granule == 0 || granule == ~uint64_t(0)) { error = "an Ogg Vorbis file with no samples"; return false; }
        seconds = double(granule) / rate;
        return true;
    }
    error = "neither a WAV nor an Ogg Vorbis file";
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Rendering a recipe
namespace {

// sin(2 pi phase) for a phase in [0, 1), from a table read between its entries: a fifth of the cost of
// std::sin, and its error lies some 100 dB under the signal.
double tableSine(double phase) {
    // The table has one entry more than kSize, so that entry i + 1 exists for a phase just below
    // 1. A phase of 1 or more would read past the end.
    constexpr int kSize = 4096;
    static const std::array<float, kSize + 1> table = [] {
        std::array<float, kSize + 1> t{};
        for (int i = 0; i <= kSize; ++i) t[size_t(i)] = float(std::sin(kTwoPi * i / kSize));
        return t;
    }();
    double at = phase * kSize;
    int i = int(at);
    double frac = at - i;
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * frac;
}

// The step of a band-limited edge, so square and saw waves do not alias into a harsh fizz.
double polyBlep(double t, double dt) {
    // Here t is the phase since the edge and dt the phase step per sample, so only the samples
    // within one step of the edge change. At t = 0 it returns -1, which puts the saw's wrap at 2 *
    // 0 - 1 + 1 = 0, halfway through its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// No offset, and the loudest sample at `peak`: the mean is taken out along the envelope's shape (or flat),
// so the ends stay silent.
void settle(std::vector<float>& x, const std::vector<float>* shape, float peak) {
    if (x.empty()) return;
    double sum = 0, shapeSum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        shapeSum += shape ? (*shape)[i] : 1.0;
    }
    if (shapeSum > 0) {
        // Subtracting k times the shape brings the sum to zero while leaving samples alone where
        // the envelope is 0. With a sum of 2 and a shape sum of 4, half the envelope is taken off.
        double k = sum / shapeSum;
        for (size_t i = 0; i < x.size(); ++i) x[i] = float(x[i] - k * (shape ? (*shape)[i] : 1.0));
    }
    float loudest = 0;
    for (float v : x) loudest = std::max(loudest, std::fabs(v));
    // A silent buffer is left as it is, which avoids dividing by zero. Otherwise a loudest sample
    // of 0.5 and a peak of 0.8 scale everything by 1.6.
    if (loudest > 0)
        for (float& v : x) v *= peak / loudest;
}

}  // namespace

// Runs each sample through oscillator, noise mix, low pass, high pass and envelope, then levels
// the whole buffer. The pitch changes the frequency but not the duration, and the same arguments
// give the same samples because all the randomness comes from the seed.
std::vector<float> renderSound(const SoundAsset& s, int rate, double pitch, uint32_t seed) {
    double len = double(s.attack) + s.sustain + s.decay;
    size_t n = size_t(std::lround(std::min(len, kLongestSound) * rate));
    std::vector<float> out(n), envelope(n);
    std::minstd_rand noise(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    double phase = 0, held = white(noise);
    double low = 0, lower = 0, highIn = 0, highOut = 0;
    // Coefficient of a one-pole filter: 1000 Hz at a rate of 48000 gives about 0.123. With lowPass
    // at 0 it is 1, so the filter's state equals its input and the sound passes unchanged.
    double lowK = s.lowPass > 0 ? 1.0 - std::exp(-kTwoPi * s.lowPass / rate) : 1.0;
    double highK = s.highPass > 0 ? 1.0 / (1.0 + kTwoPi * s.highPass / rate) : 1.0;
    // The glide is an even climb in pitch: the frequency grows by the same factor every sample.
    double glide = s.slideTo > 0 ? std::exp(std::log(double(s.slideTo) / s.frequency) / (len * rate)) : 1.0;
    // The glide factor comes from the unscaled fields, so the pitch shifts both ends alike: 400
    // sliding to 800 at pitch 1.5 runs from 600 to 1200.
    double glided = s.frequency * pitch;
    // No real step is -1, so the first sample always computes the factor; after that pow runs only
    // when the step changes.
    int arpeggioStep = -1;
    double arpeggioFactor = 1.0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double f = glided;
        glided *= glide;
        if (s.arpeggio > 0) {
            // With arpeggio 2, a time of 0.05 and 3 steps, at 0.12 s the step is 2 and the factor
            // 4; it stays at 8 once the third step is reached. A time of 0 applies one step from
            // the start.
            int step = s.arpeggioTime > 0 ? std::min(int(t / s.arpeggioTime), s.arpeggioSteps) : 1;
            if (step != arpeggioStep) arpeggioFactor = std::pow(double(s.arpeggio), arpeggioStep = step);
            f *= arpeggioFactor;
        }
        if (s.vibratoDepth > 0) f *= 1.0 + s.vibratoDepth * std::sin(kTwoPi * s.vibratoRate * t);
        // Capped at half a cycle per sample, the highest frequency the rate can carry. The cap
        // also means that a single subtraction below returns the phase to [0, 1), as tableSine
        // needs.
        double dt = std::min(f / rate, 0.5);
        double tone = 0;
        switch (s.wave) {
            case Wave::sine: tone = tableSine(phase); break;
            case Wave::triangle: tone = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
            case Wave::saw: tone = 2.0 * phase - 1.0 - polyBlep(phase, dt); break;
            case Wave::square:
                // The square has two edges to smooth: the rise at phase 0 and the fall at duty.
                // The fmod gives the phase since the fall: with duty 0.25, phase 0.25 becomes 0.
                tone = (phase < s.duty ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 1.0 - s.duty, 1.0), dt);
                break;
            case Wave::noise: tone = held; break;  // a new random level every cycle: pitched noise
        }
        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
            held = white(noise);
        }
        double x = s.wave == Wave::noise || s.noise <= 0 ? tone : (1.0 - s.noise) * tone + s.noise * white(noise);
        // Two poles: the square's and the noise's upper partials fall away fast enough not to hiss.
        low += lowK * (x - low);
        lower += lowK * (low - lower);
        x = lower;
        if (s.highPass > 0) {
            // Needs the previous input as well as the previous output, so highIn may be replaced
            // only after this line.
            highOut = highK * (highOut + x - highIn);
            highIn = x;
            x = highOut;
        }
        // The attack rises to where the sustain starts (above full with a punch), so no step clicks.
        double env;
        // With a punch of 0.5 the level climbs to 1.5 and the sustain brings it back to 1, where
        // the decay begins. Without a sustain nothing could bring it back, so the punch is left
        // out and the peak is 1.
        if (t < s.attack) env = t / s.attack * (1.0 + (s.sustain > 0 ? s.punch : 0.0));
        else if (t < s.attack + s.sustain) env = 1.0 + s.punch * (1.0 - (t - s.attack) / s.sustain);
        else {
            double fall = s.decay > 0 ? 1.0 - (t - s.attack - s.sustain) / s.decay : 0.0;
            // Squared, so the tail drops quickly and flattens towards silence: halfway through the
            // decay the level is 0.25.
            env = fall > 0 ? fall * fall : 0.0;
        }
        envelope[i] = float(env);
        out[i] = float(x * env);
    }
    settle(out, &envelope, s.volume);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Rendering a loop
std::vector<float> renderMusic(const MusicAsset& m, int rate) {
    int steps = m.steps();
    if (steps <= 0 || m.patterns.size() != m.instruments.size()) return {};
    double stepSeconds = 60.0 / (double(m.tempo) * m.stepsPerBeat);
    // The whole loop is rounded once, rather than each step, so its length stays within half a
    // sample of the tempo.
    size_t n = size_t(std::lround(steps * stepSeconds * rate));
    std::vector<float> out(n, 0.0f);
    for (size_t part = 0; part < m.patterns.size(); ++part) {
        const SoundAsset* instrument = m.instruments[part];
        if (!instrument) continue;
        // Made anew for each part, because the same token on another instrument is another sound.
        // The seed comes from the step where a token first occurs, so its repeats reuse identical
        // samples.
        std::map<std::string, std::vector<float>> notes;  // each pitch rendered once
        std::vector<std::string> tokens = tokensOf(m.patterns[part]);
        for (size_t k = 0; k < tokens.size() && int(k) < steps; ++k) {
            // A hit plays the instrument at its own frequency, and a note scales it: A4 on an
            // instrument at 220 Hz gives pitch 2. A rest gives 0 and is skipped.
            double pitch = tokens[k] == "x" ? 1.0 : noteFrequency(tokens[k]) / instrument->frequency;
            if (pitch <= 0) continue;
            auto [it, fresh] = notes.try_emplace(tokens[k]);
            if (fresh) it->second = renderSound(*instrument, rate, pitch, uint32_t(part * 977 + k));
            // The note from its step to the loop's end, and what is left of it from the loop's start.
            const std::vector<float>& v = it->second;
            // Computed from k each time, so rounding does not build up. At tempo 130, 4 steps per
            // beat and 44100 Hz a step is 5088.46 samples, and step 2 starts at 10177 rather than
            // 2 * 5088 = 10176.
            size_t start = size_t(std::lround(double(k) * stepSeconds * rate)) % n;
            for (size_t i = 0, at = start; i < v.size(); ++i) {
                out[at] += v[i];
                // The tail wraps to the start and adds to what is there, so the loop repeats
                // without a cut; a note longer than the loop goes round more than once.
                if (++at == n) at = 0;
            }
        }
    }
    // Flat, as a loop has no silent ends to protect. Each note was already levelled to its
    // instrument's volume, so those volumes set the balance between parts and this sets the level
    // of the mix.
    settle(out, nullptr, m.volume);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// SoundBoard
void SoundBoard::connect(Sound* out) {
    out_ = out;
    // What was playing or paused belonged to the previous service. Forgetting both makes
    // applyMusic send the wanted loop afresh, without first sending the new service a resume.
    playing_ = nullptr;
    paused_ = false;
    applyMusic();
}

// Adds an entry with no recorded starts the first time a sound is seen.
SoundBoard::Cap& SoundBoard::capOf(const SoundAsset* s) {
    for (Cap& c : caps_)
        if (c.sound == s) return c;
    caps_.push_back({s, {}, 0, 0});
    return caps_.back();
}

bool SoundBoard::capsAllow(const Cap& c, const SoundAsset* s, double now) {
    constexpr int kRing = int(std::tuple_size_v<decltype(c.starts)>);
    int voices = std::clamp(s->voices, 1, kRing);
    // The slot at next is the one written next, so the latest start lies just before it; adding
    // kRing keeps the index from going negative.
    if (c.count > 0 && now - c.starts[size_t((c.next + kRing - 1) % kRing)] < s->gap) return false;
    // The voices-th latest start still sounding means every voice is taken.
    return !(c.count >= voices && now - c.starts[size_t((c.next + kRing - voices) % kRing)] < s->length());
}

// Asks about the caps without recording a start or adding an entry, so a sound not yet played is
// allowed. It does not look at audible(), which play tests as well.
bool SoundBoard::capsAllow(const SoundAsset* s) const {
    if (!s) return false;
    for (const Cap& c : caps_)
        if (c.sound == s) return capsAllow(c, s, clock_ ? clock_() : 0.0);
    return true;
}

bool SoundBoard::play(const SoundAsset* s, float pitch) {
    if (!s || !audible()) return false;
    double now = clock_ ? clock_() : 0.0;
    Cap& c = capOf(s);
    if (!capsAllow(c, s, now)) return false;
    constexpr int kRing = int(std::tuple_size_v<decltype(c.starts)>);
    // Recorded only once the caps have passed, so a refused play takes no voice and does not
    // restart the gap.
    c.starts[size_t(c.next)] = now;
    c.next = (c.next + 1) % kRing;
    c.count = std::min(c.count + 1, kRing);
    // The jitter is a share of the pitch: 0.05 on a pitch of 1.2 gives 1.14 to 1.26.
    float jitter = std::uniform_real_distribution<float>(-s->pitchJitter, s->pitchJitter)(jitter_);
    out_->play(*s, pitch * (1.0f + jitter));
    return true;
}

void SoundBoard::music(const MusicAsset* m) {
    // Kept even while the music is off or the focus is lost, so that applyMusic can start it
    // later.
    wanted_ = m;
    applyMusic();
}

// Sends nothing to the service, so an effect already handed over is not cut short.
void SoundBoard::setEffectsOn(bool on) { effectsOn_ = on; }

void SoundBoard::setMusicOn(bool on) {
    musicOn_ = on;
    applyMusic();
}

void SoundBoard::setFocused(bool focused) {
    focused_ = focused;
    applyMusic();
}

// Compares what should sound with what the service was last told and sends only the difference.
// Every setter can therefore call it freely, and asking for the loop that already plays does not
// restart it.
void SoundBoard::applyMusic() {
    if (!out_) return;
    if (!focused_) {
        if (playing_ && !paused_) {
            out_->pauseMusic(true);
            paused_ = true;
        }
        // A loop wanted or switched off while unfocused is not sent now; the next call with focus
        // catches up.
        return;
    }
    // Resumes before any change of loop, so the service is no longer paused when music() reaches
    // it.
    if (paused_) {
        out_->pauseMusic(false);
        paused_ = false;
    }
    const MusicAsset* target = musicOn_ ? wanted_ : nullptr;
    if (target != playing_) {
        out_->music(target);
        playing_ = target;
    }
}
