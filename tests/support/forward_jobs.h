#pragma once

// Forward jobs on generated meshes, built item by item as the main program's job writer would:
// a tensor grid (uniform core, padding cells growing outwards), nodes numbered with the first
// (largest) axis slowest and depth fastest, a model of one cell per element, electrodes with their
// (node, weight) pairs. Also the analytic potentials of a half-space and a two-layer earth that the
// engine's answers are checked against. Used by the engine tests and the forward benchmark.

#include "common/job_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace qv::test {

/// Node positions along the three axes; depth grows downward from 0 at the ground.
struct GridAxes {
    std::vector<double> x, y, z;
    std::int32_t node(std::size_t i, std::size_t j, std::size_t k) const {
        return static_cast<std::int32_t>((i * y.size() + j) * z.size() + k);
    }
    std::size_t nodeCount() const { return x.size() * y.size() * z.size(); }
};

/// lo .. hi in steps of about h (hi reached exactly), then `pad` cells on each side growing by
/// `growth` from h.
inline std::vector<double> paddedAxis(double lo, double hi, double h, int pad, double growth) {
    const int cells = std::max(1, static_cast<int>(std::lround((hi - lo) / h)));
    const double step = (hi - lo) / cells;
    std::vector<double> core;
    for (int c = 0; c <= cells; ++c) core.push_back(lo + step * c);
    std::vector<double> left, right;
    double width = step, a = lo, b = hi;
    for (int p = 0; p < pad; ++p) {
        width *= growth;
        a -= width;
        b += width;
        left.push_back(a);
        right.push_back(b);
    }
    std::vector<double> axis(left.rbegin(), left.rend());
    axis.insert(axis.end(), core.begin(), core.end());
    axis.insert(axis.end(), right.begin(), right.end());
    return axis;
}

/// 0 .. core in steps of about h, then `pad` cells growing by `growth`.
inline std::vector<double> depthAxis(double core, double h, int pad, double growth) {
    std::vector<double> z = paddedAxis(0.0, core, h, pad, growth);
    z.erase(z.begin(), z.begin() + pad);
    return z;
}

/// Weights of a position on an axis: one node when it lies on one, else the two around it.
inline std::vector<std::pair<std::size_t, double>> axisWeights(const std::vector<double>& axis, double v) {
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (std::fabs(axis[i] - v) < 1e-9) return {{i, 1.0}};
    std::size_t i = 0;
    while (i + 2 < axis.size() && axis[i + 1] < v) ++i;
    const double t = (v - axis[i]) / (axis[i + 1] - axis[i]);
    return {{i, 1.0 - t}, {i + 1, t}};
}

/// An electrode at (x, y, depth) with the multilinear weights of the nodes around it; `surface`
/// is the depth of the ground above it.
inline JobElectrode electrodeAt(const GridAxes& g, double x, double y, double depth, double surface = 0.0) {
    JobElectrode e;
    e.x = x;
    e.y = y;
    e.z = -depth;
    e.depth = depth;
    e.surface = surface;
    for (const auto& [i, wi] : axisWeights(g.x, x))
        for (const auto& [j, wj] : axisWeights(g.y, y))
            for (const auto& [k, wk] : axisWeights(g.z, depth))
                e.nodeWeights.push_back(complex{static_cast<double>(g.node(i, j, k)), wi * wj * wk});
    return e;
}

/// Resistivity of a cell from its centre (x, y, depth).
using CellModel = std::function<double(double, double, double)>;

/// A model of the shape of `like` with every cell `value` (the chargeability model of a job with IP).
inline JobCells filledLike(const JobCells& like, double value) {
    JobCells out = like;
    for (auto& plane : out)
        for (auto& column : plane) std::fill(column.begin(), column.end(), value);
    return out;
}

/// A forward resistivity job on the grid (full input, flat ground, no padding cells in the model:
/// one model cell per element). Like the main program for a survey without IP, it sends no
/// chargeability model.
inline JobFile gridJob(const GridAxes& g, const CellModel& rho, bool secondary, bool iterative, std::int32_t window = 0) {
    JobFile job;
    job.jobMode = 0;
    job.secondaryScheme = secondary;
    job.iterativeSolver = iterative;
    job.iterativeMethod = 0;
    job.iterationLimit = 2000;
    job.solverTolerance = 1e-12;
    job.windowLevel = window;
    job.flatSurface = true;
    job.dataKind = 0;
    job.fullInput = true;
    const std::size_t cx = g.x.size() - 1, cy = g.y.size() - 1, cz = g.z.size() - 1;
    job.resistivityModel.assign(cx, std::vector<std::vector<double>>(cy, std::vector<double>(cz)));
    for (std::size_t i = 0; i < cx; ++i)
        for (std::size_t j = 0; j < cy; ++j)
            for (std::size_t k = 0; k < cz; ++k)
                job.resistivityModel[i][j][k] =
                    rho(0.5 * (g.x[i] + g.x[i + 1]), 0.5 * (g.y[j] + g.y[j + 1]), 0.5 * (g.z[k] + g.z[k + 1]));
    job.nodeGrid.assign(g.x.size(), std::vector<std::vector<float3d>>(g.y.size(), std::vector<float3d>(g.z.size())));
    for (std::size_t i = 0; i < g.x.size(); ++i)
        for (std::size_t j = 0; j < g.y.size(); ++j)
            for (std::size_t k = 0; k < g.z.size(); ++k)
                job.nodeGrid[i][j][k] = float3d{g.x[i], g.y[j], g.z[k], 0.0, g.node(i, j, k)};
    return job;
}

/// A datum with geometric factor 1 (the result then is the response itself).
inline JobDatum datum(std::int32_t m, std::int32_t n) {
    JobDatum d;
    d.m = m;
    d.n = n;
    d.observed = 1.0;
    d.geometricFactor = 1.0;
    return d;
}

struct Point {
    double x, y, depth;
};

inline double distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.depth - b.depth) * (a.depth - b.depth));
}

/// Potential at p of a unit current at s in a half-space of resistivity rho (ground at depth 0):
/// rho/(4 pi) (1/r + 1/r'), r' the distance to the image of s above the ground.
inline double halfSpacePotential(double rho, const Point& s, const Point& p) {
    const Point image{s.x, s.y, -s.depth};
    return rho / (4.0 * std::numbers::pi) * (1.0 / distance(s, p) + 1.0 / distance(image, p));
}

/// Potential on the ground at distance r from a unit current on the ground over a layer of
/// resistivity rho1 and thickness h on a half-space of rho2: the image series
/// rho1/(2 pi) (1/r + 2 sum_n k^n / sqrt(r^2 + (2 n h)^2)), k = (rho2 - rho1)/(rho2 + rho1).
inline double twoLayerPotential(double rho1, double rho2, double h, double r) {
    const double k = (rho2 - rho1) / (rho2 + rho1);
    double sum = 1.0 / r, kn = 1.0;
    for (int n = 1; n < 100000; ++n) {
        kn *= k;
        const double term = 2.0 * kn / std::sqrt(r * r + 4.0 * n * n * h * h);
        sum += term;
        if (std::fabs(kn) < 1e-16) break;
    }
    return rho1 / (2.0 * std::numbers::pi) * sum;
}

/// Potential on the ground at distance r from a unit current on the ground over layers of the
/// resistivities `rho` (top first) and the thicknesses `thickness` (one fewer, the last layer
/// without end): rho1/(2 pi r) + 1/(2 pi) integral_0^inf (T(l) - rho1) J0(l r) dl, with the
/// resistivity transform T_n = rho_n, T_i = (T_{i+1} + rho_i t)/(1 + T_{i+1} t/rho_i), t = tanh(l h_i).
/// The integrand falls as exp(-2 l h_1); it is integrated by 8-point Gauss-Legendre panels of at
/// most a tenth of an oscillation of J0 until exp(-2 l h_1) < 1e-14.
inline double layeredPotential(const std::vector<double>& rho, const std::vector<double>& thickness, double r) {
    static constexpr double node[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double weight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    const std::size_t n = rho.size();
    auto kernel = [&](double l) {
        double t = rho[n - 1];
        for (std::size_t i = n - 1; i-- > 0;) {
            const double th = std::tanh(l * thickness[i]);
            t = (t + rho[i] * th) / (1.0 + t * th / rho[i]);
        }
        return t - rho[0];
    };
    const double h1 = thickness[0];
    const double end = 16.0 / h1;
    const double width = std::min(0.1 * 2.0 * std::numbers::pi / r, 0.05 / h1);
    double integral = 0.0;
    for (double a = 0.0; a < end; a += width) {
        const double mid = a + 0.5 * width, half = 0.5 * width;
        for (int q = 0; q < 4; ++q)
            for (double sign : {-1.0, 1.0}) {
                const double l = mid + sign * half * node[q];
                integral += half * weight[q] * kernel(l) * std::cyl_bessel_j(0.0, l * r);
            }
    }
    return (rho[0] / r + integral) / (2.0 * std::numbers::pi);
}

/// V(M) - V(N) of the source A (+1) and B (-1), from a potential of two points; -1 = absent.
template <class Potential>
double fourPoint(const Potential& v, const std::vector<Point>& at, std::int32_t a, std::int32_t b, std::int32_t m,
                 std::int32_t n) {
    auto pair = [&](std::int32_t s, std::int32_t r) {
        return s < 0 || r < 0 ? 0.0 : v(at[static_cast<std::size_t>(s)], at[static_cast<std::size_t>(r)]);
    };
    return pair(a, m) - pair(a, n) - pair(b, m) + pair(b, n);
}

} // namespace qv::test
