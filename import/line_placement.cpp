/*
 * Turns the converter's text fields into a placement and maps 2-D distances to plan points with
 * it. ReadLinePlacement checks the fields, applies angle and rounding, then picks the mode; place
 * later reads only the stored result. It must succeed before place is used in Straight mode,
 * because a default LinePlacement has equal line1 and line2 and would divide by zero.
 */
#include "import/line_placement.h"

#include "core/number_text.h"
#include "import/line_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

double field(const std::string& text) { return TextToFloatChecked(text, true, 0.0, 0.0); }

std::string trackText(double v) { return FloatToTextDigits(v, 1, 1); }

} // namespace

// The size test comes first because it also guards the indexing. Comparison is by text, so a field
// retyped with the same value in another spelling no longer follows the track.
bool FieldsFollowTrack(const LinePlacementDialog& d) {
    const arofdoubleM& g = d.track;
    const std::size_t n = g.size();
    return n >= 5 && d.x1 == trackText(g[0]) && d.y1 == trackText(g[1]) && d.x2 == trackText(g[n - 2]) &&
           d.y2 == trackText(g[n - 1]);
}

complex LinePlacement::place(double d, double y) const {
    switch (mode) {
    case Mode::KeepAsIs:
        return {d, y};
    case Mode::Track: {
        complex p{d, y};
        const double t = trackEnd == trackBegin ? 0.0 : (d - trackBegin) / (trackEnd - trackBegin);
        // With track distances 10 to 110, d = 60 gives t = 0.5 and d = 130 is cut from 1.2 to 1.
        // Without the cut, p would keep the unplaced (d, y).
        PolylinePointAtFraction(track, p, std::min(t, 1.0));
        return p;
    }
    case Mode::Straight:
        break;
    }
    // Not clamped: with line1 = 0 and line2 = 100, d = 120 gives f = 1.2, a point beyond the end.
    const double f = (d - line1) / (line2 - line1);
    return {start.re + (end.re - start.re) * f, start.im + (end.im - start.im) * f};
}

// Works on a local copy, so `out` stays untouched whenever false is returned.
bool ReadLinePlacement(const LinePlacementDialog& d, LinePlacement& out, std::string& reason) {
    LinePlacement p;
    if (d.keepAsIs) {
        p.mode = LinePlacement::Mode::KeepAsIs;
        out = p;
        return true;
    }
    static const char* const names[] = {"Line1", "Line2", "X1", "Y1", "X2", "Y2"};
    const std::string* texts[] = {&d.line1, &d.line2, &d.x1, &d.y1, &d.x2, &d.y2};
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = field(*texts[i]);
        if (isNoValue(v[i])) {
            reason = std::string(names[i]) + " is not a number";
            return false;
        }
    }
    p.line1 = v[0];
    p.line2 = v[1];
    p.start = {v[2], v[3]};
    p.end = {v[4], v[5]};
    if (p.line1 == p.line2) {
        reason = "Line1 equals Line2: the line has no length in 2D";
        return false;
    }
    if (d.useAngle) {
        // An angle that does not read once left the end at X2, Y2 without a word, so the line went
        // where the user had asked it not to.
        const double a = field(d.angle);
        // Written as a negated <= so that NaN is refused too.
        if (isNoValue(a) || !(std::fabs(a) <= 360.0)) {
            reason = "\"A=\" takes a direction in degrees from -360 to 360; \"" + d.angle + "\" is not one";
            return false;
        }
        // The length is signed: Line2 below Line1 runs the line against the angle.
        p.end = LineEndFromAngle(p.start, p.line2 - p.line1, a);
        const double step = TextToFloatChecked(d.roundUp, true, 0.5, 1000.0);
        if (d.hasAnchor && d.lineNumber > 0 && !isNoValue(step)) {
            p.start = SnapLineStart(p.start, p.end, d.anchor, a, step);
            // Snapping needed the provisional end for its line; the end is now recomputed so the
            // length stays Line2 - Line1.
            p.end = LineEndFromAngle(p.start, p.line2 - p.line1, a);
        }
    }
    if (FieldsFollowTrack(d)) {
        p.mode = LinePlacement::Mode::Track;
        p.track = DoublesToComplexes(d.track);
        p.trackBegin = d.xRange.re;
        p.trackEnd = d.xRange.im;
    }
    out = p;
    return true;
}

} // namespace qv
