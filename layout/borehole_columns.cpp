#include "layout/borehole_columns.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

void SetColumnEdges(carotagedata& c, double xmin, double xmax) {
    const double half = std::fabs(xmax - xmin) * c.widthpct / 100.0;
    c.colEdges = {c.xsec - half, c.xsec + half};
}

complex ColumnValueLimits(const arcar& list, std::size_t j, double xmin, double xmax, bool sameKind) {
    const carotagedata& c = list[j];
    complex limits = c.valueRange;
    if (c.norming != 0 && c.norming != 1) return limits;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const carotagedata& o = list[k];
        if (k == j || o.xsec < xmin || o.xsec > xmax || o.dataindex != c.dataindex) continue;
        if (sameKind ? o.kind != c.kind : o.kind != 0) continue;
        limits.re = std::min(limits.re, o.valueRange.re);
        limits.im = std::max(limits.im, o.valueRange.im);
    }
    return limits;
}

double ColumnValueOffset(const carotagedata& c, double v, complex limits) {
    const double width = std::fabs(c.colEdges.re - c.colEdges.im);
    const double span = limits.im - limits.re;
    // A flat log (or one sample) stands on the axis instead of dividing by zero.
    const double t = span > 0.0 && std::isfinite(span) ? (v - limits.re) / span : 0.5;
    return c.colEdges.re + width * t - c.xsec;
}

arofcomplexM LogCurvePoints(const carotagedata& c, complex limits, double surface) {
    arofcomplexM points;
    points.reserve(c.shown.size() + 3);
    const bool turned = c.angle != 0.0 && c.angle != 123456789.0;
    if (!turned) {
        for (const complex& s : c.shown) points.push_back({c.xsec + ColumnValueOffset(c, s.im, limits), surface + s.re});
        return points;
    }
    const double t = c.angle * std::numbers::pi / 180.0, cs = std::cos(t), sn = std::sin(t);
    const auto at = [&](double offset, double depth) {
        return complex{c.xsec + offset * cs - depth * sn, surface + offset * sn + depth * cs};
    };
    for (const complex& s : c.shown) points.push_back(at(ColumnValueOffset(c, s.im, limits), s.re));
    if (points.size() > 1) {
        const complex first = points.front();
        points.push_back(at(0.0, c.shown.back().re));
        points.push_back(at(0.0, c.shown.front().re));
        points.push_back(first);
    }
    return points;
}

int CurveSegmentAt(const arofcomplexM& curve, double d) {
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
        if (curve[i].re <= d && d <= curve[i + 1].re) return static_cast<int>(i);
    return -1;
}

double CurveValueAt(const arofcomplexM& shown, int i, double d) {
    const complex& a = shown[static_cast<std::size_t>(i)];
    const complex& b = shown[static_cast<std::size_t>(i) + 1];
    if (b.re == a.re) return a.im;
    return a.im + (b.im - a.im) * (d - a.re) / (b.re - a.re);
}

int ColourTableIndex(double value, complex limits, int count) {
    const double span = std::fabs(limits.im - limits.re);
    const double k = span > 0.0 ? (limits.im - value) * count / span : 0.0;
    if (!std::isfinite(k)) return 0;
    return static_cast<int>(std::clamp(std::round(k), 0.0, static_cast<double>(count - 1)));
}

std::string LayerHintText(const carotagedata& c, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= c.names.size() || static_cast<std::size_t>(i) + 1 >= c.curve.size())
        return {};
    const double h = c.curve[static_cast<std::size_t>(i) + 1].re - c.curve[static_cast<std::size_t>(i)].re;
    return c.names[static_cast<std::size_t>(i)] + " H = " + FloatToTextDigits(h, 2, 1);
}

complex ColumnDepthSpan(const carotagedata& c) {
    if (c.curve.empty()) return {0.0, 0.0};
    return {c.curve.front().re, c.curve.back().re};
}

} // namespace qv
