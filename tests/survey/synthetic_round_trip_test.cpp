// Guards the synthetic survey through the program's own reader of the text data format: rows lost
// or added, electrodes misplaced between lines and cable positions, an absent electrode read as
// present, observed values where there are none, and geometric factors of the loaded survey that
// differ from the designer's.

#include "reader_test_support.h"
#include "survey_test_support.h"

#include "common/no_value.h"
#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "import/text_data_reader.h"
#include "survey/synthetic_survey.h"
#include "tests/core/survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace qv {
namespace {

constexpr int Lines = 3;
constexpr double Separation = 7.5;

/// Pole-dipole on both sides, 24 electrodes 2 m apart, one shift of 12, the first 100 quadrupoles.
DesignerState hundredQuadrupoles() {
    DesignerState s;
    s.electrodeCount = 24;
    s.spacing = 2.0;
    s.shiftCount = 1;
    s.cableShift = 12;
    BuildLevels(s, ArrayKind::PoleDipole, subarray::Both);
    SelectDefaultCells(s, ArrayKind::PoleDipole);
    BuildQuadrupoles(s, ArrayKind::PoleDipole, subarray::Both);
    EXPECT_GE(s.quadrupoles.size(), 100u);
    s.quadrupoles.resize(100);
    return s;
}

TEST(SyntheticSurvey, ReadBackByTheTextDataReader) {
    const DesignerState d = hundredQuadrupoles();
    test::TempFolder folder;
    const std::string path = folder.file("tmp.w3d");
    ASSERT_TRUE(WriteDesignedSurvey(folder.path().string(), SyntheticSurveyText(d, Lines, Separation)).ok);

    test::NoQuestions readerUi;
    SurveyState survey;
    MeshState mesh;
    const TextReadResult read = ReadTextData({path}, TextReadOptions{}, readerUi, survey, mesh);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(survey.RawRows.size(), 600u) << "3 lines x 2 cable positions x 100 quadrupoles";

    // Where every electrode of every row should be: (cable position x shift + index) x spacing
    // along the line, line number x separation across.
    std::map<std::array<long, 5>, double> factorOf; // (line, A, B, M, N) in electrode steps -> K
    std::size_t r = 0;
    for (int line = 0; line < Lines; ++line)
        for (int p = 0; p <= d.shiftCount; ++p)
            for (const Quadrupole& q : d.quadrupoles) {
                const arofdoubleM& row = survey.RawRows[r++];
                SCOPED_TRACE("row " + std::to_string(r));
                EXPECT_EQ(row[rawcol::Line], line);
                EXPECT_TRUE(isNoValue(row[rawcol::Roa]));
                EXPECT_TRUE(isNoValue(row[rawcol::Ip]));
                EXPECT_TRUE(isNoValue(row[rawcol::Res]));
                std::array<long, 5> key{line, -1, -1, -1, -1};
                const int slots[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
                for (int e = 0; e < 4; ++e) {
                    if (q[e] < 0) {
                        // An electrode without x is absent, whatever the reader keeps as its y.
                        EXPECT_TRUE(isNoValue(row[slots[e] + rawcol::X]));
                        continue;
                    }
                    const double steps = p * d.cableShift + q[e];
                    EXPECT_DOUBLE_EQ(row[slots[e] + rawcol::X], steps * d.spacing);
                    EXPECT_DOUBLE_EQ(row[slots[e] + rawcol::Y], line * Separation);
                    key[std::size_t(e) + 1] = std::lround(steps);
                }
                factorOf[key] = d.levels[std::size_t(q[quad::Level])].cells[std::size_t(q[quad::Cell])].K;
            }

    test::FakeSurveyUi surveyUi;
    processfielddata_1(survey, false, false, surveyUi);
    ComputeGeometricFactors(survey, true, surveyUi);
    std::size_t records = 0;
    for (const source& s : survey.Sources) {
        EXPECT_EQ(s.b, -1) << "pole-dipole: B at infinity";
        for (const datrec& datum : s.data) {
            ++records;
            const elec& a = survey.Electrodes[std::size_t(s.a)];
            const elec& m = survey.Electrodes[std::size_t(datum.m)];
            const elec& n = survey.Electrodes[std::size_t(datum.n)];
            const std::array<long, 5> key{std::lround(a.y / Separation), std::lround(a.x / d.spacing), -1,
                                          std::lround(m.x / d.spacing), std::lround(n.x / d.spacing)};
            const auto it = factorOf.find(key);
            ASSERT_NE(it, factorOf.end());
            EXPECT_NEAR(std::abs(datum.g), it->second, 1e-9 * it->second);
        }
    }
    EXPECT_EQ(records, 600u);
    EXPECT_EQ(survey.Electrodes.size(), std::size_t(Lines * (d.electrodeCount + d.cableShift)));
}

} // namespace
} // namespace qv
