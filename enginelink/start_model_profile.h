#pragma once

// The layered start model of the "Start model and constraints" window: statistics of the current
// 3D model per cell layer, a one-dimensional layered model (tops, values, optional lower and upper
// limits) that the user edits, and its sampling onto the model's cell layers, which then go into
// every column of the model as start values and cell limits. No Qt: the window only shows and edits
// this state.

#include "core/arrays.h"
#include "common/no_value.h"
#include "core/model_state.h"

#include <optional>
#include <string>

namespace qv {

/// What "Set 1D model" hands the window.
struct StartModelInputs {
    double MinValue = 0.001;     ///< `StartModelMinValue`, lower bound L of every value and limit
    double MaxValue = 1000000.0; ///< `StartModelMaxValue`, upper bound U
    double MeanValue = 100.0;    ///< `StartModelMeanValue`, replaced by the computed mean
    double LimitSpread = 100.0;  ///< `StartModelLimitSpread`, the "Set limites +/- " value
    bool LogMode = true;         ///< `StartModelLogMode`: geometric means, spread in per cent
    bool UseMean = true;         ///< `StartModelUseMean`: the spread is computed from the statistics
    bool FromModel = true;       ///< `StartModelFromModel`: statistics from `Target`
    arararofdoubleM Target;      ///< `StartModelTarget` [i][j][layer], the model averaged
    arofdoubleM Depths;          ///< `StartModelDepths`, one per node level, first 0, increasing
};

/// Per cell layer of the depth levels (one fewer than levels).
struct DepthLevelStats {
    arofdoubleM Mean, Min, Max, LowerBand, UpperBand;
    std::size_t size() const { return Mean.size(); }
};

/// No limit in a layer of the layered model.
inline constexpr double NoLimit = NoValue;

/// The edited layered model: layer r spans Tops[r] .. Tops[r + 1], the last one is a half-space.
/// A layer has both limits or none (both NoLimit).
struct LayeredModel {
    arofdoubleM Tops{0.0};
    arofdoubleM Values{100.0};
    arofdoubleM Lower{NoLimit};
    arofdoubleM Upper{NoLimit};

    int count() const { return static_cast<int>(Tops.size()); }
    /// Tops[r + 1] - Tops[r]; the last layer has none.
    double thickness(int r) const { return Tops[r + 1] - Tops[r]; }
    bool hasLimits(int r) const { return Lower[r] != NoLimit && Upper[r] != NoLimit; }
};

/// The state of the window: its inputs, the statistics and the layered model.
struct StartModelProfile {
    StartModelInputs in;
    DepthLevelStats stats;
    LayeredModel model;
    /// The spread the window shows (`Edit1`) and whether new layers get limits from it (`CheckBox1`).
    double spread = 100.0;
    std::string spreadText = "100";
    bool limitsOn = false;
};

/// `BuildDepthProfile`: statistics of `in.Target` per cell layer (arithmetic, or geometric in log
/// mode; in log mode cells <= 0 are left out), the default value and spread from them when
/// `in.UseMean`, and a layered model of one layer at the default value, with limits from the spread
/// when `limitsOn`.
StartModelProfile BuildDepthProfile(const StartModelInputs& in, bool limitsOn);

/// Limits of a value from the spread p: value/(1 + p/100) .. value·(1 + p/100) in log mode,
/// value - p .. value + p otherwise, bounded to L..U.
complex SpreadLimits(const StartModelProfile& p, double value, double spread);

// Grid edits: each checks the entry against the rules of its column and returns false, changing
// nothing, when it is refused.
/// Top of layer r >= 1: more than 0.01 below the top above and (not for the last) 0.01 above the one below.
bool SetLayerTop(LayeredModel& m, int r, double top);
/// Thickness of a layer but the last, 0.01..10000; the tops below follow.
bool SetLayerThickness(LayeredModel& m, int r, double thickness);
/// Value within L..U; limits on the wrong side of it move to it.
bool SetLayerValue(const StartModelProfile& p, LayeredModel& m, int r, double value);
/// Lower limit within L..min(value, U); no number clears both limits.
bool SetLayerLower(const StartModelProfile& p, LayeredModel& m, int r, std::optional<double> lower);
/// Upper limit within max(L, value)..U; no number clears both limits.
bool SetLayerUpper(const StartModelProfile& p, LayeredModel& m, int r, std::optional<double> upper);

/// "Number of layers" by one: duplicates layer r below itself (new limits from the spread when
/// limits are on), with the new boundary halfway between its neighbours.
void AddLayer(StartModelProfile& p, int r);
/// Removes layer r; the layer below takes its top (removing the last, the one above becomes last).
/// The only layer is never removed.
void RemoveLayer(LayeredModel& m, int r);
/// Adds or removes layers at row r until the model has n layers (n >= 1).
void SetLayerCount(StartModelProfile& p, int r, int n);

/// What "Apply" gives: a value and limits (0, 0 = none) per cell layer, and the (min, max) of all
/// limits, (1e30, -1e30) when no layer has any.
struct CellLayerResults {
    arofdoubleM LayerValues;   ///< `StartModelLayerValues`
    arofcomplexM LayerLimits;  ///< `StartModelLayerLimits`
    complex Range{1e30, -1e30}; ///< `StartModelRange`
};

/// `ComputeCellLayers`: samples the layered model at three depths inside each cell layer (at
/// quarter steps; a depth on a boundary belongs to the layer below) and averages them.
CellLayerResults ComputeCellLayers(const LayeredModel& m, const arofdoubleM& depths, bool logMode);

/// The depths of the node levels of column [0][0] below its top node.
arofdoubleM NodeLevelDepths(const arararoffloat3dM& nodes);

/// "Set 1D model" on OK: every column of parameter `param` takes the layer values and limits (a
/// model of another layer count is left alone), and the colour range `ParamRange[param]` and the
/// inversion range `minParam`..`maxParam` widen to the results' range when it was set.
/// Returns whether the model was changed.
bool ApplyStartModel(const CellLayerResults& r, int param, ModelState& model, double& minParam, double& maxParam);

/// A staircase through a layered quantity: for each layer a vertical segment at its value from its
/// top down to the next top (the last to `bottom`), joined by horizontal segments. (value, depth).
arofcomplexM StaircasePoints(const arofdoubleM& tops, const arofdoubleM& values, double bottom);

} // namespace qv
