/*
 * Expands a few tick colours into colour tables and answers single colour lookups, with 0, black,
 * wherever no pair of ticks applies. GetColorTable first lets CheckPositions repair the positions,
 * then interpolates through InterpolateColorsAt and, for a stepped palette, picks its band colours
 * from that result. ColorAt reads the ticks directly and repairs nothing. Code that edits Colors
 * or Positions has to keep the two in step, or the next check replaces the positions by even
 * spacing. Table is separate and changes only when BuildTable or an owner writes it.
 */
#include "charts/grad_palette.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Halves go to the even neighbour, so 127.5 becomes 128 and 2.5 becomes 2. GetColorTable also uses
// this to round a table index.
int channel(double x) { return static_cast<int>(roundHalfEven(x)); }

TColor mixColors(TColor c0, TColor c1, double t) {
    return rgbColor(channel(t * (colorRed(c1) - colorRed(c0)) + colorRed(c0)),
                    channel(t * (colorGreen(c1) - colorGreen(c0)) + colorGreen(c0)),
                    channel(t * (colorBlue(c1) - colorBlue(c0)) + colorBlue(c0)));
}

} // namespace

void TGradPalette::CopyTo(TGradPalette& dest) const {
    dest.Colors = Colors;
    dest.Positions = Positions;
    // When AllowSteps differs, dest keeps its own step settings. Its Table still holds the old
    // colours in either case, until it is built again.
    if (dest.AllowSteps == AllowSteps) {
        dest.Stepped = Stepped;
        dest.Steps = Steps;
    }
}

void TGradPalette::BuildTable() {
    // Without colours the last tick index would be -1, so the table is filled with black at its
    // usual length.
    if (Colors.empty()) {
        Table.assign(251, 0);
        return;
    }
    InterpolateColors(250, Colors, static_cast<int>(Colors.size()) - 1, Table);
}

void TGradPalette::CheckPositions() {
    bool ok = Positions.size() == Colors.size();
    // Equal neighbours are accepted, since two ticks at one position make a sharp colour change.
    // Writing i + 1 < size also keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; ok && i + 1 < Positions.size(); ++i)
        if (Positions[i] > Positions[i + 1]) ok = false;
    if (ok) return;
    const std::size_t n = Colors.size();
    Positions.assign(n, 0.0);
    // Four colours get 0, 33.3, 66.7 and 100. A single colour stays at 0, because n - 1 would be a
    // zero divisor.
    for (std::size_t i = 0; n > 1 && i < n; ++i)
        Positions[i] = static_cast<double>(i) / static_cast<double>(n - 1) * 100.0;
}

arofintM TGradPalette::GetColorTable(int N) {
    CheckPositions();
    const int b = Steps;
    // A table of zero length or fewer than two steps has no bands to spread: it is continuous.
    if (!Stepped || AllowSteps == 0 || b < 2 || N < 1) return InterpolateColorsAt(std::max(N, 0), Colors, Positions);
    // This holds b + 1 colours for b bands; the bands pick from it so that both end colours are
    // used.
    const arofintM t = InterpolateColorsAt(b, Colors, Positions);
    arofintM out(static_cast<std::size_t>(N) + 1);
    for (int i = 0; i <= N; ++i) {
        // With N = 8 and b = 4, entries 0 and 1 fall in band 0, 2 and 3 in band 1, 4 and 5 in band
        // 2, and 6 to 8 in band 3. Entry N would reach band b, hence the cap at b - 1.
        const int k = std::min(b - 1, static_cast<int>(std::floor(static_cast<double>(i) / N * b)));
        // Band k of b takes entry b * k / (b - 1), rounded: for 4 bands these are 0, 1, 3 and 4,
        // so the first band has the first colour of t and the last band its last. The divisor
        // needs b to be at least 2, which the test above ensures.
        out[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(channel(static_cast<double>(b) * k / (b - 1)))];
    }
    return out;
}

TColor TGradPalette::ColorAt(double position) const {
    TColor result = 0;
    // The method is const and cannot repair Positions, so with unequal lengths only the ticks that
    // have both a colour and a position count.
    const std::size_t n = std::min(Colors.size(), Positions.size());
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double p0 = Positions[k], p1 = Positions[k + 1];
        if (!(p0 <= position && position <= p1)) continue;
        // Two ticks at one position: the later colour, as the later pair wins anyway.
        const double t = p1 > p0 ? (position - p0) / (p1 - p0) : 1.0;
        result = mixColors(ColorToRGB(Colors[k]), ColorToRGB(Colors[k + 1]), t);
    }
    return result;
}

arofintM InterpolateColorsAt(int N, const arofintM& colours, const arofdoubleM& positions) {
    N = std::max(N, 0);
    arofintM out(static_cast<std::size_t>(N) + 1, 0);
    // Enough colours are copied directly, and the positions have no influence then.
    if (static_cast<int>(colours.size()) >= N + 1) {
        for (int i = 0; i <= N; ++i) out[static_cast<std::size_t>(i)] = colours[static_cast<std::size_t>(i)];
        return out;
    }
    const std::size_t n = std::min(colours.size(), positions.size());
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // Each tick is moved down to a whole entry: with N = 10 the ticks 0, 33.3, 66.7 and 100
        // land on entries 0, 3, 6 and 10. Neighbouring pairs both write their shared entry, the
        // first with t = 1 and the second with t = 0, which is the same tick colour.
        const double fe = std::floor(N * positions[k] / 100.0);
        const double fl = std::floor(N * positions[k + 1] / 100.0);
        if (!(fl >= fe)) continue;
        const TColor c0 = ColorToRGB(colours[k]), c1 = ColorToRGB(colours[k + 1]);
        // Positions outside 0..100 (possible in a palette file) only colour the entries that exist.
        const double lo = std::max(fe, 0.0), hi = std::min(fl, static_cast<double>(N));
        // Two ticks on one entry leave no distance to divide by, so the entry simply takes the
        // first colour; a following pair that starts there writes it again.
        if (fl == fe) {
            if (fe >= 0.0 && fe <= N) out[static_cast<std::size_t>(fe)] = c0;
            continue;
        }
        // The weight uses the unclamped fe, so cutting off the range does not shift the colours.
        // With fe = -5 and fl = 5, entry 0 correctly gets t = 0.5.
        for (double j = lo; j <= hi; j += 1.0) out[static_cast<std::size_t>(j)] = mixColors(c0, c1, (j - fe) / (fl - fe));
    }
    return out;
}

void SetPredefinedPalette(TGradPalette& palette, int index) {
    static const std::array<arofintM, 8> sets = {{
        {rgbColor(0, 0, 255), rgbColor(0, 128, 0), rgbColor(255, 255, 0), rgbColor(255, 0, 0)},
        {rgbColor(255, 0, 0), rgbColor(255, 255, 0), rgbColor(0, 128, 0), rgbColor(0, 0, 255)},
        {rgbColor(255, 255, 255), rgbColor(0, 0, 0)},
        {rgbColor(255, 0, 0), rgbColor(255, 255, 255), rgbColor(0, 0, 255)},
        {rgbColor(0, 0, 255), rgbColor(255, 255, 255), rgbColor(255, 0, 0)},
        {rgbColor(0, 25, 80), rgbColor(37, 87, 255), rgbColor(0, 185, 0), rgbColor(255, 255, 0),
         rgbColor(255, 72, 72), rgbColor(255, 0, 255)},
        {rgbColor(0, 0, 128), rgbColor(0, 0, 255), rgbColor(0, 255, 255), rgbColor(0, 255, 0),
         rgbColor(0, 128, 0), rgbColor(255, 255, 0), rgbColor(255, 0, 0), rgbColor(128, 0, 128)},
        {rgbColor(255, 0, 0), rgbColor(255, 255, 0), rgbColor(0, 255, 0), rgbColor(0, 255, 255),
         rgbColor(0, 0, 255), rgbColor(128, 0, 128)},
    }};
    if (index >= 0 && index < static_cast<int>(sets.size())) palette.Colors = sets[static_cast<std::size_t>(index)];
    // Clearing makes the lengths differ, which forces CheckPositions to space the ticks evenly.
    // Otherwise old positions of the same length would be kept for the new colours.
    palette.Positions.clear();
    palette.CheckPositions();
}

void SortPaletteTicks(TGradPalette& palette, int& selectedTick, int& draggedTick) {
    auto& pos = palette.Positions;
    auto& col = palette.Colors;
    const std::size_t n = std::min(pos.size(), col.size());
    // A tick of -1 or beyond the common length reports false, and its index is then left
    // untouched.
    auto positionOf = [&](int tick, double& p) {
        if (tick < 0 || static_cast<std::size_t>(tick) >= n) return false;
        p = pos[static_cast<std::size_t>(tick)];
        return true;
    };
    // The positions are noted before sorting, since the indices lose their meaning once ticks are
    // exchanged.
    double selectedPos = 0.0, draggedPos = 0.0;
    const bool hasSelected = positionOf(selectedTick, selectedPos);
    const bool hasDragged = positionOf(draggedTick, draggedPos);
    // Passes repeat until one makes no exchange. Position and colour move together, and because
    // only a strictly greater position is exchanged, equal ones keep their order and the loop
    // ends.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (pos[i] > pos[i + 1]) {
                std::swap(pos[i], pos[i + 1]);
                std::swap(col[i], col[i + 1]);
                swapped = true;
            }
    }
    // Finds the tick again by its position: for 0, 60, 40, 100 with tick 1 selected, 60 moves to
    // index 2 and the selection becomes 2. Among ticks at the same position the first is taken.
    auto firstAt = [&](double p, int& tick) {
        for (std::size_t i = 0; i < n; ++i)
            if (pos[i] == p) {
                tick = static_cast<int>(i);
                return;
            }
    };
    if (hasSelected) firstAt(selectedPos, selectedTick);
    if (hasDragged) firstAt(draggedPos, draggedTick);
}

// All callers share one static table, so the reference stays valid after the call. Hue family f,
// counted from 0, starts at index 30 + 12 * f; the second family therefore starts at index 42.
const std::array<TColor, 256>& PaletteColorGrid() {
    // 10 system colours, 20 greys, 18 hue families of six shades and six tints, 10 more system
    // colours; stored as 0x00BBGGRR.
    static const std::array<TColor, 256> grid = {
        0xFFFFFF, 0xFFFF00, 0xFF00FF, 0xFF0000, 0x00FFFF, 0x00FF00, 0x0000FF, 0x808080,
        0xA4A0A0, 0xF0FBFF, 0x0E0E0E, 0x1A1A1A, 0x262626, 0x323232, 0x3E3E3E, 0x4A4A4A,
        0x565656, 0x626262, 0x6E6E6E, 0x7A7A7A, 0x868686, 0x929292, 0x9E9E9E, 0xAAAAAA,
        0xB6B6B6, 0xC2C2C2, 0xCECECE, 0xDADADA, 0xE6E6E6, 0xF2F2F2, 0x005050, 0x007373,
        0x009696, 0x00B9B9, 0x00DCDC, 0x00FFFF, 0x25FFFF, 0x48FFFF, 0x6BFFFF, 0x8EFFFF,
        0xB1FFFF, 0xD4FFFF, 0x005032, 0x00734A, 0x009662, 0x00B97A, 0x00DC92, 0x00FFAA,
        0x25FFAA, 0x48FFB8, 0x6BFFC6, 0x8EFFD4, 0xB1FFE2, 0xD4FFF0, 0x005019, 0x007325,
        0x009631, 0x00B93D, 0x00DC49, 0x00FF55, 0x25FF57, 0x48FF73, 0x6BFF8F, 0x8EFFAB,
        0xB1FFC7, 0xD4FFE3, 0x005000, 0x007300, 0x009600, 0x00B900, 0x00DC00, 0x00FF00,
        0x25FF25, 0x48FF48, 0x6BFF6B, 0x8EFF8E, 0xB1FFB1, 0xD4FFD4, 0x195000, 0x257300,
        0x319600, 0x3DB900, 0x49DC00, 0x55FF00, 0x57FF25, 0x73FF48, 0x8FFF6B, 0xABFF8E,
        0xC7FFB1, 0xE3FFD4, 0x325000, 0x4A7300, 0x629600, 0x7AB900, 0x92DC00, 0xAAFF00,
        0xAAFF25, 0xB8FF48, 0xC6FF6B, 0xD4FF8E, 0xE2FFB1, 0xF0FFD4, 0x505000, 0x737300,
        0x969600, 0xB9B900, 0xDCDC00, 0xFFFF00, 0xFFFF25, 0xFFFF48, 0xFFFF6B, 0xFFFF8E,
        0xFFFFB1, 0xFFFFD4, 0x503200, 0x734A00, 0x966200, 0xB97A00, 0xDC9200, 0xFFAA00,
        0xFFAA25, 0xFFB848, 0xFFC66B, 0xFFD48E, 0xFFE2B1, 0xFFF0D4, 0x501900, 0x732500,
        0x963100, 0xB93D00, 0xDC4900, 0xFF5500, 0xFF5725, 0xFF7348, 0xFF8F6B, 0xFFAB8E,
        0xFFC7B1, 0xFFE3D4, 0x500000, 0x730000, 0x960000, 0xB90000, 0xDC0000, 0xFF0000,
        0xFF2525, 0xFF4848, 0xFF6B6B, 0xFF8E8E, 0xFFB1B1, 0xFFD4D4, 0x500019, 0x730025,
        0x960031, 0xB9003D, 0xDC0049, 0xFF0055, 0xFF2557, 0xFF4873, 0xFF6B8F, 0xFF8EAB,
        0xFFB1C7, 0xFFD4E3, 0x500032, 0x73004A, 0x960062, 0xB9007A, 0xDC0092, 0xFF00AA,
        0xFF25AA, 0xFF48B8, 0xFF6BC6, 0xFF8ED4, 0xFFB1E2, 0xFFD4F0, 0x500050, 0x730073,
        0x960096, 0xB900B9, 0xDC00DC, 0xFF00FF, 0xFF25FF, 0xFF48FF, 0xFF6BFF, 0xFF8EFF,
        0xFFB1FF, 0xFFD4FF, 0x320050, 0x4A0073, 0x620096, 0x7A00B9, 0x9200DC, 0xAA00FF,
        0xAA25FF, 0xB848FF, 0xC66BFF, 0xD48EFF, 0xE2B1FF, 0xF0D4FF, 0x190050, 0x250073,
        0x310096, 0x3D00B9, 0x4900DC, 0x5500FF, 0x5725FF, 0x7348FF, 0x8F6BFF, 0xAB8EFF,
        0xC7B1FF, 0xE3D4FF, 0x000050, 0x000073, 0x000096, 0x0000B9, 0x0000DC, 0x0000FF,
        0x2525FF, 0x4848FF, 0x6B6BFF, 0x8E8EFF, 0xB1B1FF, 0xD4D4FF, 0x001950, 0x002573,
        0x003196, 0x003DB9, 0x0049DC, 0x0055FF, 0x2557FF, 0x4873FF, 0x6B8FFF, 0x8EABFF,
        0xB1C7FF, 0xD4E3FF, 0x003250, 0x004A73, 0x006296, 0x007AB9, 0x0092DC, 0x00AAFF,
        0x25AAFF, 0x48B8FF, 0x6BC6FF, 0x8ED4FF, 0xB1E2FF, 0xD4F0FF, 0xF0CAA6, 0xC0DCC0,
        0xC0C0C0, 0x808000, 0x800080, 0x800000, 0x008080, 0x008000, 0x000080, 0x000000,
    };
    return grid;
}

} // namespace qv
