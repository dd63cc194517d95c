// Guards the automatic LinLog factor (search candidates and ratio test, pairs of one sign only,
// lower median of chargeability, stored factors kept) and the value prompts' range checks,
// including the water settings that must never reach a job out of range.
#include "enginelink/inversion_options.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

SurveyState surveyWith(const std::vector<double>& res, const std::vector<double>& ip) {
    SurveyState s;
    source src;
    for (std::size_t i = 0; i < std::max(res.size(), ip.size()); ++i) {
        datrec d;
        d.obsRes = i < res.size() ? res[i] : NoValue;
        d.obsIp = i < ip.size() ? ip[i] : NoValue;
        src.data.push_back(d);
    }
    s.Sources = {src};
    return s;
}

// Score by the definition, summed over ordered same-sign pairs.
double score(const std::vector<double>& x, double c) {
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (i == j || x[i] == 0.0 || x[j] == 0.0 || (x[i] > 0) != (x[j] > 0)) continue;
            auto S = [c](double v) { return (v > 0 ? 1.0 : -1.0) * std::log10(std::fabs(v) / c + 1.0); };
            sum += std::fabs(S(x[i]) - S(x[j]));
        }
    return sum;
}

TEST(LinLogSearch, CandidatesDoubleUntilTheScoreDropsBelowNinetyPerCent) {
    const std::vector<double> x{1, 2, 4, 8};
    EXPECT_NEAR(score(x, 0.2), 5.569, 0.005);
    EXPECT_NEAR(score(x, 0.4) / score(x, 0.2), 0.933, 0.001);
    EXPECT_NEAR(score(x, 0.8) / score(x, 0.2), 0.827, 0.001);
    EXPECT_DOUBLE_EQ(LinLogSearch(x), 0.8);
}

TEST(LinLogSearch, SamplesOfTheOtherSignFormNoPairs) {
    // The lone negative sample only lowers the smallest |x|; the pairs are those of 1, 2, 4, 8.
    const std::vector<double> x{1, 2, 4, 8, -0.5};
    // Candidates 0.1, 0.2, 0.4, ... scored by the definition: 0.4 is the first below 0.9 of the
    // score at 0.1, and a negative sample that paired with the others would change that.
    EXPECT_GE(score(x, 0.2), 0.9 * score(x, 0.1));
    EXPECT_LT(score(x, 0.4), 0.9 * score(x, 0.1));
    EXPECT_DOUBLE_EQ(LinLogSearch(x), 0.4);
    EXPECT_DOUBLE_EQ(score(x, 0.1), score({1, 2, 4, 8}, 0.1));
}

TEST(LinLogSearch, EndsWithoutPairs) {
    EXPECT_DOUBLE_EQ(LinLogSearch({5.0}), 1.0); // first candidate a / 5
    EXPECT_EQ(LinLogSearch({0.0, 0.0}), 0.0);
    EXPECT_DOUBLE_EQ(LinLogSearch({3.0, 3.0, 3.0}), 0.6);
}

TEST(AutoNormFactor, ChargeabilityUsesFiveTimesTheLowerMedian) {
    SurveyState s = surveyWith({}, {3, -1, 2});
    AutoNormFactor(s, 1, 0.0);
    EXPECT_DOUBLE_EQ(s.DataNormFactor[1], 10.0);
    SurveyState two = surveyWith({}, {7, 9});
    AutoNormFactor(two, 1, 0.0);
    EXPECT_DOUBLE_EQ(two.DataNormFactor[1], 5.0);
    // Stored factors and the linear-norm marker stay.
    AutoNormFactor(s, 1, NoValue);
    EXPECT_EQ(s.DataNormFactor[1], NoValue);
    AutoNormFactor(s, 1, 2.5);
    EXPECT_EQ(s.DataNormFactor[1], 2.5);
    // No sample: nothing changes.
    SurveyState none = surveyWith({1.0}, {});
    none.DataNormFactor[1] = -1.0;
    AutoNormFactor(none, 1, -1.0);
    EXPECT_EQ(none.DataNormFactor[1], -1.0);
}

TEST(AutoNormFactor, ResistivityOnlyWithSignedData) {
    SurveyState s = surveyWith({1, 2, NoValue, 4, 8}, {});
    AutoNormFactor(s, 0, 0.0);
    EXPECT_EQ(s.DataNormFactor[0], 0.0);
    s.SignedDataAllowed = true;
    AutoNormFactor(s, 0, 0.0);
    EXPECT_DOUBLE_EQ(s.DataNormFactor[0], 0.8);
}

TEST(InversionPrompts, AnswersAreTakenOnlyInTheirRanges) {
    EXPECT_EQ(ParseDecFactor("1"), 1.0);
    EXPECT_EQ(ParseDecFactor("2,5"), 2.5);
    EXPECT_EQ(ParseDecFactor("3"), 3.0);
    EXPECT_FALSE(ParseDecFactor("3.01"));
    EXPECT_FALSE(ParseDecFactor("0.9"));
    EXPECT_FALSE(ParseDecFactor("abc"));

    EXPECT_EQ(ParseLinLogFactor("0.0005"), 0.0005);
    EXPECT_EQ(ParseLinLogFactor("-1"), -1.0);
    EXPECT_EQ(ParseLinLogFactor("1000"), 1000.0);
    EXPECT_EQ(ParseLinLogFactor("*"), NoValue);
    EXPECT_EQ(ParseLinLogFactor("1001"), NoValue);
    EXPECT_EQ(ParseLinLogFactor("-3"), NoValue);

    EXPECT_EQ(ParsePushingFactor("42"), 42.0);
    EXPECT_EQ(ParsePushingFactor("x"), 1.0);

    EXPECT_EQ(ParseOffLayers("4"), 4);
    EXPECT_FALSE(ParseOffLayers("2.5"));
    EXPECT_FALSE(ParseOffLayers("11"));

    EXPECT_EQ(ParseWaterResistivity("0.3"), 0.3);
    EXPECT_FALSE(ParseWaterResistivity("0"));
    EXPECT_FALSE(ParseWaterResistivity("-5"));
    EXPECT_FALSE(ParseWaterResistivity("water"));
    EXPECT_FALSE(ParseWaterResistivity("1e7"));

    EXPECT_EQ(ParseSublayerCount("3"), 3);
    EXPECT_EQ(ParseSublayerCount("2.5"), 2); // halves to even
    EXPECT_EQ(ParseSublayerCount("0"), 0);
    EXPECT_FALSE(ParseSublayerCount("-1"));
    EXPECT_FALSE(ParseSublayerCount("51"));
    EXPECT_FALSE(ParseSublayerCount("many"));
}

TEST(InversionOptions, StartValues) {
    const InversionOptions o;
    EXPECT_EQ(o.Norm, 2); // "L0"
    EXPECT_EQ(o.Resolution, 1);
    EXPECT_EQ(o.ReferenceModel, 1);
    EXPECT_EQ(o.DampingDecFactor, 1.1);
    EXPECT_EQ(o.LayeredTopLayersOff, 3);
    EXPECT_EQ(o.LayeredWindowSize, 2);
    EXPECT_TRUE(o.ShowProgress);
    const CalculationSetup s;
    EXPECT_EQ(s.InversionMethod, 1);
    EXPECT_EQ(s.SolverType, 0);
    EXPECT_EQ(s.SolverMaxIterations, 100);
}

TEST(WaterParams, CheckedBeforeAJob) {
    SurveyState s;
    EXPECT_EQ(CheckWaterParams(s), "");
    s.WaterParams = {-2.0, 30.0, 3.0};
    EXPECT_EQ(CheckWaterParams(s), "");
    EXPECT_EQ(WaterSublayers(s.WaterParams), 3);
    s.WaterParams[2] = 2.5;
    EXPECT_EQ(WaterSublayers(s.WaterParams), 2);
    s.WaterParams[2] = 1e9;
    EXPECT_NE(CheckWaterParams(s), "");
    s.WaterParams[2] = 3.0;
    s.WaterParams[1] = NoValue;
    EXPECT_NE(CheckWaterParams(s), "");
    s.WaterParams[1] = std::nan("");
    EXPECT_NE(CheckWaterParams(s), "");
}

} // namespace
} // namespace qv
