// ParticleEffect: a burst or a running stream of small glowing quads (the puff where a swallowed object
// lands, the ring around the hole, a building's fireworks, the transfer platform's sparkle). Particles
// live in the world, so moving the effect leaves the old ones behind; the object's scale scales the
// emitter shape and the particle size.
//
// A burst of burstCount particles starts each cycle of `duration` seconds; `rate` adds a steady stream.
// Without loop the effect runs one cycle and stops once its particles have died (and, with
// destroyWhenDone, removes its object). Play and Stop are callable by name from data.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"

enum class EmitterShape : int { Point, Sphere, Ring };

class ParticleEffect : public Component {
public:
    bool playOnAwake = true;
    bool loop = false;
    float duration = 1.0f;
    int burstCount = 20;
    float rate = 0.0f;               // particles per second while playing
    float lifetime = 0.8f;
    float speed = 4.0f;
    float speedRandomness = 0.5f;    // share of the speed that varies per particle
    float spread = 45.0f;            // cone half-angle around the object's up, degrees (180: all around)
    EmitterShape shape = EmitterShape::Point;
    float radius = 0.5f;             // of the sphere or ring shape
    float size = 0.3f;
    float endSize = 0.0f;
    glm::vec4 color{1.0f, 0.92f, 0.55f, 1.0f};
    glm::vec4 endColor{1.0f, 0.65f, 0.35f, 0.0f};
    float gravity = 4.0f;            // downward pull, units/s^2
    int maxParticles = 400;
    bool destroyWhenDone = false;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

    void Play();
    void Stop();   // no new particles; the live ones fade out
    void Clear();  // removes the live ones at once
    bool isPlaying() const { return playing_; }
    bool isAlive() const { return playing_ || !particles_.empty(); }

    struct Particle {
        glm::vec3 position, velocity;
        float age, life, size;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    // The colour and size of a particle now.
    glm::vec4 colorOf(const Particle& p) const;
    float sizeOf(const Particle& p) const;

    // Advances the effect by dt seconds (onFrame does it with the frame time).
    void simulate(float dt);

private:
    void emit(int n);
    float random01();

    std::vector<Particle> particles_;
    float cycleTime_ = 0, emitDebt_ = 0;
    bool playing_ = false;
    uint32_t seed_ = 0x9E3779B9u;  // its own random source, so effects never change the game's draws
};
