#pragma once

// The reader of URF files: a geometry section of numbered electrodes (":Geometry") and a
// measurement section (":Measurement") of four electrode numbers and the readings per line, with an
// optional topography file of the same name and the extension ".trn".

#include "import/importer_common.h"

#include <optional>

namespace qv {

/// Converts URF text into a 2-D text data file (".w2d"): the positions of A, B, M, N looked up by
/// electrode number (a negative number is an electrode at infinity), the resistance, a weight from
/// the error in per cent and the chargeability reading. `trn`, when given, is the ".trn" file,
/// whose (x, elevation) lines become the topography. When some resistances are negative, `ui` is
/// asked whether to keep their signs. `fileName` names the file in messages. Thread-safe; keeps no
/// state.
ImportResult ImportUrf(std::span<const std::uint8_t> bytes, std::string_view fileName,
                       std::optional<std::span<const std::uint8_t>> trn, ImporterUi& ui);

} // namespace qv
