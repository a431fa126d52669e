// How far the game's float maths functions (platform/FloatMath.cpp) are from the correctly rounded result:
// every float input of each one-argument function, and a sample of pairs for atan2f and powf, against MPFR.
// Built and run by tools/floatmath/accuracy.sh, on demand (it takes minutes on every core).
//
// Each input is first judged against the C library's double-precision function, whose error (under 1 ulp
// of a double, 2^-52) is far inside the margin asked of it: when that value lies more than 2^-40 of itself
// from every midpoint between two floats, the correctly rounded float is the one nearest it. The rest (the
// cases near a midpoint, and every result that differs) are decided by MPFR, which also measures the error
// in ulps. One JSON line per function: inputs, how many not correctly rounded, the largest error, where.
#include <mpfr.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

using MpfrFn1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrFn2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

struct Fn {
    const char* name;
    float (*ours)(float);
    double (*libm)(double);
    MpfrFn1 mpfr;
};

// The float's exponent range for MPFR: results rounded as a float would be, subnormals included.
struct FloatRange {
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    FloatRange() { mpfr_set_emin(-148), mpfr_set_emax(128); }
    ~FloatRange() { mpfr_set_emin(emin), mpfr_set_emax(emax); }
};

// The exact error of `got` in ulps of the correctly rounded result, from a 200-bit value of the function;
// the correctly rounded float in `rounded`. A NaN where a NaN belongs is no error; infinity where the
// result is finite, or the other way round, counts as infinitely many.
template <class Eval>
double ulpError(float got, float& rounded, Eval eval) {
    mpfr_t exact, r;
    mpfr_init2(exact, 200);
    mpfr_init2(r, 24);
    eval(exact);
    {
        FloatRange fr;
        int inex = mpfr_set(r, exact, MPFR_RNDN);
        inex = mpfr_check_range(r, inex, MPFR_RNDN);
        mpfr_subnormalize(r, inex, MPFR_RNDN);
        rounded = mpfr_get_flt(r, MPFR_RNDN);
    }
    double err = 0;
    if (std::isnan(rounded) || std::isnan(got)) err = std::isnan(rounded) == std::isnan(got) ? 0 : INFINITY;
    else if (std::isinf(rounded) || std::isinf(got)) err = got == rounded ? 0 : INFINITY;
    else if (got != rounded) {
        // ulp of the rounded result: 2^(exponent - 23), never under the smallest subnormal's 2^-149
        int e = rounded == 0 ? -126 : std::ilogb(rounded);
        if (e < -126) e = -126;
        mpfr_t d;
        mpfr_init2(d, 200);
        mpfr_set_flt(d, got, MPFR_RNDN);
        mpfr_sub(d, d, exact, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        mpfr_mul_2si(d, d, 23 - e, MPFR_RNDN);
        err = mpfr_get_d(d, MPFR_RNDN);
        mpfr_clear(d);
    }
    mpfr_clears(exact, r, (mpfr_ptr)nullptr);
    return err;
}

// True when `ref` (within 2^-52 of the true value) leaves no doubt which float the true value rounds to:
// the float nearest ref, `nearest`, with every midpoint more than 2^-40 of ref away.
bool clearlyRoundsTo(double ref, float& nearest) {
    if (std::isnan(ref)) {
        nearest = float(ref);
        return true;
    }
    const double margin = 0x1p-40;
    // Beyond the largest float by more than half its ulp: infinity. Under half the smallest subnormal: zero.
    if (std::fabs(ref) > 0x1.ffffffp127 * (1 + margin)) {
        nearest = ref > 0 ? INFINITY : -INFINITY;
        return true;
    }
    if (std::fabs(ref) < 0x1p-150 * (1 - margin)) {
        nearest = ref < 0 || std::signbit(ref) ? -0.0f : 0.0f;
        return true;
    }
    nearest = float(ref);
    if (std::isinf(nearest)) return false;
    float lo = std::nextafter(nearest, -INFINITY), hi = std::nextafter(nearest, INFINITY);
    double mLo = (double(nearest) + double(lo)) / 2, mHi = (double(nearest) + double(hi)) / 2;
    // Within 2^-40 of the value, or of the smallest subnormal where results are that small.
    double m = std::max(std::fabs(ref), 0x1p-149) * margin;
    return std::fabs(ref - mLo) > m && std::fabs(ref - mHi) > m;
}

struct Worst {
    double ulps = 0;
    float x = 0, y = 0, got = 0, want = 0;
    uint64_t notRounded = 0, inputs = 0;
    void take(const Worst& o) {
        notRounded += o.notRounded;
        inputs += o.inputs;
        if (o.ulps > ulps) ulps = o.ulps, x = o.x, y = o.y, got = o.got, want = o.want;
    }
};

Worst exhaustive(const Fn& f, unsigned threads) {
    std::vector<Worst> parts(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            Worst& w = parts[t];
            mpfr_t x;
            mpfr_init2(x, 24);
            for (uint64_t u = t; u < (1ull << 32); u += threads) {
                float in = floatOf(uint32_t(u));
                if (std::isnan(in) && (u & 0x3fffff) != 0) continue;  // a few of the 2^24 NaNs suffice
                ++w.inputs;
                float got = f.ours(in), nearest;
                if (clearlyRoundsTo(f.libm(double(in)), nearest) &&
                    (std::memcmp(&got, &nearest, 4) == 0 || (std::isnan(got) && std::isnan(nearest))))
                    continue;
                float want;
                double e = ulpError(got, want, [&](mpfr_ptr out) {
                    mpfr_set_flt(x, in, MPFR_RNDN);
                    f.mpfr(out, x, MPFR_RNDN);
                });
                bool same = std::memcmp(&got, &want, 4) == 0 || (std::isnan(got) && std::isnan(want));
                if (!same) ++w.notRounded;
                if (e > w.ulps) w.ulps = e, w.x = in, w.got = got, w.want = want;
            }
            mpfr_clear(x);
        });
    for (auto& th : pool) th.join();
    Worst all;
    for (const Worst& p : parts) all.take(p);
    return all;
}

Worst sampled(float (*ours)(float, float), MpfrFn2 fn, uint64_t n, unsigned threads,
              float (*drawX)(std::mt19937&), float (*drawY)(std::mt19937&)) {
    std::vector<Worst> parts(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            Worst& w = parts[t];
            std::mt19937 g(1234 + t);
            mpfr_t a, b;
            mpfr_inits2(24, a, b, (mpfr_ptr)nullptr);
            for (uint64_t i = t; i < n; i += threads) {
                float x = drawX(g), y = drawY(g);
                ++w.inputs;
                float got = ours(x, y), want;
                double e = ulpError(got, want, [&](mpfr_ptr out) {
                    mpfr_set_flt(a, x, MPFR_RNDN);
                    mpfr_set_flt(b, y, MPFR_RNDN);
                    fn(out, a, b, MPFR_RNDN);
                });
                bool same = std::memcmp(&got, &want, 4) == 0 || (std::isnan(got) && std::isnan(want));
                if (!same) ++w.notRounded;
                if (e > w.ulps) w.ulps = e, w.x = x, w.y = y, w.got = got, w.want = want;
            }
            mpfr_clears(a, b, (mpfr_ptr)nullptr);
        });
    for (auto& th : pool) th.join();
    Worst all;
    for (const Worst& p : parts) all.take(p);
    return all;
}

float anyFloat(std::mt19937& g) { return floatOf(uint32_t(g())); }
// Bases and exponents whose power is a float: the cases the game meets (damping, easing curves).
float positiveBase(std::mt19937& g) { return std::ldexp(std::uniform_real_distribution<float>(0.5f, 1.0f)(g), int(g() % 60) - 30); }
float moderateExponent(std::mt19937& g) { return std::uniform_real_distribution<float>(-8.0f, 8.0f)(g); }

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::thread::hardware_concurrency();
    if (const char* j = std::getenv("JOBS")) threads = unsigned(std::atoi(j));
    if (threads == 0) threads = 1;
    std::string only = argc > 1 ? argv[1] : "";
    const Fn fns[] = {
        {"sinf", sinf, sin, mpfr_sin},     {"cosf", cosf, cos, mpfr_cos},     {"tanf", tanf, tan, mpfr_tan},
        {"asinf", asinf, asin, mpfr_asin}, {"acosf", acosf, acos, mpfr_acos}, {"atanf", atanf, atan, mpfr_atan},
        {"expf", expf, exp, mpfr_exp},     {"exp2f", exp2f, exp2, mpfr_exp2}, {"logf", logf, log, mpfr_log},
        {"log2f", log2f, log2, mpfr_log2}, {"cbrtf", cbrtf, cbrt, mpfr_cbrt},
    };
    double worst = 0;
    for (const Fn& f : fns) {
        if (!only.empty() && only != f.name) continue;
        Worst w = exhaustive(f, threads);
        worst = std::max(worst, w.ulps);
        std::printf("{\"function\": \"%s\", \"inputs\": %" PRIu64 ", \"notCorrectlyRounded\": %" PRIu64
                    ", \"maxUlp\": %.4f, \"worstInput\": \"%a\", \"got\": \"%a\", \"correctlyRounded\": \"%a\"}\n",
                    f.name, w.inputs, w.notRounded, w.ulps, double(w.x), double(w.got), double(w.want));
        std::fflush(stdout);
    }
    struct Pair {
        const char* name;
        float (*ours)(float, float);
        MpfrFn2 fn;
        float (*x)(std::mt19937&);
        float (*y)(std::mt19937&);
    };
    const Pair pairs[] = {{"atan2f", atan2f, mpfr_atan2, anyFloat, anyFloat},
                          {"powf", powf, mpfr_pow, anyFloat, anyFloat},
                          {"powf (moderate)", powf, mpfr_pow, positiveBase, moderateExponent}};
    for (const Pair& p : pairs) {
        if (!only.empty() && only != p.name) continue;
        Worst w = sampled(p.ours, p.fn, 20000000, threads, p.x, p.y);
        worst = std::max(worst, w.ulps);
        std::printf("{\"function\": \"%s\", \"inputs\": %" PRIu64 ", \"sampled\": true, \"notCorrectlyRounded\": %" PRIu64
                    ", \"maxUlp\": %.4f, \"worstInput\": [\"%a\", \"%a\"], \"got\": \"%a\", \"correctlyRounded\": \"%a\"}\n",
                    p.name, w.inputs, w.notRounded, w.ulps, double(w.x), double(w.y), double(w.got), double(w.want));
        std::fflush(stdout);
    }
    std::printf("{\"worstUlp\": %.4f, \"withinOneUlp\": %s}\n", worst, worst <= 1.0 ? "true" : "false");
    return worst <= 1.0 ? 0 : 1;
}
