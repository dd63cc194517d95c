// Guards that the writer and the reader agree: a written survey reads back to the values it was
// written from (electrode positions and depths, line numbers, values, weights, channels, water,
// topography), with only the documented losses (kind-6 channels come back as kind 2, external
// points lose z, unsigned resistances are written as absolute values).
#include "import/text_data_reader.h"
#include "import/text_data_writer.h"

#include "common/no_value.h"
#include "tests/import/text_data_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace qv {
namespace {

class NoQuestions : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override {
        ADD_FAILURE() << "a single file asks no question";
        return MultiFileMode::CollectSurvey;
    }
    void placeLine(LinePlacementDialog&) override { ADD_FAILURE() << "no line placement for a single file"; }
    std::string inputBox(const std::string&, const std::string&, const std::string& d) override {
        ADD_FAILURE() << "no shift question for a single file";
        return d;
    }
    void showMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

/// Values the written forms hold exactly.
WriterFixture roundTripFixture() {
    WriterFixture f = writerFixture();
    f.survey.Sources[0].data[0].obsRes = 12.25;
    f.survey.Sources[0].data[0].chObs = {100, 3.1, 0.012};
    f.survey.Sources[0].data[1].obsRes = 0.05;
    return f;
}

/// Writes `f`, reads the file back into fresh tables.
void writeAndRead(const WriterFixture& f, bool observed, SurveyState& survey, MeshState& mesh) {
    const auto path = std::filesystem::temp_directory_path() / ("qv_round_trip_" + std::to_string(::getpid()) + ".w3d");
    ASSERT_TRUE(WriteTextData(path.string(), observed, f.survey, f.mesh, f.model));
    NoQuestions ui;
    const TextReadResult r = ReadTextData({path.string()}, {}, ui, survey, mesh);
    std::filesystem::remove(path);
    ASSERT_TRUE(r.ok) << r.error;
}

/// The raw row a datum should read back as, from the survey it was written from.
arofdoubleM expectedRow(const SurveyState& s, const source& src, const datrec& d, bool observed) {
    arofdoubleM row(RawRowWidth, NoValue);
    row[rawcol::Line] = d.line == static_cast<int>(NoValue) ? NoValue : d.line;
    const int index[4] = {src.a, src.b, d.m, d.n};
    const int slot[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
    for (int e = 0; e < 4; ++e) {
        row[slot[e] + rawcol::Y] = 0.0; // missing y and z read back as 0
        row[slot[e] + rawcol::Depth] = 0.0;
        if (index[e] < 0) continue;
        const elec& el = s.Electrodes[index[e]];
        row[slot[e] + rawcol::X] = el.x;
        row[slot[e] + rawcol::Y] = el.y;
        row[slot[e] + rawcol::Depth] = el.depth;
    }
    const bool channels = observed && s.Channels.size() >= 2;
    row[rawcol::Res] = std::abs(observed ? d.obsRes : d.calcRes);
    if (isNoValue(row[rawcol::Res])) row[rawcol::Res] = NoValue;
    row[rawcol::Ip] = observed ? d.obsIp : d.calcIp;
    row[rawcol::Weight] = observed ? d.weight : 1.0;
    row[rawcol::WeightIp] = observed ? d.weightIp : 1.0;
    if (channels) {
        for (std::size_t k = 0; k < s.Channels.size(); ++k) row[rawcol::Channel0 + 2 * k] = d.chObs[k];
        // The first channel (apparent resistivity) stands in for the apparent resistivity column.
        row[rawcol::Roa] = d.chObs[0];
    }
    return row;
}

void expectRows(const SurveyState& written, const SurveyState& read, bool observed) {
    std::size_t r = 0;
    for (const source& src : written.Sources)
        for (const datrec& d : src.data) {
            if (observed && isNoValue(d.obsRoa) && isNoValue(d.obsRes)) continue;
            ASSERT_LT(r, read.RawRows.size());
            const arofdoubleM expected = expectedRow(written, src, d, observed);
            for (int s = 0; s < RawRowWidth; ++s) EXPECT_EQ(read.RawRows[r][s], expected[s]) << "row " << r << " slot " << s;
            ++r;
        }
    EXPECT_EQ(read.RawRows.size(), r);
}

TEST(TextDataRoundTrip, ObservedData) {
    const WriterFixture f = roundTripFixture();
    SurveyState survey;
    MeshState mesh;
    writeAndRead(f, true, survey, mesh);
    expectRows(f.survey, survey, true);
    ASSERT_EQ(survey.Channels.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(survey.Channels[k].value, f.survey.Channels[k].value);
    EXPECT_EQ(survey.Channels[0].kind, ChannelApparentResistivity);
    EXPECT_EQ(survey.Channels[1].kind, ChannelIpWindow);
    EXPECT_EQ(survey.Channels[2].kind, ChannelIpWindow); // phase comes back as an IP window
    EXPECT_EQ(survey.WaterParams, f.survey.WaterParams);
    ASSERT_EQ(survey.ExternalCoords.size(), 1u);
    EXPECT_EQ(survey.ExternalCoords[0], point(150, -2.5, NoValue)); // z is not written
    // The file holds elevations; the open pipeline turns them downward once more.
    ASSERT_EQ(mesh.TopoPoints.size(), f.mesh.TopoPoints.size());
    for (std::size_t k = 0; k < mesh.TopoPoints.size(); ++k) {
        EXPECT_EQ(mesh.TopoPoints[k].x, f.mesh.TopoPoints[k].x);
        EXPECT_EQ(mesh.TopoPoints[k].y, f.mesh.TopoPoints[k].y);
        EXPECT_EQ(-mesh.TopoPoints[k].z, f.mesh.TopoPoints[k].z);
    }
    EXPECT_FALSE(survey.SignedDataAllowed);
}

TEST(TextDataRoundTrip, CalculatedData) {
    const WriterFixture f = roundTripFixture();
    SurveyState survey;
    MeshState mesh;
    writeAndRead(f, false, survey, mesh);
    expectRows(f.survey, survey, false);
    EXPECT_TRUE(survey.Channels.empty());
}

TEST(TextDataRoundTrip, SignedDataKeepTheirSign) {
    const WriterFixture f = signedWriterFixture();
    SurveyState survey;
    MeshState mesh;
    writeAndRead(f, true, survey, mesh);
    ASSERT_EQ(survey.RawRows.size(), 2u);
    EXPECT_TRUE(survey.SignedDataAllowed);
    EXPECT_EQ(survey.RawRows[0][rawcol::Res], -0.2);
    EXPECT_EQ(survey.RawRows[1][rawcol::Res], 3.0);
    EXPECT_EQ(survey.RawRows[0][rawcol::N + rawcol::Depth], -1.5);
    EXPECT_TRUE(mesh.TopoPoints.empty());
}

} // namespace
} // namespace qv
