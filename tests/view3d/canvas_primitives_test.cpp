// Guards the canvas drawing primitives by reading the pixels of off-screen pictures (256 x 256,
// lighting off unless said): a box with reversed bounds, the depth order of overlapping cells in
// either drawing order, the canvas alpha over the background, the 1-D colour texture at the ends
// of the colour coordinates, the transparent colour of a textured polygon, lighting by the angle
// of a face, the projection of point lists, and the texture cache.
#include "view3d/ui/canvas_primitives.h"

#include "tests/view3d/gl_test_support.h"

#include <QTest>

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::bareChart;
using test::colourDistance;
using test::renderWith;

// Draws primitives through a GL canvas and compares the resulting picture with colours known
// beforehand. The fixture makes a new chart for each test, and render hands a drawing callback to
// that chart and returns the image. GL state, matrices and the texture cache are checked inside
// the callback, while pixels are checked afterwards on the image. Canvas colours keep red in the
// low byte, the reverse of qRgb, so Red here is 0x0000FF and must come out as QColor(255, 0, 0).
constexpr TColor Red = 0x0000FF, Blue = 0xFF0000, Grey = 0xC8C8C8;

/// The eight corners of an axis-aligned cell, in cell-corner order: i along x, j along the canvas
/// depth z, k down the canvas y.
aroffloat3dM cellCorners(double x0, double x1, double y0, double y1, double z0, double z1) {
    // Four corners at y0, then the same four at y1. Within a group they go round the cell, x0z0,
    // x1z0, x1z1, x0z1, rather than in binary order; swapping the last two would cross the faces.
    return {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
            {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
}

class CanvasPrimitivesTest : public ::testing::Test {
protected:
    // Rotation, elevation and light set by one test stay on its own chart and cannot reach the
    // next test.
    void SetUp() override {
        test::glTestApp();
        chart_ = bareChart();
    }
    // Reports a failed rendering in one place for the callers. Some tests ignore the returned
    // image and use this just to run their checks while the canvas is being drawn.
    QImage render(const std::function<void(GLCanvas3D&)>& draw) {
        QImage image = renderWith(*chart_, draw);
        EXPECT_FALSE(image.isNull());
        return image;
    }
    std::unique_ptr<Chart3D> chart_;
};

TEST_F(CanvasPrimitivesTest, BoxWithReversedBoundsCoversTheSamePixels) {
    // A turned view brings several faces of the box into sight, so a face lost through wrong
    // winding would change the picture.
    chart_->SetRotation(30.0);
    chart_->SetElevation(25.0);
    for (bool outline : {false, true}) {
        auto box = [outline](int x0, int x1, int y0, int y1, int z0, int z1) {
            // Captures by value because this closure runs after box has returned, when references
            // to the bounds would dangle.
            return [=](GLCanvas3D& c) {
                c.Brush.color = Red;
                c.Pen.style = outline ? CanvasPenStyle::Solid : CanvasPenStyle::Clear;
                DrawBox(c, x0, x1, y0, y1, z0, z1);
                EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "culling is switched off again";
            };
        };
        const QImage sorted = render(box(70, 180, 60, 190, 20, 140));
        // The same bounds with both ends of x, y and z exchanged. Each exchange mirrors the box,
        // which would turn its faces inside out if the bounds were used as they come.
        const QImage reversed = render(box(180, 70, 190, 60, 140, 20));
        EXPECT_EQ(sorted, reversed) << outline;
        // Two blank pictures would also be equal, so enough coloured pixels are asked for as well.
        // The front face alone is 110 x 130 = 14300 pixels before the turn.
        EXPECT_GT(test::countDifferent(sorted, Qt::white), 10000);
    }
}

TEST_F(CanvasPrimitivesTest, OfTwoOverlappingCellsTheNearColourWinsInEitherOrder) {
    const aroffloat3dM nearCell = cellCorners(50, 150, 50, 150, 10, 60);
    const aroffloat3dM farCell = cellCorners(100, 200, 100, 200, 100, 150);
    // Names the six faces, so each cell is drawn as a closed box.
    const arofintM order{0, 1, 2, 3, 4, 5};
    for (bool nearFirst : {true, false}) {
        // Near first is the harder case: blue is painted after red, and the depth test has to keep
        // it out of the shared area. The two drawing orders also use different face routines, so
        // both get exercised.
        const QImage image = render([&](GLCanvas3D& c) {
            auto draw = [&](const aroffloat3dM& cell, TColor colour) {
                c.SetColor(colour);
                if (nearFirst)
                    DrawCellFaces(c, cell, order);
                else
                    DrawCellFacesReversed(c, cell, order);
            };
            if (nearFirst) {
                draw(nearCell, Red);
                draw(farCell, Blue);
            } else {
                draw(farCell, Blue);
                draw(nearCell, Red);
            }
        });
        // The cells share the square from 100 to 150. The pixel at 125 lies in it, 175 lies in the
        // far cell alone and 75 in the near cell alone.
        EXPECT_EQ(image.pixelColor(125, 125), QColor(255, 0, 0)) << nearFirst;
        EXPECT_EQ(image.pixelColor(175, 175), QColor(0, 0, 255)) << nearFirst;
        EXPECT_EQ(image.pixelColor(75, 75), QColor(255, 0, 0)) << nearFirst;
    }
}

TEST_F(CanvasPrimitivesTest, CanvasAlphaHalfRedOverWhite) {
    const QImage image = render([](GLCanvas3D& c) {
        // The argument is a percentage, so 50 gives an alpha of 0.5. EndTransparency has to bring
        // it back to 1, or later drawing would stay see-through.
        c.BeginTransparency(50);
        EXPECT_FLOAT_EQ(c.alpha(), 0.5f);
        c.Brush.color = Red;
        c.Pen.style = CanvasPenStyle::Clear;
        DrawFlatQuad(c, {60, 60, 10}, {60, 200, 10}, {200, 200, 10}, {200, 60, 10}, {1.0, 1.0, 1.0});
        c.EndTransparency();
        EXPECT_FLOAT_EQ(c.alpha(), 1.0f);
    });
    // Half red and half white: green and blue become 0.5 * 255 = 127.5, and the tolerance takes up
    // the rounding.
    EXPECT_LE(colourDistance(image.pixelColor(130, 130), QColor(255, 128, 128)), 3);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
}

TEST_F(CanvasPrimitivesTest, TexturedQuadShowsTheColourScaleEndsAtItsCoordinates) {
    QImage strip(256, 1, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) strip.setPixel(x, 0, qRgb(255 - x, 0, x)); // red to blue
    const QImage image = render([&](GLCanvas3D& c) {
        c.Brush.bitmap = strip;
        // A failing ASSERT leaves just this lambda; the pixel checks after render still run.
        ASSERT_TRUE(c.BindBrushBitmap());
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D)) << "a one-row bitmap is a 1-D texture";
        // The first number of each pair is the place along the strip, held slightly inside 0 and 1
        // so that sampling stays off the very ends.
        const arofcomplexM values{{0.01, 1.0}, {0.01, 1.0}, {0.99, 1.0}, {0.99, 1.0}};
        // A and B at the top, C and D at the bottom.
        DrawSmoothQuad(c, 1, {40, 40, 10}, {216, 40, 10}, {216, 216, 10}, {40, 216, 10}, {1.0, 1.0, 1.0}, values);
        c.UnbindBrushBitmap();
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    });
    // Row 43 is 3 of 176 pixels below the top edge, so the coordinate is about 0.01 + 0.017 * 0.98
    // = 0.027, near texel 6 and a few steps away from pure red. The tolerance of 10 allows for
    // that.
    EXPECT_LE(colourDistance(image.pixelColor(45, 43), QColor(255, 0, 0)), 10);
    EXPECT_LE(colourDistance(image.pixelColor(210, 43), QColor(255, 0, 0)), 10);
    EXPECT_LE(colourDistance(image.pixelColor(45, 212), QColor(0, 0, 255)), 10);
    EXPECT_LE(colourDistance(image.pixelColor(210, 212), QColor(0, 0, 255)), 10);
}

TEST_F(CanvasPrimitivesTest, GouraudQuadTakesTheCornerColoursAndLeavesFlatShading) {
    const QImage image = render([](GLCanvas3D& c) {
        // In mode 0 the first number of each pair is a canvas colour, not a texture coordinate as
        // in mode 1.
        const arofcomplexM values{{Red, 1.0}, {Red, 1.0}, {Blue, 1.0}, {Blue, 1.0}};
        DrawSmoothQuad(c, 0, {40, 40, 10}, {216, 40, 10}, {216, 216, 10}, {40, 216, 10}, {1.0, 1.0, 1.0}, values);
        // Smooth shading must not outlast the quad, or faces drawn later would blend their corner
        // colours.
        GLint shade = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shade);
        EXPECT_EQ(shade, GL_FLAT);
    });
    EXPECT_LE(colourDistance(image.pixelColor(128, 42), QColor(255, 0, 0)), 6);
    EXPECT_LE(colourDistance(image.pixelColor(128, 214), QColor(0, 0, 255)), 6);
    // Row 128 is (128 - 40) / 176 = half of the way down, so red and blue each contribute half.
    EXPECT_LE(colourDistance(image.pixelColor(128, 128), QColor(128, 0, 128)), 6);
}

TEST_F(CanvasPrimitivesTest, TexturedPolygonDropsTheTransparentColour) {
    // Left half green, right half blue, so dropping one colour must leave the other half
    // untouched.
    QImage picture(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) picture.setPixel(x, y, x < 4 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    const aroffloat3dM square{{40, 40, 10}, {216, 40, 10}, {216, 216, 10}, {40, 216, 10}};
    const arofcomplexM coords{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The second round passes -1, which switches the colour key off, and the green half must then
    // be drawn.
    for (TColor transparent : {rgbColor(0, 255, 0), -1}) {
        const QImage image = render([&](GLCanvas3D& c) {
            DrawTexturedPolygon(c, square, coords, {0, 0, 1}, 0, picture, transparent);
            EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        });
        // The square runs from 40 to 216 and the colours meet at 128; 84 and 172 are the middles
        // of the halves, away from that seam.
        const QColor left = image.pixelColor(84, 128), right = image.pixelColor(172, 128);
        EXPECT_EQ(right, QColor(0, 0, 255));
        EXPECT_EQ(left, transparent >= 0 ? QColor(Qt::white) : QColor(0, 255, 0)) << transparent;
    }
    // Without a bitmap nothing is drawn.
    const QImage none = render([&](GLCanvas3D& c) { DrawTexturedPolygon(c, square, coords, {0, 0, 1}, 0, QImage()); });
    EXPECT_EQ(test::countDifferent(none, Qt::white), 0);
}

TEST_F(CanvasPrimitivesTest, LitFaceTurnedToTheViewerIsBrighterThanOneAt60Degrees) {
    chart_->Light.Visible = true;
    // Depth grows away from the viewer, so a negative z puts the light in front of the picture,
    // level with its centre.
    chart_->Light.Position = {128.0, 128.0, -1000.0};
    const double c60 = std::cos(std::numbers::pi / 3), s60 = std::sin(std::numbers::pi / 3);
    const QImage image = render([&](GLCanvas3D& c) {
        c.Brush.color = Grey;
        c.Pen.style = CanvasPenStyle::Clear;
        // Counter-clockwise on the picture: the normals point at the viewer.
        DrawFlatQuad(c, {20, 80, 200}, {20, 170, 200}, {110, 170, 200}, {110, 80, 200}, {1, 1, 1});
        // The same 80 pixel wide face turned about the vertical line x = 180, z = 200. Its half
        // width of 40 becomes 20 in x and 34.6 in z, so it covers x from 160 to 200.
        DrawFlatQuad(c, {180 - 40 * c60, 80, 200 - 40 * s60}, {180 - 40 * c60, 170, 200 - 40 * s60},
                     {180 + 40 * c60, 170, 200 + 40 * s60}, {180 + 40 * c60, 80, 200 + 40 * s60}, {1, 1, 1});
    });
    // Both samples are taken at the middle of their face. Diffuse light goes with the cosine of
    // the angle, about half at 60 degrees; a gap of 30 is asked for, not an exact ratio.
    const int facing = image.pixelColor(65, 125).red(), turned = image.pixelColor(180, 125).red();
    EXPECT_GT(facing, turned + 30) << facing << " " << turned;
    EXPECT_NE(image.pixelColor(180, 125), QColor(Qt::white));
}

TEST_F(CanvasPrimitivesTest, PointListsProjectThroughTheCurrentMatrices) {
    chart_->SetRotation(20.0);
    chart_->SetElevation(-35.0);
    render([&](GLCanvas3D& c) {
        GLdouble modelView[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Vertices carry negated canvas y and depth, hence the negative numbers.
        aroffloat3dM points{{10, -20, -30}, {100, -150, 0}, {255, -255, -200}};
        // Starts with a stale entry, which the call has to replace rather than append to.
        aroffloat3dM screen{{1, 2, 3}};
        ProjectPointsToScreen(c, points, screen);
        ASSERT_EQ(screen.size(), points.size());
        // Writes the depth into w and must leave x, y and z alone, since the loop below projects
        // those same points again with GLU.
        ProjectDepthsInPlace(c, points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            GLdouble x, y, z;
            ASSERT_EQ(gluProject(points[i].x, points[i].y, points[i].z, modelView, projection, viewport, &x, &y, &z),
                      GL_TRUE);
            EXPECT_NEAR(screen[i].x, x, 1e-9);
            // GL counts window rows from the bottom and the canvas from the top, so y is taken
            // from the height.
            EXPECT_NEAR(screen[i].y, c.Height() - y, 1e-9);
            EXPECT_NEAR(screen[i].z, z, 1e-12);
            EXPECT_NEAR(points[i].w, z, 1e-12);
        }
        // An empty list must clear the old result, and the in-place version must accept it too.
        aroffloat3dM empty, result{{1, 1, 1}};
        ProjectPointsToScreen(c, empty, result);
        EXPECT_TRUE(result.empty());
        ProjectDepthsInPlace(c, empty);
    });
}

TEST_F(CanvasPrimitivesTest, TextureCacheKeepsFiftyBitmapsAndReusesThem) {
    std::vector<QImage> bitmaps;
    for (int n = 0; n < 60; ++n) {
        QImage b(4, 1, QImage::Format_RGB32);
        // A different red in each bitmap, so no two of them have equal contents.
        b.fill(qRgb(n, 0, 0));
        bitmaps.push_back(b);
    }
    render([&](GLCanvas3D& c) {
        for (const QImage& b : bitmaps) {
            c.Brush.bitmap = b;
            c.BindBrushBitmap();
            c.UnbindBrushBitmap();
        }
        // 60 bitmaps were bound, more than the cache holds, so the count must have stopped at the
        // limit.
        EXPECT_EQ(c.cachedTextures(), GLCanvas3D::TextureCacheSize);
        c.Brush.bitmap = bitmaps.back();
        c.BindBrushBitmap();
        EXPECT_EQ(c.cachedTextures(), GLCanvas3D::TextureCacheSize) << "a cached bitmap makes no new texture";
        c.UnbindBrushBitmap();
        c.Brush.bitmap = QImage();
        // A null bitmap binds nothing and says so by returning false, so no unbind follows.
        EXPECT_FALSE(c.BindBrushBitmap());
    });
}

} // namespace
} // namespace qv
