#pragma once

// Vertical levels of the structured mesh and the depth of every node. All depths are values of
// the mesh's vertical axis, which grows downward; a level value is a thickness below the local
// surface.

#include "core/arrays.h"
#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <cstdint>
#include <string>

namespace qv {

/// The most levels a Z mesh may have; longer lists are refused before they are made.
inline constexpr std::int32_t MaxZLevelCount = 1000;
/// The deepest level a mesh takes (m): far beyond any survey, and small enough that the padding
/// and the node depths below it stay finite.
inline constexpr double MaxLevelDepth = 1e7;

/// Surface level list of `rows` rows: z0 = 0, z1 = startHeight, zk = z(k-1) + increment*|z(k-1) - z(k-2)|,
/// so every layer is `increment` times as thick as the one above it. Returns rows + 1 values
/// (just {0} for rows <= 0).
arofdoubleM surfaceZLevels(std::int32_t rows, double startHeight, double increment);

/// Total length of `count` padding cells: c0 = firstCell, ck = c(k-1) * min(growth^k, 1.6),
/// result c1 + ... + c(count). The factor grows with k until the cap, so this is not a plain
/// geometric series.
double PaddingExtent(std::int32_t count, double growth, double firstCell);

/// The depth the Z padding reaches for: three times `PaddingBase` (four with the "Double" extended
/// mesh), as far as the side padding reaches.
double ZPaddingTarget(const MeshState& mesh);

/// The trial grid of the padding searches: growths 1.05..1.25 (outer) and first cells 1.1..1.8
/// times `base` (inner), 31 steps each; a trial is acceptable when extent + offset > target, and the
/// acceptable one with the smallest growth * |extent + offset| / target wins (the first of equals)
/// and is written to `cell` and `growth`. Returns false, leaving both alone, when none is acceptable.
bool searchPaddingTrials(double base, std::int32_t count, double offset, double target, double& cell,
                         double& growth);

/// Chooses the first padding cell, the growth and the count so that offset + the padding passes
/// `target`: a 31 x 31 grid of growths 1.05..1.25 and first cells 1.1..1.8 times the entry value
/// of `cell`; the acceptable trial with the smallest growth * |extent + offset| / target wins (first
/// of equals). With no acceptable trial the count grows up to 10; beyond that the fallback is
/// twice the base cell and growth 1.25. The count is finally trimmed to the first cell that passes.
void SearchPaddingParams(double& cell, std::int32_t& count, double& growth, double offset, double target);

/// Borehole levels derived from the burial depths of the buried electrodes.
struct BoreholeLevels {
    double step = 0.0;    ///< `BoreholeZStep`: the regular vertical step of the buried electrodes
    arofdoubleM depths;   ///< `BoreholeDepths`: 0 (the surface) first; empty without buried electrodes
};

/// `BoreholeLevelsFromElectrodes` over the electrode z values of the data (z < 0: buried at |z|).
BoreholeLevels BoreholeLevelsFromElectrodes(const arofdoubleM& electrodeZ);
/// The same over the electrodes of the survey (their `depth`, negative when buried).
BoreholeLevels BoreholeLevelsFromElectrodes(const aelc& electrodes);

/// `Tmshfrm.BoreholeZLevels` on a given level list: with `regularDividing` every interval is cut
/// into round(length / step) equal parts, then with `extraDiv` > 0 every interval into
/// extraDiv + 1 parts. Refuses (MeshError) a zero step, levels that are not numbers, and a result
/// of more than MaxZLevelCount levels, counted before any is made.
arofdoubleM boreholeZLevels(const arofdoubleM& levels, bool regularDividing, double step, std::int32_t extraDiv);

/// Inner node depths [i][j][k] over the surface z of every node (`surface`, down-positive):
/// min(m + zk, e + zk * (1 + c * (m - e) / zn)), m the largest surface value (NoValue ignored),
/// c the topography coefficient. With zn = 0 (a one-level list) the levels follow the surface.
arararofdoubleM innerNodeDepths(const ararofdoubleM& surface, const arofdoubleM& levels, double coeff);

/// Padded node depths: levels 0..n copy `inner`, the levels below follow `paddingLevels`
/// (absolute level values zn+1 .. zn+p) and flatten toward v + zk, v = max(0, deepest inner node).
/// `levels` is the inner level list (zn its last value).
arararofdoubleM paddedNodeDepths(const arararofdoubleM& inner, const arofdoubleM& levels,
                                 const arofdoubleM& paddingLevels);

struct MeshSettings;
class MeshUi;

/// `Tmshfrm.BoreholeZLevels`: the edited borehole list when there is one, else the computed one,
/// divided by "Regular dividing" (`BoreholeRegularDividing`, step `BoreholeZStep`) and "Extra div"
/// (`BoreholeExtraDivisions`).
arofdoubleM BoreholeZLevels(const MeshSettings& settings, const MeshState& mesh);

/// The level list of a build: the borehole levels in borehole mode (`ZSurveyType`), else `rows`
/// surface rows. Refuses (MeshError) a list of fewer than two levels and levels beyond
/// MaxLevelDepth.
arofdoubleM meshLevelList(const MeshSettings& settings, const MeshState& mesh, std::int32_t rows, double startHeight,
                          double increment);

/// `Tmshfrm.BuildZLevels`: sets `TopoCoeff` from `TopoCoefficient` and `ZLevels`, and returns the inner node
/// depths [i][j][k] of `grid` over the surface from `ui.NodeElevations` (no flattening in borehole
/// mode).
arararofdoubleM BuildZLevels(MeshState& mesh, const MeshSettings& settings, MeshUi& ui, const ararofcomplexM& grid,
                             std::int32_t rows, double startHeight, double increment);

/// `Tmshfrm.BuildZPadding`: searches the Z padding below the inner levels (count `paddingCount`
/// and growth `growth` in/out; target 2 x `PaddingBase`, 3 x with the Double extended mesh), sets
/// `ZPaddingCount`, and returns the padded node depths.
arararofdoubleM BuildZPadding(MeshState& mesh, const MeshSettings& settings, const arararofdoubleM& inner,
                              std::int32_t rows, std::int32_t& paddingCount, double startHeight, double increment,
                              double& growth);

/// `Tmshfrm.UpdateMaxDepth`: the deepest level of the levels the controls give, without touching
/// `ZLevels`; in borehole mode `BoreholeDivisions` := the last level index.
struct MaxDepth {
    double depth = 0.0;
    std::string caption; ///< "Z - axis,  Max depth: " and the depth, for the Z group of the mode
};
MaxDepth UpdateMaxDepth(MeshSettings& settings, const MeshState& mesh);

} // namespace qv
