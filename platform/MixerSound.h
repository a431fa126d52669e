// MixerSound: the desktop sound service, on SDL2_mixer. Effects play on the mixer's channels at any pitch;
// the music loops on two channels of their own, so that one loop can fade in while the other fades out.
//
// Threads: the frame thread only puts commands into a small queue (play, music, pause); SDL's audio thread
// takes them at the end of each mix (the mixer's post-mix hook) and starts, pitches and fades the sounds
// there. Nothing the frame thread calls waits for the device.
//
// Samples: every sound and music asset of the data library is made once when the device opens: recipes
// rendered, files decoded by the mixer. An asset that fails to load stays silent with a line on stderr.
#pragma once
#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Services.h"

class DataLibrary;
struct Mix_Chunk;

class MixerSound final : public Sound {
public:
    explicit MixerSound(const DataLibrary& data);
    ~MixerSound() override;
    MixerSound(const MixerSound&) = delete;
    MixerSound& operator=(const MixerSound&) = delete;

    // Opens the audio device and makes every sound; the one place where audio starts (a browser may only
    // start it from a tap). False with the reason when there is no device: the game then plays silent.
    bool open(std::string* error = nullptr);
    // The slow half of open(), from any thread: finding and opening the device (a system without one can
    // take a tenth of a second to say so). Touches nothing of the game's data; open() then only makes the
    // sounds, on the frame thread. False with the reason.
    bool openDevice(std::string* error = nullptr);
    bool isOpen() const { return open_; }
    void close();

    void play(const SoundAsset& sound, float pitch) override;
    void music(const MusicAsset* loop) override;
    void pauseMusic(bool paused) override;

    // What the audio thread did and when, in seconds of audio mixed since the device opened (the clock of a
    // capture of its output): each effect started, each loop switched to (null: none), pause and resume.
    struct Started {
        enum Kind : uint8_t { Effect, Music, Pause, Resume } kind;
        const SoundAsset* sound;  // an effect
        const MusicAsset* music;  // a loop switched to
        float pitch;
        double audioSeconds;
    };
    std::vector<Started> startedSoFar() const;
    double renderMilliseconds() const { return renderMs_; }

    static constexpr int kRate = 44100;
    static constexpr int kChannels = 16;       // mixer channels: two for music, the rest for effects
    static constexpr int kMusicChannels = 2;
    static constexpr float kLowestPitch = 0.5f, kHighestPitch = 4.0f;

private:
    struct Effect {
        const SoundAsset* sound;
        std::vector<float> samples;  // mono, at kRate
    };
    struct Loop {
        const MusicAsset* music;
        std::vector<int16_t> samples;  // stereo, as the device takes it
        std::unique_ptr<Mix_Chunk> chunk;
    };
    struct Voice {
        std::vector<int16_t> samples;  // the pitched copy the channel plays
        std::unique_ptr<Mix_Chunk> chunk;
        uint64_t startedAt = 0;        // audio frames, to find the oldest voice
    };
    struct Command {
        enum Kind : uint8_t { Play, Music, Pause, Resume } kind;
        int index;    // the effect or loop; -1 for no loop
        float pitch;
    };

    void prepare();
    void push(Command c);
    static void postMix(void* self, uint8_t* stream, int bytes);
    void run(const Command& c);  // on the audio thread
    void startEffect(int index, float pitch);
    void switchMusic(int index);
    void note(Started s);  // into the log of what was done

    const DataLibrary& data_;
    bool open_ = false, deviceOpen_ = false, subsystemStarted_ = false;
    std::atomic<bool> ready_{false};  // the sounds are made: the audio thread may take commands
    double renderMs_ = 0;
    std::vector<Effect> effects_;
    std::vector<Loop> loops_;
    std::unordered_map<const SoundAsset*, int> effectIndex_;
    std::unordered_map<const MusicAsset*, int> loopIndex_;
    std::array<Voice, kChannels> voices_;

    // The queue: one writer (the frame thread), one reader (the audio thread).
    static constexpr size_t kQueue = 256;
    std::array<Command, kQueue> queue_{};
    std::atomic<size_t> head_{0}, tail_{0};

    // Audio-thread state
    uint64_t framesMixed_ = 0;
    int musicChannel_ = -1, musicIndex_ = -1;
    static constexpr size_t kStartedKept = 1 << 16;
    std::vector<Started> started_;
    std::atomic<size_t> startedCount_{0};
};
