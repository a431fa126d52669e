// The physics yardstick: the game's own Bullet world played again, step for step and in the same run, in a
// plain btDiscreteDynamicsWorld with Bullet's own dispatcher, broadphase, solver and near callback. The only
// piece of ours it keeps is the rule on collision groups (without it Bullet pairs every trigger with the
// static ground, which the game never asks for).
//
// Before each of the game's steps the plain world is brought up to the game's: objects added (with copies
// of their shapes), taken out or put back, moved, woken or put to sleep, and the simulated bodies set to
// the poses, speeds and forces the game's world holds then. After the game's step the plain world steps by
// the same time, alone on the clock, and its overlapping pairs are compared with the game's. Bringing it up
// to date is left off every figure: what is timed is Bullet's step and nothing else.
#pragma once
#include <memory>

#include "platform/physics/PhysicsWorld.h"

class BareBulletReplay : public PhysicsWorld::StepWatcher {
public:
    BareBulletReplay();
    ~BareBulletReplay() override;

    void beforeStep(btDiscreteDynamicsWorld& game, const std::vector<btCollisionObject*>& objects, float dt) override;
    void afterStep(btDiscreteDynamicsWorld& game) override;

    struct Figures {
        long steps = 0;
        double bareUs = 0;               // the plain world's steps, summed
        double gamePairs = 0, barePairs = 0;  // overlapping pairs after each step, summed
        long listsCompared = 0;          // steps whose pair lists were compared object by object
        long listsDiffering = 0;         // of those, steps where the lists were not the same
        long pairsOnlyInGame = 0, pairsOnlyInBare = 0;  // summed over the compared steps
    };
    const Figures& figures() const { return figures_; }

    // Compare the pair lists object by object every this many steps (the counts are compared every step).
    int compareEvery = 16;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Figures figures_;
};
