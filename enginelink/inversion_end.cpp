/*
 * Turns the outcome of an inversion into a few paragraphs of text, empty when nothing stands out.
 * CellsAtLimits and DeclaredResistivityError condense a model and a survey into figures that
 * InversionEndFacts has fields for, and JudgeInversionEnd works from those facts alone. It looks
 * at the fit, then the course of the misfit series, then the cells at limits; each of the three
 * adds at most one finding. The functions keep no state and change none of their inputs.
 */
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
    // A comma goes in where the digits still to come are a multiple of three: in "5808" that is
    // before the 8 at index 1, with three left. The test on i keeps "580" from starting with a
    // comma.
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A reading's value with the digits a reader compares by eye: 0.000104 and 5.61 alike.
std::string value(double x) { return FloatToTextGeneral(x, 3); }

// The few readings that decide the misfit, in words; empty when the misfit is spread over the data.
std::string decidingReadings(const InversionEndFacts& f, const std::string& unit) {
    // The pointers refer into f.readings, so sorting them leaves the caller's order alone and
    // copies no names.
    std::vector<const ReadingMisfit*> terms;
    for (const ReadingMisfit& r : f.readings)
        if (finiteValue(r.misfit)) terms.push_back(&r);
    const std::size_t n = terms.size();
    // Rounds up, so 250 readings give 3 and 5808 give 59. The small subtraction keeps a product
    // that lands a hair above a whole number from gaining an extra reading.
    const std::size_t few = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(FewReadingsShare * static_cast<double>(n) - 1e-9)));
    // The rest must hold at least one reading, because its RMS below divides by n - few.
    if (n < 2 || few >= n) return {};
    std::sort(terms.begin(), terms.end(), [](const ReadingMisfit* a, const ReadingMisfit* b) {
        return std::fabs(a->misfit) > std::fabs(b->misfit);
    });
    double all = 0.0, top = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double square = terms[i]->misfit * terms[i]->misfit;
        all += square;
        if (i < few) top += square;
    }
    // The first test also covers a sum of zero, where a share would have no meaning.
    if (!(all > 0.0) || top < FewReadingsCarry * all) return {};
    // With 200 readings, two at 100 and 198 at 10, the squares sum to 39800 and the top two hold
    // 20000 of it, 50.3 %. The rest then has an RMS of sqrt(19800 / 198) = 10.
    const double rest = std::sqrt((all - top) / static_cast<double>(n - few));
    // Relies on the sort by magnitude above. The median is over all the readings, the worst ones
    // included, unlike the RMS of the rest.
    const double median = n % 2 == 1 ? std::fabs(terms[n / 2]->misfit)
                                     : (std::fabs(terms[n / 2 - 1]->misfit) + std::fabs(terms[n / 2]->misfit)) / 2.0;
    std::string text = count(few) + " of the " + count(n) + " readings (the worst " +
                       figure(100.0 * FewReadingsShare) + " %) carry " + figure(100.0 * top / all) +
                       " % of the squared misfit; without them the RMS is " + figure(rest) + unit +
                       ", and the median misfit is " + figure(median) + unit + ". The worst:";
    const std::string valueUnit = f.valueUnit.empty() ? "" : " " + f.valueUnit;
    // The list stops at WorstReadingsListed even when more readings decide: of 59 only the first
    // five are named.
    for (std::size_t i = 0; i < std::min(few, WorstReadingsListed); ++i) {
        const ReadingMisfit& r = *terms[i];
        text += std::string(i == 0 ? " " : "; ") + r.name + " observed " + value(r.observed) + valueUnit +
                ", calculated " + value(r.calculated) + valueUnit + " (misfit " + figure(std::fabs(r.misfit)) + unit + ")";
    }
    text += ".";
    return text;
}

// Where the readings' signs were kept, the readings near zero and those of a sign the model
// cannot give are where a relative misfit runs away.
std::string signsKeptText(const InversionEndFacts& f) {
    return f.signsKept ? " The signs of the readings were kept: a reading near zero, or of a sign the model cannot "
                         "give, has a relative misfit far above the rest."
                       : "";
}

} // namespace

LimitCount CellsAtLimits(const arararofdoubleM& model, double minimum, double maximum, bool countMinimum) {
    LimitCount out;
    // Relative to the limit, so that 0.1 ohm m and 10000 ohm m are judged alike; a limit of 0 takes
    // the upper limit's scale.
    const double reach = 1e-3;
    // With limits 0 and 50 the reach is 0.05, so a cell of 0.04 counts as at the minimum; scaled
    // by the minimum itself the reach would be zero.
    const double lowReach = minimum != 0.0 ? std::fabs(minimum) * reach : std::fabs(maximum) * reach;
    for (const auto& plane : model)
        for (const auto& column : plane)
            for (double v : column) {
                // Cells without a value stay out of the total too, so they don't dilute the share
                // that JudgeInversionEnd takes.
                if (!finiteValue(v)) continue;
                ++out.cells;
                // A cell counts for one limit at most, the minimum first. With countMinimum false
                // a low cell still goes on to the test against the maximum.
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
            // A weight of 1 declares no error, and a weight of 0 would divide by zero below.
            if (!d.use || !(d.weight > 0.0 && d.weight < 1.0)) continue;
            // w = 0.1 / (0.1 + x); a relative error e spans x = log10((1 + e/2) / (1 - e/2)).
            const double t = std::pow(10.0, 0.1 / d.weight - 0.1);
            // Solves the relation above for e, with t = 10^x. A weight of 0.5 gives x = 0.1, t =
            // 1.259 and an error of about 22.9 %.
            const double percent = 200.0 * (t - 1.0) / (t + 1.0);
            sum += percent * percent;
            ++n;
        }
    // NoValue rather than 0 lets JudgeInversionEnd tell "no error declared" from a very small one
    // and fall back to the floor.
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : NoValue;
}

InversionEndVerdict JudgeInversionEnd(const InversionEndFacts& f) {
    InversionEndVerdict out;
    std::vector<double> rms;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < f.rms.size(); ++i)
        if (finiteValue(f.rms[i])) {
            // Both vectors grow together, so an index into one fits the other after entries
            // without a value are dropped.
            rms.push_back(f.rms[i]);
            // Without an engine number the position in the unfiltered series counts: in 50,
            // NoValue, 30 the last entry is iteration 3, not 2.
            numbers.push_back(i < f.iterations.size() ? f.iterations[i] : static_cast<int>(i) + 1);
        }
    std::vector<std::string> findings;
    const std::string unit = " " + f.unit;

    // The unit of an IP column can be the cause only of a chargeability misfit.
    const std::string notValues = f.param == 1 ? "an IP column in another unit, or readings that cannot be chargeabilities"
                                               : "readings that cannot be resistances";
    // Tested first, so a misfit this large is reported even while it is still falling and whatever
    // error the data declare.
    if (!rms.empty() && rms.back() >= 1000.0) {
        const std::string deciding = decidingReadings(f, unit);
        findings.push_back("The inversion did not fit the data: its misfit ends at " + figure(rms.back()) + unit + "." +
                           (deciding.empty() ? "" : " " + deciding) + signsKeptText(f) +
                           (deciding.empty() ? " Check the data's values and units (" + notValues +
                                                   ") before reading the model."
                                             : " Check these readings before reading the model."));
    } else if (finiteValue(f.relativeMisfit)) {
        const double floor = f.param == 1 ? FitFloorChargeability : FitFloorResistivity;
        const bool declared = finiteValue(f.declaredError);
        // For resistivity a declared error of 3 % gives 6 %, so the floor of 10 % holds; a
        // declared 8 % raises the limit to 16 %.
        const double limit = declared ? std::max(FitErrorFactor * f.declaredError, floor) : floor;
        // After 40 a last misfit of 35 is still falling, being below 36, while 37 is not. A single
        // iteration can't show a fall and is judged.
        const bool stillFalling = rms.size() >= 2 && rms.back() < rms[rms.size() - 2] * (1.0 - StillFallingShare);
        if (f.relativeMisfit > limit && !stillFalling) {
            // Names the bound that set the limit, so this condition has to stay in step with the
            // max above.
            std::string why = declared && FitErrorFactor * f.declaredError > floor
                                  ? "more than twice the error of " + figure(f.declaredError) + " % that the readings declare"
                                  : "above the " + figure(floor) + " % a fitted survey stays below";
            const std::string deciding = decidingReadings(f, " %");
            findings.push_back("The inversion did not fit the data: its " + std::string(f.unit == "%" ? "" : "relative ") +
                               "misfit ends at " + figure(f.relativeMisfit) + " %, " + why + "." +
                               (deciding.empty() ? "" : " " + deciding) + signsKeptText(f) +
                               (deciding.empty() ? std::string(" The model does not explain these readings; look for bad "
                                                               "readings, a wrong array or electrode position") +
                                                       (f.signsKept ? ", or signs kept that the ground cannot give."
                                                                    : ".")
                                                 : " Check these readings before reading the model."));
        }
    }

    if (rms.size() >= 2) {
        // Among equal misfits min_element gives the first, so the earliest iteration is the one
        // named.
        const std::size_t best = static_cast<std::size_t>(std::min_element(rms.begin(), rms.end()) - rms.begin());
        const double last = rms.back();
        // Both the share and the displayed figure must be worse: 0.24 after 0.20 is 20 % up, yet
        // both show as 0.2 and nothing is said.
        const bool worseThanBest = best + 1 < rms.size() && last > rms[best] * (1.0 + WorseThanBestShare) &&
                                   shown(last) > shown(rms[best]);
        if (worseThanBest) {
            // Set whichever of the messages below is chosen; otherwise bestIteration stays 0,
            // meaning that no earlier iteration is clearly better.
            out.bestIteration = numbers[best];
            out.bestRms = rms[best];
        }
        const std::string bestText = "iteration " + std::to_string(numbers[best]) + " ended at " + figure(rms[best]) + unit;
        // Here one displayed decimal is enough, without the 10 % share: 20.0 to 20.1 counts as the
        // wrong way.
        if (shown(last) > shown(rms.front()))
            findings.push_back("The inversion went the wrong way: its misfit rose from " + figure(rms.front()) + unit +
                               " to " + figure(last) + unit +
                               ". The model does not explain the data better than the first iteration's" +
                               (worseThanBest ? "; " + bestText + "." : "."));
        else if (worseThanBest)
            findings.push_back("The last iteration fits worse than an earlier one: " + bestText + ", the last (iteration " +
                               std::to_string(numbers.back()) + ") at " + figure(last) + unit + ".");
        else {
            // A rise at the end that the two above leave unsaid: each of the last iterations fitted
            // worse than the one before.
            std::size_t from = rms.size() - 1;
            while (from > 0 && shown(rms[from - 1]) < shown(rms[from])) --from;
            // The distance from the start of the rise is the number of rises. In 30, 20, 20.5, 21
            // the walk stops at 20, giving two rises, while 21 is still within 10 % of the best.
            if (rms.size() - 1 - from >= RisingIterations)
                findings.push_back("The misfit rose over the last iterations: from " + figure(rms[from]) + unit +
                                   " at iteration " + std::to_string(numbers[from]) + " to " + figure(last) + unit +
                                   " at iteration " + std::to_string(numbers.back()) +
                                   ". Each of them fits the data worse than the one before.");
        }
    }

    const LimitCount& c = f.limits;
    const std::size_t pinned = c.atMin + c.atMax;
    // Without the check on cells an empty model would pass as 0 >= 0 and divide by zero below. Of
    // 5808 cells 581 are enough and 580 are not, though both would print as 10 %.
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

    // The blank line goes only between findings, so no findings leave the text empty, which
    // callers read as a usable result.
    for (const std::string& s : findings) {
        if (!out.text.empty()) out.text += "\n\n";
        out.text += s;
    }
    return out;
}

} // namespace qv
