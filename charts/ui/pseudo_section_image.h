#pragma once

// A scattered point set shown as a contoured picture behind a chart: the points go through the
// hidden shared section (points closer than 0.001 to an earlier one dropped), are contoured
// there, and the picture is stretched over the bounds of all the points on the target chart.

#include "charts/triangulation.h"

#include <functional>

class QCPAxis;

namespace qv {

class ChartImageItem;
class ChartPointSeries;
struct ContourPicture;
class PseudoSectionData;
class TPseudoSection2d;

/// `ShowPseudoSectionImage`: the picture of `points` (x, y, value) behind `target` in its
/// background tool. `prepare`, when set, is called on the shared section after its points are
/// filled and before it is contoured (palette, levels). Returns false when the points cannot be
/// contoured (fewer than three distinct ones); the tool then shows nothing.
bool ShowPseudoSectionImage(TPseudoSection2d& target, const ar3d& points,
                            const std::function<void(PseudoSectionData&)>& prepare = {});
/// The same behind any chart: the picture goes into `image`, shown by `tool` over the two points
/// of `host` (both on the axes `xAxis`, `yAxis`); the tool's visibility is left to the caller.
bool ShowPseudoSectionImage(QCPAxis* xAxis, QCPAxis* yAxis, ChartImageItem& tool, ChartPointSeries& host,
                            ContourPicture& image, const ar3d& points,
                            const std::function<void(PseudoSectionData&)>& prepare = {});

} // namespace qv
