// Guards the choice of reader for a file named by its ending alone (command line, later start,
// recent files, a type that does not take the name): where several file types share the ending,
// the file's content decides, so an ABEM export ending ".txt" is not refused by the Syscal reader;
// a file that no type reads is refused with each type tried and its reason; the conversion made to
// choose is the importer's own and is taken by the open only while the file is unchanged.
#include "app/open_filters.h"
#include "app/reader_choice.h"
#include "tests/import/import_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::fileBytes;
using test::fixturePath;
using test::realPath;

class ReaderChoiceTest : public ::testing::Test {
protected:
    std::string write(const char* name, const std::string& text) {
        const std::string path = folder_.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    test::TempFolder folder_;
};

// Each file is of the kind its source names (SOURCES.md for the instruments' own files); the type
// last chosen in "Open data" is tried first and passed over when it does not read the file.
TEST_F(ReaderChoiceTest, EachFileOfASharedEndingIsReadByTheTypeOfItsContent) {
    QV_REQUIRE_REALDATA();
    const struct {
        std::string file;
        int preferred;
        int reader;
    } cases[] = {
        {realPath("abem_ls_txt/Test1.txt"), openfilter::Quarvelin, openfilter::Abem},
        {realPath("abem_ls_txt/Test1.txt"), openfilter::Syscal, openfilter::Abem},
        {realPath("abem_ls_txt/Project2_G7_ABMN_1.txt"), openfilter::Quarvelin, openfilter::Abem},
        {realPath("abem_ls_txt/Project2_DDN6_R_S_1.txt"), openfilter::Syscal, openfilter::Abem},
        {realPath("syscal/syscalpro_txt_data_nor.txt"), openfilter::Abem, openfilter::Syscal},
        {fixturePath("syscal_blanks.txt"), openfilter::Abem, openfilter::Syscal},
        {fixturePath("abem_small.txt"), openfilter::Quarvelin, openfilter::Abem},
        {realPath("syscal/dc-2d_syscal.csv"), openfilter::Skala, openfilter::Syscal},
        {realPath("syscal/ip-2d_syscal.csv"), openfilter::Skala, openfilter::Syscal},
        {realPath("syscal/syscal-new-format.csv"), openfilter::Quarvelin, openfilter::Syscal},
        {fixturePath("skala_survey.csv"), openfilter::Syscal, openfilter::Skala},
        {realPath("res2dinv_2d/res2dinv-dd.dat"), openfilter::Geosoft, openfilter::Res2d},
        // The Res3dinv reader asks for an array type it cannot read; the Res2dinv reader converts it.
        {realPath("res2dinv_2d/data_res2dinv_wenner.dat"), openfilter::Res3dinv, openfilter::Res2d},
        {realPath("res2dinv_2d/HOD_DD.dat"), openfilter::Res3dinv, openfilter::Res2d},
        {realPath("res2dinv_2d/B52_Gradient7.dat"), openfilter::Quarvelin, openfilter::Res2d},
        // The Geosoft reader asks about the IP unit and converts it; the Res3dinv reader, tried first,
        // asks for the array type it cannot read.
        {fixturePath("geosoft_pldp.dat"), openfilter::Res3dinv, openfilter::Geosoft},
        {fixturePath("res3dinv_general.dat"), openfilter::Res2d, openfilter::Res3dinv},
        // One type of its ending: that one.
        {realPath("supersting_stg/sting_2D_noIP.stg"), openfilter::Quarvelin, openfilter::Agi},
        {realPath("ertlab_data/DAS-1_2D_DC.data"), openfilter::Quarvelin, openfilter::Ertlab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " after " + findOpenFilter(c.preferred)->description);
        ReaderChoice choice = ChooseReader(c.file, c.preferred);
        EXPECT_EQ(choice.reader, c.reader) << findOpenFilter(choice.reader == 0 ? 1 : choice.reader)->description;
        EXPECT_EQ(choice.refusal, "");
        // A conversion made to choose is the importer's own, which the open takes in its place.
        if (!choice.conversion) continue;
        const std::vector<std::uint8_t> bytes = fileBytes(c.file);
        test::ScriptedUi ui;
        const ImportResult own = ImportWithReader(c.reader, bytes, c.file, ui);
        ASSERT_TRUE(own.converted()) << own.error;
        EXPECT_TRUE(ui.questions.empty()) << ui.questions.front();
        EXPECT_TRUE(choice.conversion->text == own.text);
        EXPECT_EQ(choice.conversion->notes, own.notes);
        EXPECT_EQ(choice.conversion->records, own.records);
    }
}

// A file no type of its ending reads is refused once, naming each type tried with its reason; with
// one type of its ending, as that type's reader refuses it.
TEST_F(ReaderChoiceTest, AFileNoTypeReadsIsRefusedNamingTheTypesTried) {
    const struct {
        const char* name;
        std::string text;
        std::vector<const char*> tried; ///< empty: the one type's own refusal
    } cases[] = {
        {"notes.txt", "field book\nline 1 done\n", {"Syscal text file", "ABEM text file"}},
        {"table.csv", "a,b\n1,2\n3,4\n", {"Syscal text file", "Skala 48/64 csv"}},
        {"grid.dat", "x y z\n1 2 3\n", {"Sorvanta and Res2dinv files", "Geosoft file", "Res3dinv file"}},
        {"line.stg", "Type: 2D\n\n\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.text);
        const ReaderChoice choice = ChooseReader(path, openfilter::Quarvelin);
        EXPECT_EQ(choice.reader, 0);
        EXPECT_FALSE(choice.conversion.has_value());
        if (c.tried.empty()) {
            EXPECT_EQ(choice.refusal.rfind(std::string("Cannot import ") + c.name + ": ", 0), 0u) << choice.refusal;
            EXPECT_EQ(choice.refusal.find('\n'), std::string::npos) << choice.refusal;
            continue;
        }
        const std::string head =
            std::string("Cannot open ") + c.name + ": it was tried as each file type of its ending, and none takes it.";
        EXPECT_EQ(choice.refusal.substr(0, head.size()), head) << choice.refusal;
        std::size_t at = head.size();
        for (const char* type : c.tried) {
            // In the order tried, each on a line of its own with its reason after it.
            const std::size_t found = choice.refusal.find(std::string("\n") + type + ": ", at);
            ASSERT_NE(found, std::string::npos) << type << " in " << choice.refusal;
            at = found + 1;
        }
        EXPECT_EQ(std::count(choice.refusal.begin(), choice.refusal.end(), '\n'), static_cast<long>(c.tried.size()));
        EXPECT_EQ(choice.refusal.find(std::string("Cannot import ") + c.name), std::string::npos)
            << "the file is named once: " << choice.refusal;
    }

    // A file that cannot be read is refused for that, once.
    const ReaderChoice gone = ChooseReader(folder_.file("gone.txt"), openfilter::Quarvelin);
    EXPECT_EQ(gone.refusal, "Cannot import gone.txt: there is no such file.");
    // A name of no type is no refusal here: the caller says what it does with it.
    const ReaderChoice report = ChooseReader(write("report.pdf", "%PDF"), openfilter::Quarvelin);
    EXPECT_EQ(report.reader, 0);
    EXPECT_EQ(report.refusal, "");
}

// An importer that asks about the file has taken it for its own: it is chosen, and its conversion
// waits for the user's answer at the open.
TEST_F(ReaderChoiceTest, AnImporterThatAsksIsChosenWithoutAConversion) {
    // One of its four readings has a negative apparent resistivity: the Skala reader asks.
    const ReaderChoice choice = ChooseReader(fixturePath("skala_survey.csv"), openfilter::Quarvelin);
    EXPECT_EQ(choice.reader, openfilter::Skala);
    EXPECT_EQ(choice.refusal, "");
    EXPECT_FALSE(choice.conversion.has_value());
}

// The conversion is taken once, by the type chosen, and only while the file is as it was.
TEST_F(ReaderChoiceTest, TheConversionIsTakenOnceAndOnlyOfTheFileAsItWas) {
    const std::vector<std::uint8_t> small = fileBytes(fixturePath("abem_small.txt"));
    const std::string path = write("small.txt", std::string(small.begin(), small.end()));
    ReaderChoice choice = ChooseReader(path, openfilter::Quarvelin);
    ASSERT_EQ(choice.reader, openfilter::Abem);
    ASSERT_TRUE(choice.conversion.has_value());
    ReaderChoice again = choice;
    EXPECT_FALSE(TakeConversion(choice, path, openfilter::Syscal).has_value()) << "another type's open";
    EXPECT_FALSE(TakeConversion(choice, path + "x", openfilter::Abem).has_value()) << "another file";
    EXPECT_TRUE(TakeConversion(choice, path, openfilter::Abem).has_value());
    EXPECT_FALSE(TakeConversion(choice, path, openfilter::Abem).has_value()) << "taken once";

    EXPECT_TRUE(ChoiceStillHolds(again, path));
    std::ofstream(path, std::ios::binary | std::ios::app) << "2021-12-03 log line\n";
    EXPECT_FALSE(ChoiceStillHolds(again, path));
    EXPECT_FALSE(TakeConversion(again, path, openfilter::Abem).has_value()) << "the file changed";
}

// The conversion is read on as the open will read it: a file whose converted survey the open
// refuses (its electrodes cannot be placed) is refused when its type is chosen, and the check
// leaves nothing behind.
TEST_F(ReaderChoiceTest, AConversionTheSurveyRefusesIsRefusedWhenItsTypeIsChosen) {
    // The work folder of the window, where the check reads the conversion.
    const test::TempFolder scratch;
    // Each hole, given by depths, also holds two electrodes at or above the surface.
    const std::string collars = write("two collars.csv",
                                      "xA(m),zA(m),xB(m),zB(m),xM(m),zM(m),xN(m),zN(m),Rho (Ohm.m),VMN (mV),IAB (mA)\r\n"
                                      "0,0.5,0,-1,10,0.5,10,-1,50,1.5,100\r\n"
                                      "0,0,0,-2,10,0,10,-2,50,1.4,100\r\n");
    ReaderChoice refused = ChooseReader(collars, openfilter::Quarvelin);
    ASSERT_EQ(refused.reader, openfilter::Syscal);
    ASSERT_TRUE(refused.conversion.has_value()) << "its reader converts it";
    CheckConversion(refused, false, scratch.path().string());
    EXPECT_EQ(refused.refusal.rfind("The electrodes cannot be placed", 0), 0u) << refused.refusal;
    EXPECT_TRUE(scratch.names().empty());

    const std::vector<std::uint8_t> small = fileBytes(fixturePath("abem_small.txt"));
    ReaderChoice taken = ChooseReader(write("small.txt", std::string(small.begin(), small.end())), openfilter::Quarvelin);
    ASSERT_EQ(taken.reader, openfilter::Abem);
    CheckConversion(taken, false, scratch.path().string());
    EXPECT_EQ(taken.refusal, "");
    EXPECT_TRUE(taken.conversion.has_value()) << "still there for the open";
    EXPECT_TRUE(scratch.names().empty());
}

} // namespace
} // namespace qv
