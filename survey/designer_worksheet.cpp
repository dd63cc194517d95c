/*
 * Turns the designer's state into what its window displays: worksheet points, colours, point
 * styles, tips and grid texts. BuildWorksheet repeats the quadrupole list for every cable position
 * and stores the two counts that WorksheetCountText prints, so it has to run before that text is
 * made. A point carries the list index of its quadrupole, and PointerStyleOf and WorksheetTip use
 * such an index to find the quadrupole again.
 */
#include "survey/designer_worksheet.h"

#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qv {

namespace {

// The two indices are used without a range check, so the quadrupoles must have been built from the
// level table now in the state.
const levelcell& cellOf(const DesignerState& s, const Quadrupole& q) {
    return s.levels[static_cast<std::size_t>(q[quad::Level])].cells[static_cast<std::size_t>(q[quad::Cell])];
}

std::array<std::int32_t, 101> makeKColors() {
    std::array<std::int32_t, 101> table{};
    for (int i = 0; i <= 100; ++i) {
        // Green (0, 255, 0) to yellow (255, 255, 0) to red (255, 0, 0).
        const int red = i <= 50 ? static_cast<int>(std::lround(255.0 * i / 50)) : 255;
        // Both halves meet at entry 50 in yellow. Entry 25 has red 127.5, rounded to 128, with
        // green 255; entry 75 has red 255 with green 128.
        const int green = i <= 50 ? 255 : static_cast<int>(std::lround(255.0 * (100 - i) / 50));
        table[static_cast<std::size_t>(i)] = (red << 16) | (green << 8);
    }
    return table;
}

} // namespace

const std::array<std::int32_t, 101>& KColorTable() {
    static const std::array<std::int32_t, 101> table = makeKColors();
    return table;
}

int KColorIndex(double K) {
    // The negated test also sends NaN to entry 0, so the logarithm sees only positive numbers.
    if (!(K > 0)) return 0;
    // K = 10000 gives 99 x (4 - 2) / 2 = 99; K = 100000 gives 148.5 and is capped at 100.
    return static_cast<int>(roundHalfEven(std::min(100.0, std::max(0.0, 99 * (std::log10(K) - 2) / 2))));
}

std::vector<WorksheetPoint> BuildWorksheet(DesignerState& s, ArrayKind array, int pointPositionMode) {
    std::vector<WorksheetPoint> points;
    const double a = s.spacing;
    points.reserve(s.quadrupoles.size() * static_cast<std::size_t>(s.shiftCount + 1));
    for (int p = 0; p <= s.shiftCount; ++p) {
        // With a cable shift of 24 electrodes and 5 m spacing, position 1 starts at 120 m.
        const double offset = static_cast<double>(p) * s.cableShift * a;
        for (std::size_t j = 0; j < s.quadrupoles.size(); ++j) {
            const Quadrupole& q = s.quadrupoles[j];
            const auto [x, depth] = QuadrupolePoint(q, array, pointPositionMode);
            points.push_back({x * a + offset, depth * a, static_cast<int>(j), KColorIndex(cellOf(s, q).K)});
        }
        if (p == 0) s.countPerPosition = static_cast<std::int32_t>(points.size());
    }
    s.totalCount = static_cast<std::int32_t>(points.size());
    return points;
}

std::string WorksheetCountText(const DesignerState& s) {
    return "Number set datum " + std::to_string(s.countPerPosition) + ", All data number " +
           std::to_string(s.totalCount);
}

WorksheetPointerStyle PointerStyleOf(const DesignerState& s, ArrayKind array, int index) {
    WorksheetPointerStyle style;
    if (index < 0 || static_cast<std::size_t>(index) >= s.quadrupoles.size()) return style;
    const Quadrupole& q = s.quadrupoles[static_cast<std::size_t>(index)];
    style.highlighted = q[quad::Level] == s.selectedLevel && q[quad::Cell] == s.selectedColumn;
    if (array == ArrayKind::PoleDipole || array == ArrayKind::DipoleDipole || array == ArrayKind::Schlumberger) {
        const int place = IndexOfValue(s.dipoles, std::abs(q[quad::M] - q[quad::N]));
        // With the dipole list 1, 3, 5, ... a quadrupole with |M - N| = 5 has place 2 and size 4.
        style.size = place >= 0 ? 2 + place : -1;
    }
    return style;
}

std::string WorksheetTip(const DesignerState& s, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= s.quadrupoles.size()) return {};
    const Quadrupole& q = s.quadrupoles[static_cast<std::size_t>(index)];
    std::string tip;
    const char* letters = "CCPP";
    for (int e = 0; e < 4; ++e)
        if (q[e] >= 0) tip += letters[e] + FloatToTextDigits(q[e] + 1, 0, 0) + " ";
    return tip + "K:" + FloatToTextGeneral(cellOf(s, q).K, 4);
}

std::string LevelGridColumnHeader(const DesignerState& s, ArrayKind array, int column) {
    if (column % 2 == 1) return "step [K]";
    if (array == ArrayKind::PolePole) return "M";
    if (array == ArrayKind::Wenner) return "1 x a";
    const std::size_t j = static_cast<std::size_t>(column / 2);
    const double d = j < s.dipoles.size() ? s.dipoles[j] : 0.0;
    return std::to_string(static_cast<long long>(roundHalfEven(d))) + " x a";
}

std::string LevelValueText(double metres) { return FloatToTextDigits(metres, 0, 1); }

std::string LevelCellText(const levelcell& c) {
    return std::to_string(c.step) + " [" + FloatToTextGeneral(c.K, 2) + "]";
}

std::string StepCellText(const levelcell& c) {
    return std::to_string(c.step) + " [" + std::to_string(static_cast<long long>(roundHalfEven(c.K))) + "]";
}

int StepFromCellText(const std::string& text) {
    std::string_view t(text);
    const auto bracket = t.find('[');
    // The bracket part goes first, so "3 [120]" leaves "3 " for the trimming below.
    if (bracket != std::string_view::npos) t = t.substr(0, bracket);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    int step = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), step);
    // The number has to use up the whole remaining text: "2.5" and "3a" stop early and give 0, as
    // do an empty cell and a value too large for int.
    if (ec != std::errc() || end != t.data() + t.size() || t.empty() || step <= 0) return 0;
    return step;
}

std::string WorksheetPositionText(double x, double y) {
    return "X= " + FloatToTextDigits(x, 0, 1) + ", sp= " + FloatToTextDigits(y, 0, 1);
}

} // namespace qv
