#pragma once

// Arithmetic on the `complex` record (IP spectra, electromagnetic coupling). Division by zero and
// logarithms of zero give infinities or NaNs, never an error, as everywhere in this program.

#include "common/types.h"

namespace qv {

complex MakeComplex(double re, double im);
/// sqrt(re^2 + im^2).
double ComplexAbs(const complex& z);
double ComplexReCopy(const complex& z);
double ComplexImCopy(const complex& z);
/// The phase in radians, in (-pi, pi]; NoValue for (0, 0).
double ComplexArg(const complex& z);
complex ComplexNeg(const complex& z);
complex ComplexAdd(const complex& a, const complex& b);
complex ComplexSub(const complex& a, const complex& b);
complex ComplexMul(const complex& a, const complex& b);
complex ComplexAddReal(const complex& z, double x);
complex ComplexSubReal(const complex& z, double x);
/// x - z.
complex RealSubComplex(const complex& z, double x);
complex ComplexScaleLeft(const complex& z, double x);
complex ComplexScale(const complex& z, double x);
/// x / z; exactly (1, 0) when z equals (x, 0), also for x = 0.
complex RealDivComplex(const complex& z, double x);
/// z / x; exactly (1, 0) when z equals (x, 0), also for x = 0.
complex ComplexDivReal(const complex& z, double x);
/// e^re (cos im, sin im).
complex ComplexExp(const complex& z);
/// (ln|z|, arg z); for im = 0 the imaginary part is 0, so a negative real gives ln of its modulus.
complex ComplexLn(const complex& z);
/// exp(w ln z); z itself for z = (0, 0).
complex ComplexPow(const complex& z, const complex& w);
/// exp(x ln z); z itself for z = (0, 0).
complex ComplexPowReal(const complex& z, double x);
/// z^(1/n).
complex ComplexRoot(const complex& n, const complex& z);
complex ComplexSqr(const complex& z);
/// z^(1/2) through ComplexRoot; z itself for z = (0, 0).
complex ComplexSqrt(const complex& z);

} // namespace qv
