/*
 * Paints a small picture of an electrode array into a pixmap. A table gives the electrode
 * positions on a 0..6 line, with empty values for far electrodes; the painter scales them to the
 * picture's width and draws ground, circuits and electrodes in that order, so that the markers lie
 * on top.
 */
#include "survey/ui/array_sketch.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace qv {

namespace {

/// Electrode positions of the sketch in units of a 0..6 line; nothing for an electrode at infinity.
struct Layout {
    double a;
    std::optional<double> b;
    double m;
    std::optional<double> n;
};

Layout layoutOf(ArrayKind array) {
    switch (array) {
    case ArrayKind::PolePole:
        return {1.5, std::nullopt, 4.5, std::nullopt};
    case ArrayKind::PoleDipole:
        return {1.0, std::nullopt, 3.5, 5.0};
    case ArrayKind::DipoleDipole:
        return {0.5, 1.8, 4.2, 5.5};
    case ArrayKind::Wenner:
        // M and N cut the line into equal thirds: 5.5 - 0.5 = 5, so M is at 0.5 + 5/3 = 2.17 and N
        // at 3.83.
        return {0.5, 5.5, 2.17, 3.83};
    case ArrayKind::Schlumberger:
        return {0.3, 5.7, 2.5, 3.5};
    case ArrayKind::Gradient:
        return {0.3, 5.7, 1.7, 2.5};
    }
    return {0, std::nullopt, 0, std::nullopt};
}

} // namespace

QPixmap ArraySketch(ArrayKind array, QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double ground = h * 0.7;
    // Leaves a margin of 5% on both sides: with w = 200, u = 0 gives 10, u = 3 gives 100 and u = 6
    // gives 190.
    auto xOf = [&](double u) { return w * (0.05 + 0.9 * u / 6.0); };
    p.setPen(QPen(QColor(120, 90, 40), 2));
    p.drawLine(QPointF(0, ground), QPointF(w, ground));

    const Layout l = layoutOf(array);
    auto circuit = [&](double u1, double u2, const QColor& color, double height) {
        QPainterPath path(QPointF(xOf(u1), ground));
        path.lineTo(xOf(u1), height);
        path.lineTo(xOf(u2), height);
        path.lineTo(xOf(u2), ground);
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    // Pixel y grows downwards, so the current circuit at 0.15h passes above the voltage circuit at
    // 0.35h.
    if (l.b) circuit(l.a, *l.b, Qt::red, h * 0.15);
    if (l.n) circuit(l.m, *l.n, Qt::blue, h * 0.35);

    auto electrode = [&](double u, const QString& letter, const QColor& color) {
        const QPointF c(xOf(u), ground);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(color);
        p.drawPolygon(QPolygonF({c + QPointF(-4, -8), c + QPointF(4, -8), c + QPointF(0, 2)}));
        p.setPen(Qt::black);
        p.drawText(QRectF(c.x() - 10, ground + 3, 20, h - ground - 3), Qt::AlignHCenter | Qt::AlignTop, letter);
    };
    electrode(l.a, "A", Qt::red);
    if (l.b) electrode(*l.b, "B", Qt::red);
    electrode(l.m, "M", Qt::blue);
    if (l.n) electrode(*l.n, "N", Qt::blue);
    return picture;
}

} // namespace qv
