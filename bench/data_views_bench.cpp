// Times the main window's data views on a generated survey of 20,000 data: 20 dipole-dipole lines
// of 1000 data each. The point lists of every line's two section panes and of every level's plan
// map (with two neighbouring levels), the graph curves of one line, and one section and one plan
// chart filled, triangulated, contoured and drawn. Target: sections and plan below 1 s.
#include "app/data_views.h"
#include "charts/ui/pseudo_section_2d.h"

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
// Fractional milliseconds from a monotonic clock, so a change of the system time during a run
// can't distort a figure.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

constexpr int Lines = 20;
// This limit, not the electrode spread, ends a line: 80 electrodes with 20 levels would allow 1350
// data, so the first 50 current dipoles with 20 data each fill the 1000.
constexpr int PerLine = 1000;
constexpr int Electrodes = 80;
constexpr int Levels = 20;

// Builds the survey in memory, without reading a file. Electrodes are stored line after line, so
// electrode e of line l has the index l * 80 + e, which the sources and data below rely on.
qv::SurveyState generatedSurvey() {
    qv::SurveyState s;
    for (int l = 0; l < Lines; ++l) {
        s.LineNumbers[0].push_back(l);
        s.LineNames[0].push_back("L" + std::to_string(l + 1));
        for (int e = 0; e < Electrodes; ++e) {
            qv::elec el;
            el.x = 2.0 * e;
            el.y = 5.0 * l;
            el.linePos = el.x;
            el.lineIndex = l;
            s.Electrodes.push_back(el);
        }
    }
    s.Profiles.resize(Lines);
    for (int l = 0; l < Lines; ++l) {
        int count = 0;
        // `count` is tested here as well as in the inner loop, so no source without data is added
        // once the line has its 1000.
        for (int k = 0; k + 3 < Electrodes && count < PerLine; ++k) {
            qv::source src;
            src.a = l * Electrodes + k + 1;
            src.b = l * Electrodes + k;
            for (int n = 1; n <= Levels && k + n + 2 < Electrodes && count < PerLine; ++n, ++count) {
                qv::datrec d;
                d.line = l;
                d.m = src.a + n;
                d.n = src.a + n + 1;
                // Midway between the centres of the two dipoles, with electrodes 2 m apart: for k
                // = 0 and n = 1 the electrodes stand at 0, 2, 4 and 6 m, and the datum at 3 m.
                d.linePos = 2.0 * k + n + 2.0;
                d.separation = n;
                d.plotPos = {d.linePos, 5.0 * l};
                d.level = n - 1;
                d.levelPos = n - 1;
                d.abIndex = k;
                d.mnIndex = k + n;
                d.arrayCode = 4;
                d.mnLength = 2.0;
                d.dipoleProduct = 4.0;
                // A smooth wave between 50 and 150 that shifts with position, level and line, so
                // the charts have real contours to trace.
                d.obsRoa = 100.0 * (1.0 + 0.5 * std::sin(0.05 * d.linePos + 0.3 * n + 0.2 * l));
                d.calcRoa = d.obsRoa * 1.05;
                d.obsRes = d.calcRes = d.obsIp = d.calcIp = qv::NoValue;
                d.weight = d.weightIp = 1.0;
                d.use = d.useIp = true;
                d.pseudoDepth = 0.5 * n;
                src.data.push_back(d);
            }
            s.Sources.push_back(std::move(src));
        }
        // One slot per electrode is ample: `abIndex` reaches 49 and `mnIndex` 49 + 20 = 69.
        s.Profiles[static_cast<std::size_t>(l)].abPairs.resize(Electrodes);
        s.Profiles[static_cast<std::size_t>(l)].mnPairs.resize(Electrodes);
        s.Profiles[static_cast<std::size_t>(l)].levels.resize(Levels);
    }
    for (int n = 0; n < Levels; ++n) s.PseudoDepthLevels.push_back(n);
    return s;
}

// Takes a chart from a point list to finished pixels. `PointKeys` is emptied first and then grows
// in step with the added points, so both keep the same order.
void fill(qv::TPseudoSection2d& chart, const std::vector<qv::ViewPoint>& points) {
    chart.data().PointCount = 1;
    chart.data().PointsMoved = false;
    chart.data().PointKeys.clear();
    for (const qv::ViewPoint& v : points) {
        chart.data().AddPoint(v.x, v.y, v.value, false, std::to_string(v.source));
        chart.data().PointKeys.push_back({v.source, v.datum});
    }
    chart.Rebuild(true);
    chart.data().ComputeLevels();
    chart.Redraw();
    // An immediate refresh paints before returning; a queued one would leave the drawing outside
    // the measured time.
    chart.replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is constructed, so the fallback for a
    // machine without a display must be set before that.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const qv::SurveyState survey = generatedSurvey();
    std::size_t data = 0;
    for (const qv::source& s : survey.Sources) data += s.data.size();
    qv::DataValueOptions o;
    o.observedPresent = true;

    auto t0 = Clock::now();
    std::size_t sectionPoints = 0;
    for (int l = 0; l < Lines; ++l) {
        // The two calls differ only in the pane argument, 0 and 1. Adding up the sizes gives the
        // printed total and keeps the results in use.
        sectionPoints += qv::SectionPoints(survey, l, 0, 0, 0, o).size();
        sectionPoints += qv::SectionPoints(survey, l, 0, 0, 1, o).size();
    }
    const double sections = msSince(t0);

    t0 = Clock::now();
    std::size_t planPoints = 0;
    for (int level = 0; level < Levels; ++level) planPoints += qv::PlanPoints(survey, false, level, 2, 0, 0, 0, o).size();
    const double plans = msSince(t0);

    t0 = Clock::now();
    const qv::GraphCurves graphs = qv::BuildGraphCurves(survey, 0, qv::IsoPerSource, true, 0, 0, true, o);
    const double curves = msSince(t0);

    t0 = Clock::now();
    const qv::PseudoSection3d p3d = qv::Build3DPseudoSection(survey, 0, 0, 0, 0, o, true);
    const double pseudo3d = msSince(t0);

    qv::TPseudoSection2d section, plan;
    section.resize(1000, 400);
    plan.resize(700, 700);
    plan.data().DisplayMode = 1;
    plan.ApplyDisplayMode();
    section.show();
    plan.show();
    // Handles the pending show and resize events now, so that the first chart's time doesn't
    // include them.
    QApplication::processEvents();
    t0 = Clock::now();
    // The point list is built after the clock starts, so its time is part of the chart's figure.
    fill(section, qv::SectionPoints(survey, 0, 0, 0, 0, o));
    const double sectionChart = msSince(t0);
    t0 = Clock::now();
    fill(plan, qv::PlanPoints(survey, false, 3, 1, 0, 0, 0, o));
    const double planChart = msSince(t0);

    std::printf("data views of %zu generated data on %d lines and %d levels\n", data, Lines, Levels);
    std::printf("  section points, %d lines x 2 panes: %8.2f ms (%zu points)\n", Lines, sections, sectionPoints);
    std::printf("  plan points, %d levels, 2 neighbours:  %8.2f ms (%zu points)\n", Levels, plans, planPoints);
    std::printf("  graph curves of one line:            %8.2f ms (%zu curves)\n", curves, graphs.curves.size());
    std::printf("  3D pseudo-section:                   %8.2f ms (%zu points)\n", pseudo3d, p3d.points.size());
    std::printf("  one section chart drawn:             %8.2f ms (%d points)\n", sectionChart, section.data().pointTotal());
    std::printf("  one plan chart drawn:                %8.2f ms (%d points)\n", planChart, plan.data().pointTotal());
    // Graph curves and the 3D pseudo-section stay out of the sum. The target is only printed: the
    // exit code is 0 even above it.
    const double total = sections + plans + sectionChart + planChart;
    std::printf("  sections and plan together:          %8.2f ms (target below 1000 ms)\n", total);
    return 0;
}
