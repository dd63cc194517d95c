#include "layout/locations.h"

#include "charts/text_file.h"
#include "common/atomic_file.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

std::string lowerAZ(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// The finite number a cell holds, or NoValue.
double cellNumber(std::string_view text)
{
    const double v = TextToFloatChecked(text, false, 0.0, 0.0);
    return std::isfinite(v) ? v : NoValue;
}

double& coordinate(fdata& p, int column) { return column == LocX ? p.x : column == LocY ? p.y : p.z; }

/// The fields of `text` between the separators `sep`, each without a trailing CR.
std::vector<std::string_view> splitAt(std::string_view text, char sep)
{
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(sep, start), text.size());
        std::string_view field = text.substr(start, end - start);
        if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
        out.push_back(field);
        if (end == text.size()) return out;
        start = end + 1;
    }
}

/// The rows of a pasted text: the empty row after a final line end is none.
std::vector<std::string_view> pastedRows(std::string_view text)
{
    std::vector<std::string_view> rows = splitAt(text, '\n');
    if (rows.size() > 1 && rows.back().empty()) rows.pop_back();
    return rows;
}

/// True when `name` stands as a run of whole words in `words` from position `at`.
bool wordsAt(const arofstrM& words, std::size_t at, const arofstrM& name)
{
    if (name.empty() || at + name.size() > words.size()) return false;
    return std::equal(name.begin(), name.end(), words.begin() + static_cast<std::ptrdiff_t>(at));
}

arofstrM nonEmptyWords(std::string_view text)
{
    arofstrM words = SplitWords(text);
    std::erase_if(words, [](const std::string& w) { return w.empty(); });
    return words;
}

} // namespace

std::string LocationName(const std::vector<fdata>& points, std::size_t i)
{
    return points[i].name.empty() ? std::to_string(i + 1) : points[i].name;
}

std::vector<bool> TwinFlags(const std::vector<fdata>& points)
{
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto key = [&](std::size_t i) { return std::pair(points[i].x, points[i].y); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<bool> twin(points.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k)
        if (key(order[k]) == key(order[k - 1])) twin[order[k]] = twin[order[k - 1]] = true;
    return twin;
}

bool SetLocationCell(fdata& point, int column, std::string_view text)
{
    if (column < LocX || column > LocZ) return false;
    const double v = cellNumber(text);
    if (v == NoValue) return false;
    coordinate(point, column) = v;
    return true;
}

PasteOutcome PasteLocations(std::vector<fdata>& points, const std::vector<std::int32_t>& shownRows,
                            std::size_t firstRow, int firstColumn, std::string_view text)
{
    PasteOutcome out;
    struct Cell {
        std::int32_t point;
        int column;
        double value;
    };
    std::vector<Cell> cells;
    const std::vector<std::string_view> rows = pastedRows(text);
    for (std::size_t r = 0; r < rows.size() && firstRow + r < shownRows.size(); ++r) {
        const std::int32_t point = shownRows[firstRow + r];
        if (point < 0 || static_cast<std::size_t>(point) >= points.size()) continue;
        const std::vector<std::string_view> fields = splitAt(rows[r], '\t');
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const int column = firstColumn + static_cast<int>(c);
            if (column < LocX || column > LocZ) continue;
            const double v = cellNumber(fields[c]);
            if (v == NoValue) {
                out.ok = false;
                out.message = "Not a number in row " + std::to_string(firstRow + r + 1) + ", column " +
                              std::to_string(column) + ": \"" + std::string(fields[c]) + "\". Nothing was pasted.";
                return out;
            }
            cells.push_back({point, column, v});
        }
    }
    std::int32_t lastPoint = -1;
    for (const Cell& c : cells) {
        coordinate(points[c.point], c.column) = c.value;
        if (c.point != lastPoint) ++out.rowsChanged;
        lastPoint = c.point;
    }
    return out;
}

std::size_t ImportLocationsByName(std::vector<fdata>& points, std::string_view text)
{
    // Points by the first word of their name, so that a line is compared only with the points
    // whose name can start at one of its words.
    std::vector<arofstrM> names(points.size());
    std::unordered_map<std::string, std::vector<std::size_t>> byFirstWord;
    for (std::size_t i = 0; i < points.size(); ++i) {
        names[i] = nonEmptyWords(lowerAZ(LocationName(points, i)));
        if (!names[i].empty()) byFirstWord[names[i][0]].push_back(i);
    }
    std::size_t used = 0;
    for (std::string_view line : splitTextLines(text)) {
        const arofstrM words = nonEmptyWords(lowerAZ(line));
        bool done = false;
        // The name that stands first in the line decides: "12 5 7" belongs to point "12" even when
        // a point "5" comes before it.
        for (std::size_t at = 0; at < words.size() && !done; ++at) {
            const auto it = byFirstWord.find(words[at]);
            if (it == byFirstWord.end()) continue;
            for (std::size_t i : it->second) {
                if (!wordsAt(words, at, names[i])) continue;
                std::string rest;
                for (std::size_t k = 0; k < words.size(); ++k)
                    if (k < at || k >= at + names[i].size()) rest += words[k] + ' ';
                arofdoubleM v = ParseDoubles(rest);
                std::erase_if(v, [](double d) { return !std::isfinite(d); });
                if (v.size() < 2) continue;
                points[i].x = v[0];
                points[i].y = v[1];
                if (v.size() > 2) points[i].z = v[2];
                ++used;
                done = true;
                break;
            }
        }
    }
    return used;
}

bool ImportLocationsFile(std::vector<fdata>& points, const std::string& path, std::size_t& used, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, &error)) return false;
    used = ImportLocationsByName(points, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

} // namespace qv
