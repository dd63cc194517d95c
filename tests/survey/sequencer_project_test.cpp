// Guards the sequencer project ".swz": the layout of the empty design, a design that does not come
// back as saved, a damaged or cut file that crashes, half-loads or changes the design, and
// integers stored as doubles that are not read as their nearest integer.

#include "sequencer_test_support.h"
#include "survey_test_support.h"

#include "core/electrode_spacing.h"
#include "survey/sequencer_project.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace qv {
namespace {

std::vector<double> doublesOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<double> v(bytes.size() / 8);
    std::memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
}

std::vector<std::uint8_t> bytesOf(const std::vector<double>& v) {
    std::vector<std::uint8_t> bytes(v.size() * 8);
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return bytes;
}

void expectSame(const SequencerDesign& x, const SequencerDesign& y) {
    ASSERT_EQ(x.Cables.size(), y.Cables.size());
    EXPECT_EQ(x.activeCable, y.activeCable);
    EXPECT_EQ(x.activeSequence, y.activeSequence);
    for (std::size_t c = 0; c < x.Cables.size(); ++c) {
        const cable &a = x.Cables[c], &b = y.Cables[c];
        EXPECT_EQ(a.spacing, b.spacing);
        EXPECT_EQ(a.electrodeCount, b.electrodeCount);
        ASSERT_EQ(a.electrodes.size(), b.electrodes.size());
        for (std::size_t i = 0; i < a.electrodes.size(); ++i) {
            const cableelectrode &e = a.electrodes[i], &f = b.electrodes[i];
            EXPECT_EQ(std::tie(e.x, e.y, e.z, e.number, e.skp, e.rmt), std::tie(f.x, f.y, f.z, f.number, f.skp, f.rmt));
        }
        ASSERT_EQ(a.sequences.size(), b.sequences.size());
        for (std::size_t s = 0; s < a.sequences.size(); ++s) {
            const sequence &p = a.sequences[s], &q = b.sequences[s];
            EXPECT_EQ(std::tie(p.array, p.subarray, p.unstableCheck, p.addReciprocity, p.minDip, p.maxDip, p.maxK,
                               p.geometry, p.name),
                      std::tie(q.array, q.subarray, q.unstableCheck, q.addReciprocity, q.minDip, q.maxDip, q.maxK,
                               q.geometry, q.name));
            ASSERT_EQ(p.measurements.size(), q.measurements.size());
            for (std::size_t m = 0; m < p.measurements.size(); ++m) {
                const measrec &u = p.measurements[m], &v = q.measurements[m];
                EXPECT_EQ(std::tie(u.a, u.b, u.m, u.n, u.k, u.psdepth, u.skip, u.x, u.y),
                          std::tie(v.a, v.b, v.m, v.n, v.k, v.psdepth, v.skip, v.x, v.y));
            }
        }
    }
}

TEST(SequencerProject, EmptyDesignIsFourDoubles) {
    const std::vector<std::uint8_t> bytes = SequenceProjectBytes(SequencerDesign{});
    ASSERT_EQ(bytes.size(), 32u);
    const double expected[4] = {136.0, -1.0, -1.0, 0.0};
    // Little-endian IEEE doubles, whatever the host.
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = 0;
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | bytes[static_cast<std::size_t>(8 * i + b)];
        double v;
        std::memcpy(&v, &bits, 8);
        EXPECT_EQ(v, expected[i]) << "value " << i;
    }
}

TEST(SequencerProject, TwoCablesRoundTripThroughAFile) {
    const SequencerDesign saved = test::twoCableDesign();
    test::TempFolder folder;
    const std::string path = folder.file("site.swz");
    std::string error;
    ASSERT_TRUE(SaveSequenceProject(path, saved, error)) << error;
    SequencerDesign loaded;
    ASSERT_TRUE(LoadSequenceProject(path, loaded, error)) << error;
    expectSame(saved, loaded);
    EXPECT_TRUE(loaded.Cables[0].sequences[0].measurements[1].skip) << "skipped measurements are kept";
}

TEST(SequencerProject, LayoutAndNearestIntegers) {
    // One cable, one electrode, one sequence with one measurement, written by hand: integers stored
    // slightly off their value read as the nearest integer.
    const std::vector<double> file = {136.0, 0.0, 0.0, 1.0,
                                      2.5, 0.9999999, 1.0,                    // spacing, count, electrodes
                                      3.0, 4.0, -1.0, 7.0000001, 1.0, 0.0,    // x y z number skp rmt
                                      1.0,                                    // sequences
                                      1.0, -1.0, 0.0, 1.0, 0.5, 150.0, 800.0, 1.0,
                                      2.0, 112.0, 100.0,                      // "pd"
                                      1.0, 0.0, -1.0, 0.0, 0.0, 1.0, 2.25, 3.0, 4.0, 62.8};
    SequencerDesign d;
    std::string error;
    // The measurement uses electrode 0 for both A and M: allowed by the format, it only needs
    // indices inside the cable.
    ASSERT_TRUE(ReadSequenceProjectBytes(bytesOf(file), d, error)) << error;
    ASSERT_EQ(d.Cables.size(), 1u);
    const cable& c = d.Cables[0];
    EXPECT_EQ(c.spacing, 2.5);
    EXPECT_EQ(c.electrodeCount, 1);
    EXPECT_EQ(c.electrodes[0].number, 7);
    EXPECT_EQ(c.electrodes[0].z, -1.0);
    EXPECT_TRUE(c.electrodes[0].skp);
    EXPECT_FALSE(c.electrodes[0].rmt);
    const sequence& s = c.sequences[0];
    EXPECT_EQ(s.array, 1);
    EXPECT_EQ(s.subarray, -1);
    EXPECT_FALSE(s.unstableCheck);
    EXPECT_TRUE(s.addReciprocity);
    EXPECT_EQ(s.maxK, 800.0);
    EXPECT_EQ(s.geometry, 1);
    EXPECT_EQ(s.name, "pd");
    ASSERT_EQ(s.measurements.size(), 1u);
    EXPECT_TRUE(s.measurements[0].skip);
    EXPECT_EQ(s.measurements[0].psdepth, 2.25);
    EXPECT_EQ(s.measurements[0].k, 62.8);
    // What this reader writes back is the same stream with the integers exact.
    std::vector<double> exact = file;
    exact[5] = 1.0;
    exact[10] = 7.0;
    EXPECT_EQ(doublesOf(SequenceProjectBytes(d)), exact);
}

TEST(SequencerProject, RefusesWhatIsNotAProjectOrIsInconsistent) {
    const std::vector<double> good = doublesOf(SequenceProjectBytes(test::twoCableDesign()));
    // Positions in the stream of the two-cable design.
    constexpr std::size_t ActiveCable = 1, ActiveSequence = 2, Spacing = 4, Count = 5, FirstA = 51;
    const struct {
        const char* what;
        std::size_t at;
        double value;
    } cases[] = {
        {"marker below 136", 0, 135.0},
        {"marker above 1000", 0, 1000.5},
        {"active cable past the list", ActiveCable, 2.0},
        {"active sequence past the list", ActiveSequence, 2.0},
        {"spacing 0", Spacing, 0.0},
        {"electrode count differs", Count, 5.0},
        {"electrode index past the cable", FirstA, 4.0},
        {"not a number", Spacing, std::nan("")},
    };
    ASSERT_EQ(good[FirstA - 1], 3.0) << "the first sequence's measurement count: the layout moved";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> bad = good;
        bad[c.at] = c.value;
        SequencerDesign d = test::twoCableDesign();
        d.activeSequence = 0;
        std::string error;
        EXPECT_FALSE(ReadSequenceProjectBytes(bytesOf(bad), d, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(d.activeSequence, 0) << "the design is as it was";
    }
    std::vector<double> newest = good;
    newest[0] = 1000.0;
    SequencerDesign d;
    std::string error;
    EXPECT_TRUE(ReadSequenceProjectBytes(bytesOf(newest), d, error)) << error;
}

TEST(SequencerProject, EveryCutPrefixIsRefused) {
    const std::vector<std::uint8_t> whole = SequenceProjectBytes(test::twoCableDesign());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        SequencerDesign d = test::twoCableDesign();
        d.Cables.pop_back();
        std::string error;
        ASSERT_FALSE(ReadSequenceProjectBytes(cut, d, error)) << "cut at " << size;
        EXPECT_EQ(d.Cables.size(), 1u);
    }
}

TEST(SequencerProject, DamagedCopiesAreRefusedWithAMessageOrReadWhole) {
    const std::vector<std::uint8_t> whole = SequenceProjectBytes(test::twoCableDesign());
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> at(0, whole.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    const double values[] = {-1.0, 0.0, 1e300, -1e300, 4e9, 0.5, std::nan(""), 1e18};
    std::uniform_int_distribution<std::size_t> value(0, std::size(values) - 1);
    test::TempFolder folder;
    int refused = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<std::uint8_t> bytes = whole;
        switch (kind(random)) {
        case 0: // flipped bytes
            for (int i = 0; i < 3; ++i) bytes[at(random)] = static_cast<std::uint8_t>(byte(random));
            break;
        case 1: { // one value replaced
            const std::size_t d = at(random) / 8 * 8;
            std::memcpy(bytes.data() + d, &values[value(random)], 8);
            break;
        }
        case 2: // cut anywhere
            bytes.resize(at(random));
            break;
        default: // a stretch repeated
            const std::size_t from = at(random), to = std::min(whole.size(), from + 64);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(from), whole.begin() + static_cast<std::ptrdiff_t>(from),
                         whole.begin() + static_cast<std::ptrdiff_t>(to));
            break;
        }
        SequencerDesign d;
        std::string error;
        // Every hundredth copy goes through a file, as the window loads it.
        bool loaded = false;
        if (trial % 100 == 0) {
            const std::string path = folder.file("damaged.swz");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            loaded = LoadSequenceProject(path, d, error);
            if (!loaded) {
                EXPECT_NE(error.find("damaged.swz"), std::string::npos) << error;
            }
        } else {
            loaded = ReadSequenceProjectBytes(bytes, d, error);
        }
        if (loaded) {
            // Read whole: every index it holds lies inside its table.
            for (const cable& c : d.Cables)
                for (const sequence& s : c.sequences)
                    for (const measrec& m : s.measurements)
                        for (int e : {m.a, m.b, m.m, m.n}) EXPECT_LT(e, static_cast<int>(c.electrodes.size()));
            continue;
        }
        ++refused;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(d.Cables.empty()) << "nothing half-loaded";
    }
    EXPECT_GT(refused, 1000);
}

TEST(SequencerProject, MissingFileIsAMessage) {
    test::TempFolder folder;
    SequencerDesign d = test::twoCableDesign();
    std::string error;
    EXPECT_FALSE(LoadSequenceProject(folder.file("none.swz"), d, error));
    EXPECT_NE(error.find("none.swz"), std::string::npos);
    EXPECT_EQ(d.Cables.size(), 2u);
}

// Damaged copies in the style of every reader's mutation test (seeded damage of whole doubles,
// cuts, repeats and foreign bytes) of two designs: refused whole with a reason, or read with every
// index inside its table and no two electrodes of a cable a hair apart.
TEST(SequencerProject, SeededDamageIsRefusedOrReadWhole) {
    SequencerDesign tiny = test::twoCableDesign();
    tiny.Cables[0].electrodes[1].x = tiny.Cables[0].electrodes[0].x + 2e-6; // close, yet apart
    const std::vector<std::vector<std::uint8_t>> seeds{SequenceProjectBytes(test::twoCableDesign()),
                                                       SequenceProjectBytes(tiny)};
    test::Mutator m(62);
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        SequencerDesign d;
        std::string error;
        if (!ReadSequenceProjectBytes(m.damage(seeds[i % seeds.size()], true), d, error)) {
            ++refused;
            ASSERT_FALSE(error.empty()) << i;
            ASSERT_TRUE(d.Cables.empty()) << i;
            continue;
        }
        for (const cable& c : d.Cables) {
            std::vector<std::array<double, 3>> positions;
            for (const cableelectrode& e : c.electrodes) {
                ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << i;
                positions.push_back({e.x, e.y, e.z});
            }
            ASSERT_FALSE(TooClosePoints(positions)) << i;
            for (const sequence& s : c.sequences)
                for (const measrec& r : s.measurements)
                    for (int e : {r.a, r.b, r.m, r.n}) ASSERT_LT(e, static_cast<int>(c.electrodes.size())) << i;
        }
    }
    EXPECT_GT(refused, 500);
}

// Regression: a project whose electrodes lie a denormal distance apart was read, and "Modelling"
// crashed on the survey it made.
TEST(SequencerProject, ElectrodesAHairApartAreRefused) {
    SequencerDesign d = test::twoCableDesign();
    d.Cables[0].electrodes[0].x = 0.0;
    d.Cables[0].electrodes[1].x = 2e-317;
    SequencerDesign back;
    std::string error;
    EXPECT_FALSE(ReadSequenceProjectBytes(SequenceProjectBytes(d), back, error));
    EXPECT_NE(error.find("closer than"), std::string::npos) << error;
}

} // namespace
} // namespace qv
