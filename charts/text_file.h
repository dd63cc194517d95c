#pragma once

// Reading and writing the small text files of the charts (palettes, levels): whole-file reads,
// lines split at LF with a trailing CR dropped, and writes with CR LF line ends through a
// temporary file, so a failed save leaves the old file in place.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The lines of a text; a final line without an end counts, an empty tail after the last end does not.
std::vector<std::string_view> splitTextLines(std::string_view text);

/// Calls `take` with every line of `text` as splitTextLines gives them, without a list of them
/// (a file of line ends alone would make that list many times the file's size).
template <class Take>
void forEachTextLine(std::string_view text, Take&& take) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        take(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

/// Reads a whole file. False and a message in `error` when it cannot be read.
bool readTextFile(const std::string& path, std::string& text, std::string* error);

/// Writes the lines, each ended by CR LF. False and a message in `error` on failure.
bool writeTextFileCrLf(const std::string& path, const std::vector<std::string>& lines, std::string* error);

/// `path` with its extension (the part after the last dot of the file name) replaced by `ext`
/// (given with its dot); a name without extension gets `ext` appended.
std::string replaceExtension(const std::string& path, const std::string& ext);

/// The extension of `path` in lower case (A-Z only), with its dot; empty when there is none.
std::string lowerExtension(const std::string& path);

} // namespace qv
