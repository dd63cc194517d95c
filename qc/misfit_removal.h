#pragma once

// Removal of records by their misfit: the misfit of one record, the colour of its point by signal
// strength, the misfit histogram, the bound lines of the cross-plot, the removal above a threshold
// and the replacement of badly fitted observed values by the calculated ones. While the misfit
// window is open every record's `qcValue` holds its misfit (0 when it has none).

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_state.h"

#include <array>
#include <vector>

namespace qv {

/// What the misfit of a record depends on besides the record.
struct MisfitOptions {
    int param = 0;                 ///< 0 resistivity, 1 IP
    bool misfitInPercents = false; ///< "Misfit in percents" (IP only)
    double ipValueScale = 1.0;     ///< display scale of IP values (IP misfit without per cent)
    bool signedDataAllowed = false;
};

/// Misfit of a record in per cent, signed (observed minus calculated); NoValue when an observed
/// or calculated value is missing. Resistivity: (o - c) / max(1e-12, |o| + |c|) * 100 over the
/// displayed resistances. IP in per cent: (o - c) / max(1e-5, |o| + |c|) * 100, halved when o and
/// c differ in sign; IP otherwise: (o - c) * ipValueScale.
double RecordMisfit(const datrec& d, const MisfitOptions& o);

/// The 5 % and 95 % percentiles of the values (entries round(0.05 * last) and round(0.95 * last)
/// of the sorted values); {NoValue, NoValue} for no values.
std::array<double, 2> ValuePercentiles(arofdoubleM values);
/// |observed resistance| of every record holding a valid, non-zero one.
arofdoubleM ObservedResistanceMagnitudes(const SurveyState& survey);

/// Colours (0x00BBGGRR) of the 100-step ramp from blue through white to red.
inline constexpr int MisfitRampSize = 100;
arofintM MisfitRampColors();
/// Ramp index of a record with |observed resistance| `r`: its logarithm placed between those of
/// p5 and p95, clamped to the ends; 0 when the percentiles give no span.
int MisfitRampIndex(double r, double p5, double p95);

/// One point of the scatter plot: (|geometric factor|, value) in ramp colour `color`.
struct QcPoint {
    double x = 0.0;
    double y = 0.0;
    int color = 0;
};
/// Sets every record's `qcValue` to its misfit (0 without one) and returns the scatter points of
/// the records with a misfit and a usable geometric factor, in record order.
std::vector<QcPoint> PrepareMisfitScatter(SurveyState& survey, const MisfitOptions& o);
/// Cross-plot points (calculated, observed) of every record holding both values: apparent
/// chargeability for IP, apparent resistivity (of records with a valid observed resistance) else.
std::vector<complex> CrossPlotPoints(const SurveyState& survey, int param);

/// Polylines of the cross-plot: the 1:1 line over [lo, hi] (lo the smallest coordinate of the
/// points, hi the largest) and, for a valid bound p, obs = calc +- p (IP) or obs = calc * F and
/// calc / F with F = 1 + 2p/100 (resistivity). Empty without points.
std::vector<std::vector<complex>> CrossPlotBounds(const std::vector<complex>& points, double p, bool ip);

/// The misfit histogram with 2n bins over [-r, r], r the largest |misfit| (1000 without misfits).
struct MisfitDistribution {
    double r = 0.0;
    double width = 0.0;
    std::vector<double> x; ///< bin centres -r + (j + 0.5) * width
    std::vector<int> counts;
};
/// Value y falls into bin round((y + r) / width - 0.5), clamped to 0..2n - 1. A range of zero
/// (every misfit 0) is widened to [-1, 1].
MisfitDistribution BuildDistribution(const arofdoubleM& misfits, int n);

/// Every record with |qcValue| > threshold loses its observed resistivity values (resistivity
/// shown) and its observed chargeability (IP shown or `alsoIp`). Returns their number.
int RemoveAboveThreshold(SurveyState& survey, double threshold, int param, bool alsoIp);

/// "Get synthetic for big misfit": every record whose |misfit| in per cent (resistivity:
/// |o - c| / max(1e-9, |o| + |c|) * 100 over the displayed resistances; IP: over the apparent
/// chargeabilities) exceeds t gets the calculated values as observed (`replace`) or loses them;
/// with `removeIP` a resistivity replacement also clears the observed chargeability. Returns the
/// number of records changed.
int ReplaceBigMisfitBySynthetic(SurveyState& survey, int param, bool removeIP, bool replace, double t,
                                bool signedDataAllowed);

} // namespace qv
