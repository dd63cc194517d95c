// Times the model-section chart on a plane of 300 by 80 cells drawn at 1200 by 500 pixels: the
// block picture (every cell with mesh lines, and with borders between colours), the paint of the
// whole chart, and the smooth (OpenGL) picture. Prints the figures (best of a few runs); a first
// argument names a PNG file for the block picture, a second one for the smooth picture.
#include "bench/best_of.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using qv::bench::bestOf;

// A section 600 m long: cells 2 m wide, layers thickening with depth, over a layered ground with
// a conductive and a resistive body.
void fillSection(qv::TTModelSection2d& chart, int nc, int nr) {
    qv::ararofcomplexM nodes(static_cast<std::size_t>(nc + 1),
                             qv::arofcomplexM(static_cast<std::size_t>(nr + 1)));
    for (int i = 0; i <= nc; ++i) {
        double z = 0.2 * std::sin(i * 0.05); // a gentle surface
        for (int j = 0; j <= nr; ++j) {
            nodes[i][j] = {2.0 * i, z};
            z += 0.5 * std::pow(1.04, j);
        }
    }
    chart.SetMesh(nodes, 1);
    qv::ModelSectionData& d = chart.data();
    for (int i = 0; i < nc; ++i)
        for (int j = 0; j < nr; ++j) {
            const double x = 2.0 * i, z = nodes[i][j].im;
            const double body1 = std::exp(-(std::pow((x - 180) / 40, 2) + std::pow((z - 15) / 8, 2)));
            const double body2 = std::exp(-(std::pow((x - 420) / 60, 2) + std::pow((z - 30) / 12, 2)));
            d.Layers[0][i][j] =
                100.0 * (1.0 + 0.5 * std::tanh((z - 20) / 6)) * (1.0 - 0.9 * body1) * (1.0 + 9.0 * body2);
        }
    d.ScaleMode = 1;
    d.SetColorRange(5.0, 2000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qv::TTModelSection2d chart;
    chart.resize(1200, 500);
    chart.show();
    QApplication::processEvents();
    const int nc = 300, nr = 80;
    fillSection(chart, nc, nr);
    chart.ClearImage();
    chart.renderToImage();
    const QSize picture = chart.size();

    const int runs = 5;
    const double blockMesh = bestOf(runs, [&] { chart.ClearImage(); });
    chart.data().ShowMesh = false;
    chart.data().ShowBorders = true;
    const double blockBorders = bestOf(runs, [&] { chart.ClearImage(); });
    const double paint = bestOf(runs, [&] { chart.renderToImage(); });
    const QImage block = chart.renderToImage();
    if (argc > 1) block.save(QString::fromLocal8Bit(argv[1]));

    chart.ColorbarMenu(qv::TTModelSection2d::SmoothImage);
    const bool smoothOn = chart.data().SmoothMode && chart.Smooth.hasContext();
    const double smooth = smoothOn ? bestOf(runs, [&] { chart.RenderSmoothImage(); }) : 0.0;
    const double smoothPaint = smoothOn ? bestOf(runs,
                                                 [&] {
                                                     chart.ClearImage();
                                                     chart.renderToImage();
                                                 })
                                        : 0.0;
    if (argc > 2 && smoothOn) chart.renderToImage().save(QString::fromLocal8Bit(argv[2]));

    std::printf("model section of %d x %d cells, chart %d x %d, picture %d x %d (best of %d)\n", nc, nr,
                picture.width(), picture.height(), chart.ImageTool->bitmap.width(),
                chart.ImageTool->bitmap.height(), runs);
    std::printf("  block redraw with mesh lines:          %8.1f ms (target under 100 ms)\n", blockMesh);
    std::printf("  block redraw with borders:             %8.1f ms (target under 100 ms)\n", blockBorders);
    std::printf("  paint of the chart:                    %8.1f ms\n", paint);
    if (smoothOn) {
        std::printf("  smooth render (OpenGL picture):        %8.1f ms (target under 100 ms)\n", smooth);
        std::printf("  smooth redraw and paint:               %8.1f ms\n", smoothPaint);
    } else {
        std::printf("  smooth render: no OpenGL context (%s)\n",
                    chart.Smooth.lastError().toLocal8Bit().constData());
    }
    return 0;
}
