#pragma once

// Instability of a record: how strongly its geometric factor changes when its electrodes are
// displaced at random by up to 5 % of its shortest electrode distance. Records whose potential
// electrodes lie near an equipotential of the source show large changes; their data are unreliable.

#include "core/survey_state.h"
#include "qc/misfit_removal.h"

#include <random>
#include <vector>

namespace qv {

/// Instability (per cent) above which a record is always removed with the others.
inline constexpr double AlwaysUnstablePercent = 25.0;
/// The estimate of a record whose factor is infinite or undefined (potential electrodes on an
/// equipotential): unstable, but a finite number for the plot.
inline constexpr double InfiniteFactorPercent = 1000.0;

/// A random factor in [-1, 1] concentrated near 0: sign(a - 0.5) * ln(1 - b) / ln(1e-5) with a, b
/// uniform on the 100000 steps 0 .. 0.99999.
double RandomUnitDisplacement(std::mt19937_64& rng);

/// The undisplaced factor 1 / (1/AM - 1/AN - 1/BM + 1/BN) from the 3D electrode distances, a
/// missing electrode's distances taken as 1e30.
double GeometricFactorK0(const SurveyState& survey, int source, int record);

/// Instability estimate of one record in per cent: the rms deviation of the factor over 201
/// displaced trials (those with |K| >= 1e10 skipped) relative to its mean, doubled when the factor
/// changes sign in more than a trace (1 %) of them. 0 for a record without observed resistance;
/// InfiniteFactorPercent when the factor or the estimate is not finite. Changes nothing.
double getrecst(const SurveyState& survey, int source, int record, std::mt19937_64& rng);

/// Sets every record's `qcValue` to its estimate (0 without observed resistance) and returns the
/// scatter points (|geometric factor|, estimate) in the ramp colour of its observed resistance.
std::vector<QcPoint> PrepareInstabilityScatter(SurveyState& survey, std::mt19937_64& rng);

/// Every record whose `qcValue` exceeds the threshold or AlwaysUnstablePercent loses its observed
/// resistance, apparent resistivity and chargeability. Returns their number.
int RemoveUnstable(SurveyState& survey, double threshold);

} // namespace qv
