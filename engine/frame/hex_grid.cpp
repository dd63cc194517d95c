/*
 * Turns the node grid into element matrices and the numbering data of the global system.
 * BuildElementMatrices drives the work: it stores the grid counts, derives the band width or
 * stencil from element 0, then has ElementMatrixTask compute each element, on the worker pool when
 * there is one. ComputeElementMatrix combines a precomputed gradient table with the element's own
 * inverse Jacobian and adds the outer face terms. The tasks share the engine state but write only
 * their own element, so the model, cell offset, source centre and depths as sent must be in place
 * before they start.
 */
#include "engine/frame/hex_grid.h"

#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace qv::engine {

namespace {

using Matrix8 = std::array<std::array<double, 8>, 8>;

constexpr double kFaceFactor = 0.007957743744099332; // 1 / 125.66376

double dot(const Point3& a, const Point3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Point3 minus(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point3 cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double sarrus(const Matrix3& J) {
    return J[0][0] * J[1][1] * J[2][2] + J[0][1] * J[1][2] * J[2][0] + J[0][2] * J[1][0] * J[2][1] -
           J[0][2] * J[1][1] * J[2][0] - J[0][0] * J[1][2] * J[2][1] - J[0][1] * J[1][0] * J[2][2];
}

// The mixed condition dphi/dn + (cos theta / r) phi = 0 on one outer face (corners a, b, c, d in
// cyclic order), with r and theta measured from the centre of the current electrodes.
void addMixedFaceTerm(Matrix8& K, const std::array<Point3, 8>& P, const Point3& centre, int a, int b,
                      int c, int d) {
    const double m =
        (std::fabs(TriangleArea(P[a], P[b], P[c])) + std::fabs(TriangleArea(P[c], P[d], P[a]))) * kFaceFactor;
    if (m == 0.0) return;
    // The normal comes from corners a, b and c alone, so a warped face takes that of its first
    // triangle. Its sign does not matter, because only |r . n| is used below.
    Point3 n = cross(minus(P[b], P[a]), minus(P[c], P[a]));
    const double len = std::sqrt(dot(n, n));
    // The quad can have area through its second triangle while a, b, c lie on one line; there is
    // then no normal to scale.
    if (!(len > 0.0)) return;
    for (double& v : n) v /= len;
    const int corner[4] = {a, b, c, d};
    double w[4];
    for (int q = 0; q < 4; ++q) {
        const Point3 r = minus(P[corner[q]], centre);
        // r is not normalised, so |r . n| / r2 already equals cos theta / |r|. With r = (3, 0, 4)
        // and n = (0, 0, 1) that is 4 / 25 = 0.16, the same as 0.8 / 5.
        const double r2 = dot(r, r);
        // A corner on the source centre has no direction to it; its term vanishes with the
        // numerator, so it is taken as 0 rather than divided by zero.
        w[q] = r2 > 0.0 ? std::fabs(dot(r, n)) * m / r2 : 0.0;
    }
    const double total = w[0] + w[1] + w[2] + w[3];
    for (int p = 0; p < 4; ++p) {
        const int cp = corner[p];
        // With four equal weights w, a diagonal entry gains 9w + 6w = 15w and an off-diagonal one
        // 2w + 2w + w = 5w.
        K[cp][cp] += 9.0 * w[p] + 2.0 * (total - w[p]);
        for (int q = p + 1; q < 4; ++q) {
            const int cq = corner[q];
            const double others = total - w[p] - w[q];
            // The corner lists are not ascending (7, 6, 2, 3 for example), so min and max steer
            // each term into the upper triangle. The callers mirror that half over the lower one,
            // and a term written below the diagonal would be lost.
            K[std::min(cp, cq)][std::max(cp, cq)] += 2.0 * w[p] + 2.0 * w[q] + 0.5 * others;
        }
    }
}

// Adds the terms of each boundary face the element touches, so an element at a bottom corner of
// the grid collects three. There is no test for k = 0: the top face gets no term.
void addOuterFaceTerms(const EngineState& s, Matrix8& K, const std::array<Point3, 8>& P, std::int32_t i,
                       std::int32_t j, std::int32_t k) {
    const Point3 centre{s.SourceCentre[0], s.SourceCentre[1], s.SourceCentre[2]};
    if (i == 0)
        addMixedFaceTerm(K, P, centre, 1, 5, 4, 0);
    else if (i == s.NodeCountX - 2)
        addMixedFaceTerm(K, P, centre, 7, 6, 2, 3);
    if (j == 0)
        addMixedFaceTerm(K, P, centre, 3, 2, 1, 0);
    else if (j == s.NodeCountY - 2)
        addMixedFaceTerm(K, P, centre, 5, 6, 7, 4);
    if (k == s.NodeCountZ - 2) addMixedFaceTerm(K, P, centre, 2, 6, 5, 1);
}

// A size of 0 yields index 0, not -1, so a caller must test for an empty array before using the
// result.
std::int32_t clampIndex(std::int32_t v, std::size_t size) {
    return std::max(0, std::min(v, static_cast<std::int32_t>(size) - 1));
}

// One-sided Jacobi rotations: A V = U diag(w), so J = U diag(w) V^T.
void singularValues(const Matrix3& J, Matrix3& U, std::array<double, 3>& w, Matrix3& V) {
    // U starts as J, and its columns are rotated in pairs until they are orthogonal; V collects
    // the same rotations.
    U = J;
    V = Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                double alpha = 0, beta = 0, gamma = 0;
                for (int r = 0; r < 3; ++r) {
                    alpha += U[r][p] * U[r][p];
                    beta += U[r][q] * U[r][q];
                    gamma += U[r][p] * U[r][q];
                }
                // A column of zeros gives gamma = 0 and is skipped here, which keeps the divisions
                // below away from a zero product alpha * beta.
                if (gamma == 0.0 || std::fabs(gamma) <= 1e-300 + 1e-15 * std::sqrt(alpha * beta)) continue;
                off = std::max(off, std::fabs(gamma) / std::sqrt(alpha * beta));
                const double zeta = (beta - alpha) / (2.0 * gamma);
                // The smaller root of t^2 + 2 zeta t - 1 = 0 makes the two columns orthogonal with
                // a turn of at most 45 degrees. Columns of equal length have zeta = 0, which must
                // count as positive: t is then 1 and c = sn = 0.7071.
                const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double sn = c * t;
                for (int r = 0; r < 3; ++r) {
                    const double up = U[r][p], uq = U[r][q];
                    U[r][p] = c * up - sn * uq;
                    U[r][q] = sn * up + c * uq;
                    const double vp = V[r][p], vq = V[r][q];
                    V[r][p] = c * vp - sn * vq;
                    V[r][q] = sn * vp + c * vq;
                }
            }
        }
        // off holds the largest cosine between two columns met in this sweep, before their
        // rotation. It stays 0 when every pair was skipped, which ends the loop.
        if (off < 1e-15) break;
    }
    for (int c = 0; c < 3; ++c) {
        // The length of a rotated column is its singular value. The values come out unsorted, and
        // a zero column stays zero in U instead of becoming a unit vector.
        w[c] = std::sqrt(U[0][c] * U[0][c] + U[1][c] * U[1][c] + U[2][c] * U[2][c]);
        for (int r = 0; r < 3; ++r) U[r][c] = w[c] > 0.0 ? U[r][c] / w[c] : 0.0;
    }
}

// T[a][b][r][q] = sum over the 4x4x4 Gauss points of w dN_a/dlocal_r dN_b/dlocal_q.
using GradientTable = std::array<std::array<std::array<std::array<double, 3>, 3>, 8>, 8>;

GradientTable computeReferenceGradientProducts() {
    GradientTable T{};
    for (int gx = 0; gx < 4; ++gx) {
        // Maps the rule from [0, 1] to the local range [-1, 1]: 0.0694318 becomes -0.8611364. The
        // weights are not doubled to match and sum to 1 per axis, so the table holds averages over
        // the element; the volume enters later through Size.
        const double xi = 2.0 * kGaussPoints[gx] - 1.0;
        for (int gy = 0; gy < 4; ++gy) {
            const double eta = 2.0 * kGaussPoints[gy] - 1.0;
            for (int gz = 0; gz < 4; ++gz) {
                const double zeta = 2.0 * kGaussPoints[gz] - 1.0;
                const double weight = kGaussWeights[gx] * kGaussWeights[gy] * kGaussWeights[gz];
                std::array<Point3, 8> d;
                for (int a = 0; a < 8; ++a) d[a] = ShapeDerivatives(a, xi, eta, zeta);
                for (int a = 0; a < 8; ++a)
                    for (int b = 0; b < 8; ++b)
                        for (int r = 0; r < 3; ++r)
                            for (int q = 0; q < 3; ++q) T[a][b][r][q] += weight * d[a][r] * d[b][q];
            }
        }
    }
    return T;
}

const GradientTable& referenceGradientProducts() {
    // Built on the first call. Initialisation of a function-local static is thread-safe, so
    // parallel element tasks may arrive here together.
    static const GradientTable table = computeReferenceGradientProducts();
    return table;
}

} // namespace

double TriangleArea(const Point3& p, const Point3& q, const Point3& r) {
    const double a = std::sqrt(dot(minus(p, q), minus(p, q)));
    const double b = std::sqrt(dot(minus(p, r), minus(p, r)));
    const double c = std::sqrt(dot(minus(q, r), minus(q, r)));
    const double s = (a + b + c) * 0.5;
    // Rounding can make the product of a flat triangle slightly negative.
    return std::sqrt(std::max(0.0, s * (s - a) * (s - c) * (s - b)));
}

void AppendUniqueInt(arofintM& list, std::int32_t v) {
    if (IndexOfInt(list, v) < 0) list.push_back(v);
}

std::int32_t IndexOfInt(const arofintM& list, std::int32_t v) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == v) return static_cast<std::int32_t>(i);
    return -1;
}

void SortIntsAscending(arofintM& list) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i - 1] > list[i]) {
                std::swap(list[i - 1], list[i]);
                exchanged = true;
            }
        }
    }
}

// det is set before the elimination and so is valid even when the result is false, whereas inverse
// is written only on success.
bool InvertJacobian(const Matrix3& J, Matrix3& inverse, double& det) {
    det = sarrus(J);
    Matrix3 a = J;
    int ipiv[3] = {0, 0, 0}, indxr[3] = {0, 0, 0}, indxc[3] = {0, 0, 0};
    for (int step = 0; step < 3; ++step) {
        double big = 0.0;
        int irow = 0, icol = 0;
        for (int r = 0; r < 3; ++r) {
            if (ipiv[r] == 1) continue;
            for (int c = 0; c < 3; ++c) {
                if (ipiv[c] == 0 && std::fabs(a[r][c]) >= big) { // later equal candidates win
                    big = std::fabs(a[r][c]);
                    irow = r;
                    icol = c;
                }
            }
        }
        if (++ipiv[icol] > 1) return false;
        // Moving the pivot row onto the diagonal permutes the rows of J, which shows up as
        // permuted columns in the inverse. indxr and indxc record each exchange for the undo
        // below.
        if (irow != icol) std::swap(a[irow], a[icol]);
        indxr[step] = irow;
        indxc[step] = icol;
        if (a[icol][icol] == 0.0) return false;
        const double pivinv = 1.0 / a[icol][icol];
        // Writing 1 over the pivot before scaling, and 0 over the column entry below, lets the
        // inverse grow in the place of a, without a separate identity matrix.
        a[icol][icol] = 1.0;
        for (double& v : a[icol]) v *= pivinv;
        for (int r = 0; r < 3; ++r) {
            if (r == icol) continue;
            const double f = a[r][icol];
            a[r][icol] = 0.0;
            for (int c = 0; c < 3; ++c) a[r][c] -= a[icol][c] * f;
        }
    }
    // The exchanges must be undone last to first, since each one was made on top of those before
    // it.
    for (int step = 2; step >= 0; --step) {
        if (indxr[step] != indxc[step])
            for (auto& row : a) std::swap(row[indxr[step]], row[indxc[step]]);
    }
    inverse = a;
    return true;
}

// Serves a J that has no inverse. For diag(2, 2, 0) the zero direction is dropped: the inverse is
// diag(0.5, 0.5, 0) and det is 2 x 2 = 4, not 0, so the element keeps a size.
void PseudoInvertJacobian(const Matrix3& J, Matrix3& inverse, double& det) {
    Matrix3 U, V;
    std::array<double, 3> w{};
    singularValues(J, U, w, V);
    const double largest = std::max({w[0], w[1], w[2]});
    det = 1.0;
    std::array<double, 3> inv{};
    for (int c = 0; c < 3; ++c) {
        // The second test is needed for a J of zeros: largest is then 0 and no value lies below
        // it.
        if (w[c] < 1e-8 * largest || w[c] == 0.0) continue;
        det *= w[c];
        inv[c] = 1.0 / w[c];
    }
    // With every value dropped the product would still be its starting 1.
    if (largest == 0.0) det = 0.0;
    if (sarrus(J) < 0.0) det = -det;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[r][c] = V[r][0] * inv[0] * U[c][0] + V[r][1] * inv[1] * U[c][1] + V[r][2] * inv[2] * U[c][2];
}

// Row r is a local axis, column c one of x, y, z. A unit cube along the axes gives 4 x 0.5 = 2 on
// the diagonal. Subtracting X[0] leaves the sum unchanged, as the signs of a row add up to 0, but
// keeps the terms small.
Matrix3 CornerJacobian(const std::array<Point3, 8>& X) {
    Matrix3 J{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 8; ++a) J[r][c] += kCornerSigns[a][r] * 0.5 * (X[a][c] - X[0][c]);
    return J;
}

// With NodeCountY = 4 and NodeCountZ = 5, element (1, 2, 3) has index 1 x 3 x 4 + 2 x 4 + 3 = 23.
std::int32_t ElementIndexOf(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k) {
    return i * (s.NodeCountY - 1) * (s.NodeCountZ - 1) + j * (s.NodeCountZ - 1) + k;
}

std::array<std::int32_t, 3> ElementCell(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k) {
    const arararofdoubleM& model = s.EngineModels[static_cast<std::size_t>(s.DataKind)];
    const std::int32_t P = s.CellOffsetXY;
    // With an offset of 4 and 10 cells along i, elements 0 to 4 take cell 0, element 7 takes cell
    // 3, and those from 13 on take cell 9.
    return {clampIndex(i - P, model.size()), model.empty() ? 0 : clampIndex(j - P, model[0].size()),
            (model.empty() || model[0].empty()) ? 0 : clampIndex(k, model[0][0].size())};
}

// Relies on the Position that ComputeElementMatrix stored, so the elements must have been built.
// They are updated first because the window elements copy their cell from them.
void AssignElementCells(EngineState& s) {
    for (element& el : s.GridElements) el.Cell = ElementCell(s, el.Position[0], el.Position[1], el.Position[2]);
    for (elecdrec& w : s.ElectrodeWindows)
        for (dpelem& de : w.WindowElements) {
            // Negative values encode an element as -1 - g: -1 stands for element 0 and -6 for
            // element 5.
            const std::int32_t g = de.GlobalElement >= 0 ? de.GlobalElement : -1 - de.GlobalElement;
            de.Cell = s.GridElements[static_cast<std::size_t>(g)].Cell;
        }
}

void ComputeElementMatrix(EngineState& s, std::int32_t e, std::int32_t i, std::int32_t j, std::int32_t k) {
    element& el = s.GridElements[static_cast<std::size_t>(e)];
    el.Cell = ElementCell(s, i, j, k);
    el.Position = {i, j, k};
    for (int a = 0; a < 8; ++a)
        el.Nodes[a] = s.NodeGrid[i + kCornerOffsets[a][0]][j + kCornerOffsets[a][1]][k + kCornerOffsets[a][2]].node;
    // An air element returns below with these zeros, yet with its cell, position and nodes set:
    // BuildStencilOffsets reads the nodes of element 0 even when that is air.
    el.Size = 0.0;
    el.Matrix.fill(0.0f);

    // Air above the topography: the job's nodes were stacked there before the reader spread them.
    auto depthAsSent = [&](int a) { return s.EngineNodeDepths[static_cast<std::size_t>(el.Nodes[a])]; };
    const auto shortEdge = [&](int a, int b) {
        const float d = depthAsSent(a) - depthAsSent(b);
        return std::fabs(static_cast<double>(d)) < 1e-5;
    };
    if (shortEdge(1, 0) && shortEdge(2, 3) && shortEdge(5, 4) && shortEdge(6, 7)) return;

    std::array<Point3, 8> X;
    for (int a = 0; a < 8; ++a) X[a] = GridPoint(s, i + kCornerOffsets[a][0], j + kCornerOffsets[a][1], k + kCornerOffsets[a][2]);
    const Matrix3 J = CornerJacobian(X);
    Matrix3 inv;
    double det = 0.0;
    if (!InvertJacobian(J, inv, det)) PseudoInvertJacobian(J, inv, det);
    // CornerJacobian is four times the centre Jacobian, so for a box this is 16 times the volume.
    // That factor cancels the 1/16 the enlarged Jacobian leaves in G: a unit cube has det 8, Size
    // 16, G = 0.25 on the diagonal and K[0][0] = 1/3 before the additions below.
    el.Size = 2.0 * std::fabs(det);

    // With the centre Jacobian constant over the element, g_a . g_b = d_a^T (J^-T J^-1) d_b, so the
    // Gauss sum over the local derivatives d is taken once for all elements.
    const auto& T = referenceGradientProducts();
    Matrix3 G{};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) G[r][q] = inv[0][r] * inv[0][q] + inv[1][r] * inv[1][q] + inv[2][r] * inv[2][q];
    Matrix8 K{};
    for (int a = 0; a < 8; ++a) {
        for (int b = a; b < 8; ++b) {
            double sum = 0.0;
            for (int r = 0; r < 3; ++r)
                for (int q = 0; q < 3; ++q) sum += G[r][q] * T[a][b][r][q];
            K[a][b] = sum * el.Size;
        }
    }
    for (int a = 0; a < 8; ++a) K[a][a] += 1e-8;
    if (std::fabs(el.Size) > 0.0) addOuterFaceTerms(s, K, X, i, j, k);
    // Only the upper triangle of K was filled; both halves are read from it, so the stored matrix
    // is exactly symmetric.
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) el.Matrix[a * 8 + b] = static_cast<float>(b >= a ? K[a][b] : K[b][a]);
}

// When the result is false, K is left as the caller passed it.
bool OuterFaceMatrix(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k, Matrix8& K) {
    if (i != 0 && i != s.NodeCountX - 2 && j != 0 && j != s.NodeCountY - 2 && k != s.NodeCountZ - 2) return false;
    for (auto& row : K) row.fill(0.0);
    std::array<Point3, 8> X;
    for (int a = 0; a < 8; ++a) X[a] = GridPoint(s, i + kCornerOffsets[a][0], j + kCornerOffsets[a][1], k + kCornerOffsets[a][2]);
    addOuterFaceTerms(s, K, X, i, j, k);
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < a; ++b) K[a][b] = K[b][a];
    return true;
}

void ElementMatrixTask(EngineState& s, std::int64_t index) {
    // Undoes ElementIndexOf. With 12 elements per slab and 4 per column, index 23 gives i = 1,
    // remainder 11, j = 2 and k = 3.
    const std::int64_t perSlab = static_cast<std::int64_t>(s.NodeCountY - 1) * (s.NodeCountZ - 1);
    const std::int64_t i = index / perSlab;
    const std::int64_t r = index - i * perSlab;
    const std::int64_t j = r / (s.NodeCountZ - 1);
    const std::int64_t k = r - j * (s.NodeCountZ - 1);
    ComputeElementMatrix(s, static_cast<std::int32_t>(index), static_cast<std::int32_t>(i),
                         static_cast<std::int32_t>(j), static_cast<std::int32_t>(k));
}

// Needs the nodes of element 0. With 10 nodes along j and k, k numbered fastest and i slowest, its
// 64 corner differences reduce to 27 offsets from -111 to 111: the diagonal sits at position 13
// and the span is 222.
void BuildStencilOffsets(EngineState& s) {
    const element& e0 = s.GridElements[0];
    s.StencilOffsets.clear();
    for (auto& row : s.CornerOffsets) row.fill(-100000000);
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            s.CornerOffsets[a][b] = e0.Nodes[b] - e0.Nodes[a];
            AppendUniqueInt(s.StencilOffsets, s.CornerOffsets[a][b]);
        }
    }
    SortIntsAscending(s.StencilOffsets);
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) s.CornerOffsetIndex[a][b] = IndexOfInt(s.StencilOffsets, s.CornerOffsets[a][b]);
    s.DiagonalOffsetIndex = IndexOfInt(s.StencilOffsets, 0);
    // Replaces the node distance that BuildElementMatrices stored. PrepareJob makes the row width
    // one more than this, so a matrix row gets one entry per offset.
    s.GridBandwidth = static_cast<std::int32_t>(s.StencilOffsets.size()) - 1;
    s.StencilSpan = std::abs(s.StencilOffsets.front() - s.StencilOffsets.back());
}

void BuildElementMatrices(EngineState& s) {
    const auto& g = s.NodeGrid;
    // The order of the tests matters: each one makes the indexing in the next valid.
    if (g.size() < 2 || g[0].size() < 2 || g[0][0].size() < 2)
        throw std::runtime_error("The mesh needs at least two nodes along each axis");
    s.NodeCountX = static_cast<std::int32_t>(g.size());
    s.NodeCountY = static_cast<std::int32_t>(g[0].size());
    s.NodeCountZ = static_cast<std::int32_t>(g[0][0].size());
    // The product fits 32 bits because checkGrid refuses a grid of more than INT32_MAX nodes.
    s.NodeCount = s.NodeCountX * s.NodeCountY * s.NodeCountZ;
    s.ElementCount = (s.NodeCountX - 1) * (s.NodeCountY - 1) * (s.NodeCountZ - 1);
    const std::int32_t corners[8] = {g[0][0][0].node, g[0][0][1].node, g[1][0][1].node, g[1][0][0].node,
                                     g[0][1][0].node, g[0][1][1].node, g[1][1][1].node, g[1][1][0].node};
    s.GridBandwidth = 0;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) s.GridBandwidth = std::max(s.GridBandwidth, std::abs(corners[a] - corners[b]));
    s.GridElements.clear();
    s.GridElements.resize(static_cast<std::size_t>(s.ElementCount));
    if (s.IterativeSolver) {
        // The stencil is built from the nodes of element 0, so that element is computed ahead; the
        // loop below computes it again with the same result.
        ComputeElementMatrix(s, 0, 0, 0, 0);
        BuildStencilOffsets(s);
    }
    if (s.Pool != nullptr) {
        parallelFor(*s.Pool, s.ElementCount, [&](std::int64_t index) { ElementMatrixTask(s, index); });
    } else {
        for (std::int64_t index = 0; index < s.ElementCount; ++index) ElementMatrixTask(s, index);
    }
}

// Needs the counts set by BuildElementMatrices. The split uses n itself, so it counts on node
// [0][0][0] being number 0; n is not range-checked.
GridIndex NodeGridIndex(const EngineState& s, std::int32_t n) {
    const auto& g = s.NodeGrid;
    const std::int32_t origin = g[0][0][0].node;
    const std::int64_t sx = std::abs(g[1][0][0].node - origin) + 1;
    const std::int64_t sy = std::abs(g[0][1][0].node - origin) + 1;
    const std::int64_t sz = std::abs(g[0][0][1].node - origin) + 1;
    const std::int32_t counts[3] = {s.NodeCountX, s.NodeCountY, s.NodeCountZ};
    int fast, mid, slow; // axes 0 = i, 1 = j, 2 = k
    // The axis with the smallest step is numbered fastest. For 5 x 8 x 10 nodes with k fastest,
    // the steps plus 1 are 81, 11 and 2, giving fast = k, mid = j, slow = i. Node 237 then splits
    // into 237 / 80 = 2, 77 / 10 = 7 and 7, which is (2, 7, 7).
    if (sy > sx && sz > sx) {
        fast = 0;
        mid = sz > sy ? 1 : 2;
    } else if (sx > sy && sz > sy) {
        fast = 1;
        mid = sz > sx ? 0 : 2;
    } else {
        fast = 2;
        mid = sy > sx ? 0 : 1;
    }
    // The axis numbers 0, 1 and 2 add up to 3, so this is the one left over.
    slow = 3 - fast - mid;
    const std::int64_t F = counts[fast], M = counts[mid];
    const std::int64_t slowValue = n / (M * F);
    const std::int64_t r = n - slowValue * M * F;
    const std::int64_t midValue = r / F;
    const std::int64_t fastValue = r - midValue * F;
    std::int32_t out[3];
    out[fast] = static_cast<std::int32_t>(fastValue);
    out[mid] = static_cast<std::int32_t>(midValue);
    out[slow] = static_cast<std::int32_t>(slowValue);
    return {out[0], out[1], out[2]};
}

} // namespace qv::engine
