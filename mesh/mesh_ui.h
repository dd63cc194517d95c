#pragma once

// What the mesh generation needs of the mesh constructor window: services that live with the
// window (topography) or talk to the user. The window implements it; tests pass a fake.

#include "core/arrays.h"

namespace qv {

class MeshUi {
public:
    virtual ~MeshUi() = default;
    /// `Tmshfrm.NodeElevations`: the surface z (vertical axis growing downward) of every node of
    /// `grid`, [i][j] like the grid.
    virtual ararofdoubleM NodeElevations(const ararofcomplexM& grid) = 0;
};

} // namespace qv
