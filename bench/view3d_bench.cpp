// Times the 3D view at 1200 by 800 pixels: an empty frame of the chart (axis box, walls, labels)
// painted on screen and drawn into a picture, the depth order of a model's nodes (256k points
// projected through a turned view, then sorted by depth), each display mode on models of 32k and
// 256k cells (20 pictures turning 5 degrees each, and the first one, which builds the cell centres)
// and three isosurfaces of the larger model. Prints the figures (best of a few runs) and the OpenGL
// renderer; a first argument names a PNG file for the picture of the empty frame.
#include "bench/best_of.h"
#include "charts/ui/gl_format.h"
#include "view3d/chart3d_geometry.h"
#include "view3d/scene_helpers.h"
#include "view3d/isosurfaces.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/model_scene.h"

#include <QElapsedTimer>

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

/// A blue-to-red ramp over 1..1000 ohm m, logarithmic.
class RampColors : public qv::SectionColorSource {
public:
    RampColors() {
        for (int x = 0; x < 256; ++x) strip_.push_back(qv::rgbColor(255 - x, 0, x));
    }
    qv::TColor ValueToSectionColor(double v) const override {
        const double t = std::clamp(std::log10(std::max(v, 1.0)) / 3.0, 0.0, 1.0);
        return qv::rgbColor(static_cast<int>(255 * t), 0, static_cast<int>(255 * (1 - t)));
    }
    const qv::arofintM& ColorScaleBitmap() const override { return strip_; }
    bool CellBordersShown() const override { return false; }
    qv::TColor CellBorderColor() const override { return 0; }

private:
    qv::arofintM strip_;
};

/// A model of nx x ny x nz cells of 10 m, a conductive sphere in a resistive half-space.
void makeModel(qv::ModelState& m, int nx, int ny, int nz) {
    m.ModelNodes.assign(nx + 1, qv::araroffloat3dM(ny + 1, qv::aroffloat3dM(nz + 1)));
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j)
            for (int k = 0; k <= nz; ++k) m.ModelNodes[i][j][k] = {10.0 * i, 10.0 * j, 5.0 * k, 0.0, 0};
    m.ParamModel[0].assign(nx, qv::ararofdoubleM(ny, qv::arofdoubleM(nz)));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                const double r = std::hypot((i - nx / 2.0) / nx, (j - ny / 2.0) / ny, (k - nz / 2.0) / nz);
                m.ParamModel[0][i][j][k] = 10.0 + 990.0 * std::min(1.0, r * 2.5);
            }
    m.ParamIsLog[0] = 1;
    m.CurParam = 0;
}

/// Display modes on models of 40 x 40 x 20 and 80 x 80 x 40 cells, drawn into 1200 x 800 pictures.
void benchModes() {
    static const char* names[5] = {"Pie-cut", "Inside 50 %", "Multi-slide", "Isosurface", "Cross-planes"};
    for (auto [nx, nz] : {std::pair{40, 20}, std::pair{80, 40}}) {
        qv::ModelState model;
        makeModel(model, nx, nx, nz);
        qv::View3DState view;
        view.ShowElectrodes = view.ShowCutPlane = 0;
        view.CutIndex = {nx / 2, nx / 2, nz / 2};
        view.IsoShown = {1, 1, 1};
        view.IsoValues = {100.0, 300.0, 600.0};
        qv::View3DFileSettings settings;
        RampColors colors;
        qv::Chart3D chart;
        chart.meshBoundsChanged({0.0, 10.0 * nx, 0.0, 10.0 * nx, 0.0, 5.0 * nz});
        chart.SetZoom(50);
        chart.SetElevation(25.0);
        qv::ModelScene3D scene(chart, model, view, settings, colors);
        qv::ModelModePasses passes(scene);
        QElapsedTimer timer;
        timer.start();
        qv::BuildIsosurfaces(model, view);
        const double iso = timer.nsecsElapsed() / 1e6;
        std::printf("%d x %d x %d cells: three isosurfaces %.0f ms (%zu + %zu + %zu polygons)\n", nx, nx, nz, iso,
                    view.IsoSurfaces[0].size(), view.IsoSurfaces[1].size(), view.IsoSurfaces[2].size());
        for (int mode = 0; mode < 5; ++mode) {
            view.ViewMode = mode;
            passes.ResetCellCentres();
            chart.SetRotation(0.0);
            timer.restart();
            chart.renderToImage(1200, 800);
            const double first = timer.nsecsElapsed() / 1e6;
            timer.restart();
            for (int f = 0; f < 20; ++f) {
                chart.SetRotation(5.0 * (f + 1));
                chart.renderToImage(1200, 800);
            }
            const double each = timer.nsecsElapsed() / 1e6 / 20.0;
            std::printf("  %-13s first %.0f ms, then %.1f ms (%.1f frames/s)\n", names[mode], first, each,
                        1000.0 / each);
        }
    }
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
    benchModes();
    return 0;
}
