// Guards the Syscal, Multimax and MAE sequence files and the synthetic survey against golden files
// composed by hand: wrong electrode numbers or line forms, companions with repeated or missing
// measurements, companions written without a roll-along, file names, CR LF line ends, and a file
// that cannot be written reported as written or left half-written.

#include "survey_test_support.h"

#include "survey/sequence_files.h"
#include "survey/synthetic_survey.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::expectGolden;
using test::TempFolder;
using Electrodes = std::array<double, 4>;

// If this fails, the mismatches with the golden files below come from a changed design and not
// from the writers.
TEST(GoldenDesigns, QuadrupolesAreTheHandListedOnes) {
    // The files below rest on these lists; they are listed here from the generation rules.
    EXPECT_EQ(test::electrodesOf(test::dipoleDipoleDesign().quadrupoles),
              (std::vector<Electrodes>{{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}, {4, 5, 6, 7},
                                       {0, 1, 3, 4}, {1, 2, 4, 5}, {2, 3, 5, 6}, {3, 4, 6, 7}}));
    // Five electrodes give 4 + 3 + 2 + 1 = 10 pairs, ordered by distance first and then along the
    // cable; -1 stands for the absent B and N.
    EXPECT_EQ(test::electrodesOf(test::polePoleDesign().quadrupoles),
              (std::vector<Electrodes>{{0, -1, 1, -1}, {1, -1, 2, -1}, {2, -1, 3, -1}, {3, -1, 4, -1}, {0, -1, 2, -1},
                                       {1, -1, 3, -1}, {2, -1, 4, -1}, {0, -1, 3, -1}, {1, -1, 4, -1}, {0, -1, 4, -1}}));
}

// Lets one loop run every writer. The name also forms the golden file's name, so the two must be
// changed together.
struct Writer {
    const char* name;
    SequenceWriteResult (*save)(const std::string&, const DesignerState&);
    const char* extension;
    const char* companionSuffix;
};

const Writer Writers[] = {
    {"syscal", SaveSyscal, ".txt", "2_n"},
    {"multimax", SaveMultimax, ".txt", "2_n"},
    {"maeroll", SaveMaeRoll, ".sem", "2_n_roll"},
    {"mae", SaveMae, ".sem", "2_n"},
};

TEST(SequenceFiles, RollAlongDipoleDipoleWithCompanions) {
    for (const Writer& w : Writers) {
        // One folder per writer: syscal and multimax both write dd1.txt, and both MAE forms write
        // dd1.sem, so in a shared folder one would replace the other.
        TempFolder folder;
        const SequenceWriteResult r = w.save(folder.file("dd.whatever"), test::dipoleDipoleDesign());
        ASSERT_TRUE(r.ok) << w.name << ": " << r.error;
        const std::string main = std::string("dd1") + w.extension;
        const std::string companion = std::string("dd") + w.companionSuffix + w.extension;
        // The main file comes first and the companion second, both with full paths. The extension
        // the user typed is replaced by the writer's own.
        EXPECT_EQ(r.written, (std::vector<std::string>{folder.file(main), folder.file(companion)})) << w.name;
        EXPECT_EQ(folder.names().size(), 2u) << w.name << ": nothing else, no temporary files";
        expectGolden(folder.path() / main, std::string("dd_") + w.name + "1" + w.extension);
        expectGolden(folder.path() / companion, std::string("dd_") + w.name + w.companionSuffix + w.extension);
    }
}

TEST(SequenceFiles, PolePoleWithoutShiftsHasNoCompanion) {
    for (const Writer& w : Writers) {
        TempFolder folder;
        const SequenceWriteResult r = w.save(folder.file("pp"), test::polePoleDesign());
        ASSERT_TRUE(r.ok) << w.name << ": " << r.error;
        const std::string main = std::string("pp1") + w.extension;
        EXPECT_EQ(folder.names(), (std::vector<std::string>{main})) << w.name;
        expectGolden(folder.path() / main, std::string("pp_") + w.name + "1" + w.extension);
    }
}

TEST(SequenceFiles, EmptyListGivesHeadersOnly) {
    DesignerState empty;
    // With a shift set, the companion is written even though there is nothing to measure.
    empty.shiftCount = 1;
    EXPECT_EQ(SyscalText({}), "#  A   B   M   N\r\n");
    // These two formats have no header line, so an empty list gives empty text.
    EXPECT_EQ(MultimaxText({}), "");
    EXPECT_EQ(MaeText({}), "");
    TempFolder folder;
    EXPECT_TRUE(SaveSyscal(folder.file("e.txt"), empty).ok);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"e1.txt", "e2_n.txt"}));
}

TEST(SequenceFiles, ElectrodeNumbersAndLineForms) {
    EXPECT_EQ(MaeElectrodeNumber(0), 1);
    // Rounded, not cut off: 46.9999999 + 1 must become 48, not 47.
    EXPECT_EQ(MaeElectrodeNumber(46.9999999), 48);
    EXPECT_EQ(MaeElectrodeNumber(-1), -1000);
    // Multimax counts electrodes from 0, unlike MAE, and writes 255 for an absent one.
    EXPECT_EQ(MultimaxElectrodeNumber(0), 0);
    EXPECT_EQ(MultimaxElectrodeNumber(-1), 255);
    // Second MAE form: the current part with an absent electrode leads with -1000, the potential
    // part with 1000.
    EXPECT_EQ(MaeRowLine(2, {0, -1, 1, -1, 0, 0}), "2;-1000;1;1000;2");
    // Only B is absent here, so the current part leads with -1000 while the potential part keeps
    // its plain numbers 2 and 3. The leading 5 is the row number, which the roll form below leaves
    // out.
    EXPECT_EQ(MaeRowLine(5, {0, -1, 1, 2, 0, 0}), "5;-1000;1;2;3");
    EXPECT_EQ(MaeRowLine(7, {3, 4, 6, 7, 0, 0}), "7;4;5;7;8");
    EXPECT_EQ(MaeRollLine({0, -1, 1, 2, 0, 0}), "-1000;1;2;3");
    EXPECT_EQ(SequenceFileName("/a/b/line.txt", "2_n", ".txt"), "/a/b/line2_n.txt");
    EXPECT_EQ(SequenceFileName("/a/b/line", "1", ".sem"), "/a/b/line1.sem");
    // Only the last extension of the file name is replaced; dots in the folder or earlier in the
    // name stay.
    EXPECT_EQ(SequenceFileName("/a/b.c/line.x.sem", "1", ".sem"), "/a/b.c/line.x1.sem");
}

TEST(SequenceFiles, FolderThatCannotBeWrittenIsNamedAndLeftAsItWas) {
    // A plain file where the folder should be: no one, not even the superuser, writes there.
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // save is tried.
    std::ofstream(folder.file("plain")) << "kept";
    const std::string chosen = folder.file("plain") + "/locked.sem";
    const SequenceWriteResult r = SaveMae(chosen, test::dipoleDipoleDesign());
    EXPECT_FALSE(r.ok);
    // The error names the file that was to be written, with the added 1, not the name the user
    // chose.
    EXPECT_NE(r.error.find(folder.file("plain") + "/locked1.sem"), std::string::npos) << r.error;
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(test::readText(folder.path() / "plain"), "kept");
}

TEST(SequenceFiles, AnOldFileIsReplacedWhole) {
    TempFolder folder;
    {
        std::ofstream old(folder.file("pp1.txt"));
        // Far longer than the new file, so writing over it without cutting it would leave a tail
        // of x that the golden comparison catches. The enclosing block closes the stream before
        // the save.
        old << std::string(5000, 'x');
    }
    ASSERT_TRUE(SaveSyscal(folder.file("pp.txt"), test::polePoleDesign()).ok);
    expectGolden(folder.path() / "pp1.txt", "pp_syscal1.txt");
}

TEST(SyntheticSurvey, PolePoleOnTwoLinesWithOneShift) {
    DesignerState s;
    s.electrodeCount = 3;
    s.spacing = 2.5;
    s.shiftCount = 1;
    // The second position starts 2 x 2.5 = 5 m further on, where the third electrode of the first
    // position stood, so the two positions share one electrode.
    s.cableShift = 2;
    BuildLevels(s, ArrayKind::PolePole, 0);
    SelectDefaultCells(s, ArrayKind::PolePole);
    BuildQuadrupoles(s, ArrayKind::PolePole, 0);
    TempFolder folder;
    // The writer takes a folder only; the name tmp.w3d is its own.
    const SequenceWriteResult r = WriteDesignedSurvey(folder.path().string(), SyntheticSurveyText(s, 2, 10.0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.written, (std::vector<std::string>{folder.file("tmp.w3d")}));
    expectGolden(folder.path() / "tmp.w3d", "pp_tmp.w3d");
}

} // namespace
} // namespace qv
