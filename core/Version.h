// The game's version, kept in every recording: a recording replays only on the game that made it (with
// --replay-any-data, on another). Raise it with every release whose play differs.
#pragma once

inline constexpr const char* kGameVersion = "1.0.0";
