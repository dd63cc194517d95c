// Guards the automatic 2-D line grouping: lines grown from collinear data, short candidates
// dissolved without reusing their numbers, the geometric numbering order and files that already
// carry line numbers.

#include "core/conditioning.h"
#include "core/line_grouping.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qv {
namespace {

using test::at;
using test::FakeSurveyUi;
using test::rawRow;
using test::remoteAt;

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

SurveyState load(ararofdoubleM rows)
{
    SurveyState s;
    s.RawRows = std::move(rows);
    FakeSurveyUi ui;
    processfielddata_1(s, false, true, ui);
    return s;
}

/// Line numbers of the data per y of their A electrode.
std::map<double, std::set<std::int32_t>> linesByY(const SurveyState& s)
{
    std::map<double, std::set<std::int32_t>> r;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) r[s.Electrodes[src.a].y].insert(d.line);
    return r;
}

void append(ararofdoubleM& to, const ararofdoubleM& rows) { to.insert(to.end(), rows.begin(), rows.end()); }

TEST(LineGrouping, SingleProfileBecomesLineOne)
{
    // 11 electrodes, Wenner a = 1..3: 8 + 5 + 2 = 15 data
    const SurveyState s = load(test::wennerRows(11, 1.0, 3));
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_EQ(d.line, 1);
            EXPECT_EQ(d.dirSpread, 0.0);
        }
}

TEST(LineGrouping, TwelveDataAreDissolvedAndTheirNumberIsNotReused)
{
    // 10 electrodes give 7 + 4 + 1 = 12 data: dissolved. Each of the 12 data starts a candidate
    // in turn and every candidate is dissolved again, so the profile at y = 5 is the 13th line
    // started and keeps the number 13.
    ararofdoubleM rows = test::wennerRows(10, 1.0, 3, 0.0);
    append(rows, test::wennerRows(11, 1.0, 3, 5.0));
    const SurveyState s = load(rows);
    const auto lines = linesByY(s);
    EXPECT_EQ(lines.at(0.0), (std::set<std::int32_t>{NoLine}));
    EXPECT_EQ(lines.at(5.0), (std::set<std::int32_t>{13}));
}

TEST(LineGrouping, ParallelProfilesAreNumberedByMeanYAndProfilesAlongYFollow)
{
    ararofdoubleM rows = test::wennerRowsAlongY(11, 1.0, 3, 100.0); // started first
    append(rows, test::wennerRows(11, 1.0, 3, 20.0));
    append(rows, test::wennerRows(11, 1.0, 3, 10.0));
    const SurveyState s = load(rows);
    // profile of each datum: its y for the lines along x, -100 for the line along y at x = 100
    std::map<std::int32_t, std::set<double>> profiles;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            const elec& a = s.Electrodes[src.a];
            profiles[d.line].insert(a.x == 100.0 ? -100.0 : a.y);
        }
    EXPECT_EQ(profiles, (std::map<std::int32_t, std::set<double>>{{1, {10.0}}, {2, {20.0}}, {3, {-100.0}}}));
}

TEST(LineGrouping, GivenLineNumbersAreKept)
{
    ararofdoubleM rows = test::wennerRows(11, 1.0, 3);
    rows[4][rawcol::Line] = 7.0;
    const SurveyState s = load(rows);
    int numbered = 0;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_TRUE(d.line == NoLine || d.line == 7);
            numbered += d.line == 7;
            EXPECT_EQ(d.dirSpread, 0.0); // not computed
        }
    EXPECT_EQ(numbered, 1);
}

TEST(LineGrouping, RemoteElectrodesTakeNoPartInDirections)
{
    // pole-dipole data along x with a remote B far off the line in y: the line is still found
    ararofdoubleM rows;
    for (int i = 0; i < 14; ++i) rows.push_back(rawRow(at(i), remoteAt(500, 900), at(i + 1), at(i + 2), 1.0));
    const SurveyState s = load(rows);
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) EXPECT_EQ(d.line, 1);
}

TEST(LineGrouping, DirectionSpreadOfCrossedArray)
{
    // A, B along x and M, N along y: the pairs disagree in direction
    SurveyState s;
    s.Electrodes.resize(4);
    s.Electrodes[0].x = -1.0;
    s.Electrodes[1].x = 1.0;
    s.Electrodes[2].y = 2.0;
    s.Electrodes[3].y = 4.0;
    for (elec& e : s.Electrodes) e.remote = RemoteOrdinary;
    source src;
    src.a = 0;
    src.b = 1;
    datrec d;
    d.m = 2;
    d.n = 3;
    d.line = NoLine;
    src.data = {d};
    s.Sources = {src};
    GroupDataIntoLines(s);
    // six pairs: AB (1,0), MN (0,1), and AM, AN, BM, BN at (1/sqrt5, 2/sqrt5), (1/sqrt17, 4/sqrt17) twice each
    const double c5 = 1 / std::sqrt(5.0), s5 = 2 / std::sqrt(5.0), c17 = 1 / std::sqrt(17.0), s17 = 4 / std::sqrt(17.0);
    const double dx[6] = {1, 0, c5, c17, c5, c17}, dy[6] = {0, 1, s5, s17, s5, s17};
    double mx = 0, my = 0;
    for (int i = 0; i < 6; ++i) {
        mx += dx[i] / 6;
        my += dy[i] / 6;
    }
    double sx = 0, sy = 0;
    for (int i = 0; i < 6; ++i) {
        sx += std::fabs(mx - dx[i]) / 6;
        sy += std::fabs(my - dy[i]) / 6;
    }
    EXPECT_NEAR(s.Sources[0].data[0].dirSpread, std::hypot(sx, sy), 1e-15);
    EXPECT_EQ(s.Sources[0].data[0].line, NoLine);
}

} // namespace
} // namespace qv
