// Times the 3D view at 1200 by 800 pixels: an empty frame of the chart (axis box, walls, labels)
// painted on screen and drawn into a picture, and the depth order of a model's nodes (256k points
// projected through a turned view, then sorted by depth). Prints the figures (best of a few runs)
// and the OpenGL renderer; a first argument names a PNG file for the picture of the empty frame.
#include "bench/best_of.h"
#include "charts/ui/gl_format.h"
#include "view3d/chart3d_geometry.h"
#include "view3d/scene_helpers.h"
#include "view3d/ui/chart3d.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using qv::bench::bestOf;

// The nodes of a 64 x 64 x 64 model 640 m by 640 m and 160 m deep, layers thickening downwards.
qv::aroffloat3dM modelNodes(int n) {
    qv::aroffloat3dM nodes;
    nodes.reserve(static_cast<std::size_t>(n) * n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                nodes.push_back(qv::float3d{10.0 * i, 10.0 * j, 0.02 * k * k + k, 0.0, 0});
    return nodes;
}

/// Asks for a frame and runs the event loop until the chart has painted it and OpenGL has finished.
void paintOnce(qv::Chart3D& chart) {
    const int painted = chart.paintCount();
    chart.update();
    while (chart.paintCount() == painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    chart.makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    chart.doneCurrent();
}

} // namespace

int main(int argc, char** argv) {
    QSurfaceFormat::setDefaultFormat(qv::LegacyGlFormat());
    QApplication app(argc, argv);
    qv::Chart3D chart;
    chart.resize(1200, 800);
    chart.meshBoundsChanged({0.0, 630.0, 0.0, 630.0, 0.0, 142.0});
    chart.SetZoom(50); // the program's start value, at which the turned box fits the picture
    chart.SetRotation(35.0);
    chart.SetElevation(25.0);
    chart.show();
    // One paint first: the context exists and the window is on screen.
    paintOnce(chart);
    if (!chart.glProblem().isEmpty()) {
        std::printf("no 3D view: %s\n", qPrintable(chart.glProblem()));
        return 0;
    }
    chart.makeCurrent();
    const auto* renderer = reinterpret_cast<const char*>(
        QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
    std::printf("OpenGL renderer: %s\n", renderer ? renderer : "?");
    chart.doneCurrent();

    const int runs = 5, frames = 60;
    // On screen: frames painted one after another, each finished before the next is asked for.
    const double onScreen = bestOf(runs, [&] {
        for (int f = 0; f < frames; ++f) paintOnce(chart);
    }) / frames;
    const double picture = bestOf(runs, [&] { chart.renderToImage(1200, 800); });
    if (argc > 1) chart.renderToImage(1200, 800).save(QString::fromLocal8Bit(argv[1]));
    std::printf("empty frame 1200 x 800 on screen: %.2f ms (%.0f frames/s)\n", onScreen, 1000.0 / onScreen);
    std::printf("empty frame 1200 x 800 into a picture: %.2f ms (%.0f frames/s)\n", picture, 1000.0 / picture);

    // The depth order of every node of a 64^3 model in the chart's turned view.
    const qv::Chart3DLayout layout = chart.layout();
    const qv::SceneProjection projection = qv::MakeSceneProjection(layout, chart.viewOptions());
    const qv::aroffloat3dM nodes = modelNodes(64);
    qv::aroffloat3dM items(nodes.size());
    qv::arofintM order;
    std::array<double, 2> window{};
    const double project = bestOf(runs, [&] {
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            items[n] = qv::ModelToChartPoint(layout.axes, nodes[n]);
            items[n].w = qv::ProjectDepth(projection, items[n], window);
        }
    });
    const double sort = bestOf(runs, [&] { qv::SortByDepth(items, order); });
    std::printf("%zu points: projection %.2f ms, depth order %.2f ms, both %.2f ms\n", nodes.size(), project, sort,
                project + sort);
    return 0;
}
