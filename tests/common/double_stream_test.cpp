// Checks the double-stream codec: byte layout, round trips of nested arrays of every element
// type, and refusal of truncated streams and oversized counts before any allocation.
#include "common/double_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace {

// Feeds written and hand-built streams to the reader and compares the values or expects a
// StreamError. The format is a plain run of 8-byte doubles: strings and arrays are preceded by
// their element count, nested arrays repeat this at each level, and no type is recorded, so reads
// have to follow the order and types of the writes. The two helpers convert between bytes and
// doubles, which lets a test put arbitrary values, such as a negative count, into a stream.
std::vector<double> asDoubles(const std::vector<std::uint8_t>& bytes) {
    std::vector<double> out(bytes.size() / 8);
    std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

std::vector<std::uint8_t> fromDoubles(const std::vector<double>& d) {
    std::vector<std::uint8_t> b(d.size() * 8);
    std::memcpy(b.data(), d.data(), b.size());
    return b;
}

TEST(DoubleStream, LayoutOfScalarsStringsAndArrays) {
    DoubleWriter w;
    w.writeInt(-3);
    w.writeBool(true);
    w.writeString("Ab\xe9");
    w.write(std::vector<std::vector<double>>{{1.5}, {}});
    w.writeComplex({2.0, -4.0});
    // Traced: -3, true as 1, length 3 and the bytes 65, 98, 233 (unsigned, so the last is not
    // negative), two rows, one element 1.5, an empty row as 0, then the complex as two bare
    // doubles without a count.
    const std::vector<double> expected{-3, 1, 3, 65, 98, 233, 2, 1, 1.5, 0, 2, -4};
    EXPECT_EQ(asDoubles(w.bytes()), expected);
    // Little-endian IEEE: 1.0 is 00 .. 00 F0 3F.
    DoubleWriter one;
    one.writeDouble(1.0);
    const std::vector<std::uint8_t> oneBytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(one.bytes(), oneBytes);
}

TEST(DoubleStream, RoundTripsNestedArraysOfEveryElementType) {
    const std::vector<double> d{0.1, -2e300, 123456789.0};
    const std::vector<std::vector<std::vector<double>>> d3{{{1, 2}, {}}, {}, {{3}}};
    const std::vector<int> i{-7, 0, 2147483647};
    const std::vector<std::vector<int>> i2{{1}, {2, 3}};
    const std::vector<bool> b{true, false, true};
    // The explicit length keeps the zero byte; from the bare literal the string would be empty.
    const std::vector<std::string> s{"", "x y", std::string("\0\xff", 2)};
    const std::vector<std::vector<complex>> c2{{{1, 2}}, {{3, 4}, {5, 6}}};
    const std::vector<float3d> f{{1, 2, 3, 4, 5}, {-1, -2, -3, -4, -2147483647}};

    DoubleWriter w;
    w.write(d);
    w.write(d3);
    w.write(i);
    w.write(i2);
    w.write(b);
    w.write(s);
    w.write(c2);
    w.write(f);
    DoubleReader r(w.bytes());
    EXPECT_EQ(r.read<std::vector<double>>(), d);
    EXPECT_EQ((r.read<std::vector<std::vector<std::vector<double>>>>()), d3);
    EXPECT_EQ(r.read<std::vector<int>>(), i);
    EXPECT_EQ(r.read<std::vector<std::vector<int>>>(), i2);
    EXPECT_EQ(r.read<std::vector<bool>>(), b);
    EXPECT_EQ(r.read<std::vector<std::string>>(), s);
    EXPECT_EQ(r.read<std::vector<std::vector<complex>>>(), c2);
    EXPECT_EQ(r.read<std::vector<float3d>>(), f);
    // Reading the right values is not enough: each read must also consume exactly what its write
    // produced.
    EXPECT_TRUE(r.atEnd());
}

TEST(DoubleStream, IntegersAndBooleansReadBackByTruncation) {
    // Truncation is toward zero, so -2.9 gives -2, and both 0.5 and -0.7 become 0 and read as
    // false.
    const auto bytes = fromDoubles({2.9, -2.9, 0.5, -0.7, 2.0});
    DoubleReader r(bytes);
    EXPECT_EQ(r.readInt(), 2);
    EXPECT_EQ(r.readInt(), -2);
    EXPECT_FALSE(r.readBool());
    EXPECT_FALSE(r.readBool());
    EXPECT_TRUE(r.readBool());
}

TEST(DoubleStream, EveryTruncatedPrefixIsRefused) {
    DoubleWriter w;
    w.write(std::vector<std::vector<double>>{{1, 2, 3}, {4}});
    w.writeString("abc");
    const auto full = w.bytes();
    // The stream is 11 doubles or 88 bytes, and cuts inside a double are tried too. Below 56 bytes
    // the array fails; from 56 on it is whole and the string fails.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        DoubleReader r(full.data(), cut);
        EXPECT_THROW(
            {
                r.read<std::vector<std::vector<double>>>();
                r.readString();
            },
            StreamError)
            << "prefix of " << cut << " bytes";
    }
}

struct BadCount {
    double count;
    const char* why;
};

class DoubleStreamBadCount : public ::testing::TestWithParam<BadCount> {};

TEST_P(DoubleStreamBadCount, IsRefusedBeforeAllocation) {
    // Followed by two doubles: no count above 2 fits.
    const auto bytes = fromDoubles({GetParam().count, 1.0, 2.0});
    DoubleReader r(bytes);
    EXPECT_THROW(r.read<std::vector<double>>(), StreamError) << GetParam().why;
}

// NaN makes ordered comparisons false, so a check that rejects only what is too small or too large
// would let it through; 1e300 must be refused while still a double, as converting it to size_t is
// undefined.
INSTANTIATE_TEST_SUITE_P(Counts, DoubleStreamBadCount,
                         ::testing::Values(BadCount{-1, "negative"}, BadCount{1.5, "not integral"},
                                           BadCount{3, "one more than the bytes left"},
                                           BadCount{1e18, "huge"}, BadCount{1e300, "beyond size_t"},
                                           BadCount{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           BadCount{std::numeric_limits<double>::infinity(), "infinite"}));

TEST(DoubleStream, CountOfComplexArrayNeedsTwoDoublesPerElement) {
    const auto okBytes = fromDoubles({1, 1, 2});
    DoubleReader ok(okBytes);
    EXPECT_EQ(ok.read<std::vector<complex>>().size(), 1u);
    // Two complex values need four doubles and three are left, so comparing the bare count with
    // the doubles left would wrongly accept it.
    const auto badBytes = fromDoubles({2, 1, 2, 3});
    DoubleReader bad(badBytes);
    EXPECT_THROW(bad.read<std::vector<complex>>(), StreamError);
}

TEST(DoubleStream, ValuesOutOfTheirRangeAreRefused) {
    const auto hugeInt = fromDoubles({1e19});
    EXPECT_THROW(DoubleReader(hugeInt).readInt(), StreamError);
    // 3e9 is integral but above the int maximum of 2147483647.
    const auto wideInt = fromDoubles({3e9});
    EXPECT_THROW(DoubleReader(wideInt).read<int>(), StreamError);
    const auto highChar = fromDoubles({1, 256});
    EXPECT_THROW(DoubleReader(highChar).readString(), StreamError);
    const auto negChar = fromDoubles({1, -1});
    EXPECT_THROW(DoubleReader(negChar).readString(), StreamError);
    // NaN differs from zero, so a plain conversion would yield true.
    const auto nanBool = fromDoubles({std::numeric_limits<double>::quiet_NaN()});
    EXPECT_THROW(DoubleReader(nanBool).readBool(), StreamError);
}

} // namespace
} // namespace qv
