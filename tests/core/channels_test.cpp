// Guards channel switching (values, weights and use flags restored per channel kind, model copies),
// the remote marks of "Mesh for MN only" and the electrode groups of the engine job.

#include "core/channels.h"
#include "core/start_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

datrec datum(std::int32_t m, std::int32_t n, std::size_t channels)
{
    datrec d;
    d.m = m;
    d.n = n;
    d.g = 10.0;
    d.chObs.assign(channels, NoValue);
    d.chCalc.assign(channels, NoValue);
    d.chSaved.assign(channels, NoValue);
    d.chWeight.assign(channels, 1.0);
    d.chUse.assign(channels, true);
    return d;
}

/// One datum (A 0, B 1, M 2, N 3) over channels of `kinds`.
SurveyState oneDatum(std::initializer_list<std::int32_t> kinds)
{
    SurveyState s;
    for (std::int32_t kind : kinds) s.Channels.emplace_back().kind = kind;
    s.Electrodes.resize(4);
    source src;
    src.a = 0;
    src.b = 1;
    src.data = {datum(2, 3, s.Channels.size())};
    s.Sources = {src};
    return s;
}

SurveyState ipSurvey()
{
    // channels: IP window, phase, resistance
    SurveyState s = oneDatum({ChannelIpWindow, ChannelPhase, ChannelResistance});
    datrec& d = s.Sources[0].data[0];
    d.chObs = {5.0, 30.0, 2.0};
    d.chCalc = {5.5, 31.0, 2.5};
    d.chWeight = {0.8, 0.6, 0.9};
    d.chUse = {true, false, true};
    return s;
}

TEST(Channels, SwitchingBetweenIpAndPhaseRestoresValuesWeightsAndUse)
{
    SurveyState s = ipSurvey();
    ModelState model;
    model.ParamModel[ParamIp] = {{{1.0, 2.0}}};
    LoadChannel(s, model, 0);
    datrec& d = s.Sources[0].data[0];
    EXPECT_EQ(d.obsIp, 5.0);
    EXPECT_EQ(d.calcIp, 5.5);
    EXPECT_EQ(d.weightIp, 0.8);
    EXPECT_TRUE(d.useIp);
    d.obsIp = 6.0; // edited while channel 0 is shown
    d.useIp = false;
    StoreChannel(s, model, 0);
    EXPECT_EQ(s.Channels[0].model, model.ParamModel[ParamIp]); // IP family: the IP model is kept
    LoadChannel(s, model, 1);
    EXPECT_EQ(d.obsIp, 30.0);
    EXPECT_EQ(d.weightIp, 0.6);
    EXPECT_FALSE(d.useIp);
    StoreChannel(s, model, 1);
    LoadChannel(s, model, 0);
    EXPECT_EQ(d.obsIp, 6.0);
    EXPECT_FALSE(d.useIp);
    EXPECT_EQ(d.weightIp, 0.8);
    LoadChannel(s, model, 1);
    EXPECT_EQ(d.obsIp, 30.0);
    EXPECT_FALSE(d.useIp);
}

TEST(Channels, ResistivityKindsDeriveEachOtherThroughG)
{
    SurveyState s = ipSurvey();
    ModelState model;
    datrec& d = s.Sources[0].data[0];
    d.weight = 0.3;
    LoadChannel(s, model, 2);
    EXPECT_EQ(d.obsRes, 2.0);
    EXPECT_EQ(d.obsRoa, 20.0);
    EXPECT_EQ(d.calcRoa, 25.0);
    EXPECT_EQ(d.weight, 0.3); // resistivity weights are not loaded

    s.Channels[2].kind = ChannelApparentResistivity;
    d.chObs[2] = 50.0;
    d.chCalc[2] = NoValue;
    d.calcRes = 7.0;
    LoadChannel(s, model, 2);
    EXPECT_EQ(d.obsRoa, 50.0);
    EXPECT_EQ(d.obsRes, 5.0);
    EXPECT_TRUE(isNoValue(d.calcRes)); // no calculated value to derive from: none is left

    d.g = NoValue; // no geometric factor: no resistance is this channel's
    d.chObs[2] = 80.0;
    LoadChannel(s, model, 2);
    EXPECT_EQ(d.obsRoa, 80.0);
    EXPECT_TRUE(isNoValue(d.obsRes)) << d.obsRes;
}

// Guards against a time-lapse step without a reading of its own that kept, in the form it does not
// store, the reading of the step loaded before: the job sent the last date's resistance as this
// date's, and the views and the data table showed the last date's apparent resistivity. The step
// loaded after one with every reading shows its own reading in every form, or none; the
// resistivity of an IP family belongs to no channel and stays.
TEST(Channels, AChannelWithoutAReadingLeavesNoneInEveryForm)
{
    constexpr double None = NoValue;
    const struct Case {
        const char* what;
        std::int32_t kind;
        double g;       ///< the datum's geometric factor (m)
        double reading; ///< the second channel's observed value
        double roa, res, ip; ///< the working values after the second channel is loaded
    } cases[] = {
        {"apparent resistivity", ChannelApparentResistivity, 10.0, 80.0, 80.0, 8.0, 7.0},
        {"apparent resistivity missing", ChannelApparentResistivity, 10.0, None, None, None, 7.0},
        {"apparent resistivity without G", ChannelApparentResistivity, None, 80.0, 80.0, None, 7.0},
        {"apparent resistivity missing without G", ChannelApparentResistivity, None, None, None, None, 7.0},
        {"resistance", ChannelResistance, 10.0, 8.0, 80.0, 8.0, 7.0},
        {"signed resistance", ChannelResistance, 10.0, -8.0, 80.0, -8.0, 7.0},
        {"resistance missing", ChannelResistance, 10.0, None, None, None, 7.0},
        {"resistance without G", ChannelResistance, None, 8.0, None, 8.0, 7.0},
        {"resistance missing without G", ChannelResistance, None, None, None, None, 7.0},
        {"IP window", ChannelIpWindow, 10.0, 4.0, 120.0, 12.0, 4.0},
        {"IP window missing", ChannelIpWindow, 10.0, None, 120.0, 12.0, None},
        {"phase missing", ChannelPhase, 10.0, None, 120.0, 12.0, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurveyState s = oneDatum({c.kind, c.kind});
        datrec& d = s.Sources[0].data[0];
        d.g = c.g;
        // The file's single values, which belong to no channel.
        d.obsRoa = 120.0;
        d.obsRes = 12.0;
        d.obsIp = 7.0;
        // The first channel holds a reading in its kind: 50 ohm m, 5 ohm or 3 %.
        const double first = c.kind == ChannelApparentResistivity ? 50.0 : c.kind == ChannelResistance ? 5.0 : 3.0;
        d.chObs = {first, c.reading};
        ModelState model;
        LoadChannel(s, model, 0);
        LoadChannel(s, model, 1);
        EXPECT_EQ(d.obsRoa, c.roa);
        EXPECT_EQ(d.obsRes, c.res);
        EXPECT_EQ(d.obsIp, c.ip);
    }
}

// Guards against a channel never calculated that showed, in the form it does not store, the
// calculated value of the channel loaded before (a time-lapse step without a run drew the last
// step's calculated apparent resistivities). Both forms are the channel's own, or none.
TEST(Channels, AChannelWithoutACalculatedValueLeavesNoneInEitherForm)
{
    const struct Case {
        std::int32_t kind;
        double g;
    } cases[] = {{ChannelResistance, 10.0}, {ChannelApparentResistivity, 10.0}, {ChannelResistance, NoValue},
                 {ChannelApparentResistivity, NoValue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (isNoValue(c.g) ? " without G" : " with G"));
        SurveyState s = ipSurvey();
        s.Channels[1].kind = s.Channels[2].kind = c.kind;
        ModelState model;
        datrec& d = s.Sources[0].data[0];
        d.g = c.g;
        d.chCalc = {NoValue, 4.0, NoValue};
        LoadChannel(s, model, 1);
        if (!isNoValue(c.g)) {
            // With a factor the other form is derived: 4 ohm is 40 ohm m, 4 ohm m is 0.4 ohm.
            EXPECT_DOUBLE_EQ(c.kind == ChannelResistance ? d.calcRoa : d.calcRes, c.kind == ChannelResistance ? 40.0 : 0.4);
        }
        LoadChannel(s, model, 2);
        EXPECT_TRUE(isNoValue(d.calcRes)) << d.calcRes;
        EXPECT_TRUE(isNoValue(d.calcRoa)) << d.calcRoa;
    }
}

TEST(Channels, OutOfRangeIndexChangesNothing)
{
    for (std::int32_t col : {-1, 3}) {
        SurveyState s = ipSurvey();
        ModelState model;
        model.ParamModel[ParamIp] = {{{9.0}}};
        const SurveyState before = s;
        StoreChannel(s, model, col);
        LoadChannel(s, model, col);
        EXPECT_EQ(s.Sources[0].data[0].chObs, before.Sources[0].data[0].chObs);
        EXPECT_EQ(s.Sources[0].data[0].obsIp, before.Sources[0].data[0].obsIp);
        EXPECT_EQ(model.ParamModel[ParamIp], (arararofdoubleM{{{9.0}}}));
    }
}

// A datum whose per-channel arrays are shorter than the channel list (the project reader refuses
// such files; any other road must not reach past an array's end) is left alone by both switches.
TEST(Channels, DatumWithoutTheChannelsSlotsIsLeftAlone)
{
    for (std::size_t shortArray = 0; shortArray < 4; ++shortArray) {
        SurveyState s = ipSurvey();
        datrec& d = s.Sources[0].data[0];
        arofdoubleM* doubles[] = {&d.chObs, &d.chCalc, &d.chWeight};
        if (shortArray < 3)
            doubles[shortArray]->resize(1);
        else
            d.chUse.resize(1);
        const datrec before = d;
        ModelState model;
        for (std::int32_t col : {1, 2}) {
            StoreChannel(s, model, col);
            LoadChannel(s, model, col);
        }
        EXPECT_EQ(d.chObs, before.chObs) << shortArray;
        EXPECT_EQ(d.obsRes, before.obsRes) << shortArray;
        EXPECT_EQ(d.obsIp, before.obsIp) << shortArray;
    }
}

TEST(Channels, ChannelModelReplacesTheFamilyModelOnlyWithTheResistivityShape)
{
    SurveyState s = ipSurvey();
    ModelState model;
    model.ParamModel[ParamResistivity] = {{{1.0, 1.0}}, {{1.0, 1.0}}};
    model.ParamModel[ParamIp] = {{{0.0}}};
    s.Channels[0].model = {{{3.0, 3.0}}, {{3.0, 3.0}}};
    s.Channels[1].model = {{{4.0}}};
    LoadChannel(s, model, 1);
    EXPECT_EQ(model.ParamModel[ParamIp], (arararofdoubleM{{{0.0}}}));
    LoadChannel(s, model, 0);
    EXPECT_EQ(model.ParamModel[ParamIp], s.Channels[0].model);
}

TEST(RemoteMarks, CurrentOnlyElectrodesAreMarkedAndUnmarked)
{
    // pole-pole survey: electrode 3 is the remote B, never M or N
    SurveyState s;
    s.Electrodes.resize(4);
    for (elec& e : s.Electrodes) e.remote = RemoteOrdinary;
    s.Electrodes[3].remote = RemoteInfinite;
    for (std::int32_t a : {0, 1}) {
        source src;
        src.a = a;
        src.b = 3;
        src.data = {datum(2, -1, 0), datum(a == 0 ? 1 : 0, -1, 0)};
        s.Sources.push_back(src);
    }
    findremauto(s);
    EXPECT_EQ(s.Electrodes[3].remote, RemoteMeshMNOnly);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Electrodes[i].remote, RemoteOrdinary);
    setremauto(s);
    for (const elec& e : s.Electrodes) EXPECT_EQ(e.remote, RemoteOrdinary);
}

/// `count` electrodes from `first` on, measured as a chain of dipoles.
void addSurvey(SurveyState& s, std::int32_t first, std::int32_t count)
{
    for (std::int32_t i = first; i + 3 < first + count; ++i) {
        source src;
        src.a = i;
        src.b = i + 1;
        src.data = {datum(i + 2, i + 3, 0)};
        s.Sources.push_back(src);
    }
}

TEST(ElectrodeGroups, SmallGroupsAreMerged)
{
    SurveyState s;
    s.Electrodes.resize(20);
    addSurvey(s, 10, 10); // listed first on purpose: groups follow the source order
    addSurvey(s, 0, 10);
    BuildSourceReceiverLists(s);
    ASSERT_EQ(s.SourceReceiverLists.size(), 1u);
    arofintM all(20);
    for (int i = 0; i < 20; ++i) all[i] = i;
    EXPECT_EQ(s.SourceReceiverLists[0], all);

    SurveyState big;
    big.Electrodes.resize(60);
    addSurvey(big, 0, 40);
    addSurvey(big, 40, 20);
    BuildSourceReceiverLists(big);
    ASSERT_EQ(big.SourceReceiverLists.size(), 2u);
    EXPECT_EQ(big.SourceReceiverLists[0].size(), 40u);
    EXPECT_EQ(big.SourceReceiverLists[1].front(), 40);
}

TEST(ElectrodeGroups, ThreeGroupsMergeTheSmallOneWithTheSmallestOther)
{
    SurveyState s;
    s.Electrodes.resize(60);
    addSurvey(s, 0, 20);  // group 0: 20 electrodes
    addSurvey(s, 20, 10); // group 1: 10, small
    addSurvey(s, 30, 30); // group 2: 30
    BuildSourceReceiverLists(s);
    // the group of 10 takes the smallest other group (20 electrodes), which is deleted
    ASSERT_EQ(s.SourceReceiverLists.size(), 2u);
    arofintM first(30);
    for (int i = 0; i < 30; ++i) first[i] = i;
    EXPECT_EQ(s.SourceReceiverLists[0], first);
    EXPECT_EQ(s.SourceReceiverLists[1].front(), 30);
    EXPECT_EQ(s.SourceReceiverLists[1].size(), 30u);
}

TEST(StartModel, TrimmedMeanDropsOutliers)
{
    EXPECT_DOUBLE_EQ(TrimmedMean({1, 2, 3, 4, 100}), 22.0); // five values: plain mean
    // six values: mean 15, deviations 14 13 12 11 10 60, threshold 10 + 50/3: 75 is dropped and
    // the five left give their plain mean
    EXPECT_DOUBLE_EQ(TrimmedMean({1, 2, 3, 4, 5, 75}), 3.0);
    // ten values: a second round drops again
    EXPECT_DOUBLE_EQ(TrimmedMean({10, 10, 10, 10, 10, 10, 10, 11, 40, 400}), 10.0);
}

TEST(StartModel, RoundsToOneSignificantDigitAndClearsData)
{
    for (auto [rho, v] : {std::pair{347.0, 300.0}, std::pair{96.0, 100.0}, std::pair{250.0, 200.0}}) {
        SurveyState s;
        s.Electrodes.resize(4);
        source src;
        src.a = 0;
        src.b = 1;
        datrec d = datum(2, 3, 2);
        d.obsRoa = rho;
        d.obsRes = 1.0;
        d.calcRoa = 5.0;
        d.chObs = {1.0, 2.0};
        d.chCalc = {3.0, 4.0};
        d.use = false;
        datrec zero = datum(2, 3, 0);
        zero.obsRoa = 0.0; // left out of the mean
        src.data = {d, zero};
        s.Sources = {src};
        ModelState model;
        std::array<double, 2> minP{v, 0}, maxP{v, 20};
        InitStartModelFromData(s, model, minP, maxP);
        EXPECT_DOUBLE_EQ(model.StartModelValues[0].re, v);
        EXPECT_DOUBLE_EQ(minP[0], v / 10);
        EXPECT_DOUBLE_EQ(maxP[0], v * 10);
        const datrec& r = s.Sources[0].data[0];
        EXPECT_EQ(r.savedRoa, rho);
        EXPECT_EQ(r.calcRoa, NoValue);
        EXPECT_EQ(r.chCalc, (arofdoubleM{NoValue, NoValue}));
        EXPECT_EQ(r.chSaved, (arofdoubleM{1.0, 2.0}));
        EXPECT_EQ(r.chUse, (arofboolM{true, true}));
        EXPECT_TRUE(r.use);
        EXPECT_TRUE(s.Sources[0].data[1].chUse.empty());
    }
}

TEST(StartModel, IpIsPresentFromIpValuesOrIpChannelsOnly)
{
    SurveyState s = ipSurvey();
    ModelState model;
    datrec& d = s.Sources[0].data[0];
    d.obsIp = NoValue;
    DetectIPData(s, model);
    EXPECT_EQ(model.ParamPresent, (std::array<std::uint8_t, 2>{1, 1})); // IP channel value
    d.chObs = {NoValue, NoValue, 2.0};
    DetectIPData(s, model);
    EXPECT_EQ(model.ParamPresent[1], 0); // only the resistance channel has values
    d.obsIp = 3.0;
    DetectIPData(s, model);
    EXPECT_EQ(model.ParamPresent[1], 1);
}

// Guards against a joint inversion of a survey whose instrument wrote a chargeability of 0 at every
// reading (it measured the resistivity only): it has the parameter but no chargeability to invert.
TEST(StartModel, ChargeabilityToInvertIsANumberOtherThanZero)
{
    using enum ChargeabilityData;
    const struct {
        const char* name;
        arofdoubleM ip;       ///< the readings' chargeabilities
        arofdoubleM channels; ///< the first reading's IP window, phase and resistance
        ChargeabilityData expected;
    } rows[] = {
        {"a chargeability", {3.0, 0.0}, {NoValue, NoValue, 2.0}, Measured},
        {"a chargeability after a 0", {0.0, -0.5}, {NoValue, NoValue, 2.0}, Measured},
        {"a chargeability beside a channel's 0", {3.0, NoValue}, {0.0, NoValue, 2.0}, Measured},
        {"0 everywhere", {0.0, 0.0}, {0.0, 0.0, 2.0}, ZeroEverywhere},
        {"an IP window value", {NoValue, NoValue}, {5.0, NoValue, 2.0}, Measured},
        {"a phase value", {0.0, 0.0}, {NoValue, 30.0, 2.0}, Measured},
        {"only the resistance channel", {NoValue, NoValue}, {NoValue, NoValue, 2.0}, None},
        {"not a number", {std::nan(""), NoValue}, {NoValue, NoValue, 2.0}, None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SurveyState s = ipSurvey();
        s.Sources[0].data.push_back(s.Sources[0].data[0]);
        for (std::size_t k = 0; k < 2; ++k) {
            s.Sources[0].data[k].obsIp = row.ip[k];
            s.Sources[0].data[k].chObs = k == 0 ? row.channels : arofdoubleM{NoValue, NoValue, 2.0};
        }
        ModelState model;
        DetectIPData(s, model);
        EXPECT_EQ(SurveyChargeability(s, model), row.expected);
        EXPECT_EQ(HasChargeability(s, model), row.expected == Measured);
        model.ParamPresent[1] = 0;
        EXPECT_EQ(SurveyChargeability(s, model), None) << "without the parameter";
    }
}

} // namespace
} // namespace qv
