/*
 * Evaluates a cubic spline straight from the interpolant's internal knot and coefficient arrays,
 * leaving other cases to ALGLIB.
 */
#include "mesh/spline_value.h"

#include <cmath>

namespace qv {

double SplineValue(const alglib::spline1dinterpolant& s, double x) {
    const alglib_impl::spline1dinterpolant* p = s.c_ptr();
    if (!std::isfinite(x) || p->periodic || p->k != 3 || p->n < 2)
        return alglib::spline1dcalc(s, x);
    const double* xs = p->x.ptr.p_double;
    alglib::ae_int_t l = 0, r = p->n - 1;
    // An inner knot equal to x becomes r, so x falls in the interval to its left.
    while (l != r - 1) {
        const alglib::ae_int_t m = (l + r) / 2;
        if (xs[m] >= x)
            r = m;
        else
            l = m;
    }
    const double t = x - xs[l];
    const double* c = p->c.ptr.p_double + 4 * l;
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

} // namespace qv
