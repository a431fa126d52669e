/*
 * Sends pulses of three strengths to the device, each throttled by its own flag. A request that
 * finds its flag up pulses and starts a rest that lowers the flag for a while, so one strength
 * does not block another. The multiple pulse neither reads nor changes the flags.
 */
#include "flow/VibratoManager.h"

#include "core/Settings.h"
#include "platform/Engine.h"
#include "platform/Services.h"

void VibratoManager::reflect(FieldVisitor& v) {
    v.field("lightVibratoActive", lightVibratoActive);
    v.field("mediumVibratoActive", mediumVibratoActive);
    v.field("heavyVibratoActive", heavyVibratoActive);
    v.field("frequency", frequency, Range{0, 10});
    v.method("LightVibration", [this] { LightVibration(); });
    v.method("MediumVibration", [this] { MediumVibration(); });
    v.method("HeavyVibration", [this] { HeavyVibration(); });
    v.method("MediumMultiVibration", [this] { MediumMultiVibration(); });
}

void VibratoManager::pulse(int amplitude) {
    if (!Settings::IsOn(Settings::Vibration)) return;  // the player switched vibration off
    if (Haptics* h = Engine::get().haptics) h->vibrate(kPulseMs, amplitude);
}

void VibratoManager::LightVibration() {
    if (!lightVibratoActive) return;
    pulse(kLightAmplitude);
    // The rest starts even if pulse() sent nothing because vibration is off or there is no haptics
    // service.
    StartSequence(lightVibratoActivator());
}

void VibratoManager::MediumVibration() {
    if (!mediumVibratoActive) return;
    pulse(kMediumAmplitude);
    StartSequence(mediumVibratoActivator());
}

void VibratoManager::HeavyVibration() {
    if (!heavyVibratoActive) return;
    pulse(kHeavyAmplitude);
    StartSequence(heavyVibratoActivator());
}

void VibratoManager::MediumMultiVibration() { StartSequence(_MediumMultiVibration()); }

// The flag comes back only after the wait, so even with frequency 0 a second request in the same frame
// is ignored.
Sequence VibratoManager::restFor(bool* flag) {
    *flag = false;
    // `frequency` is read as each rest begins, so a changed value applies from the next rest.
    co_await Wait(frequency);
    *flag = true;
}

Sequence VibratoManager::lightVibratoActivator() { co_await restFor(&lightVibratoActive); }
Sequence VibratoManager::mediumVibratoActivator() { co_await restFor(&mediumVibratoActive); }
Sequence VibratoManager::heavyVibratoActivator() { co_await restFor(&heavyVibratoActive); }

Sequence VibratoManager::_MediumMultiVibration() {
    for (int i = 0; i < kMultiPulses; ++i) {
        pulse(kMediumAmplitude);
        // The gap exceeds the 70 ms pulse, so the three stay distinct, starting at about 0, 0.33
        // and 0.66 s. The player's setting is checked at each one.
        co_await Wait(kMultiGap);
    }
}
