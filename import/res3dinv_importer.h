#pragma once

// The reader of data files of the Res3dinv 3-D inversion program (".dat"): the electrode grid
// (trapezoidal or nonuniform grid lines), point electrodes, the data rows of every array type, error
// estimates, IP in four kinds and topography given as a list or as a grid.

#include "import/importer_common.h"

namespace qv {

/// The questions of the Res3dinv importer.
inline constexpr const char* Res3dinvGridQuestion = "Would you like to use grids specified in file?";
inline constexpr const char* Res3dinvPhaseQuestion = "Press Yes if phase angles are negative ";
inline constexpr const char* Res3dinvArrayTypeCaption = "Cant recognize array type";

/// Converts a Res3dinv data file into the column-header text data format, asking `ui` whether to
/// use the file's nonuniform grid, the sign of phase angles, whether to keep the signs of the
/// resistances when some are negative and, when it cannot read it, the array type. The file's
/// grid lines become the "electrodes" block. Each data line holds the fields its array type (a
/// general array's and a borehole's by the line's number of electrodes) and the header give it: a
/// line of another count is left out, named; a coordinate that is no number refuses the file, a
/// value that is none leaves the reading out, an error or IP value that is none is named. A point
/// of the topography or a point electrode whose coordinate is a word is left out, named.
/// `fileName` names the file in messages. Keeps no state.
ImportResult ImportRes3dinv(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
