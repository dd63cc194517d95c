#pragma once

// What the mesh generation needs of the mesh constructor window: services that live with the
// window (topography) or talk to the user. The window implements it; tests pass a fake.

#include "core/arrays.h"

#include <string>
#include <vector>

namespace qv {

class MeshUi {
public:
    virtual ~MeshUi() = default;
    /// `Tmshfrm.NodeElevations`: the surface z (vertical axis growing downward) of every node of
    /// `grid`, [i][j] like the grid.
    virtual ararofdoubleM NodeElevations(const ararofcomplexM& grid) = 0;
    /// `Tmshfrm.CheckTopographyOutliers`: may ask the user to fix topography points that deviate
    /// strongly; the generator relies on nothing it does. Called on a fresh survey before a build.
    virtual void CheckTopographyOutliers() {}
    /// The same-cell question: shows `marked` mesh electrodes in red on the XY view while asking
    /// `question` (Yes/No), then restores the colours. Returns true for Yes.
    virtual bool ConfirmSameCell(const std::string& question, const std::vector<bool>& marked) = 0;
};

} // namespace qv
