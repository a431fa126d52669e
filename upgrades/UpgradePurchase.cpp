#include "upgrades/UpgradePurchase.h"

#include "core/SaveKeys.h"
#include "flow/GameManager.h"
#include "flow/SoundManager.h"
#include "flow/VibratoManager.h"

namespace UpgradePurchase {

bool Pay(bool available, int price) {
    if (!available || Globals::moneyAmount < price) return false;
    GameManager* gm = GameManager::Instance();
    if (!gm) return false;
    int expected = Globals::addClamped(Globals::moneyAmount, -price);
    gm->MoneyUpdate(-price);
    // The money path may be cut in a broken scene (a game manager without its user-interface manager);
    // an upgrade whose price was not taken is not handed out.
    return Globals::moneyAmount == expected;
}

int StoredLevel(const char* key, std::size_t tableLength) {
    return UpgradeRules::ClampStoredLevel(Prefs::GetInt(key), tableLength, key);
}

void RaiseLevel(int& level, const char* key) {
    level += 1;
    Prefs::SetInt(key, level);
}

void Sounds(bool bought) {
    if (SoundManager* s = SoundManager::Instance()) bought ? s->UpgradeBought() : s->PurchaseRefused();
}

void MediumPulse() {
    if (VibratoManager* v = VibratoManager::Instance()) v->MediumVibration();
}

}  // namespace UpgradePurchase
