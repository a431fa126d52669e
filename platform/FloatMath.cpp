// The float maths functions of the game and the physics, our own code on every build: sinf, cosf, sincosf,
// tanf, asinf, acosf, atanf, atan2f, expf, exp2f, logf, log2f, powf and cbrtf. The C library's differ from
// one platform to the next in their last bit (a lamp's rotation one float step apart between a desktop and
// a browser, inside Bullet), and a recording or a seed must play the same game everywhere. These are defined
// with the C library's names, so every caller in the executable reaches them before the C library: our code,
// and Bullet's and Recast's libraries too (a shared library's call goes to the executable's definition).
//
// How: each function works in double precision, from the float argument (exact in a double) to a result
// some 2^-50 from the true value, then rounds once to float: within 1 ulp of the correctly rounded result,
// and nearly always that result (tools/floatmath_accuracy measures it over every float). Only +, -, *, / and
// square roots of doubles are used, which IEEE arithmetic gives bit for bit alike on every machine as long
// as nothing is fused or reordered (the build pins -ffp-contract=off and no fast-maths; see CMakeLists.txt).
// The constants are written in hexadecimal, so no compiler rounds them its own way.
//
// sqrtf, fmodf, floorf and their kind are left to the C library: IEEE defines their results exactly.
//
// Sections: the reduction of an angle to the first octant; sine and cosine; arc tangent and the inverse
// functions over it; exponential and logarithm, and the power over both; cube root; the call counter.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/FloatMath.h"

namespace {

thread_local uint64_t t_calls = 0;  // see floatmath::callsOnThisThread

inline uint32_t bitsOf(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}
inline float floatOf(uint32_t u) {
    float x;
    std::memcpy(&x, &u, 4);
    return x;
}
inline double doubleOf(uint64_t u) {
    double x;
    std::memcpy(&x, &u, 8);
    return x;
}
inline bool isNan(float x) { return (bitsOf(x) & 0x7fffffffu) > 0x7f800000u; }
inline bool isInf(float x) { return (bitsOf(x) & 0x7fffffffu) == 0x7f800000u; }
inline float magnitude(float x) { return floatOf(bitsOf(x) & 0x7fffffffu); }
inline bool negative(float x) { return bitsOf(x) >> 31; }
inline float quietNan() { return floatOf(0x7fc00000u); }
inline float infinity() { return floatOf(0x7f800000u); }

// 2^k for a whole k from -1022 to 1023.
inline double twoTo(int k) { return doubleOf(uint64_t(1023 + k) << 52); }

// The nearest whole number to x (ties to even), as a double, for |x| < 2^51: adding 1.5 * 2^52 leaves no
// fraction bits, so the addition rounds (and without fast maths no compiler folds the pair away).
inline double nearestWhole(double x) {
    const double shift = 0x1.8p52;
    return (x + shift) - shift;
}

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiOver2 = 0x1.921fb54442d18p+0;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kOneOverLn2 = 0x1.71547652b82fep+0;

// ---------------------------------------------------------------------------------------------------------
// An angle |x| as a quarter turn count q and what is left, r in [-pi/4, pi/4]: |x| = q * pi/2 + r.

// The bits of 2/pi after the binary point, eight zero bits first (for the windows of smaller arguments).
constexpr uint64_t kTwoOverPiBits[5] = {0x00a2f9836e4e4415ull, 0x29fc2757d1f534ddull, 0xc0db6295993c4390ull,
                                        0x41fe5163abdebbc5ull, 0x61b7246e3a424dd2ull};

struct Reduced {
    unsigned q;  // quarter turns, modulo 4
    double r;
};

Reduced reduce(float ax) {
    if (ax < 0x1p18f) {
        // pi/2 in three parts, the first two of 33 bits so that q times them is exact for q < 2^20: the
        // first subtraction is exact too (its operands are within a factor of two of each other).
        const double p1 = 0x1.921fb54400000p+0, p2 = 0x1.0b4611a600000p-34, p3 = 0x1.3198a2e037073p-69;
        double x = ax;
        double q = nearestWhole(x * kTwoOverPi);
        double r = ((x - q * p1) - q * p2) - q * p3;
        return {unsigned(int64_t(q)) & 3u, r};
    }
    // A large argument (Payne and Hanek): x = m * 2^k with a 24-bit m, and x * 2/pi modulo 4 is m times a
    // 128-bit window of 2/pi's bits starting at bit k - 1, modulo 2^128, in units of 2^-126. The bits
    // before the window make multiples of 4; those after it, less than 2^-100.
    uint32_t u = bitsOf(ax);
    int k = int(u >> 23) - 150;
    uint64_t m = (u & 0x7fffffu) | 0x800000u;
    int t0 = k + 6;  // the window's first bit in the table, which begins with 8 zero bits
    int w = t0 / 64, s = t0 % 64;
    uint64_t hi = (kTwoOverPiBits[w] << s) | (s ? kTwoOverPiBits[w + 1] >> (64 - s) : 0);
    uint64_t lo = (kTwoOverPiBits[w + 1] << s) | (s ? kTwoOverPiBits[w + 2] >> (64 - s) : 0);
    unsigned __int128 window = (static_cast<unsigned __int128>(hi) << 64) | lo;
    unsigned __int128 p = window * m;
    unsigned q = unsigned(p >> 126);
    unsigned __int128 f = p << 2;  // the fraction of a quarter turn, in units of 2^-128
    if (f >> 127) q += 1;          // past half a quarter: the next quarter, less what is missing
    __int128 sf = static_cast<__int128>(f);
    double fraction = double(int64_t(sf >> 64)) * 0x1p-64 + double(uint64_t(sf)) * 0x1p-128;
    return {q & 3u, fraction * kPiOver2};
}

// A polynomial by Horner's rule, its highest coefficient first: ((c[0] x + c[1]) x + c[2]) x + ..., one
// multiplication and one addition a step in this order, so every build rounds it alike.
template <std::size_t N>
double horner(double x, const double (&c)[N]) {
    double p = c[0];
    for (std::size_t i = 1; i < N; ++i) p = p * x + c[i];
    return p;
}

// ---------------------------------------------------------------------------------------------------------
// Sine and cosine of r in [-pi/4, pi/4]: their Taylor series to r^15 and r^16 (the rest under 2^-54).
double sinKernel(double r) {
    double z = r * r;
    const double p = horner(z, {-0x1.ae7f3e733b81fp-41, 0x1.6124613a86d09p-33, -0x1.ae64567f544e4p-26,
                                0x1.71de3a556c734p-19, -0x1.a01a01a01a01ap-13, 0x1.1111111111111p-7,
                                -0x1.5555555555555p-3});
    return r + r * z * p;
}

double cosKernel(double r) {
    double z = r * r;
    const double p = horner(z, {0x1.ae7f3e733b81fp-45, -0x1.93974a8c07c9dp-37, 0x1.1eed8eff8d898p-29,
                                -0x1.27e4fb7789f5cp-22, 0x1.a01a01a01a01ap-16, -0x1.6c16c16c16c17p-10,
                                0x1.5555555555555p-5, -0.5});
    return 1.0 + z * p;
}

// sin and cos of a finite x, in double.
void sinCos(float x, double& s, double& c) {
    Reduced red = reduce(magnitude(x));
    double sr = sinKernel(red.r), cr = cosKernel(red.r);
    switch (red.q) {
        case 0: s = sr, c = cr; break;
        case 1: s = cr, c = -sr; break;
        case 2: s = -sr, c = -cr; break;
        default: s = -cr, c = sr; break;
    }
    if (negative(x)) s = -s;
}

// ---------------------------------------------------------------------------------------------------------
// Arc tangent of t >= 0 in double. Above 1, pi/2 less the arc tangent of 1/t; then two halvings of the
// angle (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))) bring t under tan(pi/16), where the series to t^21
// leaves less than 2^-58.
double atanKernel(double t) {
    double z = t * t;
    const double p = horner(z, {0x1.8618618618618p-5, -0x1.af286bca1af28p-5, 0x1.e1e1e1e1e1e1ep-5,
                                -0x1.1111111111111p-4, 0x1.3b13b13b13b14p-4, -0x1.745d1745d1746p-4,
                                0x1.c71c71c71c71cp-4, -0x1.2492492492492p-3, 0x1.999999999999ap-3,
                                -0x1.5555555555555p-2});
    return t + t * z * p;
}

double atanPositive(double t) {
    bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;  // 0 for an infinite t
    t = t / (1.0 + __builtin_sqrt(1.0 + t * t));
    t = t / (1.0 + __builtin_sqrt(1.0 + t * t));
    double a = 4.0 * atanKernel(t);
    return inverted ? kPiOver2 - a : a;
}

// ---------------------------------------------------------------------------------------------------------
// e^x for |x| under 745, in double: x = k ln 2 + r with |r| <= ln2 / 2 (ln 2 in two parts, the first of
// 32 bits so that k times it is exact), e^r by its series to r^13 (the rest under 2^-58), times 2^k.
double expKernel(double x) {
    const double ln2Hi = 0x1.62e42fee00000p-1, ln2Lo = 0x1.a39ef35793c76p-33;
    double k = nearestWhole(x * kOneOverLn2);
    double r = (x - k * ln2Hi) - k * ln2Lo;
    const double p = horner(r, {0x1.6124613a86d09p-33, 0x1.1eed8eff8d898p-29, 0x1.ae64567f544e4p-26,
                                0x1.27e4fb7789f5cp-22, 0x1.71de3a556c734p-19, 0x1.a01a01a01a01ap-16,
                                0x1.a01a01a01a01ap-13, 0x1.6c16c16c16c17p-10, 0x1.1111111111111p-7,
                                0x1.5555555555555p-5, 0x1.5555555555555p-3, 0.5});
    double e = 1.0 + r + r * r * p;
    int ki = int(k);
    // 2^k in two steps where it would leave a double's normal range.
    if (ki < -1000) return e * twoTo(ki + 1000) * twoTo(-1000);
    if (ki > 1000) return e * twoTo(ki - 1000) * twoTo(1000);
    return e * twoTo(ki);
}

// The natural logarithm of a finite x > 0, in double: x = m * 2^e with m in [sqrt(1/2), sqrt(2)), and
// log m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172, by its series to s^19 (the rest under 2^-60).
// Returned as e and log m apart, for log2 and for the power's sake.
struct LogParts {
    int e;
    double logM;
};

LogParts logKernel(float x) {
    uint32_t u = bitsOf(x);
    int e = 0;
    if (u < 0x00800000u) {  // subnormal: scale it into the normal range first
        u = bitsOf(x * 0x1p25f);
        e = -25;
    }
    e += int(u >> 23) - 127;
    uint32_t mant = u & 0x7fffffu;
    if (mant > 0x3504f3u) {  // m above sqrt(2): halve it
        mant |= 0x3f000000u;
        e += 1;
    } else {
        mant |= 0x3f800000u;
    }
    double m = floatOf(mant);
    double s = (m - 1.0) / (m + 1.0);  // both exact: m has 24 bits
    double z = s * s;
    const double p = horner(z, {0x1.af286bca1af28p-5, 0x1.e1e1e1e1e1e1ep-5, 0x1.1111111111111p-4,
                                0x1.3b13b13b13b14p-4, 0x1.745d1745d1746p-4, 0x1.c71c71c71c71cp-4,
                                0x1.2492492492492p-3, 0x1.999999999999ap-3, 0x1.5555555555555p-2});
    return {e, 2.0 * s + 2.0 * s * z * p};
}

// A logarithm's answer where the kernel does not apply: NaN stays NaN, 0 gives minus infinity, a negative x
// NaN and infinity itself; true when x is one of those.
bool logOutsideKernel(float x, float& out) {
    if (isNan(x)) out = x + x;
    else if (x == 0.0f) out = -infinity();
    else if (negative(x)) out = quietNan();
    else if (isInf(x)) out = x;
    else return false;
    return true;
}

bool isOddWhole(float y) {
    float a = magnitude(y);
    if (a >= 0x1p24f || a < 1.0f) return false;  // from 2^24 every float is even
    int64_t i = int64_t(a);
    return float(i) == a && (i & 1);
}
bool isWhole(float y) {
    float a = magnitude(y);
    return a >= 0x1p23f || float(int64_t(a)) == a;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The functions, with the C library's names and the special values C gives them.
extern "C" {

float sinf(float x) {
    ++t_calls;
    if (isNan(x) || isInf(x)) return x - x;
    double s, c;
    sinCos(x, s, c);
    return float(s);
}

float cosf(float x) {
    ++t_calls;
    if (isNan(x) || isInf(x)) return x - x;
    double s, c;
    sinCos(x, s, c);
    return float(c);
}

void sincosf(float x, float* sinOut, float* cosOut) {
    ++t_calls;
    if (isNan(x) || isInf(x)) {
        *sinOut = *cosOut = x - x;
        return;
    }
    double s, c;
    sinCos(x, s, c);
    *sinOut = float(s);
    *cosOut = float(c);
}

float tanf(float x) {
    ++t_calls;
    if (isNan(x) || isInf(x)) return x - x;
    double s, c;
    sinCos(x, s, c);
    return float(s / c);
}

float atanf(float x) {
    ++t_calls;
    if (isNan(x)) return x + x;
    double a = atanPositive(magnitude(x));
    return float(negative(x) ? -a : a);
}

float atan2f(float y, float x) {
    ++t_calls;
    if (isNan(x) || isNan(y)) return x + y;
    const bool ny = negative(y);
    auto signed_ = [ny](double v) { return float(ny ? -v : v); };
    float ax = magnitude(x), ay = magnitude(y);
    if (ay == 0.0f) return negative(x) ? signed_(kPi) : y;  // atan2(+-0, -0) is +-pi, atan2(+-0, +0) is +-0
    if (ax == 0.0f) return signed_(kPiOver2);
    if (isInf(ay)) return signed_(isInf(ax) ? (negative(x) ? 3.0 * kPiOver4 : kPiOver4) : kPiOver2);
    if (isInf(ax)) return negative(x) ? signed_(kPi) : (ny ? -0.0f : 0.0f);
    double a = atanPositive(double(ay) / double(ax));  // never out of a double's range
    return signed_(negative(x) ? kPi - a : a);
}

float asinf(float x) {
    ++t_calls;
    if (isNan(x)) return x + x;
    float ax = magnitude(x);
    if (ax > 1.0f) return quietNan();
    double d = ax;
    double a = ax == 1.0f ? kPiOver2 : atanPositive(d / __builtin_sqrt(1.0 - d * d));
    return float(negative(x) ? -a : a);
}

float acosf(float x) {
    ++t_calls;
    if (isNan(x)) return x + x;
    if (magnitude(x) > 1.0f) return quietNan();
    double d = x;
    return float(2.0 * atanPositive(__builtin_sqrt((1.0 - d) / (1.0 + d))));  // x = -1: atan of infinity
}

float expf(float x) {
    ++t_calls;
    if (isNan(x)) return x + x;
    if (x > 89.0f) return infinity();  // e^89 is past the largest float already
    if (x < -105.0f) return 0.0f;      // e^-105 is under half the smallest float
    return float(expKernel(x));
}

float exp2f(float x) {
    ++t_calls;
    if (isNan(x)) return x + x;
    if (x > 128.0f) return infinity();
    if (x < -151.0f) return 0.0f;
    double k = nearestWhole(x);
    double e = expKernel((double(x) - k) * kLn2);
    return float(e * twoTo(int(k)));
}

float logf(float x) {
    ++t_calls;
    if (float special; logOutsideKernel(x, special)) return special;
    LogParts l = logKernel(x);
    return float(double(l.e) * kLn2 + l.logM);
}

float log2f(float x) {
    ++t_calls;
    if (float special; logOutsideKernel(x, special)) return special;
    LogParts l = logKernel(x);
    return float(double(l.e) + l.logM * kOneOverLn2);
}

float powf(float x, float y) {
    ++t_calls;
    if (y == 0.0f || x == 1.0f) return 1.0f;  // even for a NaN on the other side
    if (isNan(x) || isNan(y)) return x + y;
    const float ax = magnitude(x);
    if (isInf(y)) {
        if (ax == 1.0f) return 1.0f;
        return (ax > 1.0f) == !negative(y) ? infinity() : 0.0f;
    }
    const bool odd = isOddWhole(y);
    const bool flip = negative(x) && odd;  // a negative x to an odd power keeps its sign
    if (ax == 0.0f || isInf(ax)) {
        // 0^y and inf^y: one of zero and infinity, by the signs of y and of the magnitude's side
        bool big = (ax == 0.0f) == negative(y);
        float r = big ? infinity() : 0.0f;
        return flip ? -r : r;
    }
    if (negative(x) && !isWhole(y)) return quietNan();
    LogParts l = logKernel(ax);
    double t = double(y) * (double(l.e) * kLn2 + l.logM);
    float r = t > 89.0 ? infinity() : t < -105.0 ? 0.0f : float(expKernel(t));
    return flip ? -r : r;
}

float cbrtf(float x) {
    ++t_calls;
    if (isNan(x) || isInf(x) || x == 0.0f) return x + x;
    double a = magnitude(x);
    // A first guess within 7 %: a third of the bits (a third of the exponent, the mantissa roughly so),
    // less a third of the exponent's bias; Newton's steps from there, each squaring the error, reach
    // double precision in five.
    uint64_t bits;
    std::memcpy(&bits, &a, 8);
    double y = doubleOf(bits / 3 + (uint64_t(1023 - 1023 / 3) << 52));
    for (int i = 0; i < 6; ++i) y = y - (y * y * y - a) / (3.0 * y * y);
    return float(negative(x) ? -y : y);
}

}  // extern "C"

uint64_t floatmath::callsOnThisThread() { return t_calls; }
