#pragma once

// Boreholes in the model: each is tied to its nearest mesh column, marked when that column lies on
// the plane shown, and handed to the borehole editor and back.

#include "layout/boreholes.h"

namespace qv {

/// Sets `rowxz` (y index) and `rowyz` (x index) of the nearest top node of `modelNodes` to every
/// borehole's plan position; the first column wins a tie; -1 for an empty mesh.
void ProjectBoreholes(arcar& list, const arararoffloat3dM& modelNodes);
/// Marks the boreholes whose column lies on plane `planeRow` of direction `planeDir` (0 XZ, 1 YZ;
/// an XY plane marks none) and sets their section position and angle from the plan.
void ResetBoreholeMarks(arcar& list, int planeDir, int planeRow);

/// The editor's copy of `boreholes`: lithology columns in the editing layout. Parameter columns
/// stay as they are, since the editor shows them without editing them.
arcar EditorListFrom(const arcar& boreholes);
/// The editor's list back as the project's: the boreholes on the plane take their plan position
/// from their section position (and the node line of the plane), their surface from
/// `surfaceNodes`; lithology columns return to the display layout.
arcar BoreholesFromEditor(const arcar& editor, int planeDir, int planeRow, const arararoffloat3dM& modelNodes,
                          const arararoffloat3dM& surfaceNodes);

} // namespace qv
