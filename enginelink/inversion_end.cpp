#include "enginelink/inversion_end.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool finiteValue(double x) { return std::isfinite(x) && !isNoValue(x); }

std::string figure(double x) { return FloatToTextDigits(x, 1, 0); }

// The figures as the status bar shows them: a rise below their last decimal is not one the user sees.
double shown(double x) { return std::round(x * 10.0); }

// 5808 as "5,808".
std::string count(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

LimitCount CellsAtLimits(const arararofdoubleM& model, double minimum, double maximum, bool countMinimum) {
    LimitCount out;
    // Relative to the limit, so that 0.1 ohm m and 10000 ohm m are judged alike; a limit of 0 takes
    // the upper limit's scale.
    const double reach = 1e-3;
    const double lowReach = minimum != 0.0 ? std::fabs(minimum) * reach : std::fabs(maximum) * reach;
    for (const auto& plane : model)
        for (const auto& column : plane)
            for (double v : column) {
                if (!finiteValue(v)) continue;
                ++out.cells;
                if (countMinimum && v <= minimum + lowReach)
                    ++out.atMin;
                else if (v >= maximum - std::fabs(maximum) * reach)
                    ++out.atMax;
            }
    return out;
}

double DeclaredResistivityError(const SurveyState& survey) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data) {
            if (!d.use || !(d.weight > 0.0 && d.weight < 1.0)) continue;
            // w = 0.1 / (0.1 + x); a relative error e spans x = log10((1 + e/2) / (1 - e/2)).
            const double t = std::pow(10.0, 0.1 / d.weight - 0.1);
            const double percent = 200.0 * (t - 1.0) / (t + 1.0);
            sum += percent * percent;
            ++n;
        }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : NoValue;
}

InversionEndVerdict JudgeInversionEnd(const InversionEndFacts& f) {
    InversionEndVerdict out;
    std::vector<double> rms;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < f.rms.size(); ++i)
        if (finiteValue(f.rms[i])) {
            rms.push_back(f.rms[i]);
            numbers.push_back(i < f.iterations.size() ? f.iterations[i] : static_cast<int>(i) + 1);
        }
    std::vector<std::string> findings;
    const std::string unit = " " + f.unit;

    if (!rms.empty() && rms.back() >= 1000.0) {
        findings.push_back("The inversion did not fit the data: its misfit ends at " + figure(rms.back()) + unit +
                           ". Check the data's values and units (an IP column in another unit, or readings that "
                           "cannot be chargeabilities or resistances) before reading the model.");
    } else if (finiteValue(f.relativeMisfit)) {
        const double floor = f.param == 1 ? FitFloorChargeability : FitFloorResistivity;
        const bool declared = finiteValue(f.declaredError);
        const double limit = declared ? std::max(FitErrorFactor * f.declaredError, floor) : floor;
        const bool stillFalling = rms.size() >= 2 && rms.back() < rms[rms.size() - 2] * (1.0 - StillFallingShare);
        if (f.relativeMisfit > limit && !stillFalling) {
            std::string why = declared && FitErrorFactor * f.declaredError > floor
                                  ? "more than twice the error of " + figure(f.declaredError) + " % that the readings declare"
                                  : "above the " + figure(floor) + " % a fitted survey stays below";
            findings.push_back("The inversion did not fit the data: its " + std::string(f.unit == "%" ? "" : "relative ") +
                               "misfit ends at " + figure(f.relativeMisfit) + " %, " + why +
                               ". The model does not explain these readings; look for bad readings, a wrong "
                               "array or electrode position, or signs kept that the ground cannot give.");
        }
    }

    if (rms.size() >= 2) {
        const std::size_t best = static_cast<std::size_t>(std::min_element(rms.begin(), rms.end()) - rms.begin());
        const double last = rms.back();
        const bool worseThanBest = best + 1 < rms.size() && last > rms[best] * (1.0 + WorseThanBestShare) &&
                                   shown(last) > shown(rms[best]);
        if (worseThanBest) {
            out.bestIteration = numbers[best];
            out.bestRms = rms[best];
        }
        const std::string bestText = "iteration " + std::to_string(numbers[best]) + " ended at " + figure(rms[best]) + unit;
        if (shown(last) > shown(rms.front()))
            findings.push_back("The inversion went the wrong way: its misfit rose from " + figure(rms.front()) + unit +
                               " to " + figure(last) + unit +
                               ". The model does not explain the data better than the first iteration's" +
                               (worseThanBest ? "; " + bestText + "." : "."));
        else if (worseThanBest)
            findings.push_back("The last iteration fits worse than an earlier one: " + bestText + ", the last (iteration " +
                               std::to_string(numbers.back()) + ") at " + figure(last) + unit + ".");
    }

    const LimitCount& c = f.limits;
    const std::size_t pinned = c.atMin + c.atMax;
    if (c.cells > 0 && static_cast<double>(pinned) >= PinnedCellShare * static_cast<double>(c.cells)) {
        std::string where;
        if (c.atMin > 0) where = count(c.atMin) + " at the minimum of " + figure(f.minimum) + " " + f.paramUnit;
        if (c.atMax > 0)
            where += (where.empty() ? "" : ", ") + count(c.atMax) + " at the maximum of " + figure(f.maximum) + " " +
                     f.paramUnit;
        const long share = std::lround(100.0 * static_cast<double>(pinned) / static_cast<double>(c.cells));
        findings.push_back(count(pinned) + " of " + count(c.cells) + " model cells (" + std::to_string(share) +
                           " %) are at a limit of the inversion (" + where +
                           "): the data ask for values the limits do not allow, and those cells are not a result.");
    }

    for (const std::string& s : findings) {
        if (!out.text.empty()) out.text += "\n\n";
        out.text += s;
    }
    return out;
}

} // namespace qv
