#pragma once

// Analysis of the electrode layout before the XY node grid is built: the two basic directions of
// the mesh (from how sharply the electrodes bunch when projected across trial directions), the
// electrode positions in the frame of those directions, whether the survey is a single line, and
// the division counts along both mesh axes.

#include "core/arrays.h"
#include "core/mesh_state.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

struct MeshSettings;

/// Fills `DirectionTable` (1810 entries, entry k = (sin k/10 deg, cos k/10 deg), entries 900 and
/// 1800 exactly (1, 0) and (0, -1)) when it holds fewer than 11 entries.
void BuildDirectionTable(MeshState& mesh);

/// Wraps a tenth-degree angle once: +1800 below 0, -1800 above 1800.
std::int32_t wrapTenths(std::int32_t angle);

/// True when one wrap brings the mesh axis angles (tenths) into the frame's range:
/// wrapTenths(angle1 + 900) and wrapTenths(angle2) both in 0..1800.
bool meshAnglesInRange(std::int32_t angle1, std::int32_t angle2);

/// The frame indices wrapTenths(angle1 + 900) and wrapTenths(angle2) of the two mesh axis angles.
/// Refuses (MeshError) angles that one wrap does not bring into 0..1800 and axes less than a degree
/// apart: parallel axes leave no frame to place nodes in.
std::array<std::int32_t, 2> meshFrameIndices(std::int32_t angle1, std::int32_t angle2);

/// `Tmshfrm.AnalyseSurveyDirections`. Reads the electrodes' x, y of `MeshElectrodes` and writes
/// their u, v; reads the window controls and writes `MeshType` (single line) and, on a fresh
/// borehole survey, `ZStartHeight`. On return `angle1`, `angle2` hold the axis angles (tenths, 0..1800),
/// `countU`, `countV` the division counts (at least 1) and `oneLine` whether the survey is a single
/// line (an incoming true stays unless the automatic count search decides). Refuses (MeshError) a
/// survey without electrodes and own angles (`OwnAxisAngles`) that are not numbers or do not reach
/// 0..1800 tenths after one wrap.
void AnalyseSurveyDirections(MeshState& mesh, MeshSettings& settings, bool fresh, std::int32_t& angle1,
                             std::int32_t& angle2, std::int32_t& countU, std::int32_t& countV, bool& oneLine);

/// Quality of a node grid with `nU` x `nV` divisions for electrodes at frame positions `uv`
/// (`CountScore`): for mesh type "General" a penalty (smaller is better), else C / S (larger is
/// better, +infinity when every node holds exactly one electrode). `occupancy` is left holding the
/// (nU + 1) x (nV + 1) grid, `spU`, `spV` the grid spacings. Precondition: nU, nV >= 1.
double CountScore(const arofcomplexM& uv, double uMin, double uMax, double vMin, double vMax, std::int32_t nU,
                  std::int32_t nV, bool general, ararofdoubleM& occupancy, double& spU, double& spV);

/// CountScore of many division pairs on one set of positions, for the mesh types other than
/// "General": the same value bit for bit, in O(n) per pair instead of O(n + nU nV). Positions
/// sorted once by v and bucketed by their node row per nU come out in the grid's row-major order,
/// so only occupied nodes are visited; the empty ones between them add w one at a time in the
/// original sum, which `addRepeatedly` reproduces exactly binade by binade.
class CountScan {
public:
    /// `uv` is borrowed and must outlive the scan; its positions must be finite.
    CountScan(const arofcomplexM& uv, double uMin, double uMax, double vMin, double vMax);
    /// CountScore(uv, uMin, uMax, vMin, vMax, nU, nV, false, ...). Precondition: nU, nV >= 1.
    double score(std::int32_t nU, std::int32_t nV);
    /// `score`(nU, nV) where that may exceed `best`; otherwise some value not above `best`, found
    /// from the node counts alone without summing the crowding term by term.
    double scoreAbove(std::int32_t nU, std::int32_t nV, double best);

    /// The result of adding `w` (> 0) to `s` (>= 0) `count` times one after the other in double
    /// arithmetic (round to nearest even), in O(binades crossed) instead of O(count).
    static double addRepeatedly(double s, double w, std::uint64_t count);

private:
    void bucketRows(std::int32_t nU);
    /// Calls f(node, c) for every occupied node of the (nU, nV) grid in row-major order, c its
    /// number of electrodes.
    template <class F>
    void forEachOccupied(std::int32_t nU, std::int32_t nV, F&& f);
    /// The node column of every electrode for `nV` divisions, kept for the next rows.
    const std::vector<std::int32_t>& columnsFor(std::int32_t nV);

    const arofcomplexM& uv_; ///< borrowed
    double uMin_, uMax_, vMin_, vMax_;
    std::vector<std::int32_t> byV_;     ///< electrode indices in ascending v
    std::int32_t rowsFor_ = -1;         ///< nU of `order_` and `row_`
    std::vector<std::int32_t> order_;   ///< electrodes by node row, ascending v within a row
    std::vector<std::int32_t> row_;     ///< node row of order_[k]
    std::vector<std::int32_t> rowOf_;   ///< node row per electrode (scratch)
    std::vector<std::int32_t> start_;   ///< first position of each row in order_ (scratch)
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> columns_; ///< per nV
};

} // namespace qv
