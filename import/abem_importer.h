#pragma once

// The reader of the tab-separated text export of an ABEM Terrameter: free header lines (one of
// them may list the IP window timing), a line of column names with the electrode coordinates, the
// resistance, its variation and the IP windows, then one line per measurement and, at the end, the
// instrument's log.

#include "import/importer_common.h"

namespace qv {

/// The instrument name an open of an ABEM file stores in the project texts.
inline constexpr const char* AbemInstrumentName = "TERRAMETER ABEM";

/// Converts an ABEM Terrameter export into the column-header text data format: the x (and, when
/// given, y and z) of A, B, M and N, the resistance "R(Ohm)", a weight from "Var(%)" and the IP
/// windows "IP #n(mV/V)" in per cent, with their channel times from the "IP_WindowSecList" line
/// (the delay, then the window widths in seconds). Fields are separated by single tabs, so an empty
/// field keeps its column. Rows whose positions or resistance are not numbers (the log lines)
/// are skipped. When some resistances are negative, `ui` is asked whether to keep their signs.
/// `fileName` names the file in messages. Keeps no state.
ImportResult ImportAbem(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
