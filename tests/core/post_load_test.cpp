// Guards the whole chain after a load (conditioning, survey lines, plotting positions, geometric
// factors, profiles, start model, IP detection) on small surveys: wrong line indices, array codes,
// positions along lines, separations, pseudo-depths, start values and parameter detection.

#include "core/channels.h"
#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "core/plotting_positions.h"
#include "core/pseudo_depths.h"
#include "core/start_model.h"
#include "core/survey_lines.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::Absent;
using test::at;
using test::FakeSurveyUi;
using test::rawRow;
using test::remoteAt;

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);
constexpr double Pi = std::numbers::pi;

struct Loaded {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    std::array<double, 2> minParam{0.1, 0.0};
    std::array<double, 2> maxParam{10000.0, 20.0};
};

/// The post-load chain in its fixed order, without the mesh set-up (electrodes stay on z = 0).
void runChain(Loaded& l, ararofdoubleM rows, bool observedPresent = true)
{
    l.survey.RawRows = std::move(rows);
    processfielddata_1(l.survey, false, observedPresent, l.ui);
    ASSERT_TRUE(BuildSurveyLines(l.survey, l.mesh, true, l.window, l.ui));
    processfielddata_3(l.survey);
    ComputeGeometricFactors(l.survey, true, l.ui);
    processfielddata_profiles(l.survey);
    InitStartModelFromData(l.survey, l.model, l.minParam, l.maxParam);
    setcprpos(l.survey, 0);
    if (observedPresent) DetectIPData(l.survey, l.model);
    else l.model.ParamPresent = {1, 1};
}

/// Wenner rows with resistances chosen so that every apparent resistivity is `rho`.
ararofdoubleM wennerWithRho(int count, int levels, double rho, double y = 0.0, double line = NoValue)
{
    ararofdoubleM rows = test::wennerRows(count, 1.0, levels, y);
    for (arofdoubleM& r : rows) {
        const double a = r[rawcol::M + rawcol::X] - r[rawcol::A + rawcol::X];
        r[rawcol::Res] = rho / (2 * Pi * a);
        r[rawcol::Line] = line;
    }
    return rows;
}

TEST(PostLoadChain, SingleWennerLine)
{
    Loaded l;
    runChain(l, wennerWithRho(11, 3, 347.0));
    const SurveyState& s = l.survey;
    EXPECT_EQ(l.ui.lineWindowShown, 1);
    EXPECT_EQ(s.LineNumbers[0], (arofintM{0}));
    EXPECT_EQ(s.LineNames[0], (arofstrM{"1"})); // the number the line grouping gave
    ASSERT_EQ(s.Profiles.size(), 1u);
    EXPECT_EQ(s.Profiles[0].not2d, 0);
    for (const elec& e : s.Electrodes) {
        EXPECT_EQ(e.lines, (arofintM{0}));
        ASSERT_EQ(e.linePositions.size(), 1u);
        EXPECT_NEAR(e.linePositions[0], e.x, 1e-9); // the line runs from x = 0 to x = 10
        EXPECT_NEAR(e.linePos, e.x, 1e-9);
        EXPECT_EQ(e.lineIndex, 0);
    }
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            const double xa = s.Electrodes[src.a].x;
            const double a = s.Electrodes[d.m].x - xa;
            EXPECT_EQ(d.line, 0);
            EXPECT_EQ(d.arrayCode, 5);
            EXPECT_NEAR(d.linePos, xa + 1.5 * a, 1e-9);
            EXPECT_NEAR(d.separation, 1.5 * a, 1e-9);
            EXPECT_NEAR(d.refPos, xa + 3 * a, 1e-9);
            EXPECT_NEAR(d.abLength, 3 * a, 1e-9);
            EXPECT_NEAR(d.mnLength, a, 1e-9);
            EXPECT_NEAR(d.plotPos.re, xa + 1.5 * a, 1e-12); // |AB| = 3 |MN| > 2.5 |MN|: MN midpoint
            EXPECT_EQ(d.plotPos.im, 0.0);
            EXPECT_NEAR(d.dipoleProduct, 3 * a * a, 1e-12);
            EXPECT_NEAR(d.g, 2 * Pi * a, 1e-12);
            EXPECT_NEAR(d.obsRoa, 347.0, 1e-9);
            EXPECT_EQ(d.savedRoa, d.obsRoa);
            EXPECT_EQ(d.calcRoa, NoValue);
            EXPECT_TRUE(d.use);
            // pairs of a profile are sorted by the position of their first electrode
            const unicprofdata& p = s.Profiles[0];
            EXPECT_EQ(p.mnPairs.at(d.mnIndex), (intpair{std::max(d.m, d.n), std::min(d.m, d.n)}));
            EXPECT_EQ(p.abPairs.at(d.abIndex), (intpair{std::max(src.a, src.b), std::min(src.a, src.b)}));
            EXPECT_EQ(p.levels.at(d.levelPos), d.level);
        }
    for (std::size_t i = 1; i < s.Profiles[0].mnPairs.size(); ++i)
        EXPECT_LE(s.Electrodes[s.Profiles[0].mnPairs[i - 1].first].x, s.Electrodes[s.Profiles[0].mnPairs[i].first].x);
    // 347 rounds to 300 at one significant digit
    EXPECT_EQ(l.model.StartModelValues[0], (complex{300.0, 300.0}));
    EXPECT_EQ(l.model.ParamRange[0], (complex{30.0, 3000.0}));
    EXPECT_EQ(l.minParam[0], 0.1);
    EXPECT_EQ(l.maxParam[0], 10000.0);
    EXPECT_EQ(l.model.ParamPresent[1], 0);
}

TEST(PostLoadChain, ParallelLinesFromFileNumbers)
{
    Loaded l;
    ararofdoubleM rows = wennerWithRho(8, 2, 100.0, 10.0, 7.0);
    const ararofdoubleM second = wennerWithRho(8, 2, 100.0, 0.0, 3.0);
    rows.insert(rows.end(), second.begin(), second.end());
    runChain(l, rows);
    const SurveyState& s = l.survey;
    EXPECT_EQ(s.LineNames[0], (arofstrM{"3", "7"}));
    EXPECT_EQ(s.LineNumbers[0], (arofintM{0, 1}));
    ASSERT_EQ(s.Profiles.size(), 2u);
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) EXPECT_EQ(d.line, s.Electrodes[src.a].y == 0.0 ? 0 : 1);
    for (const elec& e : s.Electrodes) EXPECT_EQ(e.lines, (arofintM{e.y == 0.0 ? 0 : 1}));
    // setcprpos(0): the electrodes of the second line are not on the current line
    for (const elec& e : s.Electrodes) {
        EXPECT_EQ(e.lineIndex, e.y == 0.0 ? 0 : -1);
        if (e.y != 0.0) EXPECT_EQ(e.linePos, NoValue);
    }
    ASSERT_EQ(s.SurveyLines3D.size(), 2u);
    EXPECT_EQ(s.SurveyLines3D[1].name, "7");
    EXPECT_EQ(s.SurveyLines3D[1].index, 1);
}

TEST(PostLoadChain, GridOfCrossingDataHasAnUnstructuredProfile)
{
    // a 3 x 3 grid of electrodes with diagonal dipole-dipole data: no line numbers, no 2-D lines
    ararofdoubleM rows;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            rows.push_back(rawRow(at(i, j), at(i + 1, j + 1), at(i + 1, j), at(i, j + 1), 1.0));
    rows.push_back(rawRow(at(0, 0), Absent, at(2, 2), Absent, 1.0));
    Loaded l;
    runChain(l, rows);
    const SurveyState& s = l.survey;
    EXPECT_TRUE(s.LineNumbers[0].empty());
    ASSERT_EQ(s.Profiles.size(), 1u); // only the entry of the data without a line
    EXPECT_EQ(s.Profiles[0].not2d, 1);
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_EQ(d.line, NoLine);
            EXPECT_EQ(d.arrayCode, -1);
        }
    for (const elec& e : s.Electrodes) EXPECT_EQ(e.lines, (arofintM{NoLine}));
    // the extra profile's level list is sorted
    EXPECT_TRUE(std::is_sorted(s.Profiles[0].levels.begin(), s.Profiles[0].levels.end()));
    // the pole-pole datum: plan midpoint of A and M, product 1
    const datrec& pp = s.Sources.back().data[0];
    EXPECT_EQ(pp.plotPos, (complex{1.0, 1.0}));
    EXPECT_EQ(pp.dipoleProduct, 1.0);
    // crossing square dipoles: A(0,0) B(1,1) M(1,0) N(0,1) all at distance 1 or sqrt 2 -> G singular
    EXPECT_EQ(s.Sources[0].data[0].g, NoValue);
}

TEST(PostLoadChain, PoleDipoleWithRemoteElectrode)
{
    // pole-dipole forward and reverse with B at a remote place: codes 1 and 2
    ararofdoubleM rows;
    for (int i = 0; i < 14; ++i) rows.push_back(rawRow(at(i), remoteAt(1000, 500), at(i + 1), at(i + 2), 1.0));
    rows.push_back(rawRow(at(5), remoteAt(1000, 500), at(3), at(4), 1.0));
    Loaded l;
    runChain(l, rows);
    const SurveyState& s = l.survey;
    ASSERT_EQ(s.LineNumbers[0].size(), 1u);
    const elec& remote = s.Electrodes.back(); // largest y
    EXPECT_EQ(remote.remote, RemoteInfinite);
    EXPECT_TRUE(remote.lines.empty());
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_EQ(d.line, 0);
            const double pa = s.Electrodes[src.a].x;
            const double pm = std::min(s.Electrodes[d.m].x, s.Electrodes[d.n].x);
            const double pn = std::max(s.Electrodes[d.m].x, s.Electrodes[d.n].x);
            EXPECT_EQ(d.arrayCode, pa >= pm ? 2 : 1);
            EXPECT_NEAR(d.refPos, pa, 1e-9);
            // "(A+M)/2": midpoint of A and the nearer potential electrode
            const double nearer = std::fabs(pa - pm) >= std::fabs(pa - pn) ? pn : pm;
            EXPECT_NEAR(d.linePos, (pa + nearer) / 2, 1e-9);
            EXPECT_NEAR(d.separation, std::fabs(pa - pm) / 2 + std::fabs(pa - pn) / 2, 1e-9);
            EXPECT_EQ(d.abLength, 1.0);
            EXPECT_NEAR(d.mnLength, 1.0, 1e-9);
            // G keeps the remote electrode's stored position
            const double g = 2 * Pi /
                             (1 / std::fabs(pa - s.Electrodes[d.m].x) - 1 / std::fabs(pa - s.Electrodes[d.n].x) -
                              1 / std::hypot(1000 - s.Electrodes[d.m].x, 500) + 1 / std::hypot(1000 - s.Electrodes[d.n].x, 500));
            EXPECT_NEAR(d.g, std::fabs(g), 1e-9 * std::fabs(g));
        }
}

TEST(PostLoadChain, SyntheticSurveyWithoutObservedData)
{
    Loaded l;
    l.survey.SyntheticSurveyLoading = true;
    ararofdoubleM rows = test::wennerRows(11, 1.0, 3);
    for (arofdoubleM& r : rows) r[rawcol::Res] = NoValue;
    runChain(l, rows, false);
    EXPECT_EQ(l.ui.lineWindowShown, 0);
    EXPECT_EQ(l.survey.LineNumbers[0], (arofintM{0}));
    // no apparent resistivities: start model 10, colour range 1..100, limits widened
    EXPECT_EQ(l.model.StartModelValues[0], (complex{10.0, 10.0}));
    EXPECT_EQ(l.model.ParamRange[0], (complex{1.0, 100.0}));
    EXPECT_EQ(l.model.ParamRange[1], (complex{0.0, 20.0}));
    EXPECT_EQ(l.maxParam[0], 10000.0);
    EXPECT_EQ(l.minParam[0], 0.1);
    EXPECT_EQ(l.model.ParamPresent[1], 1);
}

TEST(PostLoadChain, PseudoDepthsOfAWennerLine)
{
    Loaded l;
    runChain(l, wennerWithRho(11, 3, 100.0));
    ZMeshControls controls;
    controls.divNumber = 20;
    findzmesh(l.survey, false, true, controls, l.ui);
    // Wenner: S(z) = 2 K(z, a) - 2 K(z, 2a); its peak found independently by golden-section search
    auto s2 = [](double z, double a) {
        auto k = [](double zz, double r) { return zz / std::pow(r * r + zz * zz, 1.5); };
        const double s = 2 * k(z, a) - 2 * k(z, 2 * a);
        return s * s;
    };
    for (const source& src : l.survey.Sources)
        for (const datrec& d : src.data) {
            const double a = l.survey.Electrodes[d.m].x - l.survey.Electrodes[src.a].x;
            // distances AM = BN = a, AN = BM = 2a: the grid runs from a/4 to 2a/1.2
            double lo = a / 4, hi = 2 * a / 1.2;
            for (int it = 0; it < 200; ++it) {
                const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
                if (s2(m1, a) < s2(m2, a)) lo = m1;
                else hi = m2;
            }
            const double ratio = std::pow(2 / 1.2 / 0.25, 1.0 / 59); // grid step
            EXPECT_GE(d.pseudoDepth, a / 4);
            EXPECT_LE(d.pseudoDepth, 2 * a / 1.2);
            EXPECT_NEAR(d.pseudoDepth / lo, 1.0, ratio - 1);
        }
    // the pseudo-depths reach about 1.5 m: 20 rows of a third of a metre are far too deep, so rows
    // are taken away while 1.2 n is above the 20 rows the fit started with, then the start
    // thickness shrinks
    EXPECT_EQ(controls.divNumber, 16);
    const double t0 = std::stod(controls.startHeight), f = std::stod(controls.increment);
    EXPECT_LT(t0, 0.33);
    EXPECT_GE(f, 1.1);
    EXPECT_LE(f, 1.25);
}

TEST(PostLoadChain, IpDataWithSeveralChannels)
{
    Loaded l;
    l.survey.Channels.resize(3);
    l.survey.Channels[0].kind = ChannelIpWindow;
    l.survey.Channels[1].kind = ChannelIpWindow;
    l.survey.Channels[2].kind = ChannelPhase;
    ararofdoubleM rows = wennerWithRho(11, 3, 100.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        arofdoubleM& r = rows[i];
        r[rawcol::WeightIp] = 0.5;
        r[rawcol::Channel0] = 10.0 + static_cast<double>(i); // window 1
        r[rawcol::Channel0 + 2] = 5.0;                        // window 2
        r[rawcol::Channel0 + 3] = 0.7;                        // its own weight
        r[rawcol::Channel0 + 4] = -20.0;                      // phase
    }
    runChain(l, rows);
    SurveyState& s = l.survey;
    EXPECT_EQ(l.model.ParamPresent[1], 1); // IP only in the channels
    const datrec& d = s.Sources[0].data[0];
    EXPECT_EQ(d.chWeight, (arofdoubleM{0.5, 0.7, 0.5}));
    EXPECT_EQ(d.chUse, (arofboolM{true, true, true}));
    EXPECT_EQ(d.chSaved, d.chObs);

    LoadChannel(s, l.model, 0);
    const double first = s.Sources[0].data[0].obsIp;
    s.Sources[0].data[0].useIp = false; // a datum switched off on window 1
    StoreChannel(s, l.model, 0);
    LoadChannel(s, l.model, 2);
    EXPECT_EQ(s.Sources[0].data[0].obsIp, -20.0);
    EXPECT_TRUE(s.Sources[0].data[0].useIp);
    StoreChannel(s, l.model, 2);
    LoadChannel(s, l.model, 0);
    EXPECT_EQ(s.Sources[0].data[0].obsIp, first);
    EXPECT_FALSE(s.Sources[0].data[0].useIp);
    EXPECT_EQ(s.Sources[0].data[0].weightIp, 0.5);
    LoadChannel(s, l.model, 1);
    EXPECT_EQ(s.Sources[0].data[0].obsIp, 5.0);
    EXPECT_EQ(s.Sources[0].data[0].weightIp, 0.7);
}

} // namespace
} // namespace qv
