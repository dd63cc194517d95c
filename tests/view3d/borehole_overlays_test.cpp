// Boreholes and the plan picture drawn by the 3D view's frame, read back from its off-screen
// picture: a lithology column keeps its layers in depth order, the textures are painted once per
// view height, and the plan picture's transparent colour is cut out.
#include "view3d/ui/borehole_overlays.h"

#include "charts/model_section_data.h"
#include "tests/view3d/gl_test_support.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/ui/chart3d.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Pixels {
    int count = 0;
    double meanY = 0.0;
};

/// Pixels where one channel leads the other two clearly (lighting darkens but keeps the hue).
Pixels dominant(const QImage& image, int channel) {
    Pixels p;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int v[3] = {c.red(), c.green(), c.blue()};
            if (v[channel] > 80 && v[channel] > v[(channel + 1) % 3] + 60 && v[channel] > v[(channel + 2) % 3] + 60) {
                ++p.count;
                p.meanY += y;
            }
        }
    if (p.count > 0) p.meanY /= p.count;
    return p;
}

class BoreholeOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::smallSceneModel(model_);
        chart_.meshBoundsChanged({0.0, 30.0, 0.0, 20.0, 0.0, 10.0});
        chart_.resize(320, 240);
        scene_ = std::make_unique<ModelScene3D>(chart_, model_, view_, settings_, colors_);
        overlays_ = std::make_unique<BoreholeOverlays3D>(*scene_, boreholes_, plan_);
        settings_.BoreholesShown = settings_.BackgroundShown = true;
    }
    QImage draw(int w = 320, int h = 240) {
        QString reason;
        QImage image = chart_.renderToImage(w, h, &reason);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    /// A lithology column at (15, 10) from the surface to 10 m: red above 5 m, green below.
    void addRedOverGreen() {
        carotagedata c;
        c.kind = 2;
        c.xplan = 15.0;
        c.yplan = 10.0;
        c.widthpct = 6.0;
        c.curve = {{0.0, 0.0}, {5.0, 0.0}, {5.0, 0.0}, {10.0, 0.0}};
        c.shown = c.curve;
        c.colors = {rgbColor(255, 0, 0), rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 255, 0)};
        c.patterns = {0, 0, 0, 0};
        boreholes_.push_back(c);
    }

    QApplication& app_ = test::glTestApp();
    ModelState model_;
    View3DState view_;
    View3DFileSettings settings_;
    ModelSectionData section_;
    ModelSectionColorSource colors_{section_};
    std::vector<carotagedata> boreholes_;
    bckg plan_;
    Chart3D chart_;
    std::unique_ptr<ModelScene3D> scene_;
    std::unique_ptr<BoreholeOverlays3D> overlays_;
};

TEST_F(BoreholeOverlaysTest, LithologyColumnReadsRedAboveGreen) {
    addRedOverGreen();
    const QImage image = draw();
    const Pixels red = dominant(image, 0), green = dominant(image, 1);
    ASSERT_GT(red.count, 20);
    ASSERT_GT(green.count, 20);
    EXPECT_LT(red.meanY, green.meanY);

    settings_.BoreholesShown = false;
    EXPECT_EQ(dominant(draw(), 0).count, 0) << "the menu item switches the overlay off";
}

TEST_F(BoreholeOverlaysTest, TexturesArePaintedOncePerViewHeight) {
    addRedOverGreen();
    addRedOverGreen();
    boreholes_[1].xplan = 5.0;
    draw();
    EXPECT_EQ(overlays_->texturesPainted(), 2);
    draw();
    EXPECT_EQ(overlays_->texturesPainted(), 2) << "the same size keeps them";
    draw(400, 300);
    EXPECT_EQ(overlays_->texturesPainted(), 4) << "a resize paints every texture again, once";
    draw(400, 300);
    EXPECT_EQ(overlays_->texturesPainted(), 4);
}

// Guards against a column of the shown parameter keeping its texture when only the section's
// colour range changes: the colour table stays the same, the colour of the column's value moves.
TEST_F(BoreholeOverlaysTest, ColumnOfTheShownParameterIsPaintedAgainForANewRange) {
    carotagedata c;
    c.kind = 3;
    c.dataindex = model_.CurParam;
    c.xplan = 15.0;
    c.yplan = 10.0;
    c.widthpct = 6.0;
    c.curve = {{0.0, 500.0}, {10.0, 500.0}};
    c.shown = c.curve;
    boreholes_.push_back(c);
    ASSERT_TRUE(section_.SetColorRange(10.0, 100.0).empty());
    draw();
    const int painted = overlays_->texturesPainted();
    draw();
    EXPECT_EQ(overlays_->texturesPainted(), painted);
    ASSERT_TRUE(section_.SetColorRange(10.0, 3000.0).empty());
    ASSERT_NE(section_.ValueToColor(500.0), section_.ValueToColor(100.0));
    draw();
    EXPECT_EQ(overlays_->texturesPainted(), painted + 1);
}

TEST_F(BoreholeOverlaysTest, LogCurveIsDrawnInItsRecordsColour) {
    carotagedata c;
    c.kind = 0;
    c.xplan = 15.0;
    c.yplan = 10.0;
    c.widthpct = 10.0;
    c.color = rgbColor(0, 0, 255);
    c.curve = {{0.0, 1.0}, {5.0, 3.0}, {10.0, 2.0}};
    c.shown = c.curve;
    c.valueRange = {1.0, 3.0};
    boreholes_.push_back(c);
    EXPECT_GT(dominant(draw(), 2).count, 5);
    // A curve of zero depth span has no place along the hole and is not drawn.
    boreholes_[0].shown = {{4.0, 1.0}, {4.0, 3.0}};
    EXPECT_EQ(dominant(draw(), 2).count, 0);
}

TEST_F(BoreholeOverlaysTest, PlanPictureCutsOutItsTransparentColour) {
    // 300 x 200: red on the left, blue on the right; blue is the transparent colour.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 150, 200, Qt::red);
    overlays_->PlanPicture = [&] { return picture; };
    plan_.corners = {float3d{0, 0, 0}, float3d{30, 0, 0}, float3d{30, 20, 0}, float3d{0, 20, 0}};
    plan_.transparentcolor = -1;
    chart_.SetElevation(60.0); // looking down onto the plan
    QImage image = draw();
    EXPECT_EQ(overlays_->planTextureSide(), 512);
    EXPECT_GT(dominant(image, 0).count, 100);
    EXPECT_GT(dominant(image, 2).count, 100) << "without a transparent colour the whole picture shows";

    plan_.transparentcolor = rgbColor(0, 0, 255);
    image = draw();
    EXPECT_GT(dominant(image, 0).count, 100);
    EXPECT_EQ(dominant(image, 2).count, 0);

    settings_.BackgroundShown = false;
    EXPECT_EQ(dominant(draw(), 0).count, 0);
}

} // namespace
} // namespace qv
