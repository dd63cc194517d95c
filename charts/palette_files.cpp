/*
 * Reads and writes colour scales as text. LoadPaletteFile picks the reader by file extension: .csf
 * holds a tick count followed by colour and position pairs, .clr holds lines of colour components
 * without positions. Both readers collect into local arrays and assign the palette only once the
 * input has been accepted, so a failed load leaves the caller's palette as it was. Saving goes
 * through PaletteToCsfLines and produces .csf only.
 */
#include "charts/palette_files.h"

#include "charts/text_file.h"
#include "core/number_text.h"

#include <algorithm>

namespace qv {

namespace {
// Clamped as a double: a number beyond the int range has no int to convert to.
int colorByte(double v) { return static_cast<int>(roundHalfEven(std::clamp(v, 0.0, 255.0))); }
// Callers may pass a null error pointer when they need only the bool result.
void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}
} // namespace

std::vector<std::string> PaletteToCsfLines(const TGradPalette& palette) {
    // If the two arrays differ in length, only complete pairs are written, and the count line
    // agrees with them.
    const std::size_t n = std::min(palette.Colors.size(), palette.Positions.size());
    std::vector<std::string> lines;
    lines.push_back(std::to_string(n));
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back(std::to_string(palette.Colors[i]) + " " + floatToTextExponent23(palette.Positions[i]));
    return lines;
}

bool ReadCsfText(std::string_view text, TGradPalette& palette, std::string* error) {
    const auto lines = splitTextLines(text);
    const arofdoubleM head = lines.empty() ? arofdoubleM{} : ParseDoubles(lines[0]);
    if (head.empty() || head[0] < 0) {
        setError(error, "The palette file has no tick count.");
        return false;
    }
    const double count = roundHalfEven(head[0]);
    // Compared as doubles before the cast, so a huge count is refused rather than converted or
    // used to size the arrays. A count of 3 needs 4 lines; lines beyond the announced ticks are
    // ignored.
    if (count > static_cast<double>(lines.size()) - 1) {
        setError(error, "The palette file is damaged: it has fewer ticks than it announces.");
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    arofintM colors(n);
    arofdoubleM positions(n);
    for (std::size_t i = 0; i < n; ++i) {
        const arofdoubleM v = ParseDoubles(lines[i + 1]);
        if (v.size() < 2) {
            setError(error, "The palette file is damaged: line " + std::to_string(i + 2) + " has no colour and position.");
            return false;
        }
        const double color = roundHalfEven(v[0]);
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(color >= 0.0 && color <= 0xFFFFFF)) {
            setError(error, "The palette file is damaged: line " + std::to_string(i + 2) + " has no colour from 0 to 16777215.");
            return false;
        }
        colors[i] = static_cast<TColor>(color);
        positions[i] = v[1];
    }
    palette.Colors = std::move(colors);
    palette.Positions = std::move(positions);
    return true;
}

bool ReadClrText(std::string_view text, TGradPalette& palette, std::string* error) {
    arofintM colors;
    for (std::string_view line : splitTextLines(text)) {
        const arofdoubleM v = ParseDoubles(line);
        // Lines with fewer than four numbers are skipped, not treated as errors. The first number
        // of a colour line is not used; the next three are red, green and blue.
        if (v.size() < 4) continue;
        colors.push_back(rgbColor(colorByte(v[1]), colorByte(v[2]), colorByte(v[3])));
    }
    if (colors.empty()) {
        setError(error, "The colour file holds no colour lines.");
        return false;
    }
    palette.Colors = std::move(colors);
    // The old positions belong to the replaced colours, so they are dropped before CheckPositions
    // runs on the new ones.
    palette.Positions.clear();
    palette.CheckPositions();
    return true;
}

bool LoadPaletteFile(const std::string& path, TGradPalette& palette, std::string* error) {
    const std::string ext = lowerExtension(path);
    if (ext != ".csf" && ext != ".clr") {
        setError(error, "Not a colour scale file: " + path);
        return false;
    }
    std::string text;
    if (!readTextFile(path, text, error)) return false;
    return ext == ".csf" ? ReadCsfText(text, palette, error) : ReadClrText(text, palette, error);
}

bool SavePaletteFile(std::string& path, const TGradPalette& palette, std::string* error) {
    // Changes the caller's path, which therefore names the .csf file afterwards, even when writing
    // fails.
    path = replaceExtension(path, ".csf");
    return writeTextFileCrLf(path, PaletteToCsfLines(palette), error);
}

} // namespace qv
