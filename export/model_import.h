#pragma once

// A model from another mesh brought onto the current one: readers turn ".mod2d" sections, a
// ".mod3d" model or a plain point list into points (position in metres, z down-positive, and one
// parameter value), and PlaceImportedModel interpolates the points onto every node and averages
// the nodes into the cells of one parameter. No Qt.

#include "common/types.h"
#include "core/arrays.h"
#include "core/mesh_state.h"
#include "core/model_state.h"
#include "export/model_files.h"

#include <array>
#include <string>
#include <string_view>

namespace qv {

/// `ModelImportPoints`: x, y, z of a point in metres (z down-positive), `w` its value.
using ModelImportPoints = aroffloat3dM;

/// `PointAlongPolyline`: the point at fraction `t` of the length of `polyline` (linear inside the
/// segment that holds it); `p` stays as it was for a t beyond the last segment.
void PointAlongPolyline(const arofcomplexM& polyline, double t, complex& p);

/// How a ".mod2d" section is laid into the plan, as the placement dialog edits it.
struct Mod2dPlacement {
    arofcomplexM polyline;         ///< plan polyline in metres; the dialog edits its first and last point
    bool insertTopography = true;  ///< "Insert topography": the section hangs from the mesh's surface
    bool useAllPoints = false;     ///< "Use all points": nodes outside the model's plan extent are kept
};

/// The placement a ".mod2d" proposes: its "geocoord" polyline, or without one the x axis from
/// (first x_grid, 0) to (last x_grid, 0). Both options at their defaults.
Mod2dPlacement ProposedMod2dPlacement(const ModelFile& file);

/// `ReadMod2d` after the placement: appends one point per node of the section (column i at
/// `PointAlongPolyline` of its x_grid fraction, level j at the imported node depth) with the value
/// of the cells touching it of block `param` (geometric mean when `logAveraged`). With
/// `insertTopography` the column tops are the surface of `extendedNodes` under them; otherwise the
/// file's own tops shifted by its topo_shift. Unless `useAllPoints`, nodes whose plan position lies
/// outside [xmin, xmax] x [ymin, ymax] of `bounds` (the model's extent, bounds inclusive) are left
/// out. Returns the number of points appended.
std::size_t AppendMod2dPoints(const ModelFile& file, int param, const Mod2dPlacement& placement, bool logAveraged,
                              const arararoffloat3dM& extendedNodes, const std::array<double, 6>& bounds,
                              ModelImportPoints& points);

/// A ".mod3d" mesh has the current model's node counts along x, y and z: its cells can be taken
/// over as they stand.
bool Mod3dFitsModel(const ModelFile& file, const ModelState& model);

/// The cells of block `param` of a ".mod3d" in the model's [i][j][k] shape.
arararofdoubleM Mod3dCells(const ModelFile& file, int param);

/// `ReadMod3d`'s point list: emptied, then one point per node of the file's mesh (i, j, k order):
/// the surface node's x and y, the imported node depth, and the mean of the eight touching cells of
/// block `param` (geometric when `logAveraged`).
void Mod3dPoints(const ModelFile& file, int param, bool logAveraged, ModelImportPoints& points);

/// The plain "XYZV" list: every line with at least four numbers (read as `ParseDoubles` reads them)
/// gives a point of its first four; lines with fewer, or with a number that is not finite, are left
/// out. Returns the number of points appended.
std::size_t ReadXyzvPoints(std::string_view text, ModelImportPoints& points);

/// The fewest points the placement interpolates from.
inline constexpr std::size_t MinImportPoints = 4;
/// The fewest points an XYZV list must give before they are placed on the mesh.
inline constexpr std::size_t MinXyzvPoints = 6;

/// What PlaceImportedModel did.
struct PlaceResult {
    bool placed = false;
    std::size_t dropped = 0; ///< points left out: a value <= 0 of a logarithmic parameter, or not finite
    std::string message;     ///< why nothing was placed
};

/// `PlaceImportedModel`: every node of `ModelNodes` takes `InverseDistanceKernel` over the points
/// with the radius r = half the mean plan step along the mesh's first row and first column; every
/// cell of `ParamModel`[p] the mean of its eight corners. With `ParamLogValues`[p] the values are
/// interpolated as ln v and the cell means are geometric; points whose value has no logarithm are
/// left out and counted. With fewer than MinImportPoints points left the model is not touched and
/// the result says "Too few points to interpolate". Nodes are split over `threads` workers (0: one
/// per processor); each node is summed by one worker, so the cells do not depend on the count.
/// The cell limits stay.
PlaceResult PlaceImportedModel(const ModelImportPoints& points, int p, ModelState& model, unsigned threads = 0);

} // namespace qv
