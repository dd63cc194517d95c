#include "engine/inversion/layered_term.h"

#include "engine/frame/engine_state.h"

#include <algorithm>
#include <cmath>

namespace qv::engine {

namespace {

constexpr double kStep = 1e-4;
constexpr double kGuard = 1e-7;

// fn(term, first cell of column A, first cell of column B) for every term of one kind.
template <class Fn> void forEachTerm(const LayerTermState& t, Fn&& fn) {
    const std::int32_t ni = t.Columns[0], nj = t.Columns[1], L = t.Levels;
    std::int32_t term = 0;
    for (std::int32_t du = 0; du <= t.Window; ++du)
        for (std::int32_t dv = 0; dv <= t.Window; ++dv) {
            if (du == 0 && dv == 0) continue;
            for (std::int32_t i = 0; i + du < ni; ++i)
                for (std::int32_t j = 0; j + dv < nj; ++j)
                    fn(term++, static_cast<std::size_t>((i * nj + j) * L),
                       static_cast<std::size_t>(((i + du) * nj + j + dv) * L));
        }
}

double dissimilarity(double Saa, double Sbb, double Sab) {
    const double root = std::sqrt(Saa * Sbb);
    return root > kGuard ? 1.0 - Sab / root : 0.0;
}

// The sums of one term of the half whose values are v, over the levels where both columns have
// a parameter.
struct TermSums {
    double o = 0.0, Saa = 0.0, Sbb = 0.0, Sab = 0.0;
};

TermSums sumsOf(const LayerTermState& t, const float* v, double mu, std::size_t a, std::size_t b) {
    TermSums r;
    double sumA = 0.0;
    std::int32_t used = 0;
    for (std::int32_t l = 0; l < t.Levels; ++l) {
        const std::int32_t pa = t.CellParams[a + l], pb = t.CellParams[b + l];
        if (pa < 0 || pb < 0) continue;
        sumA += v[pa];
        ++used;
    }
    if (used == 0) return r;
    r.o = (sumA / used + mu) / 2.0;
    for (std::int32_t l = 0; l < t.Levels; ++l) {
        const std::int32_t pa = t.CellParams[a + l], pb = t.CellParams[b + l];
        if (pa < 0 || pb < 0) continue;
        const double da = v[pa] - r.o, db = v[pb] - r.o;
        r.Saa += da * da;
        r.Sbb += db * db;
        r.Sab += da * db;
    }
    return r;
}

double meanOfUsedCells(const LayerTermState& t, const float* v) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::int32_t p : t.CellParams)
        if (p >= 0) {
            sum += v[p];
            ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

} // namespace

void SetUpLayerTerm(const EngineState& s, LayerTermState& t) {
    const arararofintM& map = s.ParameterMap;
    t.Columns[0] = static_cast<std::int32_t>(map.size());
    t.Columns[1] = t.Columns[0] > 0 ? static_cast<std::int32_t>(map[0].size()) : 0;
    const std::int32_t layers = t.Columns[1] > 0 ? static_cast<std::int32_t>(map[0][0].size()) : 0;
    const std::int32_t first = std::max(s.Inversion.LayeredTopLayersOff, 0);
    t.Levels = std::max(layers - first, 0);
    t.Window = std::max(s.Inversion.LayeredWindowSize, 0);
    t.ParamCount = s.ParameterCount;
    t.Halves = s.JointRun ? 2 : 1;
    t.CellParams.assign(static_cast<std::size_t>(t.Columns[0]) * static_cast<std::size_t>(t.Columns[1]) *
                            static_cast<std::size_t>(t.Levels),
                        -1);
    std::size_t at = 0;
    for (std::int32_t i = 0; i < t.Columns[0]; ++i)
        for (std::int32_t j = 0; j < t.Columns[1]; ++j)
            for (std::int32_t l = 0; l < t.Levels; ++l) t.CellParams[at++] = map[i][j][first + l];
    t.TermCount = 0;
    forEachTerm(t, [&](std::int32_t, std::size_t, std::size_t) { ++t.TermCount; });
}

void ComputeLayerTerm(const LayerTermState& t, const float* params, arofsinglem& values) {
    values.assign(static_cast<std::size_t>(t.Halves) * static_cast<std::size_t>(t.TermCount), 0.0f);
    for (std::int32_t half = 0; half < t.Halves; ++half) {
        const float* v = params + static_cast<std::size_t>(half) * static_cast<std::size_t>(t.ParamCount);
        float* out = values.data() + static_cast<std::size_t>(half) * static_cast<std::size_t>(t.TermCount);
        const double mu = meanOfUsedCells(t, v);
        forEachTerm(t, [&](std::int32_t term, std::size_t a, std::size_t b) {
            const TermSums r = sumsOf(t, v, mu, a, b);
            out[term] = static_cast<float>(dissimilarity(r.Saa, r.Sbb, r.Sab));
        });
    }
}

void BuildLayerJacobian(LayerTermState& t, const float* params) {
    const auto P = static_cast<std::size_t>(t.ParamCount);
    SparseRows& D = t.Jacobian;
    D.reset(static_cast<std::size_t>(t.Halves) * P, static_cast<std::size_t>(t.Halves) * static_cast<std::size_t>(t.TermCount));
    for (std::int32_t half = 0; half < t.Halves; ++half) {
        const std::size_t rowOffset = static_cast<std::size_t>(half) * P;
        const std::int32_t termOffset = half * t.TermCount;
        const float* v = params + rowOffset;
        const double mu = meanOfUsedCells(t, v);
        forEachTerm(t, [&](std::int32_t term, std::size_t a, std::size_t b) {
            const TermSums r = sumsOf(t, v, mu, a, b);
            for (std::int32_t l = 0; l < t.Levels; ++l) {
                const std::int32_t pa = t.CellParams[a + l], pb = t.CellParams[b + l];
                if (pa < 0 || pb < 0) continue;
                const double da = v[pa] - r.o, db = v[pb] - r.o;
                // Cell A_k moved by +-h: its contributions to Saa and Sab change.
                auto movedA = [&](double h) {
                    const double na = da + h;
                    return dissimilarity(r.Saa - da * da + na * na, r.Sbb, r.Sab - da * db + na * db);
                };
                auto movedB = [&](double h) {
                    const double nb = db + h;
                    return dissimilarity(r.Saa, r.Sbb - db * db + nb * nb, r.Sab - da * db + da * nb);
                };
                D.add(rowOffset + static_cast<std::size_t>(pa), termOffset + term,
                      (movedA(kStep) - movedA(-kStep)) / (2.0 * kStep));
                D.add(rowOffset + static_cast<std::size_t>(pb), termOffset + term,
                      (movedB(kStep) - movedB(-kStep)) / (2.0 * kStep));
            }
        });
    }
}

void ComputeLayerGradient(const InversionState& inv, LayerTermState& t, const arofsinglem& values) {
    t.Gradient.resize(t.Jacobian.rowCount());
    t.Jacobian.transposeProduct(values.data(), t.Gradient.data());
    for (std::size_t p = 0; p < t.Gradient.size(); ++p) t.Gradient[p] *= inv.ParamWeights[p];
}

void LayerProduct(const InversionState& inv, LayerTermState& t, const float* x, const float* freeMask, double weight,
                  float* out) {
    const std::size_t n = t.Jacobian.rowCount();
    t.RowScale.resize(n);
    for (std::size_t p = 0; p < n; ++p)
        t.RowScale[p] = freeMask != nullptr ? inv.ParamWeights[p] * freeMask[p] : inv.ParamWeights[p];
    t.Jacobian.addNormalProduct(x, t.RowScale.data(), weight, t.TermScratch, out);
}

} // namespace qv::engine
