/*
 * Finds the common range of the model and data values in a first pass, then counts both sets into
 * 50 evenly spaced positions over that range. Both passes apply the same filter, so each binned
 * value lies inside the range found, and on a logarithmic axis no zero or negative value reaches
 * the logarithm.
 */
#include "qc/histogram_bins.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool counts(double v, bool logAxis) { return std::isfinite(v) && !isNoValue(v) && (!logAxis || v > 0.0); }

} // namespace

HistogramBins BuildHistogramBins(const arofdoubleM& model, const arofdoubleM& data, bool logAxis) {
    HistogramBins h;
    for (const arofdoubleM* values : {&model, &data})
        for (double v : *values)
            if (counts(v, logAxis)) {
                h.min = std::min(h.min, v);
                h.max = std::max(h.max, v);
            }
    const int last = HistogramBinCount - 1;
    h.model.assign(HistogramBinCount, 0);
    h.data.assign(HistogramBinCount, 0);
    h.x.assign(HistogramBinCount, 0.0);
    if (h.min > h.max) return h;

    const auto axis = [logAxis](double v) { return logAxis ? std::log10(v) : v; };
    const double lo = axis(h.min);
    const double span = axis(h.max) - lo;
    // Positions are bin centres, so the two end bins are half as wide inside the range: with a
    // linear range of 0 to 49, 0.4 goes to bin 0 and 0.6 to bin 1.
    const auto bin = [&](double v) {
        // All values equal: every one goes into the first bin through the clamping.
        const double t = span > 0.0 ? (axis(v) - lo) / span * last : 0.0;
        return std::clamp(static_cast<int>(std::lround(t)), 0, last);
    };
    for (double v : model)
        if (counts(v, logAxis)) ++h.model[static_cast<std::size_t>(bin(v))];
    for (double v : data)
        if (counts(v, logAxis)) ++h.data[static_cast<std::size_t>(bin(v))];
    for (int i = 0; i <= last; ++i) {
        const double p = lo + static_cast<double>(i) / last * span;
        h.x[static_cast<std::size_t>(i)] = logAxis ? std::pow(10.0, p) : p;
    }
    return h;
}

} // namespace qv
