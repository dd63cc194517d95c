#pragma once

// The reader of the ".ip" files of a Smartem24 receiver: up to twenty header lines (window start
// and end times, the array configuration, the column names), then one line per measurement. The
// files of one survey are converted together into one text data file.

#include "import/importer_common.h"

namespace qv {

inline constexpr const char* SmartemChargeabilityQuestion = "Would you like to use chargeability or channel data?";

/// One input file.
struct ImportFile {
    std::span<const std::uint8_t> bytes;
    std::string name; ///< names the file in messages
};

/// Converts Smartem24 files, in list order, into one column-header text data file: x, y and z of
/// A, B, M and N (B at infinity in a "pole_dipole" file, B and N in a "pole_pole" file), the line
/// (else the file's number in the list, from 1), Vp / current / 1000 as the resistance, and
/// either the chargeability "M" or the channels "ch1" ... with the channel times of the first
/// file; when the first file has both, `ui` is asked which (Yes: the chargeability). The channel
/// columns are those of the first file. Every data row holds a field for every name of its file's
/// heading: a row of another count is left out and named; a position that is no number refuses
/// the file naming its line; a vp or current that is no number leaves the reading out, and an IP
/// value or line number that is no number is named. When some resistances of the files are
/// negative, `ui` is asked whether to keep their signs. A file without a column header in its
/// first twenty lines is refused by name. Keeps no state.
ImportResult ImportSmartem(const std::vector<ImportFile>& files, ImporterUi& ui);

} // namespace qv
