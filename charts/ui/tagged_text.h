#pragma once

// Chart titles in the font-tag markup of the stored settings: "<font name=symbol>r<font name=arial
// size=-3>m" is a Greek rho followed by a smaller m. A tag switches the font of the text after it:
// `name=symbol` maps Latin letters to the Greek ones of the Symbol font (r, h, D: rho, eta, Delta),
// another name selects that family, `size` with a sign changes the size by that many points,
// without one sets it; "</font>" returns to the base font.

#include <QFont>
#include <QString>
#include <QVector>

class QPainter;

namespace qv {

struct TaggedRun {
    QString text;
    QFont font;
};

/// The runs of a tagged text; text outside any tag is drawn in `base`.
QVector<TaggedRun> ParseTaggedText(const QString& text, const QFont& base);

/// The Unicode letter that the Symbol font shows for a Latin letter (other characters unchanged).
QChar SymbolFontChar(QChar c);

/// Width and height of the drawn runs (height: the tallest run).
QSize TaggedTextSize(const QVector<TaggedRun>& runs);

/// Draws the runs left to right with their tops at `topLeft.y()`, on one common baseline.
void DrawTaggedText(QPainter* painter, const QPoint& topLeft, const QVector<TaggedRun>& runs);

} // namespace qv
