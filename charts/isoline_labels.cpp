/*
 * Gives isolines distinct colours, turns their levels into captions and finds places for these in
 * the drawn picture. SeparateLineColors has to run before the picture is drawn, because
 * ClassifyLabelPixels recognises a line by exact colour alone. The position of an entry in the
 * list from BuildLabelTexts is the key shared by all later steps: it is the class number in the
 * grid and the index into the label sizes. PlaceLabelsOnGrid searches the grid label by label and
 * writes the boxes it places back into it, so the order of the labels affects the result.
 */
#include "charts/isoline_labels.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

// Channels are clamped separately, so (250, 10, 0) moved by 10 becomes (255, 20, 10). At white or
// black a further step returns the same colour, which the search in SeparateLineColors uses as its
// stop sign.
TColor ShiftColor(TColor color, int step) {
    auto ch = [step](int v) { return std::clamp(v + step, 0, 255); };
    return rgbColor(ch(colorRed(color)), ch(colorGreen(color)), ch(colorBlue(color)));
}

// Works in place and in level order. Hidden levels keep their colours and are not remembered in
// `earlier`, so a shown line may share a colour with a hidden one.
void SeparateLineColors(const arofintM& fillColors, arofintM& lineColors, const arofboolM& showLine) {
    const std::size_t n = lineColors.size();
    const bool allShown = showLine.size() != n;
    std::vector<TColor> earlier;
    for (std::size_t i = 0; i < n; ++i) {
        if (!allShown && !showLine[i]) continue;
        auto collides = [&](TColor c) {
            return std::find(fillColors.begin(), fillColors.end(), c) != fillColors.end() ||
                   std::find(earlier.begin(), earlier.end(), c) != earlier.end();
        };
        auto walk = [&](TColor c, int step) {
            while (collides(c)) {
                const TColor next = ShiftColor(c, step);
                // The colour no longer moves at white or black; without this exit a colliding end
                // colour would loop for ever.
                if (next == c) break;
                c = next;
            }
            return c;
        };
        const TColor c = lineColors[i];
        // A colour without a collision gives u == d == c and is kept. Otherwise the packed values
        // are compared: from grey 100 with free colours at 103 above and 99 below, the darker one
        // wins. Equal distances go to the lighter one, and black is not taken by this comparison.
        const TColor u = walk(c, 1), d = walk(c, -1);
        // A walk that got stuck at white or black still collides: the other way wins then.
        if (collides(u) && !collides(d)) lineColors[i] = d;
        else if (collides(d) && !collides(u)) lineColors[i] = u;
        else lineColors[i] = std::abs(d - c) < std::abs(u - c) && d > 0 ? d : u;
        earlier.push_back(lineColors[i]);
    }
}

arofdoubleM RoundLabelValues(const arofdoubleM& v, bool logarithmic, double tolerance) {
    const std::size_t n = v.size();
    arofdoubleM r = v;
    if (n < 2) return r;
    auto t = [logarithmic](double x) { return logarithmic ? std::log(x) : x; };
    for (std::size_t i = 0; i < n; ++i) {
        // The gap to the next value sets the allowed error; the last value uses the gap before it.
        // Equal neighbours give a gap of 0, which no rounding can beat, so such a value stays as
        // it is.
        const double g = i + 1 < n ? std::fabs(t(v[i + 1]) - t(v[i])) : std::fabs(t(v[i]) - t(v[i - 1]));
        // Tries the coarsest unit first and stops at the first that fits. For 98.7 followed by 203
        // at tolerance 0.05 the limit is about 5.2: thousands give 0 and fail, hundreds give 100,
        // which is off by 1.3 and is taken. With logarithms a result of 0 is infinitely far away
        // and fails by itself.
        for (int d = 10; d >= -10; --d) {
            const double rounded = d >= 0 ? roundHalfEven(v[i] / std::pow(10.0, d)) * std::pow(10.0, d)
                                          : roundHalfEven(v[i] * std::pow(10.0, -d)) / std::pow(10.0, -d);
            if (std::fabs(t(rounded) - t(v[i])) < tolerance * g) {
                r[i] = rounded;
                break;
            }
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Gaps come from the unrounded values. For -0.04, 1, 2 at tolerance 0.01 the first value
        // survives rounding, but the signs around the middle differ and 0.04 is below 5 % of the
        // gap 1, so it becomes 0.
        const double b = std::min(std::fabs(v[i] - v[i - 1]), std::fabs(v[i + 1] - v[i]));
        if (r[i - 1] * r[i + 1] < 0.0 && b != 0.0 && std::fabs(r[i - 1] / b) < 0.05) r[i - 1] = 0.0;
    }
    return r;
}

std::vector<LabelText> BuildLabelTexts(const arofdoubleM& levels, const arofboolM& showLine, bool logarithmic,
                                       double valueScale, const arofintM& lineColors) {
    const std::size_t n = levels.size();
    arofdoubleM scaled = levels;
    for (double& v : scaled) v *= valueScale;
    // Rounding sees hidden levels too, so a caption does not depend on which lines are switched
    // on.
    const arofdoubleM rounded = RoundLabelValues(scaled, logarithmic, 0.05);
    auto shown = [&](std::size_t k) { return showLine.size() != n || showLine[k]; };
    std::size_t shownCount = 0;
    for (std::size_t k = 0; k < n; ++k) shownCount += shown(k);
    std::size_t stride = 1;
    if (shownCount > 10) {
        // Counting starts at level 0 for any stride. With 25 shown levels stride 2 would label 13,
        // stride 3 labels 9 and is taken. If no stride fits, level 0 is hidden and the stride ends
        // at n + 1, so no label results.
        for (stride = 2; stride <= n; ++stride) {
            std::size_t labelled = 0;
            for (std::size_t k = 0; k < n; k += stride) labelled += shown(k);
            if (labelled >= 1 && labelled <= 9) break;
        }
    }
    std::vector<LabelText> out;
    for (std::size_t k = 0; k < n; k += stride)
        if (shown(k))
            out.push_back({static_cast<int>(k), FormatLevelLabel(rounded, static_cast<int>(k), 1.0),
                           k < lineColors.size() ? lineColors[k] : 0});
    return out;
}

// Expects at least width * height pixels. A pixel blended from a line and its surroundings equals
// no label colour and stays -1.
LabelClassGrid ClassifyLabelPixels(const std::vector<TColor>& pixels, int width, int height,
                                   const std::vector<LabelText>& labels) {
    LabelClassGrid grid(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const TColor p = pixels[static_cast<std::size_t>(r) * width + c];
            for (std::size_t i = 0; i < labels.size(); ++i)
                if (labels[i].color == p) {
                    grid.at(r, c) = static_cast<int>(i);
                    break;
                }
        }
    return grid;
}

namespace {

// A possible label centre. score tells how large a clear box fits around it: 1 for the label's
// box, 2 for twice its size, 3 for four times.
struct Candidate {
    int row, col;
    int score = 1;
    bool done = false;
    bool vertical = false;
    bool chosen = false;
};

// The tests of one box around (row, col). `along` runs across the line (columns for a
// horizontal label), `across` along the sides. Transposed for vertical labels.
class BoxTester {
public:
    BoxTester(const LabelClassGrid& grid, int label, bool vertical) : grid_(grid), label_(label), vertical_(vertical) {}

    // -1: the box leaves the grid; 0: fails; 1: passes.
    int test(int row, int col, int halfAlong, int halfAcross, int band) const {
        // In box coordinates: a = offset across the line direction's sides, s = offset along the sides.
        if (!inside(row, col, halfAlong, halfAcross) || !inside(row, col, halfAlong, band)) return -1;
        // The line must cross each end of the box exactly once, and within the narrow band around
        // the middle: the full-height test allows no second crossing elsewhere. Together with the
        // empty long edges this means that it enters at one end and leaves at the other.
        for (int side : {-halfAlong, halfAlong}) {
            if (!sideCrossedOnce(row, col, side, band)) return 0;
            if (!sideCrossedOnce(row, col, side, halfAcross)) return 0;
        }
        for (int edge : {-halfAcross, halfAcross})
            for (int a = -halfAlong; a <= halfAlong; ++a)
                if (cell(row, col, a, edge) >= 0) return 0;
        return 1;
    }

private:
    // Pixel at offset a along the label's length and s across it.
    int cell(int row, int col, int a, int s) const {
        return vertical_ ? grid_.at(row + a, col + s) : grid_.at(row + s, col + a);
    }
    bool inside(int row, int col, int halfAlong, int halfAcross) const {
        return vertical_ ? grid_.inside(row - halfAlong, col - halfAcross) && grid_.inside(row + halfAlong, col + halfAcross)
                         : grid_.inside(row - halfAcross, col - halfAlong) && grid_.inside(row + halfAcross, col + halfAlong);
    }
    // The side at offset `side` meets the label's line exactly once and no other labelled line
    // within +-reach.
    bool sideCrossedOnce(int row, int col, int side, int reach) const {
        int own = 0;
        for (int s = -reach; s <= reach; ++s) {
            const int k = cell(row, col, side, s);
            if (k == label_) ++own;
            else if (k >= 0) return false;
        }
        // Two pixels of the line on top of each other at this side count as two crossings and fail
        // the box.
        return own == 1;
    }

    const LabelClassGrid& grid_; // borrowed for the search
    int label_;
    bool vertical_;
};

// Appends to `out`, so a vertical search can follow a horizontal one on the same list. The margins
// of three half sizes spare hopeless positions; the tester still checks the exact bounds.
void searchCandidates(const LabelClassGrid& grid, int label, bool vertical, const LabelSize& size,
                      std::vector<Candidate>& out) {
    const int hw = size.w / 2, hh = size.h / 2, b = std::max(1, size.h / 6);
    const BoxTester tester(grid, label, vertical);
    // Along = the label's length direction; for a vertical label that is the rows.
    const int rowMargin = 3 * (vertical ? hw : hh), colMargin = 3 * (vertical ? hh : hw);
    // Rescoring starts here, since this tester knows one direction and must not touch candidates
    // of the other.
    const std::size_t first = out.size();
    for (int row = rowMargin; row <= grid.height - rowMargin; ++row)
        for (int col = colMargin; col <= grid.width - colMargin; ++col)
            if (grid.inside(row, col) && grid.at(row, col) == label && tester.test(row, col, hw, hh, b) == 1)
                out.push_back({row, col, 1, false, vertical, false});
    int band = b, halfAlong = hw, halfAcross = hh;
    for (int score = 2; score <= 3; ++score) {
        band *= 2;
        halfAlong *= 2;
        halfAcross *= 2;
        bool anyPassed = false;
        for (std::size_t i = first; i < out.size(); ++i) {
            Candidate& c = out[i];
            if (c.done) continue;
            const int result = tester.test(c.row, c.col, halfAlong, halfAcross, band);
            if (result == 1) {
                c.score = score;
                anyPassed = true;
            } else {
                // Failing and leaving the grid both end the growth, and the candidate keeps its
                // last score.
                c.done = true;
            }
        }
        if (!anyPassed) break;
    }
}

} // namespace

// Labels and sizes are paired by index, and entries without a partner are skipped. The first place
// is the one nearest the centre among the best scores; the others are added greedily.
std::vector<tmet> PlaceLabelsOnGrid(LabelClassGrid& grid, const std::vector<LabelText>& labels,
                                    const std::vector<LabelSize>& sizes) {
    std::vector<tmet> placed;
    if (grid.width <= 10 || grid.height <= 10) return placed;
    const double centreRow = grid.height / 2, centreCol = grid.width / 2;
    for (std::size_t l = 0; l < labels.size() && l < sizes.size(); ++l) {
        const int label = static_cast<int>(l);
        std::vector<Candidate> candidates;
        candidates.reserve(100);
        searchCandidates(grid, label, false, sizes[l], candidates);
        // Horizontal candidates stay in the list and compete with the vertical ones by score.
        if (candidates.size() < 4) searchCandidates(grid, label, true, sizes[l], candidates);
        if (candidates.empty()) continue;

        int n = 1;
        for (const auto& c : candidates) n = std::max(n, c.score);
        std::vector<std::size_t> chosen;
        {
            std::size_t best = 0;
            double bestDistance = -1.0;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (candidates[i].score != n) continue;
                const double d = (candidates[i].row - centreRow) * (candidates[i].row - centreRow) +
                                 (candidates[i].col - centreCol) * (candidates[i].col - centreCol);
                if (bestDistance < 0.0 || d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            candidates[best].chosen = true;
            chosen.push_back(best);
        }
        while (chosen.size() < 4) {
            std::size_t best = 0;
            double bestSum = -1.0;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                const Candidate& c = candidates[i];
                if (c.chosen || c.score != n) continue;
                bool farEnough = true;
                double sum = 0.0;
                for (std::size_t j : chosen) {
                    const int dr = std::abs(c.row - candidates[j].row), dc = std::abs(c.col - candidates[j].col);
                    // Distance is needed in both directions. In a grid of 500 by 500 a place must
                    // differ by more than 100 in one direction and more than 50 in the other, so
                    // one exactly above or beside a chosen place is refused.
                    farEnough = farEnough && ((dr > grid.height / 5 && dc > grid.width / 10) ||
                                              (dc > grid.width / 5 && dr > grid.height / 10));
                    sum += std::hypot(dr, dc);
                }
                if (farEnough && sum > bestSum) {
                    best = i;
                    bestSum = sum;
                }
            }
            if (bestSum < 0.0) {
                // When no place of this score is left far enough away, the next lower score is
                // tried; at 1 the label settles for fewer than four places.
                if (n > 1) {
                    --n;
                    continue;
                }
                break;
            }
            candidates[best].chosen = true;
            chosen.push_back(best);
        }
        for (std::size_t i : chosen) {
            const Candidate& c = candidates[i];
            placed.push_back({c.col, c.row, labels[l].color, labels[l].caption, c.vertical});
            const int bw = c.vertical ? sizes[l].h : sizes[l].w, bh = c.vertical ? sizes[l].w : sizes[l].h;
            // The box is filled with the label's own class. For later labels it is a foreign line
            // that blocks their boxes; this label's places were all chosen before.
            for (int r = c.row - bh / 2; r < c.row - bh / 2 + bh; ++r)
                for (int q = c.col - bw / 2; q < c.col - bw / 2 + bw; ++q)
                    if (grid.inside(r, q)) grid.at(r, q) = label;
        }
    }
    return placed;
}

} // namespace qv
