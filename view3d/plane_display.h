#pragma once

// One plane of the 3-D model on the main window's model section: ShowModelPlane switches to
// another plane of the shown parameter, ShowParamPlane switches the shown parameter and shows the
// current plane of it. The 3-D arrays are the master; the section holds a copy of one plane, and
// the user's edits reach the model by the store-back at the start of the next switch (or at once,
// through WriteSectionEdits). Both run on the UI thread.

#include "charts/model_section_view.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/view3d_state.h"

#include <string>

namespace qv {

/// What showing a plane asks of the windows around the section. Every call has a default that
/// does nothing, for windows that are not there.
class PlaneDisplayEvents {
public:
    virtual ~PlaneDisplayEvents() = default;
    /// The background pictures registered for the shown plane behind the section.
    virtual void showPlaneBackground() {}
    /// Each borehole's drawn flag cleared and its series shown or hidden for the shown plane.
    virtual void resetBoreholeMarks() {}
    /// The boreholes of the shown plane drawn on the section between two horizontal limits.
    virtual void drawBoreholesOnSection(double minimum, double maximum) {
        (void)minimum;
        (void)maximum;
    }
    /// `PlaneShownEvent`: the main window's electrode layout follows the plane.
    virtual void planeShown() {}
    /// A new drawing of the 3D view.
    virtual void draw3DModel() {}
    /// Whether the vertical plane of direction `dir` (0 XZ, 1 YZ) is the section under a survey
    /// line that runs toward the smaller x (XZ) or y (YZ): the section then reads the line's way.
    virtual bool lineRunsBackward(int dir) const {
        (void)dir;
        return false;
    }
};

/// The state a plane display works on; all borrowed.
struct PlaneDisplay {
    ModelState& model;
    View3DState& view;
    const View3DFileSettings& settings; ///< `PlaneAutosize` ("Autosize")
    ModelSectionView& section;
    PlaneDisplayEvents& events;
};

/// Number of node planes along a direction's fixed axis (0 XZ: second axis, 1 YZ: first axis,
/// 2 XY: depth axis); 0 without nodes or for another direction.
int NodePlaneCount(const ModelState& model, int dir);

/// " depth: ..." of XY plane `row`: 0 for the top; one mean depth below the surface when it varies
/// by less than 10 % between node columns, else the smallest and the largest.
std::string XYDepthText(const arararoffloat3dM& nodes, int row);

/// "XZ plane, row: 3" ..., with the depth text of an XY plane when `withDepth`. The row shown is
/// row + 1.
std::string PlaneTitle(const ModelState& model, int dir, int row, bool withDepth);
/// The section's colour-bar title for parameter `index`: a chargeability's ends with its display unit.
std::string SectionBarTitle(const ModelState& model, int index);

/// The values of the section's cells as shown (all layers folded); empty without a mesh.
ararofdoubleM SectionValuePlane(const ModelSectionData& section);

/// The section's plane (values and cell limits) into the shown parameter at (PlaneDir, PlaneRow),
/// with its colour range and marker; nothing while no plane or parameter is shown or the section
/// is empty. The plane is written where it was read from: the last node plane of a direction
/// shows (and takes back) the last cell plane.
void StoreSectionPlane(PlaneDisplay& d);

/// Shows plane (dir, row) of the shown parameter. A negative row, a direction outside 0..2 or a
/// row past the last node plane of the direction changes nothing; otherwise the previous plane is
/// stored back first.
void ShowModelPlane(PlaneDisplay& d, int dir, int row);

/// Stores the section into the shown parameter; then, unless index is -1, makes index the shown
/// parameter and shows the current plane of it (plane (0, 0) when none was shown yet). A switch
/// from the other parameter shows index's own cursor value (its stored marker, else the top of its
/// start values); a parameter shown again keeps the section's.
void ShowParamPlane(PlaneDisplay& d, int index);

/// The current plane shown again without the section being stored back first (after the model
/// was replaced under it).
void RedisplayPlane(PlaneDisplay& d);

/// The model of a survey just opened on the section: its shown parameter (resistivity unless that
/// is chargeability) on its current plane, with the model's own colour range and cursor value
/// (its stored marker, else the top of its start values); nothing of the section that showed the
/// survey before is stored into it.
void ShowOpenedModel(PlaneDisplay& d);

/// The boreholes drawn again over the section's bottom-axis range.
void RedrawSectionBoreholes(PlaneDisplay& d);

/// The neighbouring plane (`step` -1 or +1) with the section's cell selection kept.
void StepSectionPlane(PlaneDisplay& d, int step);

/// Cell values edited on the section: written into the shown parameter at once, into every plane
/// of the direction when `twoDMode` ("2D mode": the survey is one line); then the 3D view redraws.
void WriteSectionEdits(PlaneDisplay& d, bool twoDMode);

/// The section's colour bar changed: the shown parameter takes its range, marker and scale; the
/// 3D view redraws.
void TakeSectionColourScale(PlaneDisplay& d);

/// A cut slider of direction `dir` moved to `position`: with "Synchronous cut" on and the section
/// showing that direction the section follows; the cut moves; the 3D view redraws. Nothing while
/// the settings window is being filled.
void MoveCutSlider(PlaneDisplay& d, int dir, int position);

} // namespace qv
