// Pins the bytes of the files the program writes for one fixed survey: the project, the text data
// file (observed and calculated) and the forward and inversion job files. A change meant to leave
// behaviour alone (a rename, a moved header, a merged type) must leave every byte as it was; the
// checksums were taken from the program before such a clean-up. A change that means to alter a
// format updates the figure here, in the same commit, and says why.
#include "core/project_file.h"
#include "examples/grid_survey.h"
#include "import/text_data_writer.h"
#include "mesh/mesh_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace qv {
namespace {

// FNV-1a, 64 bits: enough to notice any changed byte, and spelt here so that it cannot follow a
// change of the code under test.
std::string checksum(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
    return text;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WrittenFiles : ::testing::Test {
    QTemporaryDir dir;
    AppState state;
    examples::SilentLoadUi ui;

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const TextReadResult read = examples::LoadGridSurvey(path("grid.w3d"), 6, 5, 2.0, 3, 100.0, state, ui);
        ASSERT_TRUE(read.ok) << read.error;
        examples::BuildDefaultMesh(state.survey, state.mesh, state.model, 100.0);
        // Values that differ from cell to cell and datum to datum, so a shuffled order shows.
        auto& cells = state.model.ParamModel[ParamResistivity];
        for (std::size_t i = 0; i < cells.size(); ++i)
            for (std::size_t j = 0; j < cells[i].size(); ++j)
                for (std::size_t k = 0; k < cells[i][j].size(); ++k) cells[i][j][k] = 50.0 + 7.0 * i + 3.0 * j + k;
        int n = 0;
        for (source& s : state.survey.Sources)
            for (datrec& d : s.data) d.calcRes = d.obsRes * (1.0 + 0.001 * (n++ % 17));
    }
};

TEST_F(WrittenFiles, TextDataFileKeepsItsBytes) {
    const std::string observed = formatTextData(state.survey, state.mesh, state.model, true);
    const std::string calculated = formatTextData(state.survey, state.mesh, state.model, false);
    EXPECT_EQ(checksum(observed), "5727:e39e4fe984cde9f5");
    EXPECT_EQ(checksum(calculated), "4660:cd351579c9af6f26");
}

TEST_F(WrittenFiles, ProjectKeepsItsBytes) {
    ProjectSettings settings;
    MeshSettings mesh;
    mesh.DivideType = dividetype::Manual;
    mesh.ZRowCount = 9;
    mesh.ZStartHeight = "0.75";
    mesh.SecondaryScheme = true;
    settings.MeshSettingsVector = GetSettingsVector(mesh, 900, 0);
    std::string error;
    ASSERT_TRUE(WriteProject(path("grid.wr3d"), ProjectRefs{state.survey, state.mesh, state.model, state.view3d, settings},
                             false, false, &error))
        << error;
    // The data views' start values (neighbour levels 1, point size 2, plan style 1, normed
    // resistances and error gates on) changed the figure: same length, those fields only; so
    // did "Boreholes" and "Background" of the 3D menu starting switched on, and the calculation
    // scheme starting as "Secondary" (one byte of the solver settings). The Z padding reaching three
    // times the padding base down added a level to the mesh and the model (2310 values).
    EXPECT_EQ(checksum(fileBytes(path("grid.wr3d"))), "462320:16511e87f99db348");
}

// The calculation scheme starting as "Secondary" changed both figures: job item A2, same length; the
// Z padding reaching three times the padding base down added a level of nodes and cells.
TEST_F(WrittenFiles, JobFilesKeepTheirBytes) {
    const char* expected[] = {"403712:d3b5624daa8dfb01", "410464:e3bce3f3b3e0fac9"};
    for (int mode = 0; mode < 2; ++mode) {
        SentJob sent;
        JobInputs in = CalculationInputs(state);
        const JobWriteResult written = WriteCalcJob(path("job.dat"), mode, in, sent);
        ASSERT_TRUE(written.ok) << written.message;
        EXPECT_EQ(checksum(fileBytes(path("job.dat"))), expected[mode]) << "mode " << mode;
    }
}

} // namespace
} // namespace qv
