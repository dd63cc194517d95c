/*
 * Derives the parameter weights and a starting smoothing factor from the sensitivities, and
 * searches for the best factor by trial solutions. EstimateSmoothingFactor needs current column
 * norms and leaves both weights and norms changed in the inversion state. With the line search on
 * it does not touch the factor, which OptimizeSmoothingFactor then finds by calling FindSolution
 * for each candidate and once more for the winner.
 */
#include "engine/inversion/smoothing_factor.h"

#include "engine/frame/messages.h"
#include "engine/inversion/model_update.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace qv::engine {

namespace {

// Weak columns get the larger weight, more strongly from choice 1 to 3: for b = 16 the weights are
// 0.5, about 0.40 and 0.25.
double resolutionWeight(std::int32_t choice, double b) {
    switch (choice) {
    case 1: return 1.0 / std::pow(b, 0.25);
    case 2: return 1.0 / std::cbrt(b);
    case 3: return 1.0 / std::sqrt(b);
    default: return 1.0;
    }
}

} // namespace

std::string ScientificText(double x) {
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is skipped, while a minus is parsed.
    // For 0.05 the exponent -2 is padded to four digits, giving " 5.00000000000000E-0002".
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    std::string digits = std::to_string(std::abs(exponent));
    std::string out(1, x < 0 ? '-' : ' ');
    out.append(text.substr(0, e));
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    out.append(4 - std::min<std::size_t>(digits.size(), 4), '0');
    out += digits;
    return out;
}

void EstimateSmoothingFactor(InversionRun& run) {
    const EngineState& s = run.s;
    InversionState& inv = run.inv;
    const InversionSettings& m = s.Inversion;
    const auto P = static_cast<std::size_t>(s.ParameterCount);
    const std::size_t n = P * (s.JointRun ? 2 : 1);
    arofsinglem& W = inv.ParamWeights;
    arofsinglem& norms = inv.ColumnNorms;
    W.assign(n, 1.0f);
    for (std::size_t j = 0; j < n && j < norms.size(); ++j) {
        // ColumnNorms holds squared norms, hence the root. A column without sensitivity counts as
        // 1, which avoids a division by zero and gives it weight 1.
        const float b = norms[j] != 0.0f ? std::sqrt(norms[j]) : 1.0f;
        W[j] = static_cast<float>(resolutionWeight(m.Resolution, b));
    }
    if (s.JointRun) {
        // Balance the two kinds by the geometric means of their weighted norms.
        double S1 = 0.0, S2 = 0.0;
        for (std::size_t j = 0; j < P; ++j) {
            if (norms[j] > 0.0f) S1 += std::log(static_cast<double>(norms[j]) * W[j] * W[j]);
            if (norms[P + j] > 0.0f) S2 += std::log(static_cast<double>(norms[P + j]) * W[P + j] * W[P + j]);
        }
        // The factor is the fourth root of the ratio of the two geometric means: means of 16 and 1
        // give f = 2, which multiplies the weighted norms of the second half by 4. Zero norms are
        // left out of the logarithms but still count in P.
        const double f = std::exp((S1 - S2) / static_cast<double>(P) * 0.25);
        for (std::size_t j = P; j < n; ++j) W[j] = static_cast<float>(W[j] * f);
    }
    double S = 0.0;
    for (std::size_t j = 0; j < P && j < norms.size(); ++j) {
        // Overwrites the norms in place, so a second call without fresh column norms would start
        // from already weighted values.
        norms[j] = W[j] * W[j] * norms[j];
        if (norms[j] != 0.0f) S += norms[j];
    }
    // The other methods do not use the roughness operator here; each parameter counts as 1
    // instead.
    double R = 0.0;
    if (m.Method == 0 || m.Method == 1 || m.Method == 4) {
        for (const auto& row : inv.RoughnessOperator)
            for (const RoughnessEntry& e : row) R += e.Weight * e.Weight;
    } else {
        R = static_cast<double>(P);
    }
    // sqrt(S / R) clamped to [0.001, 0.5]; an empty operator (R = 0) leaves the upper clamp, or
    // the lower one without any sensitivity.
    double b = R > 0.0 ? std::sqrt(S) / std::sqrt(R) : (S > 0.0 ? 0.5 : 0.0);
    b = std::max(b, 0.001);
    b = std::min(b, 0.5);
    if (m.LineSearch) return;
    if (!m.AutoSmoothing) {
        // The user's factor is kept unless it is far below the estimate: b = 0.5 raises anything
        // under 0.005 to 0.005.
        if (inv.SmoothingFactor < b / 100.0) inv.SmoothingFactor = b / 100.0;
        return;
    }
    inv.SmoothingFactor = b;
    PrintLine("damping_factor " + ScientificText(b) + "    ");
    std::this_thread::yield();
}

// The limits and `best` are natural logarithms, and n must be at least 2 because the spacing
// divides by n - 1. An empty result means a stop, after which `best` may be unset.
std::optional<double> OptimizeSmoothingFactor(InversionRun& run, double lower, double upper, double& best, int n) {
    EngineState& s = run.s;
    InversionState& inv = run.inv;
    std::vector<double> lnFactor(static_cast<std::size_t>(n), 0.0), lnRms(static_cast<std::size_t>(n), 0.0);
    // Limits -6 and -2 with n = 5 give the candidates -6, -5, -4, -3 and -2 for d = 0 to 4.
    auto candidate = [&](int d) { return d * (upper - lower) / (n - 1) + lower; };
    double previous = 1e19;
    for (int d = n - 1; d >= 0; --d) {
        if (StopRequested(s, inv) || StopRequested(s, inv)) return std::nullopt;
        PrintStatus("Smoothing factor optimization " + FormatNumber((n - 1.0 - d) / (n - 1.0) * 100.0, 0, true) +
                    "%  Iter " + std::to_string(inv.IterationNo) + " RMS " + FormatNumber(run.Rms, 1, true));
        std::this_thread::yield();
        lnFactor[static_cast<std::size_t>(d)] = candidate(d);
        const std::optional<double> rms = FindSolution(run, std::exp(lnFactor[static_cast<std::size_t>(d)]));
        if (!rms) return std::nullopt;
        // A perfect fit would make ln -inf; the smallest positive double is as good a minimum.
        const double r = std::log(std::max(*rms, 1e-300));
        run.emitStep();
        if (StopRequested(s, inv)) return std::nullopt;
        lnRms[static_cast<std::size_t>(d)] = r;
        if (inv.IterationNo > 1 && r > previous) {
            // The skipped candidates get a misfit above the one that just rose, so the minimum
            // search below cannot pick them. They are still counted as steps.
            for (int e = d - 1; e >= 0; --e) {
                run.StepCounter += 1.0;
                lnRms[static_cast<std::size_t>(e)] = r + 1.0;
                lnFactor[static_cast<std::size_t>(e)] = candidate(e);
            }
            break;
        }
        previous = r;
        if (StopRequested(s, inv)) return std::nullopt;
    }
    // The largest factor is the fallback when no misfit compares as smaller, for instance when all
    // are NaN.
    int choice = n - 1;
    double minimum = 1e19;
    for (int d = n - 1; d >= 0; --d)
        if (lnRms[static_cast<std::size_t>(d)] < minimum) {
            minimum = lnRms[static_cast<std::size_t>(d)];
            choice = d;
        }
    best = lnFactor[static_cast<std::size_t>(choice)];

    // The last trial need not be the best one, so the winner is solved again. Sensitivities are
    // requested for this solve only, and not in the last iteration, which has no successor to use
    // them. The flag is cleared before the result is tested, so a stop does not leave it set.
    inv.SensitivityWanted = inv.IterationNo < run.MaxIterations;
    PrintStatus("Finding solution  " + std::to_string(inv.IterationNo));
    std::this_thread::yield();
    const std::optional<double> rms = FindSolution(run, std::exp(best));
    inv.SensitivityWanted = false;
    if (!rms) return std::nullopt;
    run.emitStep();
    return rms;
}

} // namespace qv::engine
