// Guards the header keyword rules of the text data format: contains/is matching, first column
// wins, the remote star, "c1*" not being C1, the channel stems and their exclusions, channel
// numbers beyond the 100-slot raw row, and the case-insensitive match.
#include "import/text_data_format.h"

#include "core/number_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// One heading and the complete HeaderLayout expected from it. An empty initializer in the table is
// itself an expectation: no electrode remote, no channel kinds, no words beyond the row.
struct HeaderCase {
    const char* name;
    const char* line;
    // When false, words such as "ipi2" are passed over like unknown words, so their slots stay at
    // -1.
    bool channelKeywords;
    // When false, "eta_a" gets no column and slot 19 stays at -1.
    bool readEta;
    std::map<int, int> slots; ///< slot -> column; every other slot must stay unassigned
    // In the order C1, C2, P1, P2: "*c1x c1y p1x p2x*" gives true, false, false, true.
    std::array<bool, 4> remote;
    // Set by any "sres" column, even one that loses slot 18: in "res c1x c1x sres" the slot keeps
    // column 0 and the flag is still true.
    bool signedData;
    // Pairs of zero-based channel and kind, given by value columns only: "ipi39" yields {38, 2},
    // while a lone "resw2" yields none.
    std::vector<std::pair<int, int>> kinds;
    // The words whose channel has no slot left, in heading order.
    std::vector<std::string> beyond;
};

// Channel c, counted from 0, has its value in slot 22 + 2c and its weight in slot 23 + 2c. Channel
// 39 (c = 38) therefore lands in 98 and 99, while channel 40 would need slot 100, past the end of
// the row.
TEST(HeaderColumns, KeywordTable) {
    const HeaderCase cases[] = {
        {"full names", "prof c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z weight res weightip eta_a",
         false, true,
         {{0, 0}, {1, 1}, {5, 2}, {9, 3}, {13, 4}, {2, 5}, {6, 6}, {10, 7}, {14, 8}, {3, 9}, {7, 10}, {11, 11},
          {15, 12}, {20, 13}, {18, 14}, {21, 15}, {19, 16}},
         {}, false, {}, {}},
        {"index-free names, upper case", "C1 C2 P1 P2 RES", false, true,
         {{1, 0}, {5, 1}, {9, 2}, {13, 3}, {18, 4}}, {}, false, {}, {}},
        {"upper-case C1X", "C1X P1X", false, true, {{1, 0}, {9, 1}}, {}, false, {}, {}},
        {"c1 with a star is no C1 column", "c1* p1x", false, true, {{9, 1}}, {}, false, {}, {}},
        {"star before c1x marks C1 remote", "*c1x c1y p1x p2x*", false, true,
         {{1, 0}, {2, 1}, {9, 2}, {13, 3}}, {true, false, false, true}, false, {}, {}},
        {"profile contains prof", "profile p1", false, true, {{0, 0}, {9, 1}}, {}, false, {}, {}},
        {"first matching column wins", "res c1x c1x sres", false, true, {{18, 0}, {1, 1}}, {}, true, {}, {}},
        {"sres is signed resistance", "p1 sres", false, true, {{9, 0}, {18, 1}}, {}, true, {}, {}},
        {"base columns need the whole word", "ro_ax ress weights eta_ab p1", false, true, {{9, 4}}, {}, false, {},
         {}},
        {"apparent values", "ro_a eta_a weight weightip", false, true, {{17, 0}, {19, 1}, {20, 2}, {21, 3}}, {},
         false, {}, {}},
        {"eta_a not read for Collect Res", "ro_a eta_a", false, false, {{17, 0}}, {}, false, {}, {}},
        {"channel stems", "p1x ro_a1 ro_aw1 res2 resw2 sres3 sresw3 ipi4 ipiw4 pha5 phaw5", true, true,
         {{9, 0}, {22, 1}, {23, 2}, {24, 3}, {25, 4}, {26, 5}, {27, 6}, {28, 7}, {29, 8}, {30, 9}, {31, 10}},
         {}, true, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 6}}, {}},
        {"channel keywords without a channel line", "p1x ro_a1 ipi2 ipiw2", false, true, {{9, 0}}, {}, false, {},
         {}},
        {"ipi0 and ipi1 both address the first channel", "ipi0 ipi1", true, true, {{22, 0}}, {}, false,
         {{0, 2}}, {}},
        {"a stem without a number is ignored", "ipi ipiw pha", true, true, {}, {}, false, {}, {}},
        {"first channel resistance weight stands in for weight", "resw1 res1", true, true,
         {{20, 0}, {23, 0}, {22, 1}}, {}, false, {{0, 1}}, {}},
        {"an earlier weight column keeps slot 20", "weight resw1", true, true, {{20, 0}, {23, 1}}, {}, false, {},
         {}},
        {"a later channel's resistance weight leaves slot 20", "resw2", true, true, {{25, 0}}, {}, false, {}, {}},
        {"channel 39 fits, 40 does not", "ipi39 ipi40 ipiw40", true, true, {{98, 0}}, {}, false, {{38, 2}},
         {"ipi40", "ipiw40"}},
        {"decimal comma in the channel number", "ipi2,4", true, true, {{24, 0}}, {}, false, {{1, 2}}, {}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lowering the heading before the split is what lets the upper-case rows match the
        // lower-case keywords.
        const HeaderLayout h = AssignHeaderColumns(SplitWords(lowerAscii(c.line), 0), c.channelKeywords, c.readEta);
        // Walking the whole row, not just the listed slots, also catches a column assigned where
        // none belongs.
        for (int slot = 0; slot < RawRowWidth; ++slot) {
            const auto it = c.slots.find(slot);
            EXPECT_EQ(h.column[slot], it == c.slots.end() ? -1 : it->second) << "slot " << slot;
        }
        EXPECT_EQ(h.remote, c.remote);
        EXPECT_EQ(h.signedData, c.signedData);
        EXPECT_EQ(h.channelKinds, c.kinds);
        EXPECT_EQ(h.channelsBeyondRow, c.beyond);
    }
}

// The result is a column index, not a count: "res" is word 3 counted from 0, and the unmatched "z"
// after it does not raise it. Without any match it is -1.
TEST(HeaderColumns, MaxColumnIsTheHighestAssigned) {
    EXPECT_EQ(AssignHeaderColumns(SplitWords("x p1 y res z", 0), false, true).maxColumn(), 3);
    EXPECT_EQ(AssignHeaderColumns(SplitWords("x y", 0), false, true).maxColumn(), -1);
}

// The number is rounded, halves going to the even neighbour, and made zero-based with 0 as the
// floor: 2.5 becomes 2 and gives 1, 3.5 becomes 4 and gives 3, and -4 gives 0. A word without the
// stem or without a number gives -1.
TEST(ChannelIndexFromKeyword, StemsAndNumbers) {
    struct Case {
        const char* stem;
        const char* word;
        int expected;
    };
    const Case cases[] = {
        {"ipi", "ipi3", 2},     {"ipi", "ipi1", 0},      {"ipi", "ipi0", 0},  {"ipi", "ipi-4", 0},
        {"ipi", "ipi", -1},     {"ipi", "ipix", -1},     {"ipi", "xyz", -1},  {"ro_aw", "ro_aw12", 11},
        {"ipi", "ipi2.5", 1},   {"ipi", "ipi3.5", 3},    {"pha", "pha1,5", 1}, {"ipi", "ipi1e9", 1000000},
        {"ipi", "ipi123456789", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelIndexFromKeyword(c.stem, c.word), c.expected) << c.word;
}

// The last two bytes lie above 0x7F and must come back unchanged, so the result does not depend on
// a locale or encoding.
TEST(LowerAscii, OnlyLettersAToZ) {
    EXPECT_EQ(lowerAscii("C1X *P2Z Ro_A \xC4\xD6"), "c1x *p2z ro_a \xC4\xD6");
}

} // namespace
} // namespace qv
