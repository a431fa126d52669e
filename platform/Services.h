// Services: the outside services the game calls and relies on for no result: haptics, sound, the publisher's
// level reports and the analytics client. Gameplay code holds a Services bundle that app/ fills in.
//
// Sections: the interfaces; the bundle; ServiceRecorder (headless runs and tests); the desktop set (an SDL haptic
// device where one exists, and an append-only event log under the data directory).
//
// Every call is a fire-and-forget notification: no return values, no errors that reach the game.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct _SDL_Haptic;
class SoundAsset;
class MusicAsset;

// ---------------------------------------------------------------------------------------------------------
// The interfaces
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void vibrate(int ms, int amplitude /* 1-255 */) = 0;  // cancels a running vibration first
    virtual void impactLight() = 0;  // the short tick of a light tap
};

// Sound: effects and the music loop. What is played and when is the sound board's choice (Sound.h); a
// service only makes it heard. Plays are queued: a call never waits for the audio device.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play(const SoundAsset& sound, float pitch) = 0;  // pitch 1 is as made; 2 an octave up
    // Crossfades from the loop that plays to this one over its crossfade time; null fades the music out.
    virtual void music(const MusicAsset* loop) = 0;
    virtual void pauseMusic(bool paused) = 0;  // holds the loop where it is, and lets it go on
};

// The publisher SDK's level reports. The default does nothing.
class Publisher {
public:
    virtual ~Publisher() = default;
    virtual void initialised() {}
    virtual void levelStarted(int level) {}
    virtual void levelCompleted() {}
    virtual void levelFailed() {}
};

// The analytics client. The default does nothing.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void initialise() {}
    virtual void designEvent(const std::string& id) {}  // e.g. "Level 1 New Build 1"
};

// ---------------------------------------------------------------------------------------------------------
// The bundle the game is given; it owns nothing.
struct Services {
    Haptics* haptics = nullptr;
    Publisher* publisher = nullptr;
    Analytics* analytics = nullptr;
    Sound* sound = nullptr;
};

// Game time in seconds, for the time stamp of each event.
using ServiceClock = std::function<double()>;

// ---------------------------------------------------------------------------------------------------------
// ServiceRecorder: every service, recording every call in order, for tests and scenario reports.
// Events are {"kind": ..., its arguments..., "time": game seconds}, e.g. {"kind":"vibrate","ms":70,
// "amplitude":85,"time":1.5}, {"kind":"design","id":"Level 1 New Build 1","time":3.0} or
// {"kind":"play","name":"swallow","pitch":1.12,"time":4.2}. Music is {"kind":"music","name":"holePhase",
// "state":"playing"}, and "stopped" when that loop fades out or is paused.
class ServiceRecorder final : public Haptics, public Publisher, public Analytics, public Sound {
public:
    struct Event {
        std::string service;  // "haptics" | "publisher" | "analytics" | "sound"
        nlohmann::json event;
    };

    explicit ServiceRecorder(ServiceClock clock = {}) { setClock(std::move(clock)); }
    void setClock(ServiceClock clock);  // an empty clock reads 0

    void vibrate(int ms, int amplitude) override;
    void impactLight() override;
    void initialised() override;
    void levelStarted(int level) override;
    void levelCompleted() override;
    void levelFailed() override;
    void initialise() override;
    void designEvent(const std::string& id) override;
    void play(const SoundAsset& sound, float pitch) override;
    void music(const MusicAsset* loop) override;
    void pauseMusic(bool paused) override;

    nlohmann::json events(const std::string& service) const;  // an array, oldest first
    const std::vector<Event>& allEvents() const { return events_; }
    void clear() { events_.clear(); }
    Services services() { return {this, this, this, this}; }

private:
    void add(const char* service, nlohmann::json event);

    ServiceClock clock_;
    const MusicAsset* music_ = nullptr;
    std::vector<Event> events_;
};

// ---------------------------------------------------------------------------------------------------------
// The desktop set

// The first SDL haptic device (a gamepad's rumble). With none, every call does nothing.
class SdlHaptics final : public Haptics {
public:
    SdlHaptics();
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    void vibrate(int ms, int amplitude) override;
    void impactLight() override;
    bool hasDevice() const { return device_ != nullptr; }

private:
    bool subsystemStarted_ = false;
    _SDL_Haptic* device_ = nullptr;
};

// Appends one JSON object per line to dir/events.jsonl: {"service": ..., the event..., "time": game seconds}.
// Opened in append mode and written a whole line at a time, so several writers and several sessions share one
// file. If the file cannot be opened it says so once on stderr and then drops events.
class EventLog {
public:
    static constexpr const char* kFileName = "events.jsonl";

    EventLog(const std::string& dir, ServiceClock clock);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void append(const char* service, nlohmann::json event);

private:
    ServiceClock clock_;
    int fd_ = -1;
};

class EventLogPublisher final : public Publisher {
public:
    explicit EventLogPublisher(const std::string& dir, ServiceClock clock = {}) : log_(dir, std::move(clock)) {}
    void initialised() override;
    void levelStarted(int level) override;
    void levelCompleted() override;
    void levelFailed() override;

private:
    EventLog log_;
};

class EventLogAnalytics final : public Analytics {
public:
    explicit EventLogAnalytics(const std::string& dir, ServiceClock clock = {}) : log_(dir, std::move(clock)) {}
    void initialise() override;
    void designEvent(const std::string& id) override;

private:
    EventLog log_;
};

// What the window build plays with: the SDL haptic device and the event log in the data directory.
class DesktopServices {
public:
    explicit DesktopServices(const std::string& dataDir, ServiceClock clock = {})
        : publisher_(dataDir, clock), analytics_(dataDir, clock) {}
    Services services() { return {&haptics_, &publisher_, &analytics_}; }

private:
    SdlHaptics haptics_;
    EventLogPublisher publisher_;
    EventLogAnalytics analytics_;
};
