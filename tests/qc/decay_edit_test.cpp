// Channel-curve editing: stepping through the survey, the undo snapshots, the write-back of the
// active channel by channel kind and the point edits, on a survey of three channels.
#include "qc/decay_edit.h"
#include "tests/qc/decay_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::threeChannelSurvey;

/// The curve of one datum as the window shows it: every channel with a value.
DecaySnapshot curveOf(const SurveyState& s, std::int32_t source, std::int32_t datum) {
    DecaySnapshot out;
    const datrec& d = s.Sources[static_cast<std::size_t>(source)].data[static_cast<std::size_t>(datum)];
    // Channels without a value are left out, so a point's place in the snapshot can differ from
    // its channel. Each point carries its source, datum and channel so that an edit finds the
    // right value to write.
    for (std::size_t c = 0; c < d.chObs.size(); ++c)
        if (!isNoValue(d.chObs[c])) out.push_back({s.Channels[c].value, d.chObs[c], source, datum, static_cast<std::int32_t>(c)});
    return out;
}

// This is a reference into the survey and not a copy, so a call after an edit sees the edited
// channels.
const arofdoubleM& values(const SurveyState& s, std::int32_t source, std::int32_t datum) {
    return s.Sources[static_cast<std::size_t>(source)].data[static_cast<std::size_t>(datum)].chObs;
}

TEST(DecayEdit, StepsThroughTheSurveyAndStopsAtItsEnds) {
    const SurveyState s = threeChannelSurvey();
    struct Case {
        DatumKey from, next, previous;
    };
    const Case cases[] = {
        {{0, 0}, {0, 1}, {0, 0}}, // the survey's first datum: previous stays
        {{0, 1}, {2, 0}, {0, 0}}, // the source without data is passed over
        {{2, 0}, {2, 0}, {0, 1}}, // the survey's last datum: next stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextDatum(s, c.from), c.next) << c.from.source << "/" << c.from.datum;
        EXPECT_EQ(PreviousDatum(s, c.from), c.previous) << c.from.source << "/" << c.from.datum;
    }
    EXPECT_EQ(NextDatum(s, {7, 0}), (DatumKey{7, 0})) << "a key outside the survey stays";
}

TEST(DecayEdit, SnapshotsDifferingOnlyInTheAbscissaAreOneState) {
    const SurveyState s = threeChannelSurvey();
    DecayUndoBuffer buffer;
    DecaySnapshot shown = curveOf(s, 0, 0);
    savetobuff(buffer, 0, 0, shown, {});
    for (decpoint& p : shown) p.x *= 10.0;
    // Only the values decide whether a snapshot is new, so the tenfold abscissae add nothing. The
    // right side grows together with the left one even though its curve is empty.
    savetobuff(buffer, 0, 0, shown, {});
    EXPECT_EQ(buffer.left.size(), 1u);
    EXPECT_EQ(buffer.right.size(), 1u);

    shown[1].y = 4.5;
    savetobuff(buffer, 0, 0, shown, {});
    EXPECT_EQ(buffer.left.size(), 2u) << "another value is another state";
    shown.pop_back();
    savetobuff(buffer, 0, 0, shown, {});
    EXPECT_EQ(buffer.left.size(), 3u) << "a point fewer is another state";

    // The buffer belongs to one datum at a time. Saving for another one drops the three states
    // held so far and keeps only the new curve.
    savetobuff(buffer, 0, 1, curveOf(s, 0, 1), {});
    EXPECT_EQ(buffer.datum, 1);
    EXPECT_EQ(buffer.left.size(), 1u) << "another datum starts afresh";
}

TEST(DecayEdit, UndoWalksBackToTheFirstShownState) {
    SurveyState s = threeChannelSurvey();
    DecayUndoBuffer buffer;
    savetobuff(buffer, 0, 0, curveOf(s, 0, 0), {}); // shown

    // An edit that pushes: the first undo restores the state on screen, the second the one before.
    DeletePoint(s, curveOf(s, 0, 0)[1]);
    savetobuff(buffer, 0, 0, curveOf(s, 0, 0), {});
    EXPECT_EQ(loadfrombuff(buffer, s, 0, 0, curveOf(s, 0, 0), {}), UndoOutcome::restored);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8, NoValue, 2}));
    EXPECT_EQ(loadfrombuff(buffer, s, 0, 0, curveOf(s, 0, 0), {}), UndoOutcome::restored);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8, 4, 2}));
    EXPECT_EQ(buffer.left.size(), 1u) << "the oldest snapshot is never removed";

    // A drag pushes nothing: one undo brings the state before it.
    DragPoint(s, curveOf(s, 0, 0)[2], 1.25, 2);
    EXPECT_EQ(s.Sources[0].data[0].obsIp, 1.25) << "the active channel follows the drag";
    EXPECT_EQ(loadfrombuff(buffer, s, 0, 0, curveOf(s, 0, 0), {}), UndoOutcome::restored);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8, 4, 2}));
}

TEST(DecayEdit, UndoOfAnotherDatumStoresTheShownOne) {
    SurveyState s = threeChannelSurvey();
    DecayUndoBuffer buffer;
    savetobuff(buffer, 0, 0, curveOf(s, 0, 0), {});
    // The buffer still belongs to datum (0, 0), so it has nothing to restore for (2, 0). The shown
    // curve becomes the first snapshot of the new datum, and the outcome tells the caller that no
    // value was changed.
    EXPECT_EQ(loadfrombuff(buffer, s, 2, 0, curveOf(s, 2, 0), {}), UndoOutcome::stored);
    EXPECT_EQ(buffer.source, 2);
    ASSERT_EQ(buffer.left.size(), 1u);
    EXPECT_TRUE(SameSnapshot(buffer.left[0], curveOf(s, 2, 0)));
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8, 4, 2})) << "the other datum is left alone";

    // A buffer with the right datum but no snapshots behaves the same way: it stores the shown
    // curve.
    DecayUndoBuffer empty{0, 0, {}, {}};
    EXPECT_EQ(loadfrombuff(empty, s, 0, 0, curveOf(s, 0, 0), {}), UndoOutcome::stored);
    EXPECT_EQ(empty.left.size(), 1u);
}

// Guards against a snapshot of an earlier survey writing past the end of the present one.
TEST(DecayEdit, StaleSnapshotPointsWriteNothing) {
    SurveyState s = threeChannelSurvey();
    DecayUndoBuffer buffer;
    buffer.source = 0;
    buffer.datum = 0;
    // Each point misses the survey in a different index: channel 7 of three, datum 9, source 5 and
    // channel -1. Every index has to be checked before the write, and the undo still reports
    // restored.
    buffer.left = {{{0.1, 42.0, 0, 0, 7}, {0.1, 42.0, 0, 9, 0}, {0.1, 42.0, 5, 0, 0}, {0.1, 42.0, 0, 0, -1}}};
    buffer.right = {{}};
    EXPECT_EQ(loadfrombuff(buffer, s, 0, 0, curveOf(s, 0, 0), {}), UndoOutcome::restored);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8, 4, 2}));
}

TEST(DecayEdit, ActiveChannelReachesTheWorkingValuesByKind) {
    struct Case {
        const char* what;
        std::int32_t kind;
        double value, g;
        std::int32_t active;
        double roa, res, ip; ///< expected working values
    };
    // The fixture sets all working values to -1, so an expected -1 means that copytomain did not
    // write there. Apparent resistivity 10 with G = 2 gives R = 5. Resistance 3 with G = -2 gives
    // |3 * -2| = 6, while the resistance itself keeps its sign.
    const Case cases[] = {
        {"apparent resistivity and R = roa / G", ChannelApparentResistivity, 10.0, 2.0, 1, 10.0, 5.0, -1.0},
        {"resistance and roa = |R G|", ChannelResistance, 3.0, -2.0, 1, 6.0, 3.0, -1.0},
        {"a negative resistance keeps roa positive", ChannelResistance, -3.0, 2.0, 1, 6.0, -3.0, -1.0},
        {"IP value", ChannelIpWindow, 0.25, 2.0, 1, -1.0, -1.0, 0.25},
        {"no G: the other value stays", ChannelApparentResistivity, 10.0, NoValue, 1, 10.0, -1.0, -1.0},
        {"G of zero: no quotient", ChannelApparentResistivity, 10.0, 0.0, 1, 10.0, -1.0, -1.0},
        {"deleted value: the other value stays", ChannelResistance, NoValue, 2.0, 1, -1.0, NoValue, -1.0},
        {"no active channel", ChannelIpWindow, 0.25, 2.0, -1, -1.0, -1.0, -1.0},
        {"channel outside the datum", ChannelIpWindow, 0.25, 2.0, 3, -1.0, -1.0, -1.0},
    };
    for (const Case& c : cases) {
        SurveyState s = threeChannelSurvey(c.kind);
        // Datum 1 is edited so that its neighbour, datum 0, can show a write to the wrong place. d
        // refers into the survey and therefore sees what copytomain writes.
        datrec& d = s.Sources[0].data[1];
        d.chObs[1] = c.value;
        d.g = c.g;
        copytomain(s, c.active, 0, 1);
        EXPECT_EQ(d.obsRoa, c.roa) << c.what;
        EXPECT_EQ(d.obsRes, c.res) << c.what;
        EXPECT_EQ(d.obsIp, c.ip) << c.what;
        EXPECT_EQ(s.Sources[0].data[0].obsIp, -1.0) << c.what << ": other data untouched";
    }
}

TEST(DecayEdit, PointEditsWriteTheirChannel) {
    SurveyState s = threeChannelSurvey();
    // The curve is taken before the deletion. A curve built afterwards would no longer contain
    // channel 0, and OriginPoint would have no point to tell it where to write.
    const DecaySnapshot first = curveOf(s, 0, 0);
    DeletePoint(s, first[0]);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{NoValue, 4, 2}));
    OriginPoint(s, first[0]);
    EXPECT_EQ(values(s, 0, 0), (arofdoubleM{8.5, 4, 2})) << "the value as loaded";
    DeleteAllChannels(s, 2, 0);
    EXPECT_EQ(values(s, 2, 0), (arofdoubleM{NoValue, NoValue, NoValue}));
    EXPECT_EQ(values(s, 0, 1), (arofdoubleM{9, 5, 3}));

    // Smooth point: centre weight 1 inside, the end with its one neighbour, short curves unchanged.
    DecaySnapshot four = curveOf(s, 0, 1);
    // The datum has only three channels, so the added fourth point shares channel 2 with the third
    // one. Its result of 11.5 is therefore read from channel 2.
    four.push_back({0.8, 16.0, 0, 1, 2});
    four[0].y = 1.0;
    four[1].y = 4.0;
    four[2].y = 7.0;
    struct Case {
        int index;
        std::int32_t channel;
        double want;
    };
    // The inner point becomes (1 + 4 + 7) / 3 = 4, the first (1 + 4) / 2 = 2.5 and the last (7 +
    // 16) / 2 = 11.5. The neighbours come from the passed curve and not from the survey, so
    // earlier writes do not affect later cases.
    for (const Case c : {Case{1, 1, 4.0}, Case{0, 0, 2.5}, Case{3, 2, 11.5}}) {
        SmoothPoint(s, four, c.index);
        EXPECT_DOUBLE_EQ(values(s, 0, 1)[static_cast<std::size_t>(c.channel)], c.want) << "point " << c.index;
    }
    SurveyState t = threeChannelSurvey();
    SmoothPoint(t, curveOf(t, 0, 0), 1);
    EXPECT_EQ(values(t, 0, 0), (arofdoubleM{8, 4, 2})) << "three points keep their values";
}

TEST(DecayEdit, SmoothingPullsAnOutlierTowardsTheDecay) {
    SurveyState s;
    datrec d;
    for (int k = 0; k < 10; ++k) {
        timelapsrec ch;
        ch.kind = ChannelIpWindow;
        ch.value = 0.1 * (k + 1);
        s.Channels.push_back(ch);
        d.chObs.push_back(5.0 * std::exp(-ch.value / 0.4));
    }
    // Channel 4 lies at 0.5, where the decay is 5 * exp(-1.25) = 1.43. Tripled it is 4.30, which
    // is 2.87 too high, and smoothing has to bring the error below half of that.
    d.chObs[4] *= 3.0;
    s.Sources.push_back({0, 1, {d}});
    DecaySnapshot curve;
    for (int k = 0; k < 10; ++k) curve.push_back({s.Channels[k].value, d.chObs[k], 0, 0, k});

    const DecaySnapshot smoothed = SmoothCurve(s, curve, 4);
    ASSERT_EQ(smoothed.size(), 10u);
    const double truth = 5.0 * std::exp(-0.5 / 0.4);
    EXPECT_LT(std::fabs(smoothed[4].y - truth), 0.5 * std::fabs(curve[4].y - truth));
    // The returned curve and the survey have to agree in every channel, or the window would show
    // values that are not stored. Smoothing moves the values only, never the abscissa.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s.Sources[0].data[0].chObs[k], smoothed[k].y) << "channel " << k;
        EXPECT_EQ(smoothed[k].x, curve[k].x);
    }
    EXPECT_EQ(s.Sources[0].data[0].obsIp, smoothed[4].y) << "the active channel follows";

    SurveyState two = threeChannelSurvey();
    // Two points are too few to smooth. The curve comes back as it was, and the working IP value
    // keeps the fixture's -1, so the active channel is not copied either.
    DecaySnapshot short2 = curveOf(two, 0, 0);
    short2.pop_back();
    EXPECT_TRUE(SameSnapshot(SmoothCurve(two, short2, 0), short2));
    EXPECT_EQ(values(two, 0, 0), (arofdoubleM{8, 4, 2})) << "two points: nothing happens";
    EXPECT_EQ(two.Sources[0].data[0].obsIp, -1.0);
}

TEST(DecayEdit, RemovalRadiusStaysWithinItsBounds) {
    struct Case {
        int radius;
        bool up;
        int want;
    };
    // One wheel step changes the radius by 1 between 4 and 200, and a step past either bound
    // returns the bound.
    for (const Case c : {Case{20, true, 21}, Case{20, false, 19}, Case{5, false, 4}, Case{4, false, 4},
                         Case{199, true, 200}, Case{200, true, 200}})
        EXPECT_EQ(RemovalRadiusAfterWheel(c.radius, c.up), c.want) << c.radius << (c.up ? " up" : " down");
}

TEST(DecayEdit, ValueAxisIsLogarithmicOnlyForPositiveValues) {
    const auto curve = [](std::initializer_list<double> ys) {
        DecaySnapshot out;
        for (double y : ys) out.push_back({1.0, y, 0, 0, 0});
        return out;
    };
    // Every value has to be above zero. A single 0 among positive values already makes the axis
    // linear, while an empty curve counts as logarithmic.
    EXPECT_TRUE(ValueAxisLogarithmic(curve({1.0, 0.5, 1e-6})));
    EXPECT_FALSE(ValueAxisLogarithmic(curve({-0.152, -0.074})));
    EXPECT_FALSE(ValueAxisLogarithmic(curve({1.0, 0.0})));
    EXPECT_TRUE(ValueAxisLogarithmic({}));
}

} // namespace
} // namespace qv
