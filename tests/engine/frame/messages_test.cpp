// Guards the message texts the main program parses: the number form, the progress values of the
// worker tasks, CR LF endings, and whole lines when several threads print at once.
#include "engine/frame/messages.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::engine {
namespace {

TEST(FormatNumber, MatchesTheMessageTable) {
    struct Case { double x; int digits; bool small; const char* text; };
    const Case cases[] = {
        {NoValue, 0, true, "*"},   {5.0, 0, true, "5"},        {-3.0, 0, true, "-3"},
        {12.34, 0, true, "12.3"},  {0.5, 0, true, "0.5"},      {0.05, 0, true, "0.05"},
        {0.0123, 0, true, "0.01"}, {12.34, 1, true, "12.34"},  {0.0, 0, true, "0"},
        {-0.5, 0, true, "-0.5"},   {1234.5678, 0, false, "1235"}, {0.0123, 1, false, "0.0"},
        {100.0, 0, true, "100"},   {-0.0, 0, true, "0"},       {33.333333, 0, true, "33.3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.x, c.digits, c.small), c.text) << c.x;
}

TEST(ProgressLines, ForwardSourceStepsComeFromTheCounter) {
    // Four source positions: direct solver after the factorisation, iterative from 0.
    const char* direct[] = {"68", "76", "84", "92"};
    const char* iterative[] = {"20", "40", "60", "80"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(SourceStepLine(n, 4, false), std::string("[[step] ") + direct[n] + " ");
        EXPECT_EQ(SourceStepLine(n, 4, true), std::string("[[step] ") + iterative[n] + " ");
    }
}

TEST(ProgressLines, StatusTextsKeepTheirSpaces) {
    EXPECT_EQ(GroupProgressLine("Forward modeling ", 1, 2, 1, 4), "[[status]Forward modeling  1/2 40% ");
    EXPECT_EQ(SensitivityProgressLine(2, 3, 50, 200), "[[status]Sensitivity matrix calculation 2/3 25% ");
    EXPECT_EQ(FactorStepLine(1), "[[step] 10.5 ");
    EXPECT_EQ(FactorStepLine(10), "[[step] 60 ");
    EXPECT_EQ(FactorProgressLine("Forward modeling ", 2), "[[status]Forward modeling  24% ");
    EXPECT_EQ(FactorProgressLine("Forward modeling ", 10), "[[status]Forward modeling  100% ");
}

// Standard output goes to a file while the body runs; returns what was written.
template <class Body> std::string captureStdout(Body body) {
    std::fflush(stdout);
    char name[] = "/tmp/qv_messages_XXXXXX";
    const int fd = ::mkstemp(name);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    body();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fd);
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(name);
    return text.str();
}

TEST(PrintLine, LinesEndWithCrLf) {
    const std::string out = captureStdout([] {
        PrintStatus("Data preparation ");
        PrintStep(12.34);
        PrintLine(EndCalculationMessage);
    });
    EXPECT_EQ(out, "[[status]Data preparation \r\n[[step] 12.3 \r\n[[endcalculation]\r\n");
}

TEST(PrintLine, LinesFromManyThreadsStayWhole) {
    constexpr int threads = 8, lines = 400;
    auto lineOf = [](int t) { return "[[status]" + std::string(500, static_cast<char>('a' + t)); };
    const std::string out = captureStdout([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int i = 0; i < lines; ++i) PrintLine(lineOf(t));
            });
        for (auto& th : pool) th.join();
    });
    std::set<std::string> valid;
    for (int t = 0; t < threads; ++t) valid.insert(lineOf(t) + "\r");
    std::istringstream in(out);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ASSERT_TRUE(valid.count(line)) << "mixed line: " << line.substr(0, 40);
        ++count;
    }
    EXPECT_EQ(count, threads * lines);
}

} // namespace
} // namespace qv::engine
