#pragma once

// Topography points of the mesh: the x y z text file (read and written), the consistency check
// that predicts every point's elevation from the others and repairs points that stand out, and
// the node list and answer of an elevation request for the XY grid.

#include "core/mesh_state.h"
#include "core/topography_bound.h"
#include "meshui/inverse_distance_sums.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class LdlSolver;
class StepProgress;

/// At least this many topography points count as topography; with fewer the save, the check, the
/// map's points and the spline use the electrodes.
inline constexpr std::size_t EnoughTopoPoints = 2;

/// Limits of a readable topography line (metres).
inline constexpr double MaxTopoCoordinate = 1e9;
inline constexpr double MaxTopoElevation = 1e6;

/// The points of a topography text file: lines of x y elevation (blanks or tabs between, a decimal
/// comma accepted, further fields ignored where every line of the file holds them) as (x, y,
/// -elevation). Read by the one rule of data rows: a line of another count of fields than most of
/// the file's lines, or whose x, y or elevation is no number or beyond the limits above, is left
/// out and named in `notes` (when given); a line whose first three fields spell no number is a
/// caption; a line with the x and y of a point already read is skipped. False, with the reason in
/// `error` naming the file, when the file cannot be read, is no regular file or larger than
/// MaxTopographyFileBytes, or holds no usable line.
bool ReadTopographyFile(const std::string& path, aroffloat3dM& points, std::string& error,
                        std::vector<std::string>* notes = nullptr);

/// The text of a topography file: one line "x y elevation" per point, each number in the 23-character
/// scientific form. With enough topography the points of `TopoPoints`, otherwise every mesh
/// electrode with a known z.
std::string TopographyFileText(const MeshState& mesh);

/// Writes `TopographyFileText` to `path` (through a temporary file). False, with the reason in
/// `error`, when it cannot be written.
bool SaveTopographyFile(const std::string& path, const MeshState& mesh, std::string& error);

/// The points of the consistency check: (x, y, z) of `TopoPoints` with a known z (with enough
/// topography), else of the mesh electrodes with a known z in the mesh-axis frame; none for a
/// borehole survey.
std::vector<SumPoint> TopographyCheckPoints(const MeshState& mesh);

/// What the consistency check finds: the points that stand out, and the z each of them that gets
/// a prediction from the others would take (both by place in the check's points, ascending).
struct TopographyOutliers {
    std::vector<std::size_t> flagged;
    std::vector<std::pair<std::size_t, double>> fixes;
    std::int32_t count() const { return static_cast<std::int32_t>(flagged.size()); }
};

/// `Tmshfrm.CheckTopographyOutliers` without the question: every point's z is predicted from the
/// others by inverse squared distance (neighbours closer than 0.1 left out); a point more than 6
/// times the mean deviation off its prediction is flagged, and each flagged point's repair is
/// the prediction from the unflagged points. The sums over far points go through series whose
/// error is bounded (InverseDistanceSums); a point whose flag the bound leaves open is summed
/// plainly, so the flags are those of the plain sums. Runs on `pool` (may be null) and hears
/// `progress` (may be null; a Cancel throws StepCancelled).
TopographyOutliers FindTopographyOutliers(const std::vector<SumPoint>& points, LdlSolver* pool = nullptr,
                                          StepProgress* progress = nullptr);

/// The question put when `count` points stand out.
std::string TopographyFixQuestion(std::int32_t count);

/// Writes the repairs of `found` (made on TopographyCheckPoints of this same state) into the
/// points of `mesh`.
void ApplyTopographyFixes(MeshState& mesh, const TopographyOutliers& found);

/// `Tmshfrm.CheckTopographyOutliers`: FindTopographyOutliers on TopographyCheckPoints; when some
/// stand out, `confirm` gets the question and returns true for Yes; then the repairs are applied.
/// Returns the number of points changed.
std::int32_t CheckTopographyOutliers(MeshState& mesh, const std::function<bool(const std::string&)>& confirm,
                                     LdlSolver* pool = nullptr, StepProgress* progress = nullptr);

/// "Remove topography" on the data: no topography points, every electrode and topography vertex at
/// z 0, the spline cache emptied.
void RemoveTopography(MeshState& mesh);

/// The nodes of `grid` in the order an elevation request sends them (i outer, j inner).
arofcomplexM TopographyRequestPoints(const ararofcomplexM& grid);

/// The topography points made of the request points and the elevations that came back for them:
/// (x, y, -elevation) for each point whose elevation is not the no-value marker.
aroffloat3dM TopographyFromElevations(const arofcomplexM& points, const arofdoubleM& elevations);

/// The points the topography map marks: `TopoPoints` with enough topography, else the mesh
/// electrodes with a known z, as (x, y).
arofcomplexM TopographyMapPoints(const MeshState& mesh);

/// The colour of every node value on the topography picture, as a texture coordinate 0..1:
/// (zmax - z) / (zmax - zmin), 0.5 everywhere when the values are all equal. Since z is minus the
/// elevation, the lowest ground is 0 (red), the highest 1 (blue).
ararofdoubleM TopoTextureCoordinates(const ararofdoubleM& values);

/// The picture's colour ramp red -> white -> blue (0x00BBGGRR), `entries` colours.
arofintM TopoColorTable(int entries);

} // namespace qv
