#pragma once

// Conditioning of freshly read data: turns the raw row table of the readers into electrodes,
// sources and data records.

#include "core/survey_state.h"
#include "core/survey_ui.h"

#include <string>

namespace qv {

/// Replaces `Electrodes` and `Sources` of `survey` by the model built from `survey.RawRows`:
/// optional data filter (only when `showDataFilter` and `observedPresent`), grouping of the rows
/// into sources, the electrode list with each distinct electrode once and its role, the data
/// records, the water flags, the A/B and M/N normalisation, the (y, x) electrode order and the
/// automatic 2-D line grouping. Empties `RawRows`, clears `WaterElectrodesFlag`, zeroes
/// `DataNormFactor`. Shows no message.
void processfielddata_1(SurveyState& survey, bool showDataFilter, bool observedPresent, SurveyUi& ui);

/// Why `rows` make no survey once the readings whose electrodes coincide are left out (as
/// `processfielddata_1` leaves them out): fewer than two readings remain. Empty when enough do.
std::string TooFewReadingsLeft(const ararofdoubleM& rows);

/// Crossing-number test of the data filter: edges with yi <= y < yj or yj <= y < yi whose crossing
/// lies to the right of the point are counted; a point within 1e-10 of a vertex in both x and y is
/// outside. `polygon` needs at least three vertices.
bool pointInFilterPolygon(const arofcomplexM& polygon, double x, double y);

} // namespace qv
