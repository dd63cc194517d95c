#pragma once

// Weights from the signal level: every record's resistance against the reciprocal of its
// geometric factor, and a weight between 0 and 1 from the level relative to a threshold the user
// sets. Weak signals get small weights.

#include "core/survey_state.h"

#include <array>
#include <utility>
#include <vector>

namespace qv {

/// One taken record (a record with a valid non-zero geometric factor and a valid observed
/// resistance), in record order.
struct WeightEntry {
    double invG = 0.0;     ///< 1/|G| once prepared (G before)
    double level = 0.0;    ///< V, the plotted signal level
    double res = 0.0;      ///< observed resistance
    double weightIn = 0.0; ///< the resistivity weight on entry
    double weight = 0.0;   ///< the working weight
    double scale = 1.0;
};
using WeightTable = std::vector<WeightEntry>;

/// 0: V on the vertical axis against 1/G; 1: the reverse.
inline constexpr int WeightModeLevel = 0;
inline constexpr int WeightModeFactor = 1;

/// The entries of the records that take part, in source and record order.
WeightTable FillWeightTable(const SurveyState& survey);

/// Ranges of the prepared table and the starting thresholds of the two modes (min V, min 1/G).
struct WeightRanges {
    double minV = 1e30, maxV = -1e30, minG = 1e30, maxG = -1e30;
    std::array<double, 2> threshold{0.0, 0.0};
};
/// level := |scale * res| (|res| when the scale is NoValue, 1 or 0), weight := weightIn,
/// invG := 1/|G|; returns the ranges.
WeightRanges PrepareWeightTable(WeightTable& table);

/// The weight of a signal b against the threshold a: 1 when a = 0; otherwise with
/// d = 2|a| (useAbsolute) or 2|a b / 100| and c = |b|: (1 - d/c)/2 + 0.5 when c >= d, else c/d/2.
/// 0.5 at c = d, towards 1 for strong and 0 for weak signals.
double WeightFromLevel(bool useAbsolute, double a, double b);
/// Error-bar ends of value v with weight w: (v, v) for w >= 1 or v = 0; otherwise with
/// d = max(0.001, w), f = 2(1 - d) v, g = max(|v + f|, v - f) / |v|: (v / g, v * g). A weight of
/// 0.5 spans a factor 2 each way.
std::pair<double, double> WeightErrorBar(double w, double v);

/// The point of an entry in a mode: (1/G, V) in mode 0, (V, 1/G) in mode 1.
std::pair<double, double> WeightPoint(const WeightEntry& e, int mode);
/// "Apply": every working weight := WeightFromLevel(true, t / 8, the entry's vertical value).
void ApplyWeightThreshold(WeightTable& table, int mode, double t);
/// The working weights into the resistivity and IP weights of the same records; returns their number.
int WriteWeightsBack(SurveyState& survey, const WeightTable& table);

} // namespace qv
