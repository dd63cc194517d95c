#include "mesh/xy_padding.h"

#include "common/no_value.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_helpers.h"
#include "mesh/survey_analysis.h"
#include "mesh/z_levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

void SearchPaddingStep(double& cell, std::int32_t count, double& growth, double offset, double target) {
    const double base = cell;
    if (!searchPaddingTrials(base, count, offset, target, cell, growth)) {
        growth = 1.25;
        // The padding must still reach the target: a current electrode left out of a mesh made for
        // M and N alone lies there, and outside the mesh it could not carry its current.
        const double reach = PaddingExtent(count, growth, 1.0);
        cell = reach > 0.0 ? std::max(2.0 * base, (target - offset) / reach) : 2.0 * base;
    }
}

namespace {

double norm(const complex& p) { return std::hypot(p.re, p.im); }
complex sub(const complex& a, const complex& b) { return {a.re - b.re, a.im - b.im}; }

/// Statistics of one side of the grid: mean edge-line position, first padding cell (the edge
/// spacing before the search) and growth, mean outward unit direction.
struct Side {
    double line = 0.0;
    double cell = 0.0;
    double growth = 0.0;
    complex direction;
};

} // namespace

ararofcomplexM PadXYGrid(const MeshState& mesh, std::int32_t n, const ararofcomplexM& grid) {
    if (grid.size() < 2 || grid[0].size() < 2)
        throw MeshError("The XY mesh needs at least two node lines in each direction.");
    const int I = static_cast<int>(grid.size()) - 1;
    const int J = static_cast<int>(grid[0].size()) - 1;
    for (const auto& row : grid)
        if (static_cast<int>(row.size()) != J + 1)
            throw MeshError("The XY mesh is not a complete grid of nodes.");

    for (const auto& row : grid)
        for (const complex& p : row)
            if (!std::isfinite(p.re) || !std::isfinite(p.im))
                throw MeshError("The XY mesh holds a node that is not a number.");
    const auto frame = meshFrameIndices(mesh.MeshAxisAngle1, mesh.MeshAxisAngle2);
    int a1 = frame[0];
    int a2 = frame[1];
    ararofcomplexM W(I + 1, arofcomplexM(J + 1));
    auto toFrame = [&] {
        const double t1 = a1 / 10.0 * std::numbers::pi / 180.0;
        const double t2 = a2 / 10.0 * std::numbers::pi / 180.0;
        for (int i = 0; i <= I; ++i)
            for (int j = 0; j <= J; ++j) {
                const complex& p = grid[i][j];
                W[i][j] = {p.re * std::cos(t1) + p.im * std::sin(t1), -p.re * std::sin(t2) + p.im * std::cos(t2)};
            }
    };
    toFrame();
    {
        const complex O = W[0][0], Ei = W[I][0], Ej = W[0][J];
        // The first index runs more along im than along re: turn the frame by 90 degrees.
        if (std::fabs(Ej.im - O.im) * std::fabs(Ei.re - O.re) < std::fabs(Ej.re - O.re) * std::fabs(Ei.im - O.im)) {
            a1 += 900;
            a2 += 900;
            toFrame();
        }
    }
    const double sRe = W[I][0].re >= W[0][0].re ? 1.0 : -1.0;
    const double sIm = W[0][J].im >= W[0][0].im ? 1.0 : -1.0;
    for (auto& row : W)
        for (complex& p : row) {
            p.re *= sRe;
            p.im *= sIm;
        }

    // Edge statistics, each a robust mean over the nodes of one edge line.
    auto sideStats = [&](bool alongI, int edge, int inner, int opposite) {
        const int m = alongI ? J : I;
        arofdoubleM line, spacing, dre, dim;
        for (int t = 0; t <= m; ++t) {
            const complex& e = alongI ? W[edge][t] : W[t][edge];
            const complex& next = alongI ? W[inner][t] : W[t][inner];
            const complex& far = alongI ? W[opposite][t] : W[t][opposite];
            line.push_back(alongI ? e.re : e.im);
            spacing.push_back(norm(sub(e, next)));
            const complex d = sub(e, far);
            const double length = norm(d);
            dre.push_back(d.re / length);
            dim.push_back(d.im / length);
        }
        Side s;
        s.line = RobustMean(line);
        s.cell = RobustMean(spacing);
        s.direction = {RobustMean(dre), RobustMean(dim)};
        return s;
    };
    Side lowI = sideStats(true, 0, 1, I);
    Side highI = sideStats(true, I, I - 1, 0);
    Side lowJ = sideStats(false, 0, 1, J);
    Side highJ = sideStats(false, J, J - 1, 0);
    // Coinciding edge lines give no spacing and no outward direction to grow the padding along.
    for (const Side* s : {&lowI, &highI, &lowJ, &highJ})
        if (!(s->cell > 0.0) || !std::isfinite(s->cell) || !std::isfinite(s->line) ||
            !std::isfinite(s->direction.re) || !std::isfinite(s->direction.im))
            throw MeshError("The XY mesh has node lines that coincide: it cannot be padded.");

    // Only Standard (0) and Double (1) exist; anything else is taken as Standard.
    const double target = (mesh.ExtendedMeshSize == 1 ? 4.0 : 3.0) * mesh.PaddingBase;
    for (Side* s : {&lowI, &highI, &lowJ, &highJ})
        SearchPaddingStep(s->cell, n, s->growth, 0.0, target);

    // Back to survey coordinates with the final angles (including a turn of the frame).
    const double t1 = a1 / 10.0 * std::numbers::pi / 180.0;
    const double t2 = a2 / 10.0 * std::numbers::pi / 180.0;
    const ararofdoubleM Q = PseudoInverse({{std::cos(t1), std::sin(t1)}, {-std::sin(t2), std::cos(t2)}});

    const int size1 = I + 2 * n + 1;
    const int size2 = J + 2 * n + 1;
    ararofcomplexM padded(size1, arofcomplexM(size2));
    for (int i2 = 0; i2 < size1; ++i2)
        for (int j2 = 0; j2 < size2; ++j2) {
            const int a = i2 - n;
            const int b = j2 - n;
            complex P;
            if (a >= 0 && a <= I && b >= 0 && b <= J) {
                P = W[a][b];
            } else {
                const complex E = W[std::min(std::max(a, 0), I)][std::min(std::max(b, 0), J)];
                P = {NoValue, NoValue};
                if (a < 0 || a > I) {
                    const Side& s = a < 0 ? lowI : highI;
                    const int di = a < 0 ? -a : a - I;
                    const double e = PaddingExtent(di, s.growth, s.cell);
                    P.re = (E.re + e * s.direction.re) * (n - di) / n + (s.line + e * s.direction.re) * di / n;
                    P.im = E.im + e * s.direction.im;
                }
                if (b < 0 || b > J) {
                    const Side& s = b < 0 ? lowJ : highJ;
                    const int dj = b < 0 ? -b : b - J;
                    const double e = PaddingExtent(dj, s.growth, s.cell);
                    const complex from = isNoValue(P.re) ? E : P;
                    P.re = from.re + e * s.direction.re;
                    P.im = (from.im + e * s.direction.im) * (n - dj) / n + (s.line + e * s.direction.im) * dj / n;
                }
            }
            P.re *= sRe;
            P.im *= sIm;
            padded[i2][j2] = {Q[0][0] * P.re + Q[0][1] * P.im, Q[1][0] * P.re + Q[1][1] * P.im};
        }
    return padded;
}

} // namespace qv
