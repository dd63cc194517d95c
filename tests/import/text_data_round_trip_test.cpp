// Guards that the writer and the reader agree: a written survey reads back to the values it was
// written from (electrode positions and depths, line numbers, values, weights, channels, water,
// topography), with only the documented losses (kind-6 channels come back as kind 2, external
// points lose z, unsigned resistances are written as absolute values).
#include "import/text_data_reader.h"
#include "import/text_data_writer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/agi_importer.h"
#include "import/ertlab_importer.h"
#include "import/syscal_importer.h"
#include "tests/import/import_test_support.h"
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
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& d) override {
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

/// Values that need every digit of a double: resistances of a few milliohm, feet in metres,
/// kilometre coordinates with millimetres, thirds, negative chargeabilities and channel values,
/// and a fractional water level.
WriterFixture everyDigitFixture() {
    WriterFixture f = writerFixture();
    f.survey.Electrodes = {electrodeAt(512345.678, 6789012.3456, 0), electrodeAt(512345.9828, 6789012.3456, 0),
                           electrodeAt(0.3048, 0.1 + 0.2, 1.0 / 3.0), electrodeAt(1e-7, -2.5e-3, -1.0 / 7.0)};
    f.survey.Channels[0].value = 0.012;
    f.survey.Channels[1].value = 0.1 + 0.2;
    f.survey.Channels[2].value = 1234.5678;
    datrec& d0 = f.survey.Sources[0].data[0];
    d0.obsRes = 0.010499;
    d0.obsIp = -3.14159;
    d0.weight = 0.123456789;
    d0.chObs = {0.155396, -0.0123456, 1e-9};
    d0.calcRes = 1.0 / 3.0;
    d0.calcIp = -2.0 / 7.0;
    f.survey.Sources[0].data[1].obsRes = -0.155396; // unsigned: written as its absolute value
    f.survey.Sources[1].data[1].calcRes = 2.0 / 3.0;
    f.survey.WaterParams = {-5.3125, 0.7, 3};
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

/// The raw row a datum should read back as, from the survey it was written from: every written
/// value as it was, unsigned resistances as absolute values, and what the reader completes from the
/// first channel or with its defaults where the file has no value.
arofdoubleM expectedRow(const SurveyState& s, const source& src, const datrec& d, bool observed, bool ip) {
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
    const double res = observed ? d.obsRes : d.calcRes;
    row[rawcol::Res] = isNoValue(res) || s.SignedDataAllowed ? res : std::abs(res);
    if (ip) row[rawcol::Ip] = observed ? d.obsIp : d.calcIp;
    row[rawcol::Weight] = observed ? d.weight : 1.0;
    row[rawcol::WeightIp] = observed && ip ? d.weightIp : 1.0;
    if (observed && s.Channels.size() >= 2) {
        for (std::size_t k = 0; k < s.Channels.size(); ++k) row[rawcol::Channel0 + 2 * k] = d.chObs[k];
        // The first channel stands in for the base value of its kind that the file lacks; every IP
        // kind comes back as an IP window.
        const int kind = s.Channels[0].kind;
        const int base = kind == ChannelApparentResistivity ? rawcol::Roa : kind == ChannelResistance ? rawcol::Res : rawcol::Ip;
        if (isNoValue(row[base])) row[base] = d.chObs[0];
    }
    return row;
}

/// Every datum of `written` (in order, the unmeasured ones of observed data too) against the rows
/// `read` holds; the first few differences are named.
void expectRows(const SurveyState& written, const SurveyState& read, bool observed, bool ip) {
    std::size_t r = 0, differences = 0;
    for (const source& src : written.Sources)
        for (const datrec& d : src.data) {
            ASSERT_LT(r, read.RawRows.size());
            const arofdoubleM expected = expectedRow(written, src, d, observed, ip);
            for (int s = 0; s < RawRowWidth; ++s) {
                const double got = RawSlot(read.RawRows[r], s);
                // Weights are written as 23-character reals, which hold 15 significant digits.
                const bool real = s == rawcol::Weight || s == rawcol::WeightIp;
                if (got == expected[s] || (real && std::fabs(got - expected[s]) <= 1e-14 * std::fabs(expected[s])))
                    continue;
                if (++differences <= 5)
                    ADD_FAILURE() << "row " << r << " slot " << s << ": " << FloatToTextShortest(got) << ", written "
                                  << FloatToTextShortest(expected[s]);
            }
            ++r;
        }
    EXPECT_EQ(read.RawRows.size(), r);
    EXPECT_EQ(differences, 0u) << "values that read back other than written";
}

TEST(TextDataRoundTrip, ObservedData) {
    const WriterFixture f = roundTripFixture();
    SurveyState survey;
    MeshState mesh;
    writeAndRead(f, true, survey, mesh);
    expectRows(f.survey, survey, true, true);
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

// Guards against "Save data" rounding to two or three significant digits: a resistance of 0.010499
// came back as 0.01 and an electrode at 0.3048 m at 0.30.
TEST(TextDataRoundTrip, EveryDigitOfObservedAndCalculatedDataReadsBack) {
    const WriterFixture f = everyDigitFixture();
    for (const bool observed : {true, false}) {
        SCOPED_TRACE(observed ? "observed" : "calculated");
        SurveyState survey;
        MeshState mesh;
        writeAndRead(f, observed, survey, mesh);
        expectRows(f.survey, survey, observed, true);
        EXPECT_EQ(survey.WaterParams, f.survey.WaterParams);
        if (!observed) continue;
        ASSERT_EQ(survey.Channels.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(survey.Channels[k].value, f.survey.Channels[k].value);
    }
    const WriterFixture s = signedWriterFixture();
    WriterFixture signedData = s;
    signedData.survey.Sources[0].data[0].obsRes = -0.010499;
    SurveyState survey;
    MeshState mesh;
    writeAndRead(signedData, true, survey, mesh);
    expectRows(signedData.survey, survey, true, false);
}

/// A real survey as the program holds it after an open: the instrument file converted, read and
/// conditioned, topography turned downward; calculated values that need every digit beside the
/// observed ones.
WriterFixture openedSurvey(const std::string& file) {
    const std::string path = test::realPath(file);
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    test::ScriptedUi ui;
    // The AGI file keeps its signed readings, so negative values make the trip too.
    ui.answers = {!file.ends_with(".stg")};
    const ImportResult r = file.ends_with(".csv")  ? ImportSyscal(bytes, path, ui)
                           : file.ends_with(".stg") ? ImportAgi(bytes, path, std::nullopt, ui)
                                                    : ImportErtlab(bytes, path, ui);
    EXPECT_TRUE(r.converted()) << r.error;
    test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
    EXPECT_TRUE(back.read.ok) << back.read.error;
    WriterFixture f;
    f.survey = std::move(back.survey);
    f.mesh = std::move(back.mesh);
    for (float3d& p : f.mesh.TopoPoints) p.z = -p.z;
    test::QuietSurveyUi surveyUi;
    processfielddata_1(f.survey, false, true, surveyUi);
    bool ip = false;
    for (source& s : f.survey.Sources)
        for (datrec& d : s.data) {
            ip = ip || !isNoValue(d.obsIp);
            d.calcRes = isNoValue(d.obsRes) ? NoValue : d.obsRes / 3.0;
            d.calcIp = isNoValue(d.obsIp) ? NoValue : d.obsIp * 0.7;
        }
    f.model.ParamPresent = {1, static_cast<std::uint8_t>(ip)};
    return f;
}

// "Save data" of real surveys, read back by the text data reader: every electrode coordinate,
// resistance, chargeability and IP window value as it was, observed and calculated.
TEST(TextDataRoundTrip, RealSurveysReadBackAsTheyWereSaved) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t channels; ///< IP windows and the like in the channel line
    };
    const Case cases[] = {
        {"syscal/ip-2d_syscal.csv", 20},        // IP windows of a few per cent, resistances of milliohms
        {"supersting_stg/sting_3D_noIP.stg", 0}, // a 3-D grid with electrodes 0.x m apart
        {"ertlab_data/DAS-1_3D_IPDC.data", 3},   // three IP windows, electrodes in boreholes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const WriterFixture f = openedSurvey(c.file);
        ASSERT_FALSE(f.survey.Sources.empty());
        EXPECT_EQ(f.survey.Channels.size(), c.channels);
        // The instruments' windows carry their widths, which must come back with them.
        for (const timelapsrec& ch : f.survey.Channels) EXPECT_GT(ch.width, 0.0);
        for (const bool observed : {true, false}) {
            SCOPED_TRACE(observed ? "observed" : "calculated");
            SurveyState survey;
            MeshState mesh;
            writeAndRead(f, observed, survey, mesh);
            expectRows(f.survey, survey, observed, f.model.ParamPresent[ParamIp] != 0);
            if (observed) {
                ASSERT_EQ(survey.Channels.size(), c.channels >= 2 ? c.channels : 0u);
                for (std::size_t k = 0; k < survey.Channels.size(); ++k)
                {
                    EXPECT_EQ(survey.Channels[k].value, f.survey.Channels[k].value) << "channel " << k;
                    EXPECT_EQ(survey.Channels[k].width, f.survey.Channels[k].width) << "channel " << k;
                }
            }
            ASSERT_EQ(mesh.TopoPoints.size(), f.mesh.TopoPoints.size());
            for (std::size_t k = 0; k < mesh.TopoPoints.size(); ++k)
                EXPECT_NEAR(-mesh.TopoPoints[k].z, f.mesh.TopoPoints[k].z, 1e-14 * std::fabs(f.mesh.TopoPoints[k].z));
        }
    }
}

TEST(TextDataRoundTrip, CalculatedData) {
    const WriterFixture f = roundTripFixture();
    SurveyState survey;
    MeshState mesh;
    writeAndRead(f, false, survey, mesh);
    expectRows(f.survey, survey, false, true);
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
