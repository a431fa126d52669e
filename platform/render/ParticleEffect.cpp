/*
 * Runs a particle emitter on the CPU. Play starts a cycle with a burst, and each frame simulate
 * ages and moves the live particles, drops the dead, then emits what the rate and the cycle call
 * for. emit places newborns in world space from the object's transform at that moment. colorOf and
 * sizeOf work out a particle's look from its age when asked, so it is not stored per frame.
 */
#include "platform/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/RenderWorld.h"

namespace {
const EnumNames kShapeNames{{"Point", "Sphere", "Ring"}};
}

void ParticleEffect::reflect(FieldVisitor& v) {
    v.field("playOnAwake", playOnAwake);
    v.field("loop", loop);
    v.field("duration", duration, Range{0.01, 1000});
    v.field("burstCount", burstCount, Range{0, 10000});
    v.field("rate", rate, Range{0, 10000});
    v.field("lifetime", lifetime, Range{0.01, 100});
    v.field("speed", speed);
    v.field("speedRandomness", speedRandomness, Range{0, 1});
    v.field("spread", spread, Range{0, 180});
    v.field("shape", shape, kShapeNames);
    v.field("radius", radius, Range{0, 1000});
    v.field("size", size, Range{0, 1000});
    v.field("endSize", endSize, Range{0, 1000});
    v.field("color", color);
    v.field("endColor", endColor);
    v.field("gravity", gravity);
    v.field("maxParticles", maxParticles, Range{0, 100000});
    v.field("destroyWhenDone", destroyWhenDone);
    v.method("Play", [this] { Play(); });
    v.method("Stop", [this] { Stop(); });
}

void ParticleEffect::onCreate() {
    // Each effect gets its own sequence of numbers, the same from run to run.
    seed_ ^= handleIndex() * 0x85EBCA6Bu + 1u;
    // The seed must be mixed before this, since Play draws random numbers for its burst at once.
    if (playOnAwake) Play();
}

void ParticleEffect::onEnable() { RenderWorld::of(*this).particles.add(this); }
void ParticleEffect::onDisable() { RenderWorld::of(*this).particles.remove(this); }

void ParticleEffect::onFrame() { simulate(Time::deltaTime()); }

// Restarts the cycle but keeps live particles, so a second Play adds its burst to them, up to
// maxParticles.
void ParticleEffect::Play() {
    playing_ = true;
    cycleTime_ = 0;
    emitDebt_ = 0;
    emit(burstCount);
}

void ParticleEffect::Stop() { playing_ = false; }
void ParticleEffect::Clear() { particles_.clear(); }

float ParticleEffect::random01() {
    // xorshift32: tiny, fast and good enough for sparks.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    // The top 24 bits fit a float exactly, so the result can be 0 but never reaches 1.
    return float(seed_ >> 8) / float(1u << 24);
}

void ParticleEffect::emit(int n) {
    const Transform& t = transform();
    glm::mat4 m = t.localToWorld();
    glm::quat rot = t.rotation();
    // Only the x scale drives particle size and speed, while the matrix stretches the emitter
    // shape along every axis.
    float scale = t.lossyScale().x;
    // Particles over the limit are dropped, not put off to a later frame.
    for (int i = 0; i < n && int(particles_.size()) < maxParticles; ++i) {
        // Used for both the ring position and the direction, so ring particles lean outward from
        // where they start.
        float around = random01() * glm::two_pi<float>();
        glm::vec3 local(0.0f);
        if (shape == EmitterShape::Ring) {
            local = glm::vec3(std::cos(around), 0.0f, std::sin(around)) * radius;
        } else if (shape == EmitterShape::Sphere) {
            float u = random01() * 2.0f - 1.0f, phi = random01() * glm::two_pi<float>();
            // The cube root spreads points evenly through the volume: a draw of 0.125 gives half
            // the radius, which encloses an eighth of the sphere.
            float r = radius * std::cbrt(random01()), s = std::sqrt(1.0f - u * u);
            local = glm::vec3(s * std::cos(phi), u, s * std::sin(phi)) * r;
        }
        // A direction inside the cone around local up.
        float cosMax = std::cos(glm::radians(spread));
        // Drawing the cosine evenly covers the cone without crowding its axis. A spread of 0 gives
        // c = 1, straight up; 180 lets c run down to -1.
        float c = 1.0f - random01() * (1.0f - cosMax), sn = std::sqrt(std::max(0.0f, 1.0f - c * c));
        glm::vec3 dir(sn * std::cos(around), c, sn * std::sin(around));
        float sp = speed * (1.0f - speedRandomness * random01());
        Particle p;
        p.position = glm::vec3(m * glm::vec4(local, 1.0f));
        p.velocity = rot * dir * sp * scale;
        p.age = 0;
        // Lives vary from 75% to 100% of lifetime, 0.6 to 0.8 s at the default, so a burst does
        // not vanish all at once.
        p.life = lifetime * (0.75f + 0.25f * random01());
        p.size = size * scale;
        particles_.push_back(p);
    }
}

void ParticleEffect::simulate(float dt) {
    if (dt <= 0) return;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    // Removing the dead before emitting frees their places under maxParticles.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });

    if (playing_) {
        cycleTime_ += dt;
        if (rate > 0) {
            // Carries the fraction over between frames: at 30 per second and 1/60 s steps, every
            // second frame emits one.
            emitDebt_ += rate * dt;
            int n = int(emitDebt_);
            emitDebt_ -= float(n);
            emit(n);
        }
        if (cycleTime_ >= duration) {
            if (loop) {
                // Keeps the overshoot so cycles do not drift; a step across several cycles still
                // gives one burst.
                cycleTime_ = std::fmod(cycleTime_, duration);
                emit(burstCount);
            } else {
                playing_ = false;
            }
        }
    }
    if (!playing_ && particles_.empty() && destroyWhenDone && !gameObject()->destroyRequested())
        Destroy(gameObject());
}

glm::vec4 ParticleEffect::colorOf(const Particle& p) const {
    return glm::mix(color, endColor, std::clamp(p.age / p.life, 0.0f, 1.0f));
}

float ParticleEffect::sizeOf(const Particle& p) const {
    float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    // Scales the birth size by a ratio, keeping the object's scale: size 0.3, endSize 0.15 and
    // scale 2 start at 0.6 and reach 0.45 at half life.
    return p.size * (1.0f + (endSize / std::max(size, 1e-6f) - 1.0f) * t);
}
