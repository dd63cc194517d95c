#pragma once

// What the mesh generation needs of the mesh constructor window: services that live with the
// window (topography) or talk to the user. The window implements it; tests pass a fake.

#include "core/arrays.h"

#include <exception>
#include <string>
#include <vector>

namespace qv {

/// Ends a mesh build whose `MeshUi::ContinueMeshBuild` answered false; whoever started the build
/// puts back what it had.
struct MeshBuildCancelled : std::exception {
    const char* what() const noexcept override { return "The mesh build was cancelled."; }
};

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
    /// The offer of a coarser automatic mesh: `question` names the node counts of both meshes.
    /// True: build the coarser one; false (also without a window to ask in): keep the fine one.
    virtual bool ConfirmCoarserMesh(const std::string& question) {
        (void)question;
        return false;
    }
    /// Between the long stages of a build, how far it has come (0..100); false stops the build
    /// with `MeshBuildCancelled`.
    virtual bool ContinueMeshBuild(int percent) {
        (void)percent;
        return true;
    }
};

/// `ui.ContinueMeshBuild(percent)`, throwing `MeshBuildCancelled` when it answers false.
inline void MeshBuildCheckpoint(MeshUi& ui, int percent) {
    if (!ui.ContinueMeshBuild(percent)) throw MeshBuildCancelled{};
}

} // namespace qv
