#pragma once

// The reader of the ".gdd" export of a GDD resistivity and IP receiver: header lines (the IP
// timing), a line of column names, then one line per measurement giving each electrode's position
// along its line and the numbers of the transmitter and receiver lines.

#include "import/importer_common.h"

namespace qv {

/// The instrument name an open of a GDD file stores in the project texts.
inline constexpr const char* GddInstrumentName = "GDD";

/// Converts a GDD export into the column-header text data format: the electrode positions along
/// the lines as x, the line numbers as y (an electrode at infinity, marked by a whole number of
/// nines such as 99999, has none), Vp / I as the resistance, weights from the potential and
/// chargeability errors, the IP windows "IP1" ... or "M1" ... in per cent (-999.99: no value) with
/// their channel times from the "Timing" line. When some Vp / I are negative, `ui` is asked
/// whether to keep their signs. `fileName` names the file in messages. Keeps no state.
ImportResult ImportGdd(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

/// The channel times (seconds) of a GDD timing line ("Timing (ms): delay 20 window 20 40 80"),
/// already lower-cased; empty when it gives no window.
arofdoubleM GddChannelTimes(std::string_view line);

} // namespace qv
