/*
 * Turns survey state into a one-line description, and computes or filters slice depths. The
 * summary makes one pass over the sources and their records, gathering counts and array flags,
 * then assembles the text from them. The depth functions work on their arguments alone, and
 * nothing is kept between calls.
 */
#include "app/project_summary.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>

namespace qv {

std::string SurveySummaryText(const SurveyState& survey, const MeshState& mesh) {
    enum { FourElectrode, PoleDipole, PolePole };
    std::array<bool, 3> found{};
    std::size_t total = 0;
    std::size_t usable = 0;
    for (const source& s : survey.Sources) {
        // An index of -1 means no electrode; the current pair belongs to the source, so one count
        // serves all its records.
        const int currents = (s.a != -1) + (s.b != -1);
        for (const datrec& d : s.data) {
            ++total;
            if (isNoValue(d.obsRoa) || !(d.weight > 0.0) || !d.use) continue;
            ++usable;
            const int potentials = (d.m != -1) + (d.n != -1);
            // Two current electrodes with one potential electrode match no branch: the record
            // stays usable but names no array.
            if (currents == 2 && potentials == 2)
                found[FourElectrode] = true;
            else if (currents == 1 && potentials == 2)
                found[PoleDipole] = true;
            else if (currents == 1 && potentials == 1)
                found[PolePole] = true;
        }
    }
    if (total == 0) return {};

    std::string text = mesh.BoreholeSurvey ? "Cross-borehole survey,"
                       : survey.WaterParams.size() < 2 ? "Land survey,"
                                                       : "Water survey,";
    auto count = [&text](std::size_t n, const char* what) {
        text += ' ';
        text += std::to_string(n);
        text += what;
    };
    count(survey.Electrodes.size(), " electrodes,");
    count(survey.Sources.size(), " sources,");
    if (!survey.LineNumbers.empty() && survey.LineNumbers[0].size() > 1) count(survey.LineNumbers[0].size(), " lines,");
    count(usable, "/");
    text += std::to_string(total);
    text += " records, arrays:";
    // Must keep the order of the enum, since `found[k]` selects `names[k]`.
    const char* names[] = {"4-electrodes", "pole-dipole", "pole-pole"};
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (!found[k]) continue;
        if (!first) text += ",";
        text += names[k];
        first = false;
    }
    return text;
}

std::vector<double> SliceDepths(double top, double bottom, int count) {
    std::vector<double> depths;
    // For top 0, bottom 10 and count 4 this gives 2, 4, 6, 8; a count below 1 gives none.
    for (int k = 1; k <= count; ++k) depths.push_back(top + (bottom - top) * k / (count + 1));
    return depths;
}

std::vector<double> KeptSliceDepths(const std::vector<std::string>& rows, double top, double bottom) {
    // The limits may come in either order: top 0 and bottom -10 keep depths from -10 to 0.
    const double low = std::min(top, bottom);
    const double high = std::max(top, bottom);
    std::vector<double> kept;
    for (const std::string& row : rows) {
        // No bounds in the parse: a bound of 0 would not be enforced, and the surface is often 0.
        const double depth = TextToFloatChecked(row, true, 0.0, 0.0);
        if (!isNoValue(depth) && depth >= low && depth <= high) kept.push_back(depth);
    }
    return kept;
}

} // namespace qv
