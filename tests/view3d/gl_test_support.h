#pragma once

// Shared pieces of the 3D chart tests: the application object made as the program makes it (the
// compatibility-profile default format first), a chart that draws nothing of its own (no margins,
// walls or axes, so canvas pixels are picture pixels), and pixel helpers.

#include "charts/ui/gl_format.h"
#include "view3d/ui/chart3d.h"

#include <QApplication>
#include <QColor>
#include <QImage>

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

} // namespace qv::test
