// VibratoManager: the scene's vibration feedback. Three strengths of 70 ms pulse, each firing at most once
// per `frequency` seconds however often it is asked for, and an unthrottled triple medium pulse for
// deliveries. Every pulse cuts short whatever vibration is running.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class VibratoManager : public Component {
public:
    static inline Ref<VibratoManager> _instance;
    static VibratoManager* Instance() { return _instance.get(); }

    bool lightVibratoActive = true;
    bool mediumVibratoActive = true;
    bool heavyVibratoActive = true;
    float frequency = 0.2f;  // seconds between two pulses of the same strength

    static constexpr int kPulseMs = 70;
    static constexpr int kLightAmplitude = 85;
    static constexpr int kMediumAmplitude = 170;
    static constexpr int kHeavyAmplitude = 255;
    static constexpr int kMultiPulses = 3;
    static constexpr float kMultiGap = 0.33f;

    void reflect(FieldVisitor& v) override;
    void onCreate() override { _instance = this; }
    void onEnable() override { readyAll(); }
    void onDisable() override { readyAll(); }

    void LightVibration();
    void MediumVibration();
    void HeavyVibration();
    void MediumMultiVibration();

private:
    void pulse(int amplitude);
    // Hiding the manager ends its rests; without this their flags would stay down for good.
    void readyAll() { lightVibratoActive = mediumVibratoActive = heavyVibratoActive = true; }
    Sequence lightVibratoActivator();
    Sequence mediumVibratoActivator();
    Sequence heavyVibratoActivator();
    Sequence restFor(bool* flag);
    Sequence _MediumMultiVibration();
};
