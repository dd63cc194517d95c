#pragma once

// Per-datum tolerances of the secondary-scheme accuracy tests, derived from the documented bound of
// the approximate reciprocal square root rather than from what one processor happens to give.
//
// The engine samples the primary potential a/|p - s| (or the mean of source and image terms) at
// the nodes with the processor's approximate reciprocal square root, relative error up to
// 1.5·2^-12 (the vendors' bound), whose actual size and sign differ between processor generations.
// The data take the primary potential in closed form at each receiver; the sampled one reaches
// them only through the part of the right-hand side that uses the element matrices, where the
// ground has contrasts. A datum V(AM) - V(AN) - V(BM) + V(BN) is then off by at most 1.5·2^-12
// times the sum of its terms' magnitudes, however the errors fall, and in a uniform ground with a
// flat surface (right-hand side 0) by nothing but the rounding of its closed form. The tolerance
// of a datum is that bound, plus a few float32 roundings per term, plus what the path without the
// approximation (the scalar kernels, forced with QUARVELIN_SCALAR_KERNELS=1) is off by on the same
// job: the discretisation part.

#include "tests/support/forward_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::test {

/// Relative error bound of the processor's approximate reciprocal square root (rsqrtps).
inline constexpr double kRsqrtError = 1.5 / 4096.0;
/// Float32 roundings around one inverse distance and its term, relative: the squared distance
/// (three sums and products of rounded coordinates), the scale factor, the stored node value and
/// the geometric mean's distances; eight units of the last place cover them.
inline constexpr double kTermRounding = 8.0 / 16777216.0;

/// A datum's analytic value and the sum of its potential terms' magnitudes.
struct AnalyticDatum {
    double want = 0.0;
    double terms = 0.0;
};

/// Every datum of `job` in job order, against `potential`(source point, receiver point).
template <class Potential>
std::vector<AnalyticDatum> analyticData(const JobFile& job, const std::vector<Point>& at,
                                        const Potential& potential) {
    std::vector<AnalyticDatum> out;
    for (const JobSource& src : job.sources)
        for (const JobDatum& d : src.data) {
            auto term = [&](std::int32_t from, std::int32_t to) {
                return from < 0 || to < 0 ? 0.0
                                          : std::fabs(potential(at[static_cast<std::size_t>(from)],
                                                                at[static_cast<std::size_t>(to)]));
            };
            AnalyticDatum a;
            a.want = fourPoint(potential, at, src.a, src.b, d.m, d.n);
            a.terms = term(src.a, d.m) + term(src.a, d.n) + term(src.b, d.m) + term(src.b, d.n);
            out.push_back(a);
        }
    return out;
}

/// How the data of one run compare with their analytic values and their tolerances.
struct BoundCheck {
    std::size_t count = 0;
    std::size_t outside = 0;           ///< data beyond their tolerance
    double rms = 0.0, max = 0.0;       ///< relative errors against the analytic values
    double used = 0.0;                 ///< largest |error| / tolerance (1 = at the bound)
    double tolMin = 0.0, tolMax = 0.0; ///< smallest and largest relative tolerance
    std::string firstOutside;          ///< the first datum beyond its tolerance, for the message
};

/// Tolerance of a datum: (kRsqrtError + kTermRounding)·terms + |exact - want|, where `exact` is the
/// same job's answer on the path without the approximation.
inline double datumTolerance(const AnalyticDatum& a, double exact) {
    return (kRsqrtError + kTermRounding) * a.terms + std::fabs(exact - a.want);
}

/// Checks `got` datum by datum against the analytic values with the tolerance above.
inline BoundCheck checkBound(const std::vector<double>& got, const std::vector<double>& exact,
                             const std::vector<AnalyticDatum>& want) {
    BoundCheck c;
    c.count = want.size();
    if (got.size() != want.size() || exact.size() != want.size()) {
        c.outside = want.size();
        c.firstOutside = "the run gave " + std::to_string(got.size()) + " values for " +
                         std::to_string(want.size()) + " data";
        return c;
    }
    c.tolMin = 1e300;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double error = got[i] - want[i].want;
        const double tolerance = datumTolerance(want[i], exact[i]);
        const double relative = error / want[i].want;
        c.rms += relative * relative;
        c.max = std::max(c.max, std::fabs(relative));
        c.used = std::max(c.used, std::fabs(error) / tolerance);
        c.tolMin = std::min(c.tolMin, tolerance / std::fabs(want[i].want));
        c.tolMax = std::max(c.tolMax, tolerance / std::fabs(want[i].want));
        if (std::fabs(error) > tolerance && c.outside++ == 0) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "datum %zu: %.9g against %.9g, off by %.3g relative, tolerance %.3g", i, got[i],
                          want[i].want, relative, tolerance / std::fabs(want[i].want));
            c.firstOutside = text;
        }
    }
    c.rms = c.count ? std::sqrt(c.rms / static_cast<double>(c.count)) : 0.0;
    return c;
}

/// How far the path without the approximation may be off, relative to the sum of the terms: in a
/// uniform ground under the secondary scheme only the double rounding of the closed form stands
/// between it and the analytic value. 1e-5 holds on any x86-64 processor with room to spare, while
/// a fault shared by both paths (a wrong sign, a scale error of 1e-5) shows.
inline constexpr double kExactPathError = 1e-5;

/// The largest |exact_i - want_i| / (kExactPathError·terms_i): at most 1 where the path without the
/// approximation works as it should.
inline double exactPathShare(const std::vector<double>& exact, const std::vector<AnalyticDatum>& want) {
    if (exact.size() != want.size()) return 1e300;
    double worst = 0.0;
    for (std::size_t i = 0; i < exact.size(); ++i)
        worst = std::max(worst, std::fabs(exact[i] - want[i].want) / (kExactPathError * want[i].terms));
    return worst;
}

} // namespace qv::test
