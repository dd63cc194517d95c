/*
 * Turns the input and the data behind the model view's cutting angles, water layer and cell group
 * borders into plain values that a window can show or draw. An angle typed by the user passes
 * ReadCutAngle, which checks its range, before SetCutAngle stores it unchecked. The water and
 * border functions compute their result from their arguments alone.
 */
#include "app/model_display.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>

namespace qv {

std::string CutAnglePrompt() { return "0.." + CutAngleText(MaxCutAngle); }

std::optional<double> ReadCutAngle(std::string_view text) {
    // The routine leaves a bound of 0 unchecked: the lower bound is checked here.
    const double angle = TextToFloatChecked(text, true, 0.0, MaxCutAngle);
    // NoValue is the reader's sign for a refused text, so it has to be ruled out before the number
    // is used.
    if (angle == NoValue || angle < 0.0) return std::nullopt;
    return angle + 0.0; // "-0" is the angle 0
}

std::string CutAngleText(double angle) { return FloatToTextDigits(angle, 0, 1); }

std::string CutAngleCaption(CutAxis axis, double angle) {
    return std::string(axis == CutAxis::X ? "Cut angle X " : "Cut angle Y ") + CutAngleText(angle);
}

void SetCutAngle(CutAxis axis, double angle, View3DState& view, ProjectSettings& project) {
    if (axis == CutAxis::X) {
        project.UserPolygonChecked = false;
        project.SurveyContourChecked = false;
        view.CutAngleX = angle;
    } else {
        view.CutAngleY = angle;
    }
}

std::vector<complex> WaterPolygon(const arofdoubleM& topX, const arofdoubleM& topZ, const arofdoubleM& waterParams,
                                  int planeDir) {
    std::vector<complex> polygon;
    // Uses only the nodes that have both coordinates, should the two lists differ in length.
    const std::size_t n = std::min(topX.size(), topZ.size());
    if (planeDir == 2 || waterParams.size() < 3 || n == 0) return polygon;
    const double level = waterParams[0];
    polygon.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) polygon.push_back({topX[i], topZ[i]});
    // Where the edge lies above the water level the way back runs along the edge itself and
    // encloses nothing. With depths 0 and 5 and level 3 the way back has the depths 3 and 0.
    for (std::size_t i = n; i-- > 0;) polygon.push_back({topX[i], std::min(level, topZ[i])});
    return polygon;
}

IntRect WaterClipRect(const IntRect& image, const IntRect& plot) {
    return {std::max(image.left, plot.left + 1), plot.top + 1, std::min(image.right, plot.right),
            std::min(image.bottom, plot.bottom)};
}

std::vector<NodeEdge> GroupBorderEdges(const ararofintM& groups) {
    std::vector<NodeEdge> edges;
    const int columns = static_cast<int>(groups.size());
    for (int i = 0; i < columns; ++i) {
        const arofintM& column = groups[static_cast<std::size_t>(i)];
        const int rows = static_cast<int>(column.size());
        // Each cell looks only at its right and lower neighbours, which is why no border comes
        // twice. For the columns {1, 1} and {1, 2} the edges are (1, 1)-(1, 2) and (2, 1)-(1, 1).
        for (int j = 0; j < rows; ++j) {
            const std::int32_t g = column[static_cast<std::size_t>(j)];
            if (i + 1 < columns) {
                const arofintM& next = groups[static_cast<std::size_t>(i + 1)];
                // Columns may differ in length; a cell without a neighbour in the next column gets
                // no border there.
                if (static_cast<std::size_t>(j) < next.size() && next[static_cast<std::size_t>(j)] != g)
                    edges.push_back({i + 1, j, i + 1, j + 1});
            }
            if (j + 1 < rows && column[static_cast<std::size_t>(j + 1)] != g) edges.push_back({i + 1, j + 1, i, j + 1});
        }
    }
    return edges;
}

} // namespace qv
