#pragma once

// What the model section offers to the code that puts planes of a 3-D model on it and takes the
// user's edits back: its data (mesh, value and limit planes, colour scale, ramp), and the parts of
// its window that only the window has (title, axes, plot extent, picture, settings line). The
// section chart implements it; code without a window and its tests use a fake.

#include "charts/model_section_data.h"
#include "core/arrays.h"

#include <array>
#include <string>
#include <string_view>

namespace qv {

/// Titles and orientation of the section's two axes for one plane direction.
struct SectionAxisHeading {
    std::string leftTitle;
    std::string bottomTitle;
    bool leftInverted = false;   ///< values grow upward on the left axis
    bool bottomInverted = false; ///< values grow to the left on the bottom axis
    double leftLabelFactor = 1.0; ///< left-axis labels are the axis values times this
};

/// Horizontal and vertical extent of the section's plot.
struct SectionExtent {
    double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
};

class ModelSectionView {
public:
    virtual ~ModelSectionView() = default;

    virtual ModelSectionData& sectionData() = 0;
    virtual void setTitleText(const std::string& text) = 0;
    virtual std::string titleText() const = 0;
    virtual void setAxisHeading(const SectionAxisHeading& heading) = 0;
    /// The "X:Y 1:1" marks of the left and the bottom axis.
    virtual bool equalScaleLeft() const = 0;
    virtual void setEqualScales(bool left, bool bottom) = 0;
    /// ModelSectionData::SetMesh, with the window's extent and axes following the new mesh.
    virtual bool setSectionMesh(const ararofcomplexM& nodes, double resetCursor) = 0;
    /// The plot extent and the frame series spanning it.
    virtual void setPlotExtent(const SectionExtent& extent) = 0;
    virtual SectionExtent plotExtent() const = 0;
    /// The range shown on the bottom axis (minimum, maximum).
    virtual std::array<double, 2> bottomAxisRange() const = 0;
    /// Redraws every cell.
    virtual void clearImage() = 0;
    /// The plane direction the window shows (its "X:Y 1:1" rule reads it).
    virtual void setPlaneDirection(int dir) = 0;
    /// Reloads the palette texture of the smooth picture when the section draws one.
    virtual void rebuildPaletteTexture() = 0;
    /// The section's display settings line and back (false: the line was not taken).
    virtual std::string settingsText() = 0;
    virtual bool applySettingsText(std::string_view line) = 0;
};

} // namespace qv
