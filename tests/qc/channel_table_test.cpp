// Guards the channel table: the heading by channel kind, the value rules of each kind, rows read
// back without rounding what was not edited, and channel deletion that keeps every per-channel
// array of every record and every channel model in step.
#include "qc/channel_table.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Gives the channels one common kind and names them by position, so the first is "c0" and the
// second "c1".
std::vector<timelapsrec> channels(std::int32_t kind, std::initializer_list<double> values) {
    std::vector<timelapsrec> out;
    for (double v : values) {
        timelapsrec c;
        c.value = v;
        c.kind = kind;
        c.name = "c";
        c.name += std::to_string(out.size());
        out.push_back(c);
    }
    return out;
}

// Kinds 0 and 1 are headed as cycles, 2 and 3 as times, 4 and 6 as frequencies.
TEST(ChannelTable, HeadingByTheFirstChannelsKind) {
    const std::pair<std::int32_t, const char*> cases[] = {{0, "cycle"},   {1, "cycle"},   {2, "time, s"},
                                                          {3, "time, s"}, {4, "frq, Hz"}, {6, "frq, Hz"}};
    for (const auto& [kind, heading] : cases)
        EXPECT_EQ(ChannelValueHeader(channelValueKind(channels(kind, {1}))), heading) << kind;
}

// Times are accepted from 0.001 to 100 with both ends included, while frequencies and cycle
// numbers only have to be positive: "150" is refused as a time and taken as a frequency. A decimal
// comma reads like a point, so "0,5" gives 0.5.
TEST(ChannelTable, ValueRulesByKind) {
    using K = ChannelValueKind;
    const struct {
        K kind;
        const char* text;
        double value; // NoValue: refused
    } cases[] = {
        {K::Time, "0.0005", NoValue}, {K::Time, "150", NoValue}, {K::Time, "0,5", 0.5},  {K::Time, "100", 100},
        {K::Time, "0.001", 0.001},    {K::Time, "abc", NoValue}, {K::Time, "", NoValue}, {K::Frequency, "150", 150},
        {K::Frequency, "0.0005", 0.0005}, {K::Frequency, "0", NoValue}, {K::Frequency, "-2", NoValue},
        {K::Cycle, "101", 101},       {K::Cycle, "0", NoValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> v = ReadChannelValue(c.text, c.kind);
        // NoValue in the table stands for a refusal. In the other branch value_or turns an
        // unexpected refusal into a plain mismatch instead of reading an empty optional.
        if (c.value == NoValue)
            EXPECT_FALSE(v.has_value());
        else
            EXPECT_EQ(v.value_or(NoValue), c.value);
    }
}

// The text has two decimals, so 0.9 is shown as "0.90" and 0.145 cannot be shown in full. The
// `used` flag is the opposite of `excluded`.
TEST(ChannelTable, RowsAndReadBack) {
    std::vector<timelapsrec> ch = channels(2, {0.14, 0.145, 0.9});
    ch[1].excluded = true;
    const std::vector<ChannelRow> shown = ChannelRows(ch);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (ChannelRow{"1", "0.14", "c0", true}));
    EXPECT_FALSE(shown[1].used);
    EXPECT_EQ(shown[2].value, "0.90");

    // The reader receives the rows as shown and as edited, and the difference between them tells
    // it which values to parse. Row 1 changes only its check mark, so 0.145 survives although its
    // text is shorter. An empty string returned means success.
    std::vector<ChannelRow> edited = shown;
    edited[0].name = "first";
    edited[1].used = true;
    edited[2].value = "0,95";
    ASSERT_EQ(ReadChannelRows(ch, shown, edited), "");
    EXPECT_EQ(ch[0].name, "first");
    EXPECT_EQ(ch[1].value, 0.145) << "an unedited value is not rounded to its text";
    EXPECT_FALSE(ch[1].excluded);
    EXPECT_EQ(ch[2].value, 0.95);
}

TEST(ChannelTable, RefusedValueChangesNothing) {
    std::vector<timelapsrec> ch = channels(3, {0.14, 0.18});
    const std::vector<timelapsrec> before = ch;
    const std::vector<ChannelRow> shown = ChannelRows(ch);
    std::vector<ChannelRow> edited = shown;
    // A valid edit placed ahead of the refused one. The table is taken as a whole or not at all,
    // so the new name must not stick when 150, above the limit of 100 for times, is refused in the
    // next row. The message counts channels from 1.
    edited[0].name = "renamed";
    edited[1].value = "150";
    const std::string error = ReadChannelRows(ch, shown, edited);
    EXPECT_NE(error.find("Channel 2"), std::string::npos) << error;
    EXPECT_EQ(ch[0].name, before[0].name);
    EXPECT_EQ(ch[1].value, before[1].value);
}

/// Five channels; every record's per-channel arrays and every channel's model hold the channel's
/// number, so a shift shows.
SurveyState fiveChannels() {
    SurveyState s;
    s.Channels = channels(2, {0.1, 0.2, 0.3, 0.4, 0.5});
    // The model holds the channel's old number, so after a deletion it still tells which channel
    // it came from.
    for (std::size_t c = 0; c < 5; ++c) s.Channels[c].model = {{{double(c)}}};
    for (int src = 0; src < 2; ++src) {
        source so{0, 1, {}};
        for (int r = 0; r < 3; ++r) {
            datrec d;
            // The offsets 0, 10, 20 and 30 tell the arrays apart: 22 can only be channel 2 of
            // chSaved. chUse is true for even channels, so a flag left behind by a deleted odd
            // channel shows up as false.
            for (int c = 0; c < 5; ++c) {
                d.chObs.push_back(c);
                d.chCalc.push_back(10 + c);
                d.chSaved.push_back(20 + c);
                d.chWeight.push_back(30 + c);
                d.chUse.push_back(c % 2 == 0);
            }
            so.data.push_back(d);
        }
        s.Sources.push_back(so);
    }
    return s;
}

TEST(ChannelTable, DeletingChannelsKeepsEveryArrayInStep) {
    SurveyState s = fiveChannels();
    // The list says what to keep, not what to delete. Channels 0, 2 and 4 move to positions 0, 1
    // and 2, and the same move is checked in both sources and their three records.
    ASSERT_TRUE(deletechans(s, {true, false, true, false, true}));
    ASSERT_EQ(s.Channels.size(), 3u);
    const double kept[] = {0, 2, 4};
    const double values[] = {0.1, 0.3, 0.5};
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(s.Channels[c].value, values[c]);
        EXPECT_EQ(s.Channels[c].model[0][0][0], kept[c]);
    }
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_EQ(d.chObs, (arofdoubleM{0, 2, 4}));
            EXPECT_EQ(d.chCalc, (arofdoubleM{10, 12, 14}));
            EXPECT_EQ(d.chSaved, (arofdoubleM{20, 22, 24}));
            EXPECT_EQ(d.chWeight, (arofdoubleM{30, 32, 34}));
            EXPECT_EQ(d.chUse, (arofboolM{true, true, true}));
        }
}

// Deleting the lot is allowed as long as the list has one entry for each channel; the records stay
// and their per-channel arrays become empty.
TEST(ChannelTable, DeletingEveryChannelEmptiesEverything) {
    SurveyState s = fiveChannels();
    ASSERT_TRUE(deletechans(s, arofboolM(5, false)));
    EXPECT_TRUE(s.Channels.empty());
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            EXPECT_TRUE(d.chObs.empty());
            EXPECT_TRUE(d.chCalc.empty());
            EXPECT_TRUE(d.chSaved.empty());
            EXPECT_TRUE(d.chWeight.empty());
            EXPECT_TRUE(d.chUse.empty());
        }
}

// A list of two entries for five channels is refused before anything is touched, since it could
// not say what happens to the last three.
TEST(ChannelTable, KeepListOfAnotherLengthChangesNothing) {
    SurveyState s = fiveChannels();
    EXPECT_FALSE(deletechans(s, {true, false}));
    EXPECT_EQ(s.Channels.size(), 5u);
    EXPECT_EQ(s.Sources[0].data[0].chObs.size(), 5u);
}

// A kept channel moves down by the number of channels deleted before it: 4 loses 1 and 3 and
// becomes 2. If the active channel itself is deleted, the first remaining one takes over, so both
// 1 and 3 give 0. With nothing left the result is -1.
TEST(ChannelTable, ActiveChannelAfterDeletion) {
    const arofboolM keep{true, false, true, false, true};
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {2, 1}, {4, 2}, {1, 0}, {3, 0}};
    for (const auto& [active, after] : cases) EXPECT_EQ(ChannelAfterDeletion(keep, active), after) << active;
    EXPECT_EQ(ChannelAfterDeletion(arofboolM(3, false), 1), -1);
}

} // namespace
} // namespace qv
