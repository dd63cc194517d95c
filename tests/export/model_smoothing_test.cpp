// Smoothing and rasterisation of a cell model against hand-worked values.
#include "export/model_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

arararofdoubleM uniform(int n, double v) { return arararofdoubleM(n, ararofdoubleM(n, arofdoubleM(n, v))); }

TEST(ModelSmoothing, OnePassOnASpikeKeepsAThirdAndGivesEachNeighbourANinth) {
    arararofdoubleM m = uniform(5, 1.0);
    // The spike stands 9 above its surroundings. The cell's own weight is 3/9 and each of its six
    // face neighbours has 1/9, which add up to 1: the centre becomes 1 + 3 = 4 and each neighbour
    // 1 + 1 = 2.
    m[2][2][2] = 10.0;
    arararofdoubleM out;
    ASSERT_TRUE(SmoothModel(m, 1, false, out));
    EXPECT_NEAR(out[2][2][2], 1.0 + 9.0 * 3.0 / 9.0, 1e-12);
    for (const auto& [i, j, k] : {std::array{1, 2, 2}, {3, 2, 2}, {2, 1, 2}, {2, 3, 2}, {2, 2, 1}, {2, 2, 3}})
        EXPECT_NEAR(out[i][j][k], 1.0 + 9.0 / 9.0, 1e-12);
    EXPECT_EQ(out[1][1][2], 1.0) << "a diagonal cell is no neighbour";
    // Logarithmic: the same weights on ln v.
    ASSERT_TRUE(SmoothModel(m, 1, true, out));
    // The background of 1 has logarithm 0 and adds nothing, so the centre is the cube root of 10,
    // about 2.154.
    EXPECT_NEAR(out[2][2][2], std::exp(3.0 * std::log(10.0) / 9.0), 1e-12);
    EXPECT_NEAR(out[2][3][2], std::exp(std::log(10.0) / 9.0), 1e-12);
}

TEST(ModelSmoothing, FacesRepeatThemselvesSoAUniformModelStaysUniform) {
    // One cell thick along the first axis, so every cell lies on a face. A missing neighbour
    // counts as the cell itself; if it were left out, the weights would no longer add up to 1 and
    // the values would sink.
    const arararofdoubleM m = {{{4.0, 4.0, 4.0}, {4.0, 4.0, 4.0}}};
    for (bool log : {false, true}) {
        arararofdoubleM out;
        ASSERT_TRUE(SmoothModel(m, 7, log, out));
        for (const auto& row : out)
            for (const auto& column : row)
                for (double v : column) EXPECT_NEAR(v, 4.0, 1e-12);
    }
    // Two passes equal one pass applied twice.
    arararofdoubleM spike = uniform(4, 2.0), once, twice, again;
    // A corner cell lacks three neighbours and so weighs 6/9 itself: the first pass gives 2 + 18 *
    // 6/9 = 14.
    spike[0][0][0] = 20.0;
    ASSERT_TRUE(SmoothModel(spike, 1, false, once));
    ASSERT_TRUE(SmoothModel(once, 1, false, again));
    ASSERT_TRUE(SmoothModel(spike, 2, false, twice));
    EXPECT_EQ(twice, again);
}

TEST(ModelSmoothing, RasterLevels) {
    struct Case {
        arofdoubleM values;
        int degree;
        bool log;
        arofdoubleM expected;
    };
    // A degree of n gives n + 1 evenly spaced levels from the smallest to the largest value. With
    // degree 4 on 0..1, 0.3 is 1.2 steps, rounds to 1 and becomes 0.25; 0.74 is 2.96 steps and
    // becomes 0.75.
    const Case cases[] = {
        // Degree 1: the nearer extreme; the exact middle rounds to even (0), i.e. to vmin.
        {{0, 0.5, 0.49, 0.51, 1}, 1, false, {0, 0, 0, 1, 1}},
        {{0, 0.2, 0.3, 0.74, 0.76, 1}, 4, false, {0, 0.25, 0.25, 0.75, 0.75, 1}},
        // ln levels 0, ln 10, ln 100 for 1..100 in two steps; 5 lies nearer ln 10 than 0.
        {{1, 5, 30, 100}, 2, true, {1, 10, 10, 100}},
        // A constant model is left as it is.
        {{3, 3, 3}, 5, false, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        const arararofdoubleM m = {{c.values}};
        arararofdoubleM out;
        ASSERT_TRUE(RasterizeModel(m, c.degree, c.log, out));
        for (std::size_t n = 0; n < c.values.size(); ++n)
            EXPECT_NEAR(out[0][0][n], c.expected[n], 1e-12) << c.values[n] << " degree " << c.degree;
    }
}

TEST(ModelSmoothing, LogOperationsRefuseValuesWithoutALogarithm) {
    const arararofdoubleM m = {{{1.0, 0.0, -2.0, 5.0}}};
    // A recognisable content, to show that a refused call does not clear or resize the output.
    arararofdoubleM out = {{{7.0}}};
    EXPECT_FALSE(SmoothModel(m, 1, true, out));
    EXPECT_FALSE(RasterizeModel(m, 1, true, out));
    EXPECT_EQ(out, (arararofdoubleM{{{7.0}}})) << "left alone";
    EXPECT_EQ(LogModelProblem(m, true), "2 of 4 cells hold a value of 0 or below, which has no logarithm: the model "
                                        "is left as it is.");
    EXPECT_TRUE(LogModelProblem(m, false).empty());
    // Without the logarithm, zero and negative values are ordinary input.
    EXPECT_TRUE(SmoothModel(m, 1, false, out));
}

} // namespace
} // namespace qv
