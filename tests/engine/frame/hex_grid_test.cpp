// Guards the element matrices (the trilinear Laplace pattern, zero row sums, invariance under
// moves of the element, air elements, the outer face terms and a corner on the source centre),
// the band width and stencil of the global system, cell lookup, and node-number-to-grid mapping.
#include "engine/frame/hex_grid.h"

#include "engine/frame/worker_pool.h"
#include "grid_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::engine {
namespace {

using test::makeGrid;
using test::Numbering;
using test::unitSpacing;

const element& elementAt(const EngineState& s, int i, int j, int k) {
    return s.GridElements[static_cast<std::size_t>(ElementIndexOf(s, i, j, k))];
}

// Number of local coordinates in which corners a and b differ: 1 edge, 2 face diagonal, 3 body.
int separation(int a, int b) {
    int d = 0;
    for (int r = 0; r < 3; ++r) d += kCornerSigns[a][r] != kCornerSigns[b][r];
    return d;
}

TEST(HexGrid, UnitCubeHasTheTrilinearLaplaceMatrix) {
    WorkerPool pool(3);
    EngineState s = makeGrid(4, 4, 4, unitSpacing);
    s.Pool = &pool;
    BuildElementMatrices(s);
    const element& e = elementAt(s, 1, 1, 1); // away from the sides and the bottom
    EXPECT_DOUBLE_EQ(e.Size, 16.0);
    const double want[4] = {1.0 / 3.0 + 1e-8, 0.0, -1.0 / 12.0, -1.0 / 12.0};
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) EXPECT_NEAR(e.Matrix[a * 8 + b], want[separation(a, b)], 2e-7) << a << "," << b;
}

// A sheared, stretched element: rows sum to the diagonal shift only, and moving or rotating the
// grid leaves the matrix unchanged.
std::array<double, 3> sheared(int i, int j, int k) {
    return {2.0 * i + 0.3 * j + 0.1 * k, 1.5 * j + 0.2 * k, 0.7 * k + 0.05 * i};
}

TEST(HexGrid, RowSumsVanishAndMatricesAreInvariantUnderMoves) {
    EngineState base = makeGrid(4, 4, 4, sheared);
    BuildElementMatrices(base);
    const element& e = elementAt(base, 1, 1, 1);
    for (int a = 0; a < 8; ++a) {
        double sum = 0;
        for (int b = 0; b < 8; ++b) sum += e.Matrix[a * 8 + b];
        EXPECT_NEAR(sum, 1e-8, 1e-6) << a;
    }
    const double c = std::cos(0.7), sn = std::sin(0.7);
    const double c2 = std::cos(0.3), s2 = std::sin(0.3);
    EngineState moved = makeGrid(4, 4, 4, [&](int i, int j, int k) {
        auto p = sheared(i, j, k);
        // rotate about the vertical, then about the x axis, then translate
        const double x = c * p[0] - sn * p[1], y = sn * p[0] + c * p[1];
        const double y2 = c2 * y - s2 * p[2], z2 = s2 * y + c2 * p[2];
        return std::array<double, 3>{x + 123.0, y2 - 45.0, z2 + 6.0};
    });
    BuildElementMatrices(moved);
    const element& m = elementAt(moved, 1, 1, 1);
    EXPECT_NEAR(m.Size, e.Size, 1e-9 * e.Size);
    for (int q = 0; q < 64; ++q) EXPECT_NEAR(m.Matrix[q], e.Matrix[q], 1e-6) << q;
}

TEST(HexGrid, BandWidthAndStencilOfTheRegularNumbering) {
    const int nx = 3, ny = 4, nz = 5;
    EngineState direct = makeGrid(nx, ny, nz, unitSpacing);
    BuildElementMatrices(direct);
    EXPECT_EQ(direct.GridBandwidth, ny * nz + nz + 1);
    EXPECT_EQ(direct.NodeCount, nx * ny * nz);
    EXPECT_EQ(direct.ElementCount, (nx - 1) * (ny - 1) * (nz - 1));

    EngineState iter = makeGrid(nx, ny, nz, unitSpacing);
    iter.IterativeSolver = true;
    BuildElementMatrices(iter);
    EXPECT_EQ(iter.GridBandwidth, 26);
    ASSERT_EQ(iter.StencilOffsets.size(), 27u);
    EXPECT_EQ(iter.DiagonalOffsetIndex, 13);
    arofintM want;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            for (int dk = -1; dk <= 1; ++dk) want.push_back(di * ny * nz + dj * nz + dk);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(iter.StencilOffsets, want);
    EXPECT_EQ(iter.StencilSpan, 2 * (ny * nz + nz + 1));
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(iter.StencilOffsets[iter.CornerOffsetIndex[a][b]], iter.CornerOffsets[a][b]);
}

TEST(HexGrid, NodeGridIndexForEveryAxisOrder) {
    for (Numbering order : {Numbering::DepthFastest, Numbering::XFastest, Numbering::YFastest}) {
        EngineState s = makeGrid(3, 4, 5, unitSpacing, order);
        BuildElementMatrices(s);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 5; ++k) {
                    const GridIndex g = NodeGridIndex(s, s.NodeGrid[i][j][k].node);
                    EXPECT_EQ(g, (GridIndex{i, j, k})) << static_cast<int>(order);
                }
    }
}

TEST(HexGrid, AirElementsGetZeroMatricesFromTheDepthsAsSent) {
    EngineState s = makeGrid(3, 3, 3, unitSpacing);
    // Column (0, 0): its top nodes were stacked in the job (equal depths as sent) and spread later.
    for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj) s.EngineNodeDepths[s.NodeGrid[di][dj][1].node] = s.EngineNodeDepths[s.NodeGrid[di][dj][0].node];
    BuildElementMatrices(s);
    const element& air = elementAt(s, 0, 0, 0);
    EXPECT_EQ(air.Size, 0.0);
    ASSERT_EQ(air.Matrix.size(), 64u);
    for (float v : air.Matrix) EXPECT_EQ(v, 0.0f);
    EXPECT_GT(elementAt(s, 0, 0, 1).Size, 0.0);
    EXPECT_GT(elementAt(s, 1, 0, 0).Size, 0.0);
}

TEST(HexGrid, CellsOfPaddingAndDeepElementsAreTheEdgeCells) {
    EngineState s = makeGrid(6, 6, 5, unitSpacing);
    s.CellOffsetXY = 1;
    s.EngineModels[0].assign(3, ararofdoubleM(2, arofdoubleM(2, 10.0)));
    BuildElementMatrices(s);
    EXPECT_EQ(elementAt(s, 0, 0, 0).Cell, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(elementAt(s, 2, 2, 1).Cell, (std::array<std::int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(elementAt(s, 4, 4, 3).Cell, (std::array<std::int32_t, 3>{2, 1, 1}));
    EXPECT_EQ(elementAt(s, 4, 4, 3).Position, (std::array<std::int32_t, 3>{4, 4, 3}));
}

// Hand computation of the face term of one face (corners in cyclic order) for a unit square face.
void addFace(double K[8][8], const EngineState& s, const int c[4]) {
    const double m = 1.0 * 0.007957743744099332; // two triangles of area 1/2
    auto P = [&](int a) {
        return std::array<double, 3>{double(kCornerOffsets[a][0]), double(kCornerOffsets[a][1]), double(kCornerOffsets[a][2])};
    };
    const auto a = P(c[0]), b = P(c[1]), cc = P(c[2]);
    std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double w[4];
    for (int q = 0; q < 4; ++q) {
        const auto p = P(c[q]);
        double r[3], r2 = 0, dn = 0;
        for (int t = 0; t < 3; ++t) {
            r[t] = p[t] - s.SourceCentre[t];
            r2 += r[t] * r[t];
            dn += r[t] * n[t];
        }
        w[q] = r2 > 0 ? std::fabs(dn) * m / r2 : 0.0;
    }
    for (int p = 0; p < 4; ++p) {
        double others = 0;
        for (int q = 0; q < 4; ++q) others += q == p ? 0 : w[q];
        K[c[p]][c[p]] += 9 * w[p] + 2 * others;
        for (int q = p + 1; q < 4; ++q) {
            const double rest = w[0] + w[1] + w[2] + w[3] - w[p] - w[q];
            const double add = 2 * w[p] + 2 * w[q] + 0.5 * rest;
            K[c[p]][c[q]] += add;
            K[c[q]][c[p]] += add;
        }
    }
}

TEST(HexGrid, OneElementGridGetsThreeFaceTerms) {
    for (const std::array<double, 3> centre : {std::array<double, 3>{0.4, 0.3, -2.0}, std::array<double, 3>{0.0, 0.0, 0.0}}) {
        EngineState s = makeGrid(2, 2, 2, unitSpacing);
        s.SourceCentre = centre; // the second one sits on corner 0, which lies on two outer faces
        BuildElementMatrices(s);
        double K[8][8];
        const double lap[4] = {1.0 / 3.0 + 1e-8, 0.0, -1.0 / 12.0, -1.0 / 12.0};
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) K[a][b] = lap[separation(a, b)];
        const int xFace[4] = {1, 5, 4, 0}, yFace[4] = {3, 2, 1, 0}, bottom[4] = {2, 6, 5, 1};
        for (const int* f : {xFace, yFace, bottom}) addFace(K, s, f);
        const element& e = s.GridElements[0];
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) {
                ASSERT_TRUE(std::isfinite(e.Matrix[a * 8 + b]));
                EXPECT_NEAR(e.Matrix[a * 8 + b], K[a][b], 2e-7) << a << "," << b;
            }
    }
}

TEST(HexGrid, InversionsOfRegularAndSingularJacobians) {
    const Matrix3 J{{{2, 1, 0}, {0, 3, 1}, {1, 0, 4}}};
    Matrix3 inv;
    double det = 0;
    ASSERT_TRUE(InvertJacobian(J, inv, det));
    EXPECT_DOUBLE_EQ(det, 25.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int t = 0; t < 3; ++t) v += J[r][t] * inv[t][c];
            EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-14);
        }
    Matrix3 pinv;
    PseudoInvertJacobian(J, pinv, det);
    EXPECT_NEAR(det, 25.0, 1e-12);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pinv[r][c], inv[r][c], 1e-13);
    // A flat element: the third row vanishes; the pseudo-inverse keeps the other two directions.
    const Matrix3 flat{{{2, 0, 0}, {0, 4, 0}, {0, 0, 0}}};
    EXPECT_FALSE(InvertJacobian(flat, inv, det));
    PseudoInvertJacobian(flat, pinv, det);
    EXPECT_NEAR(det, 8.0, 1e-12);
    EXPECT_NEAR(pinv[0][0], 0.5, 1e-14);
    EXPECT_NEAR(pinv[1][1], 0.25, 1e-14);
    EXPECT_NEAR(pinv[2][2], 0.0, 1e-14);
}

} // namespace
} // namespace qv::engine
