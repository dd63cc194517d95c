// Guards the refusal of electrode positions the calculation cannot tell apart: pairs closer than
// a micrometre without coinciding (denormal coordinates, a lost exponent) and coordinates that are
// not numbers, while coinciding, absent and ordinary positions of any size pass.

#include "core/electrode_spacing.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

using test::at;
using test::rawRow;

struct SpacingCase {
    const char* name;
    ararofdoubleM rows;
    const char* expected; // a part of the message, or "" when the rows pass
};

class ElectrodeSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(ElectrodeSpacing, RefusesOnlyPositionsThatCannotBeToldApart)
{
    const SpacingCase& c = GetParam();
    const std::string why = RawElectrodeSpacingProblem(c.rows);
    if (*c.expected == '\0')
        EXPECT_EQ(why, "");
    else
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
}

const double Inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ElectrodeSpacing,
    ::testing::Values(
        SpacingCase{"Ordinary", {rawRow(at(0), at(3), at(1), at(2)), rawRow(at(1), at(4), at(2), at(3))}, ""},
        SpacingCase{"FarFromTheOrigin",
                    {rawRow(at(6.5e6, 4.1e6), at(6.5e6 + 3, 4.1e6), at(6.5e6 + 1, 4.1e6), at(6.5e6 + 2, 4.1e6))},
                    ""},
        SpacingCase{"ExactlyAMicrometreApart", {rawRow(at(0), at(3e-6), at(1e-6), at(2e-6))}, ""},
        SpacingCase{"DenormalInOneRecord",
                    {rawRow(at(10), at(13), at(11), at(12)), rawRow(at(2e-317), at(8e-317), at(4e-317), at(6e-317))},
                    "Data record 2 places electrodes at (2E-317, 0, 0) and (8E-317, 0, 0), closer than 1E-06 m"},
        SpacingCase{"CloseAcrossRecords", {rawRow(at(0), at(3), at(1), at(2)), rawRow(at(5), at(8), at(6), at(1 + 1e-9))},
                    "Data records 1 and 2 place"},
        SpacingCase{"CloseInDepthOnly", {rawRow(at(0, 0, 1), at(3), at(1), at(0, 0, 1 + 1e-8))}, "closer than"},
        SpacingCase{"InfiniteCoordinate", {rawRow(at(0), at(3), at(1), at(Inf))},
                    "Data record 1 holds an electrode coordinate that is not a number"},
        SpacingCase{"AbsentElectrodesSkipped", {rawRow(at(0), test::Absent, at(1), test::Absent)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElectrodeSpacing, ALongLineOnOneXIsCheckedInLinearTime)
{
    // Many electrodes sharing x (a line along y) must not make the check compare all pairs.
    ararofdoubleM rows;
    for (int i = 0; i + 3 < 40000; i += 4)
        rows.push_back(rawRow(at(0, i), at(0, i + 3), at(0, i + 1), at(0, i + 2)));
    EXPECT_EQ(RawElectrodeSpacingProblem(rows), "");
}

} // namespace
} // namespace qv
