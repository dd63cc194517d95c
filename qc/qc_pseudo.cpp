/*
 * Sorts the work table's rows into two pseudo-sections and answers what the pointer needs on them.
 * Each usable row becomes a clickable point, and rows close together also feed one contour point
 * holding their mean. Clicks work on the point lists, where stacked rows stay separate and are
 * reached by repeated picks.
 */
#include "qc/qc_pseudo.h"

#include "qc/qc_key_grid.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr double MergeReach = 0.1;
}

int QcPseudoSide(int classCode) {
    return classCode == qcclass::MNA || classCode == qcclass::MNAB || classCode == qcclass::AM ? 0 : 1;
}

QcPseudoSections BuildQcPseudoSections(const QcWorkTable& t, const std::array<bool, 10>& shownClasses,
                                       bool showSelected) {
    using namespace qccol;
    QcPseudoSections out;
    out.title = QcDataTitle(t.DataType);
    if (t.DrawCalculated) out.title += " misfit";
    out.logContours = t.DataType != qcdata::Chargeability && !t.DrawCalculated;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    const int selection = t.SelectionColumn();
    // Contoured positions of each side, looked up by cells of the merge reach.
    std::array<arofcomplexM, 2> positions;
    std::array<QcKeyGrid, 2> grids{QcKeyGrid(MergeReach), QcKeyGrid(MergeReach)};
    for (std::size_t i = 0; i < t.WorkTable.size(); ++i) {
        const QcRow& r = t.WorkTable[i];
        if (!QcClassShown(shownClasses, static_cast<int>(r[Class]))) continue;
        double v = ObservedValue(r, t.DataType);
        if (isNoValue(v)) continue;
        if (t.DrawCalculated) {
            const double c = CalculatedValue(r, t.DataType);
            if (isNoValue(c)) continue;
            // The misfit compares magnitudes: 80 observed and 100 calculated give 20 / 100, or 20
            // per cent. The 1e-10 keeps two zeros from dividing by zero.
            v = std::fabs(std::fabs(c) - std::fabs(v)) / std::max({std::fabs(v), c, 1e-10}) * 100.0;
        }
        const auto sideIndex = static_cast<std::size_t>(QcPseudoSide(static_cast<int>(r[Class])));
        QcPseudoSection& side = out.sides[sideIndex];
        const bool selected = r[selection] == 1.0;
        side.points.push_back({r[X], r[PseudoDepth], static_cast<int>(i), selected});
        if (!showSelected && selected) continue;
        // Taken before the lookup, which may append: an index below the old size means the
        // position was already there. Positions and contour points are added together, so one
        // index serves both.
        const std::size_t known = positions[sideIndex].size();
        const auto k = static_cast<std::size_t>(grids[sideIndex].findOrAdd(positions[sideIndex], {r[X], r[PseudoDepth]}));
        if (k < known) {
            // The mean of every row at the position, each counted once.
            QcContourPoint& near = side.contour[k];
            // Running mean: 10 and 16 give 13, then 19 gives (13 * 2 + 19) / 3 = 15.
            near.value = (near.value * near.merged + v) / (near.merged + 1);
            ++near.merged;
            continue;
        }
        side.contour.push_back({r[X], r[PseudoDepth], v, 1});
        lo = any ? std::min(lo, r[X]) : r[X];
        hi = any ? std::max(hi, r[X]) : r[X];
        any = true;
    }
    // Selected rows count here even when they are kept out of the contour.
    for (QcPseudoSection& s : out.sides) s.visible = s.points.size() > 2;
    out.xValid = any;
    out.xMin = lo;
    out.xMax = hi;
    return out;
}

int QcNextStackedPoint(const std::vector<QcPseudoPoint>& points, int clicked, int last) {
    const int n = static_cast<int>(points.size());
    if (clicked < 0 || clicked >= n) return -1;
    if (clicked != last && !(last >= 0 && last < n && points[last].x == points[clicked].x &&
                             points[last].y == points[clicked].y))
        return clicked;
    // Same position as the last pick: the next stacked point after it, wrapping round.
    const int from = last >= 0 && last < n ? last : clicked;
    // Running to n lets a lone point come back to itself. With points 2 and 5 stacked among 8, a
    // pick at 5 goes on through 6, 7, 0 and 1 to 2.
    for (int k = 1; k <= n; ++k) {
        const int j = (from + k) % n;
        if (points[j].x == points[clicked].x && points[j].y == points[clicked].y) return j;
    }
    return clicked;
}

int QcPseudoPointSize(double mnSpacing, double minSpacing) {
    if (!(minSpacing > 0.0) || !std::isfinite(mnSpacing)) return 1;
    // A spacing four times the smallest gives sqrt 4 + 1 = 3.
    return std::min(static_cast<int>(std::lround(std::sqrt(std::fabs(mnSpacing / minSpacing)))) + 1, 10);
}

} // namespace qv
