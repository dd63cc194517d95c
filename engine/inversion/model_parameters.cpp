/*
 * Converts between cell values of the engine models and the float32 parameter vector of the
 * inversion, and prepares the index lists, scaled weights and right-hand side for the solver. The
 * settings check belongs first, because later steps take logarithms and divide without testing
 * again. BuildParamCells then turns the cell map into one cell list per parameter, and
 * UniformParamModels gives the cells of a list a common value. From then on the first cell stands
 * for the whole parameter, which is how ModelToParameters reads it. In joint runs the parameter
 * vector holds two blocks of equal length, the job's own data kind first.
 */
#include "engine/inversion/model_parameters.h"

#include "common/no_value.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/kernels.h"
#include "engine/frame/messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qv::engine {

namespace {

std::string text(double v) { return FormatNumber(v, 2, true); }

double signOf(double v) { return v >= 0.0 ? 1.0 : -1.0; }

// Limit-normalised argument b of the bounded transform, unclamped.
double boundedB(const BoundedTransform& r, double t) { return r.A * 2.0 * (t - r.Lower) / (r.Upper - r.Lower) - r.A; }

std::int32_t halves(const EngineState& s) { return s.JointRun ? 2 : 1; }

// Half 0 is the data kind of the job and half 1 the other kind, so parameter p of a half sits at
// index half * P + p.
std::int32_t kindOfHalf(const EngineState& s, std::int32_t half) { return half == 0 ? s.DataKind : s.OtherKind(); }

} // namespace

// Nearly linear for |x| well below c and logarithmic far above it, and defined for negative values
// and zero, where a plain logarithm is not. With c = 1, x = 9 gives 1 and x = -9 gives -1.
double LinLogForward(double x, double c) {
    if (isNoValue(c)) return x / 10.0;
    return signOf(x) * std::log10(1.0 + std::fabs(x) / c);
}

double LinLogInverse(double y, double c) {
    // Must mirror the marker case of LinLogForward, otherwise a round trip would change the value.
    if (isNoValue(c)) return y * 10.0;
    return signOf(y) * (std::pow(10.0, std::fabs(y)) - 1.0) * c;
}

double PlainTransform(const EngineState& s, std::int32_t kind, double x) {
    return kind == 0 ? std::log(x) : LinLogForward(x, s.Inversion.LinLogChargeability);
}

double PlainInverse(const EngineState& s, std::int32_t kind, double t) {
    return kind == 0 ? std::exp(t) : LinLogInverse(t, s.Inversion.LinLogChargeability);
}

double BoundedArgument(const BoundedTransform& r, double t) {
    // Between the limits b runs from -A to A, that is -0.9 to 0.9, so the clamp acts only on
    // values beyond a limit by at least 1/18 of the range. There artanh would be infinite or
    // undefined; the clamp holds it at about 4.95 in size.
    double b = boundedB(r, t);
    if (b <= -1.0) b = -0.9999;
    if (b >= 1.0) b = 0.9999;
    return std::atanh(b);
}

void SetUpBoundedTransform(BoundedTransform& r, double lower, double upper, bool logFlag, double normFactor) {
    r.LogFlag = logFlag;
    r.NormFactor = normFactor;
    // Keeping A below 1 leaves the transform finite at the limits themselves, so a cell sitting
    // exactly on a limit still has a usable parameter. A, Lower and Upper must be set before the
    // BoundedArgument calls below, which read them.
    r.A = 0.9;
    r.Lower = logFlag ? std::log(lower) : LinLogForward(lower, normFactor);
    r.Upper = logFlag ? std::log(upper) : LinLogForward(upper, normFactor);
    const double u = r.Upper, l = r.Lower;
    const double d = (u - l) / 5.0;
    // At these two points b is 0.54 and -0.54, whatever the limits are. The scale and offset make
    // the bounded transform agree with the plain one there and in the middle. For limits 1 and
    // 1000 with the log flag, Lower is 0 and Upper 6.908, which gives a Scale of about 3.43 and an
    // Offset of 3.454.
    const double f1 = BoundedArgument(r, u - d);
    const double f2 = BoundedArgument(r, l + d);
    r.Scale = ((u - d) - (l + d)) / (f1 - f2);
    r.Offset = l + (u - l) / 2.0 - BoundedArgument(r, l + (u - l) / 2.0) * r.Scale;
}

double BoundedForward(double x, const BoundedTransform& r) {
    const double t = r.LogFlag ? std::log(x) : LinLogForward(x, r.NormFactor);
    return r.Scale * BoundedArgument(r, t) + r.Offset;
}

double BoundedInverse(double y, const BoundedTransform& r) {
    // Solves BoundedForward for t. The tanh stays within -1 and 1, so a step of any size gives a
    // finite t, but one that may lie slightly outside the limits; callers that need the exact
    // limits must clamp afterwards.
    const double t = ((r.Upper + r.Lower) * r.A + std::tanh((y - r.Offset) / r.Scale) * (r.Upper - r.Lower)) / (2.0 * r.A);
    return r.LogFlag ? std::exp(t) : LinLogInverse(t, r.NormFactor);
}

double BoundedInverseSlope(const BoundedTransform& r, double t) {
    const double b = boundedB(r, t);
    // This is dt/dy, the change of the plain transform per unit of bounded parameter. It is about
    // 1.12 in the middle of the range and drops to about 0.21 at a limit, where 1 - b * b is 0.19,
    // so parameters near a limit react weakly.
    return (r.Upper - r.Lower) * (1.0 - b * b) / (2.0 * r.A * r.Scale);
}

void CheckInversionSettings(const EngineState& s) {
    const InversionSettings& m = s.Inversion;
    auto refuse = [](const std::string& why) { throw InversionError("Inversion refused: " + why); };
    // A joint run inverts chargeability as its second half, so its LinLog factor and limits matter
    // even though DataKind is 0.
    const bool chargeabilityUsed = s.DataKind == 1 || s.JointRun;
    if (s.JointRun && s.DataKind != 0)
        refuse("a joint inversion needs resistivity as the data kind of the job");
    // The comparisons here are written as a negated "greater than" so that a NaN setting is
    // refused too. The no-value marker is let through because the LinLog functions have their own
    // branch for it.
    if (chargeabilityUsed && !isNoValue(m.LinLogChargeability) && !(m.LinLogChargeability > 0.0))
        refuse("the LinLog norming factor of chargeability (" + text(m.LinLogChargeability) + ") must be above 0");
    if (s.SignedData && !isNoValue(m.LinLogResistivity) && !(m.LinLogResistivity > 0.0))
        refuse("the LinLog norming factor of resistivity (" + text(m.LinLogResistivity) + ") must be above 0 with signed data");
    if (m.Norm < 0 || m.Norm > 2) refuse("the norm code " + std::to_string(m.Norm) + " is not 0, 1 or 2");
    // Needed without limit-based inversion as well, since UniformParamModels caps the resistivity
    // at this value in every case and its logarithm is taken later.
    if (s.DataKind == 0 && !(m.ResistivityMax > 0.0))
        refuse("the resistivity upper limit (" + text(m.ResistivityMax) + ") must be above 0");
    if (m.LimitBased) {
        // Checked for either data kind, because SetUpBoundedTransforms takes the logarithm of both
        // resistivity limits regardless of which kind is inverted.
        if (!(m.ResistivityMin > 0.0 && m.ResistivityMin < m.ResistivityMax))
            refuse("the resistivity limits (" + text(m.ResistivityMin) + ", " + text(m.ResistivityMax) + ") must be above 0 and increasing");
        if (chargeabilityUsed && !(m.ChargeabilityMin < m.ChargeabilityMax))
            refuse("the chargeability limits (" + text(m.ChargeabilityMin) + ", " + text(m.ChargeabilityMax) + ") must be increasing");
    }
    // The focusing threshold divides in the focusing weight (method 4) and in the robust weights.
    const double threshold = s.DataKind == 0 ? m.ThresholdResistivity : m.ThresholdChargeability;
    if ((m.Method == 4 || m.RobustSmoothness) && !(threshold > 0.0))
        refuse("the focusing threshold (" + text(threshold) + ") must be above 0");
    if (m.Method == 4 && !(m.Sharpness >= 0.0)) refuse("the focusing sharpness must not be negative");
}

void SetUpBoundedTransforms(const EngineState& s, InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    // The records are indexed by kind, 0 for resistivity and 1 for chargeability. With the log
    // flag set the norming factor is stored but does not enter the transform.
    SetUpBoundedTransform(inv.BoundedTransforms[0], m.ResistivityMin, m.ResistivityMax, true, m.LinLogChargeability);
    SetUpBoundedTransform(inv.BoundedTransforms[1], m.ChargeabilityMin, m.ChargeabilityMax, false, m.LinLogChargeability);
}

void BuildParamCells(EngineState& s, InversionState& inv) {
    const arararofintM& map = s.ParameterMap;
    std::int64_t cells = 0;
    std::int32_t count = 0;
    for (const auto& plane : map)
        for (const auto& column : plane)
            for (std::int32_t v : column) {
                ++cells;
                // An entry of -1 marks a cell that belongs to no parameter; such cells still count
                // towards the total compared below.
                if (v < -1) throw InversionError("Inversion refused: cell parameter " + std::to_string(v) + " is below -1");
                // The count is the highest index plus one, so gaps are allowed. Entries -1, 0 and
                // 2 give three parameters, and parameter 1 ends up with an empty list, which is
                // why later loops test for empty lists.
                count = std::max(count, v + 1);
            }
    // Tested before the lists are allocated, so one stray large index cannot ask for a huge amount
    // of memory.
    if (count > cells)
        throw InversionError("Inversion refused: the cell parameter map names " + std::to_string(count) +
                             " parameters for " + std::to_string(cells) + " cells");
    s.ParameterCount = count;
    inv.ParamCells.assign(static_cast<std::size_t>(count), {});
    for (std::size_t i = 0; i < map.size(); ++i)
        for (std::size_t j = 0; j < map[i].size(); ++j)
            for (std::size_t k = 0; k < map[i][j].size(); ++k) {
                const std::int32_t p = map[i][j][k];
                if (p != -1)
                    inv.ParamCells[static_cast<std::size_t>(p)].push_back(
                        {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), static_cast<std::int32_t>(k)});
            }
}

// Builds the element lists in compressed form: the elements of parameter p lie in ParamElements
// from ParamElementStart[p] up to, but not including, ParamElementStart[p + 1]. Needs
// ParameterCount from BuildParamCells and a map that covers the cell of every element.
void ElementParamIndex(EngineState& s, InversionState& inv) {
    const std::size_t elements = s.GridElements.size();
    s.ElementColumns.assign(elements, -1);
    inv.ParamElementStart.assign(static_cast<std::size_t>(s.ParameterCount) + 1, 0);
    for (std::size_t e = 0; e < elements; ++e) {
        const element& el = s.GridElements[e];
        const std::int32_t p = s.ParameterMap[static_cast<std::size_t>(el.Cell[0])][static_cast<std::size_t>(el.Cell[1])]
                                             [static_cast<std::size_t>(el.Cell[2])];
        s.ElementColumns[e] = p;
        // Counts go one slot too high so that the running sum below turns them into start
        // positions. Counts 2, 0 and 3 become starts 0, 2, 2 and 5.
        if (p >= 0 && !(el.Size < 1e-6)) ++inv.ParamElementStart[static_cast<std::size_t>(p) + 1];
    }
    for (std::size_t p = 0; p < static_cast<std::size_t>(s.ParameterCount); ++p)
        inv.ParamElementStart[p + 1] += inv.ParamElementStart[p];
    inv.ParamElements.assign(static_cast<std::size_t>(inv.ParamElementStart.back()), 0);
    // A separate write position per parameter, so that filling the lists leaves the starts
    // untouched.
    arofintM next(inv.ParamElementStart.begin(), inv.ParamElementStart.end() - 1);
    for (std::size_t e = 0; e < elements; ++e) {
        const std::int32_t p = s.ElementColumns[e];
        // This test must stay the same as in the counting pass, or entries would run into the list
        // of the next parameter.
        if (p >= 0 && !(s.GridElements[e].Size < 1e-6))
            inv.ParamElements[static_cast<std::size_t>(next[static_cast<std::size_t>(p)]++)] = static_cast<std::int32_t>(e);
    }
}

void UniformParamModels(EngineState& s, const InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    // The resistivity of every inverted cell is taken to its logarithm, whichever kind is inverted.
    for (const auto& cells : inv.ParamCells)
        for (const CellIndex& c : cells) {
            // All cells are checked before the first one is written, so a refusal leaves the
            // models as they were.
            const double x = s.EngineModels[0][static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])]
                                           [static_cast<std::size_t>(c[2])];
            if (!(x > 0.0) || !std::isfinite(x))
                throw InversionError("Inversion refused: resistivity " + text(x) + " in model cell (" +
                                     std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
                                     ") is not above 0");
        }
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        arararofdoubleM& model = s.EngineModels[static_cast<std::size_t>(kind)];
        const double upper = kind == 0 ? m.ResistivityMax : m.ChargeabilityMax;
        const double lower = kind == 0 ? m.ResistivityMin : m.ChargeabilityMin;
        for (const auto& cells : inv.ParamCells) {
            if (cells.empty()) continue;
            double sum = 0.0;
            for (const CellIndex& c : cells) {
                sum += PlainTransform(s, kind, model[static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])]
                                                    [static_cast<std::size_t>(c[2])]);
            }
            // Averaging in transformed space makes this a geometric mean for resistivity: cells of
            // 10 and 1000 become 100, not 505.
            const double mean = sum / static_cast<double>(cells.size());
            double value;
            if (kind == 0) {
                const float clamped = std::clamp(static_cast<float>(mean), -10.0f, 20.0f);
                value = std::exp(static_cast<double>(clamped));
            } else {
                value = LinLogInverse(mean, m.LinLogChargeability);
            }
            value = std::min(value, upper);
            // Applied after the upper limit, so the lower one wins if the two ever cross.
            value = std::max(value, lower);
            for (const CellIndex& c : cells)
                model[static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])][static_cast<std::size_t>(c[2])] = value;
        }
    }
}

double ParamCellValue(const EngineState& s, const InversionState& inv, std::int32_t kind, std::int32_t p) {
    const auto& cells = inv.ParamCells[static_cast<std::size_t>(p)];
    // The 0 only stands in for a missing value. Its logarithm is not finite, so callers test for
    // an empty list before transforming or dividing.
    if (cells.empty()) return 0.0;
    const CellIndex& c = cells.front();
    return s.EngineModels[static_cast<std::size_t>(kind)][static_cast<std::size_t>(c[0])][static_cast<std::size_t>(c[1])]
                         [static_cast<std::size_t>(c[2])];
}

void OtherKindToParameters(const EngineState& s, InversionState& inv) {
    const std::int32_t P = s.ParameterCount;
    const std::int32_t kind = s.OtherKind();
    inv.OtherKindParams.assign(static_cast<std::size_t>(P), 0.0f);
    // A survey without chargeability sends that model empty: its parameters stay 0.
    const arararofdoubleM& model = s.EngineModels[static_cast<std::size_t>(kind)];
    for (std::int32_t p = 0; p < P; ++p) {
        const auto& cells = inv.ParamCells[static_cast<std::size_t>(p)];
        if (cells.empty()) continue;
        const auto i = static_cast<std::size_t>(cells.front()[0]), j = static_cast<std::size_t>(cells.front()[1]),
                   k = static_cast<std::size_t>(cells.front()[2]);
        // The map can name cells that this model does not have, so the indices are tested against
        // its real size before reading.
        if (i >= model.size() || j >= model[i].size() || k >= model[i][j].size()) continue;
        inv.OtherKindParams[static_cast<std::size_t>(p)] = static_cast<float>(PlainTransform(s, kind, model[i][j][k]));
    }
}

void ModelToParameters(const EngineState& s, InversionState& inv) {
    const std::int32_t P = s.ParameterCount;
    inv.ParamVector.assign(static_cast<std::size_t>(P) * static_cast<std::size_t>(halves(s)), 0.0f);
    for (std::int32_t half = 0; half < halves(s); ++half) {
        const std::int32_t kind = kindOfHalf(s, half);
        for (std::int32_t p = 0; p < P; ++p) {
            // Skipped entries keep the 0 from the assign above, so the vector has a fixed layout
            // even with unused parameter numbers.
            if (inv.ParamCells[static_cast<std::size_t>(p)].empty()) continue;
            const double x = ParamCellValue(s, inv, kind, p);
            const double y = s.Inversion.LimitBased ? BoundedForward(x, inv.BoundedTransforms[static_cast<std::size_t>(kind)])
                                             : PlainTransform(s, kind, x);
            inv.ParamVector[static_cast<std::size_t>(half * P + p)] = static_cast<float>(y);
        }
    }
}

void ComputeColumnNorms(const EngineState& s, InversionState& inv) {
    const ipararoffloatM& J = s.Jacobian;
    inv.ColumnNorms.assign(J.size(), 0.0f);
    for (std::size_t l = 0; l < J.size(); ++l) {
        const auto n = static_cast<std::int64_t>(J[l].size());
        const std::int64_t blocks = n - n % 4;
        // The vector kernel gets the largest multiple of four rows and the loop below adds the
        // rest; a column of 10 rows is split into 8 and 2.
        float sum = blocks > 0 ? SquaredNormAVX(blocks, J[l].data()) : 0.0f;
        for (std::int64_t i = blocks; i < n; ++i) sum += J[l][static_cast<std::size_t>(i)] * J[l][static_cast<std::size_t>(i)];
        inv.ColumnNorms[l] = sum;
    }
}

void CopyWeightsToWorkVectors(const EngineState& s, InversionState& inv) {
    const std::size_t params = static_cast<std::size_t>(s.ParameterCount) * static_cast<std::size_t>(halves(s));
    const std::size_t rows = static_cast<std::size_t>(s.DataCount) * static_cast<std::size_t>(halves(s));
    // A logic_error rather than an InversionError: short weights mean the calls came in the wrong
    // order, not that the job is unsuitable.
    if (inv.ParamWeights.size() < params || inv.DataWeights.size() < rows)
        throw std::logic_error("CopyWeightsToWorkVectors: parameter or data weights not sized");
    inv.ColumnScale.assign(inv.ParamWeights.begin(), inv.ParamWeights.begin() + static_cast<std::ptrdiff_t>(params));
    inv.DataWeightsF.resize(rows);
    // Divided in double and narrowed only afterwards, so rounding to float32 happens once.
    for (std::size_t i = 0; i < rows; ++i) inv.DataWeightsF[i] = static_cast<float>(inv.DataWeights[i] / inv.DataWeightScale);
}

void BuildRightHandSide(const EngineState& s, InversionState& inv, double lambda) {
    const InversionSettings& m = s.Inversion;
    const std::size_t n = inv.DataGradient.size();
    const bool regularised = m.Method != 0 && inv.RoughnessOn;
    if ((regularised && inv.RegularisationGradient.size() < n) || (m.LimitBased && inv.FreeMask.size() < n))
        throw std::logic_error("BuildRightHandSide: regularisation gradient or step factors not sized");
    inv.RightHandSide.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double g = inv.DataGradient[i];
        double value;
        if (m.LimitBased) {
            // FreeMask holds the step factors that FindSolution starts at 1 and ApplyBounds
            // shrinks. Each reduction keeps at least a third, so the division by f below does not
            // meet a zero from there.
            const double f = inv.FreeMask[i];
            if (!regularised) value = g * f;
            else if (m.Norm == 0) value = g * f - 0.5 * lambda * inv.RegularisationGradient[i] / f;
            else value = g * f - 0.5 * lambda * inv.RegularisationGradient[i];
        } else {
            value = regularised ? g - 0.5 * lambda * inv.RegularisationGradient[i] : g;
        }
        inv.RightHandSide[i] = static_cast<float>(value);
    }
}

} // namespace qv::engine
