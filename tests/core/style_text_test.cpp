// Guards the style texts: object texts nest whole and round-trip, blanks in names survive as "*",
// texts of another series kind, error-bar texts and short texts change nothing, a token that does
// not parse leaves the target untouched instead of aborting, and axis texts skip the settings
// they must not apply.
#include "core/style_text.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

/// The "~"-separated tokens of a series or axis text, and the first n of them joined again.
std::vector<std::string> tildeTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string t;
    for (char c : text + "~") {
        if (c == '~') tokens.push_back(t), t.clear();
        else t += c;
    }
    return tokens;
}

std::string joinTokens(const std::vector<std::string>& v, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? "~" : "") + v[i];
    return out;
}

FontStyle courier() {
    FontStyle f;
    f.name = "Courier New";
    f.size = 10;
    f.color = 255;
    f.bold = true;
    f.strikeOut = true;
    f.gradient.visible = 1;
    f.gradient.startColor = 7;
    return f;
}

TEST(ObjectTexts, RoundTripAndNesting) {
    const FontStyle f = courier();
    const std::string text = FontText(f);
    EXPECT_NE(text.find("Courier*New"), std::string::npos);
    EXPECT_EQ(text.find(' '), std::string::npos);
    FontStyle g;
    g.pixelsPerInch = 120; // the screen's own value is kept
    ASSERT_TRUE(ApplyFontText(text, g));
    EXPECT_EQ(g.name, "Courier New");
    EXPECT_EQ(g.pixelsPerInch, 120);
    g.pixelsPerInch = f.pixelsPerInch;
    EXPECT_EQ(g, f);
    FontStyle copy;
    CopyFont(f, copy);
    EXPECT_EQ(copy.name, "Courier New");

    PenStyle p{255, 1, 2, 0, 3, 4, 5};
    EXPECT_EQ(PenText(p), "255&1&2&0&3&4&5");
    PenStyle q;
    ASSERT_TRUE(ApplyPenText("255&1&2&0&3&4&5", q));
    EXPECT_EQ(q, p);
    BrushStyle b;
    ASSERT_TRUE(ApplyBrushText("12,6#3", b)); // fields are numbers read with a decimal comma, rounded
    EXPECT_EQ(b, (BrushStyle{13, 3}));
    ShadowStyle s;
    ASSERT_TRUE(ApplyShadowText("6@1@2@3@4", s));
    EXPECT_EQ(s, (ShadowStyle{1, 2, 3, 4}));
    EXPECT_EQ(ShadowText(s), "4@1@2@3@4");
    GradientStyle gr;
    ASSERT_TRUE(ApplyGradientText(GradientText(f.gradient), gr));
    EXPECT_EQ(gr, f.gradient);
}

TEST(ObjectTexts, BadTextsChangeNothing) {
    PenStyle p{1, 0, 0, 1, 0, 0, 3};
    for (const char* bad : {"", "1&2&3", "a&0&0&1&0&0&3", "1&0&0&1&0&0&1e20"}) {
        SCOPED_TRACE(bad);
        PenStyle q = p;
        EXPECT_FALSE(ApplyPenText(bad, q));
        EXPECT_EQ(q, p);
    }
    FontStyle f = courier();
    FontStyle g = f;
    EXPECT_FALSE(ApplyFontText("1^0^-11^0^8^96^0^0^50$0$0$0$0$0$0$0^12^Arial", g)); // style is not four digits
    EXPECT_EQ(g, f);
}

SeriesStyle lineSeries() {
    SeriesStyle s;
    s.kind = SeriesKind::line;
    s.typeName = "Line";
    s.className = "TLineSeries";
    return s;
}

SeriesStyle styledLine() {
    SeriesStyle s = lineSeries();
    s.color = 255;
    s.pen.width = 3;
    s.marks.font = courier();
    s.marks.shadow = {5, 2, 10, 2};
    s.linePen.style = 2;
    s.pointer.hSize = 7;
    s.pointer.vSize = 9;
    s.pointer.style = 4;
    s.marks.drawEvery = 3;
    s.errorFlag = false;
    return s;
}

TEST(SeriesStyleText, LineSeriesRoundTrip) {
    const SeriesStyle styled = styledLine();
    const std::string text = SeriesStyleText(styled);
    EXPECT_EQ(text.find(' '), std::string::npos);
    SeriesStyle target = lineSeries();
    target.errorFlag = true;
    target.active = false;
    ASSERT_TRUE(ApplySeriesStyleText(target, text));
    EXPECT_EQ(target.pointer.hSize, 7);
    EXPECT_EQ(target.marks.drawEvery, 3);
    EXPECT_FALSE(target.errorFlag); // "isnerr" clears the flag
    EXPECT_FALSE(target.active);    // as active afterwards as before
    target.active = true;
    EXPECT_EQ(target, styled);
}

TEST(SeriesStyleText, TextsThatMustNotApply) {
    const std::string lineText = SeriesStyleText(styledLine());
    SeriesStyle point;
    point.kind = SeriesKind::point;
    point.typeName = "Point";
    point.className = "TPointSeries";
    const SeriesStyle before = point;

    const std::vector<std::string> tokens = tildeTokens(lineText);
    const auto join = joinTokens;
    SeriesStyle errorBar;
    errorBar.kind = SeriesKind::errorBar;
    errorBar.typeName = "Error Bar";
    errorBar.className = "TErrorBarSeries";
    SeriesStyle errorBarStyled = errorBar;
    errorBarStyled.color = 99;

    SeriesStyle line = lineSeries();
    std::vector<std::string> badInt = tokens;
    badInt[2] = "x";
    const struct {
        const char* name;
        SeriesStyle target;
        std::string text;
    } cases[] = {
        {"a line text on a point series", point, lineText},
        {"41 tokens", line, join(tokens, 41)},
        {"an error-bar text on an error-bar series", errorBar, SeriesStyleText(errorBarStyled)},
        {"an integer token that does not parse", line, join(badInt, badInt.size())},
        {"a damaged object token", line, [&] {
             auto v = tokens;
             v[4] = "1&2";
             return join(v, v.size());
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesStyle s = c.target;
        EXPECT_FALSE(ApplySeriesStyleText(s, c.text));
        EXPECT_EQ(s, c.target);
    }
    EXPECT_EQ(point, before);
}

TEST(SeriesStyleText, OtherSeriesKeepActiveStateAndSkipPointer) {
    SeriesStyle bar;
    bar.kind = SeriesKind::other;
    bar.typeName = "Bar";
    bar.className = "TBarSeries";
    SeriesStyle styled = bar;
    styled.color = 1234;
    styled.errorFlag = true; // written as "iserr", but not read back for other series
    SeriesStyle target = bar;
    target.active = false;
    ASSERT_TRUE(ApplySeriesStyleText(target, SeriesStyleText(styled)));
    EXPECT_EQ(target.color, 1234);
    EXPECT_FALSE(target.active);
    EXPECT_FALSE(target.errorFlag);
}

AxisStyle styledAxis() {
    AxisStyle a;
    a.inverted = 1;
    a.horizontal = 1;
    a.otherSide = 1;
    a.labelsFont = courier();
    a.logarithmic = 1;
    a.minimum = 0.125;
    a.maximum = 12345.678901234;
    a.logBase = 10;
    a.further47 = 3;
    a.visible = 0;
    a.title = "Depth below surface, m";
    a.axesBehind = 0;
    a.further55 = 7;
    return a;
}

TEST(AxisStyleText, RoundTripAndSkippedSettings) {
    const AxisStyle styled = styledAxis();
    const std::string text = AxisStyleText(styled);
    EXPECT_NE(text.find("Depth*below*surface,*m"), std::string::npos);
    AxisStyle target;
    ASSERT_TRUE(ApplyAxisStyleText(target, text, true));
    EXPECT_EQ(target.title, "Depth below surface, m");
    EXPECT_EQ(target.horizontal, 1);
    EXPECT_EQ(target.logarithmic, 1);
    EXPECT_EQ(target.minimum, 0.125);
    EXPECT_EQ(target.maximum, 12345.678901234);
    EXPECT_EQ(target.axesBehind, 0);
    EXPECT_EQ(target.further55, 7);
    EXPECT_EQ(target.visible, 1);      // 38 is not applied
    EXPECT_EQ(target.further47, 0.0);  // 47 and 48 are not applied

    AxisStyle copy;
    CopyAxisStyle(styled, copy);      // without the orientation flags
    EXPECT_EQ(copy.horizontal, 0);
    EXPECT_EQ(copy.otherSide, 0);
    EXPECT_EQ(copy.inverted, 1);
}

TEST(AxisStyleText, ShortBadAndUntitledTexts) {
    const std::string text = AxisStyleText(styledAxis());
    std::vector<std::string> tokens = tildeTokens(text);
    auto join = [&](std::size_t n) { return joinTokens(tokens, n); };
    AxisStyle a;
    const AxisStyle before = a;
    EXPECT_FALSE(ApplyAxisStyleText(a, join(31), true)); // fewer than 32 tokens
    EXPECT_EQ(a, before);
    EXPECT_TRUE(ApplyAxisStyleText(a, join(32), true)); // 0..31 only
    EXPECT_EQ(a.tickLength, styledAxis().tickLength);
    EXPECT_EQ(a.title, before.title);

    // A real that is not a number reads as the marker; an integer that is not one refuses the text.
    tokens[49] = "abc";
    AxisStyle b;
    ASSERT_TRUE(ApplyAxisStyleText(b, join(tokens.size()), true));
    EXPECT_EQ(b.minimum, NoValue);
    tokens[0] = "1.5";
    AxisStyle c;
    EXPECT_FALSE(ApplyAxisStyleText(c, join(tokens.size()), true));
    EXPECT_EQ(c, AxisStyle{});

    // A chart axis without a title: its last two tokens stay the chart's.
    AxisStyle untitled = styledAxis();
    untitled.title.clear();
    AxisStyle d;
    d.title = "old";
    ASSERT_TRUE(ApplyAxisStyleText(d, AxisStyleText(untitled), true));
    EXPECT_EQ(d.title, "");
    EXPECT_EQ(d.axesBehind, 0);
    EXPECT_EQ(d.further55, 7);
}

} // namespace
} // namespace qv
