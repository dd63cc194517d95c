// Guards cable drawing and the design's small rules: clicks off the half-spacing grid, electrodes
// misplaced along a bent or short path, a finished cable that loses its electrodes or numbers,
// the red rows of the geometry table, and the active cable and sequence after a removal.

#include "sequencer_test_support.h"

#include "survey/cable_drawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(CableDrawing, ClicksSnapToHalfTheSpacing) {
    const struct {
        complex click;
        double spacing;
        complex snapped;
    } cases[] = {
        {{7.4, 2.6}, 5.0, {7.5, 2.5}},
        {{-1.3, 0.2}, 5.0, {-2.5, 0.0}},
        {{0.26, 0.74}, 1.0, {0.5, 0.5}},
        {{10.0, -10.0}, 4.0, {10.0, -10.0}},
    };
    for (const auto& c : cases) {
        const complex s = SnapToGrid(c.click, c.spacing);
        EXPECT_DOUBLE_EQ(s.re, c.snapped.re);
        EXPECT_DOUBLE_EQ(s.im, c.snapped.im);
    }
}

TEST(CableDrawing, ElectrodesFollowThePathAndExtendItsLastSegment) {
    // A straight 100 m path: 48 electrodes at 5 m end 235 m from the first, on the extension.
    const arofcomplexM straight = PlaceElectrodesAlongPath({{10, 20}, {70, 100}}, 48, 5.0);
    ASSERT_EQ(straight.size(), 48u);
    EXPECT_NEAR(std::hypot(straight.back().re - 10, straight.back().im - 20), 235.0, 1e-9);
    EXPECT_NEAR(straight.back().re, 10 + 235 * 0.6, 1e-9);
    EXPECT_NEAR(straight.back().im, 20 + 235 * 0.8, 1e-9);

    // A bend: 12 m east, then north; electrodes at arc lengths 0, 5, 10, 15, 20.
    const arofcomplexM bent = PlaceElectrodesAlongPath({{0, 0}, {12, 0}, {12, 30}}, 5, 5.0);
    const complex expected[] = {{0, 0}, {5, 0}, {10, 0}, {12, 3}, {12, 8}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(bent[i].re, expected[i].re, 1e-12) << i;
        EXPECT_NEAR(bent[i].im, expected[i].im, 1e-12) << i;
    }
    // The path of the first click: two nodes on one spot put every electrode there.
    for (const complex& p : PlaceElectrodesAlongPath({{5, 5}, {5, 5}}, 4, 5.0)) EXPECT_EQ(p, (complex{5, 5}));
}

TEST(CableDrawing, ClicksMakeACable) {
    CableDrawing d;
    const complex corner = d.Start(16, 5.0);
    EXPECT_DOUBLE_EQ(corner.re, 0.7 * 15 * 5.0);
    EXPECT_EQ(d.mode(), DrawingMode::Waiting);
    d.MouseMove({3, 3});
    EXPECT_TRUE(d.path().empty()) << "nothing follows the mouse before the first click";
    d.LeftClick({0.4, -0.2});
    EXPECT_EQ(d.mode(), DrawingMode::Drawing);
    ASSERT_EQ(d.path().size(), 2u);
    d.MouseMove({40.9, 0.3});
    EXPECT_EQ(d.path().back(), (complex{40, 0}));
    EXPECT_EQ(d.placed().size(), 16u);
    d.LeftClick({40.9, 0.3});
    ASSERT_EQ(d.path().size(), 3u);
    const std::optional<cable> c = d.RightClick({39.6, 20.2});
    ASSERT_TRUE(c);
    EXPECT_EQ(d.mode(), DrawingMode::Idle);
    EXPECT_TRUE(d.path().empty());
    EXPECT_TRUE(d.placed().empty());
    EXPECT_EQ(c->electrodeCount, 16);
    EXPECT_EQ(c->spacing, 5.0);
    ASSERT_EQ(c->electrodes.size(), 16u);
    EXPECT_TRUE(c->sequences.empty());
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(c->electrodes[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(c->electrodes[i].z, 0.0);
        EXPECT_FALSE(c->electrodes[i].rmt || c->electrodes[i].skp);
    }
    // Electrode 10 is 45 m along: 40 m east, then 5 m up the second leg towards (40, 20).
    EXPECT_NEAR(c->electrodes[9].x, 40.0, 1e-12);
    EXPECT_NEAR(c->electrodes[9].y, 5.0, 1e-12);
    EXPECT_FALSE(d.RightClick({0, 0})) << "no second cable without drawing";
}

TEST(SequencerDesign, RowsTurnRedPastTheSpacing) {
    cable c = test::straightCable(4, 5.0);
    EXPECT_FALSE(ElectrodeTooFar(c, 0));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(ElectrodeTooFar(c, i));
    c.electrodes[2].x = 12.0; // 7 m from electrode 2, 3 m from electrode 4
    EXPECT_TRUE(ElectrodeTooFar(c, 2)) << "7 > 1.2 x 5";
    EXPECT_FALSE(ElectrodeTooFar(c, 3));
    c.electrodes[2].x = 11.0; // 6 m: not more than 1.2 x 5
    EXPECT_FALSE(ElectrodeTooFar(c, 2));
    c.electrodes[2].x = 10.0;
    c.electrodes[2].z = 4.0; // 3D distance sqrt(25 + 16) = 6.4 m
    EXPECT_TRUE(ElectrodeTooFar(c, 2));
}

TEST(SequencerDesign, RemovalsKeepAValidSelection) {
    SequencerDesign d = test::twoCableDesign();
    d.activeCable = 1;
    d.activeSequence = 0;
    RemoveActiveCable(d);
    EXPECT_EQ(d.activeCable, 0) << "the previous cable when the last one goes";
    EXPECT_EQ(d.activeSequence, 0);
    d.activeSequence = 1;
    RemoveActiveSequence(d);
    EXPECT_EQ(d.activeSequence, 0);
    RemoveActiveSequence(d);
    EXPECT_EQ(d.activeSequence, -1);
    RemoveActiveSequence(d); // nothing to remove
    EXPECT_EQ(d.Cables[0].sequences.size(), 0u);
    RemoveActiveCable(d);
    EXPECT_EQ(d.activeCable, -1);
    EXPECT_EQ(d.activeSequence, -1);
    EXPECT_EQ(d.ActiveCable(), nullptr);
    RemoveActiveCable(d); // nothing left
    EXPECT_TRUE(d.Cables.empty());
}

TEST(SequencerDesign, Texts) {
    SequencerDesign d = test::twoCableDesign();
    EXPECT_EQ(CableStatusText(d), "4 electrodes, 5 spacing");
    d.Cables[0].spacing = 0.5;
    EXPECT_EQ(CableStatusText(d), "4 electrodes, 0.5 spacing");
    d.Cables[0].spacing = 2.5;
    EXPECT_EQ(CableStatusText(d), "4 electrodes, 2 spacing") << "whole metres, halves to even";
    EXPECT_EQ(CableListItems(d), (std::vector<std::string>{"Cable 1", "Cable 2"}));
    EXPECT_EQ(ElectrodeNumberText(d.Cables[0], 3), "14");
    EXPECT_EQ(ElectrodeNumberText(d.Cables[0], -1), "*");
    EXPECT_EQ(WholeOrSmallText(15.4), "15");
    EXPECT_EQ(WholeOrSmallText(-2.0), "-2");
    EXPECT_EQ(WholeOrSmallText(0.05), "0.05");
    d.activeCable = -1;
    EXPECT_EQ(CableStatusText(d), "");
}

} // namespace
} // namespace qv
