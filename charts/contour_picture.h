#pragma once

// The off-screen contour image of a section chart: filled band polygons and isoline polylines in
// image coordinates of a fixed large size, kept as a display list so that any painter can replay
// it stretched over whatever rectangle the chart shows it in.

#include "charts/color.h"

#include <cstdint>
#include <vector>

namespace qv {

/// A point of the contour image (column, row); row 0 is the smallest y.
struct ImagePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// Shapes of one kind in drawing order: shape k has colour colors[k] and the points
/// points[starts[k] .. starts[k + 1]).
struct ImageShapes {
    std::vector<TColor> colors;
    std::vector<int> bands; ///< the band (fills) or level (lines) index of each shape
    std::vector<std::uint32_t> starts{0};
    std::vector<ImagePoint> points;

    int count() const { return static_cast<int>(colors.size()); }
    void clear() {
        colors.clear();
        bands.clear();
        starts.assign(1, 0);
        points.clear();
    }
    /// Starts a shape; its points are appended to `points` afterwards, then `close()` ends it.
    void begin(TColor color, int band) {
        colors.push_back(color);
        bands.push_back(band);
    }
    void close() { starts.push_back(static_cast<std::uint32_t>(points.size())); }
};

/// The contour image: band fills first, isolines over them.
struct ContourPicture {
    static constexpr int ImageWidth = 1000000;
    static constexpr int ImageHeight = 1000000;
    ImageShapes fills; ///< closed polygons, drawn with brush and pen in the band colour
    ImageShapes lines; ///< open polylines (a closed isoline repeats its start)

    bool empty() const { return fills.count() == 0 && lines.count() == 0; }
    void clear() {
        fills.clear();
        lines.clear();
    }
};

} // namespace qv
