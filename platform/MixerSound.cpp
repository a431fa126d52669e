// MixerSound: see MixerSound.h.
//
// Sections: opening and closing; making the samples; the queue (frame thread); the audio thread.
#include "platform/MixerSound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/Data.h"
#include "platform/Sound.h"

namespace {
constexpr int kMixFrames = 512;  // about 12 ms a mix: a queued play is heard within two of them

int16_t toSample(float v) { return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// A chunk over samples we own; the mixer never frees it.
std::unique_ptr<Mix_Chunk> chunkOver(std::vector<int16_t>& samples, size_t frames) {
    auto c = std::make_unique<Mix_Chunk>();
    c->allocated = 0;
    c->abuf = reinterpret_cast<Uint8*>(samples.data());
    c->alen = Uint32(frames * 2 * sizeof(int16_t));
    c->volume = MIX_MAX_VOLUME;
    return c;
}

// A file the mixer decodes, as mono samples at our rate (the device's format is ours, see open()).
bool decodeFile(const DataLibrary& data, const std::string& file, std::vector<float>& mono) {
    std::string why, path = data.resolve(file, why);
    Mix_Chunk* c = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
    if (!c) {
        std::fprintf(stderr, "sound: %s cannot be decoded (%s); it stays silent\n", file.c_str(), Mix_GetError());
        return false;
    }
    const int16_t* s = reinterpret_cast<const int16_t*>(c->abuf);
    size_t frames = c->alen / (2 * sizeof(int16_t));
    mono.resize(frames);
    for (size_t i = 0; i < frames; ++i) mono[i] = (float(s[2 * i]) + float(s[2 * i + 1])) / (2.0f * 32768.0f);
    Mix_FreeChunk(c);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Opening and closing
MixerSound::MixerSound(const DataLibrary& data) : data_(data) {}
MixerSound::~MixerSound() { close(); }

bool MixerSound::openDevice(std::string* error) {
    if (deviceOpen_) return true;
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio");
    subsystemStarted_ = true;
    Mix_Init(MIX_INIT_OGG);
    // Exactly this format (no changes allowed): SDL converts for the device, and our samples fit as they are.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kMixFrames, nullptr, 0) != 0) {
        Mix_Quit();
        return fail("no audio device");
    }
    deviceOpen_ = true;
    // The device plays (silence) from here on: count its frames from the first, so the log's clock is the
    // output's, while the sounds are made. Nothing is taken from the queue before they are (ready_).
    Mix_SetPostMix(&MixerSound::postMix, this);
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kMusicChannels);
    return true;
}

bool MixerSound::open(std::string* error) {
    if (open_) return true;
    if (!deviceOpen_ && !openDevice(error)) return false;
    started_.resize(kStartedKept);
    prepare();
    open_ = true;
    ready_.store(true, std::memory_order_release);
    return true;
}

void MixerSound::close() {
    open_ = false;
    ready_.store(false, std::memory_order_release);
    if (deviceOpen_) {
        deviceOpen_ = false;
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
    }
    // The audio thread is gone: what it used can go too, and a later open() starts afresh.
    effects_.clear();
    loops_.clear();
    effectIndex_.clear();
    loopIndex_.clear();
    head_ = tail_ = 0;
    framesMixed_ = 0;
    musicChannel_ = musicIndex_ = -1;
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Making the samples
void MixerSound::prepare() {
    auto begin = std::chrono::steady_clock::now();
    size_t longest = 0;
    for (auto& [path, asset] : data_.assets()) {
        if (auto* s = dynamic_cast<const SoundAsset*>(asset.get())) {
            Effect e{s, {}};
            if (s->file.empty()) e.samples = renderSound(*s, kRate);
            else decodeFile(data_, s->file, e.samples);
            // A file's loudness is the designer's; its volume scales it as a recipe's peak would.
            if (!s->file.empty())
                for (float& v : e.samples) v *= s->volume;
            longest = std::max(longest, e.samples.size());
            effectIndex_[s] = int(effects_.size());
            effects_.push_back(std::move(e));
        } else if (auto* m = dynamic_cast<const MusicAsset*>(asset.get())) {
            std::vector<float> mono;
            if (m->file.empty()) mono = renderMusic(*m, kRate);
            else if (decodeFile(data_, m->file, mono))
                for (float& v : mono) v *= m->volume;
            if (mono.empty()) continue;
            Loop l{m, std::vector<int16_t>(mono.size() * 2), nullptr};
            for (size_t i = 0; i < mono.size(); ++i) l.samples[2 * i] = l.samples[2 * i + 1] = toSample(mono[i]);
            l.chunk = chunkOver(l.samples, mono.size());
            loopIndex_[m] = int(loops_.size());
            loops_.push_back(std::move(l));
        }
    }
    // Each effect channel holds the longest effect at the lowest pitch, so a play never allocates.
    size_t frames = size_t(double(longest) / kLowestPitch) + 1;
    for (Voice& v : voices_) {
        v.samples.assign(frames * 2, 0);
        v.chunk = chunkOver(v.samples, 0);
    }
    renderMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// ---------------------------------------------------------------------------------------------------------
// The queue (frame thread)
void MixerSound::push(Command c) {
    if (!open_) return;
    size_t head = head_.load(std::memory_order_relaxed);
    size_t next = (head + 1) % kQueue;
    if (next == tail_.load(std::memory_order_acquire)) return;  // a full queue drops the play: a burst is capped anyway
    queue_[head] = c;
    head_.store(next, std::memory_order_release);
}

void MixerSound::play(const SoundAsset& sound, float pitch) {
    auto it = effectIndex_.find(&sound);
    if (it != effectIndex_.end()) push({Command::Play, it->second, pitch});
}

void MixerSound::music(const MusicAsset* loop) {
    int index = -1;
    if (loop)
        if (auto it = loopIndex_.find(loop); it != loopIndex_.end()) index = it->second;
    push({Command::Music, index, 1.0f});
}

void MixerSound::pauseMusic(bool paused) { push({paused ? Command::Pause : Command::Resume, -1, 1.0f}); }

std::vector<MixerSound::Started> MixerSound::startedSoFar() const {
    size_t n = std::min(startedCount_.load(std::memory_order_acquire), kStartedKept);
    return {started_.begin(), started_.begin() + long(n)};
}

// ---------------------------------------------------------------------------------------------------------
// The audio thread: the mixer calls this after each mix, with the device locked.
void MixerSound::postMix(void* self, uint8_t* stream, int bytes) {
    auto* me = static_cast<MixerSound*>(self);
    me->framesMixed_ += uint64_t(bytes) / (2 * sizeof(int16_t));
    if (!me->ready_.load(std::memory_order_acquire)) return;
    size_t tail = me->tail_.load(std::memory_order_relaxed);
    while (tail != me->head_.load(std::memory_order_acquire)) {
        me->run(me->queue_[tail]);
        tail = (tail + 1) % kQueue;
        me->tail_.store(tail, std::memory_order_release);
    }
}

void MixerSound::run(const Command& c) {
    double now = double(framesMixed_) / kRate;
    switch (c.kind) {
        case Command::Play: startEffect(c.index, c.pitch); break;
        case Command::Music:
            switchMusic(c.index);
            note({Started::Music, nullptr, c.index >= 0 ? loops_[size_t(c.index)].music : nullptr, 1.0f, now});
            break;
        case Command::Pause:
            for (int ch = 0; ch < kMusicChannels; ++ch) Mix_Pause(ch);
            note({Started::Pause, nullptr, nullptr, 1.0f, now});
            break;
        case Command::Resume:
            for (int ch = 0; ch < kMusicChannels; ++ch) Mix_Resume(ch);
            note({Started::Resume, nullptr, nullptr, 1.0f, now});
            break;
    }
}

void MixerSound::note(Started s) {
    size_t n = startedCount_.load(std::memory_order_relaxed);
    if (n >= kStartedKept) return;
    started_[n] = s;
    startedCount_.store(n + 1, std::memory_order_release);
}

void MixerSound::startEffect(int index, float pitch) {
    const Effect& e = effects_[size_t(index)];
    if (e.samples.empty()) return;
    // A free channel, or else the one whose sound started longest ago.
    int channel = -1;
    for (int ch = kMusicChannels; ch < kChannels && channel < 0; ++ch)
        if (!Mix_Playing(ch)) channel = ch;
    if (channel < 0) {
        channel = kMusicChannels;
        for (int ch = kMusicChannels + 1; ch < kChannels; ++ch)
            if (voices_[size_t(ch)].startedAt < voices_[size_t(channel)].startedAt) channel = ch;
        Mix_HaltChannel(channel);
    }
    Voice& v = voices_[size_t(channel)];
    // The pitched copy: read through the samples at `pitch` times their rate, between neighbours linearly.
    double step = std::clamp(pitch, kLowestPitch, kHighestPitch);
    size_t frames = std::min(size_t(double(e.samples.size() - 1) / step) + 1, v.samples.size() / 2);
    for (size_t i = 0; i < frames; ++i) {
        double at = double(i) * step;
        size_t k = size_t(at);
        float frac = float(at - double(k));
        float a = e.samples[k], b = k + 1 < e.samples.size() ? e.samples[k + 1] : 0.0f;
        v.samples[2 * i] = v.samples[2 * i + 1] = toSample(a + (b - a) * frac);
    }
    v.chunk->alen = Uint32(frames * 2 * sizeof(int16_t));
    v.startedAt = framesMixed_;
    Mix_PlayChannel(channel, v.chunk.get(), 0);
    note({Started::Effect, e.sound, nullptr, pitch, double(framesMixed_) / kRate});
}

void MixerSound::switchMusic(int index) {
    if (index == musicIndex_) return;
    int fadeMs = 0;
    if (index >= 0) fadeMs = int(loops_[size_t(index)].music->crossfade * 1000.0f);
    else if (musicIndex_ >= 0) fadeMs = int(loops_[size_t(musicIndex_)].music->crossfade * 1000.0f);
    if (musicChannel_ >= 0) {
        if (fadeMs > 0) Mix_FadeOutChannel(musicChannel_, fadeMs);
        else Mix_HaltChannel(musicChannel_);
    }
    musicIndex_ = index;
    if (index < 0) {
        musicChannel_ = -1;
        return;
    }
    musicChannel_ = musicChannel_ == 0 ? 1 : 0;
    Mix_FadeInChannel(musicChannel_, loops_[size_t(index)].chunk.get(), -1, std::max(fadeMs, 1));
}
