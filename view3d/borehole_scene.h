#pragma once

// Where boreholes and the plan picture stand in the 3D scene: the axis of a hole, the value scale
// a log shares with its group, the points of a log curve beside the hole, the texture rows of a
// column's layers, the corners of the tube a column is drawn on, and the texture size of a plan
// picture. Model coordinates in, model or screen coordinates out; no Qt and no OpenGL.

#include "core/project_settings.h"
#include "view3d/scene_helpers.h"

#include <array>
#include <cstddef>
#include <vector>

namespace qv {

/// The axis of a borehole in model coordinates (depth grows with z).
struct BoreholeAxis {
    Vec3 top;
    Vec3 bottom;
};

/// Top (X, Y, collar height + first depth) and bottom, L = |first - last depth| further along the
/// hole: x - sin(a1) L, y - sin(a2) L, z + cos(a1) cos(a2) L (a1 tilts towards -x, a2 towards -y,
/// degrees). An empty curve gives top = bottom at the collar.
BoreholeAxis HoleAxis(const carotagedata& c);

/// The value scale of borehole i: its own limits, widened to the limits of every other borehole of
/// the same group (data index) and kind while its shared-scale flag (norming) is 0 or 1.
complex SharedHoleScale(const std::vector<carotagedata>& list, std::size_t i);

/// The points of a log curve in model coordinates: every sample of the shown copy placed along the
/// axis by its depth and shifted along x by ((v - lo) / (hi - lo) - 0.5) * width, so the middle of
/// the scale lies on the axis and its ends width / 2 to either side. A scale of zero width keeps the
/// log on the axis; a curve of zero depth span (or fewer than two samples) gives no points.
std::vector<Vec3> LogPoints3D(const carotagedata& c, complex scale, double width);

/// One layer of a column as a band of texture rows [top, bottom] of a `side`-row texture.
struct LayerRows {
    std::size_t layer = 0; ///< the layer's index: curve points 2 layer and 2 layer + 1
    int top = 0;
    int bottom = 0;
};

/// The bands of the layers of a column in the display layout (consecutive curve points are a
/// layer's top and bottom): row round(side (d - first) / (last - first)) of each end. Layers of
/// zero thickness are left out; a column of zero depth span has no bands.
std::vector<LayerRows> ColumnLayerRows(const carotagedata& c, int side);

/// Number of faces of the tube a column is drawn on.
inline constexpr int TubeSegmentCount = 15;

/// The quadrilaterals of a tube of radius r (screen pixels) between the screen points top and
/// bottom: segment v spans angles 2 pi v / n and 2 pi (v + 1) / n, a corner at angle a is shifted by
/// r cos a along screen x and by r sin a along screen z; corners (top a_v, top a_v+1, bottom a_v+1,
/// bottom a_v).
std::vector<std::array<Vec3, 4>> TubeCorners(const Vec3& top, const Vec3& bottom, double r,
                                             int segments = TubeSegmentCount);

/// Largest texture side the plan picture uses whatever the driver allows.
inline constexpr int PlanTextureCap = 4096;

/// How a plan picture of w x h pixels becomes a square power-of-two texture: the picture, scaled to
/// `width` x `height` (itself unless it exceeds the texture), sits at the top left of a `side` x
/// `side` texture whose corner coordinates run up to (u, v).
struct PlanTextureSize {
    int side = 0;
    int width = 0;
    int height = 0;
    double u = 0.0;
    double v = 0.0;
};

/// side = 2^ceil(log2(max(w, h))), capped at the largest power of two not above min(maxTexture,
/// PlanTextureCap); a picture that does not fit is scaled down keeping its aspect. A picture
/// without pixels gives side 0.
PlanTextureSize PlanTextureFor(int w, int h, int maxTexture);

} // namespace qv
