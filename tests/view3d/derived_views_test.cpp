// Derived views and the display settings store without windows: entering and leaving a derived
// view, switching between derived views, the changing factor and the settings table.
#include "view3d/derived_views.h"

#include "tests/view3d/fake_model_section.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/model_data.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

using test::cellModel;

/// Data charts that keep what they are given and give it back.
class FakeViewCharts : public ViewSettingsCharts {
public:
    // A plain number that a test sets before a save; SaveWritesTheSlotsOfTheCombination uses 4
    // together with the graphs choice.
    int displayMode = 0;
    // Each chart, axis and curve set starts with a text of its own, so a table slot that holds
    // "s2" shows which chart it was read from.
    std::map<ViewChart, std::string> charts{
        {ViewChart::Section1, "s1"}, {ViewChart::Section2, "s2"}, {ViewChart::Plan, "plan"}};
    std::map<ViewAxis, std::string> axes{{ViewAxis::Section1Left, "left"}, {ViewAxis::Section1Bottom, "bottom"}};
    // Saving reads field texts from planFields and restoring writes them to fields, so a restored
    // text cannot be mistaken for one that was there before.
    std::array<std::string, 2> sets{"set0", "set1"}, fields{"", ""}, planFields{"f0", "f1"};
    int axisCopies = 0, markerPreparations = 0;

    int section1DisplayMode() const override { return displayMode; }
    std::string chartText(ViewChart c) override { return charts[c]; }
    void applyChartText(ViewChart c, const std::string& t) override { charts[c] = t; }
    // The map operator adds an empty text for an axis not listed above, so asking for one gives ""
    // instead of failing.
    std::string axisText(ViewAxis a) override { return axes[a]; }
    void applyAxisText(ViewAxis a, const std::string& t) override { axes[a] = t; }
    void copySection1AxesToSection2() override { ++axisCopies; }
    std::string curveSetText(int set) override { return sets[set]; }
    void applyCurveSetText(int set, const std::string& t) override { sets[set] = t; }
    std::string planCurveSetField(int set) override { return planFields[set]; }
    void applyCurveSetField(int set, const std::string& t) override { fields[set] = t; }
    void prepareCurveSetMarkers() override { ++markerPreparations; }
};

// Runs the view code on a small two-parameter model with fake charts and a fake section. The state
// lives in members because a test calls select several times and each call must find what the one
// before it left.
class DerivedViewTest : public ::testing::Test {
protected:
    // The axes have 4, 3 and 3 nodes, one more than the cells along them. The order matters: nodes
    // and cell models must be there before the bounds are computed and a plane is shown.
    void SetUp() override {
        // 3 x 2 x 2 cells.
        model.ModelNodes = test::regularNodes({0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2});
        // Values run from 50 at cell (0, 0, 0) to 50 + 20 + 5 + 1 = 76 at cell (2, 1, 1). None is
        // zero, which matters because the metal factor divides by them.
        model.ParamModel[0] = cellModel(3, 2, 2, [](int i, int j, int k) { return 50.0 + 10 * i + 5 * j + k; });
        model.ParamModel[1] = cellModel(3, 2, 2, [](int i, int j, int k) { return 2.0 + i + 0.5 * j + 0.25 * k; });
        for (int p : {0, 1})
            model.ParamCellLimits[p] = arararofcomplexM(3, ararofcomplexM(2, arofcomplexM(2, complex{1.0, 99.0})));
        model.OpacityCurves[1].assign(20, complex{0.0, 35.0});
        model.OpacityCurves[1][3].im = 80.0;
        model.CurParam = 1;
        model.PlaneDir = -1;
        ComputeMeshBounds(model, view, nullptr);
        PlaneDisplay d = display();
        // Direction 0 with plane 1 cuts the model at j = 1, so Layers[0][2][1] of the section
        // shows cell (2, 1, 1).
        ShowModelPlane(d, 0, 1);
        // Only slots 0, 3, 6 and so on get a text, so the tests that keep this table meet both
        // stored texts and empty slots.
        for (std::size_t n = 0; n < table.size(); n += 3) table[n] = "stored " + std::to_string(n);
    }
    PlaneDisplay display() { return PlaneDisplay{model, view, fileSettings, section, events}; }
    // Plane and store are built anew for each call but work on the fixture's members, which is why
    // tests read the results there. The last argument of the store says that there is a mesh; with
    // false it does nothing.
    bool select(int d) {
        PlaneDisplay plane = display();
        ViewSettingsStore store{table, model, section, charts, true};
        DerivedViewContext c{plane, store, survey, saved, choice, [this] { ++channelStores; }};
        return SelectModelParam(c, d);
    }
    // The channel has the shape of the fixture's model and the same value in each cell, so one
    // expected number serves for the whole changing factor.
    void addChannel(double value) {
        timelapsrec ch;
        ch.model = cellModel(3, 2, 2, [value](int, int, int) { return value; });
        survey.Channels.push_back(ch);
    }

    ModelState model;
    View3DState view;
    View3DFileSettings fileSettings;
    SurveyState survey;
    // Must outlive a single select call: going from one derived view to another and then back
    // needs the base kept at the first entry.
    SavedBaseStates saved;
    arofstrM table = arofstrM(ViewSettingsTableSize);
    DataViewChoice choice;
    test::FakeModelSection section;
    test::CountingPlaneEvents events;
    FakeViewCharts charts;
    int channelStores = 0;
};

TEST_F(DerivedViewTest, MetalFactorEnteredAndLeftRestoresEverything) {
    // The section's range when the view is entered is the one the parameter returns with.
    section.data.ColorMin = 1.5;
    section.data.ColorMax = 12.0;
    // The charts show what the table holds for the combination, as after an open.
    ViewSettingsStore s{table, model, section, charts, true};
    // Must come before the two snapshots. Restoring fills empty slots with defaults, and a later
    // comparison would otherwise take those new texts for changes made by the derived view.
    RestoreViewSettings(s, 1, choice);
    const ModelState before = model;
    const arofstrM textsBefore = table;

    ASSERT_TRUE(select(DerivedMetalFactor));
    EXPECT_EQ(model.DerivedParam, DerivedMetalFactor);
    EXPECT_EQ(model.CurParam, 1);
    EXPECT_EQ(model.ParamShortName[1], "MF");
    // For cell (2, 1, 1) this is 4.75 * 1000 / 76 = 62.5, chargeability over resistivity times
    // 1000.
    EXPECT_DOUBLE_EQ(model.ParamModel[1][2][1][1], (2.0 + 2 + 0.5 + 0.25) * 1000.0 / (50.0 + 20 + 5 + 1));
    EXPECT_EQ(model.ParamCellLimits[1][0][0][0].im, 0.0);
    EXPECT_TRUE(section.data.ReadOnly);
    EXPECT_EQ(section.data.Layers[0][2][1], model.ParamModel[1][2][1][1]);

    ASSERT_TRUE(select(DerivedNone));
    EXPECT_EQ(model.DerivedParam, DerivedNone);
    EXPECT_FALSE(section.data.ReadOnly);
    // Parameter 0 is compared too, although the view replaces only the current parameter 1.
    for (int p : {0, 1}) {
        EXPECT_EQ(model.ParamModel[p], before.ParamModel[p]);
        EXPECT_EQ(model.ParamCellLimits[p], before.ParamCellLimits[p]);
        EXPECT_EQ(model.OpacityCurves[p], before.OpacityCurves[p]);
        EXPECT_EQ(model.ParamShortName[p], before.ParamShortName[p]);
        EXPECT_EQ(model.ParamLongName[p], before.ParamLongName[p]);
        EXPECT_EQ(model.ParamTitle[p], before.ParamTitle[p]);
        EXPECT_EQ(model.ParamBounds[p], before.ParamBounds[p]);
        EXPECT_EQ(model.StartModelValues[p], before.StartModelValues[p]);
        EXPECT_EQ(model.ParamUnitFactor[p], before.ParamUnitFactor[p]);
        EXPECT_EQ(model.ParamIsLog[p], before.ParamIsLog[p]);
    }
    EXPECT_EQ(model.ParamRange[1].re, 1.5);
    EXPECT_EQ(model.ParamRange[1].im, 12.0);
    EXPECT_EQ(section.data.ColorMin, 1.5);
    // Every text is as it was, except that the view now remembers its own section settings.
    const std::size_t viewSlot = ViewSettingsIndex(1, 0, DerivedMetalFactor, 3);
    for (std::size_t n = 0; n < table.size(); ++n) {
        if (n == viewSlot) continue;
        EXPECT_EQ(table[n], textsBefore[n]) << n;
    }
    EXPECT_FALSE(table[viewSlot].empty());

    // A second visit changes no text at all.
    const arofstrM afterFirst = table;
    // The view's own slot is filled by now, and the fake section hands back exactly the text it
    // was given, so saving again writes the same words.
    ASSERT_TRUE(select(DerivedMetalFactor));
    ASSERT_TRUE(select(DerivedNone));
    EXPECT_EQ(table, afterFirst);
    EXPECT_EQ(model.ParamModel, before.ParamModel);
}

TEST_F(DerivedViewTest, SwitchingBetweenDerivedViewsKeepsTheBase) {
    addChannel(10.0);
    addChannel(40.0);
    // The channel models have the shape of the shown (IP) model.
    const arararofdoubleM base = model.ParamModel[1];
    ASSERT_TRUE(select(DerivedMetalFactor));
    const arararofdoubleM mfFromBase = model.ParamModel[1];
    ASSERT_TRUE(select(DerivedChangingFactor));
    EXPECT_EQ(model.ParamShortName[1], "CF");
    ASSERT_TRUE(select(DerivedMetalFactor));
    // Had the factor been computed from the changing factor on show, 50 in each cell, cell (2, 1,
    // 1) would be 50 * 1000 / 76, about 658, instead of 62.5.
    EXPECT_EQ(model.ParamModel[1], mfFromBase);
    ASSERT_TRUE(select(DerivedChangingFactor));
    ASSERT_TRUE(select(DerivedNone));
    EXPECT_EQ(model.ParamModel[1], base);
    EXPECT_EQ(model.ParamShortName[1], "eta");
}

TEST_F(DerivedViewTest, ChangingFactor) {
    struct Case {
        std::vector<double> channels;
        double expected; ///< -1: no view
    } cases[] = {
        {{10.0, 40.0}, 50.0},
        {{7.0, 7.0}, 0.0},
        {{7.0}, -1.0},
        {{}, -1.0},
    };
    for (const Case& c : cases) {
        // The survey is shared by the cases, so channels of the case before must go first.
        survey.Channels.clear();
        for (double v : c.channels) addChannel(v);
        // A channel of another shape is left out.
        timelapsrec other;
        // With the single channel 7 this one would make a second if shapes were not compared, and
        // a view would appear where none is expected.
        other.model = cellModel(1, 1, 1, [](int, int, int) { return 1000.0; });
        survey.Channels.push_back(other);
        const arararofdoubleM cf = ComputeDerivedModel(model, survey, saved, DerivedChangingFactor);
        if (c.expected < 0) {
            EXPECT_TRUE(cf.empty());
            continue;
        }
        // Stops here on an empty result, since the loops below would then check nothing and pass.
        ASSERT_FALSE(cf.empty());
        for (const auto& plane : cf)
            for (const auto& column : plane)
                for (double v : column) EXPECT_NEAR(v, c.expected, 1e-12);
    }
}

TEST_F(DerivedViewTest, ViewWithoutDataChangesNothing) {
    addChannel(5.0);
    const ModelState before = model;
    const arofstrM texts = table;
    EXPECT_FALSE(select(DerivedChangingFactor));
    EXPECT_FALSE(select(DerivedColeColeChargeability));
    // No derived view is on show, so there is nothing to leave and the call reports false.
    EXPECT_FALSE(select(DerivedNone));
    EXPECT_EQ(model.DerivedParam, DerivedNone);
    EXPECT_EQ(model.ParamModel, before.ParamModel);
    EXPECT_EQ(table, texts);
    EXPECT_EQ(channelStores, 1); // the working channel was stored before the channels were read
}

TEST_F(DerivedViewTest, ConstantDerivedModelGetsZeroToTen) {
    addChannel(7.0);
    addChannel(7.0);
    table.assign(ViewSettingsTableSize, std::string()); // the view is shown for the first time
    // Two equal channels give 0 in each cell, so the values span no range of their own and the
    // fixed limits 0..10 are used.
    ASSERT_TRUE(select(DerivedChangingFactor));
    EXPECT_EQ(model.ParamRange[1].re, 0.0);
    EXPECT_EQ(model.ParamRange[1].im, 10.0);
    EXPECT_EQ(model.ParamBounds[1].im, 100.0);
}

TEST_F(DerivedViewTest, FirstVisitTakesAnAutomaticRange) {
    table.assign(ViewSettingsTableSize, std::string());
    ASSERT_TRUE(select(DerivedMetalFactor));
    // The copy already holds the derived cells, so ranging it again must give the limits that the
    // first visit chose.
    ModelState m = model;
    AutoColorRange(m, 1);
    EXPECT_EQ(model.ParamRange[1], m.ParamRange[1]);
}

TEST_F(DerivedViewTest, ColeColeModelsOfTheShownShape) {
    survey.ExtraModels[1] = cellModel(3, 2, 2, [](int i, int, int) { return 0.01 * (i + 1); });
    ASSERT_TRUE(select(DerivedTimeConstant));
    EXPECT_EQ(model.ParamModel[1], survey.ExtraModels[1]);
    EXPECT_EQ(model.ParamIsLog[1], 1);
    EXPECT_EQ(model.StartModelValues[1].re, 0.1);
    // One cell along x instead of three: a model of another shape is refused, and the empty result
    // is how that is reported.
    survey.ExtraModels[2] = cellModel(1, 2, 2, [](int, int, int) { return 0.5; });
    EXPECT_TRUE(ComputeDerivedModel(model, survey, saved, DerivedCExponent).empty());
}

// ---- the settings table ----

class ViewSettingsStoreTest : public DerivedViewTest {
protected:
    ViewSettingsStore store() { return ViewSettingsStore{table, model, section, charts, true}; }
};

TEST_F(ViewSettingsStoreTest, SaveWritesTheSlotsOfTheCombination) {
    table.assign(ViewSettingsTableSize, std::string());
    choice = DataViewChoice{1, 2, 0, false};
    ViewSettingsStore s = store();
    SaveViewSettings(s, 0, choice);
    // The section text is filed under data kind 0 although the choice has kind 1; for this slot
    // the third index is the derived view, here none.
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 3)], "section defaults");
    EXPECT_EQ(table[ViewSettingsIndex(0, 1, 0, 1)], "s1");
    EXPECT_EQ(table[ViewSettingsIndex(0, 1, 2, 2)], "s2");
    EXPECT_EQ(table[ViewSettingsIndex(0, 1, 2, 4)], "plan");
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 9)], "left");
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 11)], "bottom");
    // Chargeability has no data kinds.
    SaveViewSettings(s, 1, choice);
    // The choice still asks for kind 1, but for parameter 1 it is filed under 0, and the slot for
    // kind 1 stays empty.
    EXPECT_EQ(table[ViewSettingsIndex(1, 0, 2, 4)], "plan");
    EXPECT_EQ(table[ViewSettingsIndex(1, 1, 2, 4)], "");
    // Graphs: the flagged-line texts.
    charts.displayMode = 4;
    SaveViewSettings(s, 0, DataViewChoice{0, 0, 1, false});
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 10)], "left");
    // Set 1 was chosen, so its text goes to slot 6 and its field to slot 8; set 0 has slots 5 and
    // 7.
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 6)], "set1");
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 8)], "f1");
    // Here the second index is not the data kind, which is 0 in this choice: it keeps the bottom
    // axis of the graphs apart from the one saved above under 0.
    EXPECT_EQ(table[ViewSettingsIndex(0, 1, 0, 11)], "bottom");
}

TEST_F(ViewSettingsStoreTest, RestoreAppliesStoredTextsAndFillsEmptySlots) {
    table.assign(ViewSettingsTableSize, std::string());
    table[ViewSettingsIndex(0, 0, 0, 1)] = "stored s1";
    // The second section files view 0 of the choice under index 1, while the plan chart below
    // files the same choice under 0.
    table[ViewSettingsIndex(0, 0, 1, 2)] = "stored s2";
    ViewSettingsStore s = store();
    RestoreViewSettings(s, 0, DataViewChoice{0, 0, 0, false});
    EXPECT_EQ(charts.charts[ViewChart::Section1], "stored s1");
    EXPECT_EQ(charts.charts[ViewChart::Section2], "stored s2");
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 1)], "stored s1");
    // Empty slots: the defaults are applied and stored.
    EXPECT_EQ(charts.charts[ViewChart::Plan], DefaultDataChartText(true, false));
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 4)], DefaultDataChartText(true, false));
    EXPECT_EQ(charts.axes[ViewAxis::Section1Left], DefaultAxisText(false, true));
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 0, 3)], DefaultModelSectionText(1, section.data));
    EXPECT_EQ(charts.axisCopies, 1);
    // The misfit view's default has linear fixed limits 0..100.
    RestoreViewSettings(s, 0, DataViewChoice{0, 2, 0, false});
    EXPECT_EQ(table[ViewSettingsIndex(0, 0, 2, 2)], DefaultDataChartText(false, true));
    // Without this the check above would also pass if both defaults were the same text.
    EXPECT_NE(DefaultDataChartText(false, true), DefaultDataChartText(false, false));
}

TEST_F(ViewSettingsStoreTest, NothingWithoutAMesh) {
    const arofstrM texts = table;
    ViewSettingsStore s{table, model, section, charts, false};
    SaveViewSettings(s, 0, choice);
    RestoreViewSettings(s, 0, choice);
    EXPECT_EQ(table, texts);
    EXPECT_EQ(charts.charts[ViewChart::Section1], "s1");
}

TEST_F(ViewSettingsStoreTest, CurveSetsOnlyWhenStored) {
    table.assign(ViewSettingsTableSize, std::string());
    table[ViewSettingsIndex(0, 0, 0, 6)] = "stored set1";
    table[ViewSettingsIndex(0, 0, 0, 7)] = "field0";
    ViewSettingsStore s = store();
    RestoreViewSettings(s, 0, DataViewChoice{0, 0, 1, false});
    EXPECT_EQ(charts.sets[1], "stored set1");
    // Unlike a chart, a curve set with an empty slot keeps its text and gets no default, so slot 5
    // stays empty too.
    EXPECT_EQ(charts.sets[0], "set0");
    EXPECT_EQ(charts.fields[0], "field0");
    EXPECT_EQ(charts.fields[1], "");
    EXPECT_EQ(charts.markerPreparations, 1);
    EXPECT_TRUE(table[ViewSettingsIndex(0, 0, 0, 5)].empty());
}

} // namespace
} // namespace qv
