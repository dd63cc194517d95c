// Guards the model-section chart as drawn: every cell's centre pixel has the table colour of its
// value with and without mesh and borders, borders only between different colours and around the
// mesh, cells under two pixels still filled, the cursor marker at its height on a logarithmic bar,
// the smooth picture (uniform for a constant model, the geometric mean across a log boundary), the
// layered picture (a boundary bent between two node columns, a fixed value on red), the Greek
// letter of the title; and the popup commands, the range and cursor-value questions with their
// refusals, the mouse rules of the popups, the status texts and the cursor highlight.
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/qt_color.h"
#include "charts/ui/tagged_text.h"
#include "core/min_max_dialog.h"

#include "tests/charts/chart_gui_util.h"
#include "tests/support/event_settle.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>

namespace qv {
namespace {

// Builds the node grid that SetMesh takes, column index first: nodes[i][j] holds x in the real
// part and the depth z in the imaginary part. Since nc cells lie between nc + 1 node columns,
// gridNodes(8, 5, 2.0, 1.0) gives 9 by 6 nodes spanning x 0 to 16 and z 0 to 5.
ararofcomplexM gridNodes(int nc, int nr, double dx, double dz) {
    ararofcomplexM nodes(static_cast<std::size_t>(nc + 1), arofcomplexM(static_cast<std::size_t>(nr + 1)));
    for (int i = 0; i <= nc; ++i)
        for (int j = 0; j <= nr; ++j)
            nodes[i][j] = {i * dx, j * dz};
    return nodes;
}

/// Answers the range dialog with fixed texts.
class ScriptedRange : public InputDialogUi {
public:
    // Notes the offered text before overwriting it, so a test can check what was displayed as well
    // as what the answer does. Fields are matched by the labels min and max, and a field with
    // another label keeps its text. The result true stands for an accepted dialog, so a refusal
    // seen in a test comes from the chart's own checks.
    bool runInputDialog(const std::string&, std::vector<InputDialogField>& fields) override {
        ++runs;
        for (InputDialogField& f : fields) {
            shown.push_back(f.text);
            if (f.label == "min") f.text = min;
            if (f.label == "max") f.text = max;
        }
        return true;
    }
    std::string min, max;
    // Grows with each run and is not cleared here, so comparing the whole list with two texts fits
    // only after the first run.
    std::vector<std::string> shown;
    int runs = 0;
};

// Google Test builds a new fixture for each TEST_F, so the chart, its data and the collected
// messages never carry over from one test to the next. Most tests load a mesh, render the chart to
// an image and compare pixels with the colour that the data's own ValueToColor gives.
class ModelSectionChart : public ::testing::Test {
protected:
    std::unique_ptr<TTModelSection2d> chart;
    QStringList messages;

    // The application object must exist before the widget is created, as Qt requires. The widget
    // is then given a fixed size and shown, and the wait lets it be exposed before pixel positions
    // are asked for. A fatal failure here keeps the test body from running.
    void SetUp() override {
        test::chartTestApp();
        chart = std::make_unique<TTModelSection2d>();
        chart->resize(800, 420);
        chart->ShowMessage = [this](const QString& text) { messages << text; };
        chart->show();
        ASSERT_TRUE(test::waitForExposed(chart.get()));
    }

    // Hands out the chart's live data, not a copy. Writes through it bypass the widget, which is
    // why load and some tests call ClearImage after changing values or the scale.
    ModelSectionData& d() { return chart->data(); }

    /// A mesh of nc x nr cells (dx by dz) with value f(i, j), linear range lo .. hi.
    void load(int nc, int nr, double dx, double dz, const std::function<double(int, int)>& f, double lo,
              double hi, int scale = 0) {
        // An ASSERT leaves the function it stands in, here load and not the calling test. A
        // failure is recorded, but the test body still continues with whatever state the chart
        // has.
        ASSERT_TRUE(chart->SetMesh(gridNodes(nc, nr, dx, dz), 1));
        for (int i = 0; i < nc; ++i)
            for (int j = 0; j < nr; ++j)
                d().Layers[0][i][j] = f(i, j);
        d().ScaleMode = static_cast<std::uint8_t>(scale);
        ASSERT_TRUE(d().SetColorRange(lo, hi).empty());
        chart->ClearImage();
    }
    // Goes from mesh coordinates through the chart's axes to a whole pixel. The result depends on
    // the current axis ranges and layout, so it matches a rendered image as long as neither has
    // changed since the rendering.
    QPoint screen(double x, double z) const {
        return QPoint(static_cast<int>(std::lround(chart->xAxis->coordToPixel(x))),
                      static_cast<int>(std::lround(chart->yAxis->coordToPixel(z))));
    }
    /// The screen pixel of a picture pixel.
    QPoint screenOfPicture(int px, int py) const {
        // Pixel maps count from the corner of the section's bitmap, while a rendered image counts
        // from the corner of the widget. Adding the bitmap's top left corner turns the one into
        // the other.
        return chart->ImageTool->bitmapRect().topLeft() + QPoint(px, py);
    }
    static TColor colorAt(const QImage& image, QPoint p) { return fromQColor(image.pixelColor(p)); }
    // Sums the differences of the three channels, so the result runs from 0 for equal colours to
    // 765 between black and white. The tolerances of the smooth and layered tests are in this
    // unit.
    static int distance(TColor a, TColor b) {
        return std::abs(colorRed(a) - colorRed(b)) + std::abs(colorGreen(a) - colorGreen(b)) +
               std::abs(colorBlue(a) - colorBlue(b));
    }
};

TEST_F(ModelSectionChart, EveryCellShowsTheColourOfItsValue) {
    // The values grow by a quarter decade per column and 0.15 decade per row. The last cell (7, 4)
    // gets 10^2.35, about 224, which lies above the upper limit 200 and so also checks a value
    // past the end of the scale.
    auto value = [](int i, int j) { return std::pow(10.0, 0.25 * i + 0.15 * j); };
    struct Case {
        bool mesh, borders;
        int scale;
    } cases[] = {{true, false, 1}, {false, false, 1}, {false, true, 1}, {true, true, 0}, {false, false, 2}};
    for (const Case& c : cases) {
        // The chart lives through the whole loop, so each round has to set both flags again before
        // it loads its values.
        d().ShowMesh = c.mesh;
        d().ShowBorders = c.borders;
        load(8, 5, 2.0, 1.0, value, 1.0, 200.0, c.scale);
        // The constant of the symmetric scale is derived from the range, so it can be computed
        // only after load has set the limits. It changes the colours of scale 2, hence the second
        // ClearImage.
        d().UpdateSymLogConst();
        chart->ClearImage();
        const QImage image = chart->renderToImage();
        // Cells are 2 wide and 1 high, so (2i + 1, j + 0.5) is the middle of a cell. There neither
        // a mesh line nor a border covers the fill, which makes an exact colour comparison
        // possible.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 5; ++j)
                ASSERT_EQ(colorAt(image, screen(2.0 * i + 1.0, j + 0.5)), d().ValueToColor(value(i, j)))
                    << "cell " << i << "," << j << " mesh " << c.mesh << " borders " << c.borders << " scale "
                    << c.scale;
        if (c.mesh && !c.borders) test::saveForInspection(image, "model_section_cells.png");
    }
}

TEST_F(ModelSectionChart, BordersRunOnlyBetweenDifferentColoursAndAroundTheMesh) {
    d().ShowMesh = false;
    d().ShowBorders = true;
    d().BorderColor = rgbColor(0, 0, 0);
    // Columns 0 and 1 share a value; column 2 differs.
    load(
        3, 2, 10.0, 10.0, [](int i, int) { return i < 2 ? 20.0 : 80.0; }, 0.0, 100.0);
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_borders.png");
    // Taken after the rendering, so that the map belongs to the layout of the image being
    // examined.
    const SectionPixelMap map = chart->pixelMap();
    auto column = [&](double x) { return d().XToPixel(map, x); };
    auto row = [&](double z) { return d().YToPixel(map, z); };
    const TColor black = rgbColor(0, 0, 0);
    const TColor same = d().ValueToColor(20.0);
    // Depth 5 is the middle of the first row, which reaches from 0 to 10. The probes at x = 0, 10,
    // 20 and 30 therefore meet vertical lines only and keep away from the horizontal ones.
    const int midRow = row(5.0);
    EXPECT_EQ(colorAt(image, screenOfPicture(column(10.0), midRow)), same) << "no line between equal cells";
    EXPECT_EQ(colorAt(image, screenOfPicture(column(20.0), midRow)), black)
        << "a line between different cells";
    EXPECT_EQ(colorAt(image, screenOfPicture(column(0.0), midRow)), black) << "left edge";
    EXPECT_EQ(colorAt(image, screenOfPicture(column(30.0), midRow)), black) << "right edge";
    EXPECT_EQ(colorAt(image, screenOfPicture(column(15.0), row(0.0))), black) << "top edge";
    EXPECT_EQ(colorAt(image, screenOfPicture(column(15.0), row(20.0))), black) << "bottom edge";
    // The loaded values depend on the column alone, so the rows on either side of depth 10 hold 20
    // in this column and no line may separate them.
    EXPECT_EQ(colorAt(image, screenOfPicture(column(15.0), row(10.0))), same) << "no line between equal rows";
}

TEST_F(ModelSectionChart, CellsNarrowerThanTwoPixelsAreStillFilled) {
    d().ShowMesh = false;
    d().ShowBorders = true;
    // 1000 columns of width 0.1 span x 0 to 100 in a widget 800 pixels wide, so a column gets less
    // than one pixel. Neighbouring columns alternate between 60 and 30, so with borders on every
    // inner column edge lies between different colours. The scanned row must still show the two
    // cell colours and no border colour.
    load(
        1000, 3, 0.1, 1.0, [](int i, int) { return i % 2 ? 30.0 : 60.0; }, 0.0, 100.0);
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_narrow.png");
    const QRect r = chart->ImageTool->pixelRect();
    ASSERT_LT(r.width(), 2 * 1000) << "the cells must be under two pixels wide";
    const std::set<TColor> cellColours = {d().ValueToColor(30.0), d().ValueToColor(60.0)};
    // Depth 1.5 is the middle of the second of three rows, away from the horizontal borders.
    const int y = screen(50.0, 1.5).y();
    // The outermost pixel columns are left out, because the outline of the mesh can run there.
    for (int x = r.left() + 1; x < r.right(); ++x)
        ASSERT_EQ(cellColours.count(colorAt(image, QPoint(x, y))), 1u)
            << "gap at " << x << "," << y << " of " << r.left() << ".." << r.right() << ": " << std::hex
            << colorAt(image, QPoint(x, y));
}

TEST_F(ModelSectionChart, CursorMarkerOfALogarithmicBar) {
    load(
        4, 3, 1.0, 1.0, [](int, int) { return 10.0; }, 1.0, 1000.0, 1);
    // 31.62 is close to 10^1.5. On a logarithmic bar from 1 to 1000 that is half of the three
    // decades, so the marker belongs at half the height of the bar.
    d().CursorValue = 31.62;
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_bar.png");
    const QRect plot = chart->axisRect()->rect();
    const int x0 = chart->barLeft();
    std::vector<int> tip;
    // Scans the pixel column directly left of the bar, where just the tip of the marker may be
    // black. The scan goes three rows past the plot at both ends, so a stray tip outside the bar
    // would be counted too.
    for (int y = std::max(0, plot.top() - 3); y <= plot.bottom() + 3; ++y)
        if (colorAt(image, QPoint(x0 - 1, y)) == rgbColor(0, 0, 0)) tip.push_back(y);
    ASSERT_EQ(tip.size(), 1u) << "one tip pixel touches the bar: " << tip[0] << " " << tip.back() << " top "
                              << plot.top();
    // One row of tolerance covers the rounding of the middle and a tip that is drawn one row
    // beside the exact height.
    EXPECT_NEAR(tip[0], (plot.top() + plot.bottom()) / 2.0, 1.0);
    // The bar itself: ColorMax on top, ColorMin at the bottom.
    EXPECT_EQ(colorAt(image, QPoint(x0 + 7, plot.top())), d().Palette.Table[0]);
    EXPECT_EQ(colorAt(image, QPoint(x0 + 7, plot.bottom())), d().Palette.Table[1023]);
}

TEST_F(ModelSectionChart, SmoothPictureOfAConstantModelIsOneColour) {
    load(
        2, 2, 10.0, 5.0, [](int, int) { return 42.0; }, 1.0, 100.0, 0);
    // This command switches the smooth picture on or off, depending on its present state. The
    // check on the next line shows any collected refusal texts when the mode did not change.
    chart->ColorbarMenu(TTModelSection2d::SmoothImage);
    ASSERT_TRUE(d().SmoothMode) << messages.join('|').toStdString();
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_smooth_constant.png");
    std::set<TColor> colours;
    // The samples run from 0.5 to 18.5 across and from 0.5 to 9.5 down, 13 by 10 points. They stay
    // half a unit inside the mesh, so the frame around it does not add a second colour.
    for (double x = 0.5; x < 20.0; x += 1.5)
        for (double z = 0.5; z < 10.0; z += 1.0)
            colours.insert(colorAt(image, screen(x, z)));
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_LE(distance(*colours.begin(), d().ValueToColor(42.0)), 6) << "the table colour, within one texel";
}

TEST_F(ModelSectionChart, SmoothLogBoundaryRunsThroughTheGeometricMean) {
    load(
        2, 2, 10.0, 5.0, [](int i, int) { return i == 0 ? 10.0 : 1000.0; }, 1.0, 10000.0, 1);
    chart->ColorbarMenu(TTModelSection2d::SmoothImage);
    ASSERT_TRUE(d().SmoothMode);
    const QImage image = chart->renderToImage();
    // The point (10, 5) is the middle node, where two cells of 10 meet two cells of 1000. The mean
    // of the logarithms 1 and 3 is 2, which gives 100, whereas the plain mean is 505. On the bar
    // from 1 to 10000 these lie at 50 % and about 68 %, far enough apart to be told by colour.
    const TColor boundary = colorAt(image, screen(10.0, 5.0));
    EXPECT_LE(distance(boundary, d().ValueToColor(100.0)), 12);
    EXPECT_GT(distance(boundary, d().ValueToColor(505.0)), 12);
    // Switched off, the cells are back.
    chart->ColorbarMenu(TTModelSection2d::SmoothImage);
    EXPECT_EQ(colorAt(chart->renderToImage(), screen(5.0, 2.5)), d().ValueToColor(10.0));
}

TEST_F(ModelSectionChart, LayeredModelSplitsAtTheSecondBoundaryAndMarksFixedValues) {
    // Node columns lie at x = 0, 10 and 20 and node rows at depths 0 to 20 in steps of 5. The bend
    // of the boundary below is placed at x = 5 so that no node column meets it.
    ASSERT_TRUE(chart->SetMesh(gridNodes(2, 4, 10.0, 5.0), 1));
    ModelSectionData& s = d();
    s.ColorMin = 1;
    s.ColorMax = 1000;
    s.ScaleMode = 1;
    s.LayerModel.resize(3);
    s.LayerModel[0].Values[0] = {10, 10};
    s.LayerModel[1].Values[0] = {100, 100};
    s.LayerModel[1].Fixed[0] = {false, true};
    // From (5, 10) to (20, 4) the boundary falls by 0.4 per unit, so it is at depth 8 where x is
    // 10. Sampled at the node columns alone it would run from 4 to 8 and pass x = 5 at depth 6,
    // which is the wrong position probed below.
    s.LayerModel[1].Boundary = {{0, 4}, {5, 10}, {20, 4}}; // bends at x = 5, between node columns
    s.LayerModel[2].Values[0] = {1000};
    s.LayerModel[2].Boundary = {{0, 15}, {20, 15}};
    s.LayeredMode = s.SmoothMode = s.ReadOnly = true;
    chart->ClearImage();
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_layered.png");

    // The black boundary passes through (5, 10), not through (5, 6) where a straight line between
    // the node columns would put it.
    auto blackNear = [&](double x, double z) {
        // Looks at a 3 by 3 block and accepts nearly black pixels, so that rounding of the
        // position and a line blended with its surroundings do not hide the boundary.
        const QPoint p = screen(x, z);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (distance(colorAt(image, p + QPoint(dx, dy)), rgbColor(0, 0, 0)) < 60) return true;
        return false;
    };
    EXPECT_TRUE(blackNear(5.0, 10.0));
    EXPECT_FALSE(blackNear(5.0, 6.0));
    // At x = 7 the boundary lies at 10 - 0.4 * 2 = 9.2, so depth 8 is still in layer 0. At x = 3
    // it lies at 4 + 1.2 * 3 = 7.6, so depth 12 is in layer 1, which ends at 15.
    EXPECT_LE(distance(colorAt(image, screen(7.0, 8.0)), s.ValueToColor(10.0)), 12)
        << "layer 0 above the bend";
    EXPECT_LE(distance(colorAt(image, screen(3.0, 12.0)), s.ValueToColor(100.0)), 12) << "layer 1 below it";

    // The second value of layer 1 is fixed: its label (right end at XMax) sits on red.
    const std::vector<LayerLabel> labels = s.LayerLabels(chart->yAxis->range().upper);
    // The labels come layer by layer: two for layer 0, two for layer 1 and one for layer 2. Index
    // 2 is therefore the free value of layer 1 and index 3 its fixed one.
    ASSERT_EQ(labels.size(), 5u);
    ASSERT_TRUE(labels[3].fixed);
    // The fixed label ends at the right edge of the mesh and so extends to the left of its anchor.
    // The free one starts at the left edge and extends to the right. Both probes begin two pixels
    // inside the label.
    const QPoint fixedAt = screen(labels[3].x, labels[3].z) + QPoint(-2, 0);
    const QPoint plainAt = screen(labels[2].x, labels[2].z) + QPoint(2, 0);
    int red = 0, white = 0;
    for (int dx = -6; dx <= 0; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            // The same offsets are used in mirrored direction for the two labels, 49 pixels each.
            // The digits cover part of the background, so the checks ask for more than five
            // background pixels instead of the whole block.
            red += colorAt(image, fixedAt + QPoint(dx, dy)) == rgbColor(255, 0, 0);
            white += colorAt(image, plainAt + QPoint(-dx, dy)) == rgbColor(255, 255, 255);
        }
    EXPECT_GT(red, 5);
    EXPECT_GT(white, 5) << "a free value on white";
}

TEST_F(ModelSectionChart, TitleShowsTheGreekLetter) {
    const QFont base = chart->ColorBarFont;
    const QVector<TaggedRun> runs = ParseTaggedText(QString::fromStdString(d().ColorBarTitle), base);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].text, QString::fromUtf8("ρ"));
    EXPECT_EQ(runs[1].text, QStringLiteral("m"));
    EXPECT_LT(runs[1].font.pixelSize(), base.pixelSize()) << "the unit is smaller";
    // Under the symbol font the letters h and D become their Greek counterparts. After the closing
    // tag the base font is back, and a tag the parser does not know stays in the text as written.
    const QVector<TaggedRun> more = ParseTaggedText(QStringLiteral("<font name=symbol>hD</font>x<b>"), base);
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more[0].text, QString::fromUtf8("ηΔ"));
    EXPECT_EQ(more[1].text, QStringLiteral("x<b>"));
    EXPECT_EQ(more[1].font, base);

    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 10.0);
    const QImage image = chart->renderToImage();
    // The first glyph of the title against "ρ" drawn in the title font at the same place.
    QFont titleFont = base;
    // The title is drawn three pixels larger than the font of the colour bar and stands three
    // pixels above the plot. The size and position used here have to match the chart's own
    // drawing, since the comparison below is made pixel by pixel.
    titleFont.setPixelSize(base.pixelSize() + 3);
    const QFontMetrics fm(titleFont);
    const int x0 = chart->barLeft(), top = chart->axisRect()->rect().top() - fm.height() - 3;
    const QRect glyph(x0, top, fm.horizontalAdvance(QString::fromUtf8("ρ")), fm.height());
    QImage expected(glyph.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    // drawText with a point takes the baseline, so the ascent moves the glyph down until its line
    // starts at the top of the image.
    painter.drawText(QPoint(0, fm.ascent()), QString::fromUtf8("ρ"));
    painter.end();
    test::saveForInspection(image.copy(glyph.adjusted(-2, -2, 40, 2)), "model_section_title.png");
    test::saveForInspection(expected, "model_section_title_expected.png");
    int differing = 0, inked = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) {
            // Both pixels are reduced to ink or no ink at a grey level of 128, so small
            // differences in shading do not count but a different letter or a shift does.
            const QRgb want = expected.pixel(x, y), got = image.pixel(glyph.topLeft() + QPoint(x, y));
            inked += qGray(want) < 128;
            differing += (qGray(want) < 128) != (qGray(got) < 128);
        }
    // Without this check a font that draws nothing would make an empty image match an empty title.
    EXPECT_GT(inked, 5);
    EXPECT_EQ(differing, 0);
}

TEST_F(ModelSectionChart, ChartPopupCommands) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 10.0);
    int changes = 0;
    chart->OnAfterChangeCB = [&] { ++changes; };
    // Copies the state of the chart into the check marks and enabled flags of the popup. The
    // actions are triggered directly in this test, so this step has to be called by hand before
    // the marks are read.
    chart->PrepareChartPopup();
    EXPECT_TRUE(chart->chartAction(TTModelSection2d::DisplayMesh)->isChecked());
    EXPECT_TRUE(chart->chartAction(TTModelSection2d::Setup)->isEnabled()) << "the model setup is always offered";
    chart->chartAction(TTModelSection2d::DisplayMesh)->trigger();
    EXPECT_FALSE(d().ShowMesh);
    EXPECT_EQ(changes, 1);
    // Without the mesh the cell's outline takes the cell colour.
    const QImage noMesh = chart->renderToImage();
    // One pixel right of and below the node at (1, 1) lies at the rim of a cell, where a mesh line
    // would show first.
    EXPECT_EQ(colorAt(noMesh, screen(1.0, 1.0) + QPoint(1, 1)), d().ValueToColor(5.0));
    chart->chartAction(TTModelSection2d::DisplayColorBar)->trigger();
    EXPECT_FALSE(d().ShowColorBar);
    const QImage noBar = chart->renderToImage();
    EXPECT_EQ(noBar.pixelColor(chart->barLeft() + 7, chart->axisRect()->rect().center().y()),
              QColor(Qt::white));
    chart->chartAction(TTModelSection2d::DisplayBorders)->trigger();
    EXPECT_TRUE(d().ShowBorders);
    EXPECT_EQ(changes, 1) << "only mesh, setup and the bar's commands are reported";
    int setups = 0;
    chart->ShowSetup = [&] { ++setups; };
    chart->chartAction(TTModelSection2d::Setup)->trigger();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(changes, 2) << "the owner hears of the setup";

    chart->chartAction(TTModelSection2d::ZoomScroll)->trigger();
    EXPECT_TRUE(chart->zoomAllowed());
    // Narrows the view by hand so that switching the zoom off has something to undo. The mesh has
    // three columns of width 1, so its full range ends at 3.
    chart->xAxis->setRange(0.5, 1.5);
    chart->chartAction(TTModelSection2d::ZoomScroll)->trigger();
    EXPECT_FALSE(chart->zoomAllowed());
    EXPECT_EQ(chart->xAxis->range().upper, 3.0) << "zoom off shows the whole mesh again";

    struct Case {
        int planeDir;
        bool left, bottom;
    } cases[] = {{0, true, false}, {2, true, true}};
    // Every round triggers the command twice. The second trigger clears both flags again, so the
    // next plane direction starts from the same state.
    for (const Case& c : cases) {
        chart->PlaneDir = c.planeDir;
        chart->chartAction(TTModelSection2d::EqualScale)->trigger();
        EXPECT_EQ(chart->EqualScaleLeft, c.left);
        EXPECT_EQ(chart->EqualScaleBottom, c.bottom);
        // The axis ranges are read after a rendering, because the adjusted scale has to be laid
        // out before the units per pixel can be compared.
        chart->renderToImage();
        const double ux = chart->xAxis->range().size() / chart->axisRect()->width();
        const double uz = chart->yAxis->range().size() / chart->axisRect()->height();
        EXPECT_NEAR(ux, uz, 1e-9 * ux) << "one unit as long on both axes";
        chart->chartAction(TTModelSection2d::EqualScale)->trigger();
        EXPECT_FALSE(chart->EqualScaleLeft || chart->EqualScaleBottom);
    }
}

TEST_F(ModelSectionChart, PrintPreviewUsesThePreviewHookOnlyWhileOpen) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 10.0);
    int screenDraws = 0, previewDraws = 0;
    chart->OnBeforeDrawSeries = [&](QPainter*) { ++screenDraws; };
    // The preview is modal: once it has painted a page, it is closed.
    chart->PreviewBeforeDrawSeries = [&](QPainter*) {
        ++previewDraws;
        // The timer fires only when control is back in the event loop of the dialog, so the dialog
        // is not closed in the middle of its own painting. Several paints can start several
        // timers, and the null check lets the late ones find no dialog.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
    };
    // The call returns once the modal preview has closed. The count taken afterwards therefore
    // starts from the hook that is in place after the preview.
    chart->chartAction(TTModelSection2d::PrintPreviewItem)->trigger();
    EXPECT_GT(previewDraws, 0);
    const int before = screenDraws;
    chart->renderToImage();
    EXPECT_GT(screenDraws, before) << "the chart's own hook is back";
}

TEST_F(ModelSectionChart, RangeCommandsAndTheirRefusals) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 10.0);
    ScriptedRange dialog;
    // The chart keeps a plain pointer to this local object, so the dialog has to live through all
    // the triggers of the test.
    chart->RangeDialog = &dialog;
    int changes = 0;
    chart->OnAfterChangeCB = [&] { ++changes; };
    d().DisplayFactor = 10;

    dialog.min = "20";
    dialog.max = "20";
    chart->barAction(TTModelSection2d::SetRange)->trigger();
    EXPECT_EQ(dialog.shown, (std::vector<std::string>{"10", "100"})) << "shown with the display factor";
    ASSERT_EQ(messages.size(), 1) << "an empty range is refused with its reason";
    EXPECT_EQ(d().ColorMin, 1.0);
    EXPECT_EQ(changes, 0);

    // Typed texts are divided by the display factor 10 before they are stored: 30 becomes 3 and
    // 5000 becomes 500.
    dialog.min = "30";
    dialog.max = "5000";
    chart->barAction(TTModelSection2d::SetRange)->trigger();
    EXPECT_EQ(d().ColorMin, 3.0);
    EXPECT_EQ(d().ColorMax, 500.0);
    EXPECT_EQ(changes, 1);

    dialog.min = "0.000001";
    dialog.max = "400";
    // The two limits are judged one by one. The minimum lies under its bound of 0.01 and is
    // dropped, while the maximum 400 / 10 = 40 is taken, which leaves the range 3 to 40.
    chart->barAction(TTModelSection2d::SetRange)->trigger();
    EXPECT_EQ(d().ColorMin, 3.0) << "below the bound 0.001 * factor the minimum is not taken";
    EXPECT_EQ(d().ColorMax, 40.0);

    // Read-only sections edit the stored limits without bounds.
    d().ReadOnly = true;
    dialog.min = "-7";
    dialog.max = "2";
    // The display factor is still 10 here, yet -7 and 2 arrive as typed, so a read-only section
    // skips the division as well as the bounds.
    chart->barAction(TTModelSection2d::SetRange)->trigger();
    EXPECT_EQ(d().ColorMin, -7.0);
    EXPECT_EQ(d().ColorMax, 2.0);
    d().ReadOnly = false;

    // "Automatic" takes the owner's range; the chargeability starts at zero.
    chart->AutomaticRangeSource = [](double& lo, double& hi, bool& ip) {
        lo = hi = 0.0;
        ip = true;
        return true;
    };
    chart->barAction(TTModelSection2d::Automatic)->trigger();
    EXPECT_EQ(d().ColorMin, 0.0);
    EXPECT_EQ(d().ColorMax, 1.0);
    chart->AutomaticRangeSource = [](double& lo, double& hi, bool& ip) {
        // Equal limits are spread to a tenth and ten times the value. For -3 that gives -0.3 as
        // the lower and -30 as the upper limit, which is reversed and so refused with a message.
        lo = hi = -3.0;
        ip = false;
        return true;
    };
    messages.clear();
    chart->barAction(TTModelSection2d::Automatic)->trigger();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(d().ColorMax, 1.0) << "a reversed automatic range is not taken";
}

TEST_F(ModelSectionChart, LogScaleAndItsOffer) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 10.0, 2);
    bool allowed = false;
    chart->LogScaleAllowed = [&] { return allowed; };
    chart->PrepareColorBarPopup();
    EXPECT_FALSE(chart->barAction(TTModelSection2d::LogScale)->isVisible());
    EXPECT_FALSE(chart->barAction(TTModelSection2d::SetMaximum)->isVisible());
    allowed = true;
    chart->PrepareColorBarPopup();
    EXPECT_TRUE(chart->barAction(TTModelSection2d::LogScale)->isVisible());
    EXPECT_TRUE(chart->barAction(TTModelSection2d::LogScale)->isChecked());
    chart->barAction(TTModelSection2d::LogScale)->trigger();
    EXPECT_EQ(d().ScaleMode, 0) << "symmetric goes to linear";
    chart->barAction(TTModelSection2d::LogScale)->trigger();
    EXPECT_EQ(d().ScaleMode, 1);
    // A non-positive minimum draws the logarithmic bar as the symmetric one.
    ASSERT_TRUE(d().SetColorRange(-5, 10).empty());
    // The rendering itself writes the scale mode: a logarithmic section with the minimum -5 has
    // the stored mode 2 afterwards, not just a different look.
    chart->renderToImage();
    EXPECT_EQ(d().ScaleMode, 2);
}

TEST_F(ModelSectionChart, CursorValueQuestionRepeatsUntilAnAnswerIsTaken) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 100.0);
    d().CursorValue = 12.5;
    // The first answer equals ColorMax, which does not belong to the accepted range, the second is
    // not a number, and the third is taken. Each question removes one answer, so the list must
    // hold one for every question asked.
    std::deque<std::optional<QString>> answers = {QString("100"), QString("abc"), QString("50")};
    QStringList prompts;
    chart->AskText = [&](const QString& title, const QString& prompt, const QString& offered) {
        EXPECT_EQ(title, QStringLiteral("Set cursor value"));
        // The offered text stays the same in all three rounds, because a refused answer leaves the
        // cursor value untouched.
        EXPECT_EQ(offered, QStringLiteral("12.5"));
        prompts << prompt;
        std::optional<QString> a = answers.front();
        answers.pop_front();
        return a;
    };
    int changes = 0;
    chart->OnAfterChangeCB = [&] { ++changes; };
    chart->barAction(TTModelSection2d::SetCursorValue)->trigger();
    EXPECT_EQ(prompts.size(), 3) << "ColorMax and a word are refused";
    EXPECT_EQ(prompts.value(0), QStringLiteral("Enter value 1..100"));
    EXPECT_EQ(d().CursorValue, 50.0);
    EXPECT_EQ(changes, 1);

    d().CursorValue = 12.5;
    answers = {std::nullopt};
    chart->barAction(TTModelSection2d::SetCursorValue)->trigger();
    EXPECT_EQ(d().CursorValue, 12.5) << "cancelled";
    EXPECT_EQ(changes, 1);
    // The waiting answer would be accepted if it were asked for. That it is still in the list
    // shows that the question was never put.
    d().ReadOnly = true;
    answers = {QString("50")};
    chart->barAction(TTModelSection2d::SetCursorValue)->trigger();
    EXPECT_EQ(answers.size(), 1u) << "a read-only section asks nothing";
}

TEST_F(ModelSectionChart, RightPressOpensThePopupOfItsZone) {
    load(
        3, 3, 1.0, 1.0, [](int, int) { return 5.0; }, 1.0, 100.0);
    chart->renderToImage();
    const QRect plot = chart->axisRect()->rect();
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        int menu; // 0 none, 1 chart, 2 colour bar
    } cases[] = {
        {QPoint(plot.left() - 20, plot.center().y()), Qt::NoModifier, 1},
        {QPoint(plot.center().x(), plot.bottom() + 10), Qt::NoModifier, 1},
        {QPoint(chart->barLeft() + 30, plot.center().y()), Qt::NoModifier, 2},
        {screen(1.5, 1.5), Qt::NoModifier, 0},
        {QPoint(plot.left() - 20, plot.center().y()), Qt::ShiftModifier, 0},
    };
    for (const Case& c : cases) {
        // The zones lie left of the plot, below it and on the colour bar. A press inside the mesh
        // or with Shift held opens nothing, and the return value must agree with what is visible.
        const bool opened = chart->ChartMouseDown(Qt::RightButton, c.modifiers, c.at);
        EXPECT_EQ(opened, c.menu != 0) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(chart->ChartPopup->isVisible(), c.menu == 1);
        EXPECT_EQ(chart->ColorBarPopup->isVisible(), c.menu == 2);
        // Hides both popups, so that the next round does not find one left open by this round.
        chart->ChartPopup->hide();
        chart->ColorBarPopup->hide();
    }
    // Without a mesh of two cells each way nothing opens.
    ASSERT_TRUE(chart->SetMesh(gridNodes(1, 3, 1.0, 1.0), 1));
    EXPECT_FALSE(
        chart->ChartMouseDown(Qt::RightButton, Qt::NoModifier, QPoint(plot.left() - 20, plot.center().y())));
}

TEST_F(ModelSectionChart, MouseMoveNamesTheCellAndHighlightsIt) {
    load(
        4, 3, 2.0, 1.0, [](int i, int j) { return 10.0 * (i + 1) + j; }, 1.0, 100.0);
    d().CellLimits[2][1] = {5, 50};
    int moves = 0;
    chart->OnCursorMove = [&] { ++moves; };
    chart->renderToImage();
    // Columns are 2 wide, so x = 5 lies in column 2, and depth 1.5 lies in row 1. The loaded value
    // there is 10 * 3 + 1 = 31.
    chart->ChartMouseMove(screen(5.0, 1.5));
    EXPECT_EQ(d().MouseZone, 1);
    EXPECT_EQ(std::pair(d().CursorCol, d().CursorRow), std::pair(2, 1));
    EXPECT_EQ(d().ValueUnderCursor, 31.0);
    // The texts are those of the cell known before this move; the next move shows it.
    chart->ChartMouseMove(screen(5.1, 1.5));
    EXPECT_EQ(moves, 2);
    // The first two words hold the coordinates, which depend on pixel rounding, and are cut off.
    // The cell numbers in the text count from one, so column 2 and row 1 read as 3 and 2.
    EXPECT_EQ(QString::fromStdString(d().PositionText).section(' ', 2), QStringLiteral("cellX:3 cellY:2"));
    EXPECT_EQ(d().ValueText, "Value:31(Min:5, Max:50)");
    EXPECT_EQ(d().ToolText, "Editing");
    const QImage image = chart->renderToImage();
    const SectionPixelMap map = chart->pixelMap();
    // Probes the upper edge of the cursor cell at depth 1, halfway between its corners at x = 4
    // and x = 6.
    EXPECT_EQ(image.pixelColor(screenOfPicture(d().XToPixel(map, 5.0), d().YToPixel(map, 1.0))),
              QColor(Qt::white))
        << "the cursor cell is outlined in white";
    // Left press on the bar picks a value there.
    const QRect plot = chart->axisRect()->rect();
    chart->ChartMouseMove(QPoint(chart->barLeft() + 5, plot.top()));
    EXPECT_EQ(d().MouseZone, 4);
    // The top row of the bar stands for ColorMax, so the press there has to give exactly 100.
    chart->ChartMouseDown(Qt::LeftButton, Qt::NoModifier, QPoint(chart->barLeft() + 5, plot.top()));
    EXPECT_EQ(d().CursorValue, 100.0);
}

TEST_F(ModelSectionChart, SettingsLineSetsMarginsAndStrip) {
    ModelSectionData other;
    other.Margins = {80, 60, 10, 30};
    other.Palette.Colors = {0x0000FF, 0xFF0000};
    other.Palette.Positions = {0, 100};
    ASSERT_TRUE(chart->SetSettingsText(other.GetSettingsText()));
    // The section's margins are ordered left, right, top, bottom and those of Qt left, top, right,
    // bottom. The 60 of the right margin therefore moves from second to third place.
    EXPECT_EQ(chart->axisRect()->margins(), QMargins(80, 10, 60, 30));
    // The strip is one pixel narrower than the colour table with its 1024 entries, so its last
    // pixel shows entry 1022. It starts with the colour of the 100 % end, as the table does.
    ASSERT_EQ(chart->ColorStrip.size(), QSize(1023, 1));
    EXPECT_EQ(fromQColor(chart->ColorStrip.pixelColor(0, 0)), 0xFF0000);
    EXPECT_EQ(fromQColor(chart->ColorStrip.pixelColor(1022, 0)), d().Palette.Table[1022]);
}

} // namespace
} // namespace qv
