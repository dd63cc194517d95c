/*
 * Converts between the level lists of the editor and the text of two kinds of level file.
 * LoadLevels picks a reader by extension; each reader collects into a local LevelLists and hands
 * it over after the last check, so a damaged file leaves the caller's lists alone. LVL2 values are
 * multiplied by the factor on writing and divided by it on reading, so both directions need the
 * same factor. The reader finds its columns through the header words that the writer puts out,
 * which ties the two functions together.
 */
#include "charts/level_files.h"

#include "charts/text_file.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Callers may pass a null pointer when they do not want the message.
void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

std::string quotedRgb(TColor c) {
    return "\"R" + std::to_string(colorRed(c)) + " G" + std::to_string(colorGreen(c)) + " B" +
           std::to_string(colorBlue(c)) + "\"";
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Index of the last header word containing `part`, or `fallback`.
int headerColumn(const arofstrM& words, std::string_view part, int fallback) {
    // Matching is by part of a word, so "ffgcolor" is found through "fgcolor" while "fbgcolor" is
    // not. If several words match, the last one wins.
    int found = fallback;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].find(part) != std::string::npos) found = static_cast<int>(i);
    return found;
}

// A repeat of the last fill colour stands for the band above the last level.
void closeFillColors(LevelLists& out) { out.FillColors.push_back(out.FillColors.back()); }

} // namespace

std::vector<std::string> LevelsToLvlLines(const LevelEditorData& data) {
    std::vector<std::string> lines{"LVL2", "'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode"};
    for (std::size_t k = 0; k < data.Levels.size(); ++k) {
        // Lists shorter than Levels are allowed: missing entries count as a visible line, black
        // line colour and black fill.
        const bool visible = k < data.LineVisible.size() ? data.LineVisible[k] : true;
        const TColor line = k < data.LineColors.size() ? data.LineColors[k] : 0;
        const TColor fill = k < data.FillColors.size() ? data.FillColors[k] : 0;
        // The field order must follow the header line above. Colours contain blanks and are
        // therefore quoted, which is why the reader splits these lines with SplitQuoted.
        lines.push_back(floatToTextExponent23(data.Levels[k] * data.Factor) + (k == 0 ? " 1 " : " 0 ") +
                        quotedRgb(line) + (visible ? " \"Solid\" 0 " : " \"Invisible\" 0 ") + quotedRgb(fill) +
                        " \"Black\" \"Solid\" 1 1 1");
    }
    return lines;
}

bool ReadLvlText(std::string_view text, double factor, LevelLists& out, std::string* error) {
    const auto lines = splitTextLines(text);
    // The first line is not checked. Without a header the fallback columns 5 and 2 apply, the
    // places these colours have in lines written here, and visibility is taken from the flags.
    const arofstrM header = lines.size() > 1 ? SplitWords(lowerAscii(lines[1])) : arofstrM{};
    const int fillColumn = headerColumn(header, "fgcolor", 5);
    const int lineColumn = headerColumn(header, "lcolor", 2);
    const int styleColumn = headerColumn(header, "lstyle", -1);
    LevelLists read;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const arofstrM items = SplitQuoted(lines[i]);
        // all_of is also true for an empty list, so past this line items[0] exists.
        if (std::all_of(items.begin(), items.end(), [](const std::string& s) { return s.empty(); })) continue;
        const std::string where = "line " + std::to_string(i + 1);
        const double level = TextToFloatChecked(items[0], false, 0, 0);
        if (isNoValue(level)) {
            setError(error, "The level file is damaged: " + where + " has no level value.");
            return false;
        }
        bool visible;
        // A line too short to reach the style column falls back to its flags, like a file without
        // that column.
        if (styleColumn >= 0 && styleColumn < static_cast<int>(items.size())) {
            visible = lowerAscii(items[static_cast<std::size_t>(styleColumn)]) != "invisible";
        } else {
            const double flags = items.size() > 1 ? TextToFloatChecked(items[1], false, 0, 0) : NoValue;
            // Flags are a small integer; a number past 32 bits is no flags field.
            if (isNoValue(flags) || flags != std::trunc(flags) || std::fabs(flags) > 2147483647.0) {
                setError(error, "The level file is damaged: " + where + " has no integer flags.");
                return false;
            }
            visible = flags != 0;
        }
        auto item = [&](int column) {
            // A missing column gives an empty text to the colour conversion instead of reading
            // past the end of the line.
            return column >= 0 && column < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(column)] : std::string();
        };
        read.Levels.push_back(level / factor);
        read.LineColors.push_back(ColorFromLevelText(item(lineColumn)));
        read.FillColors.push_back(ColorFromLevelText(item(fillColumn)));
        read.LineVisible.push_back(visible);
    }
    if (read.Levels.empty()) {
        setError(error, "The level file holds no levels.");
        return false;
    }
    closeFillColors(read);
    out = std::move(read);
    return true;
}

bool ReadClrLevelsText(std::string_view text, LevelLists& out, std::string* error) {
    LevelLists read;
    for (std::string_view line : splitTextLines(text)) {
        const arofdoubleM v = ParseDoubles(line);
        // Lines with fewer than four numbers are skipped without an error, so headings do no harm.
        if (v.size() < 4) continue;
        // Clamps before rounding, so 300 becomes 255 and the conversion to int stays in range.
        auto byte = [](double x) { return static_cast<int>(roundHalfEven(std::clamp(x, 0.0, 255.0))); };
        read.Levels.push_back(v[0]);
        read.LineColors.push_back(0);
        read.FillColors.push_back(rgbColor(byte(v[1]), byte(v[2]), byte(v[3])));
        read.LineVisible.push_back(true);
    }
    if (read.Levels.empty()) {
        setError(error, "The colour file holds no colour lines.");
        return false;
    }
    closeFillColors(read);
    out = std::move(read);
    return true;
}

// data is untouched until the text has been read and parsed. The palettes are derived last,
// because ColorsToPalettes works on the lists just stored.
bool LoadLevels(const std::string& path, LevelEditorData& data, std::string* error) {
    const std::string ext = lowerExtension(path);
    const bool lvl = ext.find("lvl") != std::string::npos, clr = ext.find("clr") != std::string::npos;
    if (!lvl && !clr) {
        setError(error, "Not a level file: " + path);
        return false;
    }
    std::string text;
    if (!readTextFile(path, text, error)) return false;
    LevelLists read;
    if (!(lvl ? ReadLvlText(text, data.Factor, read, error) : ReadClrLevelsText(text, read, error))) return false;
    data.Levels = std::move(read.Levels);
    data.FillColors = std::move(read.FillColors);
    data.LineColors = std::move(read.LineColors);
    data.LineVisible = std::move(read.LineVisible);
    data.LevelCount = static_cast<int>(data.Levels.size());
    ColorsToPalettes(data);
    data.LevelsChanged = true;
    return true;
}

bool SaveLevels(std::string& path, const LevelEditorData& data, std::string* error) {
    // path takes the new extension before writing, so the caller sees it even when writing fails.
    path = replaceExtension(path, ".lvl");
    return writeTextFileCrLf(path, LevelsToLvlLines(data), error);
}

} // namespace qv
