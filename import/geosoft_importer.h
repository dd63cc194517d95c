#pragma once

// The reader of column data files in the Geosoft style (".dat"): a few header lines (an array line
// naming a pole-dipole survey, a time line with the IP delay and window widths), one line of column
// names, then one line per measurement.

#include "import/importer_common.h"

namespace qv {

inline constexpr const char* GeosoftChargeabilityQuestion = "Is IP in chargeability units, else V(IP)/V(P)?";

/// Converts a Geosoft-style column file into the column-header text data format: electrode
/// coordinates (a dummy of nines such as -9999 or 99999 marks a missing one), the line number, the
/// resistance from the potential and the current or the apparent resistivity, weights from the
/// potential and chargeability errors, the chargeability and the IP windows "ip1" ... with their
/// channel times. Asks `ui` whether window values are chargeabilities when the file gives two or
/// more windows, and whether to keep the signs of the resistances when some are negative.
/// `fileName` names the file in messages. Keeps no state.
ImportResult ImportGeosoft(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
