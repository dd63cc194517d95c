// Guards the result file the main program reads value by value (order, joint pairs, model arrays,
// counts as doubles), its hand-over by rename, and the finishing of forward data.
#include "engine/frame/result_file.h"

#include "common/atomic_file.h"
#include "common/result_file.h"
#include "engine/frame/forward_finish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qv::engine {
namespace {

std::vector<double> asDoubles(const std::vector<std::uint8_t>& bytes) {
    std::vector<double> v(bytes.size() / 8);
    std::memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
}

datrec datum(double response, double chargeability) {
    datrec d;
    d.Response = response;
    d.Chargeability = chargeability;
    return d;
}

// Two sources, three data; the second source without data in between does not show.
EngineState threeData() {
    EngineState s;
    Source a, empty, b;
    a.Data = {datum(1.5, 10.0), datum(-2.25, 20.0)};
    b.Data = {datum(0.003, 30.0)};
    s.EngineSources = {a, empty, b};
    return s;
}

TEST(ResultFile, ForwardResistivityJobWithThreeData) {
    EngineState s = threeData();
    s.JobMode = 0;
    s.DataKind = 0;
    s.JointRun = false;
    EXPECT_EQ(asDoubles(EncodeResponse(s)), (std::vector<double>{0, 0, 0, 1.5, -2.25, 0.003}));
}

TEST(ResultFile, ForwardChargeabilityJobGivesPercentages) {
    EngineState s = threeData();
    s.JobMode = 0;
    s.DataKind = 1;
    s.JointRun = false;
    EXPECT_EQ(asDoubles(EncodeResponse(s)), (std::vector<double>{0, 1, 0, 10, 20, 30}));
}

TEST(ResultFile, JointInversionGivesPairsAndBothModels) {
    EngineState s = threeData();
    s.JobMode = 1;
    s.DataKind = 0;
    s.JointRun = true;
    // A 2 x 1 x (2, 0) resistivity model with an empty row, a 1 x 1 x 1 chargeability model.
    s.EngineModels[0] = {{{100, 200}}, {{}}};
    s.EngineModels[1] = {{{7}}};
    const std::vector<double> expected{
        1, 0, 1,                                  // mode, kind, joint
        1.5, 10, -2.25, 20, 0.003, 30,            // (Response, Chargeability) per datum
        2, 1, 2, 100, 200, 1, 0,                  // resistivity model: 2 planes; 1 row (2 values); 1 row (0)
        1, 1, 1, 7,                               // chargeability model
    };
    EXPECT_EQ(asDoubles(EncodeResponse(s)), expected);

    s.DataKind = 1; // chargeability first, then resistivity
    const std::vector<double> swapped{1, 1, 1, 10, 1.5, 20, -2.25, 30, 0.003, 1, 1, 1, 7, 2, 1, 2, 100, 200, 1, 0};
    EXPECT_EQ(asDoubles(EncodeResponse(s)), swapped);

    s.JointRun = false;
    EXPECT_EQ(asDoubles(EncodeResponse(s)), (std::vector<double>{1, 1, 0, 10, 20, 30, 1, 1, 1, 7}));
}

// The main program's reader takes what the engine writes, and refuses it for any other job.
TEST(ResultFile, MainProgramReaderTakesTheEnginesResult) {
    EngineState s = threeData();
    s.JobMode = 1;
    s.DataKind = 1;
    s.JointRun = true;
    s.EngineModels[0] = {{{100, 200}}, {{300, 400}}};
    s.EngineModels[1] = {{{7, 8}}, {{9, 10}}};
    const std::vector<std::uint8_t> bytes = EncodeResponse(s);
    const ResultExpectation expected{{1, 1, true}, 3, {2, 1, 2}};
    JobResult read;
    ASSERT_EQ(decodeResult(bytes, expected, read), "");
    EXPECT_EQ(read.values, (std::vector<double>{10, 1.5, 20, -2.25, 30, 0.003}));
    EXPECT_EQ(read.model, s.EngineModels[1]);
    EXPECT_EQ(read.otherModel, s.EngineModels[0]);

    struct Case {
        ResultExpectation expected;
        std::string why;
    };
    const Case refusals[] = {
        {{{1, 0, true}, 3, {2, 1, 2}}, "it answers another job (mode 1, data kind 1, joint)"},
        {{{1, 1, true}, 100, {2, 1, 2}}, "it holds fewer values than the job sent data"},
        {{{1, 1, true}, 3, {2, 2, 1}}, "its model does not have the shape of the model sent"},
    };
    for (const Case& c : refusals) EXPECT_EQ(decodeResult(bytes, c.expected, read), c.why);
    s.JointRun = false;
    EXPECT_EQ(decodeResult(EncodeResponse(s), {{1, 1, false}, 3, {2, 1, 1}}, read),
              "its model does not have the shape of the model sent");
    std::vector<std::uint8_t> longer = bytes;
    longer.resize(bytes.size() + 8, 0);
    EXPECT_EQ(decodeResult(longer, expected, read), "it holds more than the job asked for");
    std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - 8);
    EXPECT_EQ(decodeResult(shorter, expected, read).rfind("it is damaged (", 0), 0u);
}

class ResultHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qv_result_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        state_ = threeData();
        state_.EngineFolder = folder_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::vector<std::uint8_t> read(const char* name) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(readWholeFile((folder_ / name).string(), bytes));
        return bytes;
    }

    std::filesystem::path folder_;
    EngineState state_;
};

TEST_F(ResultHandOver, ForwardResultIsRenamedWhole) {
    HandOverForwardResult(state_);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "resp64.bi1"));
    EXPECT_EQ(read("resp64.bin"), EncodeResponse(state_));
}

TEST_F(ResultHandOver, FailedRenameIsReported) {
    // A folder in the way of the result cannot be replaced by a file.
    std::filesystem::create_directories(folder_ / "resp64.bin" / "inside");
    ::testing::internal::CaptureStderr();
    HandOverForwardResult(state_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot rename"), std::string::npos) << err;
    EXPECT_EQ(read("resp64.bi1"), EncodeResponse(state_));
}

// A result the main program never takes is replaced once the wait is over; the message names the
// iteration whose model the new result holds.
TEST_F(ResultHandOver, IterationResultReplacesAnUnreadOneAfterTheWait) {
    state_.JobMode = 1;
    state_.EngineModels[0] = {{{1}}};
    state_.UnreadResultWaitMs = 0;
    ASSERT_TRUE(writeFileAtomically((folder_ / "resp64.bin").string(), {1, 2, 3}));
    ::testing::internal::CaptureStdout();
    HandOverIterationResult(state_, 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[[mdupdate] 4\r\n");
    EXPECT_EQ(read("resp64.bin"), EncodeResponse(state_));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "resp64.bi1"));
}

// Guards against an iteration's result replacing the one before it while the main program is still
// busy: the new one is handed over only once the program has taken the old one.
TEST_F(ResultHandOver, IterationResultWaitsUntilTheUnreadOneIsTaken) {
    state_.JobMode = 1;
    state_.EngineModels[0] = {{{1}}};
    const std::vector<std::uint8_t> earlier{1, 2, 3};
    ASSERT_TRUE(writeFileAtomically((folder_ / "resp64.bin").string(), earlier));
    std::vector<std::uint8_t> taken;
    std::thread program([&] {
        // The program takes the earlier result when it sees the new one being written.
        while (!std::filesystem::exists(folder_ / "resp64.bi1")) std::this_thread::yield();
        const std::string own = (folder_ / "resp64.own").string();
        ASSERT_EQ(std::rename((folder_ / "resp64.bin").c_str(), own.c_str()), 0);
        EXPECT_TRUE(readWholeFile(own, taken));
    });
    ::testing::internal::CaptureStdout();
    HandOverIterationResult(state_, 2);
    program.join();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[[mdupdate] 2\r\n");
    EXPECT_EQ(taken, earlier);
    EXPECT_EQ(read("resp64.bin"), EncodeResponse(state_));
}

TEST(ForwardFinish, CombinesContributionsByElectrodeAndKind) {
    struct Case {
        std::int32_t a, b, kind;
        double contributionA, contributionB, geometricFactor, sentResponse;
        double response, apparent, ipResponse, chargeability;
    };
    const Case cases[] = {
        // resistivity: both electrodes; |k| small or zero takes 0.01; negative k counts by size
        {0, 1, 0, 0.5, 0.25, 10.0, 9.0, 0.75, 7.5, 0, 0},
        {0, 1, 0, 0.5, -0.75, -4.0, 9.0, -0.25, 1.0, 0, 0},
        {0, 1, 0, 2.0, 1.0, 0.0, 9.0, 3.0, 0.03, 0, 0},
        {0, 1, 0, 2.0, 1.0, 0.005, 9.0, 3.0, 0.03, 0, 0},
        // a pole source takes its A contribution only; a source without electrodes gives 0
        {0, -1, 0, 2.0, 100.0, 1.0, 9.0, 2.0, 2.0, 0, 0},
        {-1, -1, 0, 2.0, 100.0, 1.0, 9.0, 0.0, 0.0, 0, 0},
        // chargeability against the response the job sent
        {0, 1, 1, 0.6, 0.4, 1.0, 0.9, 0.9, 0, 1.0, 10.0},
        {0, 1, 1, 0.5, -0.5, 1.0, 0.9, 0.9, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EngineState s;
        s.DataKind = c.kind;
        Source src;
        src.A = c.a;
        src.B = c.b;
        datrec d;
        d.ContributionA = c.contributionA;
        d.ContributionB = c.contributionB;
        d.GeometricFactor = c.geometricFactor;
        d.Response = c.sentResponse;
        src.Data = {d};
        s.EngineSources = {src};
        FinishForwardData(s);
        const datrec& out = s.EngineSources[0].Data[0];
        EXPECT_DOUBLE_EQ(out.Response, c.response);
        if (c.kind == 0) {
            EXPECT_DOUBLE_EQ(out.Apparent, c.apparent);
        } else {
            EXPECT_DOUBLE_EQ(out.IpResponse, c.ipResponse);
            EXPECT_NEAR(out.Chargeability, c.chargeability, 1e-12);
        }
    }
}

} // namespace
} // namespace qv::engine
