// Spawner: every `spawnInterval` seconds takes an object from pools 0, 1, 0, 1, ... in turn and puts it at
// the world origin, for as long as the pools have objects to lend.
#pragma once
#include "platform/Component.h"

class Spawner : public Component {
public:
    float spawnInterval = 1.0f;

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence Spawn();
};
