#pragma once

// The reader of data files of the Res2dinv 2-D inversion program (".dat"): the common arrays
// (Wenner, pole-pole, dipole-dipole, Wenner beta and gamma, pole-dipole, Wenner-Schlumberger,
// equatorial dipole-dipole and the general array), apparent resistivity or resistance, single and
// multi-window IP in four kinds, time-lapse sections, error estimates, remote electrodes, global
// coordinates, topography lists, fixed regions (skipped) and underwater settings.

#include "import/importer_common.h"

namespace qv {

/// Converts a Res2dinv data file into a 2-D text data file (".w2d"). Error estimates become
/// weights, those of a single IP value IP weights ("weightip"); negative resistances keep their
/// signs ("sres"); the notes name every change of the IP values, negative values and the numbers
/// left out. A data line is read by the one rule of data rows: its fields must be those its array
/// type and the header give it (the IP values on the line or alone on the next, the errors of the
/// IP values optional at its end); one of another count is left out and named, as a value that is
/// no number; an error or IP value that is no number is named. `fileName` names the file in
/// messages. Files the converter cannot carry over whole
/// (an array type it does not know, data lines or topography points fewer than the file declares,
/// more than 21 IP windows or 14 time sections, time sections together with error estimates or
/// IP) are refused. Thread-safe; keeps no state.
ImportResult ImportRes2dinv(std::span<const std::uint8_t> bytes, std::string_view fileName);

} // namespace qv
