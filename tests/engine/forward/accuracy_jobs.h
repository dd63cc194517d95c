#pragma once

// The surveys of the forward accuracy tests: a line of ten electrodes 2 m apart with Wenner,
// dipole-dipole, pole-dipole and pole-pole data, and a borehole with ground electrodes, on tensor
// grids around them; shared by the tests through the engine process and in this process.

#include "tests/support/forward_jobs.h"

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

} // namespace qv::test
