#include "engine/inversion/joint_coupling.h"

#include "engine/frame/engine_state.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

namespace {

struct Moments {
    std::size_t n = 0;
    double meanX = 0.0, meanY = 0.0;
    double Sxx = 0.0, Syy = 0.0, Sxy = 0.0;
    double root() const { return std::sqrt(Sxx * Syy); }
};

Moments momentsOf(const CouplingState& c, const float* x, const float* y) {
    Moments m;
    const std::size_t P = c.Qualifies.size();
    for (std::size_t p = 0; p < P; ++p)
        if (c.Qualifies[p]) {
            m.meanX += x[p];
            m.meanY += y[p];
            ++m.n;
        }
    if (m.n == 0) return m;
    m.meanX /= static_cast<double>(m.n);
    m.meanY /= static_cast<double>(m.n);
    for (std::size_t p = 0; p < P; ++p)
        if (c.Qualifies[p]) {
            const double dx = x[p] - m.meanX, dy = y[p] - m.meanY;
            m.Sxx += dx * dx;
            m.Syy += dy * dy;
            m.Sxy += dx * dy;
        }
    return m;
}

// The differences of parameter p along its three lists, and whether each list has neighbours.
struct Differences {
    std::array<double, 3> dx{}, dy{};
    std::array<double, 3> has{}; // 1 for a list with neighbours (d dx_L / d x_p = -has_L)
};

Differences differencesAt(const CouplingState& c, const float* x, const float* y, std::size_t p) {
    Differences d;
    for (std::size_t L = 0; L < 3; ++L) {
        const arofintM& list = c.Neighbours[p][L];
        if (list.empty()) continue;
        double sx = 0.0, sy = 0.0;
        for (std::int32_t q : list) {
            sx += x[q];
            sy += y[q];
        }
        const double count = static_cast<double>(list.size());
        d.dx[L] = sx / count - static_cast<double>(x[p]);
        d.dy[L] = sy / count - static_cast<double>(y[p]);
        d.has[L] = 1.0;
    }
    return d;
}

void appendOnce(arofintM& list, std::int32_t q) {
    if (std::find(list.begin(), list.end(), q) == list.end()) list.push_back(q);
}

} // namespace

void BuildCouplingNeighbours(const EngineState& s, const InversionState& inv, CouplingState& c) {
    const arararofintM& map = s.ParameterMap;
    const auto P = static_cast<std::size_t>(s.ParameterCount);
    const auto lastI = static_cast<std::int32_t>(map.size()) - 1;
    const std::int32_t lastJ = lastI >= 0 ? static_cast<std::int32_t>(map[0].size()) - 1 : -1;
    const std::int32_t lastK = lastJ >= 0 ? static_cast<std::int32_t>(map[0][0].size()) - 1 : -1;
    const std::int32_t side = s.ModelPaddingXY, bottom = s.ModelPaddingZ, top = s.Inversion.IndependentUpperLayers;

    c.Qualifies.assign(P, 0);
    c.Neighbours.assign(s.Inversion.CcCriterion ? 0 : P, {});
    for (std::size_t p = 0; p < P; ++p) {
        const auto& cells = inv.ParamCells[p];
        bool inside = !cells.empty();
        for (const CellIndex& cell : cells) {
            const std::int32_t i = cell[0], j = cell[1], k = cell[2];
            inside = inside && k >= top && k <= lastK - bottom && i >= side && i <= lastI - side && j >= side &&
                     j <= lastJ - side;
            if (s.Inversion.CcCriterion) continue;
            const std::array<CellIndex, 3> next{{{i + 1, j, k}, {i, j + 1, k}, {i, j, k + 1}}};
            for (std::size_t L = 0; L < 3; ++L) {
                const CellIndex& n = next[L];
                if (n[0] > lastI || n[1] > lastJ || n[2] > lastK) continue;
                const std::int32_t q = map[static_cast<std::size_t>(n[0])][static_cast<std::size_t>(n[1])]
                                          [static_cast<std::size_t>(n[2])];
                if (q != -1 && q != static_cast<std::int32_t>(p)) appendOnce(c.Neighbours[p][L], q);
            }
        }
        c.Qualifies[p] = inside ? 1 : 0;
    }
}

void ComputeCouplingGradients(const EngineState& s, const CouplingState& c, const float* params, arofsinglem& values) {
    const std::size_t P = c.Qualifies.size();
    const float* x = params;
    const float* y = params + P;
    if (s.Inversion.CcCriterion) {
        const Moments m = momentsOf(c, x, y);
        const double root = m.root();
        values.assign(1, root > 1e-20 ? static_cast<float>(1.0 - std::fabs(m.Sxy / root)) : 0.0f);
        return;
    }
    values.assign(3 * P, 0.0f);
    for (std::size_t p = 0; p < P; ++p) {
        if (!c.Qualifies[p]) continue;
        const Differences d = differencesAt(c, x, y, p);
        for (std::size_t comp = 0; comp < 3; ++comp) {
            const std::size_t a = (comp + 1) % 3, b = (comp + 2) % 3;
            values[comp * P + p] = static_cast<float>(d.dx[a] * d.dy[b] - d.dx[b] * d.dy[a]);
        }
    }
}

void BuildCrossGradientJacobian(const EngineState& s, CouplingState& c, const float* params) {
    if (s.Inversion.CcCriterion) {
        BuildCorrelationJacobian(s, c, params);
        return;
    }
    const std::size_t P = c.Qualifies.size();
    const float* x = params;
    const float* y = params + P;
    SparseRows& B = c.Jacobian;
    B.reset(2 * P, 3 * P);
    for (std::size_t p = 0; p < P; ++p) {
        if (!c.Qualifies[p]) continue;
        const Differences d = differencesAt(c, x, y, p);
        for (std::size_t comp = 0; comp < 3; ++comp) {
            // c_comp = dx_a dy_b - dx_b dy_a, with a and b the next two lists in cyclic order.
            const std::size_t a = (comp + 1) % 3, b = (comp + 2) % 3;
            const auto index = static_cast<std::int32_t>(comp * P + p);
            B.add(p, index, -d.has[a] * d.dy[b] + d.has[b] * d.dy[a]);
            B.add(P + p, index, -d.has[b] * d.dx[a] + d.has[a] * d.dx[b]);
            const arofintM& listA = c.Neighbours[p][a];
            const arofintM& listB = c.Neighbours[p][b];
            const double na = static_cast<double>(listA.size()), nb = static_cast<double>(listB.size());
            for (std::int32_t q : listA) {
                B.add(static_cast<std::size_t>(q), index, d.dy[b] / na);
                B.add(P + static_cast<std::size_t>(q), index, -d.dx[b] / na);
            }
            for (std::int32_t q : listB) {
                B.add(static_cast<std::size_t>(q), index, -d.dy[a] / nb);
                B.add(P + static_cast<std::size_t>(q), index, d.dx[a] / nb);
            }
        }
    }
}

void BuildCorrelationJacobian(const EngineState&, CouplingState& c, const float* params) {
    const std::size_t P = c.Qualifies.size();
    const float* x = params;
    const float* y = params + P;
    SparseRows& B = c.Jacobian;
    B.reset(2 * P, 1);
    const Moments m = momentsOf(c, x, y);
    const double root = m.root();
    if (!(root > 1e-20)) return;
    const double r = m.Sxy / root;
    const double sign = r >= 0.0 ? 1.0 : -1.0;
    for (std::size_t p = 0; p < P; ++p) {
        if (!c.Qualifies[p]) continue;
        const double dx = x[p] - m.meanX, dy = y[p] - m.meanY;
        B.add(p, 0, -sign * (dy / root - r * dx / m.Sxx));
        B.add(P + p, 0, -sign * (dx / root - r * dy / m.Syy));
    }
}

void ScaleCouplingJacobian(const InversionState& inv, CouplingState& c) {
    for (std::size_t r = 0; r < c.Jacobian.rowCount(); ++r) {
        const double w = inv.ParamWeights[r];
        for (SparsePair& q : c.Jacobian.row(r)) q.Value *= w;
    }
}

void CouplingTransposeProduct(CouplingState& c, const arofsinglem& values) {
    c.Gradient.resize(c.Jacobian.rowCount());
    c.Jacobian.transposeProduct(values.data(), c.Gradient.data());
}

} // namespace qv::engine
