// Guards the frame of the model drawing through test passes that record what the frame hands
// them: the entry test (no parameter, no model, no plot width, a model of another shape) draws and
// changes nothing; the face order and the walk of each axis come from the view and flip with it;
// the canvas alpha, blending and the colour texture per display mode; the overlays in their order
// and only when switched on; the cell-group edges once; the lights; and a burst of redraw requests
// gives one paint.
#include "view3d/ui/model_scene.h"

#include "charts/model_section_data.h"
#include "tests/support/event_settle.h"
#include "tests/support/hang_limit.h"
#include "tests/view3d/gl_test_support.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/ui/gl_canvas3d.h"

#include <QTest>

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace qv {
namespace {

/// What one pass saw.
struct Seen {
    std::string pass;
    float alpha = 0.0f;
    bool blending = false;
    bool texture1D = false;
    std::int32_t smoothColorMode = -1;
    SceneViewAnalysis analysis;
};

class ModelSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::smallSceneModel(model_);
        chart_.meshBoundsChanged({0.0, 30.0, 0.0, 20.0, 0.0, 10.0});
        chart_.resize(320, 240);
        scene_ = std::make_unique<ModelScene3D>(chart_, model_, view_, settings_, colors_);
        const char* modeNames[5] = {"pie", "inside", "slides", "iso", "planes"};
        for (int m = 0; m < 5; ++m)
            scene_->setModePass(m, [this, name = modeNames[m]](SceneFrame& f) { record(name, f); });
        const std::pair<SceneOverlay, const char*> overlays[] = {{SceneOverlay::ElectrodeMarkers, "markers"},
                                                                  {SceneOverlay::CutPlaneOutline, "outline"},
                                                                  {SceneOverlay::Boreholes, "boreholes"},
                                                                  {SceneOverlay::XYBackground, "background"},
                                                                  {SceneOverlay::CellGroupEdges, "groups"}};
        for (const auto& [overlay, name] : overlays)
            scene_->setOverlayPass(overlay, [this, name = name](SceneFrame& f) { record(name, f); });
        // The cases below count the passes of the modes; the two menu overlays start switched on
        // and are tried on their own.
        settings_.BoreholesShown = settings_.BackgroundShown = false;
    }
    void record(const char* name, SceneFrame& f) {
        seen_.push_back({name, f.canvas.alpha(), glIsEnabled(GL_BLEND) == GL_TRUE,
                         glIsEnabled(GL_TEXTURE_1D) == GL_TRUE, f.view.SmoothColorMode, f.analysis});
    }
    /// One drawing; the passes' records.
    std::vector<Seen> draw() {
        seen_.clear();
        QString reason;
        EXPECT_FALSE(chart_.renderToImage(320, 240, &reason).isNull()) << reason.toStdString();
        return seen_;
    }
    static std::vector<std::string> names(const std::vector<Seen>& s) {
        std::vector<std::string> out;
        for (const Seen& x : s) out.push_back(x.pass);
        return out;
    }

    QApplication& app_ = test::glTestApp(); // before the chart
    ModelState model_;
    View3DState view_;
    View3DFileSettings settings_;
    ModelSectionData section_;
    ModelSectionColorSource colors_{section_};
    Chart3D chart_;
    std::unique_ptr<ModelScene3D> scene_;
    std::vector<Seen> seen_;
};

TEST_F(ModelSceneTest, NothingToShowDrawsAndChangesNothing) {
    view_.ShowElectrodes = view_.ShowCutPlane = 1;
    struct Case {
        const char* name;
        std::function<void(ModelState&, Chart3D&)> spoil;
    };
    const Case cases[] = {
        {"no parameter", [](ModelState& m, Chart3D&) { m.CurParam = -1; }},
        {"no model", [](ModelState& m, Chart3D&) { m.ModelNodes.clear(); }},
        {"no plot width", [](ModelState&, Chart3D& c) { c.Margins = Chart3DMargins{200, 0, 200, 0}; }},
        {"cells of another shape", [](ModelState& m, Chart3D&) { m.ParamModel[0].pop_back(); }},
    };
    for (const Case& c : cases) {
        ModelState kept = model_;
        const Chart3DMargins margins = chart_.Margins;
        c.spoil(model_, chart_);
        view_.SmoothColorMode = 0;
        EXPECT_TRUE(draw().empty()) << c.name;
        EXPECT_EQ(view_.SmoothColorMode, 0) << c.name;
        EXPECT_EQ(scene_->framesDrawn(), 0) << c.name;
        model_ = kept;
        chart_.Margins = margins;
    }
    view_.SmoothColorMode = 0;
    const auto seen = draw();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"markers", "outline", "pie"}));
    EXPECT_EQ(seen.back().smoothColorMode, 1) << "every drawing sets it";
    EXPECT_EQ(scene_->framesDrawn(), 1);
}

TEST_F(ModelSceneTest, CanvasAlphaAndBlendingPerDisplayMode) {
    view_.DefaultOpacity = 0;
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    view_.ShowCellGroups3D = 1;
    const char* expectedPass[5] = {"pie", "inside", "slides", "iso", "planes"};
    for (int mode = 0; mode < 5; ++mode) {
        view_.ViewMode = mode;
        view_.ShowCellGroups3D = 1;
        const auto seen = draw();
        ASSERT_EQ(seen.size(), 2u) << mode;
        EXPECT_EQ(seen[0].pass, expectedPass[mode]);
        const bool transparent = mode == 1 || mode == 2 || mode == 4;
        EXPECT_FLOAT_EQ(seen[0].alpha, transparent ? 0.99f : 1.0f) << mode;
        EXPECT_EQ(seen[0].blending, transparent) << mode;
        EXPECT_EQ(seen[1].pass, "groups");
        EXPECT_FLOAT_EQ(seen[1].alpha, 1.0f) << "transparency ended before the group edges";
        EXPECT_EQ(view_.ShowCellGroups3D, 0) << "shown once";
    }
    view_.DefaultOpacity = 70;
    view_.ViewMode = 2;
    EXPECT_FLOAT_EQ(draw()[0].alpha, 0.3f);
    EXPECT_EQ(names(draw()), (std::vector<std::string>{"slides"})) << "no group edges the second time";
}

TEST_F(ModelSceneTest, IsosurfacesGoOnIntoSlidesWithVolumeFog) {
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    view_.ViewMode = 3;
    EXPECT_EQ(names(draw()), (std::vector<std::string>{"iso"}));
    view_.VolumeFog = 1;
    EXPECT_EQ(names(draw()), (std::vector<std::string>{"iso", "slides"}));
}

TEST_F(ModelSceneTest, OverlaysRunInOrderAndOnlyWhenSwitchedOn) {
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    settings_.BoreholesShown = settings_.BackgroundShown = false;
    EXPECT_EQ(names(draw()), (std::vector<std::string>{"pie"}));
    view_.ShowElectrodes = view_.ShowCutPlane = 1;
    settings_.BoreholesShown = settings_.BackgroundShown = true;
    view_.ShowCellGroups3D = 1;
    view_.SmoothColorMode = 0;
    const auto seen = draw();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"markers", "outline", "boreholes", "background", "pie", "groups"}));
    EXPECT_EQ(seen[1].smoothColorMode, 0) << "set after the outline";
    EXPECT_EQ(seen[2].smoothColorMode, 1);
    // A pass registered again replaces the first; an empty one removes it.
    int replaced = 0;
    scene_->setModePass(0, [&](SceneFrame&) { ++replaced; });
    scene_->setOverlayPass(SceneOverlay::ElectrodeMarkers, nullptr);
    EXPECT_EQ(names(draw()), (std::vector<std::string>{"outline", "boreholes", "background"}));
    EXPECT_EQ(replaced, 1);
}

TEST_F(ModelSceneTest, ColourTextureOnlyWhereTheModeDrawsSmoothColours) {
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    struct Case {
        int mode;
        double cellSize;
        std::uint8_t smooth;
        bool texture;
    };
    const Case cases[] = {{0, 0.5, 1, true},  {0, 0.5, 0, false}, {2, 0.5, 1, true},  {4, 0.5, 1, true},
                          {3, 0.5, 1, false}, {1, 0.5, 1, false}, {1, 0.96, 1, true}, {1, 0.95, 1, false}};
    for (const Case& c : cases) {
        view_.ViewMode = c.mode;
        view_.CellSizeFactor = c.cellSize;
        view_.SmoothColors = c.smooth;
        const auto seen = draw();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].texture1D, c.texture) << c.mode << " " << c.cellSize << " " << int(c.smooth);
    }
}

TEST_F(ModelSceneTest, FaceOrderAndTheWalksFlipWhenTheViewTurnsHalfRound) {
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    chart_.SetEqualAxisScale(true);
    chart_.SetElevation(20.0);
    chart_.SetRotation(45.0);
    const SceneViewAnalysis a = draw().at(0).analysis;
    chart_.SetRotation(225.0);
    const SceneViewAnalysis b = draw().at(0).analysis;
    for (int axis : {0, 1}) {
        EXPECT_EQ(a.step[axis], -b.step[axis]) << axis;
        EXPECT_NE(a.start[axis], b.start[axis]) << axis;
    }
    EXPECT_EQ(a.start, (std::array<int, 3>{3, 2, 2}));
    EXPECT_EQ(b.start, (std::array<int, 3>{-1, -1, 2}));
    EXPECT_NE(a.FaceOrder, b.FaceOrder);
    EXPECT_EQ(a.FaceOrder[0], 1);
    EXPECT_EQ(b.FaceOrder[0], 3);
}

TEST_F(ModelSceneTest, OneLightInFrontOfTheBox) {
    chart_.Light1.Visible = true;
    draw();
    EXPECT_TRUE(chart_.Light.Visible);
    EXPECT_FALSE(chart_.Light1.Visible);
    EXPECT_FALSE(chart_.Light.UseDirection);
    EXPECT_DOUBLE_EQ(chart_.Shininess, 0.05);
    EXPECT_EQ(chart_.Light.Position[2], -1000.0);
}

TEST_F(ModelSceneTest, ABurstOfRedrawRequestsGivesOnePaint) {
    chart_.show();
    ASSERT_TRUE(test::waitForExposed(&chart_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart_.paintCount() > 0; }, test::kHangLimitMs));
    ASSERT_TRUE(test::settlePostedEvents());
    const int before = chart_.paintCount();
    for (int n = 0; n < 1000; ++n) scene_->Draw3DModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart_.paintCount() > before; }, test::kHangLimitMs));
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_EQ(chart_.paintCount(), before + 1);
    // A request from inside a drawing asks for the next frame instead of drawing again.
    int inside = 0;
    scene_->setModePass(0, [&](SceneFrame&) {
        ++inside;
        if (inside == 1) scene_->Draw3DModel();
    });
    scene_->Draw3DModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside == 2; }, test::kHangLimitMs));
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_EQ(inside, 2);
}

} // namespace
} // namespace qv
