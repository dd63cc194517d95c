/*
 * Evens out a cell model, either by repeated neighbour averaging or by snapping values to a few
 * levels. Both operations first ask LogModelProblem whether the cells can be used, work in
 * logarithms if asked, and build the result in a local copy, so out is assigned only when the work
 * is complete.
 */
#include "export/model_smoothing.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::string LogModelProblem(const arararofdoubleM& model, bool logarithmic) {
    std::size_t bad = 0, total = 0;
    for (const auto& row : model)
        for (const auto& column : row)
            for (double v : column) {
                ++total;
                // NaN compares false with v <= 0, so it takes the finite test to catch it.
                if (!std::isfinite(v) || (logarithmic && v <= 0.0)) ++bad;
            }
    if (!bad) return {};
    return std::to_string(bad) + " of " + std::to_string(total) + " cells hold " +
           (logarithmic ? "a value of 0 or below, which has no logarithm" : "a value that is not a number") +
           ": the model is left as it is.";
}

bool SmoothModel(const arararofdoubleM& saved, int degree, bool logarithmic, arararofdoubleM& out) {
    if (!LogModelProblem(saved, logarithmic).empty()) return false;
    arararofdoubleM w = saved;
    if (w.empty() || w[0].empty() || w[0][0].empty()) {
        out = w;
        return true;
    }
    if (logarithmic)
        for (auto& row : w)
            for (auto& column : row)
                for (double& v : column) v = std::log(v);
    const int ni = static_cast<int>(w.size()), nj = static_cast<int>(w[0].size());
    // Each pass reads w and writes next, so no cell sees a neighbour already averaged in the same
    // pass; the swap makes the new values the source of the next one.
    arararofdoubleM next = w;
    auto at = [&](int i, int j, int k) {
        const auto& column = w[std::clamp(i, 0, ni - 1)][std::clamp(j, 0, nj - 1)];
        return column[std::clamp(k, 0, static_cast<int>(column.size()) - 1)];
    };
    for (int pass = 0; pass < degree; ++pass) {
        // A lone 9 among zeros, away from the border, becomes 27 / 9 = 3 after one pass, and its
        // six face neighbours become 9 / 9 = 1.
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < static_cast<int>(w[i].size()); ++j)
                for (int k = 0; k < static_cast<int>(w[i][j].size()); ++k)
                    next[i][j][k] = (3.0 * w[i][j][k] + at(i - 1, j, k) + at(i + 1, j, k) + at(i, j - 1, k) +
                                     at(i, j + 1, k) + at(i, j, k - 1) + at(i, j, k + 1)) /
                                    9.0;
        std::swap(w, next);
    }
    if (logarithmic)
        for (auto& row : w)
            for (auto& column : row)
                for (double& v : column) v = std::exp(v);
    out = std::move(w);
    return true;
}

bool RasterizeModel(const arararofdoubleM& saved, int degree, bool logarithmic, arararofdoubleM& out) {
    if (!LogModelProblem(saved, logarithmic).empty()) return false;
    double lo = 1e300, hi = -1e300;
    for (const auto& row : saved)
        for (const auto& column : row)
            for (double v : column) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // With no cells lo stays above hi, which the first test catches. The range is measured on the
    // raw values even with logarithmic.
    if (!(hi >= lo) || std::fabs(hi - lo) < 1e-8 || degree < 1) {
        out = saved;
        return true;
    }
    const double a = logarithmic ? std::log(lo) : lo;
    const double b = logarithmic ? std::log(hi) : hi;
    // From 0 to 10 with degree 4 the step is 2.5: a 6 lies at 2.4 steps and becomes 5, while 1.25
    // lies at 0.5 and goes to 0.
    const double step = (b - a) / degree;
    arararofdoubleM result = saved;
    for (auto& row : result)
        for (auto& column : row)
            for (double& v : column) {
                const double x = logarithmic ? std::log(v) : v;
                // nearbyint rounds halves to even in the default rounding mode.
                const double level = a + step * std::nearbyint((x - a) / step);
                v = logarithmic ? std::exp(level) : level;
            }
    out = std::move(result);
    return true;
}

} // namespace qv
