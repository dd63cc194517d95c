// Guards the text written for observed and calculated data against files composed by hand: the
// header by kind and flags, text numbers and 23-character reals, unmeasured data written with "*", absent
// electrodes, absolute values unless signed, water and topography signs, and CR LF line ends.
#include "import/text_data_writer.h"

#include "common/atomic_file.h"
#include "common/no_value.h"
#include "tests/import/text_data_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

std::string golden(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/import/golden/" + name, bytes)) << name;
    return std::string(bytes.begin(), bytes.end());
}

TEST(TextDataWriter, MatchesHandWrittenFiles) {
    const WriterFixture f = writerFixture();
    EXPECT_EQ(formatTextData(f.survey, f.mesh, f.model, true), golden("observed.w3d"));
    EXPECT_EQ(formatTextData(f.survey, f.mesh, f.model, false), golden("calculated.w3d"));
    const WriterFixture s = signedWriterFixture();
    EXPECT_EQ(formatTextData(s.survey, s.mesh, s.model, true), golden("signed.w3d"));
}

TEST(TextDataWriter, ChangesNothingInTheSurvey) {
    const WriterFixture f = writerFixture();
    WriterFixture copy = writerFixture();
    formatTextData(copy.survey, copy.mesh, copy.model, true);
    EXPECT_EQ(copy.survey.WaterParams, f.survey.WaterParams);
    EXPECT_EQ(copy.mesh.TopoPoints, f.mesh.TopoPoints);
}

TEST(TextDataWriter, FileNameTakesW3dExtension) {
    EXPECT_EQ(textDataFileName("/data/line.w2d"), "/data/line.w3d");
    EXPECT_EQ(textDataFileName("/data/survey.W3D"), "/data/survey.w3d");
    EXPECT_EQ(textDataFileName("/data/noext"), "/data/noext.w3d");
}

TEST(TextDataWriter, WritesTheFileAndReportsAFolderThatIsMissing) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_text_writer_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const WriterFixture f = writerFixture();
    ASSERT_TRUE(WriteTextData((dir / "out.w2d").string(), true, f.survey, f.mesh, f.model));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readWholeFile((dir / "out.w3d").string(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), golden("observed.w3d"));
    std::string error;
    EXPECT_FALSE(WriteTextData((dir / "missing" / "out.w3d").string(), true, f.survey, f.mesh, f.model, &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qv
