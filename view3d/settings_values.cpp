/*
 * Converts between model values, percentages, histogram counts and pixels for the settings window
 * and the opacity editor. PrepareSettingsValues fills the view state from a colour range by way of
 * CellHistogram and IsoValueAt, IsoValueFromText goes from typed text back to a percentage, and
 * OpacityEditorPoints pairs sample values with counts. The curve functions edit the caller's curve
 * in place, and nothing is stored here between calls.
 */
#include "view3d/settings_values.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

arofintM CellHistogram(const arararofdoubleM& model, double lo, double hi, int bins, bool logarithmic, BinRule rule) {
    arofintM counts(static_cast<std::size_t>(std::max(bins, 1)), 0);
    if (logarithmic && !(lo > 0.0 && hi > 0.0)) logarithmic = false;
    if (logarithmic) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    const double width = hi - lo;
    const int last = static_cast<int>(counts.size()) - 1;
    for (const auto& plane : model)
        for (const auto& column : plane)
            for (double v : column) {
                int bin = 0;
                if (logarithmic && !(v > 0.0)) {
                    bin = 0;
                } else if (width != 0.0 && std::isfinite(width)) {
                    const double x = logarithmic ? std::log(v) : v;
                    double b = 0.0;
                    // With 50 bins over (0, 100), v = 100 scales to 50 and is clipped to bin 49
                    // below. Under Unit with 20 bins the same v gives 19 directly, and the end
                    // bins cover only half a step of the range.
                    if (rule == BinRule::Scaled)
                        b = std::nearbyint((x - lo) * bins / width);
                    else
                        b = std::nearbyint(last * std::clamp((x - lo) / width, 0.0, 1.0));
                    // A NaN cell makes b NaN, which must not reach the integer cast; it is counted
                    // in bin 0, so the counts still add up to the number of cells.
                    bin = std::isfinite(b) ? static_cast<int>(std::clamp(b, 0.0, static_cast<double>(last))) : 0;
                }
                ++counts[static_cast<std::size_t>(bin)];
            }
    return counts;
}

double IsoValueAt(double percent, const complex& range, bool logarithmic) {
    // Halfway through (1, 100) this gives 10, the linear formula 50.5.
    if (logarithmic && range.re > 0.0 && range.im > 0.0)
        return std::exp(std::log(range.re) + std::log(range.im / range.re) * percent / 100.0);
    return range.re + (range.im - range.re) * percent / 100.0;
}

void PrepareSettingsValues(const ModelState& model, View3DState& view, double colorMin, double colorMax) {
    // Any CurParam other than 1 falls back to parameter 0, unlike ColouringOf, which then returns
    // no cells.
    const int p = model.CurParam == 1 ? 1 : 0;
    const bool log = model.ParamIsLog[p] != 0;
    // IsoRange is set first because the isosurface values below are computed from it.
    view.IsoRange = complex{colorMin, colorMax};
    view.ValueHistogram = CellHistogram(model.ParamModel[p], colorMin, colorMax, 50, log, BinRule::Scaled);
    for (int n = 0; n < 3; ++n) view.IsoValues[n] = IsoValueAt(view.IsoPercents[n], view.IsoRange, log);
}

std::optional<IsoEntry> IsoValueFromText(const std::string& text, double unitFactor, const complex& range,
                                         bool logarithmic) {
    const double shown = TextToFloatChecked(text, true, 0.0, 0.0);
    if (shown == 123456789.0 || !std::isfinite(shown) || unitFactor == 0.0) return std::nullopt;
    // The division result goes through text and back so that the stored value carries the same
    // rounding as the displayed one.
    const double s = TextToFloatChecked(FloatToTextDigits2(shown / unitFactor, 2, 0), true, 0.0, 0.0);
    if (s == 123456789.0) return std::nullopt;
    if ((range.re != 0.0 && s < range.re) || (range.im != 0.0 && s > range.im)) return std::nullopt;
    IsoEntry e;
    e.value = s;
    double t = 0.0;
    // In range (1, 100) s = 10 gives 50 here, but 9 on the linear branch.
    if (logarithmic && range.re > 0.0 && range.im > range.re && s > 0.0)
        t = 100.0 * std::log(s / range.re) / std::log(range.im / range.re);
    else if (range.im != range.re)
        t = 100.0 * (s - range.re) / (range.im - range.re);
    // Clamping matters where a bound of 0 went unchecked: s = -5 in range (0, 10) gives t = -50
    // and percent 0.
    e.percent = static_cast<int>(std::nearbyint(std::clamp(t, 0.0, 100.0)));
    return e;
}

HalfspaceAnswer ReadHalfspaceValue(const std::string& text, double unitFactor, const complex& bounds) {
    HalfspaceAnswer a;
    const arofdoubleM numbers = ParseDoubles(text);
    if (numbers.size() != 1 || !std::isfinite(numbers[0]) || unitFactor == 0.0) return a;
    // Set before the bounds test, so a caller can tell an unreadable answer (false, no message)
    // from a number that was refused (true, with a message).
    a.oneNumber = true;
    const double s = numbers[0] / unitFactor;
    if (s >= bounds.re && s <= bounds.im) {
        a.value = s;
        return a;
    }
    // The bounds are multiplied back by the factor so that the message uses the units the user
    // typed.
    a.message = "The value must lie between " + FloatToTextDigits(bounds.re * unitFactor, 1, 1) + " and " +
                FloatToTextDigits(bounds.im * unitFactor, 1, 1) + ".";
    return a;
}

std::vector<PixelPoint> HistogramPolyline(const arofintM& counts, int start, int end, int bottom) {
    std::vector<PixelPoint> out;
    const int n = static_cast<int>(counts.size());
    if (n < 12) return out;
    const auto [lo, hi] = std::minmax_element(counts.begin(), counts.end());
    const double cmin = *lo, cmax = *hi;
    for (int i = 0; i < n; ++i) {
        const double x = start + (end - start) * (i + 0.5) / n;
        // For bottom = 100 the largest count lands at y = 48, the smallest at 98, and equal counts
        // at 73; the test also avoids dividing by zero.
        const double rise = cmax > cmin ? (counts[i] - cmin) * (bottom / 2.0) / (cmax - cmin) : bottom / 4.0;
        out.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround((bottom - 2) - rise))});
    }
    return out;
}

OpacityPoints OpacityEditorPoints(const arararofdoubleM& model, double lo, double hi, bool logarithmic) {
    OpacityPoints out;
    // The same fallback as in CellHistogram, repeated so that values and counts share one axis.
    if (logarithmic && !(lo > 0.0 && hi > 0.0)) logarithmic = false;
    // Unit rounds 19 * t, which centres bin k on value k below: over (0, 19) a cell of 7.4 counts
    // for the value 7.
    out.counts = CellHistogram(model, lo, hi, 20, logarithmic, BinRule::Unit);
    const double a = logarithmic ? std::log(lo) : lo, b = logarithmic ? std::log(hi) : hi;
    for (int k = 0; k < 20; ++k) {
        const double v = a + (b - a) * k / 19.0;
        out.values.push_back(logarithmic ? std::exp(v) : v);
    }
    return out;
}

void FlattenOpacity(arofcomplexM& curve, double y) {
    y = std::clamp(y, 0.0, 100.0);
    for (complex& point : curve) point.im = y;
}

void DragOpacityPoint(arofcomplexM& curve, int index, double y, bool ctrl) {
    const int n = static_cast<int>(curve.size());
    if (index < 0 || index >= n) return;
    y = std::clamp(y, 0.0, 100.0);
    curve[index].im = y;
    if (!ctrl) return;
    // With 20 points, indices 0 to 9 spread to the left and 10 to 19 to the right; with an odd
    // number the middle point belongs to the left half.
    if (index <= (n - 1) / 2)
        for (int k = 0; k < index; ++k) curve[k].im = y;
    else
        for (int k = index + 1; k < n; ++k) curve[k].im = y;
}

} // namespace qv
