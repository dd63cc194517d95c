#pragma once

// The bins of the "Histogram" window: model cell values counted upward, observed apparent values
// counted downward, both over one common axis range so the two distributions line up.

#include "core/arrays.h"

#include <vector>

namespace qv {

inline constexpr int HistogramBinCount = 50;

struct HistogramBins {
    /// Axis range over every counted value (linear units); 1e30 and -1e30 when none was counted.
    double min = 1e30;
    double max = -1e30;
    /// Bin positions (linear units; on a logarithmic axis spaced evenly in log10).
    std::vector<double> x;
    std::vector<int> model; ///< counts of model values per bin
    std::vector<int> data;  ///< counts of data values per bin (drawn negated, downward)
};

/// Counts `model` and `data` into HistogramBinCount bins over their common range. A value counts
/// when it is finite and not NoValue, and on a logarithmic axis only when it is positive (its
/// logarithm is binned then). Value v falls into bin round((v - min) / (max - min) * 49), clamped
/// to 0..49, so equal values all fall into one bin.
HistogramBins BuildHistogramBins(const arofdoubleM& model, const arofdoubleM& data, bool logAxis);

} // namespace qv
