#pragma once

// Isoline labels: captions of the labelled levels, isoline colours made unique so that pixels can
// be told apart by colour, and the placement of the labels by analysing the rendered picture: a
// class grid says for every pixel which labelled isoline (if any) it shows, and each label goes
// where its isoline runs straight through a box of the label's size with no other isoline near.

#include "charts/color.h"
#include "core/arrays.h"

#include <string>
#include <vector>

namespace qv {

/// A placed label: centre pixel in the picture, frame colour, caption and direction.
struct tmet {
    int LabelX = 0; ///< column of the label centre
    int LabelY = 0; ///< row of the label centre
    TColor Color = 0;
    std::string Caption;
    bool Vertical = false; ///< the text runs upwards
};

/// Each channel moved by `step`, clamped to 0..255.
TColor ShiftColor(TColor color, int step);

/// Moves the line colour of every shown level off every fill colour and off the line colours of
/// the shown levels before it, by the smaller of a step up or down in grey steps. A flag list of
/// another length than the levels shows every level.
void SeparateLineColors(const arofintM& fillColors, arofintM& lineColors, const arofboolM& showLine);

/// Each value rounded to the coarsest power of ten that moves it by less than `tolerance` times
/// its gap to the neighbour (in logarithms when `logarithmic`); a value next to a sign change
/// that is tiny against the gap becomes 0. Fewer than two values stay as they are.
arofdoubleM RoundLabelValues(const arofdoubleM& values, bool logarithmic, double tolerance);

/// The caption and colour of a labelled level.
struct LabelText {
    int level = 0;
    std::string caption;
    TColor color = 0;
};

/// Captions of the levels (times `valueScale`, rounded for labels) and which levels get one:
/// all shown levels when there are at most 10, else every a-th level for the smallest stride a
/// that leaves 1 to 9 labelled levels.
std::vector<LabelText> BuildLabelTexts(const arofdoubleM& levels, const arofboolM& showLine, bool logarithmic,
                                       double valueScale, const arofintM& lineColors);

/// Per pixel the index of the labelled isoline drawn there, -1 for none.
struct LabelClassGrid {
    int width = 0;  ///< columns
    int height = 0; ///< rows
    std::vector<int> cells;

    LabelClassGrid() = default;
    LabelClassGrid(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * h, -1) {}
    bool inside(int row, int col) const { return row >= 0 && col >= 0 && row < height && col < width; }
    int at(int row, int col) const { return cells[static_cast<std::size_t>(row) * width + col]; }
    int& at(int row, int col) { return cells[static_cast<std::size_t>(row) * width + col]; }
};

/// Classifies the pixels of a rendered picture (row by row, `width` per row): the index of the
/// first label colour a pixel equals, else -1.
LabelClassGrid ClassifyLabelPixels(const std::vector<TColor>& pixels, int width, int height,
                                   const std::vector<LabelText>& labels);

/// The size of a label's search box in pixels (1.5 times the measured caption).
struct LabelSize {
    int w = 0;
    int h = 0;
};

/// Places up to four labels per labelled isoline, the first nearest the picture's centre, the
/// others spread over it; horizontal where the line runs straight across the box, vertical
/// where fewer than four horizontal places exist. Each placed box is written into the grid so
/// that later labels avoid it. A grid of 9 pixels or less in either direction gets no labels.
std::vector<tmet> PlaceLabelsOnGrid(LabelClassGrid& grid, const std::vector<LabelText>& labels,
                                    const std::vector<LabelSize>& sizes);

} // namespace qv
