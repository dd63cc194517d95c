/*
 * Works out where each datum is drawn, on the plan from electrode coordinates and along a survey
 * line from electrode line positions, and collects the distinct dipoles and levels of each line.
 * The line calculations share one piece of mutable state, the linePos of the electrodes, which
 * holds positions for one line at a time. It must therefore be loaded for a line before that
 * line's pairs are sorted or its data are reduced to a LineDatum. From the LineDatum, small
 * helpers derive positions, separations and array codes. Electrodes that are missing or marked
 * remote are left out of the position geometry, and the number that remains selects the rule.
 */
#include "core/plotting_positions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// Data without a line are recognised by comparing their integer line number with this value, so it
// is converted once to the same type.
constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

// The test for -1 comes first because -1 must not be used as an index. A remote electrode is
// treated like a missing one.
bool usable(const SurveyState& s, std::int32_t i) { return i != -1 && s.Electrodes[i].remote != RemoteInfinite; }

double dist3(const elec& a, const elec& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Horizontal distance only; depth is ignored, unlike in dist3.
double plan(const elec& a, const elec& b) { return std::hypot(a.x - b.x, a.y - b.y); }

complex mid(const elec& a, const elec& b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

/// Positions along the line of a datum's electrodes after the local exchanges and orderings.
struct LineDatum {
    // Stays None when no current electrode or no potential electrode is usable.
    enum Kind { None, PolePole, PoleDipole, DipolePole, FourElectrode } kind = None;
    double pA = 0, pB = 0, pM = 0, pN = 0;
    // A pair with fewer than two usable electrodes keeps length 1, so it is neutral as a factor.
    double lab = 1.0, lmn = 1.0;
};

LineDatum lineDatum(const SurveyState& s, std::int32_t a, std::int32_t b, std::int32_t m, std::int32_t n)
{
    bool ua = usable(s, a), ub = usable(s, b), um = usable(s, m), un = usable(s, n);
    // A lone usable electrode is moved into the first place, so later code needs to look for a
    // single pole only in a or m. With a missing and b = 3, a becomes 3.
    if (ub && !ua) {
        std::swap(a, b);
        std::swap(ua, ub);
    }
    if (un && !um) {
        std::swap(m, n);
        std::swap(um, un);
    }
    LineDatum r;
    // Reads the currently loaded line positions, so the caller must have run positionsOnLine for
    // the datum's line.
    auto p = [&](std::int32_t i) { return s.Electrodes[i].linePos; };
    if (ua) r.pA = p(a);
    if (ub) r.pB = p(b);
    if (um) r.pM = p(m);
    if (un) r.pN = p(n);
    if (ua && ub) {
        // From here on pA is the lower position and not necessarily that of electrode a. The array
        // tests rely on pA <= pB and pM <= pN.
        if (r.pA > r.pB) std::swap(r.pA, r.pB);
        r.lab = r.pB - r.pA;
    }
    if (um && un) {
        if (r.pM > r.pN) std::swap(r.pM, r.pN);
        r.lmn = r.pN - r.pM;
    }
    if (ua && um && !ub && !un) r.kind = LineDatum::PolePole;
    else if (ua && um && un && !ub) r.kind = LineDatum::PoleDipole;
    else if (ua && ub && um && !un) r.kind = LineDatum::DipolePole;
    else if (ua && ub && um && un) r.kind = LineDatum::FourElectrode;
    return r;
}

// Meant for the two three-electrode kinds only; any kind other than PoleDipole is handled as
// DipolePole. Mode 0 takes the middle of the dipole, any other mode the middle between the lone
// electrode and the nearer dipole end. With the pole at 0 and the dipole at 10 and 20 this gives
// 15 or 5.
double threePointPosition(const LineDatum& g, std::int32_t mode)
{
    if (g.kind == LineDatum::PoleDipole) {
        if (mode == 0) return (g.pM + g.pN) / 2.0;
        const double x = std::fabs(g.pA - g.pM) >= std::fabs(g.pA - g.pN) ? g.pN : g.pM;
        return (g.pA + x) / 2.0;
    }
    if (mode == 0) return (g.pA + g.pB) / 2.0;
    const double y = std::fabs(g.pA - g.pM) >= std::fabs(g.pB - g.pM) ? g.pB : g.pA;
    return (g.pM + y) / 2.0;
}

// Picks the current electrode that lies closer to a potential electrode; a tie goes to pB. For A,
// B at 0, 30 and M, N at 10, 20 both nearest distances are 10, so the result is 30.
double fourReference(const LineDatum& g)
{
    return std::min(std::fabs(g.pA - g.pM), std::fabs(g.pA - g.pN)) >= std::min(std::fabs(g.pB - g.pM), std::fabs(g.pB - g.pN))
               ? g.pB
               : g.pA;
}

double fourMean(const LineDatum& g) { return (g.pA + g.pB + g.pM + g.pN) / 4.0; }
double fourMeanDistance(const LineDatum& g)
{
    // Averages the distances AM, AN, BM and BN. For A, B at 0, 30 and M, N at 10, 20 they are 10,
    // 20, 20 and 10, which gives 15.
    return (std::fabs(g.pA - g.pM) + std::fabs(g.pA - g.pN) + std::fabs(g.pB - g.pM) + std::fabs(g.pB - g.pN)) / 4.0;
}

/// Array code, positions, separation and lengths of a datum on its line.
void classify(const SurveyState& s, const source& src, datrec& d)
{
    const LineDatum g = lineDatum(s, src.a, src.b, d.m, d.n);
    const std::int32_t mode3 = s.PointPosition3, mode4 = s.PointPosition4;
    switch (g.kind) {
    // The datum's fields, its array code included, keep the values they had.
    case LineDatum::None: return;
    case LineDatum::PolePole:
        d.linePos = (g.pA + g.pM) / 2.0;
        d.refPos = g.pA;
        d.separation = std::fabs(g.pA - g.pM) / 2.0;
        d.abLength = d.mnLength = 1.0;
        // The code records the direction: with A at 20 and M at 10 it is 9, the position 15 and
        // the separation 5.
        d.arrayCode = g.pA >= g.pM ? 9 : 8;
        return;
    case LineDatum::PoleDipole:
        d.refPos = g.pA;
        d.linePos = threePointPosition(g, mode3);
        // While the pole lies outside the dipole, this sum equals its distance to the dipole
        // centre: A at 0 with M, N at 10, 20 gives 5 + 10 = 15.
        d.separation = std::fabs(g.pA - g.pM) / 2.0 + std::fabs(g.pA - g.pN) / 2.0;
        d.abLength = 1.0;
        d.mnLength = g.lmn;
        d.arrayCode = g.pA >= g.pM ? 2 : 1;
        return;
    case LineDatum::DipolePole:
        d.refPos = (g.pA + g.pB) / 2.0;
        d.linePos = threePointPosition(g, mode3);
        d.separation = std::fabs(g.pA - g.pM) / 2.0 + std::fabs(g.pB - g.pM) / 2.0;
        d.abLength = g.lab;
        d.mnLength = 1.0;
        // The comparison is turned round from the pole-dipole case because here M is the lone
        // electrode. In both cases 2 means that the lone electrode is not below the lower end of
        // the dipole.
        d.arrayCode = g.pM >= g.pA ? 2 : 1;
        return;
    case LineDatum::FourElectrode: {
        d.refPos = fourReference(g);
        d.abLength = g.lab;
        d.mnLength = g.lmn;
        const double c = (g.pM + g.pN) / 2.0;
        const double nearerToCentre = std::min(std::fabs(g.pB - c), std::fabs(g.pA - c));
        // The order of these tests matters: a centred array takes code 5 even when its dipole
        // lengths differ by more than the ratio tested next. A, B at 0, 30 with M, N at 10, 20
        // share the centre 15 and get the separation 15.
        if (std::fabs((g.pA + g.pB) / 2.0 - c) < 0.001) {
            d.arrayCode = 5;
            d.linePos = c;
            d.separation = g.lab / 2.0;
        } else if (std::max(g.lab, g.lmn) / std::min(g.lab, g.lmn) > 2.5) {
            // One dipole is more than 2.5 times as long as the other. With A, B at 0, 100 and M, N
            // at 20, 30 the position is 25 and the separation 25, the distance from that centre to
            // A.
            d.arrayCode = 6;
            d.linePos = c;
            d.separation = nearerToCentre;
        } else if (g.pN < g.pA || g.pM > g.pB) {
            // The dipoles lie apart: 4 when M, N are below A, B and 3 when above. A, B at 0, 10
            // with M, N at 30, 40 gives code 3, position 20 and separation 30 between the centres.
            d.arrayCode = g.pN < g.pA ? 4 : 3;
            d.linePos = fourMean(g);
            d.separation = std::fabs((g.pA + g.pB) / 2.0 - c);
        } else {
            // What remains are dipoles that overlap or touch off centre, such as A, B at 0, 20
            // with M, N at 10, 30, where position and separation both come out as 15.
            d.arrayCode = 0;
            d.linePos = fourMean(g);
            d.separation = fourMeanDistance(g);
        }
        // Modes 1 and 2 replace only the position and separation; the array code found above
        // stays.
        if (mode4 == 1) {
            d.linePos = fourMean(g);
            d.separation = fourMeanDistance(g);
        } else if (mode4 == 2) {
            d.linePos = c;
            d.separation = nearerToCentre;
        }
        return;
    }
    }
}

// A missing electrode passes, and so does a depth of zero; only a negative depth fails.
bool notBuried(const SurveyState& s, std::int32_t i) { return i == -1 || s.Electrodes[i].depth >= 0.0; }

/// Electrodes on line L take their position on L as position along the current line; the others
/// keep theirs.
void positionsOnLine(SurveyState& s, std::int32_t line)
{
    // The two lists of an electrode run in parallel, and the scan stops at the shorter one. If a
    // line is listed twice, its first entry counts.
    for (elec& e : s.Electrodes)
        for (std::size_t k = 0; k < e.lines.size() && k < e.linePositions.size(); ++k)
            if (e.lines[k] == line) {
                e.linePos = e.linePositions[k];
                break;
            }
}

std::int32_t lineCount(const SurveyState& s) { return s.LineNumbers.empty() ? 0 : static_cast<std::int32_t>(s.LineNumbers[0].size()); }

// Puts the larger index first, so a dipole and its reverse become one list entry and a missing
// electrode (-1) ends up second: both (-1, 4) and (4, -1) give (4, -1).
intpair orderedPair(std::int32_t i, std::int32_t j) { return {std::max(i, j), std::min(i, j)}; }

template <typename T>
std::int32_t indexOf(const std::vector<T>& list, const T& v)
{
    const auto it = std::find(list.begin(), list.end(), v);
    return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

template <typename T>
void appendUnique(std::vector<T>& list, const T& v)
{
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// Swaps neighbours until none is out of order, so entries that compare equal keep their order. It
// needs only that less is never true both ways round. pairLess is not the strict weak ordering
// std::sort demands, because a pair without a second electrode compares equal to every pair with
// the same first position.
template <typename T, typename Less>
void bubbleSort(std::vector<T>& list, Less less)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            if (less(list[i + 1], list[i])) {
                std::swap(list[i], list[i + 1]);
                swapped = true;
            }
    }
}

} // namespace

void processfielddata_3(SurveyState& survey)
{
    const aelc& el = survey.Electrodes;
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            // Only a missing electrode sets a length to 1. One marked remote still enters with its
            // stored coordinates, although the plot position below leaves it out. Lengths of 10
            // and 5 give 50, and 10 when n is missing.
            double product = src.a != -1 && src.b != -1 ? dist3(el[src.a], el[src.b]) : 1.0;
            if (d.m != -1 && d.n != -1) product *= dist3(el[d.m], el[d.n]);
            d.dipoleProduct = product;

            // Local copies, so that the exchanges below do not reorder the stored electrodes.
            std::int32_t a = src.a, b = src.b, m = d.m, n = d.n;
            if (!usable(survey, a)) std::swap(a, b);
            if (!usable(survey, m)) std::swap(m, n);
            const bool ua = usable(survey, a), ub = usable(survey, b), um = usable(survey, m), un = usable(survey, n);
            // Remains in place when no current or no potential electrode is usable.
            d.plotPos = {NoValue, NoValue};
            if (ua && um && !ub && !un) {
                d.plotPos = mid(el[a], el[m]);
            } else if (ua && um && un && !ub) {
                if (survey.PointPosition3 == 0)
                    d.plotPos = mid(el[m], el[n]);
                else
                    d.plotPos = mid(el[a], plan(el[a], el[n]) <= plan(el[a], el[m]) ? el[n] : el[m]);
            } else if (ua && ub && um && !un) {
                // Here the middle of A and B is used whatever PointPosition3 says, unlike the
                // position along the line.
                d.plotPos = mid(el[a], el[b]);
            } else if (ua && ub && um && un) {
                const complex mean{(el[a].x + el[b].x + el[m].x + el[n].x) / 4.0, (el[a].y + el[b].y + el[m].y + el[n].y) / 4.0};
                const complex mn = mid(el[m], el[n]);
                switch (survey.PointPosition4) {
                case 1: d.plotPos = mean; break;
                case 2: d.plotPos = mn; break;
                // The default takes the centre of M and N only when A and B are clearly farther
                // apart: 100 against 10 exceeds 2.5 x 10, while 20 against 10 does not and uses
                // the mean of all four.
                default: d.plotPos = plan(el[a], el[b]) > 2.5 * plan(el[m], el[n]) ? mn : mean; break;
                }
            }
        }
}

void setcprpos(SurveyState& survey, std::int32_t line)
{
    // Line numbers are indices into the line list, so the first one past its end already selects
    // the data without a line.
    if (line > lineCount(survey) - 1) line = NoLine;
    for (elec& e : survey.Electrodes) {
        // Cleared first, so an electrode off this line does not keep a position from another one,
        // as it would after positionsOnLine.
        e.linePos = NoValue;
        e.lineIndex = -1;
        const auto it = std::find(e.lines.begin(), e.lines.end(), line);
        if (it == e.lines.end()) continue;
        const auto k = static_cast<std::size_t>(it - e.lines.begin());
        if (line != NoLine && k < e.linePositions.size()) e.linePos = e.linePositions[k];
        e.lineIndex = *it;
    }
}

void processfielddata_profiles(SurveyState& survey)
{
    const std::int32_t lines = lineCount(survey);
    bool unlined = false;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) unlined = unlined || d.line == NoLine;
    // Old profiles are dropped whole. The slot index equals the line number, and the slot for data
    // without a line, if needed, comes last.
    survey.Profiles.assign(static_cast<std::size_t>(lines) + (unlined ? 1 : 0), unicprofdata{});

    // An absent electrode of a pair has no position; it sorts last.
    auto position = [&](std::int32_t i) { return i >= 0 ? survey.Electrodes[i].linePos : NoValue; };
    // Orders by the position of the first electrode, then of the second when both pairs have one.
    // It reads the loaded positions, so it is valid only for the line last passed to
    // positionsOnLine.
    auto pairLess = [&](const intpair& p, const intpair& q) {
        const double a = position(p.first), b = position(q.first);
        if (a != b) return a < b;
        return p.second != -1 && q.second != -1 && position(p.second) < position(q.second);
    };

    for (std::size_t i = 0; i < survey.Profiles.size(); ++i) {
        const bool real = static_cast<std::int32_t>(i) < lines;
        const std::int32_t L = real ? static_cast<std::int32_t>(i) : NoLine;
        unicprofdata& prof = survey.Profiles[i];
        for (const source& src : survey.Sources)
            for (const datrec& d : src.data) {
                if (d.line != L) continue;
                appendUnique(prof.mnPairs, orderedPair(d.m, d.n));
                appendUnique(prof.abPairs, orderedPair(src.a, src.b));
                appendUnique(prof.levels, d.level);
            }
        if (!real) {
            // Without a line there are no positions to sort pairs by, so they stay in order of
            // first appearance. On real lines it is the levels that keep that order.
            bubbleSort(prof.levels, std::less<std::int32_t>());
        } else {
            // Must come before both the sorting and classify, which read these positions.
            positionsOnLine(survey, L);
            bubbleSort(prof.mnPairs, pairLess);
            bubbleSort(prof.abPairs, pairLess);
        }
        prof.not2d = 0;
        for (source& src : survey.Sources)
            for (datrec& d : src.data) {
                if (d.line != L) continue;
                // The indices are looked up in a second pass because sorting moves the entries;
                // numbers taken while collecting would point to other pairs.
                d.mnIndex = indexOf(prof.mnPairs, orderedPair(d.m, d.n));
                d.abIndex = indexOf(prof.abPairs, orderedPair(src.a, src.b));
                d.levelPos = indexOf(prof.levels, d.level);
                if (real && notBuried(survey, d.m) && notBuried(survey, d.n)) {
                    classify(survey, src, d);
                } else {
                    // A single datum that cannot be classified marks the whole profile. Data
                    // without a line always end up here.
                    prof.not2d = 1;
                    d.arrayCode = -1;
                }
            }
    }
}

void ApplyPointPositionMode(SurveyState& survey, std::int32_t activeLine)
{
    const std::int32_t lines = lineCount(survey);
    for (std::int32_t L = 0; L < lines; ++L) {
        positionsOnLine(survey, L);
        for (source& src : survey.Sources)
            for (datrec& d : src.data) {
                // The same conditions as in processfielddata_profiles, so data that were not
                // classified there are left alone here too.
                if (d.line != L || !notBuried(survey, d.m) || !notBuried(survey, d.n)) continue;
                const LineDatum g = lineDatum(survey, src.a, src.b, d.m, d.n);
                switch (g.kind) {
                case LineDatum::None: break;
                // The position of a two-electrode datum does not depend on either mode, so only
                // the reference is set.
                case LineDatum::PolePole: d.refPos = g.pA; break;
                case LineDatum::PoleDipole:
                    d.refPos = g.pA;
                    d.linePos = threePointPosition(g, survey.PointPosition3);
                    break;
                case LineDatum::DipolePole:
                    d.refPos = (g.pA + g.pB) / 2.0;
                    d.linePos = threePointPosition(g, survey.PointPosition3);
                    break;
                case LineDatum::FourElectrode:
                    d.refPos = fourReference(g);
                    if (survey.PointPosition4 == 1) d.linePos = fourMean(g);
                    else if (survey.PointPosition4 == 2) d.linePos = (g.pM + g.pN) / 2.0;
                    break;
                }
            }
    }
    // Has to come last: the loop leaves the electrodes with positions of whichever line was loaded
    // last, and this call sets them for the active line.
    setcprpos(survey, activeLine);
}

} // namespace qv
