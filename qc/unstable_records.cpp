/*
 * Estimates how strongly a record's geometric factor reacts to small random changes of its
 * electrode distances, and blanks the records that react too much. PrepareInstabilityScatter
 * stores the estimate of getrecst in each measured record's qcValue and returns plot points;
 * RemoveUnstable relies on those stored values, so it must run afterwards. The caller owns the
 * random generator, whose state advances with the trials.
 */
#include "qc/unstable_records.h"

#include "common/no_value.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

constexpr double Far = 1e30;
constexpr double Amplitude = 0.05;
constexpr int Trials = 201;

double distance(const aelc& e, int i, int j) {
    // An index outside the table, such as a negative one, counts as an electrode at Far, whose
    // reciprocal adds practically nothing to the factor.
    if (i < 0 || j < 0 || i >= static_cast<int>(e.size()) || j >= static_cast<int>(e.size())) return Far;
    const elec& p = e[static_cast<std::size_t>(i)];
    const elec& q = e[static_cast<std::size_t>(j)];
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// AM, AN, BM, BN, MN
std::array<double, 5> distances(const SurveyState& survey, int s, int r) {
    const source& src = survey.Sources[static_cast<std::size_t>(s)];
    const datrec& d = src.data[static_cast<std::size_t>(r)];
    const aelc& e = survey.Electrodes;
    return {distance(e, src.a, d.m), distance(e, src.a, d.n), distance(e, src.b, d.m), distance(e, src.b, d.n),
            distance(e, d.m, d.n)};
}

// Leaves out the usual 2π, which would cancel in the relative spread. Distances 1, 2, 2, 1 give 1
// / (1 - 0.5 - 0.5 + 1) = 1; reciprocals that cancel give infinity, which callers must expect.
double factor(double am, double an, double bm, double bn) { return 1.0 / (1.0 / am - 1.0 / an - 1.0 / bm + 1.0 / bn); }

} // namespace

double RandomUnitDisplacement(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> step(0, 99999);
    const double a = step(rng) * 1e-5;
    double b = step(rng) * 1e-5;
    if (b >= 1.0) b -= 1e-5;
    const double sign = a - 0.5 >= 0.0 ? 1.0 : -1.0;
    // The size runs from 0 to 1 and favours small values: b = 0 gives 0, b = 0.9 gives 0.2 and b =
    // 0.99999 gives 1.
    return sign * std::log(1.0 - b) / std::log(1e-5);
}

double GeometricFactorK0(const SurveyState& survey, int source, int record) {
    const auto r = distances(survey, source, record);
    return factor(r[0], r[1], r[2], r[3]);
}

double getrecst(const SurveyState& survey, int source, int record, std::mt19937_64& rng) {
    const datrec& d = survey.Sources[static_cast<std::size_t>(source)].data[static_cast<std::size_t>(record)];
    if (isNoValue(d.obsRes)) return 0.0;
    const auto r = distances(survey, source, record);
    const double k0 = factor(r[0], r[1], r[2], r[3]);
    if (!std::isfinite(k0)) return InfiniteFactorPercent;
    // MN is included although the factor does not use it, so a short MN also limits the step. At
    // 5% of the shortest distance, no moved distance can reach zero.
    const double shortest = *std::min_element(r.begin(), r.end());
    const double step = shortest * Amplitude;
    double s = 0.0, s2 = 0.0, positive = 0.0, negative = 0.0;
    int count = 0;
    for (int t = 0; t < Trials; ++t) {
        std::array<double, 4> moved{};
        for (int i = 0; i < 4; ++i) moved[i] = r[i] < 1e20 ? r[i] + RandomUnitDisplacement(rng) * step : Far;
        const double k = factor(moved[0], moved[1], moved[2], moved[3]);
        // Written as a negation so that NaN is skipped as well as huge factors; skipped trials do
        // not enter count.
        if (!(std::fabs(k) < 1e10)) continue;
        s2 += (k - k0) * (k - k0);
        s += k;
        if (k >= 0.0) positive += k;
        else negative += std::fabs(k);
        ++count;
    }
    if (count == 0) return InfiniteFactorPercent;
    const double mean = s / count;
    // Deviations are taken from k0 but divided by the trial mean: k0 = 10 with trials 9 and 11
    // gives 1 / 10, or 10%.
    double estimate = std::fabs(std::sqrt(s2 / count) / mean) * 100.0;
    // Doubles the estimate when the factor changes sign noticeably: sums of 200 and 5 give 0.025
    // and double it, 200 and 1 do not.
    if (std::max(negative, positive) > 0.0 && std::min(negative, positive) / std::max(negative, positive) > 0.01)
        estimate *= 2.0;
    return std::isfinite(estimate) ? estimate : InfiniteFactorPercent;
}

std::vector<QcPoint> PrepareInstabilityScatter(SurveyState& survey, std::mt19937_64& rng) {
    const auto [p5, p95] = ValuePercentiles(ObservedResistanceMagnitudes(survey));
    std::vector<QcPoint> points;
    for (int s = 0; s < static_cast<int>(survey.Sources.size()); ++s) {
        auto& data = survey.Sources[static_cast<std::size_t>(s)].data;
        for (int r = 0; r < static_cast<int>(data.size()); ++r) {
            datrec& d = data[static_cast<std::size_t>(r)];
            // Clears any earlier estimate, so a record without a measurement does not keep a stale
            // one.
            d.qcValue = 0.0;
            if (isNoValue(d.obsRes)) continue;
            d.qcValue = getrecst(survey, s, r, rng);
            // Such a record gets no plot point but keeps its estimate, so RemoveUnstable can still
            // blank it.
            if (isNoValue(d.g) || !std::isfinite(d.g) || d.g == 0.0) continue;
            points.push_back({std::fabs(d.g), d.qcValue, MisfitRampIndex(std::fabs(d.obsRes), p5, p95)});
        }
    }
    return points;
}

int RemoveUnstable(SurveyState& survey, double threshold) {
    int count = 0;
    for (source& s : survey.Sources)
        for (datrec& d : s.data)
            if (d.qcValue > threshold || d.qcValue > AlwaysUnstablePercent) {
                // The record stays in place with its values blanked, so record indices remain
                // valid. An estimate equal to the threshold is kept unless it exceeds
                // AlwaysUnstablePercent, which applies however high the threshold is.
                d.obsRes = d.obsRoa = d.obsIp = NoValue;
                ++count;
            }
    return count;
}

} // namespace qv
