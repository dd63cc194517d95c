/*
 * Turns a scattered point set into a contoured picture and places it behind a chart. The points
 * are loaded into the section returned by SharedImageSection, rebuilt and contoured there, and
 * drawn into the caller's picture, whose corners are then pinned to the data bounds in axis
 * coordinates. The second overload supplies the background objects of a TPseudoSection2d to the
 * first. Because the section is shared, a call overwrites what the previous one left in it.
 */
#include "charts/ui/pseudo_section_image.h"

#include "charts/section_background.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/pseudo_section_2d.h"

#include <algorithm>

namespace qv {

bool ShowPseudoSectionImage(QCPAxis* xAxis, QCPAxis* yAxis, ChartImageItem& tool, ChartPointSeries& host,
                            ContourPicture& image, const ar3d& points,
                            const std::function<void(PseudoSectionData&)>& prepare) {
    PseudoSectionData& shared = TPseudoSection2d::SharedImageSection();
    // Start values far outside ordinary coordinates, so the first point replaces all four.
    double x0 = 1e19, y0 = 1e19, x1 = -1e19, y1 = -1e19;
    for (const dVertex3d& p : points) {
        x0 = std::min(x0, p.X);
        x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y);
        y1 = std::max(y1, p.Y);
    }
    shared.PointCount = 1;
    shared.PointsMoved = false;
    const std::vector<bool> keep = DistinctPoints(points, 0.001);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i]) shared.AddPoint(points[i].X, points[i].Y, points[i].Value, false, "");
    if (prepare) prepare(shared);

    // Emptied before the rebuild, so a failed one leaves nothing of the previous picture. The tool
    // keeps only a pointer to image, which must stay alive while the tool can draw it.
    tool.showBitmap = false;
    tool.bitmap = QImage();
    tool.picture = &image;
    image.clear();
    host.clear();
    const bool drawn = shared.Rebuild(true);
    if (drawn) {
        shared.ComputeLevels();
        shared.UpdateDrawScale();
        shared.DrawContours(image);
        // Stretched over the bounds of every point given, the dropped ones included.
        const double ax0 = axisCoordinate(xAxis, x0), ay0 = axisCoordinate(yAxis, y0);
        const double ax1 = axisCoordinate(xAxis, x1), ay1 = axisCoordinate(yAxis, y1);
        host.addPoint(ax0, ay0);
        host.addPoint(ax1, ay1);
        tool.corner1->setCoords(ax0, ay0);
        tool.corner2->setCoords(ax1, ay1);
    }
    return drawn;
}

bool ShowPseudoSectionImage(TPseudoSection2d& target, const ar3d& points,
                            const std::function<void(PseudoSectionData&)>& prepare) {
    target.EnsureBackgroundTool();
    const bool drawn = ShowPseudoSectionImage(target.xAxis, target.yAxis, *target.BackgroundTool,
                                              *target.BackgroundSeries, target.BackgroundImage, points, prepare);
    // The visibility follows the display mode alone, even when nothing was drawn.
    const int mode = target.data().DisplayMode;
    target.BackgroundTool->setVisible(mode >= 1 && mode <= 3);
    return drawn;
}

} // namespace qv
