#pragma once

// How the main window answers the plane display, the display settings store and the derived
// views: its events, its data charts' settings, and the saved base states of the derived views.

#include "view3d/derived_views.h"
#include "view3d/plane_display.h"
#include "view3d/view_settings_store.h"

#include <array>
#include <string>

namespace qv {

class TripMainForm;

/// The plane display's calls into the main window.
class MainWindowPlaneEvents : public PlaneDisplayEvents {
public:
    /// `window` is borrowed and must outlive this object.
    explicit MainWindowPlaneEvents(TripMainForm& window) : window_(window) {}
    void planeShown() override;
    void draw3DModel() override;
    void resetBoreholeMarks() override;
    void drawBoreholesOnSection(double minimum, double maximum) override;
    void showPlaneBackground() override;
    bool lineRunsBackward(int dir) const override;

private:
    TripMainForm& window_;
};

/// The main window's data charts as the display settings store sees them. The curve sets of the
/// graphs keep the lines they were given (the graphs draw their curves with fixed colours).
class MainWindowViewCharts : public ViewSettingsCharts {
public:
    explicit MainWindowViewCharts(TripMainForm& window) : window_(window) {}
    int section1DisplayMode() const override;
    std::string chartText(ViewChart chart) override;
    void applyChartText(ViewChart chart, const std::string& text) override;
    std::string axisText(ViewAxis axis) override;
    void applyAxisText(ViewAxis axis, const std::string& text) override;
    void copySection1AxesToSection2() override;
    std::string curveSetText(int set) override { return curveSets_[set & 1]; }
    void applyCurveSetText(int set, const std::string& text) override { curveSets_[set & 1] = text; }
    std::string planCurveSetField(int set) override { return curveFields_[set & 1]; }
    void applyCurveSetField(int set, const std::string& text) override { curveFields_[set & 1] = text; }
    void prepareCurveSetMarkers() override {}

private:
    TripMainForm& window_;
    std::array<std::string, 2> curveSets_, curveFields_;
};

/// Everything the main window keeps for its planes and derived views.
struct View3DLinks {
    explicit View3DLinks(TripMainForm& window) : events(window), charts(window) {}
    MainWindowPlaneEvents events;
    MainWindowViewCharts charts;
    SavedBaseStates saved;
};

} // namespace qv
