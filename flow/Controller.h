// Controller: the developer's game-state keys. A game-state subject that sends Win on W, Fail on F,
// Start on S and Fail on E, tested in that order every frame. Scenes leave it out of release builds.
#pragma once
#include "core/ObserverSystem.h"

class Controller : public ObserverSystem::Subject {
public:
    void onFirstFrame() override;
    void onFrame() override;
};
