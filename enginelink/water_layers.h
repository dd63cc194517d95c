#pragma once

// The two reshapings of the arrays an engine job carries, and their inverses for the arrays that
// come back: water cells and node levels on top for an underwater survey, and the widening of the
// inner model to every cell of the padded mesh for a whole-model inversion.
//
// Cell arrays are [i][j][k] with k = 0 the top layer; the boundary mask is [level][i][j].

#include "core/arrays.h"
#include "core/model_state.h"
#include "core/view3d_state.h"

#include <cstdint>

namespace qv {

/// The underwater settings as the water steps read them. Not underwater: e = 0 and every step
/// returns its argument.
struct WaterSetup {
    bool underwater = false;
    int e = 0;                  ///< water sublayers (rounded WaterParams[2])
    double level = 0.0;         ///< z of the water surface (WaterParams[0], z growing downward)
    double resistivity = 0.0;   ///< w (WaterParams[1])
    bool invert = false;        ///< "Invert": the water resistivity is a free parameter
    bool iterativeSolver = false; ///< job item A3
};

/// Reads WaterParams: underwater with at least three entries. The values must have passed
/// CheckWaterParams.
WaterSetup MakeWaterSetup(const arofdoubleM& waterParams, bool invert, bool iterativeSolver);

/// Every node column gains e levels on top: with m the z of the column's top node and h the water
/// level (h = m, or m - 0.01 with the iterative solver, when m <= h), level k < e lies at
/// h + |h - m| k / e, the last one no higher than z0 - |z1 - z2| (z0..z2 the column's first three
/// z before the insertion); new nodes take x, y of the top node, w 0 and node number 0.
arararoffloat3dM WaterLayerNodes(const arararoffloat3dM& nodes, const WaterSetup& water);
/// Water cells on top: w in the resistivity model (p = 0), 0 in the chargeability model.
arararofdoubleM WaterLayerModel(const arararofdoubleM& model, int p, const WaterSetup& water);
/// Water cells on top: resistivity (w/3, 3w) with "Invert", else (w, w); chargeability (0, 0).
arararofcomplexM WaterLayerLimits(const arararofcomplexM& limits, int p, const WaterSetup& water);
/// Water cells on top with group -1, or with "Invert" and p = 0 the largest group present.
arararofintM WaterLayerGroups(const arararofintM& groups, int p, const WaterSetup& water);
/// e empty levels on top of the boundary mask.
arararofboolM WaterLayerMask(const arararofboolM& mask, const WaterSetup& water);
/// The inverse of WaterLayerModel for a model read back: the top e cells of every column are
/// dropped. A model whose columns are not deeper than e is returned empty.
arararofdoubleM StripWaterLayers(const arararofdoubleM& model, const WaterSetup& water);

/// Padding of the whole mesh around the inner model: P cells on each side along i and j, Q below.
struct WholeModelPadding {
    std::int32_t P = 0;
    std::int32_t Q = 0;
};

/// `TripMainForm.ExpandToWholeModel`: P = round((node columns along i - 1 - inner cells along i) / 2)
/// (halves to even), Q = (node levels - 1) - inner layers; widens the resistivity model and
/// limits, the chargeability model and limits when that model is not empty, every non-empty
/// level of `boundaryMask` (along i and j) and `layerGrouping` (added layers copy the sizes of
/// the layer above with its layer group + 1). Whole cell (i, j, k) takes inner cell
/// (clamp(i - P), clamp(j - P), min(k, nk - 1)). Needs a non-empty resistivity model and mesh.
WholeModelPadding ExpandToWholeModel(const arararoffloat3dM& extendedMeshNodes, ModelState& model,
                                     arararofboolM& boundaryMask, apoint3& layerGrouping);

/// `TripMainForm.ShrinkFromWholeModel`: inner cell (i, j, k) := whole cell (i + P, j + P, k) for the
/// same arrays; `layerGrouping` is cut back to the inner layer count.
void ShrinkFromWholeModel(const WholeModelPadding& padding, ModelState& model, arararofboolM& boundaryMask,
                          apoint3& layerGrouping);

/// Narrows one whole-mesh model read back (`TripMainForm.ResponseModelToArray` of a whole-model
/// job). Empty when the model is too small for the padding.
arararofdoubleM ShrinkModelFromWhole(const arararofdoubleM& whole, const WholeModelPadding& padding);

} // namespace qv
