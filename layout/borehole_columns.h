#pragma once

// How a borehole stands on a section chart: its column between two edges around its position,
// the value limits that scale a log across the column, the points of a log curve (turned by the
// borehole's inclination), and what a depth inside a column finds there (layer, value, colour
// index, the layer hint). Charts draw what these compute; nothing here knows a chart.

#include "layout/boreholes.h"

#include <string>

namespace qv {

/// Sets `colEdges` of `c`: its position plus and minus `widthpct` per cent of |xmax - xmin|.
void SetColumnEdges(carotagedata& c, double xmin, double xmax);

/// The value limits of borehole `j` drawn between xmin and xmax: its own range, widened (norming 0
/// or 1) to the ranges of the other boreholes in view with the same data index, and with the same
/// kind when `sameKind` (else only other logs count).
complex ColumnValueLimits(const arcar& list, std::size_t j, double xmin, double xmax, bool sameKind);

/// The offset from the borehole's axis of value v: the low limit on the left edge, the high one on
/// the right; the middle of the column when the limits are equal.
double ColumnValueOffset(const carotagedata& c, double v, complex limits);

/// The chart points (horizontal, vertical) of a log standing at vertical coordinate `surface`: one
/// per sample of `shown`; an inclined log (angle neither 0 nor 123456789) is turned about its top
/// and, with more than one sample, closed back along its axis to the first point.
arofcomplexM LogCurvePoints(const carotagedata& c, complex limits, double surface);

/// The first segment i of `curve` with curve[i] depth <= d <= curve[i + 1] depth; -1 when none.
int CurveSegmentAt(const arofcomplexM& curve, double d);
/// The value of `shown` at depth d inside segment i, linearly between its ends.
double CurveValueAt(const arofcomplexM& shown, int i, double d);
/// Index into a colour table of `count` colours whose entry 0 belongs to the high limit.
int ColourTableIndex(double value, complex limits, int count);
/// "name H = thickness" of the layer of segment i of a lithology column in the display layout;
/// empty when the column has no name for it.
std::string LayerHintText(const carotagedata& c, int i);

/// The depth span the column covers: (first, last) depth of its curve; (0, 0) when empty.
complex ColumnDepthSpan(const carotagedata& c);

} // namespace qv
