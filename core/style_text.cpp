/*
 * Turns chart styles into one-line texts and back. Each kind of style has its own separator, # for
 * brushes, & for pens, $ for gradients, @ for shadows, ^ for fonts and ~ for series and axes, so a
 * small style can stand as one token inside a larger one. Tokens carry no names: a value is known
 * by its place, so writer and reader must keep the same order. The readers throw on a bad token,
 * and the Apply functions catch that and return false with the target unchanged, because the
 * result is assigned only at the end.
 */
#include "core/style_text.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qv {

namespace {

/// A token that cannot be read: the text is not applied.
struct BadToken : std::runtime_error {
    BadToken() : std::runtime_error("style text does not parse") {}
};

/// The pieces of a text: its separator read as a blank, split at runs of blanks and tabs, empty
/// pieces dropped.
std::vector<std::string> splitStyle(std::string_view text, char separator) {
    // The separator becomes a blank, so a blank inside a token would split it too; this is why
    // names are written with stars. An empty token vanishes and moves all later ones down by one
    // place.
    std::string s(text);
    std::replace(s.begin(), s.end(), separator, ' ');
    std::vector<std::string> out;
    for (auto& w : SplitWords(s, 0))
        if (!w.empty()) out.push_back(std::move(w));
    return out;
}

std::string starsToBlanks(std::string s) {
    std::replace(s.begin(), s.end(), '*', ' ');
    return s;
}

std::string blanksToStars(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '*');
    return s;
}

/// Joins tokens with the separator while writing.
class TextBuilder {
public:
    explicit TextBuilder(char separator) : sep_(separator) {}
    TextBuilder& add(std::string_view token) {
        // Tested by flag rather than by an empty out_, so an empty first token still gets its
        // separator.
        if (!first_) out_ += sep_;
        out_ += token;
        first_ = false;
        return *this;
    }
    TextBuilder& add(std::int32_t v) { return add(std::to_string(v)); }
    std::string str() const { return out_; }

private:
    char sep_;
    bool first_ = true;
    std::string out_;
};

/// Reads tokens in order; every read checks that a token is there and parses.
class TokenReader {
public:
    explicit TokenReader(std::vector<std::string> tokens) : t_(std::move(tokens)) {}
    std::size_t size() const { return t_.size(); }
    std::size_t position() const { return pos_; }
    bool more() const { return pos_ < t_.size(); }
    void seek(std::size_t p) { pos_ = p; }
    const std::string& next() {
        if (pos_ >= t_.size()) throw BadToken();
        return t_[pos_++];
    }
    const std::string& at(std::size_t i) const { return t_.at(i); }
    /// An integer token of a series or axis text.
    std::int32_t integer() {
        const std::string& s = next();
        std::int32_t v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole token must be used up: "12a" fails because a character is left, and a number
        // outside 32 bits fails through r.ec.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw BadToken();
        return v;
    }
    /// A field of an object text: a number, "," read as ".", rounded to an integer.
    std::int32_t field() {
        const double v = TextToFloatChecked(next(), false, 0, 0);
        if (isNoValue(v)) throw BadToken();
        const double r = roundHalfEven(v);
        // Checked before the cast, whose result is undefined out of range; the negated form also
        // refuses NaN.
        if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
            throw BadToken();
        return static_cast<std::int32_t>(r);
    }
    /// A real token of an axis text; one that is not a number reads as the no-value marker.
    double real() { return TextToFloatChecked(next(), false, 0, 0); }

private:
    std::vector<std::string> t_;
    std::size_t pos_ = 0;
};

void readBrush(std::string_view text, BrushStyle& b) {
    TokenReader r(splitStyle(text, '#'));
    // Filled apart from b and assigned after the last read, so a missing or bad field leaves b as
    // it was. Tokens beyond those read are ignored.
    BrushStyle n;
    n.color = r.field();
    n.style = r.field();
    b = n;
}

void readPen(std::string_view text, PenStyle& p) {
    TokenReader r(splitStyle(text, '&'));
    // Starts from a default pen, so nothing of the old p survives a successful read.
    PenStyle n;
    n.color = r.field();
    n.smallDots = r.field();
    n.endStyle = r.field();
    n.visible = r.field();
    n.style = r.field();
    n.mode = r.field();
    n.width = r.field();
    p = n;
}

void readGradient(std::string_view text, GradientStyle& g) {
    TokenReader r(splitStyle(text, '$'));
    // The order is that of GradientText. All eight fields are plain numbers, so a swapped pair
    // would still parse and put values into the wrong members.
    GradientStyle n;
    n.balance = r.field();
    n.direction = r.field();
    n.radialX = r.field();
    n.midColor = r.field();
    n.endColor = r.field();
    n.radialY = r.field();
    n.startColor = r.field();
    n.visible = r.field();
    g = n;
}

void readShadow(std::string_view text, ShadowStyle& s) {
    TokenReader r(splitStyle(text, '@'));
    // Starts from the present shadow, so members that the text does not carry stay.
    ShadowStyle n = s;
    // The first number sets both sizes, but the separate sizes that follow must be present too and
    // replace it: a shadow of 3 by 5 is written with 5, then 3 and 5, and comes back as 3 by 5.
    const std::int32_t size = r.field();
    n.hSize = size;
    n.vSize = size;
    n.color = r.field();
    n.hSize = r.field();
    n.transparency = r.field();
    n.vSize = r.field();
    s = n;
}

void readFont(std::string_view text, FontStyle& f) {
    TokenReader r(splitStyle(text, '^'));
    // Starts from the present font, so its pixelsPerInch stays: the number in the text is read
    // only to reach the next token.
    FontStyle n = f;
    n.charset = r.field();
    n.color = r.field();
    n.height = r.field();
    n.interCharSize = r.field();
    n.size = r.field();
    r.field(); // pixels per inch: the screen's, not the text's
    r.field(); // reserved
    n.pitch = r.field();
    // The gradient is one token here, because its own separator is $ and not ^.
    readGradient(r.next(), n.gradient);
    const std::string& styleDigits = r.next();
    // Four digits in the order bold, italic, underline, strike-out: 1010 is bold and underlined.
    // Any other length or character refuses the whole font.
    if (styleDigits.size() != 4 || styleDigits.find_first_not_of("01") != std::string::npos) throw BadToken();
    n.bold = styleDigits[0] == '1';
    n.italic = styleDigits[1] == '1';
    n.underline = styleDigits[2] == '1';
    n.strikeOut = styleDigits[3] == '1';
    // An empty name leaves no token behind.
    n.name = r.more() ? starsToBlanks(r.next()) : std::string();
    f = n;
}

// Runs a reader and turns its two expected exceptions into false; others pass through. It undoes
// nothing itself, so f must write to the target only as its last step.
template <class F> bool applyOrKeep(F&& f) {
    try {
        f();
        return true;
    } catch (const BadToken&) {
        return false;
    } catch (const std::out_of_range&) {
        return false;
    }
}

std::string lower(std::string s) {
    // ASCII letters only, so the comparison of type names does not depend on the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool hasLinePen(SeriesKind k) { return k == SeriesKind::line || k == SeriesKind::point; }

std::string realToken(double x) {
    // General form, up to 15 significant digits, "." as separator; no blank may appear in it.
    return FloatToTextGeneral(x, 15);
}

} // namespace

// Colour 255 with style 0 becomes "255#0", which readBrush reads in the same order.
std::string BrushText(const BrushStyle& b) { return TextBuilder('#').add(b.color).add(b.style).str(); }

// Seven numbers joined by &, in the order readPen takes them; a change here must be made there
// too.
std::string PenText(const PenStyle& p) {
    return TextBuilder('&')
        .add(p.color)
        .add(p.smallDots)
        .add(p.endStyle)
        .add(p.visible)
        .add(p.style)
        .add(p.mode)
        .add(p.width)
        .str();
}

std::string GradientText(const GradientStyle& g) {
    return TextBuilder('$')
        .add(g.balance)
        .add(g.direction)
        .add(g.radialX)
        .add(g.midColor)
        .add(g.endColor)
        .add(g.radialY)
        .add(g.startColor)
        .add(g.visible)
        .str();
}

std::string ShadowText(const ShadowStyle& s) {
    return TextBuilder('@')
        .add(std::max(s.hSize, s.vSize))
        .add(s.color)
        .add(s.hSize)
        .add(s.transparency)
        .add(s.vSize)
        .str();
}

std::string FontText(const FontStyle& f) {
    std::string style;
    for (bool b : {f.bold, f.italic, f.underline, f.strikeOut}) style += b ? '1' : '0';
    return TextBuilder('^')
        .add(f.charset)
        .add(f.color)
        .add(f.height)
        .add(f.interCharSize)
        .add(f.size)
        .add(f.pixelsPerInch)
        .add(0)
        .add(f.pitch)
        .add(GradientText(f.gradient))
        .add(style)
        .add(blanksToStars(f.name))
        .str();
}

bool ApplyBrushText(std::string_view text, BrushStyle& b) {
    return applyOrKeep([&] { readBrush(text, b); });
}
bool ApplyPenText(std::string_view text, PenStyle& p) {
    return applyOrKeep([&] { readPen(text, p); });
}
bool ApplyGradientText(std::string_view text, GradientStyle& g) {
    return applyOrKeep([&] { readGradient(text, g); });
}
bool ApplyShadowText(std::string_view text, ShadowStyle& s) {
    return applyOrKeep([&] { readShadow(text, s); });
}
bool ApplyFontText(std::string_view text, FontStyle& f) {
    return applyOrKeep([&] { readFont(text, f); });
}

// Goes through the text, so the target keeps what the text does not set, such as its
// pixelsPerInch.
void CopyFont(const FontStyle& source, FontStyle& target) { ApplyFontText(FontText(source), target); }

// Falls back on the class name so that the token is not empty when typeName is; an empty token
// would vanish in reading and shift the rest.
std::string SeriesTypeName(const SeriesStyle& s) { return s.typeName.empty() ? s.className : s.typeName; }

std::string SeriesStyleText(const SeriesStyle& s) {
    const MarksStyle& m = s.marks;
    const MarksCalloutStyle& c = m.callout;
    TextBuilder t('~');
    // The colour is written twice, and the reader takes both in turn. From here to the type name
    // there are 42 tokens whatever the kind, numbered 0 to 41.
    t.add(s.color).add(s.color).add(s.colorEachPoint).add(BrushText(s.brush)).add(PenText(s.pen)).add(s.cursor);
    t.add(m.angle).add(PenText(m.arrowPen)).add(m.arrowLength);
    t.add(c.length).add(c.visible).add(PenText(c.arrowPen)).add(c.arrowHead).add(c.arrowHeadSize).add(c.distance);
    t.add(c.style).add(c.color).add(BrushText(c.brush)).add(c.hSize).add(PenText(c.framePen)).add(c.vSize);
    t.add(PenText(c.framePen)).add(GradientText(c.gradient));
    t.add(m.backColor).add(m.bevel).add(m.bevelWidth).add(BrushText(m.brush)).add(m.clip).add(m.color);
    t.add(FontText(m.font)).add(PenText(m.framePen)).add(GradientText(m.gradient)).add(m.multiLine);
    t.add(m.shapeStyle).add(m.style).add(m.visible).add(PenText(m.framePen)).add(m.transparency);
    t.add(ShadowText(m.shadow));
    // The type name has to stay token 41, where ApplySeriesStyleText looks for it before reading
    // the rest.
    t.add(s.furtherFlag).add(m.transparent).add(blanksToStars(SeriesTypeName(s)));
    // Extra tokens by kind: one pen for line and point, four for error bars, five for high-low and
    // none for the others.
    switch (s.kind) {
    case SeriesKind::line:
    case SeriesKind::point: t.add(PenText(s.linePen)); break;
    case SeriesKind::errorBar:
        t.add(PenText(s.errorPen)).add(s.errorStyle).add(s.errorWidth).add(s.errorWidthUnits);
        break;
    case SeriesKind::highLow:
        t.add(BrushText(s.highBrush)).add(PenText(s.highPen)).add(BrushText(s.lowBrush)).add(PenText(s.lowPen));
        t.add(s.transparency);
        break;
    case SeriesKind::other: break;
    }
    if (hasLinePen(s.kind)) {
        const PointerStyle& p = s.pointer;
        // "1" announces the ten pointer tokens that follow; "0" below says there are none.
        t.add("1").add(p.color).add(BrushText(p.brush)).add(p.dark3D).add(GradientText(p.gradient)).add(p.hSize);
        t.add(PenText(p.pen)).add(p.style).add(p.vSize).add(p.visible).add(PenText(p.pen));
    } else {
        t.add("0");
    }
    t.add(m.drawEvery);
    // Neither word contains the other, so the reader can tell them apart by searching.
    t.add(s.errorFlag ? "iserr" : "isnerr");
    return t.str();
}

bool ApplySeriesStyleText(SeriesStyle& s, std::string_view text) {
    TokenReader r(splitStyle(text, '~'));
    // The 42 fixed tokens must be there, which also makes the access to token 41 valid.
    if (r.size() < 42) return false;
    const std::string type = starsToBlanks(r.at(41));
    // The text fits when its type equals the series' own type name or occurs in the class name
    // regardless of case: type "line" fits a class named "FastLine".
    if (type != SeriesTypeName(s) && lower(s.className).find(lower(type)) == std::string::npos) return false;
    // Refused even if the series has that very type.
    if (lower(type).find("error") != std::string::npos) return false;
    // Work on a copy: a token that does not parse leaves the series as it was. The copy keeps the
    // series' active state, as the chart layer restores it after applying.
    SeriesStyle n = s;
    return applyOrKeep([&] {
        MarksStyle& m = n.marks;
        MarksCalloutStyle& c = m.callout;
        // Overwritten by the next token, yet it has to parse as well.
        n.color = r.integer();
        n.color = r.integer();
        n.colorEachPoint = r.integer();
        readBrush(r.next(), n.brush);
        readPen(r.next(), n.pen);
        n.cursor = r.integer();
        m.angle = r.integer();
        readPen(r.next(), m.arrowPen);
        m.arrowLength = r.integer();
        c.length = r.integer();
        c.visible = r.integer();
        readPen(r.next(), c.arrowPen);
        c.arrowHead = r.integer();
        c.arrowHeadSize = r.integer();
        c.distance = r.integer();
        c.style = r.integer();
        c.color = r.integer();
        readBrush(r.next(), c.brush);
        c.hSize = r.integer();
        // The frame pen comes twice; the one after vSize wins.
        readPen(r.next(), c.framePen);
        c.vSize = r.integer();
        readPen(r.next(), c.framePen);
        readGradient(r.next(), c.gradient);
        m.backColor = r.integer();
        m.bevel = r.integer();
        m.bevelWidth = r.integer();
        readBrush(r.next(), m.brush);
        m.clip = r.integer();
        m.color = r.integer();
        readFont(r.next(), m.font);
        readPen(r.next(), m.framePen);
        readGradient(r.next(), m.gradient);
        m.multiLine = r.integer();
        m.shapeStyle = r.integer();
        m.style = r.integer();
        m.visible = r.integer();
        readPen(r.next(), m.framePen);
        m.transparency = r.integer();
        readShadow(r.next(), m.shadow);
        n.furtherFlag = r.integer();
        m.transparent = r.integer();
        r.next(); // the type name, checked above
        // The kind is that of the target series, not one named in the text. A lone number where a
        // pen is due is refused, as readPen then runs out of fields.
        switch (n.kind) {
        case SeriesKind::line:
        case SeriesKind::point: readPen(r.next(), n.linePen); break;
        case SeriesKind::errorBar:
            readPen(r.next(), n.errorPen);
            n.errorStyle = r.integer();
            n.errorWidth = r.integer();
            n.errorWidthUnits = r.integer();
            break;
        case SeriesKind::highLow:
            readBrush(r.next(), n.highBrush);
            readPen(r.next(), n.highPen);
            readBrush(r.next(), n.lowBrush);
            readPen(r.next(), n.lowPen);
            n.transparency = r.integer();
            break;
        case SeriesKind::other: break;
        }
        // Other series carry no pointer, draw-every or error flag that a text could set.
        if (n.kind != SeriesKind::other) {
            // The text may end after the kind's own tokens; pointer and drawEvery then keep their
            // values.
            if (r.more()) {
                if (r.next() == "1") {
                    PointerStyle& p = n.pointer;
                    p.color = r.integer();
                    readBrush(r.next(), p.brush);
                    p.dark3D = r.integer();
                    readGradient(r.next(), p.gradient);
                    p.hSize = r.integer();
                    readPen(r.next(), p.pen);
                    p.style = r.integer();
                    p.vSize = r.integer();
                    p.visible = r.integer();
                    readPen(r.next(), p.pen);
                }
                // A token with "err" is the error flag, which means drawEvery is absent and stays
                // as it was.
                if (r.more() && r.at(r.position()).find("err") == std::string::npos) m.drawEvery = r.integer();
            }
            // Searches all tokens and not just those left, so the flag is found wherever it
            // stands; the last match counts, and without one errorFlag stays.
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (r.at(i).find("isnerr") != std::string::npos) n.errorFlag = false;
                else if (r.at(i).find("iserr") != std::string::npos) n.errorFlag = true;
            }
        }
        s = n;
    });
}

std::string AxisStyleText(const AxisStyle& a) {
    TextBuilder t('~');
    // Tokens 0 to 52 have fixed places that ApplyAxisStyleText steps through in the same order;
    // the title is token 53.
    t.add(a.automatic).add(PenText(a.axisPen)).add(PenText(a.gridPen));
    t.add(a.gridCentred).add(a.inverted).add(a.horizontal).add(a.otherSide);
    t.add(a.labels).add(a.labelsAlign).add(a.labelsAngle).add(a.labelsExponent).add(FontText(a.labelsFont));
    t.add(a.labelsMultiLine).add(a.labelsOnAxis).add(a.labelsSeparation).add(a.labelsSize).add(a.labelStyle);
    t.add(a.logarithmic).add(a.maxOffset).add(a.minOffset).add(PenText(a.minorGridPen));
    t.add(a.minorTickCount).add(a.minorTickLength).add(PenText(a.minorTicksPen));
    t.add(a.startPosition).add(a.endPosition).add(a.positionPercent);
    t.add(a.positionUnits).add(a.roundFirstLabel).add(a.innerTickLength).add(a.tickLength);
    t.add(PenText(a.ticksPen)).add(PenText(a.innerTicksPen)).add(a.tickOnLabelsOnly);
    t.add(a.titleAngle).add(FontText(a.titleFont)).add(a.titleVisible).add(a.titleSize).add(a.visible);
    t.add(a.further39).add(a.further40).add(a.further41).add(realToken(a.further42));
    t.add(a.autoMinimum).add(a.autoMaximum).add(realToken(a.logBase)).add(realToken(a.increment));
    t.add(realToken(a.further47)).add(realToken(a.further48)).add(realToken(a.minimum)).add(realToken(a.maximum));
    t.add(a.further51).add(a.further52).add(blanksToStars(a.title));
    // Only a chart's axis has these two, so the reader must know from its own belongsToChart how
    // the text ends.
    if (a.belongsToChart) t.add(a.axesBehind).add(a.further55);
    return t.str();
}

bool ApplyAxisStyleText(AxisStyle& a, std::string_view text, bool orientation) {
    TokenReader r(splitStyle(text, '~'));
    // Tokens 0 to 31, up to ticksPen, are required. A missing later one leaves its member as it
    // is.
    if (r.size() < 32) return false;
    AxisStyle n = a;
    return applyOrKeep([&] {
        // Every token present of 0..52 in order; a text may end earlier.
        auto step = [&](auto&& apply) {
            if (r.more()) apply();
        };
        step([&] { n.automatic = r.integer(); });
        step([&] { readPen(r.next(), n.axisPen); });
        step([&] { readPen(r.next(), n.gridPen); });
        step([&] { n.gridCentred = r.integer(); });
        step([&] { n.inverted = r.integer(); });
        step([&] {
            // Read in any case, since skipping the read would shift all later tokens; the value is
            // used only when orientation is wanted.
            const std::int32_t v = r.integer();
            if (orientation) n.horizontal = v;
        });
        step([&] {
            const std::int32_t v = r.integer();
            if (orientation) n.otherSide = v;
        });
        step([&] { n.labels = r.integer(); });
        step([&] { n.labelsAlign = r.integer(); });
        step([&] { n.labelsAngle = r.integer(); });
        step([&] { n.labelsExponent = r.integer(); });
        step([&] { readFont(r.next(), n.labelsFont); });
        step([&] { n.labelsMultiLine = r.integer(); });
        step([&] { n.labelsOnAxis = r.integer(); });
        step([&] { n.labelsSeparation = r.integer(); });
        step([&] { n.labelsSize = r.integer(); });
        step([&] { n.labelStyle = r.integer(); });
        // Held back here and applied after the limits below.
        std::int32_t logarithmic = n.logarithmic;
        bool hasLogarithmic = false;
        step([&] {
            logarithmic = r.integer();
            hasLogarithmic = true;
        });
        step([&] { n.maxOffset = r.integer(); });
        step([&] { n.minOffset = r.integer(); });
        step([&] { readPen(r.next(), n.minorGridPen); });
        step([&] { n.minorTickCount = r.integer(); });
        step([&] { n.minorTickLength = r.integer(); });
        step([&] { readPen(r.next(), n.minorTicksPen); });
        step([&] { n.startPosition = r.integer(); });
        step([&] { n.endPosition = r.integer(); });
        step([&] { n.positionPercent = r.integer(); });
        step([&] { n.positionUnits = r.integer(); });
        step([&] { n.roundFirstLabel = r.integer(); });
        step([&] { n.innerTickLength = r.integer(); });
        step([&] { n.tickLength = r.integer(); });
        step([&] { readPen(r.next(), n.ticksPen); });
        step([&] { readPen(r.next(), n.innerTicksPen); });
        step([&] { n.tickOnLabelsOnly = r.integer(); });
        step([&] { n.titleAngle = r.integer(); });
        step([&] { readFont(r.next(), n.titleFont); });
        step([&] { n.titleVisible = r.integer(); });
        step([&] { n.titleSize = r.integer(); });
        step([&] { r.integer(); }); // visible: not applied
        step([&] { n.further39 = r.integer(); });
        step([&] { n.further40 = r.integer(); });
        step([&] { n.further41 = r.integer(); });
        step([&] { n.further42 = r.real(); });
        step([&] { n.autoMinimum = r.integer(); });
        step([&] { n.autoMaximum = r.integer(); });
        step([&] { n.logBase = r.real(); });
        step([&] { n.increment = r.real(); });
        step([&] { r.real(); }); // 47 and 48: not applied
        step([&] { r.real(); });
        step([&] { n.minimum = r.real(); });
        step([&] { n.maximum = r.real(); });
        step([&] { n.further51 = r.integer(); });
        // The logarithmic flag goes after the limits, so they are not refused by a log scale.
        if (hasLogarithmic) n.logarithmic = logarithmic;
        step([&] { n.further52 = r.integer(); });
        // An empty title leaves no token: a chart axis' text is then one token short, and its
        // last two tokens are the chart's, not a title.
        const std::size_t left = r.size() - r.position();
        const bool titlePresent = n.belongsToChart ? left != 2 : left >= 1;
        if (titlePresent) step([&] { n.title = starsToBlanks(r.next()); });
        else if (left == 2) n.title.clear();
        if (n.belongsToChart) {
            step([&] { n.axesBehind = r.integer(); });
            step([&] { n.further55 = r.integer(); });
        }
        a = n;
    });
}

// Orientation is off, so the target keeps horizontal and otherSide; visible also stays, because
// the reader does not apply it. The result is not passed on, and if a token does not parse the
// target is unchanged.
void CopyAxisStyle(const AxisStyle& source, AxisStyle& target) {
    ApplyAxisStyleText(target, AxisStyleText(source), false);
}

} // namespace qv
