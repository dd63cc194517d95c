/*
 * Lets plane display code run in tests with nothing drawn: calls made through the two interfaces
 * end in public members, which a test sets beforehand or reads afterwards. Setters keep only the
 * last value, while the counters and boreholeRanges grow with each call. Nothing here resets them,
 * so a test has to allow for calls made by its own set-up.
 */
#pragma once

// A model section without a window: the section's data with the window's parts recorded, and the
// events of a plane display counted.

#include "charts/model_section_view.h"
#include "view3d/plane_display.h"

#include <array>
#include <string>
#include <vector>

namespace qv::test {

class FakeModelSection : public ModelSectionView {
public:
    ModelSectionData data;
    std::string title;
    SectionAxisHeading heading;
    bool equalLeft = false, equalBottom = false;
    SectionExtent extent;
    int planeDir = -1;
    int clears = 0;
    int paletteRebuilds = 0;
    std::string settings = "section defaults";

    ModelSectionData& sectionData() override { return data; }
    void setTitleText(const std::string& text) override { title = text; }
    std::string titleText() const override { return title; }
    void setAxisHeading(const SectionAxisHeading& h) override { heading = h; }
    bool equalScaleLeft() const override { return equalLeft; }
    void setEqualScales(bool left, bool bottom) override {
        equalLeft = left;
        equalBottom = bottom;
    }
    bool setSectionMesh(const ararofcomplexM& nodes, double resetCursor) override {
        // A refused mesh leaves the extent as it was; an accepted one replaces any extent set
        // before.
        if (!data.SetMesh(nodes, resetCursor)) return false;
        extent = {data.XMin, data.XMax, data.ZMin, data.ZMax};
        return true;
    }
    void setPlotExtent(const SectionExtent& e) override { extent = e; }
    SectionExtent plotExtent() const override { return extent; }
    // Follows the extent, so it changes with setPlotExtent and with each accepted mesh.
    std::array<double, 2> bottomAxisRange() const override { return {extent.hMin, extent.hMax}; }
    void clearImage() override { ++clears; }
    void setPlaneDirection(int dir) override { planeDir = dir; }
    void rebuildPaletteTexture() override { ++paletteRebuilds; }
    std::string settingsText() override { return settings; }
    // Accepts any text without reading it and leaves data alone; settingsText then returns it
    // unchanged.
    bool applySettingsText(std::string_view line) override {
        settings = std::string(line);
        return true;
    }
};

class CountingPlaneEvents : public PlaneDisplayEvents {
public:
    int backgrounds = 0, boreholeResets = 0, planesShown = 0, draws = 0;
    std::vector<std::array<double, 2>> boreholeRanges;

    void showPlaneBackground() override { ++backgrounds; }
    void resetBoreholeMarks() override { ++boreholeResets; }
    void drawBoreholesOnSection(double minimum, double maximum) override {
        boreholeRanges.push_back({minimum, maximum});
    }
    void planeShown() override { ++planesShown; }
    void draw3DModel() override { ++draws; }
    /// Whether the line the XZ (0) or YZ (1) section lies under runs toward the smaller x or y.
    std::array<bool, 2> backward{};
    // The range test must come before the cast, because a direction of -1 would turn into a huge
    // index.
    bool lineRunsBackward(int dir) const override { return (dir == 0 || dir == 1) && backward[static_cast<std::size_t>(dir)]; }
};

} // namespace qv::test
