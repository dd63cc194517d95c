#pragma once

// The values behind the 3D view settings window and the opacity editor: histograms of the shown
// parameter over its colour range, isosurface values and slider positions, the half-space value a
// user types, and the edits of the opacity curve. No Qt.

#include "core/model_state.h"
#include "core/view3d_state.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

/// How a value finds its bin in a histogram over (lo, hi).
enum class BinRule {
    Scaled,   ///< round((v - lo) * bins / (hi - lo)), clipped (the settings window, 50 bins)
    Unit,     ///< round((bins - 1) * t), t = (v - lo) / (hi - lo) clipped to 0..1 (the opacity editor)
};

/// Counts of the cells of `model` in `bins` bins over (lo, hi), on natural logarithms when
/// `logarithmic`. A logarithmic range with lo <= 0 counts as linear; a range of zero width puts
/// every cell in bin 0; a cell with no logarithm (v <= 0) goes to bin 0.
arofintM CellHistogram(const arararofdoubleM& model, double lo, double hi, int bins, bool logarithmic, BinRule rule);

/// The isosurface value at `percent` (0..100) of `range`, on the logarithm when `logarithmic`.
double IsoValueAt(double percent, const complex& range, bool logarithmic);

/// `ShowSettings` on the view state: `IsoRange` = the section's colour range, `ValueHistogram` over
/// it (50 bins), `IsoValues` from `IsoPercents`. Nothing else changes.
void PrepareSettingsValues(const ModelState& model, View3DState& view, double colorMin, double colorMax);

/// A typed isosurface value: the shown text t, stored value s = t / unitFactor (rounded to two
/// decimals, as the window reads it back); the slider position when s lies in `range` (inclusive,
/// a bound of 0 not checked), else nothing.
struct IsoEntry {
    double value = 0.0;
    int percent = 0;
};
std::optional<IsoEntry> IsoValueFromText(const std::string& text, double unitFactor, const complex& range,
                                         bool logarithmic);

/// The answer to "Set halfspace": exactly one number (decimal comma accepted), divided by the
/// unit factor. `message` names the bounds when the value lies outside them (inclusive).
struct HalfspaceAnswer {
    bool oneNumber = false;      ///< the answer held exactly one number
    std::optional<double> value; ///< in stored units, within the bounds
    std::string message;         ///< why a number was refused
};
HalfspaceAnswer ReadHalfspaceValue(const std::string& text, double unitFactor, const complex& bounds);

/// The histogram line over the colour strip of the settings window: point i at x = start + (end -
/// start)(i + 0.5) / N and y = (bottom - 2) - (count - cmin) * (bottom / 2) / (cmax - cmin); equal
/// counts give a level line a quarter of the height above the bottom. Empty below 12 counts.
struct PixelPoint {
    int x = 0, y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
std::vector<PixelPoint> HistogramPolyline(const arofintM& counts, int start, int end, int bottom);

/// The opacity editor's points: twenty values evenly spaced over (lo, hi) on the shown axis
/// (logarithmic: between ln lo and ln hi) and the count of cells near each.
struct OpacityPoints {
    arofdoubleM values;
    arofintM counts;
};
OpacityPoints OpacityEditorPoints(const arararofdoubleM& model, double lo, double hi, bool logarithmic);

/// Every point of the curve at opacity y (clipped to 0..100).
void FlattenOpacity(arofcomplexM& curve, double y);
/// Point `index` dragged to y (clipped to 0..100); with Ctrl the points on the near side of the
/// dragged one take y too (left of it in the first half, right of it in the second).
void DragOpacityPoint(arofcomplexM& curve, int index, double y, bool ctrl);

} // namespace qv
