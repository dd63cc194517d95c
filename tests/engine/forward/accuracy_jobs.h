#pragma once

// The surveys of the forward accuracy tests: a line of ten electrodes 2 m apart with Wenner,
// dipole-dipole, pole-dipole and pole-pole data, and a borehole with ground electrodes, on tensor
// grids around them; shared by the tests through the engine process and in this process.

#include "tests/support/forward_jobs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv::test {

/// Electrode positions of a survey, in job order.
struct Survey {
    std::vector<Point> at;
};

/// A uniform ground.
inline CellModel uniform(double rho) {
    return [rho](double, double, double) { return rho; };
}

/// The test line: 10 electrodes 2 m apart along x, at (x0 + 2e, y, 0).
inline constexpr int kLineElectrodes = 10;
inline constexpr double kSpacing = 2.0;

/// The line's grid: cells of about h from -2 to 20 m along x, -2 to 2 m across and 6 m down, then
/// `pad` padding cells growing by 1.6.
inline GridAxes lineGrid(double h, int pad = 6) {
    return {paddedAxis(-2, 20, h, pad, 1.6), paddedAxis(-2, 2, h, pad, 1.6), depthAxis(6, h, pad, 1.6)};
}

/// A grid like the one the mesh constructor proposes for surface electrodes `spacing` apart over
/// [x0, x1] x [y0, y1]: `perSpacing` cells per spacing (two, the program's start value) from one
/// spacing outside the outermost electrodes, the first layer a quarter of a cell thick and layers
/// growing by 1.11 down to `depth`, then `pad` cells growing by 1.5 on every side but the top.
inline GridAxes programGrid(double x0, double x1, double y0, double y1, double spacing, double depth,
                            int perSpacing = 2, int pad = 8) {
    const double h = spacing / perSpacing;
    std::vector<double> z{0.0};
    for (double step = h / 4; z.back() < depth; step *= 1.11) z.push_back(z.back() + step);
    double step = z.back() - z[z.size() - 2];
    for (int p = 0; p < pad; ++p) {
        step *= 1.5;
        z.push_back(z.back() + step);
    }
    return {paddedAxis(x0 - spacing, x1 + spacing, h, pad, 1.5), paddedAxis(y0 - spacing, y1 + spacing, h, pad, 1.5), z};
}

/// The depth level of `g` nearest `depth`.
inline double nearestLevel(const GridAxes& g, double depth) {
    double best = g.z[0];
    for (double z : g.z)
        if (std::fabs(z - depth) < std::fabs(best - depth)) best = z;
    return best;
}

/// Electrodes on an nx x ny grid `spacing` apart from (0, 0) (electrode i ny + j at (i, j) spacings)
/// with dipole-dipole data along every row and column, both ways: every dipole of neighbours
/// against the later dipoles of its line, n = 1 .. maxN, and against the earlier ones.
inline Survey addGridDipoles(const GridAxes& g, JobFile& job, int nx, int ny, double spacing, int maxN) {
    Survey s;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            s.at.push_back({spacing * i, spacing * j, 0.0});
            job.electrodes.push_back(electrodeAt(g, spacing * i, spacing * j, 0.0));
        }
    auto line = [&](const std::vector<std::int32_t>& e) {
        const int n = static_cast<int>(e.size());
        for (int i = 0; i + 1 < n; ++i) {
            JobSource forward, backward;
            forward.a = e[static_cast<std::size_t>(i)];
            forward.b = e[static_cast<std::size_t>(i + 1)];
            backward.a = forward.b;
            backward.b = forward.a;
            for (int k = 1; k <= maxN; ++k) {
                if (i + 2 + k < n) forward.data.push_back(datum(e[static_cast<std::size_t>(i + 1 + k)], e[static_cast<std::size_t>(i + 2 + k)]));
                if (i - k - 1 >= 0) backward.data.push_back(datum(e[static_cast<std::size_t>(i - k)], e[static_cast<std::size_t>(i - k - 1)]));
            }
            if (!forward.data.empty()) job.sources.push_back(forward);
            if (!backward.data.empty()) job.sources.push_back(backward);
        }
    };
    for (int j = 0; j < ny; ++j) {
        std::vector<std::int32_t> row;
        for (int i = 0; i < nx; ++i) row.push_back(i * ny + j);
        line(row);
    }
    for (int i = 0; i < nx; ++i) {
        std::vector<std::int32_t> column;
        for (int j = 0; j < ny; ++j) column.push_back(i * ny + j);
        line(column);
    }
    return s;
}

/// Wenner, dipole-dipole and pole-dipole arrays of the line, as one source per datum; with
/// `polePole` also pole-pole data (whose one term makes their tolerance the tightest).
inline Survey addLine(const GridAxes& g, JobFile& job, double x0 = 0.0, double y = 0.0,
                      bool polePole = false) {
    Survey s;
    for (int e = 0; e < kLineElectrodes; ++e) {
        s.at.push_back({x0 + kSpacing * e, y, 0.0});
        job.electrodes.push_back(electrodeAt(g, x0 + kSpacing * e, y, 0.0));
    }
    auto add = [&](int a, int b, int m, int n) {
        for (int v : {a, b, m, n})
            if (v >= kLineElectrodes) return;
        JobSource src;
        src.a = a;
        src.b = b;
        src.data = {datum(m, n)};
        job.sources.push_back(src);
    };
    for (int i = 0; i < kLineElectrodes; ++i) {
        for (int n = 1; n <= 3; ++n)
            add(i, i + 3 * n, i + n, i + 2 * n);
        for (int n = 1; n <= 4; ++n)
            add(i, i + 1, i + 1 + n, i + 2 + n);
        for (int n = 1; n <= 4; ++n)
            add(i, -1, i + n, i + n + 1);
        if (polePole)
            for (int n = 1; n <= 3; ++n)
                add(i, -1, i + n, -1);
    }
    return s;
}

/// Potential of a unit current in a uniform half-space, of source and receiver points.
inline auto halfSpace(double rho) {
    return [rho](const Point& a, const Point& b) { return halfSpacePotential(rho, a, b); };
}

/// Current and potential electrodes in a borehole (x = 8, depths 1 .. 5) and on the ground (x = 2,
/// 6, 10, 14) in a 50 ohm m ground, pole-pole data from every borehole electrode:
/// V = rho/(4 pi)(1/r + 1/r').
inline JobFile buriedJob(const GridAxes& g, bool secondary, Survey& s) {
    JobFile job = gridJob(g, uniform(50.0), secondary, true, secondary ? 0 : 2);
    for (int e = 0; e < 5; ++e) {
        s.at.push_back({8.0, 0.0, 1.0 + e});
        job.electrodes.push_back(electrodeAt(g, 8.0, 0.0, 1.0 + e));
    }
    for (int e = 0; e < 4; ++e) {
        s.at.push_back({2.0 + 4.0 * e, 0.0, 0.0});
        job.electrodes.push_back(electrodeAt(g, 2.0 + 4.0 * e, 0.0, 0.0));
    }
    for (int a = 0; a < 5; ++a)
        for (int m = 0; m < 9; ++m) {
            if (m == a) continue;
            JobSource src;
            src.a = a;
            src.data = {datum(m, -1)};
            job.sources.push_back(src);
        }
    return job;
}

struct Errors {
    double rms = 0.0, max = 0.0;
};

// Relative errors of the responses (and so of the apparent resistivities) against `potential`.
template <class Potential>
Errors errorsOf(const std::vector<double>& got, const JobFile& job, const Survey& s, const Potential& potential) {
    Errors e;
    std::size_t n = 0;
    for (const JobSource& src : job.sources)
        for (const JobDatum& d : src.data) {
            const double want = fourPoint(potential, s.at, src.a, src.b, d.m, d.n);
            const double r = got.at(n++) / want - 1.0;
            e.rms += r * r;
            e.max = std::max(e.max, std::fabs(r));
        }
    e.rms = std::sqrt(e.rms / static_cast<double>(n));
    return e;
}

// Potential at p of a unit current at s on the ground across a vertical contact at x = xc between
// rho1 (x < xc) and rho2: in the source's medium rho/(2 pi) (1/r + k/r'), r' from the source's image
// in the contact, k = (rho' - rho)/(rho' + rho); beyond it rho/(2 pi) (1 + k)/r. A source on the
// contact sees 2 rho1 rho2/(rho1 + rho2) everywhere.
inline double contactPotential(double rho1, double rho2, double xc, const Point& s, const Point& p) {
    const double r = distance(s, p);
    if (s.x == xc) return 2.0 * rho1 * rho2 / (rho1 + rho2) / (2.0 * std::numbers::pi * r);
    const bool left = s.x < xc;
    const double own = left ? rho1 : rho2, other = left ? rho2 : rho1;
    const double k = (other - own) / (other + own);
    const bool sameSide = left ? p.x <= xc : p.x >= xc;
    if (!sameSide) return own * (1.0 + k) / (2.0 * std::numbers::pi * r);
    const Point image{2.0 * xc - s.x, s.y, s.depth};
    return own / (2.0 * std::numbers::pi) * (1.0 / r + k / distance(image, p));
}

} // namespace qv::test
