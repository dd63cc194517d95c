// Pictures of the display modes, drawn off-screen through the real scene: each visible Pie-cut face
// shows its cell's colour, Inside with one opaque cell shows that cell alone, a sphere isosurface
// covers the disc of its projected radius, marker colours follow the picked electrodes by electrode
// index, the outline of the top layer lies on the top of the model, cell-group edges appear only
// between groups, and the Inside cell centres are rebuilt when the axes change and not otherwise.
#include "view3d/ui/mode_passes.h"

#include "tests/view3d/gl_test_support.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/isosurfaces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

constexpr int W = 400, H = 300;

// Cell q (value q) takes colour q of a palette of well separated hues.
class PaletteColors : public SectionColorSource {
public:
    PaletteColors() {
        for (int q = 0; q < 24; ++q) {
            const QColor c = QColor::fromHsv((q * 7 % 24) * 15, 255, 255);
            palette.push_back(rgbColor(c.red(), c.green(), c.blue()));
        }
        strip = palette;
    }
    TColor ValueToSectionColor(double v) const override {
        const int q = std::clamp(static_cast<int>(std::lround(v)), 0, 23);
        return palette[q];
    }
    const arofintM& ColorScaleBitmap() const override { return strip; }
    bool CellBordersShown() const override { return false; }
    TColor CellBorderColor() const override { return 0; }
    arofintM palette, strip;
};

// Index of the palette colour whose direction in RGB is nearest to the pixel's (lighting scales
// a colour, it does not turn it).
int nearestPaletteEntry(const PaletteColors& colors, QColor px) {
    int best = -1;
    double bestCos = -2.0;
    const double pr = px.red(), pg = px.green(), pb = px.blue();
    const double pn = std::sqrt(pr * pr + pg * pg + pb * pb);
    for (int q = 0; q < 24; ++q) {
        const TColor c = colors.palette[q];
        const double r = colorRed(c), g = colorGreen(c), b = colorBlue(c);
        const double cn = std::sqrt(r * r + g * g + b * b);
        const double cosine = (pr * r + pg * g + pb * b) / (pn * cn + 1e-12);
        if (cosine > bestCos) bestCos = cosine, best = q;
    }
    return best;
}

class ModePassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart_ = test::bareChart();
        chart_->Margins = Chart3DMargins{110, 90, 110, 90}; // room for the turned box
        model_.ModelNodes = test::regularNodes({0, 10, 20, 30, 40}, {0, 10, 20, 30}, {0, 10, 20});
        model_.ParamModel[0] = test::cellModel(4, 3, 2, [](int i, int j, int k) { return i * 6 + j * 2 + k; });
        model_.ParamIsLog[0] = 0;
        model_.CurParam = 0;
        chart_->meshBoundsChanged({0.0, 40.0, 0.0, 30.0, 0.0, 20.0});
        view_.ShowElectrodes = view_.ShowCutPlane = 0;
        scene_ = std::make_unique<ModelScene3D>(*chart_, model_, view_, settings_, colors_);
        passes_ = std::make_unique<ModelModePasses>(*scene_);
        // The boreholes overlay is free here: it hands the test the drawing's projection.
        settings_.BoreholesShown = true;
        scene_->setOverlayPass(SceneOverlay::Boreholes, [this](SceneFrame& f) {
            projection_ = f.projection;
            axes_ = f.axes;
        });
    }
    QImage draw() {
        QString reason;
        QImage image = chart_->renderToImage(W, H, &reason);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    /// Picture pixel of a model point in the last drawing.
    QPoint pixelOf(double x, double y, double z) const {
        std::array<double, 3> out{0.0, 0.0, 0.0};
        ProjectPoint(projection_, ModelToChartPoint(axes_, {x, y, z, 0.0, 0}), out);
        return {static_cast<int>(std::floor(out[0])), static_cast<int>(std::floor(H - out[1]))};
    }
    double depthOf(double x, double y, double z) const {
        std::array<double, 3> out{0.0, 0.0, 0.0};
        ProjectPoint(projection_, ModelToChartPoint(axes_, {x, y, z, 0.0, 0}), out);
        return out[2];
    }
    QColor background(const QImage& image) const { return image.pixelColor(1, 1); }

    QApplication& app_ = test::glTestApp();
    std::unique_ptr<Chart3D> chart_;
    ModelState model_;
    View3DState view_;
    View3DFileSettings settings_;
    PaletteColors colors_;
    std::unique_ptr<ModelScene3D> scene_;
    std::unique_ptr<ModelModePasses> passes_;
    SceneProjection projection_;
    ChartAxes3D axes_;
};

TEST_F(ModePassesTest, EachVisiblePieCutFaceShowsItsCellsColour) {
    chart_->SetRotation(35.0);
    chart_->SetElevation(25.0);
    view_.ViewMode = ViewModePieCut;
    const QImage image = draw();
    const double X[5] = {0, 10, 20, 30, 40}, Y[4] = {0, 10, 20, 30}, Z[3] = {0, 10, 20};
    std::vector<ModelFace> faces;
    PieCutFaces({4, 3, 2}, {0, 0, 0}, faces);
    // The nearer face of each opposite pair of the box is the visible one.
    const bool nearJ0 = depthOf(20, 0, 10) < depthOf(20, 30, 10);
    const bool nearI0 = depthOf(0, 15, 10) < depthOf(40, 15, 10);
    const bool nearK0 = depthOf(20, 15, 0) < depthOf(20, 15, 20);
    int checked = 0;
    for (const ModelFace& f : faces) {
        double cx, cy, cz;
        if (f.dir == 0) {
            if ((f.j == 0) != nearJ0) continue;
            cx = (X[f.i] + X[f.i + 1]) / 2, cy = Y[f.j], cz = (Z[f.k] + Z[f.k + 1]) / 2;
        } else if (f.dir == 1) {
            if ((f.i == 0) != nearI0) continue;
            cx = X[f.i], cy = (Y[f.j] + Y[f.j + 1]) / 2, cz = (Z[f.k] + Z[f.k + 1]) / 2;
        } else {
            if ((f.k == 0) != nearK0) continue;
            cx = (X[f.i] + X[f.i + 1]) / 2, cy = (Y[f.j] + Y[f.j + 1]) / 2, cz = Z[f.k];
        }
        const QPoint p = pixelOf(cx, cy, cz);
        ASSERT_TRUE(image.rect().contains(p));
        const int cell = f.ci * 6 + f.cj * 2 + f.ck;
        EXPECT_EQ(nearestPaletteEntry(colors_, image.pixelColor(p)), cell)
            << "face dir " << f.dir << " at " << f.i << "," << f.j << "," << f.k;
        ++checked;
    }
    EXPECT_EQ(checked, 4 * 3 + 4 * 2 + 3 * 2);
}

TEST_F(ModePassesTest, InsideWithOneOpaqueCellShowsThatCellAlone) {
    chart_->SetRotation(20.0);
    chart_->SetElevation(15.0);
    view_.ViewMode = ViewModeInside;
    view_.CellSizeFactor = 0.8;
    model_.OpacityCurves[0] = {{0.0, 0.0}, {6.5, 0.0}, {7.0, 100.0}, {7.5, 0.0}, {30.0, 0.0}};
    const QImage image = draw();
    const QColor bg = background(image);
    int shown = 0, other = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (test::colourDistance(c, bg) < 8) continue;
            ++shown;
            if (nearestPaletteEntry(colors_, c) != 7) ++other;
        }
    EXPECT_GT(shown, 100);
    EXPECT_EQ(other, 0);
    // The cell's centre (cell (1, 0, 1): x 10..20, y 0..10, z 10..20) is covered.
    EXPECT_GT(test::colourDistance(image.pixelColor(pixelOf(15, 5, 15)), bg), 8);
}

TEST_F(ModePassesTest, InsideCellCentresFollowTheAxesAndNothingElse) {
    view_.ViewMode = ViewModeInside;
    draw();
    EXPECT_EQ(passes_->centreBuilds(), 1);
    chart_->SetRotation(40.0); // turning needs no new centres, only new depths
    draw();
    EXPECT_EQ(passes_->centreBuilds(), 1);
    chart_->meshBoundsChanged({0.0, 80.0, 0.0, 30.0, 0.0, 20.0}); // another axis range
    draw();
    EXPECT_EQ(passes_->centreBuilds(), 2);
    draw();
    EXPECT_EQ(passes_->centreBuilds(), 2);
    QString reason;
    chart_->renderToImage(W - 40, H - 40, &reason); // another plot size
    EXPECT_EQ(passes_->centreBuilds(), 3);
    passes_->ResetCellCentres();
    chart_->renderToImage(W - 40, H - 40, &reason);
    EXPECT_EQ(passes_->centreBuilds(), 4);
}

TEST_F(ModePassesTest, ASphereIsosurfaceCoversTheDiscOfItsProjectedRadius) {
    // 24 cells per axis, node values the distance from the centre, a surface at 8 cells.
    arofdoubleM axis(25);
    for (int q = 0; q < 25; ++q) axis[q] = q;
    model_.ModelNodes = test::regularNodes(axis, axis, axis);
    model_.ParamModel[0] = test::cellModel(24, 24, 24, [](int, int, int) { return 1.0; });
    for (auto& plane : model_.ModelNodes)
        for (auto& column : plane)
            for (float3d& n : column) n.w = std::hypot(n.x - 12, n.y - 12, n.z - 12);
    BuildIsosurface(model_.ModelNodes, {}, view_.IsoSurfaces[0], 8.0);
    view_.IsoShown = {1, 0, 0};
    view_.IsoValues = {3.0, 0.0, 0.0};
    view_.ViewMode = ViewModeIsosurface;
    chart_->meshBoundsChanged({0.0, 24.0, 0.0, 24.0, 0.0, 24.0});
    chart_->SetEqualAxisScale(true);
    chart_->SetRotation(30.0);
    chart_->SetElevation(20.0);
    const QImage image = draw();
    const QColor bg = background(image);
    const QPoint c = pixelOf(12, 12, 12);
    const double radius = 8.0 * std::abs(axes_.Bottom.PixelsPerUnit());
    ASSERT_GT(radius, 20.0);
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        int r = 0;
        while (test::colourDistance(image.pixelColor(c + QPoint(dx * (r + 1), dy * (r + 1))), bg) > 8) ++r;
        EXPECT_NEAR(r, radius, 2.0) << dx << "," << dy;
    }
}

TEST_F(ModePassesTest, MarkerColoursFollowThePickedElectrodesByElectrodeIndex) {
    view_.ViewMode = ViewModeIsosurface; // nothing else in the picture
    view_.IsoShown = {0, 0, 0};
    view_.ShowElectrodes = 1;
    // Electrode 0 is remote and has no marker: marker positions are not electrode indices.
    view_.ElectrodeMarkers3D = {{5, 5, 0, 1.0, 1, 0},  {15, 5, 0, 1.0, 2, 0}, {25, 5, 0, 1.0, 3, 0},
                                {35, 5, 0, 0.0, 4, 0}, {20, 5, 15, 1.0, 5, 0}};
    view_.PickedDatumElectrodes = {2, -1, 3, 5}; // A on a selected-line marker; M; N also picked
    draw();
    const QImage image = draw();
    auto colourAt = [&](double x, double y) { return image.pixelColor(pixelOf(x, y, 0)); };
    const QColor selected = colourAt(5, 5), a = colourAt(15, 5), m = colourAt(25, 5), plain = colourAt(35, 5),
                 n = image.pixelColor(pixelOf(20, 5, 15));
    EXPECT_GT(selected.red(), 40);
    // The ambient light adds a little of every channel.
    EXPECT_LT(selected.green() + selected.blue(), 30) << "maroon";
    EXPECT_GT(a.red(), selected.red() + 40) << "red over maroon";
    EXPECT_LT(a.green() + a.blue(), 30);
    EXPECT_GT(m.blue(), 100);
    EXPECT_LT(m.red() + m.green(), 30) << "blue over maroon";
    EXPECT_GT(n.blue(), 100);
    EXPECT_LT(plain.red() + plain.green() + plain.blue(), 45) << "black";
    view_.PickedDatumElectrodes = {-1, -1, -1, -1};
    const QImage none = draw();
    EXPECT_LT(none.pixelColor(pixelOf(25, 5, 0)).blue(), 30);
    EXPECT_LE(test::colourDistance(none.pixelColor(pixelOf(15, 5, 0)), none.pixelColor(pixelOf(5, 5, 0))), 2)
        << "nothing picked: maroon";
}

TEST_F(ModePassesTest, TheOutlineOfTheTopLayerLiesOnTheModelsTop) {
    view_.ViewMode = ViewModeIsosurface;
    view_.IsoShown = {0, 0, 0};
    view_.ShowCutPlane = 1;
    model_.PlaneDir = 2;
    model_.PlaneRow = 0;
    chart_->SetElevation(30.0);
    chart_->SetRotation(20.0);
    const QImage image = draw();
    const QColor bg = background(image);
    auto dark = [&](double x, double y, double z) {
        const QColor c = image.pixelColor(pixelOf(x, y, z));
        return c.red() + c.green() + c.blue() < 60 && test::colourDistance(c, bg) > 8;
    };
    // Mid-points of the four edges of the top layer are on the outline; those of the bottom are not.
    EXPECT_TRUE(dark(20, 0, 0));
    EXPECT_TRUE(dark(40, 15, 0));
    EXPECT_TRUE(dark(20, 30, 0));
    EXPECT_TRUE(dark(0, 15, 0));
    EXPECT_FALSE(dark(20, 0, 20));
    EXPECT_FALSE(dark(40, 15, 20));
}

TEST_F(ModePassesTest, CellGroupEdgesOnlyBetweenGroups) {
    chart_->SetRotation(30.0);
    chart_->SetElevation(20.0);
    view_.ViewMode = ViewModePieCut;
    const QImage plain = draw();
    view_.CellGroups = arararofintM(4, ararofintM(3, arofintM(2, 0)));
    view_.ShowCellGroups3D = 1;
    EXPECT_EQ(draw(), plain) << "one group: no edges";
    EXPECT_EQ(view_.ShowCellGroups3D, 0);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 2; ++k) view_.CellGroups[2][j][k] = view_.CellGroups[3][j][k] = 1;
    view_.ShowCellGroups3D = 1;
    EXPECT_NE(draw(), plain);
}

TEST_F(ModePassesTest, VolumeFogDrawsWithoutSurfaces) {
    chart_->SetRotation(30.0);
    chart_->SetElevation(20.0);
    view_.ViewMode = ViewModeIsosurface;
    view_.IsoShown = {0, 0, 0};
    const QImage empty = draw();
    EXPECT_EQ(test::countDifferent(empty, background(empty)), 0);
    view_.VolumeFog = 1;
    const QImage fog = draw();
    EXPECT_GT(test::countDifferent(fog, background(fog)), 1000);
}

TEST_F(ModePassesTest, BlankedCellsLeaveEveryModeButPieCutWhenBlankCellsIsOn) {
    chart_->SetRotation(30.0);
    chart_->SetElevation(20.0);
    view_.CellMask = arararofboolM(4, ararofboolM(3, arofboolM(2, true)));
    view_.CutIndex = {1, 2, 1};
    view_.IsoShown = {1, 0, 0};
    view_.IsoValues = {7.5, 0.0, 0.0};
    view_.IsoSmoothness = 0;
    for (int mode : {ViewModePieCut, ViewModeInside, ViewModeMultiSlide, ViewModeIsosurface, ViewModeCrossPlanes}) {
        view_.ViewMode = mode;
        view_.HideBlankedCells = 0;
        BuildIsosurfaces(model_, view_);
        const QImage shown = draw();
        EXPECT_GT(test::countDifferent(shown, background(shown)), 500) << mode;
        view_.HideBlankedCells = 1;
        BuildIsosurfaces(model_, view_);
        const QImage blanked = draw();
        const int left = test::countDifferent(blanked, background(blanked));
        if (mode == ViewModePieCut)
            EXPECT_EQ(blanked, shown) << "Pie-cut shows the block whatever the blanking";
        else
            EXPECT_EQ(left, 0) << mode;
    }
}

TEST_F(ModePassesTest, SlicesFollowTheViewWhenAutomatic) {
    view_.ViewMode = ViewModeMultiSlide;
    struct Case {
        double rotation, elevation;
        std::uint8_t automatic;
        int dir;
    };
    for (const Case& c : {Case{0.0, 90.0, 1, 2}, Case{0.0, 0.0, 1, 0}, Case{90.0, 0.0, 1, 1}, Case{0.0, 90.0, 0, 0}}) {
        chart_->SetRotation(c.rotation);
        chart_->SetElevation(c.elevation);
        view_.AutoSlideDirection = c.automatic;
        draw();
        EXPECT_EQ(passes_->lastSlideDirection(), c.dir) << c.rotation << " " << c.elevation << " " << int(c.automatic);
    }
}

} // namespace
} // namespace qv
