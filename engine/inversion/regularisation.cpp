/*
 * Evaluates a roughness and damping penalty on the model: its gradient, its action on a solver
 * vector, its energy and the robust weights. The computations reduce a row of neighbour entries to
 * per-class sums with sumRow and differ in the vector and row weights they pass in. With roughness
 * on, ComputeRegularisationGradient has to run before RegularisationProduct, because it stores the
 * entry factors and SmallnessFocus that the product reads. Both accumulate in inv.ProductScratch,
 * so they cannot run at the same time on one InversionState.
 */
#include "engine/inversion/regularisation.h"

#include "engine/frame/engine_state.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace qv::engine {

namespace {

// Class indices reach 14 (seven codes, doubled under norm 2) and index 0 is kept for norm 0, so at
// least 15 slots are needed; the arrays are indexed without a bounds check.
constexpr std::size_t kClassSlots = 16;

struct Terms {
    std::int32_t P = 0;         // rows of the operator (parameters of one kind)
    std::int32_t halves = 1;    // 2 in joint runs
    std::int32_t nc = 1;        // number of classes
    bool norm0 = true;          // M28 = 0: one class holding every entry
    double lambda0 = 0.01;
    double eps = 0.01;
    double sharpness = 0.1;
    bool focusing = false;      // method 4
};

Terms termsOf(const EngineState& s, std::size_t n) {
    const InversionSettings& m = s.Inversion;
    Terms t;
    t.P = s.ParameterCount;
    // The vector length tells a single run from a joint one: with P = 100, n = 100 gives 1 half
    // and n = 200 gives 2. P = 0 gives 0 halves, so the row loops do nothing.
    t.halves = t.P > 0 ? static_cast<std::int32_t>(n / static_cast<std::size_t>(t.P)) : 0;
    t.nc = RegularisationClassCount(s);
    t.norm0 = m.Norm == 0;
    t.lambda0 = m.BaseDamping;
    t.eps = s.DataKind == 0 ? m.ThresholdResistivity : m.ThresholdChargeability;
    t.sharpness = m.Sharpness;
    t.focusing = m.Method == 4;
    return t;
}

std::size_t classOf(const RoughnessEntry& e, const Terms& t) { return t.norm0 ? 0 : static_cast<std::size_t>(e.Code); }

// Falls from 1 at d = 0 with the distance from the reference: eps = 0.01 gives 0.5 at d = 0.1. eps
// must be positive, or d = 0 would divide 0 by 0.
double smallnessFocus(const Terms& t, double d) { return t.focusing ? t.eps / (d * d + t.eps) : 0.0; }

// Sums of one row per class: of the row weights omega, of omega times the neighbour's value, of
// the plain weights, and whether the class has entries in the row.
struct RowClasses {
    std::array<double, kClassSlots> omega{};
    std::array<double, kClassSlots> omegaX{};
    std::array<double, kClassSlots> weight{};
    std::array<bool, kClassSlots> has{};
};

// x takes an index into the whole vector, hence the offset, while a neighbour index counts within
// one half. rc is cleared first, so one instance can serve row after row.
template <class Omega, class X>
void sumRow(const std::vector<RoughnessEntry>& row, std::size_t offset, const Terms& t, Omega&& omega, X&& x,
            RowClasses& rc) {
    rc = RowClasses{};
    for (const RoughnessEntry& e : row) {
        const std::size_t k = classOf(e, t);
        const double o = omega(e);
        rc.omega[k] += o;
        rc.omegaX[k] += o * x(offset + static_cast<std::size_t>(e.Neighbour));
        rc.weight[k] += e.Weight;
        rc.has[k] = true;
    }
}

// r_kj = sum omega (x_j - x_nb) + x_j rowTerm / nc; without the row term for a class whose
// weights sum to 0 under the norms 1 and 2.
double classResidual(const RowClasses& rc, std::size_t k, double xj, double rowTerm, const Terms& t) {
    // The sum over neighbours splits into two totals. With weights 2 and 1 on neighbour values 1
    // and 4 and xj = 3, omega is 3 and omegaX is 6, giving 3 x 3 - 6 = 3, the same as 2 x (3 - 1)
    // + 1 x (3 - 4).
    const double neighbours = rc.omega[k] * xj - rc.omegaX[k];
    // Without this, a class with no entries in the row would still receive its 1/nc share of the
    // row term.
    if (!t.norm0 && rc.omega[k] == 0.0) return neighbours;
    return neighbours + xj * rowTerm / static_cast<double>(t.nc);
}

std::size_t firstClass(const Terms& t) { return t.norm0 ? 0 : 1; }
std::size_t lastClass(const Terms& t) { return t.norm0 ? 0 : static_cast<std::size_t>(t.nc); }

double robustWeight(const InversionState& inv, std::size_t k, std::size_t j) {
    return inv.RobustWeightsOff ? 1.0 : inv.RobustClassWeights[k][j];
}

// The operator's list of row j; empty when the operator was not built (no roughness).
const std::vector<RoughnessEntry>& rowOf(const InversionState& inv, std::size_t j) {
    static const std::vector<RoughnessEntry> none;
    return j < inv.RoughnessOperator.size() ? inv.RoughnessOperator[j] : none;
}

void requireSize(std::size_t have, std::size_t need, const char* what) {
    if (have < need) throw std::logic_error(std::string("regularisation: ") + what + " not sized");
}

// acc += the regularisation operator applied to x with row weights omega(offset, J, entry):
//   norm 0:    acc_J = r_0J x robust weight / s_J;
//   norms 1, 2: per class r_kJ x robust weight (0 when the class's omegas sum to 0 and
//              `zeroWithoutWeights`), then acc_nb -= w_t r_kJ and acc_J += r_kJ (lambda0/nc + sum w_t).
template <class Omega, class X>
void applyOperator(const InversionState& inv, const Terms& t, Omega&& omega, X&& x, bool zeroWithoutWeights,
                   arofdoubleM& acc) {
    // acc must come in zeroed. Norms 1 and 2 also add into the rows of neighbours, visited earlier
    // or later, so no row is final before its whole half is done.
    const auto P = static_cast<std::size_t>(t.P);
    RowClasses rc;
    for (std::size_t half = 0; half < static_cast<std::size_t>(t.halves); ++half) {
        const std::size_t offset = half * P;
        for (std::size_t j = 0; j < P; ++j) {
            const std::size_t J = offset + j;
            const auto& row = rowOf(inv, j);
            sumRow(row, offset, t, [&](const RoughnessEntry& e) { return omega(offset, J, e); }, x, rc);
            const double rowTerm = t.sharpness * inv.SmallnessFocus[J] + t.lambda0;
            if (t.norm0) {
                // ParamWeights must not be 0 here. In the product x already carries the weights,
                // so this division leaves the row's own value unscaled and scales a neighbour's by
                // s_nb / s_J.
                acc[J] = classResidual(rc, 0, x(J), rowTerm, t) * robustWeight(inv, 0, J) /
                         static_cast<double>(inv.ParamWeights[J]);
                continue;
            }
            // The product's factors can be negative, so entries of one class may cancel, such as 1
            // and -1, to omega 0 while omegaX is not 0. The flag then drops the class completely.
            std::array<double, kClassSlots> r{};
            for (std::size_t k = firstClass(t); k <= lastClass(t); ++k)
                r[k] = zeroWithoutWeights && rc.omega[k] == 0.0 ? 0.0
                                                               : classResidual(rc, k, x(J), rowTerm, t) * robustWeight(inv, k, J);
            // The transposed step uses the plain weights, not omega. A single entry of weight 3
            // with r = 2, lambda0 = 0.03 and nc = 3 takes 6 from the neighbour and adds 2 x (0.01
            // + 3) = 6.02 to the row.
            for (const RoughnessEntry& e : row) acc[offset + static_cast<std::size_t>(e.Neighbour)] -= e.Weight * r[classOf(e, t)];
            for (std::size_t k = firstClass(t); k <= lastClass(t); ++k)
                if (rc.has[k]) acc[J] += r[k] * (t.lambda0 / static_cast<double>(t.nc) + rc.weight[k]);
        }
    }
}

} // namespace

// Norm 2 doubles the count because mirrored entries get codes of their own, raised by 3 or 7. This
// must stay in step with BuildRoughnessOperator, as the codes index the class arrays directly.
std::int32_t RegularisationClassCount(const EngineState& s) {
    const std::int32_t codes = s.Inversion.DiagonalFilter ? 7 : 3;
    switch (s.Inversion.Norm) {
    case 0: return 1;
    case 2: return 2 * codes;
    default: return codes;
    }
}

double DifferenceWeight(const EngineState& s, double x) {
    switch (s.Inversion.Method) {
    case 4: {
        const double eps = s.DataKind == 0 ? s.Inversion.ThresholdResistivity : s.Inversion.ThresholdChargeability;
        return eps / (x * x + eps);
    }
    // 0 is split off because the quotient would be 0/0 there; 1 is its limit. At x = 1 the weight
    // is about 0.785.
    case 1: return x == 0.0 ? 1.0 : std::atan(std::fabs(x)) / std::fabs(x);
    default: return 1.0;
    }
}

void ComputeRegularisationGradient(const EngineState& s, InversionState& inv) {
    const arofsinglem& mv = inv.IterationStartParams;
    const std::size_t n = mv.size();
    inv.RegularisationGradient.assign(n, 0.0f);
    // The early return leaves the factors and SmallnessFocus as they were; RegularisationProduct
    // reads neither without roughness.
    if (!inv.RoughnessOn) return;
    requireSize(inv.ReferenceParams.size(), n, "reference parameters");
    requireSize(inv.ParamWeights.size(), n, "parameter weights");
    if (!inv.RobustWeightsOff) requireSize(inv.RobustClassWeights[0].size(), n, "robust class weights");
    const Terms t = termsOf(s, n);
    const auto P = static_cast<std::size_t>(t.P);
    auto m = [&](std::size_t i) { return static_cast<double>(mv[i]); };
    auto d = [&](std::size_t i) { return m(i) - static_cast<double>(inv.ReferenceParams[i]); };
    const int method = s.Inversion.Method;

    // Entry factors f_t from the first half.
    for (std::size_t j = 0; j < P && j < inv.RoughnessOperator.size(); ++j)
        for (RoughnessEntry& e : inv.RoughnessOperator[j]) {
            const auto nb = static_cast<std::size_t>(e.Neighbour);
            if (method == 1 || method == 4) {
                const double delta = m(nb) - m(j);
                const double slope = (DifferenceWeight(s, delta + 1e-4) - DifferenceWeight(s, delta - 1e-4)) / 2e-4;
                // A central difference serves both methods without separate derivatives. For equal
                // values delta is 0, the even weight function has slope 0 and the factor is 1.
                e.Factor = DifferenceWeight(s, delta) + slope * (d(j) - d(nb));
            } else {
                e.Factor = 1.0;
            }
        }

    // This has to come before applyOperator, which reads it for the row term.
    inv.SmallnessFocus.resize(n);
    for (std::size_t j = 0; j < n; ++j) inv.SmallnessFocus[j] = smallnessFocus(t, d(j));

    arofdoubleM& G = inv.ProductScratch;
    G.assign(n, 0.0);
    // Unlike the stored factors, these weights come from each half's own values.
    applyOperator(inv, t, [&](std::size_t offset, std::size_t J, const RoughnessEntry& e) {
        return e.Weight * DifferenceWeight(s, m(offset + static_cast<std::size_t>(e.Neighbour)) - m(J));
    }, d, false, G);
    for (std::size_t i = 0; i < n; ++i) inv.RegularisationGradient[i] = static_cast<float>(G[i]);
}

void RegularisationProduct(const EngineState& s, InversionState& inv, const float* v, std::size_t n, double lambda,
                           float* out) {
    if (!inv.RoughnessOn) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(lambda * static_cast<double>(v[i]));
        return;
    }
    requireSize(inv.ParamWeights.size(), n, "parameter weights");
    requireSize(inv.SmallnessFocus.size(), n, "smallness focus (no gradient computed yet)");
    if (!inv.RobustWeightsOff) requireSize(inv.RobustClassWeights[0].size(), n, "robust class weights");
    const Terms t = termsOf(s, n);
    auto x = [&](std::size_t i) { return static_cast<double>(v[i]) * static_cast<double>(inv.ParamWeights[i]); };

    arofdoubleM& acc = inv.ProductScratch;
    acc.assign(n, 0.0);
    applyOperator(inv, t, [](std::size_t, std::size_t, const RoughnessEntry& e) { return e.Weight * e.Factor; }, x, true,
                  acc);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(lambda * acc[i]);
}

void ComputeRobustClassWeights(const EngineState& s, InversionState& inv) {
    const arofsinglem& mv = inv.ParamVector;
    const std::size_t n = mv.size();
    // A negative value marks an entry as not set, which 0 could not, being a valid g. Class slots
    // outside the norm's range stay negative and end as all 1 below.
    for (arofdoubleM& w : inv.RobustClassWeights) w.assign(n, -1e-9);
    const Terms t = termsOf(s, n);
    const auto P = static_cast<std::size_t>(t.P);
    // With P = 0 the scaling loop below would never advance.
    if (P == 0) return;
    auto d = [&](std::size_t i) { return static_cast<double>(mv[i]) - static_cast<double>(inv.ReferenceParams[i]); };
    if (inv.RoughnessOn) {
        requireSize(inv.ReferenceParams.size(), n, "reference parameters");
        RowClasses rc;
        for (std::size_t half = 0; half < static_cast<std::size_t>(t.halves); ++half) {
            const std::size_t offset = half * P;
            for (std::size_t j = 0; j < P; ++j) {
                const std::size_t J = offset + j;
                // Plain weights as omega: sum w (d_j - d_nb) = omega d_j - omegaX.
                sumRow(rowOf(inv, j), offset, t, [](const RoughnessEntry& e) { return e.Weight; }, d, rc);
                for (std::size_t k = firstClass(t); k <= lastClass(t); ++k)
                    inv.RobustClassWeights[k][J] = std::fabs(rc.omega[k] * d(J) - rc.omegaX[k]);
            }
        }
    }
    for (arofdoubleM& w : inv.RobustClassWeights)
        for (std::size_t first = 0; first + P <= n; first += P) {
            const std::size_t end = first + P;
            double sum = 0.0;
            for (std::size_t i = first; i < end; ++i)
                if (w[i] >= 0.0) sum += w[i];
            if (sum == 0.0) {
                for (std::size_t i = first; i < end; ++i) w[i] = 1.0;
                continue;
            }
            std::size_t count = 0;
            double roots = 0.0;
            for (std::size_t i = first; i < end; ++i)
                if (w[i] >= 0.0) {
                    // With eps = 0.01, g values of 0 and 0.03 become 100 and 25. Their roots 10
                    // and 5 sum to 15, so the weights stored are 2 x 10 / 15 = 1.33 and 2 x 5 / 15
                    // = 0.67, with mean 1: the smoother row counts more.
                    w[i] = 1.0 / (std::fabs(w[i]) + t.eps);
                    roots += std::sqrt(w[i]);
                    ++count;
                }
            for (std::size_t i = first; i < end; ++i)
                w[i] = w[i] >= 0.0 ? static_cast<double>(count) * std::sqrt(w[i]) / roots : 0.0;
        }
}

// Works at ParamVector, whereas the stored SmallnessFocus belongs to IterationStartParams, so the
// focus and the difference weights are computed anew. inv stays unchanged, so a candidate can be
// evaluated without disturbing the operator in use.
double RegularisationEnergy(const EngineState& s, const InversionState& inv) {
    const arofsinglem& mv = inv.ParamVector;
    const std::size_t n = mv.size();
    requireSize(inv.ReferenceParams.size(), n, "reference parameters");
    if (!inv.RobustWeightsOff) requireSize(inv.RobustClassWeights[0].size(), n, "robust class weights");
    const Terms t = termsOf(s, n);
    const auto P = static_cast<std::size_t>(t.P);
    auto m = [&](std::size_t i) { return static_cast<double>(mv[i]); };
    auto d = [&](std::size_t i) { return m(i) - static_cast<double>(inv.ReferenceParams[i]); };
    double energy = 0.0;
    RowClasses rc;
    for (std::size_t half = 0; half < static_cast<std::size_t>(t.halves); ++half) {
        const std::size_t offset = half * P;
        for (std::size_t j = 0; j < P; ++j) {
            const std::size_t J = offset + j;
            sumRow(rowOf(inv, j), offset, t, [&](const RoughnessEntry& e) {
                return e.Weight * DifferenceWeight(s, m(offset + static_cast<std::size_t>(e.Neighbour)) - m(J));
            }, d, rc);
            const double rowTerm = t.sharpness * smallnessFocus(t, d(J)) + t.lambda0;
            if (t.norm0) {
                energy += std::fabs(classResidual(rc, 0, d(J), rowTerm, t)) * robustWeight(inv, 0, J);
                continue;
            }
            for (std::size_t k = firstClass(t); k <= lastClass(t); ++k) {
                const double r = classResidual(rc, k, d(J), rowTerm, t) * robustWeight(inv, k, J);
                // The robust weight sits inside the square: weight 2 on a residual of 3 counts 36,
                // while the norm 0 branch would count 6.
                energy += r * r;
            }
        }
    }
    return energy;
}

} // namespace qv::engine
