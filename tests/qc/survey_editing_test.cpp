// Guards the survey editing commands: remote electrodes sent to infinity keep the apparent
// resistivity (checked against the pole-dipole and pole-pole factors written out here), remote
// positions edited through their texts, masked records removed with the electrodes renumbered in
// every list that holds electrode indices, and calculated data taken as measured.
#include "qc/survey_editing.h"

#include "common/no_value.h"
#include "core/geometric_factors.h"
#include "tests/core/survey_fixtures.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

// The factor of a pole source on the surface of a half-space is 2 pi / (1/AM - 1/AN); the expected
// values below are built from it, independently of the code under test.
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Places an electrode by x and y and leaves the other fields at their defaults. Without a third
// argument it carries no remote mark.
elec at(double x, double y = 0.0, std::int32_t remote = RemoteOrdinary) {
    elec e;
    e.x = x;
    e.y = y;
    e.remote = remote;
    return e;
}

// Gives a datum with a resistance only. The apparent resistivity starts as NoValue and is there to
// compare once ComputeGeometricFactors has run; passing NoValue as res makes a masked record.
datrec record(std::int32_t m, std::int32_t n, double res) {
    datrec d;
    d.m = m;
    d.n = n;
    d.obsRes = res;
    d.obsRoa = NoValue;
    d.calcRes = d.calcRoa = d.calcIp = NoValue;
    return d;
}

/// Electrodes 0 (x 0), 1 (x 10), 2 (x 20), 3 (x 30); 4 remote far out at x 1000, 5 remote at y 800.
SurveyState remoteSurvey() {
    SurveyState s;
    s.Electrodes = {at(0), at(10), at(20), at(30), at(1000, 0, RemoteInfinite), at(0, 800, RemoteInfinite)};
    s.Sources.push_back({0, 4, {record(1, 2, 2.0), record(2, 3, 0.5)}}); // B remote: pole-dipole
    s.Sources.push_back({0, 1, {record(5, 2, 3.0)}});                    // M remote: dipole-pole
    s.Sources.push_back({4, 5, {record(1, 2, 4.0)}});                    // A and B remote
    s.Sources.push_back({5, 0, {record(2, 3, 1.0)}});                    // A remote: B becomes A
    test::FakeSurveyUi ui;
    // The factors are computed while the remote electrodes still stand at their finite places, so
    // obsRoa belongs to the full four-electrode layout. That is the value the conversion has to
    // keep.
    ComputeGeometricFactors(s, false, ui);
    return s;
}

TEST(SurveyEditing, RemoteToInfiniteKeepsApparentResistivityAndRescalesResistance) {
    SurveyState s = remoteSurvey();
    // Copies, because RemoteToInfinite changes the records in place.
    const datrec before[] = {s.Sources[0].data[0], s.Sources[0].data[1], s.Sources[1].data[0], s.Sources[2].data[0],
                             s.Sources[3].data[0]};
    test::FakeSurveyUi ui;
    RemoteToInfinite(s, ui);

    // An index of -1 stands for an electrode at infinity.
    EXPECT_EQ(s.Sources[0].b, -1);
    EXPECT_EQ(s.Sources[1].data[0].m, -1);
    EXPECT_EQ(s.Sources[2].a, -1);
    EXPECT_EQ(s.Sources[2].b, -1);
    EXPECT_EQ(s.Sources[3].a, 0) << "a pole source keeps its electrode as A";
    EXPECT_EQ(s.Sources[3].b, -1);
    // Pairs the live record with its copy from before, so one loop can check the different
    // layouts.
    struct Case {
        const datrec& now;
        const datrec& was;
        double g; // the factor of the layout left
    };
    // 1/10 - 1/20 = 0.05 gives a factor of about 125.66, and 1/20 - 1/30 = 1/60 gives about
    // 376.99. The record whose A and B are both remote is left out, since no factor exists for it.
    const Case cases[] = {
        {s.Sources[0].data[0], before[0], TwoPi / (1.0 / 10 - 1.0 / 20)},       // A 0, M 10, N 20
        {s.Sources[0].data[1], before[1], TwoPi / (1.0 / 20 - 1.0 / 30)},       // A 0, M 20, N 30
        {s.Sources[1].data[0], before[2], TwoPi / (1.0 / 10 - 1.0 / 20)},       // A 0, B 10, N 20
        {s.Sources[3].data[0], before[4], TwoPi / (1.0 / 20 - 1.0 / 30)},       // A 0, M 20, N 30
    };
    for (const Case& c : cases) {
        // Only sizes are compared here; the next test checks the sign.
        EXPECT_NEAR(std::fabs(c.now.g), std::fabs(c.g), 1e-9 * std::fabs(c.g));
        EXPECT_NEAR(c.now.obsRoa, c.was.obsRoa, 1e-9 * c.was.obsRoa) << "apparent resistivity kept";
        // The resistance is worked out again from the kept apparent resistivity. For the first
        // record the finite factor is about 125.64, so R = 2 gives 251.28, and dividing by 125.66
        // leaves about 1.9996.
        EXPECT_NEAR(std::fabs(c.now.obsRes), c.was.obsRoa / std::fabs(c.g), 1e-9 * c.was.obsRes);
    }
    // With A and B both gone there is no factor: the record keeps everything.
    EXPECT_EQ(s.Sources[2].data[0].obsRes, before[3].obsRes);
    EXPECT_EQ(s.Sources[2].data[0].obsRoa, before[3].obsRoa);
    EXPECT_EQ(s.Sources[2].data[0].g, before[3].g);
}

TEST(SurveyEditing, RemoteToInfiniteTurnsTheSignOfAReversedPoleSource) {
    SurveyState s;
    // Lets the negative resistance below count as a signed reading.
    s.SignedDataAllowed = true;
    s.Electrodes = {at(0), at(10), at(20), at(0, 800, RemoteInfinite)};
    // A far out, B at 0: the potentials are those of a sink at B, so R < 0 with M nearer.
    s.Sources.push_back({3, 0, {record(1, 2, -2.0)}});
    test::FakeSurveyUi ui;
    ComputeGeometricFactors(s, false, ui);
    // Before the conversion the factor is about -125.66, so R = -2 gives a positive apparent
    // resistivity of about 251.3.
    const double roa = s.Sources[0].data[0].obsRoa;
    RemoteToInfinite(s, ui);
    const datrec& d = s.Sources[0].data[0];
    EXPECT_EQ(s.Sources[0].a, 0);
    const double g = TwoPi / (1.0 / 10 - 1.0 / 20);
    // Compared with its sign, unlike in the test above: once B has become A the factor is
    // positive, and R has to turn from about -2 to about +2 for the apparent resistivity to stay
    // the same.
    EXPECT_NEAR(d.g, g, 1e-9 * g);
    EXPECT_NEAR(d.obsRes, roa / g, 1e-9 * roa / g) << "a source at B alone drives the current the other way";
    EXPECT_NEAR(d.obsRoa, roa, 1e-9 * roa);
}

TEST(SurveyEditing, RemoteToInfiniteSendsACurrentElectrodeFarOutsideTheOthersOrSaysNoneQualifies) {
    // Electrodes at x 0, 10, 20, 30 (a spread of 30 m) and a current electrode that carries no
    // remote mark, at the distance of each case from the nearest of them.
    struct Case {
        const char* name;
        double distance;
        bool alsoReceiver; // the far electrode also serves as N of one datum
        bool farA;         // a second source drives its current between the far electrode and another
        bool sent;
    };
    // Twenty spreads of 30 m make 600 m, so 601 and 599 lie on either side of the limit. The last
    // two cases are far beyond it and are refused because of how the electrode is used.
    const Case cases[] = {{"beyond 20 spreads", 601.0, false, false, true},
                          {"within 20 spreads", 599.0, false, false, false},
                          {"also a potential electrode", 5000.0, true, false, false},
                          {"source with no current electrode left near", 5000.0, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyState s;
        s.Electrodes = {at(0), at(10), at(20), at(30), at(30 + c.distance)};
        s.Sources.push_back({0, 4, {record(1, 2, 2.0), record(2, 3, 0.5)}});
        // Makes electrode 4 the N of a datum as well, so it cannot be dropped as a mere current
        // electrode.
        if (c.alsoReceiver) s.Sources.push_back({0, 1, {record(2, 4, 1.0)}});
        // Adds electrode 5 on the other side and a source from 5 to 4. Sending both away would
        // leave that source without a current electrode, so nothing is sent, not even for source
        // 0.
        if (c.farA) {
            s.Electrodes.push_back(at(-c.distance));
            s.Sources.push_back({5, 4, {record(1, 2, 1.0)}});
        }
        test::FakeSurveyUi ui;
        ComputeGeometricFactors(s, false, ui);
        // A full copy, used both to prove that a refusal changes nothing and as the reference for
        // the kept apparent resistivity.
        const SurveyState before = s;
        const int sent = RemoteToInfinite(s, ui);
        // A refusal has to come with exactly one message and leave the mark, the source, the
        // factor and the resistance as they were.
        if (!c.sent) {
            EXPECT_EQ(sent, 0);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].find("nothing was sent to infinity"), std::string::npos) << ui.messages[0];
            EXPECT_EQ(s.Electrodes[4].remote, RemoteOrdinary);
            EXPECT_EQ(s.Sources[0].b, 4);
            EXPECT_EQ(s.Sources[0].data[0].g, before.Sources[0].data[0].g);
            EXPECT_EQ(s.Sources[0].data[0].obsRes, before.Sources[0].data[0].obsRes);
            continue;
        }
        // The return value counts the electrodes sent; on success the user gets no message.
        EXPECT_EQ(sent, 1);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(s.Electrodes[4].remote, RemoteInfinite);
        EXPECT_EQ(s.Sources[0].b, -1);
        const double g[] = {TwoPi / (1.0 / 10 - 1.0 / 20), TwoPi / (1.0 / 20 - 1.0 / 30)}; // pole-dipole
        for (int k = 0; k < 2; ++k) {
            const datrec& d = s.Sources[0].data[static_cast<std::size_t>(k)];
            const double roa = before.Sources[0].data[static_cast<std::size_t>(k)].obsRoa;
            EXPECT_NEAR(d.g, g[k], 1e-9 * g[k]);
            EXPECT_NEAR(d.obsRoa, roa, 1e-9 * roa) << "apparent resistivity kept";
        }
    }
}

TEST(SurveyEditing, FarElectrodesAreSentToInfinityWithTheirDataUntouched) {
    SurveyState s;
    s.Electrodes = {at(0), at(10), at(20), at(30), at(0, 1000)};
    s.Sources.push_back({0, 4, {record(1, 2, 2.0)}});
    // Unlike RemoteToInfinite, this call reports through the returned text and keeps the
    // resistance as entered, without rescaling it.
    const std::string note = SendFarElectrodesToInfinity(s);
    // Texts number the electrodes from 1, so index 4 appears as electrode 5. Its nearest neighbour
    // is electrode 1 at the origin, 1000 m away, beyond the limit of 20 * 30 = 600 m.
    EXPECT_NE(note.find("Electrode 5 (x 0, y 1000) lies 1000 m away"), std::string::npos) << note;
    EXPECT_NE(note.find("spread of 30 m"), std::string::npos) << note;
    EXPECT_EQ(s.Electrodes[4].remote, RemoteInfinite);
    EXPECT_EQ(s.Sources[0].b, -1);
    EXPECT_EQ(s.Sources[0].data[0].obsRes, 2.0);
    // The electrode is marked as remote by now, so a second call finds no candidate and returns an
    // empty text.
    EXPECT_TRUE(SendFarElectrodesToInfinity(s).empty()) << "nothing left to send";
}

// Coordinates a mesh cannot be built over are refused naming the electrodes, at the edges of the
// bounds; a survey of tens of kilometres at UTM coordinates fits, and remote electrodes do not count.
TEST(SurveyEditing, CoordinatesTooLargeForTheMeshNameTheElectrodes) {
    const double north = 5'500'000.0, east = 450'000.0;
    struct Case {
        const char* name;
        aelc electrodes;
        const char* message; ///< part of the refusal; null: accepted
    };
    // The limit itself is still accepted, and the spread counts, not the distance from the origin:
    // 2e8 passes with a 10 m spread. In the fourth case y runs from -1000000 to 5, which beats
    // 300000 m in x, so y picks the pair and gives the length. 1.7e308 taken twice exceeds the
    // largest double, about 1.8e308. For 1e200 the squares would overflow, yet the diagonal,
    // sqrt(2) * 1e200, still has to come out as a number.
    const Case cases[] = {
        {"a 40 km line at UTM coordinates", {at(east, north), at(east + 40'000.0, north), at(east, north + 20.0)}, nullptr},
        {"a spread of 1000 km", {at(0), at(MaxElectrodeSpread)}, nullptr},
        {"a spread past 1000 km", {at(0), at(5.0), at(MaxElectrodeSpread + 1.0)},
         "electrodes 1 (x 0, y 0, depth 0) and 3 (x 1000001, y 0, depth 0) lie 1000001 m apart"},
        {"the widest axis names the pair", {at(0, 0), at(300'000.0, -1'000'000.0), at(10, 5)},
         "electrodes 2 (x 300000, y -1000000, depth 0) and 3 (x 10, y 5, depth 0) lie 1000005 m apart"},
        {"far from the origin, close together", {at(2e8), at(2e8 + 10.0)}, nullptr},
        // Their distance, and the spread, are too large for a number: it said "INF m".
        {"at the two ends of the range", {at(0), at(-1.7e308), at(1.7e308)},
         "electrodes 2 (x -1.7E0308, y 0, depth 0) and 3 (x 1.7E0308, y 0, depth 0) lie too far apart for a number, "
         "and the electrodes spread too far for a number, more than the 1000 km a mesh spans"},
        {"a spread too large for squares", {at(0, 0), at(1e200, 1e200)},
         "lie 1E0200 m apart, and the electrodes spread over 1.41421356237E0200 m"},
        {"a remote electrode far out", {at(0), at(10), at(1e12, 0, RemoteInfinite)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyState s;
        s.Electrodes = c.electrodes;
        const std::string why = CoordinatesTooLargeForMesh(s);
        // An empty text means that the coordinates are accepted.
        if (!c.message) {
            EXPECT_EQ(why, "");
            continue;
        }
        // rfind with position 0 can match only at the start, so this checks that the refusal
        // begins with the fixed wording.
        EXPECT_EQ(why.rfind("the coordinates are too large for the mesh: ", 0), 0u) << why;
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}

TEST(SurveyEditing, RemoteToInfiniteLeavesMaskedRecordsMasked) {
    SurveyState s = remoteSurvey();
    datrec& masked = s.Sources[0].data[1];
    // The datum is masked only after the factors were computed, so it has an apparent resistivity
    // but no resistance.
    const double roa = masked.obsRoa;
    masked.obsRes = NoValue;
    test::FakeSurveyUi ui;
    RemoteToInfinite(s, ui);
    // The conversion normally derives obsRes from obsRoa. Doing so here would bring a masked
    // record back into use.
    EXPECT_EQ(s.Sources[0].data[1].obsRes, NoValue);
    EXPECT_EQ(s.Sources[0].data[1].obsRoa, roa);
}

TEST(SurveyEditing, MakeAllFinite) {
    SurveyState s = remoteSurvey();
    // A different kind of remote mark, to show that the reset is not limited to RemoteInfinite.
    s.Electrodes[1].remote = RemoteMeshMNOnly;
    MakeAllFinite(s);
    for (const elec& e : s.Electrodes) EXPECT_EQ(e.remote, RemoteOrdinary);
}

TEST(SurveyEditing, EditedRemotePositionMovesEveryRemoteElectrodeThere) {
    SurveyState s;
    // Electrodes 1 and 3 share one remote position, 4 stands there without a mark, and 5 is remote
    // elsewhere. That gives two listed positions, with two electrodes behind the first.
    s.Electrodes = {at(0), at(-500.25, 3, RemoteInfinite), at(10), at(-500.25, 3, RemoteInfinite),
                    at(-500.25, 3), at(900, 1, RemoteInfinite)};
    // A position is a complex number with x as the real and y as the imaginary part; the list
    // keeps the order of first appearance.
    const std::vector<complex> listed = RemoteElectrodePositions(s);
    ASSERT_EQ(listed, (std::vector<complex>{{-500.25, 3}, {900, 1}})) << "one row per position, in order";
    std::vector<std::array<std::string, 2>> shown;
    for (complex p : listed) shown.push_back(RemotePositionTexts(p));
    EXPECT_EQ(shown[0][0], "-500.25");
    EXPECT_EQ(shown[0][1], "3");

    std::vector<std::array<std::string, 2>> edited = shown;
    // The comma has to be read as a decimal sign.
    edited[0][0] = "-480,5";
    std::vector<complex> moved;
    // An empty return value means success; moved then holds one position per listed row, edited or
    // not.
    ASSERT_EQ(ReadRemotePositions(listed, shown, edited, moved), "");
    EXPECT_EQ(moved, (std::vector<complex>{{-480.5, 3}, {900, 1}}));
    // Counts electrodes, not rows: 1 and 3 move, while 5 belongs to a row that did not change.
    EXPECT_EQ(MoveRemoteElectrodes(s, listed, moved), 2);
    EXPECT_EQ(s.Electrodes[1].x, -480.5);
    EXPECT_EQ(s.Electrodes[3].x, -480.5);
    EXPECT_EQ(s.Electrodes[4].x, -500.25) << "an ordinary electrode at the same place stays";
    EXPECT_EQ(s.Electrodes[5].x, 900.0);
}

TEST(SurveyEditing, UneditedRemoteTextsKeepTheExactPosition) {
    // More digits than the texts show, so parsing them back would shift the position slightly.
    const std::vector<complex> listed{{123.456789, -0.0123456}};
    const std::vector<std::array<std::string, 2>> shown{RemotePositionTexts(listed[0])};
    std::vector<complex> moved;
    // The same texts are passed as shown and as edited. A cell that was not touched has to take
    // its number from listed rather than from its text.
    ASSERT_EQ(ReadRemotePositions(listed, shown, shown, moved), "");
    EXPECT_EQ(moved, listed) << "the shown texts are rounded; reading them back must not move anything";
}

TEST(SurveyEditing, UnreadableRemoteTextIsRefused) {
    const std::vector<complex> listed{{1, 2}, {3, 4}};
    const std::vector<std::array<std::string, 2>> shown{RemotePositionTexts(listed[0]), RemotePositionTexts(listed[1])};
    // Row and column count from 0 here, while the error text names rows from 1. An empty cell is
    // refused like a malformed number.
    const struct {
        int row, col;
        const char* text;
    } cases[] = {{0, 0, "abc"}, {1, 1, ""}, {1, 0, "1..2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto edited = shown;
        edited[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = c.text;
        // A marker value: after a refusal it must still be there, which proves that no partly read
        // list was handed out.
        std::vector<complex> moved{{7, 7}};
        const std::string error = ReadRemotePositions(listed, shown, edited, moved);
        EXPECT_NE(error.find("Row " + std::to_string(c.row + 1)), std::string::npos) << error;
        EXPECT_EQ(moved, (std::vector<complex>{{7, 7}})) << "nothing read";
    }
}

TEST(SurveyEditing, DamagedRemoteTextsAreReadOrRefusedWhole) {
    // Remote positions as instruments give them: far out on the line and a UTM-sized corner.
    const std::vector<complex> listed{{-500.25, 3}, {9999999, 0}, {512345.67, 6201234.5}};
    std::vector<std::array<std::string, 2>> shown;
    for (complex p : listed) shown.push_back(RemotePositionTexts(p));
    // Each seed gives its own repeatable damage, and the trace names the seed, so a failing case
    // can be run again alone.
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        test::Mutator mutator(seed);
        auto edited = shown;
        // Damages both cells of every row as raw bytes, so the texts may end up holding characters
        // that no number contains.
        for (auto& row : edited)
            for (std::string& cell : row) {
                const std::vector<std::uint8_t> bytes(cell.begin(), cell.end());
                const std::vector<std::uint8_t> damaged = mutator.damage(bytes, false);
                cell.assign(damaged.begin(), damaged.end());
            }
        std::vector<complex> moved{{7, 7}};
        const std::string error = ReadRemotePositions(listed, shown, edited, moved);
        // Refusal is allowed, but a single bad cell has to hold back the whole list.
        if (!error.empty()) {
            EXPECT_EQ(moved, (std::vector<complex>{{7, 7}}));
            continue;
        }
        ASSERT_EQ(moved.size(), listed.size());
        // A text that was accepted must not yield an infinity or NaN, nor an x equal to the
        // NoValue marker, which would read as a missing position.
        for (const complex& p : moved) EXPECT_TRUE(std::isfinite(p.re) && std::isfinite(p.im) && !isNoValue(p.re));
    }
}

/// Six electrodes; records with masked resistances; a survey line and mesh electrodes that
/// refer to the electrodes.
struct MaskedFixture {
    SurveyState s;
    MeshState mesh;
    // Source 0 keeps one of its three records, source 1 has nothing but a masked one, and source 2
    // keeps its single record. Electrode 5 occurs only in masked records; electrode 4 does too,
    // but source 2 also needs it as N.
    MaskedFixture() {
        for (int i = 0; i < 6; ++i) s.Electrodes.push_back(at(i * 10.0));
        s.LineNumbers[0] = {0};
        s.Sources.push_back({0, 1, {record(2, 3, 1.0), record(3, 4, NoValue), record(4, 5, NoValue)}});
        s.Sources.push_back({5, 4, {record(3, 2, NoValue)}});
        s.Sources.push_back({1, 2, {record(3, 4, 2.0)}});
        tlines3d line;
        // The two lists run in parallel: each distance belongs to the point index at the same
        // place.
        line.pointIndices = {0, 1, 2, 3, 4, 5};
        line.distances = {0, 10, 20, 30, 40, 50};
        s.SurveyLines3D = {line};
        // The order 5, 4, 0 differs from the electrode order, so a mesh entry can be matched only
        // through its electrodeIndex.
        for (int i : {5, 4, 0}) {
            datump d;
            d.electrodeIndex = i;
            mesh.MeshElectrodes.push_back(d);
        }
        for (source& src : s.Sources)
            for (datrec& d : src.data) d.line = 0;
    }
};

TEST(SurveyEditing, RemoveMaskedRecordsRenumbersTheElectrodes) {
    MaskedFixture f;
    const MaskedRemoval r = RemoveMaskedRecords(f.s, f.mesh, 0);
    // Two records go from source 0 and one from source 1, which is then empty and is removed as
    // well.
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.sources, 1);
    EXPECT_EQ(r.electrodes, 1) << "electrode 5 is no longer used";
    ASSERT_EQ(f.s.Electrodes.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.s.Electrodes[i].x, i * 10.0) << "the others keep their order";
    ASSERT_EQ(f.s.Sources.size(), 2u);
    EXPECT_EQ(f.s.Sources[0].a, 0);
    EXPECT_EQ(f.s.Sources[0].data.size(), 1u);
    // This is the former source 2, moved up into the place of the removed one.
    EXPECT_EQ(f.s.Sources[1].a, 1);
    EXPECT_EQ(f.s.Sources[1].data[0].m, 3);
    EXPECT_EQ(f.s.Sources[1].data[0].n, 4);
    EXPECT_EQ(f.s.SurveyLines3D[0].pointIndices, (arofintM{0, 1, 2, 3, 4}));
    // The distance of the dropped point has to go along with its index, or the lists would no
    // longer match.
    EXPECT_EQ(f.s.SurveyLines3D[0].distances, (arofdoubleM{0, 10, 20, 30, 40}));
    ASSERT_EQ(f.mesh.MeshElectrodes.size(), 3u);
    // The entry itself stays, so the positions in MeshElectrodes do not shift; only its link to an
    // electrode is cut.
    EXPECT_EQ(f.mesh.MeshElectrodes[0].electrodeIndex, -1) << "removed electrode";
    EXPECT_EQ(f.mesh.MeshElectrodes[1].electrodeIndex, 4);
    EXPECT_EQ(f.mesh.MeshElectrodes[2].electrodeIndex, 0);
    // The electrode list has changed, so the removal has to set this flag.
    EXPECT_EQ(f.s.EngineNeedsFullInput, 1);
    ASSERT_EQ(f.s.Profiles.size(), 1u) << "line profiles rebuilt";
    // The rebuilt pairs must use the new numbering, in which 4 is the highest index.
    for (const intpair& p : f.s.Profiles[0].mnPairs) {
        EXPECT_LT(p.first, 5);
        EXPECT_LT(p.second, 5);
    }
}

TEST(SurveyEditing, RemoveMaskedRecordsWithEveryRecordMaskedLeavesAnEmptySurvey) {
    MaskedFixture f;
    // Masks the two records that were still measured, so all 3 + 1 + 1 = 5 have to go, and with
    // them the sources and electrodes.
    for (source& src : f.s.Sources)
        for (datrec& d : src.data) d.obsRes = NoValue;
    const MaskedRemoval r = RemoveMaskedRecords(f.s, f.mesh, 0);
    EXPECT_EQ(r.records, 5);
    EXPECT_EQ(r.sources, 3);
    EXPECT_EQ(r.electrodes, 6);
    EXPECT_TRUE(f.s.Sources.empty());
    EXPECT_TRUE(f.s.Electrodes.empty());
    // The survey line remains as an entry, but without points.
    EXPECT_TRUE(f.s.SurveyLines3D[0].pointIndices.empty());
}

TEST(SurveyEditing, CopyCalcToMeasured) {
    // No geometric factors are computed here: the calculated values are set by hand and have to be
    // copied as they are.
    SurveyState s;
    s.Electrodes = {at(0), at(1), at(2), at(3)};
    // The datum starts out masked, so the copy also has to fill records that had no measured
    // value.
    datrec d = record(2, 3, NoValue);
    d.calcRes = 1.5;
    d.calcRoa = 15.0;
    d.calcIp = 2.5;
    s.Sources.push_back({0, 1, {d}});
    CopyCalcToMeasured(s);
    const datrec& r = s.Sources[0].data[0];
    EXPECT_EQ(r.obsRes, 1.5);
    // The saved values are replaced together with the observed ones, so both hold the same number
    // afterwards.
    EXPECT_EQ(r.savedRes, 1.5);
    EXPECT_EQ(r.obsRoa, 15.0);
    EXPECT_EQ(r.savedRoa, 15.0);
    EXPECT_EQ(r.obsIp, 2.5);
    EXPECT_EQ(r.savedIp, 2.5);
}

} // namespace
} // namespace qv
