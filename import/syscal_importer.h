#pragma once

// The reader of the text export of a Syscal resistivity and IP instrument (".txt" with tabs or
// blanks between fields, ".csv" with commas).

#include "import/importer_common.h"

namespace qv {

/// The instrument name an open of a Syscal file stores in the project texts.
inline constexpr const char* SyscalInstrumentName = "Syscal IRIS";

/// Converts a Syscal export into the column-header text data format. `fileName` decides the
/// separator (a name containing ".csv": commas; otherwise tabs, or blanks when a line has no tab)
/// and names the file in messages. Electrode x, y and z columns ("Spa.1" .. "Spa.12" or "xA(m)" ..
/// "zN(m)"), the apparent resistivity, the resistance from "Vp" / "In", a weight from "Dev.", the
/// chargeability and the IP windows "M1" .. with their channel times from "Mdly" and "TM1" ...
/// An x of an electrode at infinity (rounding to 100000, or of magnitude 9999999 and above) is
/// written as missing; when that is A or M while B or N has a position, the pair changes places
/// and the resistance its sign. When some resistance is negative, `ui` is asked whether to write
/// absolute values ("res") or to keep the signs ("sres") (`askAbsoluteValues`). Every data row is
/// read by the one rule of data rows: a row without a field for every name of the heading, or with
/// more, is left out and named; a coordinate that is no number refuses the file naming the line; a
/// potential, current or resistivity that is no number leaves the reading out, a deviation or IP
/// value that is no number is named. The notes name what becomes of the chargeability columns (in
/// per cent, or left out and why). Keeps no state.
ImportResult ImportSyscal(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
