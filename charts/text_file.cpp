/*
 * Moves small text files between disk and memory, and cuts file names at their extension. Reading
 * yields the whole text, which splitTextLines can then divide; writing joins the lines in memory
 * first, so the file is replaced in a single atomic write. Both extension functions let
 * extensionDot find the cut.
 */
#include "charts/text_file.h"

#include "common/atomic_file.h"

namespace qv {

std::vector<std::string_view> splitTextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The views point into the caller's text, which must outlive the returned list.
    forEachTextLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

bool readTextFile(const std::string& path, std::string& text, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!readSavedFile(path, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

bool writeTextFileCrLf(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
    std::vector<std::uint8_t> bytes;
    for (const auto& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return writeFileAtomically(path, bytes, error);
}

namespace {
std::size_t extensionDot(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot in a folder name starts no extension: in "a.b/c" the dot at 1 precedes the slash at 3,
    // so replaceExtension appends.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}
} // namespace

std::string replaceExtension(const std::string& path, const std::string& ext) {
    const std::size_t dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string lowerExtension(const std::string& path) {
    const std::size_t dot = extensionDot(path);
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace qv
