// Settings: the player's three switches, sound effects, music and vibration, each on unless switched off.
// They live in the store as "soundOff", "musicOff" and "vibrationOff" (1: off; a missing key reads 0, on),
// and a won level keeps them along with the level and the money: a player who muted the game expects it
// to stay muted on the next level.
#pragma once

namespace Settings {
enum Kind : int { Sound, Music, Vibration };
inline constexpr int kCount = 3;
inline constexpr const char* kKeys[kCount] = {"soundOff", "musicOff", "vibrationOff"};

bool IsOn(Kind kind);
// Stores the switch and applies it at once.
void Set(Kind kind, bool on);
// The stored switches to the engine's sound board (each scene's start).
void Apply();

// What a win's clearing of the store must put back.
struct Kept {
    int off[kCount];
};
Kept Keep();
void Restore(const Kept& kept);
}  // namespace Settings
