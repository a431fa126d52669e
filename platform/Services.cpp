// Services: see Services.h.
//
// Sections: event shapes; ServiceRecorder; SdlHaptics; EventLog and its publisher and analytics.
#include "platform/Services.h"

#include "platform/Sound.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cmath>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using json = nlohmann::json;

// ---------------------------------------------------------------------------------------------------------
// Event shapes: written once here, shared by the recorder and the event log.
namespace {

json kindOnly(const char* kind) { return {{"kind", kind}}; }
json vibrateEvent(int ms, int amplitude) { return {{"kind", "vibrate"}, {"ms", ms}, {"amplitude", amplitude}}; }
json levelStartedEvent(int level) { return {{"kind", "levelStarted"}, {"level", level}}; }
json designEventOf(const std::string& id) { return {{"kind", "design"}, {"id", id}}; }
// Pitches to a thousandth: enough to tell a chain's steps apart, short enough to read in a report.
json playEvent(const SoundAsset& s, float pitch) {
    return {{"kind", "play"}, {"name", s.name()}, {"pitch", std::round(double(pitch) * 1000.0) / 1000.0}};
}
json musicEvent(const MusicAsset& m, bool playing) {
    return {{"kind", "music"}, {"name", m.name()}, {"state", playing ? "playing" : "stopped"}};
}

double readClock(const ServiceClock& clock) { return clock ? clock() : 0.0; }

// A light tap: the shortest rumble most pads make felt, at under half strength.
constexpr int kImpactLightMs = 20;
constexpr int kImpactLightAmplitude = 100;
constexpr int kMaxAmplitude = 255;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// ServiceRecorder
void ServiceRecorder::setClock(ServiceClock clock) { clock_ = std::move(clock); }

void ServiceRecorder::add(const char* service, json event) {
    event["time"] = readClock(clock_);
    events_.push_back({service, std::move(event)});
}

void ServiceRecorder::vibrate(int ms, int amplitude) { add("haptics", vibrateEvent(ms, amplitude)); }
void ServiceRecorder::impactLight() { add("haptics", kindOnly("impactLight")); }
void ServiceRecorder::initialised() { add("publisher", kindOnly("initialised")); }
void ServiceRecorder::levelStarted(int level) { add("publisher", levelStartedEvent(level)); }
void ServiceRecorder::levelCompleted() { add("publisher", kindOnly("levelCompleted")); }
void ServiceRecorder::levelFailed() { add("publisher", kindOnly("levelFailed")); }
void ServiceRecorder::initialise() { add("analytics", kindOnly("initialise")); }
void ServiceRecorder::designEvent(const std::string& id) { add("analytics", designEventOf(id)); }

void ServiceRecorder::play(const SoundAsset& sound, float pitch) { add("sound", playEvent(sound, pitch)); }

void ServiceRecorder::music(const MusicAsset* loop) {
    if (loop == music_) return;
    if (music_) add("sound", musicEvent(*music_, false));
    if (loop) add("sound", musicEvent(*loop, true));
    music_ = loop;
}

void ServiceRecorder::pauseMusic(bool paused) {
    if (music_) add("sound", musicEvent(*music_, !paused));
}

json ServiceRecorder::events(const std::string& service) const {
    json list = json::array();
    for (const Event& e : events_)
        if (e.service == service) list.push_back(e.event);
    return list;
}

// ---------------------------------------------------------------------------------------------------------
// SdlHaptics
SdlHaptics::SdlHaptics() {
#ifdef __EMSCRIPTEN__
    return;  // the browser's vibration instead, where the phone has one
#endif
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    subsystemStarted_ = true;
    if (SDL_NumHaptics() <= 0) return;
    device_ = SDL_HapticOpen(0);
    if (device_ && SDL_HapticRumbleInit(device_) != 0) {  // a device that cannot rumble is no use here
        SDL_HapticClose(device_);
        device_ = nullptr;
    }
}

SdlHaptics::~SdlHaptics() {
    if (device_) SDL_HapticClose(device_);
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void SdlHaptics::vibrate(int ms, int amplitude) {
#ifdef __EMSCRIPTEN__
    // A page cannot choose the strength; a new pattern replaces a running one. Browsers refuse (and complain
    // of) vibration before the player's first tap.
    if (ms > 0)
        EM_ASM({
            if (typeof navigator === 'undefined' || !navigator.vibrate) return;
            if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
            navigator.vibrate($0);
        }, ms);
    return;
#endif
    if (!device_ || ms <= 0) return;
    SDL_HapticRumbleStop(device_);
    float strength = float(std::clamp(amplitude, 1, kMaxAmplitude)) / float(kMaxAmplitude);
    SDL_HapticRumblePlay(device_, strength, Uint32(ms));
}

void SdlHaptics::impactLight() { vibrate(kImpactLightMs, kImpactLightAmplitude); }

// ---------------------------------------------------------------------------------------------------------
// EventLog
EventLog::EventLog(const std::string& dir, ServiceClock clock) : clock_(std::move(clock)) {
    std::error_code ignored;  // a folder that cannot be made shows up as the open failing
    std::filesystem::create_directories(dir, ignored);
    std::string path = (std::filesystem::path(dir) / kFileName).string();
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        std::fprintf(stderr, "events: cannot open %s (%s); outside-service events will not be logged\n", path.c_str(),
                     std::strerror(errno));
}

EventLog::~EventLog() {
    if (fd_ >= 0) ::close(fd_);
}

void EventLog::append(const char* service, json event) {
    if (fd_ < 0) return;
    event["service"] = service;
    event["time"] = readClock(clock_);
    // One write() per line: with O_APPEND whole lines from several writers never interleave.
    std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';  // ids may be bad UTF-8
    if (::write(fd_, line.data(), line.size()) != ssize_t(line.size())) {
        std::fprintf(stderr, "events: writing the event log failed (%s); outside-service events will not be logged\n",
                     std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
    }
}

void EventLogPublisher::initialised() { log_.append("publisher", kindOnly("initialised")); }
void EventLogPublisher::levelStarted(int level) { log_.append("publisher", levelStartedEvent(level)); }
void EventLogPublisher::levelCompleted() { log_.append("publisher", kindOnly("levelCompleted")); }
void EventLogPublisher::levelFailed() { log_.append("publisher", kindOnly("levelFailed")); }
void EventLogAnalytics::initialise() { log_.append("analytics", kindOnly("initialise")); }
void EventLogAnalytics::designEvent(const std::string& id) { log_.append("analytics", designEventOf(id)); }
