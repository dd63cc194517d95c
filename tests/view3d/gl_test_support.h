#pragma once

// Shared helpers of the 3D chart tests: the application object made as the program makes it (the
// compatibility-profile default format first), a chart that draws nothing of its own (no margins,
// walls or axes, so canvas pixels are picture pixels), pixel helpers, and mouse drags and wheel
// notches handed straight to a chart.

#include "charts/ui/gl_format.h"
#include "view3d/ui/chart3d.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace qv::test {

/// Never destroyed: Qt's clean-up at exit would otherwise run after parts it needs are gone.
inline QApplication& glTestApp() {
    static int argc = 1;
    static char arg0[] = "view3d_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = [] {
        QSurfaceFormat::setDefaultFormat(LegacyGlFormat());
        return new QApplication(argc, argv);
    }();
    return *instance;
}

/// A chart whose picture is only what its after-draw handler draws, canvas pixel = picture pixel.
inline std::unique_ptr<Chart3D> bareChart() {
    auto chart = std::make_unique<Chart3D>();
    chart->Margins = Chart3DMargins{0, 0, 0, 0};
    chart->View3DWalls = false;
    chart->BottomAxis.visible = chart->LeftAxis.visible = chart->DepthAxis.visible = 0;
    chart->resize(256, 256);
    return chart;
}

/// The chart's picture of w x h pixels with `draw` as its after-draw handler.
inline QImage renderWith(Chart3D& chart, const std::function<void(GLCanvas3D&)>& draw, int w = 256, int h = 256) {
    chart.OnAfterDraw = draw;
    QString reason;
    QImage image = chart.renderToImage(w, h, &reason);
    chart.OnAfterDraw = nullptr;
    return image.convertToFormat(QImage::Format_RGB32);
}

/// Largest difference of the three channels.
inline int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

inline int countDifferent(const QImage& image, const QColor& background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != background;
    return n;
}

/// One mouse event at `at`, straight to the chart (not through the window system).
inline void mouse(Chart3D& chart, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

/// Press at `from`, two moves, release at `to`.
inline void drag(Chart3D& chart, Qt::MouseButton button, QPoint from, QPoint to) {
    mouse(chart, QEvent::MouseButtonPress, button, from);
    mouse(chart, QEvent::MouseMove, button, (from + to) / 2);
    mouse(chart, QEvent::MouseMove, button, to);
    mouse(chart, QEvent::MouseButtonRelease, button, to);
}

/// One wheel turn of `delta` eighths of a degree (120: one notch away from the user).
inline void wheel(Chart3D& chart, int delta) {
    QWheelEvent event(QPointF(50, 50), chart.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &event);
}

} // namespace qv::test
