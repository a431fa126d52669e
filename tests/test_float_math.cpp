// The game's own float maths functions (platform/FloatMath.cpp): Bullet's integrator reaches them rather
// than the C library's; the special values C gives them; and, on a sample, every result within 1 ulp of the
// C library's double-precision value (the whole of every float is measured by tools/floatmath/accuracy.sh).
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/FloatMath.h"

namespace {

// How many floats apart a float result is from a double value, rounded to float first.
double ulpsFrom(float got, double want) {
    float w = float(want);
    if (got == w) return 0;
    int e = std::ilogb(w == 0 ? std::numeric_limits<float>::min() : w);
    return std::fabs(double(got) - want) / std::ldexp(1.0, std::max(e, -126) - 23);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

}  // namespace

// A spinning body's orientation is integrated inside Bullet's own library (sines and cosines of half the
// turned angle): the calls made while it steps are ours.
TEST(FloatMath, BulletsIntegratorCallsOurFunctions) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, 0));
    btSphereShape sphere(0.5f);
    btVector3 inertia;
    sphere.calculateLocalInertia(1.0f, inertia);
    btDefaultMotionState motion;
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(1.0f, &motion, &sphere, inertia));
    body.setActivationState(DISABLE_DEACTIVATION);
    body.setAngularVelocity(btVector3(0.3f, 2.0f, 0.1f));
    world.addRigidBody(&body);
    uint64_t before = floatmath::callsOnThisThread();
    for (int i = 0; i < 10; ++i) world.stepSimulation(0.02f, 1, 0.02f);
    EXPECT_GE(floatmath::callsOnThisThread() - before, 10u) << "Bullet's step called the C library's functions";
    EXPECT_NE(body.getWorldTransform().getRotation().getW(), 1.0f) << "the body turned";
    world.removeRigidBody(&body);
}

// The values C defines for zeros, infinities and NaNs, and results that are exact. Called by their C names,
// which the build keeps the compiler from working out itself.
TEST(FloatMath, SpecialAndExactValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float pi = 3.14159265358979f, halfPi = 1.57079632679490f;
    struct Case { const char* what; float got, want; };
    const Case cases[] = {
        {"sin -0", sinf(-0.0f), -0.0f},      {"cos 0", cosf(0.0f), 1.0f},
        {"tan -0", tanf(-0.0f), -0.0f},      {"asin 1", asinf(1.0f), halfPi},
        {"acos 1", acosf(1.0f), 0.0f},       {"acos -1", acosf(-1.0f), pi},
        {"atan inf", atanf(inf), halfPi},    {"atan -0", atanf(-0.0f), -0.0f},
        {"atan2 +0 -0", atan2f(0.0f, -0.0f), pi}, {"atan2 -0 -0", atan2f(-0.0f, -0.0f), -pi},
        {"atan2 -0 +0", atan2f(-0.0f, 0.0f), -0.0f}, {"atan2 1 0", atan2f(1.0f, 0.0f), halfPi},
        {"atan2 inf -inf", atan2f(inf, -inf), 3 * pi / 4}, {"atan2 -1 inf", atan2f(-1.0f, inf), -0.0f},
        {"atan2 1 1", atan2f(1.0f, 1.0f), pi / 4},
        {"exp 0", expf(0.0f), 1.0f},         {"exp -inf", expf(-inf), 0.0f},
        {"exp 100", expf(100.0f), inf},      {"exp -200", expf(-200.0f), 0.0f},
        {"exp2 10", exp2f(10.0f), 1024.0f},  {"exp2 -149", exp2f(-149.0f), 0x1p-149f},
        {"log 1", logf(1.0f), 0.0f},         {"log 0", logf(0.0f), -inf},
        {"log inf", logf(inf), inf},         {"log2 1024", log2f(1024.0f), 10.0f},
        {"log2 smallest", log2f(0x1p-149f), -149.0f},
        {"pow 2 10", powf(2.0f, 10.0f), 1024.0f}, {"pow -2 3", powf(-2.0f, 3.0f), -8.0f},
        {"pow nan 0", powf(nan, 0.0f), 1.0f}, {"pow 1 nan", powf(1.0f, nan), 1.0f},
        {"pow -1 inf", powf(-1.0f, inf), 1.0f}, {"pow 0.5 inf", powf(0.5f, inf), 0.0f},
        {"pow 0 -1", powf(0.0f, -1.0f), inf}, {"pow -0 -1", powf(-0.0f, -1.0f), -inf},
        {"pow -0 3", powf(-0.0f, 3.0f), -0.0f}, {"pow -inf -3", powf(-inf, -3.0f), -0.0f},
        {"pow -inf 2", powf(-inf, 2.0f), inf}, {"pow 4 0.5", powf(4.0f, 0.5f), 2.0f},
        {"cbrt -27", cbrtf(-27.0f), -3.0f},  {"cbrt -0", cbrtf(-0.0f), -0.0f},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(c.got, c.want)) << c.what << ": " << c.got << " not " << c.want;
    for (float v : {sinf(inf), cosf(-inf), tanf(nan), asinf(1.5f), acosf(-2.0f), logf(-1.0f),
                    log2f(-0.5f), powf(-8.0f, 1.0f / 3.0f), expf(nan), atan2f(nan, 1.0f)})
        EXPECT_TRUE(std::isnan(v));
}

// Inputs of every size, huge angles among them (reduced with every bit of 2/pi they need): within 1 ulp of
// the C library's double-precision value.
TEST(FloatMath, WithinOneUlpOfDoublePrecisionOnASample) {
    std::mt19937 g(7);
    auto anyFinite = [&] {
        for (;;) {
            uint32_t u = g();
            float f;
            std::memcpy(&f, &u, 4);
            if (std::isfinite(f)) return f;
        }
    };
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        float x = anyFinite(), small = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(g), int(g() % 40) - 30);
        float unit = std::uniform_real_distribution<float>(-1, 1)(g), mid = std::uniform_real_distribution<float>(-100, 100)(g);
        float ax = std::fabs(x);
        double e[] = {ulpsFrom(std::sin(x), std::sin(double(x))), ulpsFrom(std::cos(x), std::cos(double(x))),
                      ulpsFrom(std::tan(x), std::tan(double(x))), ulpsFrom(std::sin(small), std::sin(double(small))),
                      ulpsFrom(std::asin(unit), std::asin(double(unit))), ulpsFrom(std::acos(unit), std::acos(double(unit))),
                      ulpsFrom(std::atan(x), std::atan(double(x))), ulpsFrom(std::atan2(x, mid), std::atan2(double(x), double(mid))),
                      ulpsFrom(std::exp(mid), std::exp(double(mid))), ulpsFrom(std::exp2(mid), std::exp2(double(mid))),
                      ulpsFrom(std::log(ax), std::log(double(ax))), ulpsFrom(std::log2(ax), std::log2(double(ax))),
                      ulpsFrom(std::cbrt(x), std::cbrt(double(x))),
                      ulpsFrom(std::pow(std::fabs(mid), unit * 8), std::pow(double(std::fabs(mid)), double(unit * 8)))};
        for (double v : e) worst = std::max(worst, v);
        float s, c;
        sincosf(x, &s, &c);
        EXPECT_TRUE(sameBits(s, std::sin(x)) && sameBits(c, std::cos(x))) << x;
    }
    EXPECT_LE(worst, 1.0);
}
