#pragma once

// The reader of the ".stg" data file of an AGI SuperSting resistivity and IP instrument: three
// header lines (the first names the survey type), then one comma-separated record per measurement
// with the electrode coordinates at fixed places and, optionally, an IP block; with a topography
// file of the same name and the extension ".trn" beside it.

#include "import/importer_common.h"

#include <optional>

namespace qv {

/// The instrument name an open of an AGI file stores in the project texts.
inline constexpr const char* AgiInstrumentName = "AGI SUPERSTING";

/// Converts a SuperSting ".stg" file into the column-header text data format: the x, y (3-D
/// surveys) and z of A, B, M and N, the resistance and the IP windows in per cent with their
/// channel times (back-to-back windows of the width the IP block gives). A record shorter than its
/// layout is skipped. When some resistance is negative, `ui` is asked whether to write absolute
/// values ("res") or to keep the signs ("sres"), and the note says which (`askAbsoluteValues`). `topography`, the ".trn" file when there is one, adds its lines of exactly three
/// numbers as topography points when it holds five or more. `fileName` names the file in
/// messages. Keeps no state.
ImportResult ImportAgi(std::span<const std::uint8_t> bytes, std::string_view fileName,
                       std::optional<std::span<const std::uint8_t>> topography, ImporterUi& ui);

} // namespace qv
