#pragma once

// The reader of the ".tx0" file of an LGM 4-point resistivity device: the electrode list in the
// remark lines ("* Electrode [  1] x y z (m) = ...") and the data table after the "* Data ***"
// line.

#include "import/importer_common.h"

namespace qv {

/// The instrument name an open of an LGM file stores in the project texts.
inline constexpr const char* LgmInstrumentName = "LDM device";

/// Converts an LGM ".tx0" file into the column-header text data format: electrode positions of
/// the columns A, B, M, N looked up by electrode number, the resistance U / I, a weight from the
/// error dU in per cent and the phase "phi" in milliradians as a chargeability (2.5 times the
/// phase in degrees, named in the notes). When some resistance is negative the signs are kept
/// ("sres") and the notes say so. `fileName` names the file in messages. Thread-safe; keeps no
/// state.
ImportResult ImportLgm(std::span<const std::uint8_t> bytes, std::string_view fileName);

} // namespace qv
