#pragma once

// The 3-D model of the loaded survey: the node grid of the inner model and, per parameter
// (0 resistivity in ohm m, 1 chargeability / IP), the cell model, the cell limits, the colour range
// and the start values. Plain data; the 3-D model view owns it, the others read and write it.

#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

/// Parameter indices of the per-parameter arrays.
inline constexpr int ParamResistivity = 0;
inline constexpr int ParamIp = 1;

/// Where a parameter's cell model came from, as its exports name it.
enum class ModelOrigin : std::uint8_t {
    Unknown,  ///< read from a project, which does not say
    Start,    ///< filled from the start values
    Inverted, ///< handed back by an inversion
    Imported, ///< read from a model file
};

struct ModelState {
    /// [i][j][k] node grid of the inner model; element 0 of column (i, j) is its top node.
    /// Layers = number of z nodes of ModelNodes[0][0] minus one. Empty while no model exists.
    arararoffloat3dM ModelNodes;
    std::array<arararofdoubleM, 2> ParamModel;       ///< cell models per parameter
    std::array<arararofcomplexM, 2> ParamCellLimits; ///< (min, max) limits of every cell per parameter
    std::array<complex, 2> ParamRange{complex{1.0, 1000.0}, complex{0.0, 20.0}}; ///< colour-scale (min, max)
    std::array<std::uint8_t, 2> ParamIsLog{1, 0};      ///< logarithmic colour scale
    std::array<std::uint8_t, 2> ParamLogAllowed{1, 0}; ///< a logarithmic colour scale is offered
    std::array<std::uint8_t, 2> ParamPresent{1, 1};    ///< the survey supports the parameter
    /// Values that fill a new or reset cell model, per parameter.
    std::array<complex, 2> StartModelValues{complex{10.0, 10.0}, complex{0.0, 0.0}};
    std::int32_t CurParam = 0;   ///< shown parameter; -1 loads the next plane without storing the edited one
    std::int32_t DerivedParam = -1; ///< derived view shown instead of the base parameter, -1 none
    std::int32_t PlaneDir = 0;   ///< plane of the model section: 0 XZ, 1 YZ, 2 XY
    std::int32_t PlaneRow = 0;   ///< index of that plane

    /// The parameter is a logarithmic quantity (exports write log columns, smoothing works on logs).
    std::array<std::uint8_t, 2> ParamLogValues{1, 0};
    std::array<double, 2> ParamUnitFactor{1.0, 1.0}; ///< shown value = stored value * factor
    std::array<complex, 2> ParamBounds{complex{0.1, 100000.0}, complex{0.0, 50.0}}; ///< allowed (min, max)
    std::array<std::string, 2> ParamShortName{"rho", "eta"};
    std::array<std::string, 2> ParamLongName{"resistivity", "chargeability"};
    /// Colour-bar titles in the charts' font-tag markup.
    std::array<std::string, 2> ParamTitle{"<font name=symbol>r<font name=arial size=-3>m",
                                          "<font name=symbol>h<font name=arial size=-3>m"};
    std::array<double, 2> ParamMarkerValue{123456789.0, 123456789.0}; ///< colour-bar marker, NoValue none
    std::array<arofcomplexM, 2> OpacityCurves; ///< 20 (value, opacity %) pairs per parameter
    /// Per parameter, the last source of its whole cell model; edits of some cells keep it.
    std::array<ModelOrigin, 2> ParamOrigin{ModelOrigin::Unknown, ModelOrigin::Unknown};
};

/// The unit a chargeability is shown in for a display factor: 1 per cent, 10 mV/V.
inline const char* IpUnitName(double factor) { return factor == 1.0 ? "%" : "mV/V"; }

} // namespace qv
