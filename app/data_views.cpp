/*
 * Turns the survey's records into what the data views draw: section and plan points, graph curves,
 * a 3D pseudosection, electrode marks, channel curves, captions and misfit figures. The choice of
 * parameter, quantity and data set is resolved in valueOf, which SectionValue and PlanValue wrap
 * for the point, curve and 3D builders. NoValue marks a missing or hidden number, and those
 * builders leave such data out. The survey is only read; drawn points refer back to their datum by
 * source and datum index, so an index pair goes stale when the survey's data change.
 */
#include "app/data_views.h"

#include "core/data_weights.h"
#include "core/number_text.h"
#include "core/whole_number.h"
#include "qc/misfit_removal.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

// Stands for "no structured line". It is compared directly with a datum's `line`, so a datum
// matches it when its `line` holds this same number.
constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

/// |o - c| / max(|o + c|, 1e-10) * 100, NoValue unless both are values.
double percentMisfit(double o, double c) {
    if (o == NoValue || c == NoValue) return NoValue;
    // The divisor is the sum of both values, not their mean: 110 against 90 gives 20 / 200 * 100 =
    // 10. The floor makes two zeros give 0 instead of a division by zero.
    return std::fabs(o - c) / std::max(std::fabs(o + c), 1e-10) * 100.0;
}

/// The calculated value, hidden where observed data exist but this datum has none.
double calculated(double obs, double calc, const DataValueOptions& o) {
    // Without observed data in the survey the calculated value is shown whatever `obs` holds, so a
    // purely calculated survey still draws.
    return o.observedPresent && obs == NoValue ? NoValue : calc;
}

/// The normalisation factor divides only where it can: a datum without dipole lengths keeps its
/// resistance rather than turning into an infinity that would wreck the colour scale.
bool usableFactor(double f) { return f != NoValue && std::isfinite(f) && f != 0.0; }

// Picks one number out of a datum and hides it at the end if the datum is switched off: `useIp`
// decides for chargeability, `use` for resistivity and resistance. `plan` matters for the
// chargeability misfit alone, which is a percentage in plans whatever misfitInPercents says.
double valueOf(const datrec& d, int param, int quantity, int set, const DataValueOptions& o, bool plan) {
    double v = NoValue;
    if (param == ParamIp) {
        switch (set) {
        case DataSetObserved: v = d.obsIp; break;
        case DataSetCalculated: v = calculated(d.obsIp, d.calcIp, o); break;
        default:
            // The absolute difference is already multiplied by ipFactor here, while observed and
            // calculated chargeabilities are returned unscaled. A caller that scales the result
            // must tell these cases apart.
            if (d.obsIp != NoValue && d.calcIp != NoValue)
                v = plan || o.misfitInPercents ? percentMisfit(d.obsIp, d.calcIp) : std::fabs(d.obsIp - d.calcIp) * o.ipFactor;
            break;
        }
        return d.useIp ? v : NoValue;
    }
    if (quantity == QuantityResistance) {
        const double obs = DisplayValue(d.obsRes, o.signedDataAllowed);
        const double calc = DisplayValue(d.calcRes, o.signedDataAllowed);
        if (set == DataSetMisfit) {
            if (obs != NoValue && calc != NoValue)
                v = std::fabs(obs - calc) / std::max(std::fabs(calc + obs), 1e-10) * 100.0;
        } else {
            v = set == DataSetObserved ? obs : calculated(d.obsRes, calc, o);
            // A resistance of 2 with a dipole product of 50 becomes 0.04. The misfit branch needs
            // no such division, because a common factor cancels out of the ratio.
            if (v != NoValue && o.normedResistance && usableFactor(d.dipoleProduct)) v /= d.dipoleProduct;
        }
    } else {
        switch (set) {
        case DataSetObserved: v = d.obsRoa; break;
        case DataSetCalculated: v = calculated(d.obsRoa, d.calcRoa, o); break;
        default: v = percentMisfit(d.obsRoa, d.calcRoa); break;
        }
    }
    return d.use ? v : NoValue;
}

bool isValue(double v) { return !isNoValue(v) && std::isfinite(v); }

bool hasPosition(double x, double y) { return x != NoValue && y != NoValue && std::isfinite(x) && std::isfinite(y); }

/// Listed points on a square grid of cell `reach`, so that "is a listed point closer than r
/// (r <= reach)" looks at nine cells instead of every point: the views stay linear in their data.
class ProximityGrid {
public:
    // `reach` must be positive and at least as large as the largest `r` later passed to anyCloser,
    // or near points beyond the neighbouring cells would be missed.
    explicit ProximityGrid(double reach) : reach_(reach) {}
    bool anyCloser(double x, double y, double r) const {
        const std::int64_t cx = cell(x), cy = cell(y);
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
            for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto it = cells_.find(key(i, j));
                if (it == cells_.end()) continue;
                // The comparison is strict, so a point exactly `r` away does not count as closer
                // and both points stay listed.
                for (const complex& p : it->second)
                    if (std::hypot(p.re - x, p.im - y) < r) return true;
            }
        return false;
    }
    void add(double x, double y) { cells_[key(cell(x), cell(y))].push_back(complex{x, y}); }

private:
    // Rounding down keeps the cells equally wide across zero: with a reach of 1, -0.5 falls into
    // cell -1 and 0.5 into cell 0.
    std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(v / reach_)); }
    static std::uint64_t key(std::int64_t i, std::int64_t j) {
        // Two cells may share a key. That costs time but not correctness, since anyCloser measures
        // the true distance to each point in the bucket. The unsigned product wraps without
        // undefined behaviour.
        return (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(j);
    }
    double reach_;
    std::unordered_map<std::uint64_t, std::vector<complex>> cells_;
};

// Turns a zero-based index into the one-based number shown to the user.
std::string intText(std::size_t i) { return std::to_string(i + 1); }

// Gives a null pointer for indices outside the survey, so callers can pass on a stale or empty
// selection. The pointer is into the survey's own storage and holds until that data list changes.
const datrec* datumAt(const SurveyState& survey, int source, int datum) {
    if (source < 0 || datum < 0 || static_cast<std::size_t>(source) >= survey.Sources.size()) return nullptr;
    const auto& data = survey.Sources[static_cast<std::size_t>(source)].data;
    return static_cast<std::size_t>(datum) < data.size() ? &data[static_cast<std::size_t>(datum)] : nullptr;
}

bool validElectrode(const SurveyState& survey, std::int32_t e) {
    return e >= 0 && static_cast<std::size_t>(e) < survey.Electrodes.size();
}

// Profiles with an index below this count are structured lines; LineComboItems labels those from
// the count on as unstructured.
int structuredLineCount(const SurveyState& survey) {
    return survey.LineNumbers.empty() ? 0 : static_cast<int>(survey.LineNumbers[0].size());
}

} // namespace

double SectionValue(const datrec& d, int param, int quantity, int set, const DataValueOptions& o) {
    return valueOf(d, param, quantity, set, o, false);
}

double PlanValue(const datrec& d, int param, int quantity, int set, const DataValueOptions& o) {
    return valueOf(d, param, quantity, set, o, true);
}

std::string DataTitle(int param, int quantity, int set) {
    static const char* const sets[] = {"Observed ", "Calculated ", "Misfit "};
    const char* what = param == ParamIp                      ? "chargeability"
                       : quantity == QuantityResistance ? "resistance"
                                                        : "apparent resistivity";
    // The clamp makes a data set number outside 0..2 take the nearest caption instead of reading
    // past the array.
    return std::string(sets[std::clamp(set, 0, 2)]) + what;
}

std::string DataColorBarTitle(int param, int quantity, int set, const DataValueOptions& o) {
    // Rows are apparent resistivity, resistance and chargeability; columns are observed,
    // calculated and misfit. In the symbol font the letters r, h and D draw as rho, eta and Delta.
    static const char* const captions[3][3] = {
        {"<font name=symbol>r<font name=arial size=-3>ao", "<font name=symbol>r<font name=arial size=-3>ac",
         "<font name=symbol>Dr<font name=arial size=-3>a"},
        {"<font name=arial>R<font name=arial size=-3>o", "<font name=arial>R<font name=arial size=-3>c",
         "<font name=symbol>D<font name=arial>R"},
        {"<font name=symbol>h<font name=arial size=-3>ao", "<font name=symbol>h<font name=arial size=-3>ac",
         "<font name=symbol>Dh<font name=arial size=-3>a"}};
    const int row = param == ParamIp ? 2 : quantity == QuantityResistance ? 1 : 0;
    std::string title = captions[row][std::clamp(set, 0, 2)];
    if (param == ParamIp) title += std::string(" ") + (set == 2 && o.misfitInPercents ? "%" : IpUnitName(o.ipFactor));
    return title;
}

// Collects one term per datum that has both values, without looking at its use flags. For the
// resistivity parameter it compares resistances, not apparent resistivities. The terms hold
// pointers into `survey`, which must outlive them unchanged.
std::vector<MisfitTerm> MisfitTerms(const SurveyState& survey, int param, const DataValueOptions& o) {
    std::vector<MisfitTerm> terms;
    if (!o.observedPresent) return terms;
    const bool relative = param != ParamIp || o.misfitInPercents;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            const double obs = param == ParamIp ? d.obsIp : DisplayValue(d.obsRes, o.signedDataAllowed);
            const double calc = param == ParamIp ? d.calcIp : DisplayValue(d.calcRes, o.signedDataAllowed);
            if (!isValue(obs) || !isValue(calc)) continue;
            // A reading of 0 has no relative misfit; counting it as 0 would flatter the figure.
            if (relative && obs == 0.0) continue;
            // Observed 50 and calculated 55 give +10 per cent. The absolute form has the opposite
            // sign, observed minus calculated, so the sign of a term cannot be read without
            // knowing which form applies.
            terms.push_back({&src, &d, obs, calc, relative ? (calc - obs) / obs * 100.0 : (obs - calc) * o.ipFactor});
        }
    return terms;
}

// Root of the mean squared term: terms of 3 and 4 give sqrt(25 / 2), about 3.54. With no terms the
// result is NoValue, which also avoids dividing by zero.
double RmsMisfit(const SurveyState& survey, int param, const DataValueOptions& o) {
    const std::vector<MisfitTerm> terms = MisfitTerms(survey, param, o);
    double sum = 0.0;
    for (const MisfitTerm& t : terms) sum += t.term * t.term;
    return terms.empty() ? NoValue : std::sqrt(sum / static_cast<double>(terms.size()));
}

// Averages the sizes of the single-record misfits, where RmsMisfit squares its terms, so the two
// figures differ for the same data. RecordMisfit decides which records count by returning a value
// or NoValue.
double MeanRecordMisfit(const SurveyState& survey, int param, const DataValueOptions& o) {
    if (!o.observedPresent) return NoValue;
    // The values are matched by position, so their order has to follow the fields of
    // MisfitOptions.
    const MisfitOptions record{param, o.misfitInPercents, o.ipFactor, o.signedDataAllowed};
    double sum = 0.0;
    std::size_t count = 0;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (const double m = RecordMisfit(d, record); !isNoValue(m)) {
                sum += std::fabs(m);
                ++count;
            }
    return count > 0 ? sum / static_cast<double>(count) : NoValue;
}

std::string MisfitText(double misfit) { return FloatToTextDigits(misfit, 0, 1); }

std::string MisfitStatusText(double misfit, int iterations, int param, const DataValueOptions& o) {
    // A missing misfit is shown without "RMS", unit or iteration count.
    if (isNoValue(misfit)) return MisfitText(misfit);
    const char* unit = param == ParamIp && !o.misfitInPercents ? IpUnitName(o.ipFactor) : "%";
    std::string text = "RMS " + MisfitText(misfit) + " " + unit;
    // An iteration count of zero or below adds nothing, leaving the bare figure.
    if (iterations == 1) text += " after 1 iteration";
    if (iterations > 1) text += " after " + std::to_string(iterations) + " iterations";
    return text;
}

std::int32_t ActiveLineId(const SurveyState& survey, int activeLineIndex) {
    // The id of a structured line is its own index. An index outside the structured lines maps to
    // NoLine, so unstructured profiles share one id.
    return activeLineIndex >= 0 && activeLineIndex < structuredLineCount(survey) ? activeLineIndex : NoLine;
}

// A line is unstructured for either of two reasons: its index lies outside the structured lines,
// or its profile is flagged `not2d`. In the second case ActiveLineId still returns the line's own
// index.
bool IsUnstructuredLine(const SurveyState& survey, int activeLineIndex) {
    if (ActiveLineId(survey, activeLineIndex) == NoLine) return true;
    return static_cast<std::size_t>(activeLineIndex) < survey.Profiles.size() &&
           survey.Profiles[static_cast<std::size_t>(activeLineIndex)].not2d != 0;
}

bool IsStructuredLine(const SurveyState& survey, int activeLineIndex) {
    return !IsUnstructuredLine(survey, activeLineIndex);
}

// Lists the data of one line by position and separation, at most one per place: the first in
// source order wins. Since the value is tested before the place is taken, a hidden datum does not
// block a visible one beneath it.
std::vector<ViewPoint> SectionPoints(const SurveyState& survey, std::int32_t lineId, int param, int quantity, int set,
                                     const DataValueOptions& o) {
    constexpr double Reach = 0.01;
    std::vector<ViewPoint> out;
    ProximityGrid listed(Reach);
    for (std::size_t s = 0; s < survey.Sources.size(); ++s) {
        const auto& data = survey.Sources[s].data;
        for (std::size_t k = 0; k < data.size(); ++k) {
            const datrec& d = data[k];
            if (d.line != lineId) continue;
            const double v = SectionValue(d, param, quantity, set, o);
            if (v == NoValue || !hasPosition(d.linePos, d.separation)) continue;
            // Tested before adding, as the datum would otherwise find itself at distance 0 and be
            // dropped.
            if (listed.anyCloser(d.linePos, d.separation, Reach)) continue;
            listed.add(d.linePos, d.separation);
            out.push_back({d.linePos, d.separation, v, static_cast<std::int32_t>(s), static_cast<std::int32_t>(k)});
        }
    }
    return out;
}

// Fills the plan from the active level outwards. With level 3 active and a window of 1, level 3 is
// listed first, then levels 2 and 4 add points where nothing listed lies closer than 1.0. Borehole
// surveys get an empty plan.
std::vector<ViewPoint> PlanPoints(const SurveyState& survey, bool boreholeSurvey, int activeLevel, int levelWindow,
                                  int param, int quantity, int set, const DataValueOptions& o) {
    constexpr double Coincident = 0.01;
    constexpr double NeighbourReach = 1.0;
    std::vector<ViewPoint> out;
    if (boreholeSurvey) return out;
    // Built for the larger of the two distances, since anyCloser looks no further than the
    // adjacent cells.
    ProximityGrid listed(NeighbourReach);
    // Level `activeLevel` first (k = 0), then levels k away: nearer levels win the places.
    for (int k = 0; k <= std::max(0, levelWindow); ++k) {
        // On the active level just coincident points are merged; a farther level must keep the
        // full distance from everything already listed, its own points included.
        const double reach = k == 0 ? Coincident : NeighbourReach;
        for (std::size_t s = 0; s < survey.Sources.size(); ++s) {
            const auto& data = survey.Sources[s].data;
            for (std::size_t i = 0; i < data.size(); ++i) {
                const datrec& d = data[i];
                // A negative level marks a datum without one. It has to be rejected separately,
                // because its distance to the active level could still equal `k`.
                if (d.level < 0 || std::abs(d.level - activeLevel) != k) continue;
                const double v = PlanValue(d, param, quantity, set, o);
                if (v == NoValue || !hasPosition(d.plotPos.re, d.plotPos.im)) continue;
                if (listed.anyCloser(d.plotPos.re, d.plotPos.im, reach)) continue;
                listed.add(d.plotPos.re, d.plotPos.im);
                out.push_back({d.plotPos.re, d.plotPos.im, v, static_cast<std::int32_t>(s), static_cast<std::int32_t>(i)});
            }
        }
    }
    return out;
}

int GroupCount(const unicprofdata& profile, int isoPlotMode) {
    switch (isoPlotMode) {
    case IsoPerReceiver: return static_cast<int>(profile.mnPairs.size());
    case IsoPerLevel: return static_cast<int>(profile.levels.size());
    // Modes other than receiver and level count current pairs.
    default: return static_cast<int>(profile.abPairs.size());
    }
}

int EffectiveIsoPlotMode(const SurveyState& survey, int activeLineIndex, int isoPlotMode) {
    if (activeLineIndex < 0 || static_cast<std::size_t>(activeLineIndex) >= survey.Profiles.size()) return isoPlotMode;
    const int highest = GroupCount(survey.Profiles[static_cast<std::size_t>(activeLineIndex)], isoPlotMode) - 1;
    // `highest` is the last group index: 1001 groups keep the chosen mode, 1002 switch to one
    // curve per level. An index without a profile leaves the mode unchanged.
    return highest > 1000 ? IsoPerLevel : isoPlotMode;
}

// Sorts the data of the active line into one curve per current pair, receiver pair or level. Mode,
// titles and curves must come from the same effective mode, so EffectiveIsoPlotMode is applied
// first and the requested mode is not used again.
GraphCurves BuildGraphCurves(const SurveyState& survey, int activeLineIndex, int isoPlotMode, bool firstSet, int param,
                             int quantity, bool showErrorGates, const DataValueOptions& o) {
    GraphCurves g;
    g.isoPlotMode = EffectiveIsoPlotMode(survey, activeLineIndex, isoPlotMode);
    g.unstructured = IsUnstructuredLine(survey, activeLineIndex);
    // Without a profile the caller still gets the mode and the unstructured flag, with no titles
    // or curves.
    if (activeLineIndex < 0 || static_cast<std::size_t>(activeLineIndex) >= survey.Profiles.size()) return g;
    const int count = GroupCount(survey.Profiles[static_cast<std::size_t>(activeLineIndex)], g.isoPlotMode);
    static const char* const prefixes[] = {"AB", "MN", "psz"};
    // The mode number indexes `prefixes`, so it must lie in 0..2 and the array has to follow the
    // order of the mode constants.
    for (int i = 0; i < count; ++i) g.titles.push_back(prefixes[g.isoPlotMode] + intText(static_cast<std::size_t>(i)));
    // Sized up front so that a curve and its title share an index; a group without shown data
    // keeps an empty curve.
    g.curves.assign(static_cast<std::size_t>(count), {});

    const std::int32_t lineId = ActiveLineId(survey, activeLineIndex);
    const int set = firstSet ? DataSetObserved : DataSetCalculated;
    // Error gates belong to measured values, so the calculated set is drawn without them.
    const bool gates = firstSet && showErrorGates;
    for (std::size_t s = 0; s < survey.Sources.size(); ++s) {
        const auto& data = survey.Sources[s].data;
        for (std::size_t k = 0; k < data.size(); ++k) {
            const datrec& d = data[k];
            if (d.line != lineId) continue;
            double v = SectionValue(d, param, quantity, set, o);
            if (v == NoValue) continue;
            // Graphs show the resistance itself: the normalisation of the sections is undone.
            if (param == ParamResistivity && quantity == QuantityResistance && o.normedResistance &&
                usableFactor(d.dipoleProduct))
                v *= std::fabs(d.dipoleProduct);
            const std::int32_t group = g.isoPlotMode == IsoPerReceiver ? d.mnIndex
                                       : g.isoPlotMode == IsoPerLevel ? d.levelPos
                                                                      : d.abIndex;
            // Data whose group index does not fit the profile are left out; without this test they
            // would write outside `curves`.
            if (group < 0 || group >= count) continue;
            CurvePoint p;
            // Unstructured data have no common line to plot along, so they use the size of `g`, or
            // 0 where it is missing. Structured curves per receiver pair run along refPos, the
            // others along linePos.
            p.x = g.unstructured ? (d.g == NoValue ? 0.0 : std::fabs(d.g))
                  : g.isoPlotMode == IsoPerReceiver ? d.refPos
                                                    : d.linePos;
            // All three start equal, so a point without gates has a gate of zero height.
            p.y = p.lower = p.upper = v;
            if (gates) {
                double w = param == ParamIp ? d.weightIp : d.weight;
                // A datum without a weight counts as weight 1, which keeps the NoValue marker out
                // of the gate calculation.
                if (w == NoValue) w = 1.0;
                // Chargeabilities carry linear errors, resistivities logarithmic ones.
                ErrorGateBounds(param == ParamIp ? 1 : 0, p.lower, p.upper, v, w, true, o.signedDataAllowed);
            }
            p.source = static_cast<std::int32_t>(s);
            p.datum = static_cast<std::int32_t>(k);
            p.arrayClass = std::abs(d.arrayCode);
            p.mnLength = d.mnLength;
            g.curves[static_cast<std::size_t>(group)].push_back(p);
        }
    }
    // Curves of unstructured data stay in survey order and get no break marks from OrderCurve.
    if (!g.unstructured)
        for (auto& curve : g.curves) OrderCurve(curve);
    return g;
}

// Orders a curve by swapping neighbours: array class ascending, then clearly longer `mnLength`
// first, then `x` ascending among similar lengths. Afterwards it marks where the drawn line must
// be interrupted.
void OrderCurve(std::vector<CurvePoint>& curve) {
    // The difference is relative to the larger value: 10 and 9 differ by 0.1 and count as similar,
    // 10 and 7 by 0.3 and count as different. The floor avoids dividing by zero.
    auto rel = [](double a, double b) { return std::fabs(a - b) / std::max(1e-10, std::max(a, b)); };
    const std::size_t n = curve.size();
    // The three swap rules need not form a consistent order (closeness is not transitive), so the
    // passes are bounded; a consistent order is reached within n passes.
    for (std::size_t pass = 0; pass < n + 1; ++pass) {
        bool swapped = false;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const CurvePoint& a = curve[i];
            const CurvePoint& b = curve[i + 1];
            // Exactly 0.2, as for 10 and 8, meets neither length rule, so such neighbours of one
            // class stay as they are.
            const double d = rel(a.mnLength, b.mnLength);
            const bool swap = b.arrayClass < a.arrayClass ||
                              (b.arrayClass == a.arrayClass && b.mnLength > a.mnLength && d > 0.2) ||
                              (b.arrayClass == a.arrayClass && d < 0.2 && a.x > b.x);
            if (!swap) continue;
            std::swap(curve[i], curve[i + 1]);
            swapped = true;
        }
        if (!swapped) break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The last point has no break. Elsewhere the line breaks at a change of array class or a
        // length difference of 0.2 or more; the negated comparison below also breaks it when the
        // difference is NaN.
        curve[i].breakAfter = false;
        if (i + 1 < n)
            curve[i].breakAfter = curve[i].arrayClass != curve[i + 1].arrayClass ||
                                  !(rel(curve[i].mnLength, curve[i + 1].mnLength) < 0.2);
    }
}

// Works in two passes over the data: the first finds the value range, the second places the points
// and colours them by that range. The extents are computed last, over electrodes and data
// together.
PseudoSection3d Build3DPseudoSection(const SurveyState& survey, std::int32_t lineId, int param, int quantity, int set,
                                     const DataValueOptions& o, bool showSurveyPoints) {
    PseudoSection3d out;
    out.title = DataTitle(param, quantity, set);
    // Resistivities and resistances are coloured by logarithm, chargeabilities and misfits
    // linearly.
    out.logScale = !(param == ParamIp || set == DataSetMisfit);
    auto shown = [&](const datrec& d) {
        double v = PlanValue(d, param, quantity, set, o);
        // PlanValue returns chargeabilities unscaled but their misfit as a percentage, so the
        // misfit must not be multiplied by the unit factor.
        if (v != NoValue && param == ParamIp && set != DataSetMisfit) v *= o.ipFactor;
        return v;
    };
    // The bounds start crossed; if no datum contributes they stay so, and `lo <= hi` below tells
    // that there is no range.
    double lo = 1e30, hi = -1e30;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            const double v = shown(d);
            // The logarithm needs a positive value. The second pass repeats this test, so a value
            // left out of the range is not drawn either.
            if (v == NoValue || (out.logScale && !(v > 0.0))) continue;
            const double w = out.logScale ? std::fabs(v) : v;
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
    const bool range = lo <= hi;
    // Taken once the extremes are known: the logarithm keeps their order, so this equals the range
    // of the logarithms.
    if (range && out.logScale) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    // Equal values (or none) leave no span to spread over the palette: they take its middle.
    const bool spread = range && hi > lo && std::isfinite(hi - lo);

    // Electrodes go in before the data, so the first electrodeCount points are the electrodes and
    // the rest are data.
    if (showSurveyPoints)
        for (const elec& e : survey.Electrodes) {
            Pseudo3dPoint p;
            p.x = e.x;
            // `depth` holds the horizontal y coordinate here; the pseudo depth of a datum goes
            // into `vertical`.
            p.depth = e.y;
            p.electrode = true;
            p.onActiveLine = e.lineIndex == lineId;
            out.points.push_back(p);
        }
    out.electrodeCount = static_cast<int>(out.points.size());
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            const double v = shown(d);
            if (v == NoValue || d.pseudoDepth == NoValue || d.plotPos.re == NoValue) continue;
            if (out.logScale && !(v > 0.0)) continue;
            const double w = out.logScale ? std::log(v) : v;
            Pseudo3dPoint p;
            p.x = d.plotPos.re;
            p.vertical = d.pseudoDepth;
            p.depth = d.plotPos.im;
            // Spreads the range over indices 0..98. On the log scale with a range of 1 to 100, a
            // value of 10 lies halfway and gets index 49. The clamp guards against rounding at the
            // ends.
            p.colorIndex = spread ? std::clamp(static_cast<int>(std::lround((w - lo) / (hi - lo) * 98.0)), 0, 98)
                                  : MiddleColorIndex;
            out.points.push_back(p);
        }

    if (!out.points.empty()) {
        out.xMin = out.yMin = 1e300;
        out.xMax = out.yMax = -1e300;
        for (const Pseudo3dPoint& p : out.points) {
            out.xMin = std::min(out.xMin, p.x);
            out.xMax = std::max(out.xMax, p.x);
            out.yMin = std::min(out.yMin, p.depth);
            out.yMax = std::max(out.yMax, p.depth);
        }
        const double dx = out.xMax - out.xMin, dy = out.yMax - out.yMin;
        // A nearly straight layout is widened to give the view some breadth: all x equal and a y
        // span of 100 give an x span of 10. If both spans are 0, neither branch applies and the
        // extent stays a single point.
        if (dx < 0.1 * dy) {
            out.xMin -= 0.05 * dy;
            out.xMax += 0.05 * dy;
        } else if (dy < 0.1 * dx) {
            out.yMin -= 0.05 * dx;
            out.yMax += 0.05 * dx;
        }
    }
    return out;
}

std::vector<std::string> LevelComboItems(const SurveyState& survey) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < survey.PseudoDepthLevels.size(); ++i) items.push_back("Lev" + intText(i));
    return items;
}

ChannelComboItems ChannelCombo(const SurveyState& survey, int param) {
    ChannelComboItems out;
    if (survey.Channels.empty()) return out;
    // The first channel decides for the whole list: above ChannelResistance the channels are
    // chargeability and are numbered, otherwise they show their own names.
    const bool ipKind = survey.Channels[0].kind > ChannelResistance;
    for (std::size_t i = 0; i < survey.Channels.size(); ++i)
        out.items.push_back(ipKind ? "CH" + intText(i) : survey.Channels[i].name);
    // The list is offered just for the parameter its channels belong to.
    out.visible = ipKind ? param == ParamIp : param == ParamResistivity;
    return out;
}

std::vector<std::string> LineComboItems(const SurveyState& survey) {
    std::vector<std::string> items;
    const int lines = structuredLineCount(survey);
    // Names are optional and may be fewer than the lines; a line without one shows its number.
    // Each profile yields one item, so the item index is the profile index.
    const arofstrM* names = survey.LineNames.empty() ? nullptr : &survey.LineNames[0];
    for (std::size_t i = 0; i < survey.Profiles.size(); ++i) {
        if (static_cast<int>(i) < lines)
            items.push_back(names && i < names->size() ? (*names)[i] : std::to_string(survey.LineNumbers[0][i]));
        else
            items.push_back("Unstruct");
    }
    return items;
}

// Makes one marker per electrode that is not remote, in survey order. BuildElectrodeLayout counts
// electrodes the same way to find an electrode's marker, so the two skip rules must stay alike.
std::vector<ElectrodeMarker3D> BuildElectrodeMarkers(const SurveyState& survey, std::int32_t lineId) {
    std::vector<ElectrodeMarker3D> markers;
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        const elec& e = survey.Electrodes[i];
        if (e.remote == RemoteInfinite) continue;
        ElectrodeMarker3D m;
        m.x = e.x;
        m.y = e.y;
        m.z = e.z;
        m.selectedLine = e.lineIndex == lineId ? 1.0 : 0.0;
        // Skipped remote electrodes make marker positions differ from electrode indices, so the
        // electrode's own index is stored.
        m.electrodeIndex = static_cast<std::int32_t>(i);
        // The data give a buried electrode a negative depth; only one that is not buried is
        // lifted above the model's top face.
        m.atSurface = e.depth < 0.0 ? 0 : 1;
        markers.push_back(m);
    }
    return markers;
}

// Collects the active line's electrodes, its label and the trace of the model plane, and re-marks
// `markers` for that line. `markers` must come from BuildElectrodeMarkers for the same electrodes,
// or the wrong ones are highlighted.
ElectrodeLayout BuildElectrodeLayout(const SurveyState& survey, const ModelState& model, int activeLineIndex,
                                     int planDisplayMode, std::vector<ElectrodeMarker3D>& markers) {
    ElectrodeLayout out;
    for (ElectrodeMarker3D& m : markers) m.selectedLine = 0.0;
    const std::int32_t lineId = ActiveLineId(survey, activeLineIndex);
    std::size_t marker = 0;
    double first = 0.0;
    for (const elec& e : survey.Electrodes) {
        const bool remote = e.remote == RemoteInfinite;
        if (e.lineIndex == lineId) {
            // `marker` advances past each electrode that is not remote, on whatever line it lies,
            // and so keeps step with the marker list. The size test covers a list that is too
            // short.
            if (!remote && marker < markers.size()) markers[marker].selectedLine = 1.0;
            // The label goes to the electrode with the smallest linePos; on a tie the first one
            // keeps it. `labelled` is an index into out.electrodes, which holds the line's remote
            // electrodes too.
            if (out.labelled < 0 || e.linePos < first) {
                out.labelled = static_cast<int>(out.electrodes.size());
                first = e.linePos;
            }
            out.electrodes.push_back(complex{e.x, e.y});
        }
        if (!remote) ++marker;
    }
    const arofstrM* names = survey.LineNames.empty() ? nullptr : &survey.LineNames[0];
    // A label needs a display mode below 2, a structured line, an electrode to carry it and a name
    // for the line. If one is lacking, `labelled` goes back to -1 so that no electrode is marked.
    if (planDisplayMode < 2 && lineId != NoLine && out.labelled >= 0 && names &&
        static_cast<std::size_t>(lineId) < names->size())
        out.label = (*names)[static_cast<std::size_t>(lineId)];
    else
        out.labelled = -1;

    const auto& nodes = model.ModelNodes;
    const int row = model.PlaneRow;
    // Takes the first node of a column, so the caller must have checked that the column is not
    // empty.
    auto top = [&](std::size_t i, std::size_t j) {
        const float3d& p = nodes[i][j][0];
        return complex{p.x, p.y};
    };
    if (!nodes.empty() && row >= 0) {
        const auto r = static_cast<std::size_t>(row);
        // With direction 0 the plane fixes the second node index and the trace runs along the
        // first; with direction 1 it is the other way round. Columns that are missing or empty are
        // passed over.
        if (model.PlaneDir == 0) {
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (r < nodes[i].size() && !nodes[i][r].empty()) out.trace.push_back(top(i, r));
        } else if (model.PlaneDir == 1 && r < nodes.size()) {
            for (std::size_t j = 0; j < nodes[r].size(); ++j)
                if (!nodes[r][j].empty()) out.trace.push_back(top(r, j));
        }
    }
    return out;
}

// Finds the electrodes of one datum and where to mark them in the plan and, if the datum lies on
// the active structured line, in the section. An unknown datum returns with `valid` unset.
DatumMarks MarksOfDatum(const SurveyState& survey, int source, int datum, int activeLineIndex) {
    DatumMarks out;
    const datrec* d = datumAt(survey, source, datum);
    if (!d) return out;
    out.valid = true;
    // The `struct` keyword and the namespace are needed because the parameter `source` hides the
    // type of that name.
    const struct qv::source& src = survey.Sources[static_cast<std::size_t>(source)];
    out.electrodes = {src.a, src.b, d->m, d->n};
    const bool onSection = d->line == activeLineIndex && IsStructuredLine(survey, activeLineIndex);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::int32_t e = out.electrodes[k];
        if (!validElectrode(survey, e)) {
            // Invalid electrodes become -1 but keep their slot, while `plan` and the section lists
            // skip them. Positions in those lists therefore need not match the four slots.
            out.electrodes[k] = -1;
            continue;
        }
        const elec& el = survey.Electrodes[static_cast<std::size_t>(e)];
        // The first two slots are the current electrodes, so the order of the array above matters.
        const bool current = k < 2;
        out.plan.push_back({el.x, el.y, current});
        if (onSection && el.linePos != NoValue) {
            out.sectionX.push_back(el.linePos);
            out.sectionCurrent.push_back(current);
        }
    }
    return out;
}

// Builds the curve of one datum over the survey's channels, with axis captions, title and optional
// error bars. Fewer than two channels or an unknown datum leave `plotted` unset.
ChannelCurve PlotChannelCurves(const SurveyState& survey, int source, int datum, double ipFactor, bool showErrorGates) {
    ChannelCurve out;
    const auto& channels = survey.Channels;
    const datrec* d = datumAt(survey, source, datum);
    if (channels.size() < 2 || !d) return out;
    out.plotted = true;
    for (std::size_t i = 0; i + 1 < channels.size(); ++i) {
        // The channel values count as assigned once two neighbours differ. If all are equal they
        // cannot serve as an axis, and the curve is drawn over the channel numbers 1, 2, 3
        // instead.
        out.valuesAssigned = out.valuesAssigned || channels[i].value != channels[i + 1].value;
        out.frequency = out.frequency || channels[i].kind == 4 || channels[i].kind == 5;
    }
    const std::int32_t kind = channels[0].kind;
    if (!out.valuesAssigned)
        out.bottomCaption = "<font name=arial>ch<font name=arial size=-1>#";
    else if (out.frequency)
        out.bottomCaption = "<font name=arial>f<font name=arial size=-1>hz";
    else
        out.bottomCaption = kind < 2 ? "<font name=arial>N<font name=arial size=-1>" : "<font name=arial>t<font name=arial size=-1>s";
    // A logarithmic axis is used for real channel values of kind 2 and above; plain channel
    // numbers stay linear.
    out.bottomLog = out.valuesAssigned && kind >= 2;
    out.leftLog = true;
    if (kind == ChannelApparentResistivity) {
        out.leftCaption = "<font name=symbol>r<font name=arial size=-1>a";
    } else if (kind == ChannelResistance) {
        out.leftCaption = "<font name=arial>R<font name=arial size=-1>V/A";
    } else if (ipFactor != 1.0) {
        out.leftCaption = "<font name=symbol>h<font name=arial size=-3>a mV/V";
        // The points themselves stay unscaled; the factor is passed on for the axis to apply.
        out.leftMultiplier = ipFactor;
    } else {
        out.leftCaption = "<font name=symbol>h<font name=arial size=-3>a %";
    }
    out.seriesTitle = out.leftCaption + "o";

    const struct qv::source& src = survey.Sources[static_cast<std::size_t>(source)];
    const std::array<std::int32_t, 4> electrodes{src.a, src.b, d->m, d->n};
    static const char* const names[] = {"A= ", "B= ", "M= ", "N= "};
    auto text = [](double v) { return FloatToTextDigits(v, 0, 1); };
    for (std::size_t k = 0; k < 4; ++k) {
        if (!validElectrode(survey, electrodes[k])) continue;
        const elec& e = survey.Electrodes[static_cast<std::size_t>(electrodes[k])];
        out.title += names[k] + text(e.x) + "/" + text(e.y);
        // A negative depth marks a buried electrode, so the depth is added to the title for those
        // alone.
        if (e.depth < 0.0) out.title += "/" + text(e.depth);
        out.title += " ";
    }
    if (validElectrode(survey, src.b))
        out.title += "B= " + text(survey.Electrodes[static_cast<std::size_t>(src.b)].linePos) + " ";

    out.errorBars = showErrorGates;
    const bool ip = kind > ChannelResistance;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // A datum may hold fewer readings than the survey has channels; the missing ones count as
        // NoValue and are skipped, which is why each point records its channel.
        const double y = i < d->chObs.size() ? d->chObs[i] : NoValue;
        if (y == NoValue) continue;
        ChannelCurve::Point p;
        p.x = out.valuesAssigned ? channels[i].value : static_cast<double>(i + 1);
        p.y = p.lower = p.upper = y;
        p.channel = static_cast<std::int32_t>(i);
        if (showErrorGates) {
            double w = i < d->chWeight.size() ? d->chWeight[i] : NoValue;
            if (w == NoValue) w = 1.0;
            // No view options are passed in here, so the signed-data switch comes from the survey
            // itself.
            ErrorGateBounds(ip ? 1 : 0, p.lower, p.upper, y, w, true, survey.SignedDataAllowed);
        }
        out.points.push_back(p);
    }
    return out;
}

std::optional<int> NeighbourLevelsFromText(std::string_view text) {
    const double v = TextToFloatChecked(text, true, 0.0, 5.0);
    // Only the upper bound is checked by the reading: -1e300 or -inf must not reach the cast.
    if (v == NoValue || !isWithin(v, -1e9, 5.0)) return std::nullopt;
    // In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

} // namespace qv
