/*
 * Turns the rows of the work table into the curves, titles and axis settings of one graph.
 * BuildQcGraph picks the key list that fits the graph type, gives each key a curve, walks the rows
 * once to add observed and calculated points, and lets SortCurvePoints order the curves that are
 * joined by lines. Points refer to their row by index, and the sorting reads class and spacing
 * back through it, so the table passed in must be the one the points were built from.
 */
#include "qc/qc_curves.h"

#include "core/data_weights.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv {

namespace {

bool valid(double v) { return !isNoValue(v) && std::isfinite(v); }

double normed(double value, const QcRow& r) {
    const double d = r[qccol::MN] * r[qccol::AB];
    if (!valid(value) || !valid(r[qccol::MN]) || !valid(r[qccol::AB]) || d == 0.0) return NoValue;
    return value / d;
}

// Turns infinities and NaN into the marker as well, so callers need to test only for NoValue.
double fromColumn(const QcRow& r, int column) { return valid(r[column]) ? r[column] : NoValue; }

} // namespace

double ObservedValue(const QcRow& r, int dataType) {
    switch (dataType) {
    case qcdata::Normed: return normed(r[qccol::Res], r);
    case qcdata::Resistance: return fromColumn(r, qccol::Res);
    case qcdata::ApparentResistivity: return fromColumn(r, qccol::Roa);
    case qcdata::Chargeability: return fromColumn(r, qccol::Ip);
    default: return NoValue;
    }
}

double CalculatedValue(const QcRow& r, int dataType) {
    switch (dataType) {
    case qcdata::Normed: return normed(r[qccol::CalcRes], r);
    case qcdata::Resistance: return fromColumn(r, qccol::CalcRes);
    case qcdata::ApparentResistivity: return fromColumn(r, qccol::CalcRoa);
    case qcdata::Chargeability: return fromColumn(r, qccol::CalcIp);
    default: return NoValue;
    }
}

bool QcClassShown(const std::array<bool, 10>& shown, int classCode) {
    if (classCode == qcclass::AlwaysDrawn) return true;
    const int i = QcClassIndex(classCode);
    return i >= 0 && shown[static_cast<std::size_t>(i)];
}

// The difference is taken relative to the larger spacing: 10 against 7 gives 0.3 and is greater,
// 10 against 8.5 gives 0.15 and is not. The 1e-10 avoids a division by zero when both are 0.
bool QcGreaterSpacing(double a, double b) { return std::fabs(a - b) / std::max({a, b, 1e-10}) > 0.2 && a > b; }
bool QcSameGroup(double a, double b) { return std::fabs(a - b) / std::max({a, b, 1e-10}) <= 0.2; }

void SortCurvePoints(QcCurve& curve, const QcTable& table) {
    auto cls = [&](const QcCurvePoint& p) { return table[static_cast<std::size_t>(p.row)][qccol::Class]; };
    auto mn = [&](const QcCurvePoint& p) { return table[static_cast<std::size_t>(p.row)][qccol::MN]; };
    // Tells whether `next` belongs in front of `p`. Class decides first, then a spacing larger by
    // more than 20 %, and x counts only within one spacing group. Neighbours that tie give false
    // and are not swapped.
    auto before = [&](const QcCurvePoint& next, const QcCurvePoint& p) {
        if (cls(next) < cls(p)) return true;
        if (cls(next) != cls(p)) return false;
        if (QcGreaterSpacing(mn(next), mn(p))) return true;
        return QcSameGroup(mn(next), mn(p)) && next.x < p.x;
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < curve.size(); ++i)
            if (before(curve[i + 1], curve[i])) {
                std::swap(curve[i], curve[i + 1]);
                swapped = true;
            }
    }
    // Flags travel with their points during the swaps, so old ones are cleared and the breaks set
    // only from the final neighbours. Just adjacent points are compared: spacings 10, 8.5, 7 stay
    // one line although 10 and 7 differ by 30 %. The last point has no successor and gets no
    // break.
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i].lineBreak = false;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
        if (cls(curve[i]) != cls(curve[i + 1]) || !QcSameGroup(mn(curve[i]), mn(curve[i + 1])))
            curve[i].lineBreak = true;
}

std::string QcShortNumber(double x) { return std::fabs(x) < 1e-5 ? "0" : FloatToTextDigits(x, 2, 0); }

std::string QcDataTitle(int dataType) {
    switch (dataType) {
    case qcdata::Normed: return "Normed resistance data";
    case qcdata::Resistance: return "Resistance data";
    case qcdata::ApparentResistivity: return "Apparent resistivity data";
    case qcdata::Chargeability: return "Apparent polarizability data";
    default: return {};
    }
}

QcGraph BuildQcGraph(const QcWorkTable& t, const QcGraphOptions& o) {
    using namespace qccol;
    QcGraph g;
    const int type = t.GraphType, dataType = t.DataType;
    const arofcomplexM* keys = &t.SourceKeys;
    // The key list and the row column have to be switched together, because the number a row holds
    // in that column is used as an index into that list. Graph types without a case below group by
    // source.
    int groupColumn = Source;
    switch (type) {
    case qcgraph::IsoPsz: keys = &t.LevelKeys; groupColumn = Level; break;
    case qcgraph::IsoMN:
    case qcgraph::IsoMNCentred: keys = &t.ReceiverKeys; groupColumn = Receiver; break;
    default: break;
    }
    static const char* const bottomTitles[] = {"X,m", "X,m", "X,m", "sp,m", "sp,m", "G", "Calc"};
    g.bottomTitle = type >= 0 && type < 7 ? bottomTitles[type] : "";
    // The misfit graph shows calculated values along the bottom, so that axis follows the same
    // rule as the value axis: linear for chargeability, logarithmic otherwise.
    g.bottomLog = type == qcgraph::RG || (type == qcgraph::Misfit && dataType != qcdata::Chargeability);
    g.valueLog = dataType != qcdata::Chargeability;
    g.drawLines = type < qcgraph::RG;
    static const char* const valueTitles[] = {"<font name=arial>V/I/MN/AB", "<font name=arial>V/I",
                                              "<font name=symbol>r<font name=arial size=-2>a",
                                              "<font name=symbol>h<font name=arial size=-2>a"};
    g.valueTitle = type == qcgraph::Misfit ? "Obs" : (dataType >= 0 && dataType < 4 ? valueTitles[dataType] : "");
    g.chartTitle = QcDataTitle(dataType);
    // The axis and chart texts are already set, so an empty table still gives a labelled graph,
    // without curves.
    if (t.WorkTable.empty()) return g;

    // Curve order: keys by their first component.
    std::vector<int> order(keys->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return (*keys)[a].re < (*keys)[b].re; });
    std::vector<int> rank(keys->size());
    // `order` leads from curve to key and `rank` back from key to curve. Keys starting with 30,
    // 10, 20 give order 1, 2, 0 and rank 2, 0, 1, so rows of key 0 go to curve 2.
    for (std::size_t i = 0; i < order.size(); ++i) rank[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    g.keyOfCurve = order;
    g.observed.assign(order.size(), {});
    g.calculated.assign(order.size(), {});
    for (std::size_t i = 0; i < order.size(); ++i) {
        const complex k = (*keys)[static_cast<std::size_t>(order[i])];
        std::string title;
        if (type == qcgraph::IsoPsz) {
            // Numbered by place in the sorted order, starting at 1, not by key index.
            title = "G" + std::to_string(i + 1);
        } else {
            title = groupColumn == Receiver ? "MN " : "AB ";
            for (double c : {k.re, k.im})
                if (!isNoValue(c)) title += QcShortNumber(c) + " ";
        }
        g.titles.push_back(title);
    }

    const bool shifted = t.Shifted && (dataType == qcdata::Normed || dataType == qcdata::Resistance) &&
                         (type == qcgraph::IsoABCentred || type == qcgraph::IsoMNCentred);
    const bool ip = dataType == qcdata::Chargeability;
    for (std::size_t i = 0; i < t.WorkTable.size(); ++i) {
        const QcRow& r = t.WorkTable[i];
        if (!QcClassShown(o.shownClasses, static_cast<int>(r[Class]))) continue;
        double v = ObservedValue(r, dataType);
        if (isNoValue(v)) continue;
        const auto group = static_cast<std::size_t>(r[groupColumn]);
        // A key index past the end of the list has no curve, so its row is left out.
        if (group >= rank.size()) continue;
        const auto curve = static_cast<std::size_t>(rank[group]);
        double c = t.DrawCalculated ? CalculatedValue(r, dataType) : NoValue;
        if (shifted) {
            // The factors are indexed by key, not by curve, hence `group`. Observed and calculated
            // values get the same one, which keeps their ratio: a factor of 2 turns 3 and 4 into 6
            // and 8. This has to come before the error gates, which are built from the shifted
            // value. Keys beyond the factor list stay unshifted.
            const arofdoubleM& f = type == qcgraph::IsoABCentred ? t.SourceShift : t.ReceiverShift;
            if (group < f.size()) {
                v *= f[group];
                if (!isNoValue(c)) c *= f[group];
            }
        }
        QcCurvePoint p;
        p.row = static_cast<int>(i);
        p.y = v;
        double weight = r[t.WeightColumn()];
        if (isNoValue(weight)) weight = 1.0;
        ErrorGateBounds(ip ? 1 : 0, p.lower, p.upper, v, weight, o.errorGatesShown, t.SignedDataAllowed);
        switch (type) {
        case qcgraph::IsoPsz:
        case qcgraph::IsoAB: p.x = r[X]; break;
        case qcgraph::IsoMN: p.x = r[SourceX]; break;
        case qcgraph::IsoABCentred:
        case qcgraph::IsoMNCentred: p.x = r[Offset]; break;
        // The bottom axis is logarithmic for this type, so a negative factor is drawn by its
        // magnitude.
        case qcgraph::RG: p.x = std::fabs(dataType == qcdata::Normed ? r[MN] * r[GInUse] : r[GInUse]); break;
        // Read from the row rather than taken from `c`, which is NoValue while calculated curves
        // are switched off.
        case qcgraph::Misfit: p.x = CalculatedValue(r, dataType); break;
        default: break;
        }
        // Against a missing calculated value the misfit graph has nowhere to put the point.
        if (type == qcgraph::Misfit && isNoValue(p.x)) continue;
        g.observed[curve].push_back(p);
        // The twin keeps the row and x of the observed point, with its gates collapsed onto the
        // value. A row without a calculated value adds an observed point only, so the two curves
        // can differ in length and must be matched by row, not by position.
        if (t.DrawCalculated && !isNoValue(c) && type != qcgraph::Misfit) {
            QcCurvePoint q = p;
            q.y = q.lower = q.upper = c;
            g.calculated[curve].push_back(q);
        }
    }
    // Has to wait until all rows are in, since order and breaks depend on neighbours. In number
    // mode, and for the types drawn without lines, points stay in table order.
    if (type < qcgraph::RG && !t.NumberMode) {
        for (QcCurve& curve : g.observed) SortCurvePoints(curve, t.WorkTable);
        for (QcCurve& curve : g.calculated) SortCurvePoints(curve, t.WorkTable);
    }
    return g;
}

} // namespace qv
