// Guards the splitting of engine output into messages and the reading of the processor report,
// against the rules worked by hand from the message format.
#include "enginelink/engine_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::AvxProbe;
using qv::EngineMessageText;
using qv::EngineSegments;

// Neighbouring segments share a bracket: in "[[mdupdate][[endcalculation]" the "[" at index 11
// ends the first segment and also opens the second. The one at index 12 is a single character
// further on, so it does not cut, and "[a[b" stays whole for the same reason.
TEST(EngineSegments, SplitAtTheNextBracketThreeOrMoreCharactersOn) {
    struct Case {
        std::string text;
        std::vector<std::string> segments;
    };
    const Case cases[] = {
        {"", {}},
        {"no message", {}},
        {"[[status]AVX\n[[status]AVXyes\n", {"[[status]AVX\n[", "[[status]AVXyes\n"}},
        {"x[[step] 45 ", {"[[step] 45 "}},
        {"[a[b", {"[a[b"}},
        {"[[mdupdate][[endcalculation]", {"[[mdupdate][", "[[endcalculation]"}},
        {"[[status]", {"[[status]"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Copied into strings so that one comparison covers the number, order and content of the
        // segments.
        for (std::string_view s : EngineSegments(c.text)) got.emplace_back(s);
        EXPECT_EQ(got, c.segments) << c.text;
    }
}

// The shared bracket at a segment's end is replaced by a blank, not removed: "[[step] 45 [" leaves
// " 45 [" after its first "]", which becomes " 45  ". A segment without "]" has no text.
TEST(EngineMessageText, TextAfterFirstCloseWithTrailingBracketsBlanked) {
    struct Case {
        std::string segment, text;
    };
    const Case cases[] = {
        {"[[status]AVX\n[", "AVX\n "},
        {"[[status]ab", "ab"},     // two characters: left as they are
        {"[[status]ab[", "ab "},   // three characters: the next message's "[" goes
        {"[[status]abc]", "abc "}, // a last "]" goes, then there is no "[" to replace
        {"[[step] 45 [", " 45  "},
        {"[[status", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineMessageText(c.segment), c.text) << c.segment;
}

TEST(AvxProbe, ReportsFromStatusMessagesInPiecesOrWhole) {
    struct Case {
        std::vector<std::string> pieces;
        // -1 no report, 0 the test began but gave no answer, 1 AVX present, 2 absent.
        int result;
        bool final;
    };
    const Case cases[] = {
        {{"[[status]AVX\n", "[[status]AVXyes\n"}, 1, true},
        {{"[[status]AVX\n[[status]AVXyes\n"}, 1, true},
        {{"[[status]AVX\n"}, 0, false},
        {{"[[status]AVX\n", "[[status]AVXno\n"}, 2, true},
        {{"[[status]noAVX"}, 2, true},
        {{"[[status]avxYES"}, 1, true},
        {{"[[step] 45 \n", "[[status]Data preparation \n"}, -1, false},
        {{"AVXyes without a status tag\n"}, -1, false},
        {{}, -1, false},
    };
    for (const Case& c : cases) {
        AvxProbe probe;
        bool final = false;
        // Only the last piece's return value is kept; with no pieces it stays false.
        for (const std::string& piece : c.pieces) final = probe.feed(piece);
        EXPECT_EQ(probe.result(), c.result) << ::testing::PrintToString(c.pieces);
        EXPECT_EQ(final, c.final) << ::testing::PrintToString(c.pieces);
    }
}

TEST(AvxProbe, FinalReportIsKept) {
    AvxProbe probe;
    ASSERT_TRUE(probe.feed("[[status]AVXyes\n"));
    // Fed to a fresh probe, this line gives result 0 and false; after a final report it must
    // change neither.
    EXPECT_TRUE(probe.feed("[[status]AVX\n"));
    EXPECT_EQ(probe.result(), 1);
}

} // namespace
