#pragma once

// "Smooth/raster model": a blocky copy of a cell model on a few equally spaced levels, or passes
// of a seven-point neighbour average. Both start from the model as it was when the window opened.

#include "core/arrays.h"

#include <string>

namespace qv {

/// The model holds a value a logarithmic operation cannot take (0 or below, or not a number):
/// the message to show, empty when all values are usable.
std::string LogModelProblem(const arararofdoubleM& model, bool logarithmic);

/// `SmoothModel`: `degree` passes of v' = (3 v + the six face neighbours) / 9 over `saved`, each
/// pass from the result of the previous one; a neighbour outside the model is the cell itself
/// (indices clamped, the second and third bounds from the first row and column). With
/// `logarithmic` the mean is taken of ln v (a weighted geometric mean). Returns false, leaving
/// `out` alone, when LogModelProblem finds one.
bool SmoothModel(const arararofdoubleM& saved, int degree, bool logarithmic, arararofdoubleM& out);

/// `RasterizeModel`: every cell to the nearest of degree + 1 levels from the smallest to the
/// largest value of `saved` (both included; ln values with `logarithmic`), r = (w - min) / step
/// rounded half to even. A range below 1e-8 leaves the model as it is. Returns false, leaving `out`
/// alone, when LogModelProblem finds one.
bool RasterizeModel(const arararofdoubleM& saved, int degree, bool logarithmic, arararofdoubleM& out);

} // namespace qv
