// Guards the run loop against messages lost when split between two reads, a damping factor taken
// from another line, an engine crash or error reported as a finished run, a missing or mismatched
// result file taken as success or half-applied, a stop that hangs or counts as a failure, and a
// way out that leaves the caller's commands disabled. A scripted stand-in plays the engine.
#include "enginelink/engine_run.h"
#include "enginelink/inversion_end.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "core/number_text.h"
#include "enginelink/work_folder.h"
#include "job_fixture.h"
#include "tests/support/hang_limit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::JobFixture;
using test::makeJobFixture;

using test::ensureCoreApp;

TEST(EngineLineBuffer, JoinsLinesSplitAnywhere) {
    EngineLineBuffer b;
    std::string line;
    b.append("[[st");
    EXPECT_FALSE(b.nextLine(line));
    b.append("ep] 45 \r");
    EXPECT_FALSE(b.nextLine(line));
    b.append("\n[[mdupdate]\r\n[[endcal");
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "[[step] 45 ");
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "[[mdupdate]");
    EXPECT_FALSE(b.nextLine(line));
    b.append("culation]");
    ASSERT_TRUE(b.takeRest(line));
    EXPECT_EQ(line, "[[endcalculation]");
    EXPECT_FALSE(b.takeRest(line));
}

TEST(RunReport, StatusTextAfterARun) {
    EXPECT_EQ(RunReportText(0, RunStatus::Finished, 5), "");
    EXPECT_EQ(RunReportText(0, RunStatus::Stopped, 5), "Calculation stopped");
    EXPECT_EQ(RunReportText(1, RunStatus::Failed, 5), "");
    EXPECT_EQ(RunReportText(1, RunStatus::Finished, 42), "Inversion took 42 seconds");
    EXPECT_EQ(RunReportText(1, RunStatus::Finished, 3600 + 5), "Inversion took 1 hour, 5 seconds");
    EXPECT_EQ(RunReportText(1, RunStatus::Stopped, 65), "Inversion stopped after 1 minute, 5 seconds");
    EXPECT_EQ(RunReportText(1, RunStatus::Stopped, 1), "Inversion stopped after 1 second");
}

// Guards against "1 seconds", "1 hours,5 minutes" and a run of a day and more that read as a
// short one: every unit agrees with its count, the pieces are parted by a comma and a blank, and
// hours go on counting past a day.
TEST(RunReport, RunTimeInWords) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-3, "0 seconds"},
        {0, "0 seconds"},
        {1, "1 second"},
        {2, "2 seconds"},
        {59, "59 seconds"},
        {60, "1 minute"},
        {61, "1 minute, 1 second"},
        {62, "1 minute, 2 seconds"},
        {120, "2 minutes"},
        {3599, "59 minutes, 59 seconds"},
        {3600, "1 hour"},
        {3601, "1 hour, 1 second"},
        {3900, "1 hour, 5 minutes"},
        {3961, "1 hour, 6 minutes, 1 second"},
        {7322, "2 hours, 2 minutes, 2 seconds"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "26 hours, 3 minutes, 4 seconds"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RunTimeText(seconds), text) << seconds;
}

// The engine's "RMS" figure is its objective, not the per-cent misfit the program shows with that
// label; the status bar must not show two misfits under one name ("Iter 5, RMS 0.57" beside
// "RMS 60 % after 5 iterations"). Everything else of the line stays.
TEST(RunReport, EngineStatusLeavesOutTheEnginesObjective) {
    const std::pair<const char*, const char*> cases[] = {
        {"Done 100%, Iter 10, RMS 0.000042", "Done 100%, Iter 10"},
        {"Done 100%, Iter 5, RMS 0.57", "Done 100%, Iter 5"},
        {"Smoothing factor optimization 20%  Iter 3 RMS 1.2e-05", "Smoothing factor optimization 20%  Iter 3"},
        {"Iteration 4", "Iteration 4"},
        {"Finding solution  2", "Finding solution  2"},
        {"RMS vs iteration", "RMS vs iteration"}, // a word after it: no figure to leave out
        {"", ""},
    };
    for (const auto& [status, shown] : cases) EXPECT_EQ(EngineStatusForDisplay(status), shown) << status;
}

// An inversion's end warns when its misfit cannot be a result: in the thousands of per cent (an IP
// column read in the wrong unit ended at 4172095.2 %), higher at the end than after the first
// iteration, or well above an earlier iteration's; an ordinary run, one of one iteration and an
// empty series say nothing.
TEST(RunReport, MisfitWarningNamesAbsurdAndRisingMisfits) {
    struct Case {
        std::vector<double> rms;
        const char* starts; // the warning's first words; empty: no warning
    };
    const Case cases[] = {
        {{5196.0, 4172095.2}, "The inversion did not fit the data: its misfit ends at 4172095.2 %."},
        {{1200.0, 1000.0}, "The inversion did not fit the data: its misfit ends at 1000 %."},
        {{2.4, 3.1, 2.9}, "The inversion went the wrong way: its misfit rose from 2.4 % to 2.9 %."},
        {{3.1, 2.4, 2.9}, "The last iteration fits worse than an earlier one: iteration 2 ended at 2.4 %, the last "
                          "(iteration 3) at 2.9 %."},
        {{3.1, 2.4, 2.6}, ""}, // within a tenth of its best: the iterations' wobble
        {{10.0, 5.0, 4.0, 4.1, 4.2, 4.3}, "The misfit rose over the last iterations: from 4 % at iteration 3 to 4.3 % "
                                          "at iteration 6."},
        {{12.0, 4.1, 2.6}, ""},
        {{999.9}, ""},
        {{2.5, 2.5}, ""},
        {{0.12, 0.09, 0.14}, ""}, // "from 0.1 % to 0.1 %": no rise that the figures show
        {{}, ""},
        {{NoValue, 2.0, 1.5}, ""},
    };
    for (const Case& c : cases) {
        const std::string w = MisfitWarning(c.rms);
        if (*c.starts == '\0')
            EXPECT_TRUE(w.empty()) << w;
        else
            EXPECT_EQ(w.rfind(c.starts, 0), 0u) << w;
    }
}

// The end of an inversion judged as a geophysicist would: a misfit far above what the readings
// declare, or above the usual limit of a fitted survey when they declare nothing, does not fit once
// its misfit no longer falls (a run cut short by its iteration count is not a failed fit); a
// model with a tenth of its cells or more at a limit is pinned; the best iteration is named by the
// engine's number. A good fit and a few cells at a limit say nothing.
TEST(InversionEnd, JudgesFitBestIterationAndPinnedCells) {
    struct Case {
        const char* name;
        std::vector<double> rms;
        double relative, declared;
        LimitCount limits;
        std::vector<std::string> says; // parts of the text in order; empty: nothing
        int best;
    };
    const Case cases[] = {
        {"fitted", {30.0, 6.0, 4.0}, 4.0, NoValue, {1000, 0, 0}, {}, 0},
        {"above the floor", {70.0, 64.0, 63.3}, 63.3, NoValue, {1000, 0, 0},
         {"The inversion did not fit the data: its misfit ends at 63.3 %, above the 10 % a fitted survey stays below."}, 0},
        {"within twice the declared error", {30.0, 14.0}, 14.0, 8.0, {1000, 0, 0}, {}, 0},
        {"twice the declared error", {40.0, 26.0, 25.0}, 25.0, 8.0, {1000, 0, 0},
         {"its misfit ends at 25 %, more than twice the error of 8 % that the readings declare."}, 0},
        {"best earlier", {9.0, 3.0, 2.1, 2.6, 3.4}, 3.4, NoValue, {1000, 0, 0},
         {"The last iteration fits worse than an earlier one: iteration 3 ended at 2.1 %, the last (iteration 5) at 3.4 %."},
         3},
        {"pinned", {90.0, 89.0}, 89.0, NoValue, {5808, 300, 700},
         {"did not fit", "1,000 of 5,808 model cells (17 %) are at a limit of the inversion (300 at the minimum of 0.1 ohm m, "
                         "700 at the maximum of 10000 ohm m)"},
         0},
        {"a few at a limit", {9.0, 4.0}, 4.0, NoValue, {5808, 0, 580}, {}, 0},
        // Stopped by its iteration count while the misfit still fell by a half: not judged as a fit.
        {"still falling", {60.0, 30.0}, 30.0, NoValue, {1000, 0, 0}, {}, 0},
    };
    for (const Case& c : cases) {
        InversionEndFacts f;
        f.rms = c.rms;
        for (std::size_t i = 0; i < c.rms.size(); ++i) f.iterations.push_back(static_cast<int>(i) + 1);
        f.relativeMisfit = c.relative;
        f.declaredError = c.declared;
        f.limits = c.limits;
        f.minimum = 0.1;
        f.maximum = 10000.0;
        f.paramUnit = "ohm m";
        const InversionEndVerdict v = JudgeInversionEnd(f);
        EXPECT_EQ(v.bestIteration, c.best) << c.name;
        if (c.says.empty()) EXPECT_TRUE(v.text.empty()) << c.name << ": " << v.text;
        std::size_t at = 0;
        for (const std::string& part : c.says) {
            const std::size_t found = v.text.find(part, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": \"" << part << "\" in " << v.text;
            if (found != std::string::npos) at = found + part.size();
        }
    }
}

// Guards against an end message that blamed the IP unit of a resistivity survey whose signs were
// kept: its RMS in the hundred thousands of per cent was set by two readings near zero, while the
// rest fitted within 5 %. The message counts the readings that decide the figure, lists them with
// their values, says that the signs were kept, and names the IP unit only for chargeabilities.
TEST(InversionEnd, NamesTheFewReadingsThatDecideTheMisfit) {
    // 198 readings 5 % off, and two near zero whose relative misfits are (5.61 - 1e-4) / 1e-4 and
    // (3.2 + 2e-4) / -2e-4, in per cent.
    std::vector<ReadingMisfit> signedSurvey;
    for (int i = 0; i < 198; ++i)
        signedSurvey.push_back({"A1 B2 M" + std::to_string(i + 3), 100.0, 105.0, i % 2 ? 5.0 : -5.0});
    signedSurvey.insert(signedSurvey.begin() + 40, {"A7 B8 M9 N10", 1e-4, 5.61, (5.61 - 1e-4) / 1e-4 * 100.0});
    signedSurvey.insert(signedSurvey.begin() + 90, {"A3 B4 M5 N6", -2e-4, 3.2, (3.2 + 2e-4) / -2e-4 * 100.0});
    double squares = 0.0;
    for (const ReadingMisfit& r : signedSurvey) squares += r.misfit * r.misfit;
    const double rms = std::sqrt(squares / 200.0);
    const std::string ends = "its misfit ends at " + FloatToTextDigits(rms, 1, 0) + " %.";
    const auto fig = [](double x) { return FloatToTextDigits(x, 1, 0); };
    const double worst = (5.61 - 1e-4) / 1e-4 * 100.0, second = (3.2 + 2e-4) / 2e-4 * 100.0;
    const double share = 100.0 * (worst * worst + second * second) / squares;
    const std::string deciding = " 2 of the 200 readings (the worst 1 %) carry " + fig(share) +
                                 " % of the squared misfit; without them the RMS is 5 %, and the median misfit is 5 %. "
                                 "The worst: A7 B8 M9 N10 observed 0.0001 ohm, calculated 5.61 ohm (misfit " +
                                 fig(worst) + " %); A3 B4 M5 N6 observed -0.0002 ohm, calculated 3.2 ohm (misfit " +
                                 fig(second) + " %).";
    const std::string signsKept = " The signs of the readings were kept: a reading near zero, or of a sign the model "
                                  "cannot give, has a relative misfit far above the rest.";
    std::vector<ReadingMisfit> spread;
    for (int i = 0; i < 10; ++i) spread.push_back({"A1 B2 M" + std::to_string(i + 3), 100.0, 2000.0, 1900.0});

    struct Case {
        const char* name;
        std::vector<ReadingMisfit> readings;
        bool signsKept;
        int param;
        std::string text;
    };
    const Case cases[] = {
        {"signed, two near zero", signedSurvey, true, 0,
         "The inversion did not fit the data: " + ends + deciding + signsKept + " Check these readings before reading the model."},
        {"the same, signs not kept", signedSurvey, false, 0,
         "The inversion did not fit the data: " + ends + deciding + " Check these readings before reading the model."},
        {"spread resistivities", spread, false, 0,
         "The inversion did not fit the data: its misfit ends at 1900 %. Check the data's values and units (readings "
         "that cannot be resistances) before reading the model."},
        {"spread chargeabilities", spread, false, 1,
         "The inversion did not fit the data: its misfit ends at 1900 %. Check the data's values and units (an IP "
         "column in another unit, or readings that cannot be chargeabilities) before reading the model."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InversionEndFacts f;
        double sum = 0.0;
        for (const ReadingMisfit& r : c.readings) sum += r.misfit * r.misfit;
        const double last = std::sqrt(sum / static_cast<double>(c.readings.size()));
        f.rms = {last * 1.01, last};
        f.iterations = {1, 2};
        f.param = c.param;
        if (c.param == 0) f.relativeMisfit = last;
        f.readings = c.readings;
        f.valueUnit = c.param == 0 ? "ohm" : "%";
        f.signsKept = c.signsKept;
        EXPECT_EQ(JudgeInversionEnd(f).text, c.text);
    }
}

// The error a reading declares comes back from its weight: a 5 % error weighs 0.8216 (the
// logarithmic weight of the data model's worked example); the cells at a limit are counted within
// a thousandth of it, a chargeability floor of 0 only when asked.
TEST(InversionEnd, DeclaredErrorAndCellsAtLimits) {
    SurveyState survey;
    survey.Sources.resize(1);
    for (double w : {0.821563, 0.821563, 1.0}) {
        datrec d;
        d.use = true;
        d.weight = w;
        survey.Sources[0].data.push_back(d);
    }
    EXPECT_NEAR(DeclaredResistivityError(survey), 5.0, 0.001);
    survey.Sources[0].data.resize(1);
    survey.Sources[0].data[0].weight = 1.0;
    EXPECT_EQ(DeclaredResistivityError(survey), NoValue) << "a weight of 1 declares no error";

    const arararofdoubleM model{{{0.1, 0.10005, 0.2, 9995.0, 9989.0, NoValue}}};
    const LimitCount r = CellsAtLimits(model, 0.1, 10000.0, true);
    EXPECT_EQ(r.cells, 5u);
    EXPECT_EQ(r.atMin, 2u);
    EXPECT_EQ(r.atMax, 1u);
    const arararofdoubleM ip{{{0.0, 0.0, 3.0, 20.0}}};
    EXPECT_EQ(CellsAtLimits(ip, 0.0, 20.0, false).atMin, 0u);
    EXPECT_EQ(CellsAtLimits(ip, 0.0, 20.0, true).atMin, 2u);
    EXPECT_EQ(CellsAtLimits(ip, 0.0, 20.0, false).atMax, 1u);
}

// Records every event of a run in order.
class Recorder : public EngineRunListener {
public:
    std::vector<std::string> events;
    int disabled = 0;
    bool enabledAtEnd = true;
    std::function<void()> onEvents;
    std::function<void()> onModel;
    std::function<void()> onDisabled; // the reader disables the commands once it holds a result
    QString ackFolder;                // where "ack<progress>" files go, when set

    void engineProgress(int p) override {
        events.push_back("step " + std::to_string(p));
        // Tells the stand-in engine that this progress line was handled.
        if (!ackFolder.isEmpty()) QFile(ackFolder + QString("/ack%1").arg(p)).open(QIODevice::WriteOnly);
    }
    void engineStatus(const std::string& t) override {
        // A fresh engine's processor report comes before the job's messages.
        if (t.rfind("AVX", 0) != 0) events.push_back("status " + t);
    }
    void processEvents() override {
        if (onEvents) onEvents();
    }
    void setCommandsEnabled(bool enabled) override {
        disabled += enabled ? -1 : 1;
        enabledAtEnd = enabled;
        if (!enabled && onDisabled) onDisabled();
    }
    void modelUpdateMessage() override { events.push_back("mdupdate"); }
    std::function<double(int)> misfit; // in place of 10 + p
    double updateMisfit(int p) override { return misfit ? misfit(p) : 10.0 + p; }
    void rmsPoint(int iteration, double rms) override {
        events.push_back("rms " + std::to_string(iteration) + " " + std::to_string(static_cast<int>(rms)));
    }
    void modelUpdated() override {
        events.push_back("model");
        if (onModel) onModel();
    }
    void smoothingFactorReported(double f) override { events.push_back("damping " + std::to_string(f)); }

    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApp();
        ASSERT_TRUE(root_.isValid());
        work_ = std::make_unique<WorkFolder>(root_.path());
        fixture_ = makeJobFixture(7, 6, 5);
        ctx_ = std::make_unique<EngineRunContext>(EngineRunContext{CalculationInputs(fixture_), SentJob{}, 0, false, RunLimits{}});
        // An engine whose output has ended is given all the time it needs to end, so how it ended
        // (its exit code, a signal) never depends on the machine's load.
        ctx_->limits.finishMs = test::kHangLimitMs;
    }
    void TearDown() override { engine_.reset(); }

    void startWith(const char* scenario, const QString& program = QV_FAKE_RUN_ENGINE) {
        qputenv("QV_FAKE_RUN", scenario);
        engine_ = std::make_unique<EngineProcess>(program, work_->path());
    }

    // A result file as the engine writes it, for the fixture's three data and its 4 x 3 x 3 model.
    void prepare(int n, int mode, const std::vector<double>& values, double modelValue = 0.0,
                 std::size_t layers = 3) {
        DoubleWriter w;
        w.writeInt(mode);
        w.writeInt(0);
        w.writeBool(false);
        for (double v : values) w.writeDouble(v);
        if (mode == 1) w.write(arararofdoubleM(4, ararofdoubleM(3, arofdoubleM(layers, modelValue))));
        ASSERT_TRUE(writeFileAtomically(work_->filePath(QString("prepared%1.bin").arg(n)).toStdString(), w.bytes()));
    }

    void expectCommandsBack() {
        EXPECT_EQ(rec_.disabled, 0);
        EXPECT_TRUE(rec_.enabledAtEnd);
    }

    QTemporaryDir root_;
    std::unique_ptr<WorkFolder> work_;
    JobFixture fixture_;
    std::unique_ptr<EngineRunContext> ctx_;
    std::unique_ptr<EngineProcess> engine_;
    Recorder rec_;
};

TEST_F(EngineRunTest, ForwardRunReadsTheCalculatedData) {
    startWith("forward");
    prepare(1, 0, {2.0, 4.0, NoValue});
    const RunResult r = RunCalculation(*engine_, *ctx_, 0, rec_);
    ASSERT_EQ(r.status, RunStatus::Finished) << r.message;
    const auto& data = fixture_.survey.Sources;
    EXPECT_EQ(data[0].data[0].calcRes, 2.0);
    EXPECT_EQ(data[0].data[0].calcRoa, 25.0); // |12.5 * 2|
    EXPECT_EQ(data[0].data[1].calcRoa, 24.0); // |-6 * 4|
    EXPECT_EQ(data[1].data[0].calcRes, NoValue);
    EXPECT_EQ(data[1].data[0].calcRoa, NoValue);
    EXPECT_EQ(fixture_.survey.EngineNeedsFullInput, 0);
    EXPECT_FALSE(QFile::exists(work_->filePath("resp64.bin")));
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"status Data preparation ", "step 45", "step 0", "status "}));
    expectCommandsBack();
}

TEST_F(EngineRunTest, SplitMessagesAreAllSeenInOrder) {
    startWith("split");
    rec_.ackFolder = work_->path();
    fixture_.calculation.AutoSmoothing = true;
    prepare(1, 1, {1.0, 2.0, 3.0}, 40.0);
    prepare(2, 1, {1.5, 2.5, 3.5}, 70.0);
    const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
    ASSERT_EQ(r.status, RunStatus::Finished) << r.message;
    EXPECT_EQ(r.resultsRead, 2);
    const std::vector<std::string> expected{"step 5",   "status Solving system ",
                                            "step 6",   "step 30",
                                            "step 31",  "damping 0.025000",
                                            "step 60",  "step 61",
                                            "mdupdate", "rms 1 10",
                                            "model",    "step 0",
                                            "step 62",  "mdupdate",
                                            "rms 2 10", "model"};
    ASSERT_GE(rec_.events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(rec_.events.begin(), rec_.events.begin() + expected.size()), expected);
    EXPECT_EQ(fixture_.calculation.SmoothingFactor, 0.025);
    EXPECT_FALSE(fixture_.calculation.AutoSmoothing);
    EXPECT_EQ(fixture_.survey.Sources[0].data[1].calcRes, 2.5);
    EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 70.0);
    EXPECT_NE(rec_.events.back().find("Inversion took "), std::string::npos);
    expectCommandsBack();
}

// The engine hands over results back to back, deleting one the program has not claimed yet and
// renaming the next into place at any moment. The program claims a result by renaming it before it
// reads it, so every result it reads is whole, they come in order, none is read twice, and the last
// one, which nothing replaces, is always read. Back to back, every result is read; overtaking, the
// engine replaces most of them before the program looks.
TEST_F(EngineRunTest, BackToBackResultsAreReadWholeAndTheLastIsNeverLost) {
    constexpr int kResults = 40;
    // One look per message: correctness must not hang on the retry pauses either.
    ctx_->limits.resultTries = 1;
    for (int run = 0; run < 8; ++run) {
        const char* scenario = run % 2 == 0 ? "backtoback" : "overtaking";
        SCOPED_TRACE(std::string(scenario) + " run " + std::to_string(run));
        startWith(scenario);
        rec_ = Recorder{};
        for (int k = 1; k <= kResults; ++k)
            prepare(k, 1, {1.0 * k, k + 0.5, k + 0.25}, 10.0 * k);
        std::vector<int> read; // which result each read was
        rec_.onModel = [&] {
            const auto& s = fixture_.survey.Sources;
            const double k = s[0].data[0].calcRes;
            // Whole: the data and the model of one and the same result.
            EXPECT_EQ(s[0].data[1].calcRes, k + 0.5);
            EXPECT_EQ(s[1].data[0].calcRes, k + 0.25);
            EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 10.0 * k);
            read.push_back(static_cast<int>(k));
        };
        const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
        ASSERT_EQ(r.status, RunStatus::Finished) << r.message;
        std::printf("%s: %zu of %d results read\n", scenario, read.size(), kResults);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(r.resultsRead, static_cast<int>(read.size()));
        EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
        EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end()) << "a result was read twice";
        EXPECT_EQ(read.back(), kResults) << "the last result was lost";
        if (std::string(scenario) == "backtoback") {
            EXPECT_EQ(read.size(), static_cast<std::size_t>(kResults));
        }
        EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, kResults);
        EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 10.0 * kResults);
        for (const std::string& e : rec_.events)
            EXPECT_EQ(e.find("status The engine result"), std::string::npos) << e;
        for (const char* name : {"resp64.bin", "resp64.bi1", "resp64.own"})
            EXPECT_FALSE(QFile::exists(work_->filePath(name))) << name;
        expectCommandsBack();
    }
}

// The engine hands over the next result while the program reads one (here: at the moment the
// reader disables the commands, after it took the file and before it reads it). The program reads
// the result it took and leaves the new one for the next read; deleting "resp64.bin" by name after
// the read, as it once did, dropped the new one unread.
TEST_F(EngineRunTest, ResultHandedOverDuringAReadIsKeptForTheNextRead) {
    ASSERT_TRUE(WriteCalcJob(work_->filePath("calc64.bi1").toStdString(), 1, ctx_->inputs, ctx_->sent).ok);
    prepare(1, 1, {1.0, 1.5, 1.25}, 10.0);
    prepare(2, 1, {2.0, 2.5, 2.25}, 20.0);
    const std::string result = work_->filePath("resp64.bin").toStdString();
    ASSERT_TRUE(QFile::rename(work_->filePath("prepared1.bin"), work_->filePath("resp64.bin")));
    bool handed = false;
    rec_.onDisabled = [&] {
        if (handed) return;
        handed = true;
        // The engine's hand-over: an unread "resp64.bin" is deleted, the next renamed into place.
        QFile::remove(work_->filePath("resp64.bin"));
        ASSERT_TRUE(QFile::rename(work_->filePath("prepared2.bin"), work_->filePath("resp64.bin")));
    };
    ASSERT_EQ(ReadCalcResponse(result, *ctx_, rec_), ResultRead::Read);
    EXPECT_TRUE(handed);
    EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, 1.0);
    EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 10.0);
    ASSERT_TRUE(QFile::exists(work_->filePath("resp64.bin"))) << "the next result was deleted unread";
    ASSERT_EQ(ReadCalcResponse(result, *ctx_, rec_), ResultRead::Read);
    EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, 2.0);
    EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 20.0);
    for (const char* name : {"resp64.bin", "resp64.own"})
        EXPECT_FALSE(QFile::exists(work_->filePath(name))) << name;
    expectCommandsBack();
}

// An inversion ends with its final result handed over once more after the end status, so that a
// stopped run still delivers its model. The plot gets one point per iteration: the repeat adds none
// even when the program has read every iteration's result; a final result that is new (a stop
// after an iteration's update, before its hand-over) is a point of its own.
TEST_F(EngineRunTest, FinalResultAddsAPointOnlyWhenItIsNew) {
    struct Case {
        const char* name;
        std::vector<double> misfits; // per prepared result, the last being the final one
        std::vector<std::string> points;
    };
    const Case cases[] = {
        {"two iterations, the final repeats the last", {5, 3, 3}, {"rms 1 5", "rms 2 3"}},
        {"stop after the second update", {5, 3, 2}, {"rms 1 5", "rms 2 3", "rms 3 2"}},
        {"stop inside the second update", {5, 5}, {"rms 1 5"}},
        {"stop in the first iteration", {7}, {"rms 1 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("ending");
        rec_ = Recorder{};
        // The first datum carries the result's misfit.
        rec_.misfit = [&](int) { return fixture_.survey.Sources[0].data[0].calcRes; };
        for (std::size_t k = 0; k < c.misfits.size(); ++k)
            prepare(static_cast<int>(k + 1), 1, {c.misfits[k], 1.0, 1.0}, 10.0 * static_cast<double>(k + 1));
        const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
        ASSERT_EQ(r.status, RunStatus::Finished) << r.message;
        EXPECT_EQ(r.resultsRead, static_cast<int>(c.misfits.size()));
        std::vector<std::string> points;
        for (const std::string& e : rec_.events)
            if (e.rfind("rms ", 0) == 0) points.push_back(e);
        EXPECT_EQ(points, c.points);
        // The final result is read all the same.
        EXPECT_EQ(fixture_.model.ParamModel[0][3][2][2], 10.0 * static_cast<double>(c.misfits.size()));
        expectCommandsBack();
    }
}

// Guards against the plot numbering its points by count: each point sits at the iteration the
// engine named in the result's model-update message, and a final result that repeats a named
// iteration adds none.
TEST_F(EngineRunTest, PointsSitAtTheIterationsTheEngineNames) {
    struct Case {
        const char* name;
        std::vector<int> names; // per prepared result, the last being the final one
        std::vector<std::string> points;
    };
    const Case cases[] = {
        {"three iterations, the final repeats the last", {1, 2, 3, 3}, {"rms 1 1", "rms 2 2", "rms 3 3"}},
        {"a result dropped while the program was gone", {1, 3, 3}, {"rms 1 1", "rms 3 2"}},
        {"stop inside the second update: the final holds the first", {1, 1}, {"rms 1 1"}},
        {"stop inside the first update: the start model", {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("named");
        rec_ = Recorder{};
        rec_.misfit = [&](int) { return fixture_.survey.Sources[0].data[0].calcRes; };
        std::string names;
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            prepare(static_cast<int>(k + 1), 1, {static_cast<double>(k + 1), 1.0, 1.0}, 10.0);
            names += std::to_string(c.names[k]) + " ";
        }
        ASSERT_TRUE(writeFileAtomically(work_->filePath("names").toStdString(),
                                        std::vector<std::uint8_t>(names.begin(), names.end())));
        const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
        ASSERT_EQ(r.status, RunStatus::Finished) << r.message;
        EXPECT_EQ(r.resultsRead, static_cast<int>(c.names.size()));
        std::vector<std::string> points;
        for (const std::string& e : rec_.events)
            if (e.rfind("rms ", 0) == 0) points.push_back(e);
        EXPECT_EQ(points, c.points);
        expectCommandsBack();
    }
}

TEST_F(EngineRunTest, EngineThatEndsWithoutTheEndMessageIsAFailure) {
    struct Case {
        const char* scenario;
        const char* message;
    };
    for (const Case c : {Case{"crash", "Floating-point error in the solver"}, Case{"signal", "crashed"}}) {
        SCOPED_TRACE(c.scenario);
        rec_ = Recorder{};
        startWith(c.scenario);
        const arararofdoubleM before = fixture_.model.ParamModel[0];
        const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        ASSERT_FALSE(rec_.events.empty());
        EXPECT_EQ(rec_.events.back(), "status " + r.message);
        EXPECT_EQ(fixture_.model.ParamModel[0], before);
        expectCommandsBack();
    }
}

// An engine that refuses a job ends it with its error line and the end message and stays: the run
// fails with the engine's text, nothing is read, and the next job carries the full input again
// (the engine forgot its mesh with the job).
TEST_F(EngineRunTest, RefusedJobIsAFailureWithTheEnginesText) {
    startWith("refused");
    fixture_.survey.EngineNeedsFullInput = 0;
    const double before = fixture_.survey.Sources[0].data[0].calcRes;
    const RunResult r = RunCalculation(*engine_, *ctx_, 0, rec_);
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find("Engine job refused: the solver tolerance"), std::string::npos) << r.message;
    EXPECT_EQ(rec_.events.back(), "status " + r.message);
    EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, before);
    EXPECT_EQ(fixture_.survey.EngineNeedsFullInput, 1);
    EXPECT_TRUE(engine_->IsEngineRunning());
    expectCommandsBack();
}

// Guards against a memory failure read from a progress word: only the engine's own failure line
// says that memory was short, and a failure text is whole whatever characters it holds.
TEST_F(EngineRunTest, FailureLinesAreToldFromProgressTexts) {
    struct Case {
        const char* scenario;
        std::string message;
    };
    const Case cases[] = {
        {"nomemory", NotEnoughMemoryText},
        {"bracketed", "The calculation engine stopped the job with an error:\n"
                      "Engine job refused: the cell limits [3][1][2] lie outside the model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        rec_ = Recorder{};
        startWith(c.scenario);
        const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_EQ(r.message, c.message);
        ASSERT_FALSE(rec_.events.empty());
        EXPECT_EQ(rec_.events.back(), "status " + r.message);
        EXPECT_TRUE(engine_->IsEngineRunning());
        expectCommandsBack();
    }
}

TEST_F(EngineRunTest, MissingOrMismatchedResultIsAFailureAndChangesNothing) {
    startWith("noresult");
    ctx_->limits.resultTries = 3;
    RunResult r = RunCalculation(*engine_, *ctx_, 0, rec_);
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find("no result file"), std::string::npos) << r.message;
    EXPECT_EQ(fixture_.survey.EngineNeedsFullInput, 1);
    expectCommandsBack();

    struct Case {
        const char* name;
        int mode;
        std::vector<double> values;
        std::size_t layers;
        const char* message;
    };
    const Case cases[] = {
        {"short", 0, {1.0, 2.0}, 3, "fewer values"},
        {"long", 0, {1.0, 2.0, 3.0, 4.0}, 3, "more than the job"},
        {"mode", 1, {1.0, 2.0, 3.0}, 3, "another job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_ = Recorder{};
        startWith("badresult");
        prepare(1, c.mode, c.values, 1.0, c.layers);
        r = RunCalculation(*engine_, *ctx_, 0, rec_);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, 1.25);
        EXPECT_FALSE(QFile::exists(work_->filePath("resp64.bin")));
        expectCommandsBack();
    }
}

TEST_F(EngineRunTest, ModelOfAnotherShapeIsRefused) {
    startWith("split");
    rec_.ackFolder = work_->path();
    prepare(1, 1, {1.0, 2.0, 3.0}, 40.0, 4);
    prepare(2, 1, {1.0, 2.0, 3.0}, 40.0, 2);
    const arararofdoubleM before = fixture_.model.ParamModel[0];
    const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
    EXPECT_EQ(r.status, RunStatus::Finished);
    EXPECT_EQ(r.resultsRead, 0);
    EXPECT_EQ(fixture_.model.ParamModel[0], before);
    EXPECT_EQ(fixture_.survey.Sources[0].data[0].calcRes, 1.25);
    EXPECT_TRUE(rec_.has("status The engine result was not read: its model does not have the shape of the model sent."));
    expectCommandsBack();
}

TEST_F(EngineRunTest, StopRequestEndsARunningInversion) {
    startWith("hang");
    rec_.onEvents = [this] {
        if (rec_.has("step 5") && !ctx_->stopRequested) StopEngineRun(*engine_, *ctx_);
    };
    const RunResult r = RunCalculation(*engine_, *ctx_, 1, rec_);
    EXPECT_EQ(r.status, RunStatus::Stopped) << r.message;
    EXPECT_FALSE(engine_->IsEngineRunning());
    // The stop came while the engine's last words were of its memory allocation: still a stop.
    ASSERT_FALSE(rec_.events.empty());
    EXPECT_EQ(rec_.events.back().rfind("status Inversion stopped after ", 0), 0u) << rec_.events.back();
    expectCommandsBack();

    // The next calculation starts a new engine and sends it the full input.
    rec_ = Recorder{};
    startWith("forward");
    prepare(1, 0, {2.0, 4.0, 6.0});
    fixture_.survey.EngineNeedsFullInput = 0;
    const RunResult next = RunCalculation(*engine_, *ctx_, 0, rec_);
    EXPECT_EQ(next.status, RunStatus::Finished) << next.message;
    EXPECT_TRUE(ctx_->sent.fullInput);
}

TEST_F(EngineRunTest, FailedStartAndFailedJobWriteGiveTheirReasons) {
    startWith("forward", root_.filePath("no-such-engine"));
    RunResult r = RunCalculation(*engine_, *ctx_, 0, rec_);
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find("could not be started"), std::string::npos) << r.message;
    expectCommandsBack();

    startWith("forward");
    fixture_.mesh.ExtendedMeshNodes.clear();
    rec_ = Recorder{};
    r = RunCalculation(*engine_, *ctx_, 0, rec_);
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find("no mesh"), std::string::npos) << r.message;
    ASSERT_FALSE(rec_.events.empty());
    EXPECT_EQ(rec_.events.back(), "status " + r.message);
    expectCommandsBack();
}

} // namespace
} // namespace qv
