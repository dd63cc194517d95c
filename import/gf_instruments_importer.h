#pragma once

// The reader of the ".3dm" export of a GF Instruments resistivity and IP instrument: header lines
// (the IP window widths, the electrode spacings along x and y), a line of column names, then one
// line per measurement naming its electrodes by number.

#include "import/importer_common.h"

namespace qv {

/// The instrument name an open of a GF Instruments file stores in the project texts.
inline constexpr const char* GfInstrumentsName = "GF instruments";

/// The columns a GF Instruments header line names (indexes of its words, -1 none).
struct GfColumns {
    int c1x = -1, c2x = -1, p1x = -1, p2x = -1, c1y = -1, c2y = -1, p1y = -1, p2y = -1;
    int potential = -1, current = -1, selfPotential = -1, arrayType = -1, deviation = -1, apparent = -1;
    std::vector<int> windows; ///< column of IP window n at n - 1, -1 where none
    std::size_t words = 0;    ///< names in the header, "V [mV]" counting as one
};

/// What the lines before the data tell.
struct GfHeader {
    bool found = false;       ///< a column header stands before the last line
    std::size_t line = 0;     ///< index of the column header line
    arofdoubleM channelTimes; ///< window centres in seconds, from the "IP windows" widths
    double dx = 1.0, dy = 1.0;
    GfColumns columns;
    /// Why the header cannot be read (a spacing that is no positive number, naming its line); empty
    /// when it can.
    std::string error;
};

/// Reads the header lines of a GF Instruments export (the lines of `in` up to the column header).
GfHeader ReadGfInstrumentsHeader(const ImportLines& in, std::vector<std::string>& notes);

/// Converts a GF Instruments export into the column-header text data format: electrode numbers
/// times the spacings ("Distance X", "Distance Y") as positions ("inf" for an electrode at
/// infinity), the resistance from the potential and the current (else the apparent resistivity),
/// a weight from the standard deviation, the current and the self-potential, the IP windows
/// "IPn[...]" with their channel times from the "IP windows" line. When some resistances are
/// negative, `ui` is asked whether to keep their signs. `fileName` names the file in messages.
/// Keeps no state.
ImportResult ImportGfInstruments(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui);

} // namespace qv
