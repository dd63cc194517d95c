/*
 * Measures how far observed and calculated values of the survey records disagree, and turns the
 * result into plot data and into edits of the records. PrepareMisfitScatter stores each misfit in
 * qcValue, and RemoveAboveThreshold decides by that field alone, so the former has to run first,
 * with the same param. ReplaceBigMisfitBySynthetic works out its own misfit and ignores qcValue.
 * Neither edit refreshes qcValue, so the scatter has to be prepared again afterwards.
 */
#include "qc/misfit_removal.h"

#include "common/no_value.h"
#include "core/data_weights.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int sign(double v) { return (v > 0.0) - (v < 0.0); }
bool valid(double v) { return !isNoValue(v) && std::isfinite(v); }

} // namespace

double RecordMisfit(const datrec& d, const MisfitOptions& o) {
    if (o.param == 0) {
        if (!valid(d.obsRes) || !valid(d.calcRes)) return NoValue;
        const double ob = DisplayValue(d.obsRes, o.signedDataAllowed);
        const double c = DisplayValue(d.calcRes, o.signedDataAllowed);
        // Dividing by the sum of magnitudes keeps the result within -100 to 100: 3 observed
        // against 1 calculated gives 2 / 4 * 100 = 50. The floor avoids 0 / 0 when both are zero.
        return (ob - c) / std::max(1e-12, std::fabs(ob) + std::fabs(c)) * 100.0;
    }
    if (!valid(d.obsIp) || !valid(d.calcIp)) return NoValue;
    const double ob = d.obsIp;
    const double c = d.calcIp;
    if (!o.misfitInPercents) return (ob - c) * o.ipValueScale;
    double m = (ob - c) / std::max(1e-5, std::fabs(ob) + std::fabs(c)) * 100.0;
    // With opposite signs the difference is as large as the sum of magnitudes, so the quotient is
    // 100 whatever the sizes; 2 against -3 gives 100 and is halved to 50. Zero has a sign of its
    // own here, so 2 against 0 is halved too.
    if (sign(ob) != sign(c)) m /= 2.0;
    return m;
}

// Takes its argument by value because it sorts it. For 21 values last is 20, and entries 1 and 19
// are returned; a single value is returned twice.
std::array<double, 2> ValuePercentiles(arofdoubleM values) {
    if (values.empty()) return {NoValue, NoValue};
    std::sort(values.begin(), values.end());
    const double last = static_cast<double>(values.size() - 1);
    return {values[static_cast<std::size_t>(std::lround(0.05 * last))],
            values[static_cast<std::size_t>(std::lround(0.95 * last))]};
}

arofdoubleM ObservedResistanceMagnitudes(const SurveyState& survey) {
    arofdoubleM out;
    // Zeros are left out because the colour ramp takes logarithms of the percentiles.
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (valid(d.obsRes) && d.obsRes != 0.0) out.push_back(std::fabs(d.obsRes));
    return out;
}

arofintM MisfitRampColors() {
    arofintM out;
    InterpolateColors(MisfitRampSize - 1, {0xFF0000, 0xFFFFFF, 0x0000FF}, 2, out); // blue, white, red
    return out;
}

int MisfitRampIndex(double r, double p5, double p95) {
    // Equal percentiles would divide by zero below, and a percentile of zero or less has no usable
    // logarithm. The negated comparison also catches a NaN r.
    if (!valid(p5) || !valid(p95) || p5 <= 0.0 || p95 <= p5 || !(r > 0.0)) return 0;
    // With p5 = 1 and p95 = 1000, r = 10 lies a third of the way up in logarithm and gets index
    // 33.
    const double t = (std::log(std::clamp(r, p5, p95)) - std::log(p5)) / (std::log(p95) - std::log(p5));
    return std::clamp(static_cast<int>(std::lround(t * (MisfitRampSize - 1))), 0, MisfitRampSize - 1);
}

std::vector<QcPoint> PrepareMisfitScatter(SurveyState& survey, const MisfitOptions& o) {
    const auto [p5, p95] = ValuePercentiles(ObservedResistanceMagnitudes(survey));
    std::vector<QcPoint> points;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            // Cleared first, so a misfit from an earlier call with other options cannot stay on a
            // record that has none now.
            d.qcValue = 0.0;
            const double m = RecordMisfit(d, o);
            if (isNoValue(m)) continue;
            // Stored before the geometric factor is tested: a record that gets no scatter point
            // can still be removed by threshold.
            d.qcValue = m;
            // The scatter's horizontal axis is logarithmic: a record without a usable factor has no place on it.
            if (!valid(d.g) || d.g == 0.0) continue;
            points.push_back({std::fabs(d.g), m, MisfitRampIndex(std::fabs(d.obsRes), p5, p95)});
        }
    return points;
}

std::vector<complex> CrossPlotPoints(const SurveyState& survey, int param) {
    std::vector<complex> out;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data) {
            if (param == 1) {
                if (valid(d.obsIp) && valid(d.calcIp)) out.push_back({d.calcIp, d.obsIp});
            } else if (valid(d.obsRes) && valid(d.obsRoa) && valid(d.calcRoa)) {
                out.push_back({d.calcRoa, d.obsRoa});
            }
        }
    return out;
}

std::vector<std::vector<complex>> CrossPlotBounds(const std::vector<complex>& points, double p, bool ip) {
    if (points.empty()) return {};
    double lo = 1e300, hi = -1e300;
    for (const complex& c : points) {
        // Both coordinates feed one range, so the 1:1 line covers the points in either direction.
        lo = std::min({lo, c.re, c.im});
        hi = std::max({hi, c.re, c.im});
    }
    std::vector<std::vector<complex>> lines{{{lo, lo}, {hi, hi}}};
    if (!valid(p)) return lines;
    if (ip) {
        lines.push_back({{lo, lo + p}, {hi, hi + p}});
        lines.push_back({{lo, lo - p}, {hi, hi - p}});
    } else {
        // A bound of 10 gives a factor of 1.2: at a calculated 120 the lines stand at 144 and 100.
        const double f = 1.0 + 2.0 * p / 100.0;
        lines.push_back({{lo, lo * f}, {hi, hi * f}});
        lines.push_back({{lo, lo / f}, {hi, hi / f}});
    }
    return lines;
}

MisfitDistribution BuildDistribution(const arofdoubleM& misfits, int n) {
    // At least two bins, so the width below never divides by zero.
    n = std::max(1, n);
    double mn = 1000.0, mx = -1000.0;
    for (double y : misfits) {
        mn = std::min(mn, y);
        mx = std::max(mx, y);
    }
    MisfitDistribution h;
    h.r = std::max(std::fabs(mn), std::fabs(mx));
    if (!(h.r > 0.0)) h.r = 1.0;
    const int bins = 2 * n;
    // For n = 2 and r = 10 there are four bins of width 5, centred at -7.5, -2.5, 2.5 and 7.5; y =
    // 3 gives t = 2.1 and so bin 2.
    h.width = 2.0 * h.r / bins;
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    h.x.resize(static_cast<std::size_t>(bins));
    for (int j = 0; j < bins; ++j) h.x[static_cast<std::size_t>(j)] = -h.r + (j + 0.5) * h.width;
    for (double y : misfits) {
        const double t = (y + h.r) / h.width - 0.5;
        // The ends need the clamp: y = r gives t = bins - 0.5, which rounds to one past the last
        // bin, and y = -r gives -0.5, which rounds to -1.
        const int j = std::clamp(static_cast<int>(std::lround(t)), 0, bins - 1);
        ++h.counts[static_cast<std::size_t>(j)];
    }
    return h;
}

int RemoveAboveThreshold(SurveyState& survey, double threshold, int param, bool alsoIp) {
    int count = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            // The comparison is strict, so a misfit equal to the threshold stays, as does a record
            // whose qcValue is 0 for any threshold from 0 up.
            if (!(std::fabs(d.qcValue) > threshold)) continue;
            ++count;
            if (param == 0) d.obsRes = d.obsRoa = NoValue;
            if (param == 1 || alsoIp) d.obsIp = NoValue;
        }
    return count;
}

int ReplaceBigMisfitBySynthetic(SurveyState& survey, int param, bool removeIP, bool replace, double t,
                                bool signedDataAllowed) {
    int count = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            if (param == 0) {
                if (!valid(d.obsRes) || !valid(d.calcRes)) continue;
                const double m = std::fabs(DisplayValue(d.obsRes, signedDataAllowed) -
                                           DisplayValue(d.calcRes, signedDataAllowed)) /
                                 std::max(1e-9, std::fabs(d.calcRes) + std::fabs(d.obsRes)) * 100.0;
                if (!(m > t)) continue;
                ++count;
                if (replace) {
                    d.obsRoa = d.calcRoa;
                    d.obsRes = d.calcRes;
                } else {
                    d.obsRoa = d.obsRes = NoValue;
                }
                // Stands outside the branch above, so the chargeability is cleared whether the
                // resistivity was replaced or removed.
                if (removeIP) d.obsIp = NoValue;
            } else {
                if (!valid(d.obsIp) || !valid(d.calcIp)) continue;
                // Unlike RecordMisfit, this does not halve the result for opposite signs: 2
                // against -3 counts as 100 here and as 50 there.
                const double m = std::fabs(d.obsIp - d.calcIp) / std::max(1e-9, std::fabs(d.obsIp) + std::fabs(d.calcIp)) * 100.0;
                if (!(m > t)) continue;
                ++count;
                d.obsIp = replace ? d.calcIp : NoValue;
            }
        }
    return count;
}

} // namespace qv
