/*
 * Arithmetic on re/im pairs, each result returned as a new value with no shared state. Powers and
 * roots run through one chain: ComplexLn takes magnitude and angle, the exponent multiplies that
 * logarithm, and ComplexExp turns the product back into re and im.
 */
#include "core/complex_math.h"

#include "common/no_value.h"

#include <cmath>
#include <numbers>

namespace qv {

complex MakeComplex(double re, double im) { return complex{re, im}; }
double ComplexAbs(const complex& z) { return std::sqrt(z.re * z.re + z.im * z.im); }
double ComplexReCopy(const complex& z) { return z.re; }
double ComplexImCopy(const complex& z) { return z.im; }

// The angle lies in (-pi, pi]. atan covers only the right half-plane, so a negative re shifts it
// by pi: -1+1i gives atan(-1) + pi = 3pi/4. The origin has no angle and gives NoValue.
double ComplexArg(const complex& z) {
    constexpr double pi = std::numbers::pi;
    if (z.re > 0) return z.im == 0 ? 0.0 : std::atan(z.im / z.re);
    if (z.re < 0) {
        if (z.im > 0) return std::atan(z.im / z.re) + pi;
        if (z.im < 0) return std::atan(z.im / z.re) - pi;
        return pi;
    }
    if (z.im > 0) return pi / 2;
    if (z.im < 0) return -pi / 2;
    return NoValue;
}

complex ComplexNeg(const complex& z) { return {-z.re, -z.im}; }
complex ComplexAdd(const complex& a, const complex& b) { return {a.re + b.re, a.im + b.im}; }
complex ComplexSub(const complex& a, const complex& b) { return {a.re - b.re, a.im - b.im}; }
complex ComplexMul(const complex& a, const complex& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
complex ComplexAddReal(const complex& z, double x) { return {z.re + x, z.im}; }
complex ComplexSubReal(const complex& z, double x) { return {z.re - x, z.im}; }
// Computes x - z, although z comes first.
complex RealSubComplex(const complex& z, double x) { return {x - z.re, -z.im}; }
complex ComplexScaleLeft(const complex& z, double x) { return {x * z.re, x * z.im}; }
complex ComplexScale(const complex& z, double x) { return {x * z.re, x * z.im}; }

complex RealDivComplex(const complex& z, double x) {
    // Equal operands give exactly 1, and this also catches 0/0 before the division by d.
    if (z.re == x && z.im == 0) return {1.0, 0.0};
    const double d = z.re * z.re + z.im * z.im;
    return {x * z.re / d, -x * z.im / d};
}

complex ComplexDivReal(const complex& z, double x) {
    if (z.re == x && z.im == 0) return {1.0, 0.0};
    const double d = x * x;
    return {x * z.re / d, x * z.im / d};
}

complex ComplexExp(const complex& z) {
    const double e = std::exp(z.re);
    return {e * std::cos(z.im), e * std::sin(z.im)};
}

complex ComplexLn(const complex& z) {
    // A zero im bypasses ComplexArg, so its NoValue for the origin never enters a logarithm.
    return {std::log(ComplexAbs(z)), z.im != 0 ? ComplexArg(z) : 0.0};
}

complex ComplexPow(const complex& z, const complex& w) {
    // Zero stays zero for every exponent, 0 included; its logarithm would be minus infinity.
    if (z.re == 0 && z.im == 0) return z;
    return ComplexExp(ComplexMul(w, ComplexLn(z)));
}

complex ComplexPowReal(const complex& z, double x) {
    if (z.re == 0 && z.im == 0) return z;
    return ComplexExp(ComplexScale(ComplexLn(z), x));
}

// The degree n comes first: n = 2 gives the exponent 2/4 = 0.5.
complex ComplexRoot(const complex& n, const complex& z) { return ComplexPow(z, RealDivComplex(n, 1.0)); }
complex ComplexSqr(const complex& z) { return ComplexMul(z, z); }

complex ComplexSqrt(const complex& z) {
    if (z.re == 0 && z.im == 0) return z;
    return ComplexRoot(complex{2.0, 0.0}, z);
}

} // namespace qv
