#pragma once

// The generated texts of the project information window and the depth rows of the slice dialog:
// plain functions of the survey and the model, so the windows only show what these return.

#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <string>
#include <vector>

namespace qv {

/// `SurveySummaryText`, for example "Land survey, 64 electrodes, 210 sources, 1180/1200 records,
/// arrays:4-electrodes,pole-dipole". The kind is "Cross-borehole survey," for a borehole survey,
/// else "Water survey," when `WaterParams` holds two or more values, else "Land survey,"; " N lines,"
/// appears with more than one survey line. A record is usable when its observed apparent
/// resistivity is a value, its weight is above 0 and it takes part in the inversion; the arrays
/// named are those of the usable records (both current and both potential electrodes:
/// 4-electrodes; one current electrode: pole-dipole with two potential electrodes, pole-pole with
/// one), in that order. Empty when the survey has no records.
std::string SurveySummaryText(const SurveyState& survey, const MeshState& mesh);

/// `Tsrffrm.SetSliceDepths`: `count` depths evenly inside [top, bottom], without the ends:
/// top + (bottom - top) k / (count + 1) for k = 1 .. count.
std::vector<double> SliceDepths(double top, double bottom, int count);

/// "Build" of the slice dialog: the depths typed in the rows that are numbers (a decimal comma is
/// taken) and lie between `top` and `bottom` inclusive, in row order.
std::vector<double> KeptSliceDepths(const std::vector<std::string>& rows, double top, double bottom);

} // namespace qv
