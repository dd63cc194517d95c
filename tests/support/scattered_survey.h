#pragma once

// The shared reproducer of a Smartem24 survey of 2,240 scattered electrodes, imported as the tests
// and the bench of its open take it.

#include "import/smartem_importer.h"

#include <string>
#include <vector>

namespace qv::test {

/// The import of the file's `text`. Three of its rows hold damaged bytes in an electrode's position
/// ("\a37"), which the importer refuses naming the line: those rows are dropped one by one, and the
/// survey is the others. A fourth refusal is returned as it stands.
inline ImportResult importScatteredSurvey(std::string text, ImporterUi& ui) {
    ImportResult imported;
    for (int dropped = 0;; ++dropped) {
        imported = ImportSmartem({{std::vector<std::uint8_t>(text.begin(), text.end()),
                                   "smartem_scattered_2240_electrodes.ip"}},
                                 ui);
        const std::size_t at = imported.error.find(": line ");
        if (imported.converted() || dropped == 3 || at == std::string::npos) return imported;
        std::size_t start = 0;
        for (int line = std::stoi(imported.error.substr(at + 7)); line > 1; --line) start = text.find('\n', start) + 1;
        text.erase(start, text.find('\n', start) + 1 - start);
    }
}

} // namespace qv::test
