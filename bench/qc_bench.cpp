// Times the QC window on a generated line of 20,000 dipole-dipole records (400 electrodes 2 m
// apart, dipoles of 1 to 8 spacings, n = 1 to 10): building the work table, the curves of the
// Iso-PSZ and Iso-AB graphs, and the window's whole graph drawing. Target: below 500 ms.
#include "charts/ui/gl_format.h"
#include "qc/qc_curves.h"
#include "qc/ui/quality_control_window.h"

#include <qcustomplot.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

constexpr int Electrodes = 400;
constexpr int Records = 20000;

// Slides a dipole of a spacings along the line and adds up to ten receiver pairs behind it. All
// three loops watch count, so filling stops at exactly Records: sizes 1 to 5 give 4000 - 75a
// records each, 18,875 together, and the limit falls within size 6.
qv::SurveyState generatedLine() {
    qv::SurveyState s;
    s.LineNumbers[0] = {0};
    s.Profiles.resize(1);
    for (int e = 0; e < Electrodes; ++e) {
        qv::elec el;
        el.x = 2.0 * e;
        el.linePos = el.x;
        el.remote = qv::RemoteOrdinary;
        s.Electrodes.push_back(el);
    }
    int count = 0;
    for (int a = 1; a <= 8 && count < Records; ++a)
        for (int k = 0; k + a < Electrodes && count < Records; ++k) {
            qv::source src{k + a, k, {}};
            for (int n = 1; n <= 10 && k + a * (n + 2) < Electrodes && count < Records; ++n, ++count) {
                qv::datrec d;
                d.line = 0;
                // With a = 2, k = 0 and n = 3 the source takes electrodes 2 and 0 and the
                // receivers 8 and 10, a gap of n * a = 6 spacings.
                d.m = k + a * (n + 1);
                d.n = k + a * (n + 2);
                d.arrayCode = 4;
                // The dipole-dipole geometric factor; 2.0 * a is the dipole length in metres and
                // must follow the electrode spacing set above.
                d.g = M_PI * n * (n + 1) * (n + 2) * 2.0 * a;
                d.obsRoa = 100.0 * (1.0 + 0.3 * std::sin(0.01 * k + 0.3 * n));
                // Derived from the apparent resistivity, so that the two readings agree through g.
                d.obsRes = d.obsRoa / d.g;
                d.calcRoa = d.calcRes = d.obsIp = d.calcIp = qv::NoValue;
                d.weight = d.weightIp = 1.0;
                d.use = d.useIp = true;
                d.pseudoDepth = a * (n + 1) * 0.5;
                src.data.push_back(d);
            }
            // Near the end of the line no receiver pair fits, as for a = 1 and k = 397, and such a
            // source is left out.
            if (!src.data.empty()) s.Sources.push_back(std::move(src));
        }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set before any window exists, because the default format only affects OpenGL surfaces and
    // contexts created later.
    QSurfaceFormat::setDefaultFormat(qv::LegacyGlFormat());
    QApplication app(argc, argv);
    qv::SurveyState survey = generatedLine();

    auto t0 = Clock::now();
    qv::QcWorkTable table;
    table.LoadData(survey, 0, false, false);
    const double load = msSince(t0);

    std::array<bool, 10> all{};
    all.fill(true);
    t0 = Clock::now();
    // Both graphs are built from the one loaded table; the type has to be set before each build.
    table.GraphType = qv::qcgraph::IsoPsz;
    const qv::QcGraph levels = qv::BuildQcGraph(table, {all, true});
    const double levelCurves = msSince(t0);
    t0 = Clock::now();
    table.GraphType = qv::qcgraph::IsoAB;
    const qv::QcGraph sources = qv::BuildQcGraph(table, {all, true});
    const double sourceCurves = msSince(t0);

    qv::Tqcform form;
    form.resize(1200, 800);
    t0 = Clock::now();
    // The window gets the survey rather than the table above, so this time doesn't build on the
    // earlier load.
    form.Open(survey, {});
    const double open = msSince(t0);
    form.show();
    QApplication::processEvents();
    // Measured once the window is shown and its first events are handled, apart from the opening
    // cost.
    t0 = Clock::now();
    form.DrawGraphs();
    const double draw = msSince(t0);
    // The replot and the pseudo-sections are timed as separate calls after DrawGraphs, so their
    // figures needn't add up to draw.
    t0 = Clock::now();
    form.Chart1->replot();
    const double replot = msSince(t0);
    t0 = Clock::now();
    form.DrawPseudoSections(false);
    const double pseudo = msSince(t0);

    std::printf("QC window on a generated line of %zu records, %zu levels, %zu sources, %zu receivers\n",
                table.WorkTable.size(), table.LevelKeys.size(), table.SourceKeys.size(), table.ReceiverKeys.size());
    std::printf("  LoadData:                       %8.2f ms\n", load);
    std::printf("  Iso-PSZ curves:                 %8.2f ms (%zu curves)\n", levelCurves, levels.observed.size());
    std::printf("  Iso-AB curves:                  %8.2f ms (%zu curves)\n", sourceCurves, sources.observed.size());
    std::printf("  window opened (load and draw):  %8.2f ms\n", open);
    std::printf("  DrawGraphs again:               %8.2f ms (target below 500 ms)\n", draw);
    std::printf("    of which the curve chart drawn: %8.2f ms\n", replot);
    std::printf("    and the pseudo-section points:  %8.2f ms\n", pseudo);
    return 0;
}
