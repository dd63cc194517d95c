// Which calculated values and step runs a change of the model, the mesh or the readings takes with
// it, on a survey of one reading and three steps, each case's answer worked out from how the values
// were calculated: each resistivity step on its own resistivity model, every IP step's chargeability
// on the one resistivity model and its own chargeability model, the Cole-Cole models on all of those.

#include "app/model_results.h"

#include "core/model_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qv {
namespace {

/// One reading calculated everywhere (resistance 2, apparent resistivity 20, chargeability 3, the
/// steps 4, 5, 6) and observed (7), over three steps of `kind`, with Cole-Cole models of one cell.
SurveyState calculatedSurvey(std::int32_t kind) {
    SurveyState s;
    s.ExtraModels = {arararofdoubleM{{{8.0}}}, arararofdoubleM{{{0.1}}}, arararofdoubleM{{{0.5}}}};
    s.Channels.resize(3);
    for (timelapsrec& c : s.Channels) c.kind = kind;
    datrec d;
    d.obsRes = d.obsRoa = d.obsIp = 7.0;
    d.calcRes = 2.0;
    d.calcRoa = 20.0;
    d.calcIp = 3.0;
    d.chObs = {7.0, 7.0, 7.0};
    d.chCalc = {4.0, 5.0, 6.0};
    d.chUse = {true, true, true};
    source src;
    src.data = {d};
    s.Sources = {src};
    return s;
}

TEST(ModelResults, AChangeTakesTheValuesCalculatedOnWhatItReplaced) {
    const struct Case {
        const char* what;
        std::int32_t kind;
        ResultsChange change;
        std::array<bool, 3> stepsReached;
        bool resistivityKept, chargeabilityKept;
    } cases[] = {
        {"new mesh", ChannelResistance, {}, {true, true, true}, false, false},
        {"all resistivity steps cleared", ChannelResistance, {ParamResistivity, -1, false}, {true, true, true}, false, false},
        {"start model of the second resistivity step", ChannelResistance, {ParamResistivity, 1, false}, {false, true, false}, false, false},
        // A chargeability model replaced leaves the resistivities and every resistivity step.
        {"chargeability model under resistivity steps", ChannelResistance, {ParamIp, 1, false}, {false, false, false}, true, false},
        {"start model of the second IP step", ChannelIpWindow, {ParamIp, 1, false}, {false, true, false}, true, false},
        // Every IP step was calculated on the one resistivity model.
        {"resistivity model under IP steps", ChannelIpWindow, {ParamResistivity, 1, false}, {true, true, true}, false, false},
        {"both models of the second IP step", ChannelIpWindow, {-1, 1, false}, {true, true, true}, false, false},
        // Changed readings leave every calculated value: the model's response is what it was.
        {"readings of every step", ChannelResistance, {-1, -1, true}, {true, true, true}, true, true},
        {"readings of the third IP step", ChannelIpWindow, {-1, 2, true}, {false, false, true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurveyState s = calculatedSurvey(c.kind);
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(ChangeReachesStep(s, c.change, step), c.stepsReached[static_cast<std::size_t>(step)]) << step;
        DropCalculatedValues(s, c.change);
        const datrec& d = s.Sources[0].data[0];
        EXPECT_EQ(d.calcRes, c.resistivityKept ? 2.0 : NoValue);
        EXPECT_EQ(d.calcRoa, c.resistivityKept ? 20.0 : NoValue);
        EXPECT_EQ(d.calcIp, c.chargeabilityKept ? 3.0 : NoValue);
        for (std::size_t step = 0; step < 3; ++step) {
            const bool dropped = !c.change.readingsOnly && c.stepsReached[step];
            EXPECT_EQ(d.chCalc[step], dropped ? NoValue : 4.0 + static_cast<double>(step)) << step;
        }
        // The Cole-Cole models are fitted to the IP steps' models, all of them.
        const bool coleColeKept = c.kind != ChannelIpWindow || c.change.readingsOnly;
        EXPECT_EQ(s.ExtraModels[0].empty(), !coleColeKept);
        EXPECT_EQ(d.obsRes, 7.0) << "no reading is touched";
        EXPECT_EQ(d.chObs, (arofdoubleM{7.0, 7.0, 7.0}));
    }
}

TEST(ModelResults, CalculatedValuesAndReadingsAreFoundWhereverTheyAre) {
    SurveyState s = calculatedSurvey(ChannelResistance);
    datrec& d = s.Sources[0].data[0];
    EXPECT_TRUE(LoadedCalculated(s));
    d.calcRes = d.calcRoa = NoValue;
    EXPECT_TRUE(LoadedCalculated(s)) << "the chargeability is calculated";
    d.calcIp = NoValue;
    EXPECT_FALSE(LoadedCalculated(s));
    EXPECT_TRUE(AnyCalculated(s)) << "the steps hold theirs";
    d.chCalc = {NoValue, NoValue, 4.0};
    EXPECT_TRUE(AnyCalculated(s));
    d.chCalc[2] = NoValue;
    EXPECT_FALSE(AnyCalculated(s));

    // Each reading and use flag counts, loaded or of a step; a calculated value does not.
    const std::vector<double> before = ReadingsFitted(s);
    d.chCalc[1] = 9.0;
    EXPECT_EQ(ReadingsFitted(s), before);
    for (int edit = 0; edit < 4; ++edit) {
        SurveyState e = s;
        datrec& r = e.Sources[0].data[0];
        switch (edit) {
        case 0: r.obsRoa = 8.0; break;
        case 1: r.useIp = !r.useIp; break;
        case 2: r.chObs[2] = NoValue; break;
        default: r.chUse[0] = false; break;
        }
        EXPECT_NE(ReadingsFitted(e), before) << edit;
    }
    SurveyState fewer = s;
    fewer.Sources[0].data.clear();
    EXPECT_NE(ReadingsFitted(fewer), before);
}

} // namespace
} // namespace qv
