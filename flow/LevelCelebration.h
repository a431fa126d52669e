// LevelCelebration: the second between a won level and the next one's loading. On the Win notification it
// shows its banner, fires its confetti and gives a heavy haptic pulse; it changes nothing of the win itself
// (the game manager still moves on to the next level a second after Win).
#pragma once
#include <vector>

#include "core/ObserverSystem.h"

class GameObject;
class ParticleEffect;

class LevelCelebration : public ObserverSystem::Observer {
public:
    Ref<GameObject> banner;                 // the "LEVEL COMPLETE" banner, hidden until the win
    std::vector<Ref<ParticleEffect>> confetti;  // bursts, one per colour of paper
    bool celebrated = false;                // once per level: a second Win in the same moment adds nothing

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void OnNotify(ObserverSystem::NotificationType notificationType) override;
};
