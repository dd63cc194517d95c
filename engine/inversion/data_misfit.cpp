#include "engine/inversion/data_misfit.h"

#include "common/no_value.h"
#include "engine/frame/engine_state.h"
#include "engine/inversion/column_tasks.h"
#include "engine/inversion/model_parameters.h"
#include "engine/inversion/regularisation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv::engine {

namespace {

constexpr double kLn10 = 2.302585;

std::int32_t halves(const EngineState& s) { return s.JointRun ? 2 : 1; }
std::int32_t kindOfHalf(const EngineState& s, std::int32_t half) { return half == 0 ? s.DataKind : s.OtherKind(); }

double observedOf(const datrec& d, std::int32_t kind) { return kind == 0 ? d.Observed : d.ObservedIp; }
double computedOf(const datrec& d, std::int32_t kind) { return kind == 0 ? d.Response : d.Chargeability; }

// fn(datum, row) for every datum in row order of one half.
template <class Fn> void forEachDatum(const EngineState& s, Fn&& fn) {
    std::size_t row = 0;
    for (const Source& src : s.EngineSources)
        for (const datrec& d : src.Data) fn(d, row++);
}

double sumOfSquares(const arofsinglem& v) {
    double sum = 0.0;
    for (float x : v) sum += static_cast<double>(x) * static_cast<double>(x);
    return sum;
}

void copyColumns(EngineState& s, const ipararoffloatM& from, ipararoffloatM& to) {
    to.resize(from.size());
    ForEachColumn(s, static_cast<std::int64_t>(from.size()), [&](std::int64_t l) {
        to[static_cast<std::size_t>(l)].assign(from[static_cast<std::size_t>(l)].begin(), from[static_cast<std::size_t>(l)].end());
    });
}

// The sensitivities in EngineState::Jacobian are raw after this; a copy is kept when a later
// iteration will start from the same raw values again.
void startFromRawSensitivities(EngineState& s, InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    const bool reusedLater = !m.StopAtMaxIterations && inv.IterationNo >= m.MaxIterations;
    if (inv.JacobianScaled) {
        if (!inv.RawJacobianKept)
            throw std::logic_error("TransformDataAndJacobian: the sensitivities are scaled and no raw copy was kept");
        copyColumns(s, inv.RawJacobian, s.Jacobian);
        inv.JacobianScaled = false;
    } else if (reusedLater && !inv.RawJacobianKept) {
        copyColumns(s, s.Jacobian, inv.RawJacobian);
        inv.RawJacobianKept = true;
    }
}

// Signed resistances go through sign(v) ln(1 + |v|/c), which for |v| >> c is ln|v| - ln c: data
// whose signs agree then have the residuals and sensitivities of the unsigned ln|v|, and the
// smoothing factor weighs them as it weighs unsigned data, while a reading near or across zero
// keeps its sign. The no-value marker for c makes it linear.
double signedLog(double v, double c) {
    if (isNoValue(c)) return v / 10.0;
    return (v < 0.0 ? -1.0 : 1.0) * std::log1p(std::fabs(v) / c);
}

double signedLogSlope(double v, double c) { return isNoValue(c) ? 0.1 : 1.0 / (std::fabs(v) + c); }

} // namespace

double DataTransform(const EngineState& s, std::int32_t kind, double v) {
    if (kind == 1) return LinLogForward(v, s.Inversion.LinLogChargeability);
    if (s.SignedData) return signedLog(v, s.Inversion.LinLogResistivity);
    return std::log(std::max(std::fabs(v), 1e-15));
}

double LinLogSlope(double v, double c) { return isNoValue(c) ? 0.1 : 1.0 / ((std::fabs(v) + c) * kLn10); }

std::int32_t CountData(const EngineState& s) {
    std::int64_t count = 0;
    for (const Source& src : s.EngineSources) count += static_cast<std::int64_t>(src.Data.size());
    return static_cast<std::int32_t>(count);
}

void InitDataWeights(EngineState& s, InversionState& inv) {
    s.DataCount = CountData(s);
    const std::size_t D = static_cast<std::size_t>(s.DataCount);
    const std::size_t rows = D * static_cast<std::size_t>(halves(s));
    inv.DatumGroup.assign(rows, 0);
    inv.DatumBaseWeight.assign(rows, 0.0);
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        const std::size_t offset = static_cast<std::size_t>(half) * D;
        forEachDatum(s, [&](const datrec& d, std::size_t row) {
            inv.DatumGroup[offset + row] = half;
            inv.DatumBaseWeight[offset + row] = kind == 0 ? d.Weight : d.IpWeight;
        });
    }
    inv.DataWeights = inv.DatumBaseWeight;
}

void ComputeResiduals(const EngineState& s, InversionState& inv) {
    const std::size_t D = static_cast<std::size_t>(s.DataCount);
    inv.ResidualVector.resize(D * static_cast<std::size_t>(halves(s)));
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        const std::size_t offset = static_cast<std::size_t>(half) * D;
        forEachDatum(s, [&](const datrec& d, std::size_t row) {
            inv.ResidualVector[offset + row] =
                static_cast<float>(DataTransform(s, kind, observedOf(d, kind)) - DataTransform(s, kind, computedOf(d, kind)));
        });
    }
}

void ReweightData(const EngineState& s, InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    const std::size_t D = static_cast<std::size_t>(s.DataCount);
    const std::size_t rows = D * static_cast<std::size_t>(halves(s));
    if (inv.ResidualVector.size() < rows || inv.DatumBaseWeight.size() < rows)
        throw std::logic_error("ReweightData: residuals or base weights not sized");
    inv.DataWeights.resize(rows);
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::size_t first = static_cast<std::size_t>(half) * D, end = first + D;
        // q (robust factor, mean 1 over rows with a residual) is kept in DataWeights until the end.
        for (std::size_t i = first; i < end; ++i) inv.DataWeights[i] = 1.0;
        auto absResidual = [&](std::size_t i) { return std::fabs(static_cast<double>(inv.ResidualVector[i])); };
        if (m.RobustSmoothness) {
            std::size_t n = 0;
            double sum = 0.0;
            for (std::size_t i = first; i < end; ++i)
                if (absResidual(i) != 0.0) {
                    const double q = 1.0 / std::sqrt(absResidual(i) + 0.01);
                    inv.DataWeights[i] = q;
                    sum += q;
                    ++n;
                }
            if (n > 0)
                for (std::size_t i = first; i < end; ++i)
                    if (absResidual(i) != 0.0) inv.DataWeights[i] = static_cast<double>(n) * inv.DataWeights[i] / sum;
        }
        // Cap of the effective weight; with S2 = 0 every row with a residual has weight 0, and no
        // weight needs a cap.
        double S1 = 0.0, S2 = 0.0;
        if (m.RobustWeighting)
            for (std::size_t i = first; i < end; ++i) {
                const double qw = inv.DataWeights[i] * inv.DatumBaseWeight[i];
                S1 += absResidual(i) * std::sqrt(qw);
                S2 += std::sqrt(absResidual(i)) * std::sqrt(std::sqrt(qw));
            }
        for (std::size_t i = first; i < end; ++i) {
            const double u = inv.DataWeights[i] * inv.DatumBaseWeight[i];
            double cap = 1.0;
            if (m.RobustWeighting && S2 != 0.0 && absResidual(i) != 0.0) {
                const double v = std::sqrt(u) / absResidual(i) * (S1 / S2);
                if (u > v) cap = v / u;
            }
            inv.DataWeights[i] = u * cap;
        }
    }
}

double DataWeightScaleOf(const arofdoubleM& weights) {
    double largest = 0.0;
    for (double w : weights) largest = std::max(largest, w);
    return largest >= 2.0 ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
}

void TransformDataAndJacobian(EngineState& s, InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    const std::int32_t P = s.ParameterCount, D = s.DataCount;
    const std::int32_t kind = s.DataKind;
    const bool secondHalf = s.JointRun && kind == 1;
    const std::size_t paramOffset = secondHalf ? static_cast<std::size_t>(P) : 0;
    const std::size_t dataOffset = secondHalf ? static_cast<std::size_t>(D) : 0;

    // 1. Derivative of the element conductivity by the transformed parameter.
    inv.ParamFactors.resize(static_cast<std::size_t>(P) * static_cast<std::size_t>(halves(s)));
    for (std::int32_t p = 0; p < P; ++p) {
        double factor = 0.0;
        if (!inv.ParamCells[static_cast<std::size_t>(p)].empty()) {
            const double rho = ParamCellValue(s, inv, 0, p);
            if (kind == 0) {
                const double slope = m.LimitBased ? BoundedInverseSlope(inv.BoundedTransforms[0], std::log(rho)) : 1.0;
                factor = -slope / rho;
            } else {
                const double charge = ParamCellValue(s, inv, 1, p);
                const double slope =
                    m.LimitBased ? BoundedInverseSlope(inv.BoundedTransforms[1], LinLogForward(charge, m.LinLogChargeability)) : 1.0;
                factor = -slope / (rho * LinLogSlope(charge, m.LinLogChargeability));
            }
        }
        inv.ParamFactors[paramOffset + static_cast<std::size_t>(p)] = static_cast<float>(factor);
    }

    // 2. Derivative of the data transform by the response of a unit current.
    inv.DataFactors.resize(static_cast<std::size_t>(D) * static_cast<std::size_t>(halves(s)));
    forEachDatum(s, [&](const datrec& d, std::size_t row) {
        double factor;
        if (kind == 0) {
            if (s.SignedData) factor = signedLogSlope(d.Response, m.LinLogResistivity);
            else factor = d.Response != 0.0 ? 1.0 / d.Response : 0.0; // the forward pass keeps responses off 0
        } else {
            const double first = d.IpResponse != 0.0 ? d.Response / (d.IpResponse * d.IpResponse) : 0.0;
            factor = first * LinLogSlope(d.Chargeability, m.LinLogChargeability);
        }
        inv.DataFactors[dataOffset + row] = static_cast<float>(factor);
    });

    // The kind-0 call of a joint run scales nothing: the kind-1 call scales the whole matrix.
    if (s.JointRun && kind == 0) return;
    startFromRawSensitivities(s, inv);
    ipararoffloatM& J = s.Jacobian;

    // 3. Without "Reduced IP" the resistivity columns also see the chargeability rows: the
    // chargeability M = 100 (1 - V/V_IP) depends on rho through both responses, and with the data
    // factor of its row and the column's resistivity factor
    //   100 (J_IP (1 - m/100) - J_DC V_IP/V) gives dT(M)/dy_rho.
    // The chargeability block itself keeps the raw J_IP = dV_IP/dsigma_IP, which its factors turn
    // into dT(M)/dy_m as in a chargeability-only run (at m = 0 the expression above vanishes, so it
    // cannot stand for the chargeability's own sensitivity).
    if (secondHalf && !s.JointBlocks) {
        arofdoubleM& ratio = inv.RowScratch;
        ratio.assign(static_cast<std::size_t>(D), 0.0);
        forEachDatum(s, [&](const datrec& d, std::size_t row) {
            ratio[row] = d.Response != 0.0 ? d.IpResponse / d.Response : 0.0;
        });
        ForEachColumn(s, P, [&](std::int64_t p) {
            const double keep = 1.0 - ParamCellValue(s, inv, 1, static_cast<std::int32_t>(p)) / 100.0;
            const float* dc = J[static_cast<std::size_t>(p)].data();
            const float* ip = J[static_cast<std::size_t>(P + p)].data() + D;
            float* cross = J[static_cast<std::size_t>(p)].data() + D;
            for (std::int32_t d = 0; d < D; ++d)
                cross[d] = static_cast<float>(100.0 * (static_cast<double>(ip[d]) * keep - static_cast<double>(dc[d]) * ratio[static_cast<std::size_t>(d)]));
        });
    }

    // 4. Scaling: column l times the data factors of its rows, then its parameter factor.
    const bool splitRows = s.JointRun && s.JointBlocks;
    ForEachColumn(s, static_cast<std::int64_t>(J.size()), [&](std::int64_t l) {
        iparoffloatM& column = J[static_cast<std::size_t>(l)];
        const float* df = inv.DataFactors.data() + (splitRows && l >= P ? D : 0);
        const float pf = inv.ParamFactors[static_cast<std::size_t>(l)];
        const std::size_t n = column.size();
        for (std::size_t i = 0; i < n; ++i) column[i] = column[i] * df[i] * pf;
    });
    inv.JacobianScaled = true;
}

double ComputeMisfit(const EngineState& s, InversionState& inv, bool withModelTerm) {
    const InversionSettings& m = s.Inversion;
    const std::size_t D = static_cast<std::size_t>(s.DataCount);
    const std::size_t rows = D * static_cast<std::size_t>(halves(s));
    if (inv.DataWeights.size() < rows) throw std::logic_error("ComputeMisfit: data weights not sized");
    const bool predicted = inv.PredictionOn && s.DataKind == 0;
    if (predicted && inv.PredictedChange.size() < D) throw std::logic_error("ComputeMisfit: predicted change not sized");

    double sum = 0.0;
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        const std::size_t offset = static_cast<std::size_t>(half) * D;
        forEachDatum(s, [&](const datrec& d, std::size_t row) {
            double computed = computedOf(d, kind);
            if (predicted && kind == 0) computed += static_cast<double>(inv.PredictedChange[row]);
            const double e = (DataTransform(s, kind, observedOf(d, kind)) - DataTransform(s, kind, computed)) *
                             inv.DataWeights[offset + row];
            sum += e * e;
        });
    }
    double misfit = rows > 0 ? sum / static_cast<double>(rows) : 0.0;

    if (withModelTerm && !inv.ParamVector.empty())
        misfit += inv.SmoothingFactor * std::fabs(RegularisationEnergy(s, inv)) / static_cast<double>(inv.ParamVector.size()) * 0.5;

    if (s.JointRun || m.LayeredTerm) {
        if (inv.ExtraTerms == nullptr) throw std::logic_error("ComputeMisfit: no coupling and layered terms set");
        if (s.JointRun) {
            inv.ExtraTerms->couplingValues(s, inv, inv.ParamVector, inv.ExtraValues);
            if (!inv.ExtraValues.empty())
                misfit += m.CrossPushingFactor * sumOfSquares(inv.ExtraValues) / static_cast<double>(inv.ExtraValues.size());
        }
        if (m.LayeredTerm) {
            inv.ExtraTerms->layerValues(s, inv, inv.ParamVector, inv.ExtraValues);
            if (!inv.ExtraValues.empty())
                misfit += m.LayeredPushingFactor * sumOfSquares(inv.ExtraValues) / static_cast<double>(inv.ExtraValues.size());
        }
    }
    return misfit;
}

void FreeJacobian(EngineState& s, InversionState& inv) {
    ipararoffloatM().swap(s.Jacobian);
    ipararoffloatM().swap(inv.RawJacobian);
    inv.JacobianScaled = false;
    inv.RawJacobianKept = false;
}

} // namespace qv::engine
