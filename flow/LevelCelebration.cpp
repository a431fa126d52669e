/*
 * Subscribes to game-state notifications at the first frame and answers the first Win with the
 * banner, the confetti and one vibration. Without an observer manager at that frame it is not
 * registered.
 */
#include "flow/LevelCelebration.h"

#include "flow/VibratoManager.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/ParticleEffect.h"

using ObserverSystem::NotificationType;

void LevelCelebration::reflect(FieldVisitor& v) {
    v.field("banner", banner);
    v.field("confetti", confetti);
    v.field("celebrated", celebrated);
}

void LevelCelebration::onFirstFrame() {
    if (ObserverSystem::ObserverManager* hub = ObserverSystem::ObserverManager::Instance())
        hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
}

void LevelCelebration::OnNotify(NotificationType notificationType) {
    if (notificationType != NotificationType::Win || celebrated) return;
    // Set before the effects, and nothing here clears it, so later Wins return above.
    celebrated = true;
    if (GameObject* b = banner.get()) b->SetActive(true);
    for (const Ref<ParticleEffect>& c : confetti)
        if (ParticleEffect* p = c.get()) p->Play();
    if (VibratoManager* v = VibratoManager::Instance()) v->HeavyVibration();
}
