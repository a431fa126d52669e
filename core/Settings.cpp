#include "core/Settings.h"

#include "core/SaveKeys.h"
#include "platform/Engine.h"

bool Settings::IsOn(Kind kind) { return Prefs::GetInt(kKeys[kind]) == 0; }

void Settings::Set(Kind kind, bool on) {
    Prefs::SetInt(kKeys[kind], on ? 0 : 1);
    Apply();
}

void Settings::Apply() {
    SoundBoard& board = Engine::get().sounds;
    board.setEffectsOn(IsOn(Sound));
    board.setMusicOn(IsOn(Music));
}

Settings::Kept Settings::Keep() {
    Kept k{};
    for (int i = 0; i < kCount; ++i) k.off[i] = Prefs::GetInt(kKeys[i]);
    return k;
}

void Settings::Restore(const Kept& k) {
    // Only switches that are off are written: a store of a player who never touched them stays as it was.
    for (int i = 0; i < kCount; ++i)
        if (k.off[i] != 0) Prefs::SetInt(kKeys[i], k.off[i]);
}
