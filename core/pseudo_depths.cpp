/*
 * Derives pseudo-depths of the data from their electrode geometry and fits the vertical layering
 * of the mesh to the spread of these depths. findzmesh calls getstartZ first, which stores
 * pseudoDepth in the records and hands back a depth range; if there is one, row count, first
 * thickness and growth factor are adjusted until the layers reach its deep end. Without a range,
 * thickness and factor come from the electrode distances instead. An electrode index of -1 means
 * the electrode is absent, and NoValue marks a depth that could not be computed.
 */
#include "core/pseudo_depths.h"

#include "core/arrays.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

constexpr int DepthSteps = 60;
constexpr std::size_t AskAbove = 100000;
// The layer fit changes rows or start thickness until the depth is met; the cap only guards
// against a fit that would oscillate for very many rows.
constexpr int MaxFitAdjustments = 100000;

double planDistance(const elec& a, const elec& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double kernel(double z, double r) { return z / std::pow(r * r + z * z, 1.5); }

bool takesPart(const datrec& d, bool observedPresent)
{
    return !isNoValue(d.obsRes) || !isNoValue(d.obsRoa) || !observedPresent;
}

/// Pseudo-depth of a datum from its sensitivity, NoValue when its depth grid is undefined.
double sensitivityDepth(const SurveyState& s, const source& src, const datrec& d)
{
    // The pairs run AM, AN, BM, BN and sign below follows the same order, so all three arrays must
    // change together.
    const std::array<std::int32_t, 4> cur{src.a, src.a, src.b, src.b};
    const std::array<std::int32_t, 4> pot{d.m, d.n, d.m, d.n};
    static constexpr std::array<int, 4> sign{1, -1, -1, 1};
    std::array<double, 4> r{};
    std::array<bool, 4> present{};
    double dmin = 1e40, dmax = 0.0;
    for (int p = 0; p < 4; ++p) {
        present[p] = cur[p] != -1 && pot[p] != -1;
        if (!present[p]) continue;
        const elec& c = s.Electrodes[cur[p]];
        const elec& q = s.Electrodes[pot[p]];
        r[p] = planDistance(c, q);
        // A pair with a remote electrode still adds to the sensitivity, but its distance must not
        // stretch the depth grid.
        if (c.remote == RemoteInfinite || q.remote == RemoteInfinite) continue;
        dmin = std::min(dmin, r[p]);
        dmax = std::max(dmax, r[p]);
    }
    const double zlo = dmin / 4.0;
    // Distances of 10 to 30 give a grid from 2.5 to 25; if all are 10, dmax stays undivided and
    // the grid runs from 2.5 to 10.
    const double zhi = dmin != dmax ? dmax / 1.2 : dmax;
    // No usable pair (dmin 1e40, dmax 0) or coinciding plan positions: the grid would take the
    // logarithm of 0.
    if (!(zlo > 0.0 && zhi > 0.0 && dmin < 1e39)) return NoValue;
    const double llo = std::log(zlo), lhi = std::log(zhi);
    std::array<double, DepthSteps> grid{}, f{};
    for (int l = 0; l < DepthSteps; ++l) {
        grid[l] = std::exp(llo + (lhi - llo) * l / (DepthSteps - 1));
        double sens = 0.0;
        for (int p = 0; p < 4; ++p)
            if (present[p]) sens += sign[p] * kernel(grid[l], r[p]);
        f[l] = sens * sens;
    }
    // The shallowest interior peak wins even if a deeper one is higher; the end points have only
    // one neighbour and are left to the fallback.
    for (int l = 1; l < DepthSteps - 1; ++l)
        if (f[l] >= f[l + 1] && f[l] >= f[l - 1]) return grid[l];
    int best = 0;
    // No interior point was a peak, so the result is one end of the grid; >= prefers the deeper
    // end when both are equal.
    for (int l = 1; l < DepthSteps; ++l)
        if (f[l] >= f[best]) best = l;
    return grid[best];
}

/// Depth reached by n layers starting with thickness t0 and growing by f.
double layerDepth(double t0, int n, double f)
{
    double sum = 0.0, term = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += term;
        term *= f;
    }
    return t0 * sum;
}

} // namespace

void getstartZ(SurveyState& survey, bool boreholeSurvey, bool observedPresent, SurveyUi& ui, double& zmin,
               double& zmax)
{
    zmin = zmax = NoValue;
    std::size_t taking = 0;
    for (source& src : survey.Sources)
        for (datrec& d : src.data)
            if (takesPart(d, observedPresent)) {
                // Cleared before the question, so answering No leaves no stale depths on these
                // data.
                d.pseudoDepth = NoValue;
                ++taking;
            }
    if (taking == 0) return;
    if (taking > AskAbove &&
        !ui.askYesNo("Too many records, would you like calculate PsZs? It consuming time procedure"))
        return;

    arofdoubleM depths;
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            d.pseudoDepth = NoValue;
            if (boreholeSurvey) {
                double sum = 0.0;
                int count = 0;
                bool buried = false;
                for (std::int32_t i : {src.a, src.b, d.m, d.n}) {
                    if (i == -1) continue;
                    const double depth = std::fabs(survey.Electrodes[i].depth);
                    buried = buried || depth > 0.1;
                    sum += depth;
                    ++count;
                }
                // At least one electrode was counted here, so the division is defined; the
                // continue keeps this mean out of the list behind zmin and zmax.
                if (buried) {
                    d.pseudoDepth = sum / count;
                    continue;
                }
            }
            if (!takesPart(d, observedPresent)) continue;
            d.pseudoDepth = sensitivityDepth(survey, src, d);
            if (!isNoValue(d.pseudoDepth)) depths.push_back(d.pseudoDepth);
        }
    if (depths.size() < 3) return;
    EnsureAscending(depths, static_cast<std::int32_t>(depths.size()));
    const double h = static_cast<double>(depths.size() - 1);
    // Indexes into the ascending list: 21 depths give h = 20 and so entries 1 and 19.
    zmin = depths[static_cast<std::size_t>(std::nearbyint(0.05 * h))] / 1.5;
    zmax = depths[static_cast<std::size_t>(std::nearbyint(0.95 * h))] * 1.1;
}

void findzmesh(SurveyState& survey, bool boreholeSurvey, bool observedPresent, ZMeshControls& controls, SurveyUi& ui)
{
    double zmin = NoValue, zmax = NoValue;
    getstartZ(survey, boreholeSurvey, observedPresent, ui, zmin, zmax);
    if (boreholeSurvey) return;

    if (!isNoValue(zmin)) {
        const int a0 = controls.divNumber;
        int n = a0;
        double t0 = zmin;
        double factor = 1.1;
        for (int adjust = 0; adjust < MaxFitAdjustments; ++adjust) {
            double f = 1.1, depth = 0.0;
            do {
                // f moves on after each trial, so the factor that gave depth is f - 0.001.
                depth = layerDepth(t0, n, f);
                f += 0.001;
            } while (!(std::fabs(zmax - depth) / zmax < 0.01 || f > 1.25));
            factor = f - 0.001;
            if (f <= 1.25) break;
            // Here depth belongs to the largest factor tried. The row count changes first, within
            // about a factor of 1.2 of the requested one, then the thickness: from 10 rows, n
            // falls to 8 or rises to 12 before t0 moves.
            if (depth > zmax) {
                if (1.2 * n > a0) --n;
                else t0 *= 0.9;
            }
            if (depth < zmax) {
                if (n / 1.2 >= a0) t0 /= 0.9;
                else ++n;
            }
        }
        controls.divNumber = n;
        controls.startHeight = FloatToTextDigits(t0, 1, 1);
        controls.increment = FloatToTextDigits(factor, 1, 1);
        return;
    }

    arofdoubleM distances;
    const aelc& el = survey.Electrodes;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            for (auto [c, p] : {std::pair{src.a, d.m}, std::pair{src.a, d.n}, std::pair{src.b, d.m}, std::pair{src.b, d.n}}) {
                if (c == -1 || p == -1 || el[p].remote == RemoteInfinite) continue;
                const double r = planDistance(el[c], el[p]);
                if (r > 0.0 && r < 1e29) distances.push_back(r);
            }
    if (distances.empty()) return; // no geometry to estimate from: the controls keep their values
    std::sort(distances.begin(), distances.end());
    const double c = static_cast<double>(distances.size() - 1);
    double dlo = distances[static_cast<std::size_t>(std::nearbyint(0.01 * c))];
    const double dhi = distances[static_cast<std::size_t>(std::nearbyint(0.99 * c))];
    if (dlo == dhi) dlo /= 2.0;
    double lo = TextToFloatChecked(FloatToTextDigits(dlo / 3.5, 0, 1), false, 0.0, 0.0);
    double hi = dhi / 2.2;
    const int n = controls.divNumber;
    auto total = [&](double f) { return layerDepth(lo, n + 2, f); };
    // Each pass moves both ends by 2 %, which narrows their ratio by about 4 %: a total of 12
    // against hi = 10 fits after five passes.
    while (total(1.05) > hi) {
        hi *= 1.02;
        lo /= 1.02;
    }
    double bestFactor = 1.0, bestMiss = 1e300;
    // The first factor tried is 1.0 and the last is the first one above 1.3, about 1.308; on equal
    // misses the smaller factor stays.
    for (double f = 1.0 / 1.01;;) {
        f *= 1.01;
        const double miss = std::fabs(total(f) - hi);
        if (miss < bestMiss) {
            bestMiss = miss;
            bestFactor = f;
        }
        if (f > 1.3) break;
    }
    controls.startHeight = FloatToTextDigits(lo, 1, 1);
    controls.increment = FloatToTextDigits(bestFactor, 0, 1);
}

} // namespace qv
