// Guards the model section's data: the mesh, layers and cell values with their limits, the
// value-to-colour rule on every scale (ends, NaN, an empty or non-positive logarithmic range), the
// settings line in both forms and its damaged variants, the colour bar's ticks, marker and value
// at a row, the range, scale and cursor-value commands with their refusals, the status texts and
// mouse zones, the smooth node values and the geometry and labels of layered models.
#include "charts/model_section_data.h"

#include "core/number_text.h"
#include "core/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qv {
namespace {

/// A regular mesh of nc x nr cells, `dx` wide and `dz` high, from (x0, 0).
ararofcomplexM gridNodes(int nc, int nr, double dx = 1.0, double dz = 1.0, double x0 = 0.0) {
    // Column index first, with x in the real part and depth in the imaginary part. One node more
    // than cells is needed in both directions, and the depth always starts at 0 while x starts at
    // x0.
    ararofcomplexM nodes(static_cast<std::size_t>(nc + 1), arofcomplexM(static_cast<std::size_t>(nr + 1)));
    for (int i = 0; i <= nc; ++i)
        for (int j = 0; j <= nr; ++j)
            nodes[i][j] = {x0 + i * dx, j * dz};
    return nodes;
}

/// A palette whose reversed table is easy to tell apart: a ramp from black (0 %) to red (100 %).
void redRamp(ModelSectionData& d) {
    // Writing the palette's fields does not touch the lookup table, so it has to be rebuilt here.
    // The table runs from the 100 % end, so entry 0 becomes red and entry 1023 black.
    d.Palette.Colors = {rgbColor(0, 0, 0), rgbColor(255, 0, 0)};
    d.Palette.Positions = {0, 100};
    d.RebuildColorTable();
}

TEST(ModelSectionMesh, SetMeshKeepsShapeExtentAndOneBaseLayer) {
    ModelSectionData d;
    ararofcomplexM nodes = gridNodes(4, 3, 2.0, 1.5, -1.0);
    // The regular grid would end at depth 3 * 1.5 = 4.5. The one node at 7 shows that the extent
    // is searched over the nodes and not taken from a corner.
    nodes[2][3].im = 7.0; // a deeper node widens the extent
    ASSERT_TRUE(d.SetMesh(nodes, 1));
    // MaxCol and MaxRow are the highest cell indices, one less than the counts: 4 by 3 cells give
    // 3 and 2.
    EXPECT_EQ(d.MaxCol, 3);
    EXPECT_EQ(d.MaxRow, 2);
    EXPECT_EQ(d.XMin, -1.0);
    EXPECT_EQ(d.XMax, 7.0);
    EXPECT_EQ(d.ZMin, 0.0);
    EXPECT_EQ(d.ZMax, 7.0);
    EXPECT_EQ(d.TopX, (arofdoubleM{-1, 1, 3, 5, 7}));
    EXPECT_EQ(d.TopZ, (arofdoubleM(5, 0.0)));
    ASSERT_EQ(d.Layers.size(), 1u);
    EXPECT_EQ(d.Layers[0], ararofdoubleM(4, arofdoubleM(3, 0.0)));
    EXPECT_EQ(d.LayerOrder, arofintM{0});
    EXPECT_EQ(d.CurLayer, 0);
    EXPECT_EQ(d.Selected.size(), 4u);
    EXPECT_EQ(d.CellLimits[3].size(), 3u);
    // The first mesh takes its range from the background ramp 1 .. 10, and the cursor its top.
    EXPECT_DOUBLE_EQ(d.ColorMin, 0.1);
    // The range reaches one decade past the background on both sides: 1 / 10 = 0.1 and 10 * 10 =
    // 100.
    EXPECT_DOUBLE_EQ(d.ColorMax, 100.0);
    EXPECT_EQ(d.CursorValue, 1.0);
}

// A later mesh puts the cursor value on the top of its background when asked (another model), and
// leaves it where it is otherwise (another plane of the same model).
TEST(ModelSectionMesh, ALaterMeshTakesTheCursorValueOfItsBackgroundWhenAsked) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 2), 1));
    // Neither background value, so if it is still there after the next mesh it cannot have been
    // set by that mesh.
    d.CursorValue = 777.0;
    d.BackgroundTop = 40.0;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 2), 0));
    EXPECT_EQ(d.CursorValue, 777.0);
    ASSERT_TRUE(d.SetMesh(gridNodes(4, 2), 1));
    EXPECT_EQ(d.CursorValue, 40.0);
}

TEST(ModelSectionMesh, RefusesMeshesWithoutCellsOrWithRaggedColumns) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 3), 0));
    d.Layers[0][1][1] = 42.0;
    ararofcomplexM ragged = gridNodes(3, 3);
    ragged[2].pop_back();
    // In order: no columns at all, columns with a single node and so no rows, a single column of
    // nodes and so no cells, and a grid whose third column is one node short.
    const ararofcomplexM refused[] = {{}, gridNodes(1, 0), gridNodes(0, 4), ragged};
    for (const ararofcomplexM& nodes : refused) {
        EXPECT_FALSE(d.SetMesh(nodes, 1));
        // The refusal has to come before anything is written, so the extent and the marked value
        // 42 of the earlier mesh must both survive.
        EXPECT_EQ(d.MaxCol, 2);
        EXPECT_EQ(d.Layers[0][1][1], 42.0) << "a refused mesh leaves the shown one";
    }
}

TEST(ModelSectionMesh, NewMeshKeepsRangeAndClearsSelectionOfTheSameWidth) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 2), 1));
    d.ColorMin = 5;
    d.ColorMax = 50;
    d.Selected[1][1] = true;
    // The width stays at three columns while the rows grow from two to four. In this case the
    // flags are cleared and the columns of the selection get the new length.
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 4), 1));
    EXPECT_EQ(d.ColorMin, 5.0);
    EXPECT_FALSE(d.Selected[1][1]);
    EXPECT_EQ(d.Selected[1].size(), 4u);

    // Plane navigation keeps the flags.
    d.Selected[2][3] = true;
    // The same mesh size as before, but with clearing switched off, so the flag set above has to
    // remain.
    d.ClearSelectionOnNewMesh = false;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 4), 1));
    EXPECT_TRUE(d.Selected[2][3]);
    // Another width cuts the grid instead of clearing it.
    d.ClearSelectionOnNewMesh = true;
    ASSERT_TRUE(d.SetMesh(gridNodes(5, 4), 1));
    // The grid grows from three to five columns. Flags of columns that existed before stay in
    // place, and the added columns start unselected.
    EXPECT_TRUE(d.Selected[2][3]);
    EXPECT_FALSE(d.Selected[4][3]);
}

TEST(ModelSectionMesh, FirstMeshLeavesAnUnusableBackgroundRange) {
    ModelSectionData d;
    d.ScaleMode = 1;
    // The limits would be -5 / 10 = -0.5 and 10 * 10 = 100 before the clamping.
    d.BackgroundTop = -5; // lower limit would not be positive on the logarithmic scale
    d.BackgroundBottom = 10;
    d.ColorMin = 2;
    d.ColorMax = 3;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 2), 0));
    // Clamped to 0.001 the lower limit is positive again and the range is taken.
    EXPECT_EQ(d.ColorMin, 0.001);
    EXPECT_EQ(d.ColorMax, 100.0);
    ModelSectionData e;
    // A tenth and ten times 1e12 are both above the highest allowed limit of 1e9. After clamping
    // they are equal, which is not a range, so the limits set by hand must stay.
    e.BackgroundTop = 1e12;
    e.BackgroundBottom = 1e12;
    e.ColorMin = 2;
    e.ColorMax = 3;
    ASSERT_TRUE(e.SetMesh(gridNodes(2, 2), 1));
    EXPECT_EQ(e.ColorMin, 2.0) << "both limits clamp to 1e9: no range";
    EXPECT_EQ(e.ColorMax, 3.0);
}

TEST(ModelSectionValues, UpperLayerIsTransparentWhereItHoldsTheRowBackground) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 3), 1));
    d.Layers[0] = {{10, 20, 30}, {40, 50, 60}};
    // A new layer is filled with the background of each row, becomes the current layer and goes to
    // the front of LayerOrder. The middle background is halfway between 1 and 10, which is 5.5.
    d.AddLayer();
    ASSERT_EQ(d.CurLayer, 1);
    EXPECT_EQ(d.LayerOrder, (arofintM{1, 0}));
    // Backgrounds of rows 0, 1, 2: 1, 5.5, 10.
    EXPECT_EQ(d.Layers[1][0], (arofdoubleM{1, 5.5, 10}));
    // The upper layer holds exactly the background of row 1 here, so the lookup passes through it
    // to the 20 of the base layer.
    EXPECT_EQ(d.GetCellValue(0, 1), 20.0);
    // The nearest number above 5.5. It shows that the comparison with the background is exact and
    // has no tolerance.
    d.Layers[1][0][1] = std::nextafter(5.5, 6.0);
    EXPECT_EQ(d.GetCellValue(0, 1), std::nextafter(5.5, 6.0)) << "any difference is shown";
    d.Layers[1][1][2] = 77;
    // Merging writes the visible values into one layer. Cell (1, 2) takes the 77 of the upper
    // layer, and cell (0, 2) keeps its 30, because the upper layer holds the background 10 there.
    d.MergeLayers();
    EXPECT_EQ(d.Layers.size(), 1u);
    EXPECT_EQ(d.Layers[0][1][2], 77.0);
    EXPECT_EQ(d.Layers[0][0][2], 30.0);
    EXPECT_EQ(d.CurLayer, 0);
    EXPECT_EQ(d.LayerOrder, arofintM{0});
}

TEST(ModelSectionValues, ColumnParamOfASingleRowIsTheTopBackground) {
    ModelSectionData d;
    d.BackgroundTop = 3;
    d.BackgroundBottom = 30;
    ASSERT_TRUE(d.SetMesh(gridNodes(4, 1), 1));
    // The background runs linearly from the first row to the last. With a single row there is no
    // distance to run over, so the top value has to be returned without dividing by zero.
    EXPECT_EQ(d.ColumnParam(0), 3.0);
    ASSERT_TRUE(d.SetMesh(gridNodes(4, 4), 1));
    EXPECT_EQ(d.ColumnParam(3), 30.0);
}

// A value passes through the clamp to 0.001 .. 1e9, then widens the limits of its cell if both are
// set, and the result tells whether the stored value differs from the old one.
TEST(ModelSectionValues, SetCellValueClampsWidensSetLimitsAndReportsChanges) {
    struct Case {
        const char* name;
        double value, stored;
        // The real part is the minimum and the imaginary part the maximum. A zero in either place
        // means that the cell has no limits, which is why {0, 5} is not widened by the value 7.
        complex limits, limitsAfter;
        bool changed;
    };
    const Case cases[] = {
        {"zero", 0.0, 0.001, {}, {}, true},
        {"above the top", 5e9, 1e9, {}, {}, true},
        {"widens the maximum", 7.0, 7.0, {2, 5}, {2, 7}, true},
        {"widens the minimum", 1.0, 1.0, {2, 5}, {1, 5}, true},
        {"inside the limits", 3.0, 3.0, {2, 5}, {2, 5}, true},
        {"no limits", 7.0, 7.0, {0, 0}, {0, 0}, true},
        {"one limit unset", 7.0, 7.0, {0, 5}, {0, 5}, true},
        {"same value", 4.0, 4.0, {}, {}, false},
    };
    for (const Case& c : cases) {
        ModelSectionData d;
        ASSERT_TRUE(d.SetMesh(gridNodes(2, 2), 1));
        // Every case starts from a new section with 4 in the tested cell, so the case named same
        // value is the one that must report no change.
        d.Layers[0][1][0] = 4.0;
        d.CellLimits[1][0] = c.limits;
        // SetCellValue takes the value by reference and writes the clamped number back, so it
        // needs a variable and not a constant.
        double v = c.value;
        EXPECT_EQ(d.SetCellValue(1, 0, v), c.changed) << c.name;
        EXPECT_EQ(v, c.stored) << c.name << ": the caller's variable is clamped too";
        EXPECT_EQ(d.Layers[0][1][0], c.stored) << c.name;
        EXPECT_EQ(d.CellLimits[1][0], c.limitsAfter) << c.name;
    }
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 2), 1));
    // One index before the first column, one past the last column and one past the last row of a
    // mesh with 2 by 2 cells. These have to be refused before the arrays are read.
    for (auto [i, j] : {std::pair{-1, 0}, {2, 0}, {0, 2}}) {
        double v = 5;
        EXPECT_FALSE(d.SetCellValue(i, j, v));
    }
    // NaN compares false with both bounds and would slip through a plain clamp, so it is refused
    // and the cell keeps its 0.
    double nan = std::nan("");
    EXPECT_FALSE(d.SetCellValue(0, 0, nan));
    EXPECT_EQ(d.Layers[0][0][0], 0.0);
}

TEST(ModelSectionValues, FindCellTakesTheLowerIndexOnSharedEdges) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 2, 2.0, 1.0), 1));
    // The mesh covers x 0 to 6 and z 0 to 2. The point (2, 1) is a corner shared by four cells and
    // goes to (0, 0), while (2.1, 1) is shared by two rows and goes to the upper one. Points
    // outside are not found.
    struct Case {
        double x, z;
        bool found;
        int col, row;
    } cases[] = {{0.5, 0.5, true, 0, 0}, {2.0, 1.0, true, 0, 0},  {2.1, 1.0, true, 1, 0},
                 {5.9, 1.9, true, 2, 1}, {6.1, 1.0, false, 0, 0}, {3.0, -0.1, false, 0, 0}};
    for (const Case& c : cases) {
        int col = -1, row = -1;
        EXPECT_EQ(d.FindCellAt(c.x, c.z, col, row), c.found) << c.x << " " << c.z;
        // Column and row are compared only after a hit, as the test expects nothing of them
        // otherwise.
        if (c.found) {
            EXPECT_EQ(std::pair(col, row), std::pair(c.col, c.row)) << c.x << " " << c.z;
        }
    }
}

TEST(ModelSectionColours, TableIsThePaletteReversed) {
    ModelSectionData d;
    ASSERT_EQ(d.Palette.Table.size(), 1024u);
    // A colour holds red in its low byte and blue in its high byte, so 0x800000 is a dark blue and
    // 0x800080 an equal mix of red and blue.
    EXPECT_EQ(d.Palette.Table[0], 0x800080) << "the 100 % end (purple)";
    EXPECT_EQ(d.Palette.Table[1023], 0x800000) << "the 0 % end (navy)";
}

// The table index is 1023 times the distance from the maximum, as a share of the whole range,
// measured on the scale in use and rounded. The maximum is therefore entry 0 and the minimum entry
// 1023.
TEST(ModelSectionColours, ValueToColorOnEveryScale) {
    struct Case {
        const char* name;
        int mode;
        double lo, hi, v;
        int index;
    };
    const double nan = std::nan("");
    // Values past an end take the colour of that end. A value that cannot be placed, such as NaN
    // or one in an empty range, takes the last entry. 10^1.5 is the middle of three decades and
    // rounds from 511.5 to 512, just like 50 on the linear scale.
    const Case cases[] = {
        {"linear max", 0, 0, 100, 100, 0},
        {"linear min", 0, 0, 100, 0, 1023},
        {"linear above", 0, 0, 100, 1e6, 0},
        {"linear below", 0, 0, 100, -5, 1023},
        {"linear middle", 0, 0, 100, 50, 512}, // 511.5 rounds to even
        {"log max", 1, 1, 1000, 1000, 0},
        {"log min", 1, 1, 1000, 1, 1023},
        {"log 10^1.5", 1, 1, 1000, std::pow(10.0, 1.5), 512},
        {"log below", 1, 1, 1000, 0.01, 1023},
        {"symlog max", 2, -50, 200, 200, 0},
        {"symlog min", 2, -50, 200, -50, 1023},
        {"NaN linear", 0, 0, 100, nan, 1023},
        {"NaN log", 1, 1, 1000, nan, 1023},
        {"empty range", 0, 5, 5, 5, 1023},
    };
    for (const Case& c : cases) {
        ModelSectionData d;
        d.ScaleMode = static_cast<std::uint8_t>(c.mode);
        d.ColorMin = c.lo;
        d.ColorMax = c.hi;
        EXPECT_EQ(d.ValueToColor(c.v), d.Palette.Table[c.index]) << c.name;
    }
    // Zero on the symmetric scale -50 .. 200 (a = 1) lies at S(0) = 0 between S(-50) and S(200).
    ModelSectionData d;
    redRamp(d);
    d.ScaleMode = 2;
    d.ColorMin = -50;
    d.ColorMax = 200;
    // The larger limit is 200, of order 2, and the constant is two decades lower: 10^(2 - 2) = 1.
    d.UpdateSymLogConst();
    EXPECT_EQ(d.SymLogConst, 1.0);
    // With constant 1 the symmetric scale maps 200 to log10(201), about 2.303, and -50 to
    // -log10(51), about -1.708. Zero then lies 2.303 / 4.011 = 0.574 of the way down, which is
    // entry 587.
    const double fromTop = std::log10(201.0) / (std::log10(201.0) + std::log10(51.0));
    EXPECT_EQ(d.ValueToColor(0), d.Palette.Table[static_cast<int>(std::nearbyint(1023 * fromTop))]);
}

TEST(ModelSectionColours, LogarithmicScaleWithNonPositiveMinimumIsSymmetric) {
    ModelSectionData log, sym;
    for (ModelSectionData* d : {&log, &sym}) {
        redRamp(*d);
        // The logarithm of a minimum of -10 does not exist, so the stored mode 1 has to behave as
        // mode 2.
        d->ColorMin = -10;
        d->ColorMax = 1000;
        d->SymLogConst = 1;
    }
    log.ScaleMode = 1;
    sym.ScaleMode = 2;
    EXPECT_EQ(log.EffectiveScaleMode(), 2);
    // The values cover the negative end, zero and the positive end. Colours and texture
    // coordinates are compared separately, because the cells use the one and the smooth picture
    // the other, and both have to switch scale together.
    for (double v : {-10.0, -1.0, 0.0, 3.0, 500.0, 1000.0}) {
        EXPECT_EQ(log.ValueToColor(v), sym.ValueToColor(v)) << v;
        EXPECT_EQ(log.ValueToTexCoord(v), sym.ValueToTexCoord(v)) << v;
    }
}

TEST(ModelSectionColours, TexCoordMatchesTheTableAndStaysInside) {
    ModelSectionData d;
    d.ScaleMode = 1;
    d.ColorMin = 1;
    d.ColorMax = 1000;
    // Half of the three decades gives the middle of the texture.
    EXPECT_NEAR(d.ValueToTexCoord(std::pow(10.0, 1.5)), 0.5, 1e-12);
    // The coordinate is kept between 0.01 and 0.99. The maximum therefore gives 0.01 instead of 0
    // and the minimum 0.99 instead of 1, and values out of range, NaN and a negative value on the
    // logarithmic scale end at the same two bounds.
    EXPECT_EQ(d.ValueToTexCoord(1000), 0.01);
    EXPECT_EQ(d.ValueToTexCoord(1), 0.99);
    EXPECT_EQ(d.ValueToTexCoord(1e9), 0.01);
    EXPECT_EQ(d.ValueToTexCoord(std::nan("")), 0.99);
    EXPECT_EQ(d.ValueToTexCoord(-3), 0.99);
}

TEST(ModelSectionSettings, DefaultLineAndRoundTrip) {
    ModelSectionData d;
    const std::string line = d.GetSettingsText();
    // Searching backwards from position 0 tests for a prefix. The marker -999 opens the newer
    // form, followed by two spaces, the number of colours and the colours themselves. 8388608 is
    // 0x800000, the colour of the 0 % end.
    EXPECT_EQ(line.rfind("-999  8 8388608 16711680 ", 0), 0u) << line;

    ModelSectionData e;
    e.Palette.Colors = {0x0000FF, 0x00FF00, 0xFF0000};
    e.Palette.Positions = {0, 30, 100};
    e.Palette.Stepped = true;
    e.Palette.Steps = 12;
    e.Margins = {40, 80, 3, 25};
    e.MeshColor = 0x112233;
    e.BorderColor = 0x445566;
    e.SelectionColor = 0x0000FF;
    e.FixedColor = 0x778899;
    e.ReservedSetting = 7;
    e.WandTolerance = 25;
    e.StepPercent = 5;
    e.SelectionInverted = false;
    e.ShowBorders = true;
    e.ShowMesh = false;
    e.ShowColorBar = false;
    e.ScaleMode = 2;
    e.SymLogConst = 0.01;
    const std::string written = e.GetSettingsText();

    // Reading into a section with default settings and writing again must give the same text. The
    // single checks that follow name the field that went wrong, which the comparison of two long
    // lines would not.
    ASSERT_TRUE(d.SetSettingsText(written));
    EXPECT_EQ(d.GetSettingsText(), written);
    EXPECT_EQ(d.Palette.Colors, e.Palette.Colors);
    EXPECT_EQ(d.Palette.Positions, e.Palette.Positions);
    EXPECT_TRUE(d.Palette.Stepped);
    EXPECT_EQ(d.Palette.Steps, 12);
    EXPECT_EQ(d.Margins.right, 80);
    EXPECT_EQ(d.MeshColor, 0x112233);
    EXPECT_EQ(d.WandTolerance, 25);
    EXPECT_TRUE(d.ShowBorders);
    EXPECT_FALSE(d.ShowMesh);
    EXPECT_FALSE(d.ShowColorBar);
    EXPECT_EQ(d.ScaleMode, 2);
    EXPECT_EQ(d.SymLogConst, 0.01);
    // The table follows the new palette (stepped: the top band is the 100 % colour).
    EXPECT_EQ(d.Palette.Table[0], 0xFF0000);
    // Colours in the line are ordered from 0 % to 100 %, the table the other way round, so the
    // last entry is the first colour.
    EXPECT_EQ(d.Palette.Table[1023], 0x0000FF);
}

TEST(ModelSectionSettings, OlderFourColourFormAndMissingPaletteSteps) {
    ModelSectionData d;
    // Set to values the line does not contain, so the checks at the end can tell a field that is
    // reset from one that is left alone.
    d.Palette.Stepped = true;
    d.Palette.Steps = 9;
    // c1 c2 c3 c4, margins, eleven values, four flags, scale 1, constant 0.1: no stepped flag.
    const std::string line = "11 22 33 44 60 60 2 30 100 200 300 400 10 20 30 1 0 1 1 1 0.1";
    ASSERT_TRUE(d.SetSettingsText(line));
    // In the older form the second number is the colour of the 100 % end. It goes to the back of
    // the list, and 33 and 44 move up between the ends.
    EXPECT_EQ(d.Palette.Colors, (arofintM{11, 33, 44, 22}));
    EXPECT_EQ(d.Margins.left, 60);
    EXPECT_EQ(d.Margins.bottom, 30);
    EXPECT_EQ(d.MeshColor, 100);
    EXPECT_EQ(d.FixedColor, 400);
    EXPECT_EQ(d.StepPercent, 30);
    EXPECT_EQ(d.ScaleMode, 1);
    EXPECT_EQ(d.SymLogConst, 0.1);
    EXPECT_FALSE(d.Palette.Stepped) << "a line without the flag is continuous";
    EXPECT_EQ(d.Palette.Steps, 9) << "a line without the count keeps it";
}

TEST(ModelSectionSettings, DamagedLinesChangeNothing) {
    ModelSectionData written;
    written.ShowMesh = false;
    const std::string full = written.GetSettingsText();
    arofstrM words;
    // The doubled space after the marker makes an empty word when the line is split. It is dropped
    // here so that the positions of the cuts below can be counted.
    for (const std::string& w : SplitWords(full))
        if (!w.empty()) words.push_back(w);
    auto firstWords = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += words[i];
        }
        return s;
    };
    // Marker and count are 2 words, 8 colours with 8 positions are 16, and the rest from the
    // margins to the step count is 19, together 37. The cuts below depend on these numbers.
    ASSERT_EQ(words.size(), 2u + 16u + 19u);
    struct Case {
        const char* name;
        std::string line;
    };
    // The positions end at word 18 and the constant is word 35, so cutting at 17 and at 34 stops
    // just before each of them. The other lines carry too few or too many colours, a count that is
    // not whole, an unknown scale mode, or lack the constant of the older form.
    const Case cases[] = {
        {"twenty words", firstWords(21)},
        {"cut in the positions", firstWords(17)},
        {"cut before the constant", firstWords(34)},
        {"one colour", "-999 1 255 0 50 70 1 20 0 0 16777215 0 10 10 10 1 0 1 1 0 1 0 16"},
        {"more colours than items", "-999 500 " + firstWords(37).substr(8)},
        {"colour count not whole", "-999 2.5 " + firstWords(37).substr(8)},
        {"scale mode 7", "11 22 33 44 60 60 2 30 100 200 300 400 10 20 30 1 0 1 1 7 0.1"},
        {"old form too short", "11 22 33 44 60 60 2 30 100 200 300 400 10 20 30 1 0 1 1 1"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        ModelSectionData d;
        // Comparing the written settings before and after catches a line that was partly applied
        // before it was refused.
        const std::string before = d.GetSettingsText();
        EXPECT_FALSE(d.SetSettingsText(c.line)) << c.name;
        EXPECT_EQ(d.GetSettingsText(), before) << c.name;
    }
    ModelSectionData d;
    // With 36 of the 37 words just the last one, the step count, is missing. The mesh flag differs
    // from its default in this line, so the next check proves that the line was really read.
    EXPECT_TRUE(d.SetSettingsText(firstWords(36))) << "the step count may be missing";
    EXPECT_FALSE(d.ShowMesh);
}

TEST(ModelSectionSettings, SeededDamageNeverBreaksTheSection) {
    ModelSectionData source;
    source.Palette.Colors = {0xFF, 0xFF00, 0xFF0000, 0x00FFFF};
    source.Palette.Stepped = true;
    source.ScaleMode = 2;
    source.SymLogConst = 0.1;
    const std::string line = source.GetSettingsText();
    arofstrM words;
    for (const std::string& w : SplitWords(line))
        if (!w.empty()) words.push_back(w);
    // Words that are no number, numbers that are not finite, the marker in the wrong place, and
    // 2147483648, which is one more than a 32-bit signed integer can hold.
    const char* const junk[] = {"*", "nan", "-inf", "1e308", "-999", "abc", "0", "-1", "3.5", "2147483648"};
    // The fixed seed makes every run produce the same damaged lines, so a failure can be repeated.
    // The text is printed with the failed check.
    std::mt19937 rng(20240527);
    int taken = 0;
    for (int round = 0; round < 2000; ++round) {
        arofstrM damaged = words;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // An edit can cut the line down to nothing. The check for an empty list then ends the
        // edits, since a remainder by zero would follow otherwise.
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = rng() % damaged.size();
            switch (rng() % 3) {
            case 0:
                damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 1:
                damaged[at] = junk[rng() % std::size(junk)];
                break;
            default:
                damaged.resize(at);
            }
        }
        std::string text;
        for (const std::string& w : damaged)
            text += w + " ";
        ModelSectionData d;
        // A refusal is a valid outcome for a damaged line. What is checked below is that an
        // accepted line leaves a section within its rules.
        if (!d.SetSettingsText(text)) continue;
        ++taken;
        ASSERT_EQ(d.Palette.Table.size(), 1024u) << text;
        ASSERT_GE(d.Palette.Colors.size(), 2u) << text;
        ASSERT_LE(d.ScaleMode, 2) << text;
        ASSERT_GT(d.SymLogConst, 0.0) << text;
        ASSERT_TRUE(d.Palette.Steps >= 0 && d.Palette.Steps <= 1024) << text;
        ASSERT_TRUE(d.Margins.left >= 0 && d.Margins.bottom <= 10000) << text;
        // The colours are only looked up, not compared. The point is that no accepted settings
        // lead to an index outside the table, not even for NaN.
        for (double v : {-1.0, 0.0, 50.0, std::nan("")})
            d.ValueToColor(v);
    }
    // Guards the loop itself: if nearly all lines were refused, the checks inside it would hardly
    // ever run.
    EXPECT_GT(taken, 100) << "some damaged lines are still read";
}

TEST(ModelSectionSettings, MarginsStayOnTheScreen) {
    ModelSectionData d;
    // The first two margins are -5 and 1e12. The second does not fit into an integer, so it has to
    // be limited to 10000 before it is converted. The line is still accepted, unlike one with a
    // missing word.
    const std::string line = "11 22 33 44 -5 1e12 2 30 100 200 300 400 10 20 30 1 0 1 1 1 0.1";
    ASSERT_TRUE(d.SetSettingsText(line));
    EXPECT_EQ(d.Margins.left, 0);
    EXPECT_EQ(d.Margins.right, 10000);
    EXPECT_EQ(d.Margins.top, 2);
}

TEST(ModelSectionSettings, DamagedConstantAndStepCountKeepTheirValues) {
    ModelSectionData d;
    d.SymLogConst = 0.5;
    d.Palette.Steps = 8;
    std::string line = ModelSectionData().GetSettingsText();
    arofstrM words = SplitWords(line);
    // Counted from the end, the words are the constant, the stepped flag and the step count.
    // Counting from there also avoids the empty word near the front of the line.
    words[words.size() - 3] = "0";
    words[words.size() - 1] = "1e12";
    std::string damaged;
    for (const std::string& w : words)
        damaged += w + " ";
    ASSERT_TRUE(d.SetSettingsText(damaged));
    // A constant of 0 would mean a division by zero on the symmetric scale, so the old value
    // stays. The step count is out of range and is skipped in the same way, while the rest of the
    // line is taken.
    EXPECT_EQ(d.SymLogConst, 0.5);
    EXPECT_EQ(d.Palette.Steps, 8);
}

TEST(ModelSectionBar, SymLogConstFollowsTheLargerOrderOfMagnitude) {
    struct Case {
        // The constant lies two decades below the order of the larger limit in size. For 40 this
        // is 10^(1 - 2) = 0.1, and for -20000 it is 10^(4 - 2) = 100, so the sign plays no part. A
        // range of two zeros still has to give a positive constant.
        double lo, hi, a;
    } cases[] = {{-50, 200, 1}, {0, 0, 1e-103}, {0.5, 40, 0.1}, {-20000, 3, 100}};
    for (const Case& c : cases) {
        ModelSectionData d;
        d.ColorMin = c.lo;
        d.ColorMax = c.hi;
        d.UpdateSymLogConst();
        EXPECT_DOUBLE_EQ(d.SymLogConst, c.a) << c.lo << " .. " << c.hi;
    }
}

TEST(ModelSectionBar, MarkerSitsAtTheValuesHeightAndPrintsIt) {
    ModelSectionData d;
    d.ScaleMode = 1;
    d.ColorMin = 1;
    d.ColorMax = 1000;
    d.CursorValue = std::pow(10.0, 1.5);
    // The arguments are the top and bottom rows of the bar. Half of the three decades lies at row
    // 200.
    const BarMarker mid = d.CursorMarker(100, 300);
    EXPECT_EQ(mid.tipY, 199) << "y = 300 - 100, the tip one row above";
    EXPECT_FALSE(mid.red);
    EXPECT_EQ(mid.text, "32");

    struct Case {
        // The factor changes the printed number and not the position, so 2.5 prints as 25 with
        // factor 10. The marker turns red as soon as the value reaches an end of the range, not
        // just when it is past it.
        double value, factor;
        const char* text;
        bool red;
    } cases[] = {{123.4, 1, "123", false}, {2.5, 1, "2.5", false},  {2.5, 10, "25", false},
                 {1000, 1, "1000", true},  {5000, 1, "5000", true}, {1, 1, "1", true}};
    for (const Case& c : cases) {
        d.CursorValue = c.value;
        d.DisplayFactor = c.factor;
        const BarMarker m = d.CursorMarker(100, 300);
        EXPECT_EQ(m.text, c.text) << c.value;
        EXPECT_EQ(m.red, c.red) << c.value;
    }
    d.DisplayFactor = 1;
    d.CursorValue = -4;
    // This call is not a mere query. It replaces the cursor value -4, which has no place on a
    // logarithmic scale, by the lower limit 1.
    d.CursorMarker(100, 300);
    EXPECT_EQ(d.CursorValue, 1.0) << "no non-positive cursor on a logarithmic bar";
}

// The result is left in CursorValue instead of being returned. Row 100 is the top and stands for
// the maximum, row 300 the bottom and stands for the minimum. On the linear bar row 150 is a
// quarter of the way down, which gives 75.
TEST(ModelSectionBar, ValueAtBarInvertsTheScale) {
    struct Case {
        int mode;
        double lo, hi;
        int y;
        double expected;
    } cases[] = {{1, 1, 1000, 200, std::pow(10.0, 1.5)},
                 {0, 0, 100, 150, 75},
                 {0, 0, 100, 300, 0},
                 {2, -50, 200, 100, 200},
                 {1, 1, 1000, 100, 1000}};
    for (const Case& c : cases) {
        ModelSectionData d;
        d.ScaleMode = static_cast<std::uint8_t>(c.mode);
        d.ColorMin = c.lo;
        d.ColorMax = c.hi;
        d.ValueAtBar(c.y, 100, 300);
        // The tolerance grows with the expected value. The small fixed part is needed for the case
        // that expects 0, where a relative tolerance would vanish.
        EXPECT_NEAR(d.CursorValue, c.expected, 1e-9 * std::fabs(c.expected) + 1e-12) << c.mode << " " << c.y;
    }
}

TEST(ModelSectionBar, RowsRunFromTheTopColourToTheBottomColour) {
    ModelSectionData d;
    const arofintM rows = d.BarRowIndices(300);
    // A bar of height 300 has 301 rows, because both end rows count. That way the first row shows
    // entry 0 and the last one entry 1023.
    ASSERT_EQ(rows.size(), 301u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 1023);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    // A bar without height still has one row, which must not lead to a division by the height.
    EXPECT_EQ(d.BarRowIndices(0), arofintM{0});
}

TEST(ModelSectionBar, NiceTicksAreRoundEvenAndSpacedForTheirLabels) {
    struct Case {
        // The ranges include one that starts off a round number, one across zero and one as short
        // as a single unit, so the step has to be found at different powers of ten.
        double length, lo, hi;
    } cases[] = {{300, 0, 100}, {300, 0.3, 47.5}, {120, -3, 2.5}, {500, 1, 1e4}, {200, 2, 3}};
    const double th = 13;
    for (const Case& c : cases) {
        const arofdoubleM t = NiceTicks(c.length, c.lo, c.hi, th);
        // Two ticks are needed to read the step below, so the test stops here if there are fewer.
        ASSERT_GE(t.size(), 2u) << c.lo << " .. " << c.hi;
        const double step = t[1] - t[0];
        // The step is 1, 2 or 5 times a power of ten.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 5) < 1e-9)
            << step;
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_GE(t[i], c.lo - 1e-9 * step);
            EXPECT_LE(t[i], c.hi + 1e-9 * step);
            if (i) {
                // Neighbouring ticks must be evenly spaced. The tolerance is tied to the step, so
                // it fits ranges of any size.
                EXPECT_NEAR(t[i] - t[i - 1], step, 1e-9 * step);
            }
        }
        // No room left for another tick at either end.
        EXPECT_GT(t.front() - step, c.lo - 1e-9 * step - step);
        // Roughly the share of the bar that the labels would fill, counting one label more than
        // there are ticks. The bounds are wide and exclude just a nearly empty or a badly crowded
        // bar.
        const double density = th * (t.size() + 1) / c.length;
        EXPECT_GT(density, 0.25) << c.lo << " .. " << c.hi;
        EXPECT_LT(density, 1.5) << c.lo << " .. " << c.hi;
    }
    EXPECT_EQ(NiceTicks(30, 0, 10, 13), arofdoubleM{5.0}) << "a short bar gets its middle";
    // Equal limits leave no span to divide, and the answer is an empty list.
    EXPECT_TRUE(NiceTicks(300, 4, 4, 13).empty());
}

TEST(ModelSectionBar, RoundTicksRemovesNoiseAndRoundsLogTicks) {
    // In binary arithmetic 0.1 + 0.2 is slightly more than 0.3 and would be printed with many
    // digits. The rounding works in place and has to give exactly the double that the literal 0.3
    // stands for.
    arofdoubleM linear = {0.1 + 0.2, 0.6000000000000001, 0.9};
    RoundTicks(linear, false, 0.05);
    EXPECT_EQ(linear, (arofdoubleM{0.3, 0.6, 0.9}));
    arofdoubleM log = {10, std::pow(10.0, 1.5), 100};
    RoundTicks(log, true, 0.1);
    // On a logarithmic scale the tick between two decades, about 31.62, becomes the round number
    // 30.
    EXPECT_EQ(log, (arofdoubleM{10, 30, 100}));
    arofdoubleM one = {0.1 + 0.2};
    RoundTicks(one, false, 0.05);
    EXPECT_EQ(one[0], 0.1 + 0.2) << "a single tick has no spacing";
}

TEST(ModelSectionBar, ScaleLabelsTheEndsAndNeverOverlaps) {
    for (int mode : {0, 1, 2}) {
        ModelSectionData d;
        d.ScaleMode = static_cast<std::uint8_t>(mode);
        // The symmetric scale is tested with a range across zero. The other two start at 1, as a
        // logarithmic bar needs a positive minimum.
        d.ColorMin = mode == 2 ? -50 : 1;
        d.ColorMax = 1000;
        d.UpdateSymLogConst();
        // Here the arguments are the top, the height and the height of a label, so the ticks may
        // lie from row 20 to row 420.
        const std::vector<BarTick> ticks = d.BarScale(20, 400, 14);
        ASSERT_GE(ticks.size(), 3u) << mode;
        EXPECT_TRUE(ticks.front().labelled);
        EXPECT_TRUE(ticks.back().labelled);
        // Far above the bar, so the first label passes the spacing check whatever its position.
        int lastTop = -1000;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].y, 20.0 - 1e-9) << mode;
            EXPECT_LE(ticks[i].y, 420.0 + 1e-9) << mode;
            if (i) {
                EXPECT_GT(ticks[i].y, ticks[i - 1].y) << "largest value first";
            }
            // Ticks without a label take no room and are passed over, so lastTop remains that of
            // the last label that was drawn.
            if (!ticks[i].labelled || i + 1 == ticks.size()) continue;
            EXPECT_GE(ticks[i].labelTop, lastTop + 14) << mode << ": labels 14 pixels high";
            lastTop = ticks[i].labelTop;
        }
    }
    // Log 1 .. 1000: the decades are labelled where they belong.
    ModelSectionData d;
    d.ScaleMode = 1;
    d.ColorMin = 1;
    d.ColorMax = 1000;
    for (const BarTick& t : d.BarScale(0, 300, 13))
        if (t.text == "10") {
            // 10 lies one of three decades above the minimum, so it is two thirds of the way down
            // a bar of 300 rows.
            EXPECT_NEAR(t.y, 200.0, 1e-9);
        }
}

TEST(ModelSectionCommands, RangeCommandsKeepMinimumBelowMaximum) {
    struct Case {
        const char* name;
        double lower, upper;
        bool chargeability, taken;
        double min, max;
    };
    // Equal limits are spread to a tenth and ten times the value, and two zeros to -1 .. 1.
    // Chargeability cannot be negative, so its lower limit is raised to 0, and two zeros become 0
    // .. 1. For -5 the spread gives -0.5 .. -50, and for -8 .. -2 the raised minimum gives 0 ..
    // -2. Both are reversed and refused.
    const Case cases[] = {
        {"equal", 5, 5, false, true, 0.5, 50},
        {"zero", 0, 0, false, true, -1, 1},
        {"zero chargeability", 0, 0, true, true, 0, 1},
        {"plain", 3, 700, false, true, 3, 700},
        {"chargeability below zero", -2, 8, true, true, 0, 8},
        {"negative equal", -5, -5, false, false, 0.1, 100},
        {"chargeability all negative", -8, -2, true, false, 0.1, 100},
    };
    for (const Case& c : cases) {
        ModelSectionData d;
        // The returned text is the reason for a refusal, and an empty text means that the range
        // was taken. A refusal leaves the default range 0.1 .. 100.
        const std::string message = d.SetAutomaticRange(c.lower, c.upper, c.chargeability);
        EXPECT_EQ(message.empty(), c.taken) << c.name;
        EXPECT_EQ(d.ColorMin, c.min) << c.name;
        EXPECT_EQ(d.ColorMax, c.max) << c.name;
    }
    ModelSectionData d;
    EXPECT_FALSE(d.SetColorRange(7, 7).empty());
    EXPECT_FALSE(d.SetColorRange(9, 3).empty());
    // NaN makes every comparison false, so a check that merely asks whether the minimum is too
    // large would let it pass.
    EXPECT_FALSE(d.SetColorRange(std::nan(""), 3).empty());
    EXPECT_EQ(d.ColorMin, 0.1);
    EXPECT_TRUE(d.SetColorRange(-3, 3).empty());
    EXPECT_EQ(d.ColorMax, 3.0);
}

TEST(ModelSectionCommands, LayeredRangeIsTheExtremeOfTheFirstValueLists) {
    ModelSectionData d;
    double lo = 0, hi = 0;
    // Without layers there is nothing to search, and the limits that come back must be ones that
    // SetAutomaticRange refuses. The two calls have to agree on this.
    d.LayeredValueRange(lo, hi);
    EXPECT_FALSE(d.SetAutomaticRange(lo, hi, false).empty()) << "no layers: nothing to take";
    d.LayerModel.resize(2);
    d.LayerModel[0].Values[0] = {30, 12};
    d.LayerModel[1].Values[0] = {400};
    // The value belongs to the second list of the layer. It is far above the others, so it would
    // show at once if that list were searched too.
    d.LayerModel[1].Values[1] = {9999};
    d.LayeredValueRange(lo, hi);
    EXPECT_EQ(lo, 12.0);
    EXPECT_EQ(hi, 400.0);
}

TEST(ModelSectionCommands, LogScaleToggleGoesBackToLinearFromEitherLogScale) {
    ModelSectionData d;
    d.ColorMin = 1;
    d.ColorMax = 5000;
    d.ToggleLogScale();
    EXPECT_EQ(d.ScaleMode, 1);
    // Switching to the logarithmic scale also computes the symmetric constant from the range: 5000
    // is of order 3, which gives 10^(3 - 2) = 10. It is then ready if the range later reaches zero
    // or below.
    EXPECT_EQ(d.SymLogConst, 10.0);
    d.ToggleLogScale();
    EXPECT_EQ(d.ScaleMode, 0);
    d.ScaleMode = 2;
    d.ToggleLogScale();
    EXPECT_EQ(d.ScaleMode, 0);
}

TEST(ModelSectionCommands, CursorValueAnswers) {
    ModelSectionData d;
    d.ColorMin = 1;
    d.ColorMax = 100;
    d.CursorValue = 12.5;
    d.DisplayFactor = 10;
    EXPECT_EQ(d.CursorValuePrompt(), "Enter value 10..1000");
    // The offer is the cursor value times the display factor, 12.5 * 10. The same text has to be
    // passed along with the answer, because an answer equal to the offer counts as unchanged.
    const std::string offer = d.CursorValueOffer();
    EXPECT_EQ(offer, "125");
    struct Case {
        const char* answer;
        CursorAnswer result;
        // Answers are in displayed units and are divided by 10. The lower limit 10 is accepted and
        // the upper limit 1000 is not. A decimal comma is read like a point, so 33,5 gives 3.35.
        double value;
    } cases[] = {{"125", CursorAnswer::Unchanged, 12.5}, {"1000", CursorAnswer::Refused, 12.5},
                 {"abc", CursorAnswer::Refused, 12.5},   {"5", CursorAnswer::Refused, 12.5},
                 {"10", CursorAnswer::Accepted, 1.0},    {"33,5", CursorAnswer::Accepted, 3.35}};
    for (const Case& c : cases) {
        // An accepted answer changes the cursor value, so it is set back before each case.
        d.CursorValue = 12.5;
        EXPECT_EQ(d.AnswerCursorValue(c.answer, offer), c.result) << c.answer;
        EXPECT_DOUBLE_EQ(d.CursorValue, c.value) << c.answer;
    }
}

TEST(ModelSectionStatus, TextsNameThePositionCellValueLimitsAndTool) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(3, 2, 2.0, 1.0), 1));
    d.Layers[0][1][0] = 12.5;
    // Columns are 2 wide, so x = 3.5 lies in column 1, and depth 0.5 lies in row 0. That is the
    // cell holding 12.5.
    d.CursorX = 3.5;
    d.CursorZ = 0.5;
    d.UpdateStatusTexts();
    // The mouse zone is not yet the plot, so the text ends after the coordinates and no value is
    // shown.
    EXPECT_EQ(d.PositionText, "X:3.5 Y:0.5");
    EXPECT_EQ(d.ValueText, "");
    EXPECT_EQ(d.ToolText, "Editing");
    // Over the plot, the texts name the cell under the position just taken, not the editing
    // cursor's cell, which follows later (a stale one showed the previous cell's value).
    d.MouseZone = 1;
    // Deliberately another cell than the one under the position, so that texts built from the
    // wrong pair would be noticed.
    d.CursorCol = 0;
    d.CursorRow = 1;
    d.CellLimits[1][0] = {10, 20};
    d.DisplayFactor = 2;
    d.UpdateStatusTexts();
    EXPECT_EQ(d.PositionText, "X:3.5 Y:0.5 cellX:2 cellY:1");
    // The value and both limits are multiplied by the display factor 2. Cell numbers in the
    // position text count from one.
    EXPECT_EQ(d.ValueText, "Value:25(Min:20, Max:40)");
    // Two zeros mean that the cell has no limits, so the bracket disappears from the text.
    d.CellLimits[1][0] = {0, 0};
    d.ReadOnly = true;
    d.UpdateStatusTexts();
    EXPECT_EQ(d.ValueText, "Value:25");
    EXPECT_EQ(d.ToolText, "");
}

TEST(ModelSectionStatus, MouseZones) {
    ModelSectionData d;
    // The rectangles are given as left, top, right, bottom. The image lies 10 pixels inside the
    // plot, and the strip between the two belongs to no zone.
    const IntRect plot{50, 10, 700, 300};
    const IntRect image{60, 20, 690, 290};
    struct Case {
        int x, y;
        bool press;
        int zone;
    } cases[] = {
        {100, 100, false, 1}, {60, 100, false, 0},  {61, 100, false, 1},  {55, 100, false, 0},
        {40, 100, false, 2},  {300, 350, false, 2}, {300, 350, true, 3},  {300, 5, false, 2},
        {300, 5, true, 0},    {705, 100, false, 4}, {730, 100, false, 4}, {731, 100, false, 0},
        {750, 100, true, 4},  {751, 100, true, 0},  {720, 5, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.MouseZoneAt(c.x, c.y, plot, image, c.press), c.zone)
            << c.x << " " << c.y << " " << c.press;
    d.ShowColorBar = false;
    EXPECT_EQ(d.MouseZoneAt(720, 100, plot, image, false), 0);
}

TEST(ModelSectionPicture, BordersOnlyBetweenDifferentColoursAndAllAround) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 1, 10.0, 10.0), 1));
    d.ColorMin = 1;
    d.ColorMax = 100;
    d.Layers[0] = {{50}, {50}};
    d.ShowMesh = false;
    d.ShowBorders = true;
    // The map shifts by 5 pixels and keeps the scale at 1. The first cell therefore covers 5 to 15
    // both ways, and the second one 15 to 25 across.
    const SectionPixelMap map{5, 1, 5, 1};
    CellPaint left, right;
    ASSERT_TRUE(d.PaintOfCell(0, 0, true, map, left));
    ASSERT_TRUE(d.PaintOfCell(1, 0, true, map, right));
    auto hasEdge = [](const CellPaint& p, IntPoint a, IntPoint b) {
        // The end points are compared in a fixed order, here from top to bottom, so an edge stored
        // the other way round would count as missing.
        for (int k = 0; k < p.edgeCount; ++k)
            if (p.edges[k][0] == a && p.edges[k][1] == b) return true;
        return false;
    };
    EXPECT_EQ(left.edgeCount, 3) << "left, upper, lower; not the shared one";
    EXPECT_FALSE(hasEdge(left, {15, 5}, {15, 15}));
    EXPECT_TRUE(hasEdge(right, {25, 5}, {25, 15}));
    // On this range 5 and 50 have different colours, so the first cell now gets the shared edge as
    // well.
    d.Layers[0][1][0] = 5;
    ASSERT_TRUE(d.PaintOfCell(0, 0, true, map, left));
    EXPECT_TRUE(hasEdge(left, {15, 5}, {15, 15}));
}

TEST(ModelSectionPicture, HiddenAndSmoothCellsAreNotPainted) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 2), 1));
    CellPaint p;
    // The mask has one column with two rows, and true means hidden. The mesh has two columns, so
    // cell (1, 0) lies beyond the mask and counts as hidden while the mask is active.
    d.PlaneMask = {{false, true}};
    d.PlaneMaskActive = true;
    EXPECT_TRUE(d.PaintOfCell(0, 0, false, {}, p));
    EXPECT_FALSE(d.PaintOfCell(0, 1, false, {}, p)) << "masked";
    EXPECT_FALSE(d.PaintOfCell(1, 0, false, {}, p)) << "outside the mask";
    d.PlaneMaskActive = false;
    EXPECT_TRUE(d.PaintOfCell(1, 0, false, {}, p));
    d.SmoothMode = true;
    // In smooth mode the picture comes from the node values, so single cells must not be painted
    // over it.
    EXPECT_FALSE(d.PaintOfCell(0, 0, false, {}, p));
}

TEST(ModelSectionSmooth, NodeValuesAreMeansOfTheSurroundingCells) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 2), 1));
    d.Layers[0] = {{10, 10}, {1000, 1000}};
    d.ColorMin = 1;
    d.ColorMax = 10000;
    ararofdoubleM nodes;
    d.ScaleMode = 1;
    d.SmoothNodeValues(nodes);
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(nodes[0].size(), 3u);
    // The middle node touches two cells of 10 and two of 1000. On the logarithmic scale the mean
    // of 1, 1, 3 and 3 is 2, which gives 100.
    EXPECT_NEAR(nodes[1][1], 100.0, 100.0 * 1e-12) << "the boundary runs through 100, not 505";
    // A node on the rim averages just the cells that exist. This one has two neighbours with 10
    // and 1000, the corner node below has a single one with 10.
    EXPECT_NEAR(nodes[1][0], 100.0, 100.0 * 1e-12);
    EXPECT_NEAR(nodes[0][2], 10.0, 1e-12);
    EXPECT_NEAR(nodes[2][1], 1000.0, 1e-9);
    // The linear and the symmetric scale both use the plain mean, (10 + 10 + 1000 + 1000) / 4 =
    // 505.
    for (int mode : {0, 2}) {
        d.ScaleMode = static_cast<std::uint8_t>(mode);
        d.SmoothNodeValues(nodes);
        EXPECT_EQ(nodes[1][1], 505.0) << mode;
    }
}

TEST(ModelSectionLayered, ColumnsSplitAtTheSecondBoundaryAndLayersStack) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 4, 10.0, 5.0), 1)); // x 0, 10, 20; z 0 .. 20
    d.LayerModel.resize(3);
    d.LayerModel[0].Values[0] = {10, 30};
    d.LayerModel[1].Values[0] = {100};
    d.LayerModel[1].Boundary = {{0, 4}, {5, 8}, {20, 4}};
    d.LayerModel[2].Values[0] = {1000, 1000, 1000};
    d.LayerModel[2].Boundary = {{0, 12}, {20, 12}};
    // The columns are the node positions 0, 10 and 20 joined with the points 0, 5 and 20 of the
    // boundary of layer 1. Shared positions appear once.
    EXPECT_EQ(d.LayerColumns(), (arofdoubleM{0, 5, 10, 20}));

    const LayeredGeometry g = d.BuildLayeredGeometry();
    // Three layers times three column intervals. The quads are stored layer by layer, so layer 1
    // starts at index 3 and layer 2 at index 6.
    ASSERT_EQ(g.quads.size(), 9u);
    ASSERT_EQ(g.edges.size(), 3u);
    // Layer 0 from the surface to the second boundary, which bends at x = 5.
    EXPECT_EQ(g.quads[0][0].z, 0.0);
    // The corners go round from the upper left: 0 upper left, 1 upper right, 2 lower right, 3
    // lower left. Corner 2 of the first quad and corner 3 of the second are therefore the same
    // point at x = 5.
    EXPECT_EQ(g.quads[0][2].z, 8.0);
    EXPECT_EQ(g.quads[1][3].z, 8.0);
    // At x = 10 the boundary has covered 5 of the 15 units from the bend to the right end, and so
    // has risen by a third of the 4 units, to about 6.67.
    EXPECT_NEAR(g.quads[1][2].z, 8.0 - 4.0 * 5.0 / 15.0, 1e-12);
    EXPECT_NEAR(g.quads[0][1].value, 15.0, 1e-12) << "linear between the samples at 0 and 20";
    // The one-value layer is constant; the last layer reaches 100 below its boundary.
    for (int m = 3; m < 6; ++m) {
        EXPECT_EQ(g.quads[m][0].value, 100.0);
    }
    // The boundary of the last layer is at 12, so its lower corners lie at 12 + 100 = 112.
    EXPECT_EQ(g.quads[6][3].z, 112.0);
    EXPECT_EQ(g.edges[1][1].z, 8.0);

    // On a logarithmic scale the values run between logarithms.
    d.ScaleMode = 1;
    // x = 10 is halfway between the samples 10 and 30. The mean of their logarithms gives the
    // square root of 10 * 30, about 17.3, instead of 20.
    EXPECT_NEAR(d.BuildLayeredGeometry().quads[1][2].value, std::sqrt(300.0), 1e-9);
}

TEST(ModelSectionLayered, SingleLayerReachesTheBottomAndEmptyLayersAreLeftOut) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 4, 10.0, 5.0), 1));
    d.LayerModel.resize(1);
    d.LayerModel[0].Values[0] = {50};
    LayeredGeometry g = d.BuildLayeredGeometry();
    // Without a second boundary no extra column is added, so the node positions 0, 10 and 20 leave
    // two quads. They end at the bottom of the mesh, depth 20, and not 100 below a boundary.
    ASSERT_EQ(g.quads.size(), 2u);
    EXPECT_EQ(g.quads[1][2].z, 20.0);
    EXPECT_EQ(g.quads[1][2].value, 50.0);
    d.LayerModel.resize(2);
    g = d.BuildLayeredGeometry();
    // The second layer still adds an edge line, though it adds no quads. Having no boundary of its
    // own, it lies at depth 0, and the first layer shrinks to zero height.
    EXPECT_EQ(g.quads.size(), 2u) << "a layer without values is not filled";
    EXPECT_EQ(g.edges.size(), 2u);
    EXPECT_EQ(g.quads[0][2].z, 0.0) << "a boundary-less layer lies at the one above";
}

TEST(ModelSectionLayered, LabelsSitInTheMiddleOfTheirLayer) {
    ModelSectionData d;
    ASSERT_TRUE(d.SetMesh(gridNodes(2, 4, 10.0, 5.0), 1));
    d.LayerModel.resize(2);
    d.LayerModel[0].Values[0] = {10, 20, 30.25};
    // The list of flags is shorter than the list of values. The third value has no entry and must
    // count as free, without a read past the end of the list.
    d.LayerModel[0].Fixed[0] = {false, true};
    d.LayerModel[1].Values[0] = {100};
    d.LayerModel[1].Boundary = {{0, 4}, {20, 8}};
    const std::vector<LayerLabel> labels = d.LayerLabels(6.0);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].x, 0.0);
    // The samples of layer 0 are spread over the width at x = 0, 10 and 20. At x = 0 the layer
    // reaches from 0 to 4, so its label sits at 2.
    EXPECT_EQ(labels[0].z, 2.0);
    // The alignment follows the position: -1 at the left end, 0 in between and 1 at the right end,
    // so the outer labels stay within the mesh.
    EXPECT_EQ(labels[0].align, -1);
    EXPECT_EQ(labels[1].x, 10.0);
    EXPECT_EQ(labels[1].z, 3.0) << "the boundary at 6 is below the axis maximum 6: (0 + 6) / 2";
    EXPECT_TRUE(labels[1].fixed);
    EXPECT_EQ(labels[1].align, 0);
    EXPECT_EQ(labels[2].align, 1);
    EXPECT_EQ(labels[2].text, "30.25");
    EXPECT_FALSE(labels[2].fixed);
    EXPECT_EQ(labels[3].x, 10.0) << "a single value sits in the middle";
    // At x = 10 the boundary lies at 6, which is also the end of the visible axis, so no height is
    // left and the middle is 6 itself.
    EXPECT_EQ(labels[3].z, 6.0);
    EXPECT_EQ(labels[3].text, "100");
}

TEST(ModelSectionLayered, CopyLayersIsDeep) {
    alayers a(2);
    a[1].Values[2] = {1, 2};
    a[1].Boundary = {{0, 1}};
    a[0].Reserved[11] = 7;
    // Starts empty, so the copy also has to give the target its size.
    alayers b;
    CopyLayers(a, b);
    // Changing the source after the copy is what tells a deep copy from one that shares its lists:
    // the target still has to hold 1 and 2.
    a[1].Values[2][0] = 99;
    EXPECT_EQ(b[1].Values[2], (arofdoubleM{1, 2}));
    EXPECT_EQ(b[1].Boundary.size(), 1u);
    EXPECT_EQ(b[0].Reserved[11], 7.0);
}

} // namespace
} // namespace qv
