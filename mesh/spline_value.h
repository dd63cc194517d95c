#pragma once

// Values of an ALGLIB cubic spline at the cost of the sum alone.

#include <interpolation.h>

namespace qv {

/// alglib::spline1dcalc(s, x) bit for bit, without the library's per-call state set-up (which
/// costs several times the sum): the same bisection over the knots and the same Horner sum in the
/// same order. Points that are not finite and periodic splines go to the library.
double SplineValue(const alglib::spline1dinterpolant& s, double x);

} // namespace qv
