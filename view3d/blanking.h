#pragma once

// Blanking of model cells the survey cannot resolve: by a user polygon in plan view, by the depth
// the data reach under each cell column (survey contour), or by two cut angles from the four side
// edges. The result is a cell mask [first cell index][second cell index][layer], true = blanked.

#include "core/arrays.h"

#include <array>
#include <vector>

namespace qv {

/// A datum's plotting position and pseudo-depth (NoValue when not computed).
struct DataPlotPoint {
    double x = 0.0;
    double y = 0.0;
    double pseudoDepth = 0.0;
};

/// Plan cells of the node grid's top surface that lie inside a closed polygon: a cell is inside
/// when at least 5 of its 9 inner sample points are. A polygon of fewer than 3 points leaves
/// `inside` as it was.
void MarkCellsInside(const arofcomplexM& polygon, const arararoffloat3dM& nodes, ararofboolM& inside);

/// Surface elevation at p inside a cell column from its corners, weighted by closeness.
double QuadTopAtPoint(const complex& p, const std::array<complex, 4>& corners, const std::array<double, 4>& z);

/// Gap fill along a direction through the column grid G (values per cell column, < -1e20 = none):
/// linear interpolation between the largest values found on both sides of (a, b), else G[a][b].
double FillAlongLine(const ararofdoubleM& G, const arararoffloat3dM& nodes, int a, int b, int da, int db);

/// Which rule computes the mask, in order of precedence.
struct BlankingRules {
    bool userPolygonOn = false;   ///< "User polygon" checked (used only with a non-empty polygon)
    arofcomplexM userPolygon;
    bool surveyContourOn = false; ///< "Survey contour" checked
    double cutAngleX = 0.0;       ///< degrees
    double cutAngleY = 0.0;       ///< degrees
};

/// The survey-contour rule: blanks, per cell column, every layer whose centre lies deeper than the
/// data reach there (after gap filling); columns no datum reaches are blanked to the surface.
void SurveyContourBlanking(const arararoffloat3dM& nodes, const std::vector<DataPlotPoint>& data,
                           arararofboolM& cellMask);

/// Recomputes the cell mask for a model of nI x nJ x nL cells whose node grid is `nodes`
/// ((nI+1) x (nJ+1) x (nL+1)). An empty model gives an empty mask.
void UpdatePolygonBlanking(const BlankingRules& rules, const arararoffloat3dM& nodes,
                           const std::vector<DataPlotPoint>& data, arararofboolM& cellMask);

} // namespace qv
