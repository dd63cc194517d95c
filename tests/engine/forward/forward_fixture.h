#pragma once

// Small finite-element systems for the forward solver tests.

#include "engine/frame/hex_grid.h"
#include "engine/forward/band_solver.h"
#include "tests/engine/frame/grid_fixture.h"

#include <cmath>
#include <vector>

namespace qv::engine::test {

/// Node coordinate along an axis of n nodes with `pad` padding cells on each side that grow by
/// `growth` (1 = a regular grid).
inline double paddedCoordinate(int i, int n, int pad, double growth) {
    double x = 0;
    for (int t = 1; t <= i; ++t) {
        const int out = std::max(pad - t + 1, t - (n - 1 - pad));
        x += out > 0 ? std::pow(growth, out) : 1.0;
    }
    return x;
}

/// A grid with element matrices, a model with a conductive block, and the solver fields that the
/// job reader would set.
inline EngineState forwardGrid(int nx, int ny, int nz, bool iterative, double growth = 1.0) {
    EngineState s = makeGrid(nx, ny, nz, [&](int i, int j, int k) {
        return std::array<double, 3>{paddedCoordinate(i, nx, 2, growth), paddedCoordinate(j, ny, 2, growth),
                                     paddedCoordinate(k, nz + 2, 2, growth)};
    });
    s.IterativeSolver = iterative;
    s.JobMode = 1; // an inversion pass: no progress lines without ShowProgress
    s.SourceCentre = {paddedCoordinate(nx / 2, nx, 2, growth), paddedCoordinate(ny / 2, ny, 2, growth), 0.0};
    auto& rho = s.EngineModels[0];
    for (std::size_t i = 0; i < rho.size(); ++i)
        for (std::size_t j = 0; j < rho[i].size(); ++j)
            for (std::size_t k = 0; k < rho[i][j].size(); ++k) rho[i][j][k] = (i + j + k) % 3 == 0 ? 10.0 : 100.0;
    BuildElementMatrices(s);
    s.HalfBandwidth = s.GridBandwidth;
    s.RowWidth = s.HalfBandwidth + 1;
    s.LastNode = s.NodeCount - 1;
    const int r = s.HalfBandwidth % 16;
    s.SweepVariant = r == 0 ? 0 : (r < 4 ? 3 : (r % 4 == 0 ? 1 : 2));
    s.SolveWorkspaces.resize(8);
    return s;
}

inline BandMatrix bandOf(EngineState& s) {
    return BandMatrix{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant};
}

/// Dense double copy of an unfactorised band matrix.
inline std::vector<std::vector<double>> denseFromBand(const EngineState& s) {
    const std::int64_t n = s.NodeCount, w = s.HalfBandwidth;
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = std::max<std::int64_t>(0, j - w); i <= j; ++i) A[i][j] = A[j][i] = s.SystemMatrix[j * (w + 1) + w - (j - i)];
    return A;
}

/// Gaussian elimination with partial pivoting, in double.
inline std::vector<double> denseSolve(std::vector<std::vector<double>> A, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = A[r][c] / A[c][c];
            if (f == 0.0) continue;
            for (std::size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t c = n; c-- > 0;) {
        for (std::size_t k = c + 1; k < n; ++k) b[c] -= A[c][k] * b[k];
        b[c] /= A[c][c];
    }
    return b;
}

/// Unit currents in and out at two surface nodes (a dipole source), as float32.
inline fparoffloatM dipole(const EngineState& s) {
    fparoffloatM b(static_cast<std::size_t>(s.NodeCount), 0.0f);
    b[s.NodeGrid[s.NodeCountX / 2][s.NodeCountY / 2][0].node] = 1.0f;
    b[s.NodeGrid[s.NodeCountX / 2 + 1][s.NodeCountY / 2][0].node] = -1.0f;
    return b;
}

} // namespace qv::engine::test
