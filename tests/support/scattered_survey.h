#pragma once

// The shared reproducer of a Smartem24 survey of 2,240 scattered electrodes, imported as the tests
// and the bench of its open take it.

#include "import/smartem_importer.h"

#include <string>
#include <vector>

namespace qv::test {

/// The file's rows cut to the first `fields` fields: its data rows hold 24 fields under a heading of
/// 18 names, which the importer leaves out as rows that do not fit their heading. The scattered
/// electrodes are those of the heading's fields, the survey an importer reading by position made.
inline std::string scatteredRowsCut(const std::string& text, std::size_t fields) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::size_t k = start, words = 0;
        auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
        auto lineEnd = [&](std::size_t i) { return i >= end || text[i] == '\r' || text[i] == '\n'; };
        while (words < fields && !lineEnd(k)) {
            while (!lineEnd(k) && blank(k)) ++k;
            if (lineEnd(k)) break;
            while (!lineEnd(k) && !blank(k)) ++k;
            ++words;
        }
        if (words == fields && !lineEnd(k)) {
            out.append(text, start, k - start);
            out += "\r\n";
        } else {
            out.append(text, start, end - start);
        }
        start = end;
    }
    return out;
}

/// The import of the file's `text`, its rows cut to the 18 fields of its heading
/// (scatteredRowsCut). Three of its rows hold damaged bytes in an electrode's position ("\a37"),
/// which the importer refuses naming the line: those rows are dropped one by one, and the survey is
/// the others. A fourth refusal is returned as it stands.
inline ImportResult importScatteredSurvey(std::string text, ImporterUi& ui) {
    text = scatteredRowsCut(text, 18);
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
