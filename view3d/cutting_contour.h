#pragma once

// Logic of the cutting-contour window: the automatic outline of the electrodes, which the user can
// take as the polygon that cuts the model in plan view.

#include "core/arrays.h"

namespace qv {

/// The outline of the electrodes' triangulation as a closed polygon (first point repeated at the
/// end), running clockwise in an x-right, y-up frame.
/// Electrodes closer than 0.1 to one already taken count once. Fewer than three distinct points,
/// or points on one line, give an empty polygon. With separate groups of electrodes only the
/// outline reached from the first boundary side is built.
arofcomplexM AutoCuttingPolygon(const arofcomplexM& electrodes);

} // namespace qv
