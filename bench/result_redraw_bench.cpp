// Times what the main window does with one inversion result of the example survey
// (examples/blocks3d.w3d, the mesh as proposed): the data sections and plan redrawn, the misfit
// computed, the RMS point added, the colour range and the model section and 3D view redrawn. An
// engine iteration on this example (timed too, on the real engine) must take well longer, or the
// engine waits for the program before it can hand over the next result. Run it on a display (xvfb-run
// will do): the 3D view needs OpenGL.
#include "app/ui/main_window.h"
#include "app/ui/user_prompts.h"
#include "enginelink/engine_run.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/ui/mesh_constructor_window.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SilentPrompts : public qv::UserPrompts {
public:
    void showMessage(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    Answer askYesNoCancel(const QString&) override { return Answer::No; }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override { return {}; }
    std::optional<int> askChoice(const QString&, const QString&, const QStringList&) override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication app(argc, argv);
    SilentPrompts prompts;
    qv::TripMainFormOptions options;
    options.enginePath = QV_ENGINE_PATH;
    options.prompts = &prompts;
    qv::TripMainForm w(options);
    w.resize(1400, 1000);
    w.show();
    // Accept the proposed survey lines and mesh as a user would.
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, &w, [&w] {
        if (w.formsurv()->isVisible()) QTest::mouseClick(w.formsurv()->SpeedButton4, Qt::LeftButton);
        else if (w.mshfrm()->isVisible()) QTest::mouseClick(w.mshfrm()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    accept.start(10);
    if (!w.OpenDataFiles({QString(QV_SOURCE_DIR) + "/examples/blocks3d.w3d"}) || w.appState().mesh.XYGrid.empty()) {
        std::fprintf(stderr, "the example could not be opened with a mesh\n");
        return 1;
    }
    accept.stop();

    qv::AppState& s = w.appState();
    std::size_t data = 0, cells = 0;
    for (const qv::source& src : s.survey.Sources) data += src.data.size();
    for (const auto& plane : s.model.ParamModel[0])
        for (const auto& column : plane) cells += column.size();
    qv::EngineRunListener& listener = w.RunListener();
    std::vector<double> ms;
    for (int result = 1; result <= 20; ++result) {
        // A new result: calculated data and a changed model, as the reader leaves them.
        for (qv::source& src : s.survey.Sources)
            for (qv::datrec& d : src.data) {
                d.calcRes = d.obsRes * (1.0 + 0.01 * result);
                d.calcRoa = d.obsRoa * (1.0 + 0.01 * result);
            }
        for (auto& plane : s.model.ParamModel[0])
            for (auto& column : plane)
                for (double& v : column) v *= 1.01;
        const auto t0 = Clock::now();
        listener.dataUpdated();
        const double rms = listener.updateMisfit(0);
        listener.rmsPoint(result, rms);
        listener.modelUpdated();
        QApplication::processEvents(); // the repaints the redraw asked for
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // An engine iteration of the same example: a forward run, then an inversion of three.
    s.calculation.MaxIterations = 3;
    s.calculation.StopAtMaxIterations = true;
    w.SpeedButton6Click();
    const auto t0 = Clock::now();
    w.abcToolbarButton1Click();
    const double inversionMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    std::sort(ms.begin(), ms.end());
    std::printf("example: %zu data, %zu model cells\n", data, cells);
    std::printf("per-result redraw: median %.1f ms, fastest %.1f ms, slowest %.1f ms (20 results)\n",
                ms[ms.size() / 2], ms.front(), ms.back());
    std::printf("inversion of 3 iterations (with its result redraws): %.0f ms, %.0f ms per iteration\n", inversionMs,
                inversionMs / 3.0);
    return 0;
}
