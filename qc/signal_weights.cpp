/*
 * Turns signal levels into data weights: FillWeightTable collects the usable records,
 * PrepareWeightTable works out levels and ranges, ApplyWeightThreshold sets the working weights
 * and WriteWeightsBack stores them. Entries carry no record index, so the pairing rests on both
 * walks using takes() in the same order over records whose G and resistance have not changed
 * validity in between.
 */
#include "qc/signal_weights.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool takes(const datrec& d) {
    return !isNoValue(d.g) && std::isfinite(d.g) && d.g != 0.0 && !isNoValue(d.obsRes) && std::isfinite(d.obsRes);
}

} // namespace

WeightTable FillWeightTable(const SurveyState& survey) {
    WeightTable t;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (takes(d)) t.push_back({d.g, 0.0, d.obsRes, d.weight, 0.0, 1.0});
    return t;
}

WeightRanges PrepareWeightTable(WeightTable& table) {
    WeightRanges r;
    for (WeightEntry& e : table) {
        const bool scaled = !isNoValue(e.scale) && e.scale != 1.0 && e.scale != 0.0;
        e.level = std::fabs(scaled ? e.scale * e.res : e.res);
        e.weight = e.weightIn;
        r.minV = std::min(r.minV, e.level);
        r.maxV = std::max(r.maxV, e.level);
        // Overwrites G in place, so this runs once per filled table: a second pass would turn
        // 1/|G| back into |G|.
        e.invG = 1.0 / std::fabs(e.invG);
        r.minG = std::min(r.minG, e.invG);
        r.maxG = std::max(r.maxG, e.invG);
    }
    r.threshold = {r.minV, r.minG};
    return r;
}

double WeightFromLevel(bool useAbsolute, double a, double b) {
    if (a == 0.0) return 1.0;
    const double d = useAbsolute ? 2.0 * std::fabs(a) : 2.0 * std::fabs(a * b / 100.0);
    const double c = std::fabs(b);
    if (d == 0.0) return 1.0;
    return c >= d ? (1.0 - d / c) / 2.0 + 0.5 : c / d / 2.0;
}

std::pair<double, double> WeightErrorBar(double w, double v) {
    if (w >= 1.0 || v == 0.0) return {v, v};
    // The floor holds g at 2.998 or less. For v = 10 and w = 0.5, f = 10 and g = 2, so the bar
    // runs from 5 to 20.
    const double d = std::max(0.001, w);
    const double f = 2.0 * (1.0 - d) * v;
    const double g = std::max(std::fabs(v + f), v - f) / std::fabs(v);
    return {v / g, v * g};
}

std::pair<double, double> WeightPoint(const WeightEntry& e, int mode) {
    return mode == WeightModeLevel ? std::pair{e.invG, e.level} : std::pair{e.level, e.invG};
}

void ApplyWeightThreshold(WeightTable& table, int mode, double t) {
    // Here d = t / 4 for a positive t: a value equal to t gets 0.875, one at t / 4 gets 0.5.
    for (WeightEntry& e : table) e.weight = WeightFromLevel(true, t / 8.0, WeightPoint(e, mode).second);
}

int WriteWeightsBack(SurveyState& survey, const WeightTable& table) {
    std::size_t i = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data)
            if (takes(d) && i < table.size()) {
                d.weight = d.weightIp = table[i].weight;
                ++i;
            }
    return static_cast<int>(i);
}

} // namespace qv
