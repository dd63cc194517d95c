/*
 * Turns borehole records and a plan picture's pixel size into plain coordinates, texture rows and
 * texture sizes for the 3D scene. HoleAxis supplies the straight line on which LogPoints3D then
 * places its samples, using a value scale the caller passes in. The functions keep no state
 * between calls, and input without usable extent gives an empty or default result.
 */
#include "view3d/borehole_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

BoreholeAxis HoleAxis(const carotagedata& c) {
    const double first = c.curve.empty() ? 0.0 : c.curve.front().re;
    const double last = c.curve.empty() ? 0.0 : c.curve.back().re;
    const double length = std::fabs(first - last);
    // With a2 = 0, a1 = 30 degrees and a length of 10, the bottom lies 5 towards -x and about 8.66
    // deeper than the top.
    const double a1 = c.anglexz * std::numbers::pi / 180.0;
    const double a2 = c.angleyz * std::numbers::pi / 180.0;
    BoreholeAxis axis;
    axis.top = {c.xplan, c.yplan, first + c.ztop};
    axis.bottom = {c.xplan - std::sin(a1) * length, c.yplan - std::sin(a2) * length,
                   axis.top.z + std::cos(a2) * std::cos(a1) * length};
    return axis;
}

complex SharedHoleScale(const std::vector<carotagedata>& list, std::size_t i) {
    const carotagedata& c = list[i];
    complex scale = c.valueRange;
    if (c.norming != 0 && c.norming != 1) return scale;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const carotagedata& o = list[k];
        // The other hole's own norming flag is not consulted, so a hole that keeps its own scale
        // still widens the scale of its group.
        if (k == i || o.dataindex != c.dataindex || o.kind != c.kind) continue;
        scale.re = std::min(scale.re, o.valueRange.re);
        scale.im = std::max(scale.im, o.valueRange.im);
    }
    return scale;
}

std::vector<Vec3> LogPoints3D(const carotagedata& c, complex scale, double width) {
    std::vector<Vec3> points;
    if (c.shown.size() < 2) return points;
    const double first = c.shown.front().re, span = c.shown.back().re - first;
    if (span == 0.0 || !std::isfinite(span)) return points;
    const double range = scale.im - scale.re;
    // A flat or non-finite scale would divide by zero or spread NaN into the points, so the shift
    // is dropped instead.
    const bool flat = range == 0.0 || !std::isfinite(range);
    const BoreholeAxis axis = HoleAxis(c);
    points.reserve(c.shown.size());
    for (const complex& s : c.shown) {
        const double f = (s.re - first) / span;
        // With a scale of 0 to 10 and width 40, the value 7.5 shifts by +10. Nothing is clamped,
        // so values outside the scale land beyond width / 2.
        const double shift = flat ? 0.0 : ((s.im - scale.re) / range - 0.5) * width;
        points.push_back({axis.top.x + (axis.bottom.x - axis.top.x) * f + shift,
                          axis.top.y + (axis.bottom.y - axis.top.y) * f,
                          axis.top.z + (axis.bottom.z - axis.top.z) * f});
    }
    return points;
}

std::vector<LayerRows> ColumnLayerRows(const carotagedata& c, int side) {
    std::vector<LayerRows> rows;
    if (c.curve.size() < 2) return rows;
    const double first = c.curve.front().re, span = c.curve.back().re - first;
    if (span == 0.0 || !std::isfinite(span)) return rows;
    const auto row = [&](double d) { return static_cast<int>(std::lround(side * (d - first) / span)); };
    for (std::size_t k = 0; 2 * k + 1 < c.curve.size(); ++k) {
        const double top = c.curve[2 * k].re, bottom = c.curve[2 * k + 1].re;
        if (top == bottom) continue;
        // The original k is stored because skipped layers make the position in rows differ from
        // the layer index. With side 100 and depths 0 to 20, a layer from 5 to 10 gets rows 25 and
        // 50.
        rows.push_back({k, row(top), row(bottom)});
    }
    return rows;
}

std::vector<std::array<Vec3, 4>> TubeCorners(const Vec3& top, const Vec3& bottom, double r, int segments) {
    std::vector<std::array<Vec3, 4>> quads;
    if (segments <= 0) return quads;
    quads.reserve(static_cast<std::size_t>(segments));
    const double step = 2.0 * std::numbers::pi / segments;
    const auto at = [r](const Vec3& p, double a) { return Vec3{p.x + std::cos(a) * r, p.y, p.z + std::sin(a) * r}; };
    for (int v = 0; v < segments; ++v) {
        const double a0 = v * step, a1 = (v + 1) * step;
        quads.push_back({at(top, a0), at(top, a1), at(bottom, a1), at(bottom, a0)});
    }
    return quads;
}

PlanTextureSize PlanTextureFor(int w, int h, int maxTexture) {
    PlanTextureSize t;
    if (w <= 0 || h <= 0) return t;
    const int largest = std::max(w, h);
    int cap = 1;
    const int limit = std::min(maxTexture > 0 ? maxTexture : PlanTextureCap, PlanTextureCap);
    while (cap * 2 <= limit) cap *= 2;
    int side = 1;
    while (side < largest && side < cap) side *= 2;
    t.side = side;
    if (largest <= side) {
        t.width = w;
        t.height = h;
    } else {
        // A 3000 x 1500 picture with a limit of 2048 becomes 2048 x 1024, giving u = 1 and v =
        // 0.5.
        const double f = static_cast<double>(side) / largest;
        t.width = std::max(1, static_cast<int>(std::lround(w * f)));
        t.height = std::max(1, static_cast<int>(std::lround(h * f)));
    }
    t.u = static_cast<double>(t.width) / side;
    t.v = static_cast<double>(t.height) / side;
    return t;
}

} // namespace qv
