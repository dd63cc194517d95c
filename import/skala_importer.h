#pragma once

// The reader of the comma-separated export of a Skala 48/64 resistivity and IP meter: a line of
// column names, then one line per measurement.

#include "import/importer_common.h"

namespace qv {

/// Converts a Skala export into the column-header text data format: the positions of A, B, M, N
/// (an electrode at infinity, marked by a whole number of nines such as 9999 or by 1e15 and more,
/// has none) and their y, U / I as the resistance, a weight from the quality "Q" in per cent and
/// the chargeability "M[...]" in per cent. Every row holds a field for every name of the heading
/// (commas, blanks and tabs part them): a row of another count is left out and named; a position
/// that is no number refuses the file naming its line; a U or I that is no number leaves the
/// reading out, a quality or chargeability that is no number is named. When some U / I are
/// negative, `ui` is asked whether to keep their signs. `fileName` names the file in messages.
/// Keeps no state.
ImportResult ImportSkala(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
