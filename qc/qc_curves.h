#pragma once

// The curves of the quality-control graphs: which value of a row each data type shows, which
// curve a row joins under each graph type, how a curve's points are ordered and broken, and the
// axis, legend and chart texts. The window copies these descriptions into its chart.

#include "qc/qc_work_table.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

/// Observed value of a row in data type `dataType`; NoValue when the column holds the marker or
/// the normalising spacings are zero.
double ObservedValue(const QcRow& row, int dataType);
/// Calculated value of the same kind.
double CalculatedValue(const QcRow& row, int dataType);

/// Whether a row of class `classCode` is drawn with the class check boxes `shown` (QcClassOrder
/// order). Class 10 always is; codes without a check box never are.
bool QcClassShown(const std::array<bool, 10>& shown, int classCode);

/// One point of a curve.
struct QcCurvePoint {
    double x = 0.0;
    double y = 0.0;
    double lower = 0.0; ///< error gate ends (equal to y without gates)
    double upper = 0.0;
    int row = 0;        ///< work-table row (the point's tag)
    bool lineBreak = false; ///< no line from this point to the next
};
using QcCurve = std::vector<QcCurvePoint>;

/// 20 % rules of the curve order: spacings a and b agree, or a is the larger by more.
bool QcSameGroup(double a, double b);
bool QcGreaterSpacing(double a, double b);

/// Orders one curve by class, then spacing from large to small, then x, with repeated bubble
/// passes (the 20 % rule is not transitive, so another sort gives another order), and breaks the
/// line after every point whose class or spacing group differs from the next one's.
void SortCurvePoints(QcCurve& curve, const QcTable& table);

/// Everything the graphs draw for the table's current graph type and data type.
struct QcGraph {
    std::vector<QcCurve> observed;   ///< one curve per key, in curve order
    std::vector<QcCurve> calculated; ///< the twin of each observed curve
    std::vector<std::string> titles; ///< legend title per curve
    std::vector<int> keyOfCurve;     ///< key index of each curve
    bool drawLines = true;           ///< graph types 0 to 4
    bool bottomLog = false;
    bool valueLog = true;
    std::string bottomTitle, valueTitle, chartTitle;
};

struct QcGraphOptions {
    std::array<bool, 10> shownClasses{}; ///< the class check boxes
    bool errorGatesShown = false;
};

/// Builds the curves (steps of the graph drawing without the chart).
QcGraph BuildQcGraph(const QcWorkTable& table, const QcGraphOptions& options);

/// The short number text of legend titles: "0" below 1e-5 in magnitude, else the standard text.
std::string QcShortNumber(double x);

/// Chart title of a data type ("Normed resistance data" ...).
std::string QcDataTitle(int dataType);

} // namespace qv
