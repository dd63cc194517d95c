// Times the pseudo-section chart on 50,000 scattered points: triangulation with links and hull
// trimming, levels, contour image, and painting the chart (normal and smooth mode). Prints the
// figures; a first argument names a PNG file for the normal picture.
#include "charts/ui/pseudo_section_2d.h"

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A dipole-dipole-like section: 50 levels, the lines shortening with depth, jittered positions,
// a conductive body and a resistive one in a layered background.
void fillSection(qv::TPseudoSection2d& chart, int target) {
    // The fixed seed repeats the same points on every run, so timings can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int levels = 50;
    // Integer division: 50,000 gives 1,000 points per level, and a target that is no multiple of
    // 50 loses its remainder.
    const int perLevel = target / levels;
    // Points count from 1, so PointCount is one more than the number held; main subtracts it
    // again.
    chart.data().PointCount = 1;
    chart.data().PointsMoved = false;
    for (int n = 1; n <= levels; ++n) {
        const double depth = 0.5 * n;
        const double x0 = 0.5 * n, x1 = 1000.0 - 0.5 * n;
        for (int i = 0; i < perLevel; ++i) {
            // The jitter moves a point at most 0.2 of a slot from the slot's middle, so neighbours
            // on a level stay at least 0.6 of a slot apart and never coincide or swap.
            const double x = x0 + (x1 - x0) * (i + 0.5 + jitter(rng)) / perLevel;
            const double y = depth * (1.0 + 0.02 * jitter(rng));
            const double body1 = std::exp(-(std::pow((x - 300) / 60, 2) + std::pow((y - 8) / 5, 2)));
            const double body2 = std::exp(-(std::pow((x - 700) / 90, 2) + std::pow((y - 14) / 6, 2)));
            // Stays positive, as the logarithmic scale needs: the background runs from 50 to 150,
            // and the first body leaves a fifth of it at its centre, about 15 at x = 300, y = 8.
            const double v = 100.0 * (1.0 + 0.5 * std::tanh((y - 10) / 4)) * (1.0 - 0.8 * body1) * (1.0 + 3.0 * body2);
            chart.data().AddPoint(x, y, v, false, "");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed; a platform
    // the user has set is kept.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qv::TPseudoSection2d chart;
    chart.resize(1200, 600);
    chart.show();
    // Handles the pending show and resize events now, so they don't fall into the first timing.
    QApplication::processEvents();
    chart.data().HullTrimMode = 1;
    chart.data().LogScale = true;

    fillSection(chart, 50000);
    const int n = chart.data().PointCount - 1;

    auto t0 = Clock::now();
    chart.Rebuild(true);
    const double triangulate = msSince(t0);

    t0 = Clock::now();
    chart.data().ComputeLevels();
    chart.Redraw();
    const double contour = msSince(t0);

    t0 = Clock::now();
    const QImage picture = chart.renderToImage();
    const double paint = msSince(t0);
    // Saved after the clock was read, so writing the PNG isn't counted as painting.
    if (argc > 1) picture.save(QString::fromLocal8Bit(argv[1]));
    const int fills = chart.Image.fills.count(), lines = chart.Image.lines.count();

    // This span covers switching the mode, the smooth picture, the redraw and the paint; it isn't
    // part of the printed total.
    t0 = Clock::now();
    chart.data().SmoothMode = true;
    chart.RebuildSmoothImage();
    chart.Redraw();
    const QImage smooth = chart.renderToImage();
    const double smoothMs = msSince(t0);
    if (argc > 2) smooth.save(QString::fromLocal8Bit(argv[2]));

    std::printf("pseudo-section of %d points: %d triangles, %d band polygons, %d isolines\n", n, chart.data().TriangleCount,
                fills, lines);
    std::printf("  triangulate + links + hull trimming: %8.1f ms\n", triangulate);
    std::printf("  levels + contour image:              %8.1f ms\n", contour);
    std::printf("  paint 1200 x 600:                    %8.1f ms\n", paint);
    std::printf("  total (triangulate and draw):        %8.1f ms (target under 1000 ms)\n", triangulate + contour + paint);
    std::printf("  smooth mode (GL picture and paint):  %8.1f ms%s\n", smoothMs,
                chart.Smooth.hasContext() ? "" : " (no OpenGL context)");
    return 0;
}
