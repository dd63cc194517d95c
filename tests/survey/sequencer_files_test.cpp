// Guards the 3D sequencer's output files against golden files composed by hand (MAE, IRIS and the
// synthetic survey), file names that overwrite each other or carry characters from a project
// file, and a synthetic survey that the program's own text data reader does not read back with
// its electrodes and geometric factors.

#include "sequencer_test_support.h"
#include "reader_test_support.h"
#include "survey_test_support.h"

#include "common/no_value.h"
#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "import/text_data_reader.h"
#include "survey/sequence_generator.h"
#include "survey/sequencer_files.h"
#include "survey/synthetic_survey.h"
#include "tests/core/survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace qv {
namespace {

TEST(SequencerFiles, MaeAndIrisMatchTheGoldenFiles) {
    const SequencerDesign d = test::twoCableDesign();
    test::TempFolder folder;
    const SequenceWriteResult mae = SaveSequenceMae(folder.file("site.sem"), d);
    ASSERT_TRUE(mae.ok) << mae.error;
    const SequenceWriteResult iris = SaveSequenceIris(folder.file("site.swi"), d);
    ASSERT_TRUE(iris.ok) << iris.error;
    const char* names[] = {"cbl1_pole-pole", "cbl1_dipole-dipole+r", "cbl2_pole-dipole"};
    ASSERT_EQ(mae.written.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string stem = names[i];
        EXPECT_EQ(mae.written[i], folder.file("site_" + stem + ".sem"));
        EXPECT_EQ(iris.written[i], folder.file("site_" + stem + ".swi"));
        test::expectGolden(mae.written[i], "seq_" + stem + ".sem");
        test::expectGolden(iris.written[i], "seq_" + stem + ".swi");
    }
    EXPECT_EQ(folder.names().size(), 6u);
}

TEST(SequencerFiles, SyntheticSurveyMatchesTheGoldenFile) {
    test::TempFolder folder;
    const SequenceWriteResult r = SaveSequenceModelFile(folder.file("tmp.w3d"), test::twoCableDesign());
    ASSERT_TRUE(r.ok) << r.error;
    test::expectGolden(folder.file("tmp.w3d"), "seq_tmp.w3d");
}

TEST(SequencerFiles, NamesNeverOverwriteEachOther) {
    SequencerDesign d = test::twoCableDesign();
    d.Cables[0].sequences[1].name = "pole-pole";          // the same name twice on cable 1
    d.Cables[1].sequences.push_back(d.Cables[1].sequences[0]);
    d.Cables[1].sequences.push_back(d.Cables[1].sequences[0]);
    d.Cables[1].sequences[2].name = "../../x y\\z";          // from a project file
    const std::vector<std::string> names = SequencerFileNames("/data/site.sem", d, ".sem");
    EXPECT_EQ(names, (std::vector<std::string>{"/data/site_cbl1_pole-pole.sem", "/data/site_cbl1_pole-pole_2.sem",
                                               "/data/site_cbl2_pole-dipole.sem", "/data/site_cbl2_pole-dipole_2.sem",
                                               "/data/site_cbl2_xyz.sem"}));
    EXPECT_EQ(SequenceNameForFile("\x01/."), "sequence");

    test::TempFolder folder;
    const SequenceWriteResult r = SaveSequenceMae(folder.file("site.sem"), d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.written.size(), 5u);
    EXPECT_EQ(folder.names().size(), 5u) << "every sequence in a file of its own";
}

TEST(SequencerFiles, NoCableWritesNothing) {
    test::TempFolder folder;
    EXPECT_TRUE(SaveSequenceMae(folder.file("site.sem"), SequencerDesign{}).written.empty());
    EXPECT_TRUE(SaveSequenceIris(folder.file("site.swi"), SequencerDesign{}).written.empty());
    EXPECT_TRUE(folder.names().empty());
}

TEST(SequencerFiles, UnwritableFolderIsReported) {
    const SequenceWriteResult r = SaveSequenceMae("/nonexistent-folder/site.sem", test::twoCableDesign());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("site_cbl1_pole-pole.sem"), std::string::npos) << r.error;
}

TEST(SequencerFiles, SyntheticSurveyReadBackByTheTextDataReader) {
    // Two cables: a straight one with pole-pole and dipole-dipole, a diagonal one with pole-dipole;
    // some measurements skipped.
    SequencerDesign d;
    d.Cables.push_back(test::straightCable(16, 5.0));
    std::vector<std::pair<double, double>> diagonal;
    for (int i = 0; i < 12; ++i) diagonal.push_back({200.0 + 3.0 * i, 40.0 + 4.0 * i});
    d.Cables.push_back(test::cableThrough(diagonal, 5.0));
    auto add = [&](std::size_t c, SequencerArray array) {
        GeneratorSettings s;
        s.array = array;
        s.geometry = DefaultSequencerGeometry(array);
        s.maxK = 3000;
        UnstableRandom random(3);
        GenerationResult r = GenerateSequence(d.Cables[c], s, random);
        ASSERT_EQ(r.outcome, GenerationOutcome::Added);
        d.Cables[c].sequences.push_back(std::move(r.seq));
    };
    add(0, SequencerArray::PolePole);
    add(0, SequencerArray::DipoleDipole);
    add(1, SequencerArray::PoleDipole);
    std::map<std::array<long, 8>, double> factorOf; // electrode positions in decimetres -> K
    auto position = [](double v) { return std::lround(v * 10); };
    std::vector<const measrec*> kept;
    for (cable& c : d.Cables)
        for (sequence& s : c.sequences)
            for (std::size_t i = 0; i < s.measurements.size(); ++i) {
                measrec& m = s.measurements[i];
                m.skip = i % 5 == 2;
                if (m.skip) continue;
                kept.push_back(&m);
                std::array<long, 8> key;
                int slot = 0;
                for (int e : {m.a, m.b, m.m, m.n}) {
                    key[slot++] = e < 0 ? -1 : position(c.electrodes[e].x);
                    key[slot++] = e < 0 ? -1 : position(c.electrodes[e].y);
                }
                factorOf[key] = m.k;
            }

    test::TempFolder folder;
    const std::string path = folder.file("tmp.w3d");
    ASSERT_TRUE(SaveSequenceModelFile(path, d).ok);
    test::NoQuestions readerUi;
    SurveyState survey;
    MeshState mesh;
    const TextReadResult read = ReadTextData({path}, TextReadOptions{}, readerUi, survey, mesh);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(survey.RawRows.size(), kept.size()) << "one record per kept measurement";

    std::size_t row = 0;
    for (const cable& c : d.Cables)
        for (const sequence& s : c.sequences)
            for (const measrec& m : s.measurements) {
                if (m.skip) continue;
                const arofdoubleM& r = survey.RawRows[row++];
                EXPECT_EQ(r[rawcol::Roa], 100.0);
                const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
                const std::int32_t electrodes[4] = {m.a, m.b, m.m, m.n};
                for (int e = 0; e < 4; ++e) {
                    if (electrodes[e] < 0) {
                        EXPECT_TRUE(isNoValue(r[slots[e] + rawcol::X])) << "\"* * *\" reads as absent";
                        continue;
                    }
                    const cableelectrode& el = c.electrodes[static_cast<std::size_t>(electrodes[e])];
                    EXPECT_DOUBLE_EQ(r[slots[e] + rawcol::X], el.x);
                    EXPECT_DOUBLE_EQ(r[slots[e] + rawcol::Y], el.y);
                    EXPECT_DOUBLE_EQ(r[slots[e] + rawcol::Depth], el.z);
                }
            }

    test::FakeSurveyUi surveyUi;
    processfielddata_1(survey, false, false, surveyUi);
    ComputeGeometricFactors(survey, true, surveyUi);
    std::size_t records = 0;
    for (const source& src : survey.Sources)
        for (const datrec& datum : src.data) {
            ++records;
            auto at = [&](int e, int axis) {
                if (e < 0) return -1L;
                const elec& el = survey.Electrodes[static_cast<std::size_t>(e)];
                return position(axis == 0 ? el.x : el.y);
            };
            std::array<long, 8> key{at(src.a, 0), at(src.a, 1), at(src.b, 0), at(src.b, 1),
                                    at(datum.m, 0), at(datum.m, 1), at(datum.n, 0), at(datum.n, 1)};
            auto it = factorOf.find(key);
            if (it == factorOf.end()) {
                // Conditioning may have exchanged M and N for the sign of the factor.
                std::swap(key[4], key[6]);
                std::swap(key[5], key[7]);
                it = factorOf.find(key);
            }
            ASSERT_NE(it, factorOf.end());
            EXPECT_NEAR(std::abs(datum.g), it->second, 1e-9 * it->second);
        }
    EXPECT_EQ(records, kept.size());
}

} // namespace
} // namespace qv
