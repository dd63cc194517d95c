#include "layout/borehole_editing.h"

#include "common/atomic_file.h"
#include "core/number_text.h"
#include "core/whole_number.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace qv {

namespace {

bool layerRow(const carotagedata& c, int row) { return row >= 0 && static_cast<std::size_t>(row) < c.thick.size(); }

// Colour, pattern and name lists shorter than the layer list (a column read from elsewhere) are
// filled up so that every layer operation moves all of them together.
void evenUp(carotagedata& c) {
    const std::size_t n = c.thick.size();
    c.depths.resize(n, 0.0);
    c.colors.resize(n, 0);
    c.patterns.resize(n, 0);
    c.names.resize(n);
}

} // namespace

void ThicknessesToDepths(carotagedata& c) {
    c.depths.resize(c.thick.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < c.thick.size(); ++k) c.depths[k] = sum += c.thick[k];
}

void DepthsToThicknesses(carotagedata& c) {
    c.thick.resize(c.depths.size());
    for (std::size_t k = 0; k < c.depths.size(); ++k) c.thick[k] = k == 0 ? c.depths[0] : c.depths[k] - c.depths[k - 1];
}

void InsertLayer(carotagedata& c, int row) {
    if (IsParameterColumn(c) || !layerRow(c, row)) return;
    evenUp(c);
    const auto at = static_cast<std::ptrdiff_t>(row) + 1;
    c.thick.insert(c.thick.begin() + at, 0.0);
    c.colors.insert(c.colors.begin() + at, c.colors[static_cast<std::size_t>(row)]);
    c.patterns.insert(c.patterns.begin() + at, c.patterns[static_cast<std::size_t>(row)]);
    c.names.insert(c.names.begin() + at, c.names[static_cast<std::size_t>(row)]);
    ThicknessesToDepths(c);
}

void DeleteLayer(carotagedata& c, int row) {
    if (IsParameterColumn(c) || c.thick.size() < 2 || !layerRow(c, row)) return;
    evenUp(c);
    const auto at = static_cast<std::ptrdiff_t>(row);
    c.thick.erase(c.thick.begin() + at);
    c.colors.erase(c.colors.begin() + at);
    c.patterns.erase(c.patterns.begin() + at);
    c.names.erase(c.names.begin() + at);
    ThicknessesToDepths(c);
}

bool SetLayerDepth(carotagedata& c, int row, double depth) {
    if (row < 0 || static_cast<std::size_t>(row) >= c.depths.size() || !(depth >= 0.0)) return false;
    const auto k = static_cast<std::size_t>(row);
    if (k > 0 && !(depth > c.depths[k - 1])) return false;
    if (k + 1 < c.depths.size() && !(depth < c.depths[k + 1])) return false;
    c.depths[k] = depth;
    DepthsToThicknesses(c);
    return true;
}

void MakeLithologyColumn(carotagedata& c) {
    c.kind = 2;
    c.curve.clear();
    c.shown.clear();
    c.thick = {0.0};
    c.depths = {0.0};
    c.names = {""};
    c.colors = {0};
    c.patterns = {0};
}

int AddBorehole(arcar& list, double xsec) {
    carotagedata c;
    MakeLithologyColumn(c);
    c.xsec = xsec;
    c.xplan = xsec;
    c.angle = 0.0;
    c.onsection = true;
    list.push_back(std::move(c));
    return static_cast<int>(list.size()) - 1;
}

int FirstSelectedBorehole(const arcar& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].onsection) return static_cast<int>(i);
    return -1;
}

int NextSelectedBorehole(const arcar& list, int current) {
    for (int i = current + 1; i < static_cast<int>(list.size()); ++i)
        if (list[static_cast<std::size_t>(i)].onsection) return i;
    return current;
}

int PrevSelectedBorehole(const arcar& list, int current) {
    for (int i = std::min(current, static_cast<int>(list.size())) - 1; i >= 0; --i)
        if (list[static_cast<std::size_t>(i)].onsection) return i;
    return current;
}

int RemoveBorehole(arcar& list, int current) {
    if (list.size() < 2 || current < 0 || static_cast<std::size_t>(current) >= list.size()) return current;
    int next = PrevSelectedBorehole(list, current);
    if (next == current) next = NextSelectedBorehole(list, current);
    if (next == current) next = -1;
    list.erase(list.begin() + current);
    if (next > current) --next;
    return next;
}

void SortBoreholes(arcar& list) {
    if (FirstSelectedBorehole(list) < 0) return;
    std::stable_sort(list.begin(), list.end(),
                     [](const carotagedata& a, const carotagedata& b) { return a.xsec < b.xsec; });
}

PatternPalette DefaultPatternPalette() {
    PatternPalette p;
    p.fill({0, 16777215});
    return p;
}

std::string PatternPaletteText(const PatternPalette& p) {
    std::string out;
    for (const auto& [pattern, colour] : p) out += std::to_string(pattern) + " " + std::to_string(colour) + "\n";
    return out;
}

bool SavePatternPalette(const std::string& path, const PatternPalette& p, std::string* error) {
    return writeTextAtomically(path, PatternPaletteText(p), error);
}

void ReadPatternPalette(const std::string& text, PatternPalette& p, std::string* message) {
    std::istringstream in(text);
    std::string line, skipped;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!std::getline(in, line)) line.clear();
        const arofdoubleM v = ParseDoubles(line);
        const bool ints = v.size() >= 2 && isWholeIn(v[0], 0, std::numeric_limits<int>::max()) &&
                          isWholeIn(v[1], 0, 16777215);
        if (ints) p[i] = {static_cast<int>(v[0]), static_cast<int>(v[1])};
        else skipped += (skipped.empty() ? "" : ", ") + std::to_string(i + 1);
    }
    if (message) *message = skipped.empty() ? "" : "Palette lines " + skipped + " do not hold a pattern and a colour; their entries are kept.";
}

void ExchangeBrush(arcar& list, BrushExchange what, int oldPattern, int oldColour, int newPattern, int newColour) {
    for (carotagedata& c : list) {
        if (c.kind != 2) continue;
        for (std::size_t k = 0; k < c.patterns.size() && k < c.colors.size(); ++k) {
            const bool samePattern = c.patterns[k] == oldPattern;
            const bool same = samePattern && c.colors[k] == oldColour;
            if (what == BrushExchange::PatternAndColour && same) c.patterns[k] = newPattern, c.colors[k] = newColour;
            else if (what == BrushExchange::Pattern && samePattern) c.patterns[k] = newPattern;
            else if (what == BrushExchange::Colour && same) c.colors[k] = newColour;
        }
    }
}

std::string ColumnPictureName(const carotagedata& c, std::size_t index) {
    std::string base = c.sourcename;
    const auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    if (base.empty()) base = c.caption;
    for (char& ch : base) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '_')) ch = '_';
    }
    if (base.empty() || base.find_first_not_of('_') == std::string::npos) base = "borehole" + std::to_string(index + 1);
    return base;
}

} // namespace qv
