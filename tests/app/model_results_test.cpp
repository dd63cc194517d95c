// Which calculated values and step runs a change of the model, the mesh or the readings takes with
// it, on a survey of one reading and three steps, each case's answer worked out from how the values
// were calculated: each resistivity step on its own resistivity model, every IP step's chargeability
// on the one resistivity model and its own chargeability model, the Cole-Cole models on all of those.

#include "app/model_results.h"

#include "core/channels.h"
#include "core/model_state.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace qv {
namespace {

/// One reading, calculated everywhere, over three steps of `kind` with their own models, step
/// `active` loaded, a mesh of one node and one electrode; each model of one cell.
struct Marked {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    SavedBaseStates saved{};
    int active = 0;
    ResultBasis basis() const { return {survey, mesh, model, saved, active}; }
};

Marked markedSurvey(std::int32_t kind, int active) {
    Marked m;
    m.active = active;
    m.survey = calculatedSurvey(kind);
    for (std::size_t k = 0; k < 3; ++k) m.survey.Channels[k].model = {{{10.0 + static_cast<double>(k)}}};
    // A channel's slots are moved in and out only where every per-channel array holds it.
    m.survey.Sources[0].data[0].chWeight = {1.0, 1.0, 1.0};
    m.survey.Electrodes.resize(1);
    m.mesh.ExtendedMeshNodes = {{{float3d{0.0, 0.0, 0.0, 0.0, 0}}}};
    const bool ip = kind > ChannelResistance;
    m.model.ParamModel[0] = {{{ip ? 100.0 : 10.0 + active}}};
    m.model.ParamModel[1] = {{{ip ? 10.0 + active : 5.0}}};
    return m;
}

// The one rule of the window, by construction of the marks: a calculated value stands while what it
// was made on is as it was. Generated over both families of steps, every loaded step and every
// single edit of what a value can be made on, each answer worked out from the list of what each value
// depends on (written out below, not asked of the code); and stepping to another step without an
// edit drops nothing.
TEST(ModelResults, AValueStandsExactlyWhileWhatItWasMadeOnIsAsItWas) {
    enum Edit { ResistivityModel, ChargeabilityModel, StepModel0, StepModel1, StepModel2, Electrode, Reading, Edits };
    const char* names[] = {"resistivity model", "chargeability model", "model kept by step 1",
                           "model kept by step 2", "model kept by step 3", "electrode", "reading"};
    int cases = 0;
    for (std::int32_t kind : {ChannelResistance, ChannelIpWindow})
        for (int active = 0; active < 3; ++active)
            for (int edit = 0; edit < Edits; ++edit) {
                const bool ipSteps = kind > ChannelResistance;
                SCOPED_TRACE(std::string(ipSteps ? "IP" : "resistivity") + " steps, step " +
                             std::to_string(active + 1) + " loaded, edit of the " + names[edit]);
                Marked m = markedSurvey(kind, active);
                ResultMarks marks;
                // The values as just calculated: held without a mark, taken as made on the state now.
                ASSERT_FALSE(DropStaleResults(m.survey, marks, MarksNow(m.basis(), true), m.active));
                const ResultMark readingsBefore = MarksNow(m.basis(), true).readings;

                // What each model edit replaces: the loaded one of its parameter, or a step's own kept one.
                const int editedStep = edit >= StepModel0 && edit <= StepModel2 ? edit - StepModel0 : -1;
                bool loadedRes = false, loadedIp = false; // the loaded models of each parameter
                switch (edit) {
                case ResistivityModel: m.model.ParamModel[0][0][0][0] += 1.0; loadedRes = true; break;
                case ChargeabilityModel: m.model.ParamModel[1][0][0][0] += 1.0; loadedIp = true; break;
                case Electrode: m.survey.Electrodes[0].x += 1.0; break;
                case Reading: m.survey.Sources[0].data[0].chObs[static_cast<std::size_t>((active + 1) % 3)] += 1.0; break;
                default: m.survey.Channels[static_cast<std::size_t>(editedStep)].model[0][0][0] += 1.0; break;
                }
                // A step's kept model is its own only while it is not loaded (the loaded step's is
                // the loaded model); the steps' parameter is the steps' kind.
                const bool keptEdit = editedStep >= 0 && editedStep != active;
                const bool geometry = edit == Electrode;
                std::array<bool, 3> stepGone{};
                for (int k = 0; k < 3; ++k) {
                    const bool ownModel = k == active ? (ipSteps ? loadedIp : loadedRes) : (keptEdit && editedStep == k);
                    // IP steps were calculated on the one resistivity model too.
                    stepGone[static_cast<std::size_t>(k)] = geometry || ownModel || (ipSteps && loadedRes);
                }
                const bool resGone = geometry || loadedRes;
                const bool ipGone = geometry || loadedRes || loadedIp;
                // The Cole-Cole models were fitted on this mesh to the chargeability steps' models.
                bool coleColeGone = geometry;
                if (ipSteps)
                    for (int k = 0; k < 3; ++k)
                        coleColeGone = coleColeGone || (k == active ? loadedIp : (keptEdit && editedStep == k));

                const bool anyGone = DropStaleResults(m.survey, marks, MarksNow(m.basis(), true), m.active);
                const datrec& d = m.survey.Sources[0].data[0];
                // The loaded step's values are the loaded values of the steps' parameter.
                const std::array<double, 3> stepValues{active == 0 ? (ipSteps ? d.calcIp : d.calcRes) : d.chCalc[0],
                                                       active == 1 ? (ipSteps ? d.calcIp : d.calcRes) : d.chCalc[1],
                                                       active == 2 ? (ipSteps ? d.calcIp : d.calcRes) : d.chCalc[2]};
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(isNoValue(stepValues[static_cast<std::size_t>(k)]), stepGone[static_cast<std::size_t>(k)])
                        << "step " << k + 1;
                if (!ipSteps) EXPECT_EQ(isNoValue(d.calcIp), ipGone) << "chargeability";
                if (ipSteps) EXPECT_EQ(isNoValue(d.calcRes) && isNoValue(d.calcRoa), resGone) << "resistivity";
                EXPECT_EQ(m.survey.ExtraModels[0].empty(), coleColeGone) << "Cole-Cole models";
                const bool expectGone = std::find(stepGone.begin(), stepGone.end(), true) != stepGone.end() ||
                                        (!ipSteps && ipGone) || (ipSteps && resGone) || coleColeGone;
                EXPECT_EQ(anyGone, expectGone);
                // A run's readings: only an edit of a reading moves them.
                EXPECT_EQ(MarksNow(m.basis(), true).readings != readingsBefore, edit == Reading);
                // What stands is judged again the same: nothing more goes.
                EXPECT_FALSE(DropStaleResults(m.survey, marks, MarksNow(m.basis(), true), m.active));
                ++cases;
            }
    EXPECT_EQ(cases, 2 * 3 * Edits);
}

TEST(ModelResults, SteppingToAnotherStepWithoutAnEditDropsNothing) {
    for (std::int32_t kind : {ChannelResistance, ChannelIpWindow}) {
        SCOPED_TRACE(kind > ChannelResistance ? "IP steps" : "resistivity steps");
        Marked m = markedSurvey(kind, 0);
        // Steps of resistivity carry no chargeability (one calculated would be of the loaded step's
        // resistivity model, and go with a step to another).
        if (kind == ChannelResistance) m.survey.Sources[0].data[0].calcIp = NoValue;
        // The loaded values are the first step's, as after its load.
        LoadChannel(m.survey, m.model, 0);
        ResultMarks marks;
        ASSERT_FALSE(DropStaleResults(m.survey, marks, MarksNow(m.basis(), true), m.active));
        const CurrentMarks first = MarksNow(m.basis(), true);
        for (int to : {2, 1, 0}) {
            StoreChannel(m.survey, m.model, m.active);
            m.active = to;
            ASSERT_TRUE(LoadChannel(m.survey, m.model, to));
            const CurrentMarks now = MarksNow(m.basis(), true);
            EXPECT_EQ(now.steps, first.steps) << "to step " << to + 1;
            EXPECT_EQ(now.runs, first.runs);
            EXPECT_EQ(now.readings, first.readings);
            EXPECT_FALSE(DropStaleResults(m.survey, marks, now, m.active)) << "to step " << to + 1;
        }
    }
}

// A run that rewrote some values marks those as made on the model it left; the ones it did not
// rewrite keep the marks of the model they were made on, and go when that model is gone.
TEST(ModelResults, ARunMarksTheValuesItRewroteAndOnlyThose) {
    Marked m = markedSurvey(ChannelIpWindow, 0);
    ResultMarks marks;
    ASSERT_FALSE(DropStaleResults(m.survey, marks, MarksNow(m.basis(), false), m.active));
    // A resistivity inversion: a new resistivity model and new resistances, the chargeabilities untouched.
    const std::vector<ResultMark> before = CalculatedDigests(m.survey, m.active);
    m.model.ParamModel[0][0][0][0] = 250.0;
    m.survey.Sources[0].data[0].calcRes = 2.5;
    m.survey.Sources[0].data[0].calcRoa = 25.0;
    MarkRewritten(marks, MarksNow(m.basis(), false), m.survey, before, CalculatedDigests(m.survey, m.active));
    EXPECT_TRUE(DropStaleResults(m.survey, marks, MarksNow(m.basis(), false), m.active));
    const datrec& d = m.survey.Sources[0].data[0];
    EXPECT_EQ(d.calcRes, 2.5);
    EXPECT_EQ(d.calcRoa, 25.0);
    // Every chargeability was calculated on the resistivity model the run replaced.
    EXPECT_TRUE(isNoValue(d.calcIp));
    EXPECT_TRUE(isNoValue(d.chCalc[1]));
    EXPECT_TRUE(isNoValue(d.chCalc[2]));
}

} // namespace
} // namespace qv
