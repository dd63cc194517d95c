// Guards the generated survey summary (kind, counts, usable records, array classes and their
// order) and the slice dialog's depth rows (evenly inside the model, text and outside depths dropped).
#include "app/project_summary.h"

#include <gtest/gtest.h>

namespace {

using qv::datrec;
using qv::source;
using qv::SurveyState;

// A record that counts as usable: it has a measured value, a weight above zero and its use flag
// set. exampleSurvey later breaks these three conditions one at a time, so all of them must hold
// here.
datrec datum(int m, int n) {
    datrec d;
    d.m = m;
    d.n = n;
    d.obsRoa = 100.0;
    d.weight = 1.0;
    d.use = true;
    return d;
}

// Sources with `a`, `b` (-1 none), each holding `count` data of potential electrodes `m`, `n`.
void addSources(SurveyState& s, int sources, int b, int count, int m, int n) {
    // Sources are appended, so calls build the survey in order and a later call's sources start at
    // the index where the earlier ones ended. With a = 0, and b, m and n up to 3 in these tests,
    // four electrodes are enough.
    for (int i = 0; i < sources; ++i) {
        source src;
        src.a = 0;
        src.b = b;
        for (int k = 0; k < count; ++k) src.data.push_back(datum(m, n));
        s.Sources.push_back(src);
    }
}

// 64 electrodes; 150 dipole sources with 6 four-electrode data and 60 pole sources with 5
// pole-dipole data: 1200 records. 20 of the pole data cannot be used and are made pole-pole, so
// their class must not appear.
SurveyState exampleSurvey() {
    SurveyState s;
    s.Electrodes.resize(64);
    addSources(s, 150, 1, 6, 2, 3);
    addSources(s, 60, -1, 5, 2, 3);
    int spoiled = 0;
    // Index 150 is the first pole source, because the 150 dipole sources were added before it. At
    // 5 data each, the 20 spoiled records are all the data of sources 150 to 153.
    for (std::size_t i = 150; i < s.Sources.size() && spoiled < 20; ++i)
        for (datrec& d : s.Sources[i].data) {
            if (spoiled == 20) break;
            d.n = -1;
            // Each record gets just one defect, in turn: 7 lose their value, 7 their weight and 6
            // their use flag. If the summary overlooked any one of these, the count would exceed
            // 1180 and pole-pole would join the arrays.
            if (spoiled % 3 == 0) d.obsRoa = qv::NoValue;
            if (spoiled % 3 == 1) d.weight = 0.0;
            if (spoiled % 3 == 2) d.use = false;
            ++spoiled;
        }
    return s;
}

TEST(SurveySummaryText, KindCountsAndArrays) {
    struct Case {
        const char* name;
        std::function<void(SurveyState&, qv::MeshState&)> change;
        std::string text;
    };
    const Case cases[] = {
        {"the example", [](SurveyState&, qv::MeshState&) {},
         "Land survey, 64 electrodes, 210 sources, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
        {"water", [](SurveyState& s, qv::MeshState&) { s.WaterParams = {5, 0}; },
         "Water survey, 64 electrodes, 210 sources, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
        {"one water value is still land", [](SurveyState& s, qv::MeshState&) { s.WaterParams = {5}; },
         "Land survey, 64 electrodes, 210 sources, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
        {"boreholes before water",
         [](SurveyState& s, qv::MeshState& m) {
             // Three water values would make this a water survey on their own, so the case shows
             // that the borehole flag takes precedence.
             s.WaterParams = {5, 0, 2};
             m.BoreholeSurvey = 1;
         },
         "Cross-borehole survey, 64 electrodes, 210 sources, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
        {"three lines", [](SurveyState& s, qv::MeshState&) { s.LineNumbers[0] = {1, 2, 3}; },
         "Land survey, 64 electrodes, 210 sources, 3 lines, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
        {"one line is not counted", [](SurveyState& s, qv::MeshState&) { s.LineNumbers[0] = {1}; },
         "Land survey, 64 electrodes, 210 sources, 1180/1200 records, arrays:4-electrodes,pole-dipole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh survey, so no change carries over into the next one.
        SurveyState s = exampleSurvey();
        qv::MeshState mesh;
        c.change(s, mesh);
        EXPECT_EQ(qv::SurveySummaryText(s, mesh), c.text);
    }
}

TEST(SurveySummaryText, ArrayClassesOfPolesAndUnclassifiedData) {
    struct Case {
        const char* name;
        int b, m, n;
        std::string ending;
    };
    // The class follows from which electrodes are -1. An unclassified record adds no array name
    // but still counts as usable, hence 6/6 records with an empty list in the last case.
    const Case cases[] = {
        {"pole-pole only", -1, 2, -1, "arrays:pole-pole"},
        {"the missing potential electrode may be M", -1, -1, 3, "arrays:pole-pole"},
        {"dipole-pole is not classified", 1, 2, -1, "arrays:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyState s;
        s.Electrodes.resize(4);
        addSources(s, 2, c.b, 3, c.m, c.n);
        const std::string text = qv::SurveySummaryText(s, {});
        EXPECT_EQ(text, "Land survey, 4 electrodes, 2 sources, 6/6 records, " + c.ending);
    }
    // Sources alone are not enough: with no records the whole text is empty, not a summary reading
    // 0/0.
    SurveyState empty;
    empty.Electrodes.resize(4);
    addSources(empty, 3, 1, 0, 2, 3);
    EXPECT_EQ(qv::SurveySummaryText(empty, {}), "") << "sources without data";
}

TEST(SliceDepths, EvenlyInsideTheModel) {
    // The depths split the range into count + 1 equal parts and leave out both ends: 40 / 4 gives
    // steps of 10. The next check runs from a larger top to a smaller bottom, where -40 / 2 gives
    // 80.
    EXPECT_EQ(qv::SliceDepths(0, 40, 3), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(qv::SliceDepths(100, 60, 1), (std::vector<double>{80}));
    EXPECT_TRUE(qv::SliceDepths(0, 40, 0).empty());
}

TEST(SliceDepths, BuildKeepsNumbersInsideTheRange) {
    struct Case {
        const char* name;
        double top, bottom;
        std::vector<std::string> rows;
        std::vector<double> kept;
    };
    // Both ends of the range are kept, a decimal comma reads as a point, and rows stay in the
    // order typed, so 0 comes last. The second case also keeps a repeated depth: "100" and "1e2"
    // both yield 100.
    const Case cases[] = {
        {"from the surface", 0, 40, {"5", "abc", "12,5", "-1", "40", "41", "", "0"}, {5, 12.5, 40, 0}},
        {"absolute, top above bottom", 100, 60, {"80", "59.9", "100", "1e2", "7 m"}, {80, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::KeptSliceDepths(c.rows, c.top, c.bottom), c.kept);
    }
}

} // namespace
