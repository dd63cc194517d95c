#include "core/geometric_factors.h"

#include "core/numerics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace qv {

namespace {

// Distance of an absent or infinitely far electrode: its reciprocal terms vanish.
constexpr long double FarAway = 1e30L;
constexpr long double RealDistanceLimit = 1e29L;
constexpr long double SingularFactor = LargestGeometricFactor;
constexpr long double TwoPi = 2.0L * std::numbers::pi_v<long double>;
constexpr int MaxLevelClasses = 30;

long double dist3(long double x1, long double y1, long double z1, long double x2, long double y2, long double z2)
{
    const long double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct PairDistances {
    long double r = FarAway;      // direct 3-D distance
    long double image = FarAway;  // distance from P to the image of C
};

PairDistances pairDistances(const SurveyState& survey, std::int32_t ci, std::int32_t pi)
{
    PairDistances d;
    if (ci == -1 || pi == -1) return d;
    const elec& c = survey.Electrodes[ci];
    const elec& p = survey.Electrodes[pi];
    d.r = dist3(c.x, c.y, c.z, p.x, p.y, p.z);
    d.image = d.r;
    const std::size_t water = survey.WaterParams.size();
    if (c.depth == 0.0 && water < 3) return d;
    if (water >= 2) {
        const long double w0 = survey.WaterParams[0];
        if (c.z > w0) d.image = dist3(c.x, c.y, w0 - std::fabs(w0 - c.z), p.x, p.y, p.z);
    } else if (c.depth < 0.0) {
        d.image = dist3(c.x, c.y, c.surface - std::fabs(c.depth), p.x, p.y, p.z);
    }
    return d;
}

long double planDistance(const SurveyState& survey, std::int32_t ci, std::int32_t pi)
{
    if (ci == -1 || pi == -1) return FarAway;
    const elec& c = survey.Electrodes[ci];
    const elec& p = survey.Electrodes[pi];
    const long double dx = static_cast<long double>(c.x) - p.x, dy = static_cast<long double>(c.y) - p.y;
    const long double r = std::sqrt(dx * dx + dy * dy);
    if (r < RealDistanceLimit && (c.remote == RemoteInfinite || p.remote == RemoteInfinite)) return FarAway;
    return r;
}

/// Classes of |G2| on the symmetric-logarithm scale: picks the number of classes with the best
/// rounding error per occupied class, keeps the classes that hold more than a fair share of the
/// data and gives each datum the position of its class.
/// The class of a rounded position q among classes 0..last; a position that is not a number (a
/// span or step that overflowed) goes to `last` instead of becoming an index by accident.
std::size_t classIndex(double q, int last)
{
    if (!std::isfinite(q)) return static_cast<std::size_t>(last);
    return static_cast<std::size_t>(std::clamp(q, 0.0, static_cast<double>(last)));
}

void rebuildPseudoDepthLevels(SurveyState& survey)
{
    std::vector<datrec*> data;
    for (source& s : survey.Sources)
        for (datrec& d : s.data) data.push_back(&d);
    auto valid = [](const datrec& d) { return !isNoValue(d.g2) && d.g2 != 0.0 && std::isfinite(d.g2); };

    double gmin = 1e40, gmax = -1e40;
    std::size_t validCount = 0;
    for (const datrec* d : data)
        if (valid(*d)) {
            gmin = std::min(gmin, std::fabs(d->g2));
            gmax = std::max(gmax, std::fabs(d->g2));
            ++validCount;
        }
    survey.PseudoDepthLevels.clear();
    if (validCount == 0) {
        for (datrec* d : data) d->level = -1;
        return;
    }
    const double total = static_cast<double>(data.size());
    const double t0 = SymLog(gmin, gmin);
    // Factors of denormal size overflow the scale (|G2| / gmin is infinite): they then form one
    // class like data on a single |G2|.
    const double rawSpan = SymLog(gmax, gmin) - t0;
    const double span = std::isfinite(rawSpan) ? rawSpan : 0.0;

    // All valid data on one |G2|: the steps below would divide 0 by 0; they form one class.
    int K = 0;
    double step = 0.0;
    auto binOf = [&](const datrec& d) -> double {
        if (step == 0.0) return 0.0;
        return std::nearbyint((SymLog(std::fabs(d.g2), gmin) - t0) / step);
    };
    if (span > 0.0) {
        double best = 1e30;
        std::vector<char> occupied;
        for (int k = 1; k <= MaxLevelClasses; ++k) {
            const double s = span / k;
            occupied.assign(static_cast<std::size_t>(k) + 1, 0);
            double err = 0.0;
            for (const datrec* d : data) {
                if (!valid(*d)) continue;
                const double u = (SymLog(std::fabs(d->g2), gmin) - t0) / s;
                const double q = std::nearbyint(u);
                err += std::fabs(s * (q - u));
                occupied[classIndex(q, k)] = 1;
            }
            int set = 0;
            for (char f : occupied) set += f;
            const double score = err / (static_cast<double>(set) / (k + 1));
            if (score < best) {
                best = score;
                K = k;
            }
        }
        // No k scored (every error not a number): one class.
        if (K > 0) step = span / K;
    }

    std::vector<double> count(static_cast<std::size_t>(K) + 2, 0.0);
    for (const datrec* d : data)
        count[valid(*d) ? classIndex(binOf(*d), K + 1) : static_cast<std::size_t>(K) + 1] += 1.0;
    auto kept = [&](std::size_t i) { return (K + 1) * count[i] / total > 0.2; };
    for (std::size_t i = 0; i < count.size(); ++i)
        if (kept(i) || (step == 0.0 && i == 0)) survey.PseudoDepthLevels.push_back(static_cast<std::int32_t>(i));

    const std::int32_t lastPosition = static_cast<std::int32_t>(survey.PseudoDepthLevels.size()) - 1;
    const std::int32_t others = kept(static_cast<std::size_t>(K) + 1) ? lastPosition : -1;
    for (datrec* d : data) {
        if (!valid(*d)) {
            d->level = others;
            continue;
        }
        const double bin = binOf(*d);
        d->level = -1;
        for (std::size_t p = 0; p < survey.PseudoDepthLevels.size(); ++p)
            if (survey.PseudoDepthLevels[p] == bin) {
                d->level = static_cast<std::int32_t>(p);
                break;
            }
    }
}

} // namespace

void ComputeGeometricFactors(SurveyState& survey, bool rebuildLevels, SurveyUi& ui)
{
    const bool signedData = survey.SignedDataAllowed;
    int signSum = 0, negative = 0, signedReadings = 0;
    for (source& s : survey.Sources) {
        for (datrec& d : s.data) {
            const std::array<std::int32_t, 4> cur{s.a, s.a, s.b, s.b};
            const std::array<std::int32_t, 4> pot{d.m, d.n, d.m, d.n};
            static constexpr std::array<int, 4> sign{1, -1, -1, 1};
            std::array<PairDistances, 4> r;
            bool coinciding = false;
            for (int p = 0; p < 4; ++p) {
                r[p] = pairDistances(survey, cur[p], pot[p]);
                coinciding = coinciding || r[p].r == 0.0L;
            }
            if (coinciding) {
                d.g = NoValue;
            } else {
                long double sum = 0.0L;
                for (int p = 0; p < 4; ++p) sum += sign[p] * (0.5L / r[p].r + 0.5L / r[p].image);
                const long double g = TwoPi / sum;
                if (std::fabs(g) < SingularFactor) {
                    d.g = static_cast<double>(g);
                } else { // also NaN
                    d.g = NoValue;
                    d.obsRoa = NoValue;
                }
                long double sum2 = 0.0L;
                for (int p = 0; p < 4; ++p) {
                    const long double h = planDistance(survey, cur[p], pot[p]);
                    sum2 += sign[p] * (0.5L / h + 0.5L / h);
                }
                const long double g2 = TwoPi / sum2;
                d.g2 = std::fabs(g2) < SingularFactor ? static_cast<double>(g2) : NoValue;
            }
            if (!signedData && d.g < 0.0 && d.m != -1 && d.n != -1) {
                d.g = std::fabs(d.g);
                std::swap(d.m, d.n);
                d.obsRes = std::fabs(d.obsRes);
            }
            if (signedData && !isNoValue(d.obsRes)) {
                const double product = d.g * d.obsRes;
                signSum += (product > 0.0) - (product < 0.0);
                negative += product < 0.0;
                ++signedReadings;
            }
        }
    }

    if (rebuildLevels) {
        // A negative V/I is the usual sign of many arrays; only V/I against its geometric factor's
        // sign, a negative apparent resistivity, counts. When most readings are so, the file's
        // signs are suspect as a whole (an importer's note has said it for a minority already).
        if (signedData && signSum < 0)
            ui.showMessage("Signs of V/I can be wrong: " + std::to_string(negative) + " of " +
                           std::to_string(signedReadings) + " readings have a negative apparent resistivity.");
        rebuildPseudoDepthLevels(survey);
    }

    for (source& s : survey.Sources)
        for (datrec& d : s.data) {
            const bool factor = !isNoValue(d.g) && d.g != 0.0;
            if (isNoValue(d.obsRes) && !isNoValue(d.obsRoa) && factor) {
                d.obsRes = d.obsRoa / d.g;
                if (!signedData) d.obsRes = std::fabs(d.obsRes);
            }
            if (!isNoValue(d.obsRes) && factor) d.obsRoa = std::fabs(d.obsRes * d.g);
        }
}

} // namespace qv
