// Guards the ABEM protocol and AGI command files against golden files composed by hand and the
// worked examples of their descriptions: receivers grouped under the wrong transmitter or beyond
// the channel count, companions that repeat the previous cable position, command rows that waste
// or overrun channels and potential fields, and geometry lines that miss electrodes.

#include "survey_test_support.h"

#include "survey/abem_protocol.h"
#include "survey/agi_commands.h"

#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace {

using test::expectGolden;
using test::TempFolder;

// Splits at CR LF only: a lone LF stays inside its line, so wrong line ends make the comparisons
// fail. Blank lines inside the text are kept as empty strings, which the section searches rely on,
// while a final CR LF adds no extra line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", start)) {
        out.push_back(text.substr(start, i - start));
        start = i + 2;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

/// The command rows of an AGI file (the lines after the column comment).
std::vector<std::string> commandRows(const std::string& text) {
    const std::vector<std::string> all = lines(text);
    const auto it = std::find(all.begin(), all.end(), ";A,B,P1,P2,P3,P4,P5,P6,P7,P8,P9,channels");
    // A missing column comment gives an empty list, so the caller's comparison fails instead of
    // stepping past the end.
    return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, all.end());
}

TEST(AbemProtocol, RollAlongDipoleDipoleWithOneAndTwoChannels) {
    for (int channels : {1, 2}) {
        // A new folder for each channel count, because both runs write the same two file names and
        // the folder listing must show this run's files only.
        TempFolder folder;
        const SequenceWriteResult r =
            SaveAbemProtocol(folder.file("dd.xml"), test::dipoleDipoleDesign(), ArrayKind::DipoleDipole, channels);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"dd1.xml", "dd2_n.xml"}));
        const std::string c = "dd_abem_c" + std::to_string(channels);
        expectGolden(folder.path() / "dd1.xml", c + "_1.xml");
        expectGolden(folder.path() / "dd2_n.xml", c + "_2_n.xml");
    }
}

TEST(AbemProtocol, PolePoleReceiversOfOneTransmitterFillMeasures) {
    TempFolder folder;
    ASSERT_TRUE(SaveAbemProtocol(folder.file("pp"), test::polePoleDesign(), ArrayKind::PolePole, 2).ok);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"pp1.xml"})) << "no shift, no companion";
    expectGolden(folder.path() / "pp1.xml", "pp_abem_c2_1.xml");
}

TEST(AbemProtocol, MeasuresByTransmitterSideAndChannelCount) {
    // Transmitter 5 6 with receivers on both sides and one level with it.
    const std::vector<Quadrupole> list = {
        {5, 6, 8, 9, 0, 0}, {5, 6, 2, 3, 0, 0}, {5, 6, 9, 10, 0, 0}, {1, 2, 3, 4, 0, 0},
        {5, 6, 1, 2, 0, 0}, {5, 6, 10, 11, 0, 0}, {5, 6, 4, 6, 0, 0},
    };
    // Measures hold list indices. The larger receiver electrode is compared with 6, the larger of
    // the transmitter: 9, 10 and 11 lie beyond it (0, 2, 5), 3 and 2 before it (1, 4), and 6 is
    // level with it (6), which makes a group of its own. With two channels, index 5 no longer fits
    // beside 0 and 2 and opens a later measure.
    EXPECT_EQ(AbemMeasures(list, 2), (std::vector<std::vector<int>>{{0, 2}, {1, 4}, {3}, {5}, {6}}));
    EXPECT_EQ(AbemMeasures(list, 20), (std::vector<std::vector<int>>{{0, 2, 5}, {1, 4}, {3}, {6}}));
    EXPECT_EQ(AbemMeasures(list, 0), AbemMeasures(list, 1)) << "clamped to 1..20";
    EXPECT_EQ(AbemMeasures(list, 99), AbemMeasures(list, 20));
    EXPECT_EQ(AbemMeasures(list, 1).size(), list.size()) << "one channel: every receiver its own measure";
}

/// The grouping as described, every free quadrupole tried against every later one, as reference.
std::vector<std::vector<int>> literalMeasures(const std::vector<Quadrupole>& list, int channels, double shift,
                                              bool companion) {
    // Returns 0 for a receiver beyond the transmitter, 1 for one before it and -1 for one level
    // with it, judged by the larger electrode of each pair. An absent electrode is -1 and so never
    // outweighs a present partner.
    auto side = [](const Quadrupole& q) {
        const double r = std::max(q[2], q[3]), t = std::max(q[0], q[1]);
        return r > t ? 0 : r < t ? 1 : -1;
    };
    // True when a quadrupole of the list, moved back by the shift, has the same electrodes as q,
    // so the previous cable position already measured it. With a shift of 2, q = 0 1 2 3 is
    // repeated if the list holds 2 3 4 5.
    auto repeated = [&](const Quadrupole& q) {
        for (const Quadrupole& p : list) {
            bool same = true;
            // Absent electrodes match only absent ones. Without the test q[e] >= 0, electrode 1
            // moved back by 2 would become -1 and pass for an absent electrode.
            for (int e = 0; e < 4; ++e) same = same && (p[e] < 0 ? q[e] < 0 : q[e] >= 0 && p[e] - shift == q[e]);
            if (same) return true;
        }
        return false;
    };
    std::vector<bool> taken(list.size(), false);
    std::vector<std::vector<int>> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (taken[i]) continue;
        // Taken even if the companion filter drops it below, so a repeated quadrupole is not tried
        // again.
        taken[i] = true;
        std::vector<int> group{int(i)};
        // Starting at 0 still finds later quadrupoles only, since every index before i is already
        // taken.
        for (std::size_t j = 0; j < list.size(); ++j)
            if (j != i && !taken[j] && list[j][0] == list[i][0] && list[j][1] == list[i][1] && side(list[j]) == side(list[i]))
                group.push_back(int(j));
        // Repeated quadrupoles go before the cut to the channel count, so they use up no channel.
        // The first member may go as well, and the rest still form a measure.
        if (companion) std::erase_if(group, [&](int k) { return repeated(list[std::size_t(k)]); });
        if (group.size() > std::size_t(channels)) group.resize(std::size_t(channels));
        // Only the members that remain are marked. Those cut off by the channel count stay free
        // and open a later measure.
        for (int k : group) taken[std::size_t(k)] = true;
        if (!group.empty()) out.push_back(group);
    }
    return out;
}

TEST(AbemProtocol, GroupingEqualsTheDescribedWalk) {
    std::mt19937 random(4403);
    // Eight electrodes and up to 60 quadrupoles make shared transmitters, duplicates and shifted
    // repeats frequent. A size of 0 covers the empty list.
    std::uniform_int_distribution<int> electrode(0, 7), size(0, 60), channels(1, 5);
    for (int round = 0; round < 300; ++round) {
        std::vector<Quadrupole> list;
        const int n = size(random);
        for (int i = 0; i < n; ++i) {
            // Odd rounds have no B electrode, so the handling of absent electrodes is tried as
            // often as four-electrode lists.
            const double a = electrode(random), b = round % 2 ? -1.0 : double(electrode(random));
            list.push_back({a, b, double(electrode(random)), double(electrode(random)), 0, 0});
        }
        const int c = channels(random);
        ASSERT_EQ(AbemMeasures(list, c), literalMeasures(list, c, 0, false)) << "round " << round;
        // The shift as third argument turns on the companion filter; the call above leaves it off.
        ASSERT_EQ(AbemMeasures(list, c, 2.0), literalMeasures(list, c, 2.0, true)) << "companion, round " << round;
    }
}

TEST(AgiCommands, GoldenFiles) {
    struct Case {
        const char* name;
        DesignerState design;
        ArrayKind array;
        double spacing;
        const char* golden;
    };
    for (const Case& c : {Case{"dipole-dipole", test::dipoleDipoleDesign(), ArrayKind::DipoleDipole, 2.5, "dd_agi.cmd"},
                          Case{"pole-pole", test::polePoleDesign(), ArrayKind::PolePole, 1.0, "pp_agi.cmd"}}) {
        TempFolder folder;
        const SequenceWriteResult r = SaveAgiCommands(folder.file("seq.txt"), c.design, c.array, c.spacing);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        // The command file takes the chosen name without an added 1. The dipole-dipole design has
        // shifts, for which the ABEM writer adds a companion, yet here one file is expected.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"seq.cmd"})) << c.name << ": no companion";
        expectGolden(folder.path() / "seq.cmd", c.golden);
    }
}

TEST(AgiCommands, SharedPotentialElectrodesSaveChannels) {
    // Pole-dipole transmitter at electrode 7 with receivers 8-9, 9-10 and 12-13.
    const std::vector<Quadrupole> list = {{6, -1, 11, 12, 0, 0}, {6, -1, 7, 8, 0, 0}, {6, -1, 8, 9, 0, 0}};
    // Channel k measures between Pk and Pk+1. The receivers share electrode 9, so P1 to P5 hold 8,
    // 9, 10, 12, 13 and channels 1, 2 and 4 are used; channel 3 would measure 10-12, which nobody
    // asked for. The unsorted input also shows that receivers are ordered first. The absent B is
    // written as 0.
    EXPECT_EQ(commandRows(AgiCommandsText(list, ArrayKind::PoleDipole, 5.0)),
              (std::vector<std::string>{"7,0,8,9,10,12,13,0,0,0,0,124"}));
}

TEST(AgiCommands, TwelveContiguousReceiversTakeTwoRows) {
    std::vector<Quadrupole> list;
    for (int m = 2; m < 14; ++m) list.push_back({0, 1, double(m), double(m + 1), 0, 0});
    // Twelve receivers, 3-4 up to 14-15, need 13 potential electrodes, but a row has nine fields
    // and eight channels. The first row ends at 11, and the second must repeat 11 to measure
    // 11-12: 8 + 4 = 12 channels. The larger transmitter electrode comes first.
    EXPECT_EQ(commandRows(AgiCommandsText(list, ArrayKind::DipoleDipole, 1.0)),
              (std::vector<std::string>{"2,1,3,4,5,6,7,8,9,10,11,12345678", "2,1,11,12,13,14,15,0,0,0,0,1234"}));
}

TEST(AgiCommands, ChannelsBeyondEightStartANewRow) {
    // Receivers that share nothing take two channels each: 1, 3, 5, 7, then a new row.
    std::vector<Quadrupole> list;
    for (int m = 2; m < 12; m += 2) list.push_back({0, 1, double(m), double(m + 1), 0, 0});
    // The fifth receiver would start at P9 and need channel 9, so P9 stays 0 and the receiver
    // moves to a new row.
    EXPECT_EQ(commandRows(AgiCommandsText(list, ArrayKind::DipoleDipole, 1.0)),
              (std::vector<std::string>{"2,1,3,4,5,6,7,8,9,10,0,1357", "2,1,11,12,0,0,0,0,0,0,0,1"}));
}

TEST(AgiCommands, SchlumbergerTransmitsWithItsInnerElectrodes) {
    const std::vector<Quadrupole> list = {{0, 6, 2, 4, 0, 0}, {1, 7, 3, 5, 0, 0}};
    // From A = 0, B = 6, M = 2, N = 4 the row transmits with 5 and 3 and measures between 1 and 7.
    // The exchange leaves the geometric factor unchanged by reciprocity, but each receiver now has
    // its own transmitter and therefore its own row.
    EXPECT_EQ(commandRows(AgiCommandsText(list, ArrayKind::Schlumberger, 1.0)),
              (std::vector<std::string>{"5,3,1,7,0,0,0,0,0,0,0,1", "6,4,2,8,0,0,0,0,0,0,0,1"}));
}

TEST(AgiCommands, HeaderLinesOfEveryArray) {
    // Rows must stay in the order of ArrayKind, because the loop casts its index to it. Binf and
    // Ninf are 1 where the array has no B or N: both for pole-pole, only B for pole-dipole.
    const std::vector<std::vector<std::string>> expected = {
        {"progID=POL-POL", "type=R", "arraytype=5", "Binf=1", "Ninf=1", "MUX=1"},
        {"progID=POL-DIP", "type=R", "arraytype=4", "Binf=1", "Ninf=0", "MUX=1"},
        {"progID=DIP-DIP", "type=R", "arraytype=3", "Binf=0", "Ninf=0", "MUX=1"},
        {"progID=WENNER", "type=R", "arraytype=2", "Binf=0", "Ninf=0", "MUX=1"},
        {"progID=SHCLUMBERGER", "type=R", "arraytype=6", "Binf=0", "Ninf=0", "MUX=1"},
        {"progID=GRADIENT", "type=R", "arraytype=z", "Binf=0", "Ninf=0", "MUX=1"},
    };
    for (int a = 0; a < ArrayKindCount; ++a) {
        // An empty list is enough, as the header does not depend on the quadrupoles.
        const std::vector<std::string> all = lines(AgiCommandsText({}, static_cast<ArrayKind>(a), 1.0));
        ASSERT_GE(all.size(), 12u);
        EXPECT_EQ(all[0], ";Automatically created command file");
        EXPECT_EQ(all[1], ":header");
        EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.begin() + 8), expected[std::size_t(a)]) << ArrayNames[a];
        EXPECT_EQ(all[8], "");
        EXPECT_EQ(all[9], ":geometry");
    }
}

TEST(AgiCommands, GeometryOfFortyEightElectrodesAtFiveMetres) {
    DesignerState s;
    BuildLevels(s, ArrayKind::PoleDipole, 0);
    SelectDefaultCells(s, ArrayKind::PoleDipole);
    BuildQuadrupoles(s, ArrayKind::PoleDipole, 0);
    const std::vector<std::string> all = lines(AgiCommandsText(s.quadrupoles, ArrayKind::PoleDipole, s.spacing));
    const auto begin = std::find(all.begin(), all.end(), ":geometry") + 1;
    // A blank line ends the geometry section, so the distance between the two iterators is the
    // number of electrodes. The last of 48 lies at 47 x 5 = 235 m.
    const auto end = std::find(begin, all.end(), "");
    ASSERT_EQ(end - begin, 48);
    EXPECT_EQ(*begin, "1,0,0.00");
    EXPECT_EQ(*(begin + 1), "2,5,0.00");
    EXPECT_EQ(*(end - 1), "48,235,0.00");
}

TEST(AgiCommands, GeometryCoversElectrodesADesignSkips) {
    // Electrodes 0, 3 and 6 only: the commands name electrode 7, so the geometry reaches it.
    const std::vector<Quadrupole> list = {{0, -1, 3, -1, 0, 0}, {0, -1, 6, -1, 0, 0}};
    const std::vector<std::string> all = lines(AgiCommandsText(list, ArrayKind::PolePole, 2.0));
    const auto begin = std::find(all.begin(), all.end(), ":geometry") + 1;
    EXPECT_EQ(std::find(begin, all.end(), "") - begin, 7);
    // In pole-pole rows each potential electrode has a channel to itself, with no N to pair with:
    // 4 and 7 take channels 1 and 2.
    EXPECT_EQ(commandRows(AgiCommandsText(list, ArrayKind::PolePole, 2.0)),
              (std::vector<std::string>{"1,0,4,7,0,0,0,0,0,0,0,12"}));
}

/// The order that repeated swaps of neighbours reach (the literal description), as reference.
std::vector<AgiEntry> swapSorted(std::vector<AgiEntry> e) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t k = 0; k + 1 < e.size(); ++k) {
            const AgiEntry& x = e[k];
            const AgiEntry& y = e[k + 1];
            // Entries with the same larger transmitter electrode but different smaller ones count
            // as neither before nor after each other, whatever their receivers. The result
            // therefore depends on the starting order, and this rule is no valid comparison for
            // std::sort. The fourth value is not compared either.
            if (x[1] > y[1] || (x[0] == y[0] && x[1] == y[1] && x[2] > y[2])) {
                std::swap(e[k], e[k + 1]);
                swapped = true;
            }
        }
    }
    return e;
}

TEST(AgiCommands, OrderEqualsTheNeighbourSwaps) {
    std::mt19937 random(44);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> electrode(0, 5), size(0, 40);
        std::vector<Quadrupole> list;
        const int n = size(random);
        for (int i = 0; i < n; ++i) {
            // Draws of 0 and 3 give -1, so about a third of the transmitters lack B.
            const double a = electrode(random), b = electrode(random) % 3 == 0 ? -1 : electrode(random);
            list.push_back({a, b, double(electrode(random)), double(electrode(random)), 0, 0});
        }
        std::vector<AgiEntry> unsorted;
        for (const Quadrupole& q : list) {
            const int a = int(q[0]), b = int(q[1]), m = int(q[2]), nn = int(q[3]);
            // Each pair is held smaller first, so an absent B leads as -1 and the transmitter
            // electrode sits second, where the sort looks first.
            unsorted.push_back({std::min(a, b), std::max(a, b), std::min(m, nn), std::max(m, nn)});
        }
        ASSERT_EQ(AgiSortedEntries(list, ArrayKind::DipoleDipole), swapSorted(unsorted)) << "round " << round;
    }
}

} // namespace
} // namespace qv
