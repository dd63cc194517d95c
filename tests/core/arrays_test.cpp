// Guards the array routines: the unset-slot rules of insertion, deletion past the end, deep
// copies that share nothing, the colour ramp's rounding, and that every statistic skips the
// no-value marker and gives its documented value when nothing is valid; which path
// EnsureAscending takes (also over the first values only) and that it always ends ascending, and the
// duplicate rules of the list helpers (tolerance in one or both coordinates, marker).
#include "core/arrays.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

TEST(ArrayEdits, InsertAndDelete) {
    arofintM out;
    InsertInt({1, 2, 3}, 10, 7, out);
    EXPECT_EQ(out, (arofintM{1, 2, 3, 7}));
    InsertInt({1, 2, 3}, 1, InsertIntUnset, out);
    EXPECT_EQ(out, (arofintM{1, 2, 2, 3})); // the old element stands twice
    InsertInt({1, 2, 3}, 3, InsertIntUnset, out);
    EXPECT_EQ(out, (arofintM{1, 2, 3, 0})); // at the end the new slot stays zero
    InsertInt({}, 0, 4, out);
    EXPECT_EQ(out, arofintM{4});

    arofdoubleM d;
    InsertDouble({1, 2}, 0, 5, d);
    EXPECT_EQ(d, (arofdoubleM{5, 1, 2}));
    InsertDouble({1, 2}, 0, NoValue, d);
    EXPECT_EQ(d, (arofdoubleM{1, 1, 2}));
    InsertDouble({1, 2}, 2, 9, d);
    EXPECT_EQ(d, (arofdoubleM{1, 2, 9}));

    DeleteInt({1, 2, 3}, 7, out);
    EXPECT_EQ(out, (arofintM{1, 2}));
    DeleteInt({1, 2, 3}, 0, out);
    EXPECT_EQ(out, (arofintM{2, 3}));
    DeleteDouble({NoValue}, 0, d);
    EXPECT_TRUE(d.empty());
    arofcomplexM c;
    DeleteComplex({{1, 2}, {3, 4}}, 1, c);
    EXPECT_EQ(c, (arofcomplexM{{1, 2}}));
    // The source may be the destination.
    arofdoubleM self{1, 2, 3};
    DeleteDouble(self, 1, self);
    EXPECT_EQ(self, (arofdoubleM{1, 3}));
    InsertDouble(self, 1, NoValue, self);
    EXPECT_EQ(self, (arofdoubleM{1, 3, 3}));
}

TEST(ArrayEdits, FillCopyAndConvert) {
    ararofdoubleM src{{1, 2}, {3}};
    ararofdoubleM copy;
    CopyDoubles2D(src, copy);
    copy[0][0] = 9;
    EXPECT_EQ(src[0][0], 1); // the copy shares no row with the source
    arararofdoubleM cube{{{1, 2}, {3}}, {{4}}};
    FillDoubles3D(cube, 0.5);
    EXPECT_EQ(cube, (arararofdoubleM{{{0.5, 0.5}, {0.5}}, {{0.5}}}));
    arararofcomplexM cc{{{{1, 1}}}, {}};
    FillComplexes3D(cc, {2, 3});
    EXPECT_EQ(cc, (arararofcomplexM{{{{2, 3}}}, {}}));

    EXPECT_EQ(DoublesToComplexes({1, 2, 3}), (arofcomplexM{{1, 2}}));
    EXPECT_EQ(ComplexesToDoubles({{1, 2}, {3, 4}}), (arofdoubleM{1, 2, 3, 4}));
    const arofdoubleM ln = LnOfDoubles({1, std::exp(2.0)});
    EXPECT_DOUBLE_EQ(ln[1], 2.0);
    EXPECT_EQ(ExpOfDoubles({0}), arofdoubleM{1});
}

struct StatCase {
    const char* name;
    arofdoubleM values;
    int count;
    double sum, mean, robust, max, min;
};

TEST(Statistics, MarkerSkippedInEveryStatistic) {
    const double M = NoValue;
    const StatCase cases[] = {
        {"empty", {}, 0, 0, M, M, -1e20, 1e20},
        {"markers only", {M, M}, 0, 0, M, M, -1e20, 1e20},
        {"one value", {M, 4}, 1, 4, 4, 4, 4, 4},
        {"two valid: plain mean", {3, M, 5}, 2, 8, 4, 4, 5, 3},
        {"marker first", {M, 5, M, 7}, 2, 12, 6, 6, 7, 5},
        {"robust drops far values", {1, 2, 10}, 3, 13, 13.0 / 3, 2, 10, 1},
        {"robust stops on equal values", {4, 4, 4, 9}, 4, 21, 5.25, 4, 9, 4},
        {"robust with marker inside", {4, M, 4, 4, 9}, 4, 21, 5.25, 4, 9, 4},
        {"negative values", {-3, -1, M, -2}, 3, -6, -2, -2, -1, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountValid(c.values), c.count);
        EXPECT_DOUBLE_EQ(SumOfValid(c.values), c.sum);
        EXPECT_DOUBLE_EQ(MeanOfValid(c.values), c.mean);
        EXPECT_DOUBLE_EQ(RobustMean(c.values), c.robust);
        EXPECT_EQ(MaxOfDoubles(c.values), c.max);
        EXPECT_EQ(MinOfDoubles(c.values), c.min);
        // The nested forms agree with the flat ones on a single row.
        EXPECT_EQ(MaxOfDoubles2D({c.values}), c.max);
        EXPECT_EQ(MinOfDoubles2D({c.values}), c.min);
        EXPECT_EQ(MinOfDoubles3D({{c.values}}), c.min);
    }
}

// A NaN among the values (the mean of coinciding node lines) used to keep the robust mean
// marking the same element for ever; now it ends with a NaN the caller can refuse.
TEST(Statistics, RobustMeanWithNaNEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const arofdoubleM& v : {arofdoubleM{nan, nan, nan}, arofdoubleM{1, nan, 3, 4}, arofdoubleM{nan, 2, 2}}) {
        EXPECT_TRUE(std::isnan(RobustMean(v)));
    }
}

TEST(Statistics, NestedExtremes) {
    const double M = NoValue;
    EXPECT_EQ(MaxOfDoubles2D({}), -1e20);
    EXPECT_EQ(MinOfDoubles2D({}), 1e20);
    EXPECT_EQ(MinOfDoubles3D({}), 1e20);
    EXPECT_EQ(MaxOfDoubles2D({{M}, {}, {2, M, 8}, {5}}), 8);
    EXPECT_EQ(MinOfDoubles2D({{M}, {}, {2, M, 8}, {5}}), 2);
    EXPECT_EQ(MinOfDoubles3D({{{7}}, {{M, 3}, {}}}), 3);
    // Values beyond the no-extreme constants are still found when they stand in the first row.
    EXPECT_EQ(MaxOfDoubles2D({{-1e25}, {-1e30}}), -1e25);
}

TEST(InterpolateColors, RampsAndFirstColours) {
    const int black = 0, white = 0xFFFFFF;
    arofintM out;
    InterpolateColors(4, {black, white}, 1, out);
    arofintM greys;
    for (int v : {0, 64, 128, 191, 255}) greys.push_back(v | v << 8 | v << 16); // 63.75 -> 64, 191.25 -> 191
    EXPECT_EQ(out, greys);
    const int red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    InterpolateColors(1, {red, green, blue}, 2, out);
    EXPECT_EQ(out, (arofintM{red, green}));
    // Two segments over N = 4: the shared entry takes the later segment's start colour.
    InterpolateColors(4, {red, green, blue}, 2, out);
    EXPECT_EQ(out[2], green);
    EXPECT_EQ(out[4], blue);
    EXPECT_EQ(out[1], 0x008080); // 127.5 rounds to even 128 in both channels
    // A system colour (window background) is resolved before the ramp.
    InterpolateColors(2, {black, static_cast<int>(0xFF000005u)}, 1, out);
    EXPECT_EQ(out[2], white);
}

TEST(EnsureAscendingArray, ReversesSortsOrLeaves) {
    struct Case {
        arofdoubleM in;
        arofdoubleM out;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {5}},
        {{1, 2, 3}, {1, 2, 3}},
        {{3, 2, 1}, {1, 2, 3}},
        {{1, 3, 2}, {1, 2, 3}},
        {{1, 1, 2}, {1, 1, 2}},
        {{2, 2, 1}, {1, 2, 2}},
        {{0.5, -3, 12, 7, 7, -1e9, 4}, {-1e9, -3, 0.5, 4, 7, 7, 12}},
    };
    for (const Case& c : cases) {
        arofdoubleM v = c.in;
        EnsureAscendingArray(v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(AddUniqueInt, AppendsOnlyNewValues) {
    arofintM list{4, 7};
    AddUniqueInt(list, 7);
    EXPECT_EQ(list, (arofintM{4, 7}));
    AddUniqueInt(list, 4);
    EXPECT_EQ(list, (arofintM{4, 7}));
    AddUniqueInt(list, -2);
    EXPECT_EQ(list, (arofintM{4, 7, -2}));
    arofintM empty;
    AddUniqueInt(empty, 0);
    EXPECT_EQ(empty, (arofintM{0}));
}

TEST(AddDistinctValue, ToleranceAndMarker) {
    struct Case {
        double value;
        double tolerance;
        bool appended;
    };
    const Case cases[] = {
        {2.000001, 0.00001, false}, {2.00002, 0.00001, true}, {0.999995, 0.00001, false},
        {NoValue, 0.00001, false},  {3, 0.0, true},           {1, 0.0, true},
    };
    for (const Case& c : cases) {
        arofdoubleM list{1, 2};
        AddDistinctValue(list, c.tolerance, c.value);
        EXPECT_EQ(list.size(), c.appended ? 3u : 2u) << c.value;
        if (c.appended) {
            EXPECT_EQ(list.back(), c.value);
        }
    }
    arofdoubleM list;
    AddDistinctValue(list, 0.00001, NoValue);
    EXPECT_TRUE(list.empty());
}

TEST(AddUniquePoint, ToleranceInBothCoordinates)
{
    arofcomplexM pts;
    AddUniquePoint(pts, {1, 1}, 0.5);
    AddUniquePoint(pts, {1.2, 1.3}, 0.5); // within in x and y
    AddUniquePoint(pts, {1.2, 1.6}, 0.5); // y too far
    AddUniquePoint(pts, {NoValue, 0}, 0.5);
    EXPECT_EQ(pts, (arofcomplexM{{1, 1}, {1.2, 1.6}}));
    arofcomplexM all;
    AddUniquePoint(all, {1, 1}, 0.0);
    AddUniquePoint(all, {1, 1}, 0.0);
    EXPECT_EQ(all.size(), 2u);
}

TEST(EnsureAscending, KeepsReversesOrSorts)
{
    arofdoubleM a{3, 2, 1};
    EnsureAscending(a, 3);
    EXPECT_EQ(a, (arofdoubleM{1, 2, 3}));
    arofdoubleM b{1, 1, 2};
    EnsureAscending(b, 3);
    EXPECT_EQ(b, (arofdoubleM{1, 1, 2}));
    arofdoubleM c{5, 1, 4, 2, 9};
    EnsureAscending(c, 4); // only the first four
    EXPECT_EQ(c, (arofdoubleM{1, 2, 4, 5, 9}));
    arofdoubleM d{2, 1};
    EnsureAscending(d, 10); // a count beyond the list orders the whole list
    EXPECT_EQ(d, (arofdoubleM{1, 2}));
}

} // namespace
} // namespace qv
