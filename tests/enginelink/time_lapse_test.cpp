// The time-lapse channel loop against a scripted stand-in engine: every channel from the active one
// to the last is inverted from its own data and its results stay with it; "Next from previous"
// starts each channel from the one before; a stop or an engine failure ends the loop with every
// finished channel kept and the iteration limit given back.
#include "app/time_lapse.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "enginelink/work_folder.h"
#include "job_fixture.h"
#include "tests/app/job_read_back.h"
#include "tests/support/hang_limit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int kChannels = 3;

using test::ensureCoreApp;

/// Runs each channel's inversion on the stand-in and notes what the inversion started from.
class LapseHost : public TimeLapseHost, public EngineRunListener {
public:
    LapseHost(AppState& state, EngineProcess& engine) : state_(state), engine_(engine) {}

    struct Start {
        int channel;
        double observed;   ///< the first datum's observed resistance
        double model;      ///< the first cell of the start model
        int maxIterations; ///< the iteration limit of the job
    };
    std::vector<int> selected;
    std::vector<Start> starts;
    int modelChanges = 0;
    int stopInJob = 0; ///< the inversion (1-based) in which the stop command comes

    void channelSelected(int channel) override { selected.push_back(channel); }
    void modelChanged() override { ++modelChanges; }
    RunResult invert() override {
        starts.push_back({state_.project.ActiveChannelIndex, state_.survey.Sources[0].data[0].obsRes,
                          state_.model.ParamModel[0][0][0][0], state_.calculation.MaxIterations});
        ctx_ = std::make_unique<EngineRunContext>(EngineRunContext{CalculationInputs(state_), SentJob{}, 0, false, RunLimits{}});
        ctx_->limits.finishMs = test::kHangLimitMs;
        return RunCalculation(engine_, *ctx_, 1, *this);
    }
    void engineProgress(int percent) override {
        if (percent == 5 && static_cast<int>(starts.size()) == stopInJob) StopEngineRun(engine_, *ctx_);
    }

private:
    AppState& state_;
    EngineProcess& engine_;
    std::unique_ptr<EngineRunContext> ctx_;
};

class TimeLapseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApp();
        ASSERT_TRUE(root_.isValid());
        work_ = std::make_unique<WorkFolder>(root_.path());
        state_ = test::makeJobFixture(7, 6, 5);
        // Three resistance channels; channel c measured (c + 1) times the base values, each with a
        // model of its own (1000 + c everywhere).
        for (int c = 0; c < kChannels; ++c) {
            timelapsrec ch;
            ch.kind = ChannelResistance;
            ch.name = "step" + std::to_string(c);
            ch.model = arararofdoubleM(4, ararofdoubleM(3, arofdoubleM(3, 1000.0 + c)));
            state_.survey.Channels.push_back(ch);
        }
        for (source& s : state_.survey.Sources)
            for (datrec& d : s.data) {
                d.chObs.clear();
                for (int c = 0; c < kChannels; ++c) d.chObs.push_back(isNoValue(d.obsRes) ? NoValue : d.obsRes * (c + 1));
                d.chCalc.assign(kChannels, NoValue);
                d.chSaved.assign(kChannels, 0.0);
                d.chWeight.assign(kChannels, 1.0);
                d.chUse.assign(kChannels, true);
            }
        state_.project.MaxIterationsForNext = 4;
        qputenv("QV_FAKE_RUN", "script");
        engine_ = std::make_unique<EngineProcess>(QV_FAKE_RUN_ENGINE, work_->path());
        host_ = std::make_unique<LapseHost>(state_, *engine_);
    }
    void TearDown() override {
        host_.reset();
        engine_.reset();
    }

    /// The result of job n: every calculated value n + 0.5, every model cell 10 n.
    void prepare(int n) {
        DoubleWriter w;
        w.writeInt(1);
        w.writeInt(0);
        w.writeBool(false);
        for (int i = 0; i < 3; ++i) w.writeDouble(n + 0.5);
        w.write(arararofdoubleM(4, ararofdoubleM(3, arofdoubleM(3, 10.0 * n))));
        ASSERT_TRUE(writeFileAtomically(work_->filePath(QString("prepared%1.bin").arg(n)).toStdString(), w.bytes()));
    }
    void script(const char* step, int n) {
        QFile f(work_->filePath(QString("%1%2").arg(step).arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    double storedModel(int c) const { return state_.survey.Channels[static_cast<std::size_t>(c)].model[1][1][1]; }
    /// Jobs 1 to `count` as the stand-in engine took them.
    std::vector<engine::EngineState> sentJobs(int count) const { return test::SentJobsAsRead(work_->path(), count); }
    double storedCalc(int c) const { return state_.survey.Sources[0].data[0].chCalc[static_cast<std::size_t>(c)]; }

    QTemporaryDir root_;
    std::unique_ptr<WorkFolder> work_;
    AppState state_;
    std::unique_ptr<EngineProcess> engine_;
    std::unique_ptr<LapseHost> host_;
};

TEST_F(TimeLapseTest, EveryChannelFromTheActiveOneIsInvertedAndKeepsItsResults) {
    struct Case {
        const char* name;
        int first;
        bool nextFromPrevious;
        std::vector<double> startModels; // first cell of each inversion's start model
    };
    const Case cases[] = {
        {"own models", 0, false, {50.0 /* the working model */, 1001.0, 1002.0}},
        {"next from previous", 0, true, {50.0, 10.0, 20.0}},
        {"from the second channel", 1, false, {50.0, 1002.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        state_.project.ActiveChannelIndex = k.first;
        for (int n = 1; n <= kChannels; ++n) prepare(n);
        const TimeLapseOutcome out = RunTimeLapse(state_, k.nextFromPrevious, *host_);
        const int runs = kChannels - k.first;
        EXPECT_EQ(out.status, RunStatus::Finished) << out.message;
        EXPECT_EQ(out.channelsInverted, runs);
        ASSERT_EQ(host_->starts.size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(host_->modelChanges, runs - 1);
        for (int r = 0; r < runs; ++r) {
            const int c = k.first + r;
            const LapseHost::Start& s = host_->starts[static_cast<std::size_t>(r)];
            EXPECT_EQ(host_->selected[static_cast<std::size_t>(r)], c);
            EXPECT_EQ(s.channel, c);
            // The first channel inverts the working data as they were; the others their own.
            EXPECT_EQ(s.observed, r == 0 ? 1.5 : 1.5 * (c + 1)) << c;
            EXPECT_EQ(s.model, k.startModels[static_cast<std::size_t>(r)]) << c;
            EXPECT_EQ(s.maxIterations, r == 0 ? 10 : 4) << c;
            EXPECT_EQ(storedModel(c), 10.0 * (r + 1)) << c;
            EXPECT_EQ(storedCalc(c), r + 1.5) << c;
        }
        if (k.first > 0) {
            EXPECT_EQ(storedModel(0), 1000.0) << "channels before the active one stay as they were";
            EXPECT_TRUE(isNoValue(storedCalc(0)));
        }
        EXPECT_EQ(state_.project.ActiveChannelIndex, kChannels - 1);
        EXPECT_EQ(state_.calculation.MaxIterations, 10) << "the limit is given back";
        TearDown();
    }
}

// Guards against "Next from previous" that changed nothing on a first run: a channel never
// inverted has no model of its own, and loading it kept the previous channel's result, so the jobs
// with and without the option were the same. Without it each such channel's job starts from the
// start model (as a fresh inversion of it would), with it from the result of the channel before;
// each job carries its own channel's readings.
TEST_F(TimeLapseTest, AFirstRunStartsEachChannelFromTheStartModelUnlessNextFromPrevious) {
    constexpr double start = 42.0;
    for (const bool nextFromPrevious : {false, true}) {
        SCOPED_TRACE(nextFromPrevious ? "next from previous" : "start model");
        SetUp();
        for (timelapsrec& ch : state_.survey.Channels) ch.model.clear();
        state_.model.StartModelValues[ParamResistivity] = complex{start, start};
        for (int n = 1; n <= kChannels; ++n) prepare(n);
        const TimeLapseOutcome out = RunTimeLapse(state_, nextFromPrevious, *host_);
        ASSERT_EQ(out.channelsInverted, kChannels) << out.message;
        const std::vector<engine::EngineState> jobs = sentJobs(kChannels);
        for (int n = 1; n <= static_cast<int>(jobs.size()); ++n) {
            SCOPED_TRACE("job " + std::to_string(n));
            const engine::EngineState& job = jobs[static_cast<std::size_t>(n - 1)];
            // The first channel inverts the model in place (50 in its first cell, 100 elsewhere).
            const double expected = n == 1 ? 100.0 : nextFromPrevious ? 10.0 * (n - 1) : start;
            const arararofdoubleM& cells = job.EngineModels[ParamResistivity];
            ASSERT_FALSE(cells.empty());
            std::size_t matching = 0, all = 0;
            for (const auto& plane : cells)
                for (const auto& column : plane)
                    for (double v : column) {
                        ++all;
                        matching += v == expected;
                    }
            EXPECT_GT(matching, all / 2) << "most cells start at " << expected;
            if (n > 1) EXPECT_EQ(matching, all) << "every cell starts at " << expected;
            ASSERT_FALSE(job.EngineSources.empty());
            ASSERT_FALSE(job.EngineSources[0].Data.empty());
            EXPECT_DOUBLE_EQ(job.EngineSources[0].Data[0].Observed, 1.5 * n) << "the channel's own readings";
        }
        TearDown();
    }
}

// A channel that holds no measured value (a collected file whose values were not read) is never
// inverted: the loop refuses before the first run, naming the channel, and changes nothing.
TEST_F(TimeLapseTest, AChannelWithoutMeasuredValuesIsRefusedBeforeAnyRun) {
    for (source& s : state_.survey.Sources)
        for (datrec& d : s.data) d.chObs[2] = NoValue;
    state_.survey.Channels[2].name = "second date";
    const TimeLapseOutcome out = RunTimeLapse(state_, false, *host_);
    EXPECT_EQ(out.channelsInverted, 0);
    EXPECT_EQ(out.refusal, "The time-lapse inversion was not started: channel \"second date\" (3 of 3) holds no measured value.");
    EXPECT_TRUE(host_->starts.empty());
    EXPECT_EQ(storedModel(0), 1000.0);
    EXPECT_EQ(state_.project.ActiveChannelIndex, 0);
    // From the selected channel on only: a channel before it is not inverted and not asked about.
    state_.project.ActiveChannelIndex = 1;
    for (source& s : state_.survey.Sources)
        for (datrec& d : s.data) {
            d.chObs[2] = d.chObs[1];
            d.chObs[0] = NoValue;
        }
    EXPECT_EQ(TimeLapseRefusal(state_.survey, 1), "");
    EXPECT_NE(TimeLapseRefusal(state_.survey, 0), "");
}

TEST_F(TimeLapseTest, AStopEndsTheLoopAndKeepsTheFinishedChannels) {
    prepare(1);
    script("hang", 2);
    prepare(3);
    host_->stopInJob = 2;
    const TimeLapseOutcome out = RunTimeLapse(state_, false, *host_);
    EXPECT_EQ(out.status, RunStatus::Stopped);
    EXPECT_EQ(out.channelsInverted, 2);
    EXPECT_EQ(host_->selected, (std::vector<int>{0, 1})) << "the third channel is never started";
    EXPECT_EQ(storedModel(0), 10.0);
    EXPECT_EQ(storedCalc(0), 1.5);
    EXPECT_EQ(storedModel(1), 1001.0) << "the stopped channel keeps its own model";
    EXPECT_EQ(state_.survey.Sources[0].data[0].chObs[1], 3.0) << "and its data";
    EXPECT_EQ(storedModel(2), 1002.0);
    EXPECT_EQ(state_.calculation.MaxIterations, 10);
}

TEST_F(TimeLapseTest, AnEngineFailureIsReportedAndEndsTheLoopWithNothingLost) {
    prepare(1);
    std::vector<arofdoubleM> measured;
    for (const source& s : state_.survey.Sources)
        for (const datrec& d : s.data) measured.push_back(d.chObs);
    // No step for the second job: the engine fails in the middle of the loop.
    const TimeLapseOutcome out = RunTimeLapse(state_, true, *host_);
    EXPECT_EQ(out.status, RunStatus::Failed);
    EXPECT_NE(out.message.find("No result scripted for job 2"), std::string::npos) << out.message;
    EXPECT_EQ(out.channelsInverted, 2);
    EXPECT_EQ(host_->selected, (std::vector<int>{0, 1}));
    EXPECT_EQ(storedModel(0), 10.0);
    EXPECT_EQ(storedCalc(0), 1.5);
    EXPECT_EQ(storedModel(1), 10.0) << "the failed channel keeps the start model it was given";
    EXPECT_EQ(storedModel(2), 1002.0);
    std::size_t at = 0;
    for (const source& s : state_.survey.Sources)
        for (const datrec& d : s.data) EXPECT_EQ(d.chObs, measured[at++]) << "the measured data are kept";
    EXPECT_EQ(state_.calculation.MaxIterations, 10);
}

TEST_F(TimeLapseTest, AnUnsetLimitForTheNextChannelsKeepsTheFirstOne) {
    for (int n = 1; n <= kChannels; ++n) prepare(n);
    state_.project.MaxIterationsForNext = 0; // as a new program or an older project has it
    state_.calculation.MaxIterations = 7;
    RunTimeLapse(state_, false, *host_);
    ASSERT_EQ(host_->starts.size(), 3u);
    for (const LapseHost::Start& s : host_->starts) EXPECT_EQ(s.maxIterations, 7);
}

TEST(TimeLapse, ClearAllModelsPutsTheShownFamilyBackToTheHalfSpace) {
    AppState s = test::makeJobFixture(7, 6, 5);
    for (int kind : {ChannelResistance, ChannelResistance, ChannelIpWindow}) {
        timelapsrec ch;
        ch.kind = kind;
        ch.model = arararofdoubleM(4, ararofdoubleM(3, arofdoubleM(3, 77.0)));
        s.survey.Channels.push_back(ch);
    }
    for (source& src : s.survey.Sources)
        for (datrec& d : src.data) {
            d.chObs.assign(3, 1.0);
            d.chCalc.assign(3, 1.0);
            d.chSaved.assign(3, 1.0);
            d.chWeight.assign(3, 1.0);
            d.chUse.assign(3, true);
        }
    s.model.StartModelValues[0] = complex{42.0, 420.0};
    s.project.ActiveChannelIndex = 1;
    s.model.CurParam = ParamResistivity;
    EXPECT_TRUE(ClearAllChannelModels(s));
    for (int c : {0, 1})
        for (const auto& plane : s.survey.Channels[static_cast<std::size_t>(c)].model)
            for (const auto& column : plane)
                for (double v : column) EXPECT_EQ(v, 42.0) << c;
    EXPECT_EQ(s.survey.Channels[2].model[0][0][0], 77.0) << "the IP channel is another family";
    EXPECT_EQ(s.model.ParamModel[0][2][1][1], 42.0) << "the active channel is loaded back";
}

// 0 is what a new project holds (the first channel's count): the prompt that shows it takes it.
TEST(TimeLapse, MaxIterationsForNextTakesWholeCountsFromZeroTo1000) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"5", 5}, {"1", 1}, {"1000", 1000}, {"3,0", 3}, {"2.6", std::nullopt}, {"0", 0}, {"1001", std::nullopt},
        {"-3", std::nullopt}, {"many", std::nullopt}, {"", std::nullopt}, {"0.4", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseMaxIterationsForNext(text), expected) << text;
}

} // namespace
} // namespace qv
