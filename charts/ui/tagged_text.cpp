/*
 * Splits text with font tags into runs of one font each, then measures the runs and draws them on
 * one line. ParseTaggedText must come first; TaggedTextSize and DrawTaggedText take its runs and
 * add up widths and ascents in the same way, so the drawn text fits the measured size.
 */
#include "charts/ui/tagged_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace qv {

namespace {

// The Greek letters in the places of the Symbol font's Latin letters.
const char16_t SymbolLower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
const char16_t SymbolUpper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";

// A size with a sign is a step from base, not from the current font, so steps do not add up. With
// a base of 12 pixels (9 points), "+3" gives 12 points, set as 16 pixels. Text that is no number
// leaves the font as it was, and results below one point become 1.
QFont withSize(const QFont& font, const QString& size, const QFont& base) {
    bool ok = false;
    const int n = size.toInt(&ok);
    if (!ok) return font;
    QFont out = font;
    const bool relative = size.startsWith(QLatin1Char('+')) || size.startsWith(QLatin1Char('-'));
    // The base may be sized in pixels (charts set pixel sizes): relative steps stay in points.
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 72.0 / 96.0;
    const double points = std::max(1.0, relative ? basePoints + n : static_cast<double>(n));
    if (base.pixelSize() > 0)
        out.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    else
        out.setPointSizeF(points);
    return out;
}

} // namespace

// The tables are indexed by distance from the first letter, so their order must stay: 'c' is index
// 2 and gives χ. Digits, signs and other characters pass through unchanged.
QChar SymbolFontChar(QChar c) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) return QChar(SymbolLower[c.unicode() - 'a']);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return QChar(SymbolUpper[c.unicode() - 'A']);
    return c;
}

// A closing tag returns to base rather than to the font before the matching opening tag. An
// opening tag changes the current font, so a second one without a close between them builds on the
// first.
QVector<TaggedRun> ParseTaggedText(const QString& text, const QFont& base) {
    static const QRegularExpression tag(QStringLiteral("<(/?)font\\b([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("(name|size)\\s*=\\s*\"?([^\\s\">]+)\"?"),
                                              QRegularExpression::CaseInsensitiveOption);
    QVector<TaggedRun> runs;
    QFont font = base;
    bool symbol = false;
    auto add = [&](const QString& chunk) {
        if (chunk.isEmpty()) return;
        QString shown = chunk;
        if (symbol)
            for (QChar& c : shown)
                c = SymbolFontChar(c);
        runs.push_back({shown, font});
    };
    qsizetype at = 0;
    for (auto m = tag.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        add(text.mid(at, found.capturedStart() - at));
        at = found.capturedEnd();
        if (!found.captured(1).isEmpty()) {
            font = base;
            symbol = false;
            continue;
        }
        // Attributes apply from left to right, and ones other than name and size are ignored.
        for (auto a = attribute.globalMatch(found.captured(2)); a.hasNext();) {
            const QRegularExpressionMatch pair = a.next();
            const QString value = pair.captured(2);
            if (pair.captured(1).compare(QLatin1String("size"), Qt::CaseInsensitive) == 0) {
                font = withSize(font, value, base);
            } else {
                symbol = value.compare(QLatin1String("symbol"), Qt::CaseInsensitive) == 0;
                // The Greek letters come from the base family, which has them.
                font.setFamily(symbol ? base.family() : value);
            }
        }
    }
    // The rest after the last tag, or the whole text when there is none.
    add(text.mid(at));
    return runs;
}

// The largest ascent and descent may come from different runs: 10 and 3 beside 8 and 5 give a
// height of 15.
QSize TaggedTextSize(const QVector<TaggedRun>& runs) {
    int w = 0, ascent = 0, descent = 0;
    for (const TaggedRun& r : runs) {
        const QFontMetrics fm(r.font);
        w += fm.horizontalAdvance(r.text);
        ascent = std::max(ascent, fm.ascent());
        descent = std::max(descent, fm.descent());
    }
    return QSize(w, ascent + descent);
}

// drawText takes the baseline, so the largest ascent is added to the top and runs of different
// sizes share one baseline.
void DrawTaggedText(QPainter* painter, const QPoint& topLeft, const QVector<TaggedRun>& runs) {
    int ascent = 0;
    for (const TaggedRun& r : runs)
        ascent = std::max(ascent, QFontMetrics(r.font).ascent());
    painter->save();
    int x = topLeft.x();
    for (const TaggedRun& r : runs) {
        painter->setFont(r.font);
        painter->drawText(QPoint(x, topLeft.y() + ascent), r.text);
        x += QFontMetrics(r.font).horizontalAdvance(r.text);
    }
    painter->restore();
}

} // namespace qv
