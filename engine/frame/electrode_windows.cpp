/*
 * Prepares a small box of grid nodes, a window, around each electrode that sits practically on a
 * node. PrepareElectrodeWindows makes the list, reuses windows where allowed and has the rest
 * filled, on the worker pool if there is one. SolveElectrodeWindow numbers the free nodes, lists
 * the elements, and computes special matrices for the elements touching the electrode with
 * WindowElementMatrix, whose integration points SelectGradedRule crowds towards the electrode. It
 * ends with the index offsets that couple free nodes; no system of equations is solved here.
 */
#include "engine/frame/electrode_windows.h"

#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

namespace {

Point3 nodePoint(const EngineState& s, std::int32_t node) {
    const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
    return {p.x, p.y, p.depth};
}

double squaredDistance(const Point3& a, const Point3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Sub-intervals of the composite rules, as fractions of [0, 1].
void appendGauss(GradedRule& rule, double p, double q) {
    // Shifts the four-point rule from [0, 1] onto [p, q]; the weights shrink with the length of
    // the interval so that the pieces add up to one rule.
    for (int g = 0; g < 4; ++g) {
        rule.points.push_back(p + (q - p) * kGaussPoints[g]);
        rule.weights.push_back((q - p) * kGaussWeights[g]);
    }
}

} // namespace

GradedRule SelectGradedRule(double h, bool electrodeAtStart) {
    GradedRule rule;
    // A zero edge has no logarithm; it gets the plain rule like any short edge.
    const double v = h > 0.0 ? std::log10(h) : -1.0;
    // An edge longer than about 31.6 gets three intervals, each ten times the one before, and 12
    // points; one shorter than 1 gets a single interval with 4. An edge of 5 has a logarithm of
    // 0.7 and gets 8 points, split at 1/11.
    if (v > 1.5) {
        appendGauss(rule, 0.0, 1.0 / 111.0);
        appendGauss(rule, 1.0 / 111.0, 11.0 / 111.0);
        appendGauss(rule, 11.0 / 111.0, 1.0);
    } else if (v < 0.0) {
        appendGauss(rule, 0.0, 1.0);
    } else {
        appendGauss(rule, 0.0, 1.0 / 11.0);
        appendGauss(rule, 1.0 / 11.0, 1.0);
    }
    // The fine intervals lie at 0. When the electrode is at the other end the points are mirrored;
    // the weights stay, as lengths do not change.
    if (!electrodeAtStart)
        for (double& t : rule.points) t = 1.0 - t;
    return rule;
}

std::array<std::array<double, 8>, 8> WindowElementMatrix(const std::array<Point3, 8>& X, int c, const Point3& P0,
                                                         double epsilon) {
    double r[8];
    // Epsilon is added to the squared distance, so the corner at the electrode gets sqrt(epsilon)
    // instead of 0, and 1/R below stays finite when epsilon is positive.
    for (int u = 0; u < 8; ++u) r[u] = std::sqrt(squaredDistance(X[u], P0) + epsilon);
    const Matrix3 J = CornerJacobian(X);
    Matrix3 inv;
    double det = 0.0;
    // The caller passes elements touching the electrode without testing their size, so a collapsed
    // one can arrive here and needs the fallback.
    if (!InvertJacobian(J, inv, det)) PseudoInvertJacobian(J, inv, det);
    for (auto& row : inv)
        for (double& v : row) v *= 4.0; // the inverse of the centre Jacobian itself
    const double volume = std::fabs(det) * 0.125;

    // The lengths come from the edges at corner 0 whichever corner c holds the electrode; c only
    // decides towards which end the points crowd.
    static constexpr int kEdgeCorner[3] = {3, 4, 1}; // corner 0's neighbour along xi, eta, zeta
    GradedRule rules[3];
    for (int axis = 0; axis < 3; ++axis)
        rules[axis] = SelectGradedRule(std::sqrt(squaredDistance(X[kEdgeCorner[axis]], X[0])), kCornerSigns[c][axis] == -1);

    std::array<std::array<double, 8>, 8> K{};
    for (std::size_t gx = 0; gx < rules[0].points.size(); ++gx) {
        // Rule points are fractions of the edge; the shape functions take coordinates from -1 to
        // 1.
        const double xi = 2.0 * rules[0].points[gx] - 1.0;
        for (std::size_t gy = 0; gy < rules[1].points.size(); ++gy) {
            const double eta = 2.0 * rules[1].points[gy] - 1.0;
            for (std::size_t gz = 0; gz < rules[2].points.size(); ++gz) {
                const double zeta = 2.0 * rules[2].points[gz] - 1.0;
                double N[8], A[8];
                Point3 Xg{0, 0, 0};
                for (int l = 0; l < 8; ++l) {
                    N[l] = ShapeValue(l, xi, eta, zeta);
                    A[l] = 0.25 * N[l];
                    for (int q = 0; q < 3; ++q) Xg[q] += N[l] * X[l][q];
                }
                // Taken at the mapped position of the integration point, whereas the gradients use
                // the one Jacobian inverted above for the whole element.
                const double invR = 1.0 / std::sqrt(squaredDistance(Xg, P0) + epsilon);
                const double invR3 = invR * invR * invR;
                const Point3 gradInvR{-(Xg[0] - P0[0]) * invR3, -(Xg[1] - P0[1]) * invR3, -(Xg[2] - P0[2]) * invR3};
                Point3 g[8];
                for (int m = 0; m < 8; ++m) {
                    const Point3 d = ShapeDerivatives(m, xi, eta, zeta);
                    for (int q = 0; q < 3; ++q) g[m][q] = inv[q][0] * d[0] + inv[q][1] * d[1] + inv[q][2] * d[2];
                }
                const double W = rules[0].weights[gx] * rules[1].weights[gy] * rules[2].weights[gz] * volume;
                for (int t = 0; t < 8; ++t)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0.0;
                        for (int q = 0; q < 3; ++q) sum += (g[u][q] * invR + gradInvR[q] * A[u]) * g[t][q];
                        // Only the u side carries the 1/R factor and its corner distance r[u], so
                        // K is not symmetric. Swapping t and u here or where the matrix is copied
                        // would change the system.
                        K[t][u] += sum * W * r[u];
                    }
            }
        }
    }
    return K;
}

void SolveElectrodeWindow(const EngineState& s, elecdrec& w, std::int32_t L) {
    const GridIndex centre = NodeGridIndex(s, w.CentreNode);
    const std::int32_t c0[3] = {centre.i, centre.j, centre.k};
    const std::int32_t counts[3] = {s.NodeCountX, s.NodeCountY, s.NodeCountZ};
    std::int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // The box is cut off at the grid limits: with L = 3, a centre at index 1 and 20 nodes, it
        // runs from 0 to 4.
        lo[a] = std::max(c0[a] - L, 0);
        hi[a] = std::min(c0[a] + L, counts[a] - 1);
    }
    const std::int32_t cy = hi[1] - lo[1] + 1, cz = hi[2] - lo[2] + 1;

    w.WindowNodes.clear();
    w.LocalSize = 0;
    for (std::int32_t i = lo[0]; i <= hi[0]; ++i)
        for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
            for (std::int32_t k = lo[2]; k <= hi[2]; ++k) {
                dpnode n;
                n.Node = s.NodeGrid[i][j][k].node;
                // The top face is free only when the electrode node lies in the ground surface layer.
                const bool boundary = i == lo[0] || i == hi[0] || j == lo[1] || j == hi[1] || k == hi[2] ||
                                      (k == lo[2] && centre.k != 0);
                n.Boundary = boundary ? 1 : 0;
                // Free nodes are numbered consecutively in loop order; fixed ones get -1 and take
                // no number.
                n.LocalIndex = boundary ? -1 : w.LocalSize++;
                // This is a position among all window nodes, fixed ones included, not a
                // LocalIndex; element corners use the same counting.
                if (i == centre.i && j == centre.j && k == centre.k)
                    w.CentrePosition = static_cast<std::int32_t>(w.WindowNodes.size());
                w.WindowNodes.push_back(n);
            }
    // An inverted range, so the first own element sets both ends. It stays inverted if there is
    // none, and grid indices must lie below 10000.
    w.OwnLow = {10000, 10000, 10000};
    w.OwnHigh = {-10000, -10000, -10000};
    w.OwnElements.clear();
    w.WindowElements.clear();
    for (std::int32_t ei = lo[0]; ei < hi[0]; ++ei)
        for (std::int32_t ej = lo[1]; ej < hi[1]; ++ej)
            for (std::int32_t ek = lo[2]; ek < hi[2]; ++ek) {
                const std::int32_t g = ElementIndexOf(s, ei, ej, ek);
                const element& ge = s.GridElements[static_cast<std::size_t>(g)];
                dpelem de;
                for (int a = 0; a < 8; ++a) {
                    const std::int32_t li = ei - lo[0] + kCornerOffsets[a][0], lj = ej - lo[1] + kCornerOffsets[a][1],
                                       lk = ek - lo[2] + kCornerOffsets[a][2];
                    // Must match the order in which the nodes were pushed, k fastest. With 7 nodes
                    // along j and k, local node (1, 2, 3) is at (1 * 7 + 2) * 7 + 3 = 66.
                    de.Corners[a] = (li * cy + lj) * cz + lk;
                }
                de.Cell = ge.Cell;
                de.Size = ge.Size;
                const std::int32_t pos[3] = {ei, ej, ek};
                bool own = true;
                // An element touches the electrode node if its lowest corner is at the node or one
                // step before it on each axis, which gives at most eight.
                for (int a = 0; a < 3; ++a) own = own && (pos[a] - c0[a] == -1 || pos[a] - c0[a] == 0);
                if (own) {
                    // The negative value marks an element with its own matrix. The extra -1 lets
                    // element 0 be marked too; applying -1 - value again gives g back.
                    de.GlobalElement = -1 - g;
                    for (int a = 0; a < 3; ++a) {
                        w.OwnLow[a] = std::min(w.OwnLow[a], pos[a]);
                        w.OwnHigh[a] = std::max(w.OwnHigh[a], pos[a]);
                    }
                    // Recorded before the element is pushed, so the current size is the position
                    // it is about to take.
                    w.OwnElements.push_back({g, static_cast<std::int32_t>(w.WindowElements.size())});
                } else {
                    de.GlobalElement = g;
                }
                w.WindowElements.push_back(std::move(de));
            }

    w.Offsets.clear();
    w.MaxOffset = 0;
    w.ZeroOffsetPosition = -1;
    if (w.LocalSize == 0) return; // all nodes fixed (grid too small for L): nothing to solve

    // The node below the electrode node (above it on the bottom level) sets the regularisation.
    const std::int32_t kn = centre.k + 1 < s.NodeCountZ ? centre.k + 1 : centre.k - 1;
    const std::int32_t neighbour = kn >= 0 ? s.NodeGrid[centre.i][centre.j][kn].node : w.CentreNode;
    const double depthStep = std::fabs(double(s.NodePoints[static_cast<std::size_t>(w.CentreNode)].depth) -
                                       double(s.NodePoints[static_cast<std::size_t>(neighbour)].depth));
    // A depth step of 0.5 gives 0.075; a step of 2 would give 0.3 and is capped at 0.1.
    const double epsilon = std::min(0.15 * depthStep, 0.1);
    const Point3 P0 = nodePoint(s, w.CentreNode);
    for (const auto& [g, position] : w.OwnElements) {
        dpelem& de = w.WindowElements[static_cast<std::size_t>(position)];
        std::array<Point3, 8> X;
        int c = 0;
        for (int a = 0; a < 8; ++a) {
            X[a] = nodePoint(s, w.WindowNodes[static_cast<std::size_t>(de.Corners[a])].Node);
            // Finds which corner of this element is the electrode. Own elements contain the centre
            // node, so a match is found.
            if (de.Corners[a] == w.CentrePosition) c = a;
        }
        const auto K = WindowElementMatrix(X, c, P0, epsilon);
        de.OwnMatrix.resize(64);
        for (int t = 0; t < 8; ++t)
            for (int u = 0; u < 8; ++u) de.OwnMatrix[t * 8 + u] = static_cast<float>(K[t][u]);
    }

    for (const dpelem& de : w.WindowElements)
        for (int a = 0; a < 8; ++a) {
            const dpnode& na = w.WindowNodes[static_cast<std::size_t>(de.Corners[a])];
            if (na.Boundary) continue;
            for (int b = 0; b < 8; ++b) {
                const dpnode& nb = w.WindowNodes[static_cast<std::size_t>(de.Corners[b])];
                // Each free node is also paired with itself, so offset 0 is present and the list
                // is not empty when it is read below. A free box of 5 by 5 by 5 nodes gives 27
                // offsets from -31 to 31.
                if (!nb.Boundary) AppendUniqueInt(w.Offsets, nb.LocalIndex - na.LocalIndex);
            }
        }
    // Sorting has to come first: the largest offset is read from the end, and the position of 0
    // refers to the sorted list.
    SortIntsAscending(w.Offsets);
    w.MaxOffset = w.Offsets.back();
    w.ZeroOffsetPosition = IndexOfInt(w.Offsets, 0);
}

void PrepareElectrodeWindows(EngineState& s, bool keepBuilt) {
    std::vector<elecdrec> built;
    built.swap(s.ElectrodeWindows);
    // Holds indices rather than pointers, because ElectrodeWindows may move its storage while it
    // grows.
    std::vector<std::int32_t> toBuild; // windows of the new list that are not kept
    for (elec& e : s.EngineElectrodes) {
        e.Window = -1;
        for (const complex& pair : e.NodeWeights) {
            // An electrode without a weight above 0.95 on one node gets no window and keeps -1.
            if (pair.im > 0.95) {
                elecdrec w;
                w.CentreNode = static_cast<std::int32_t>(std::nearbyint(pair.re));
                // A window depends on the grid, the level and its node only: one built around
                // this node serves again.
                const auto old = keepBuilt ? std::find_if(built.begin(), built.end(),
                                                          [&](const elecdrec& b) { return b.CentreNode == w.CentreNode; })
                                           : built.end();
                if (old != built.end()) {
                    w = std::move(*old);
                    old->CentreNode = -1; // taken; a second electrode on the node gets its own copy
                    // A kept entry without nodes was never filled, so it is queued like a new one.
                    if (w.WindowNodes.empty()) toBuild.push_back(static_cast<std::int32_t>(s.ElectrodeWindows.size()));
                } else {
                    toBuild.push_back(static_cast<std::int32_t>(s.ElectrodeWindows.size()));
                }
                s.ElectrodeWindows.push_back(std::move(w));
                e.Window = static_cast<std::int32_t>(s.ElectrodeWindows.size()) - 1;
            }
        }
    }
    const std::int64_t count = static_cast<std::int64_t>(toBuild.size());
    // Runs after the list is complete, so references into it stay valid. Each index in toBuild is
    // a different window and the grid is only read, so pieces can run side by side.
    auto build = [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t i = first; i < end; ++i)
            SolveElectrodeWindow(s, s.ElectrodeWindows[static_cast<std::size_t>(toBuild[static_cast<std::size_t>(i)])],
                                 s.WindowLevel);
    };
    if (s.Pool != nullptr)
        s.Pool->RunParallelTask(TaskWindows, count, [&](const TaskPiece& p) { build(p.first, p.end); });
    else
        build(0, count);
}

} // namespace qv::engine
