#pragma once

// The display-mode passes of the 3D model view and the overlays drawn with them: Pie-cut,
// Multi-slide and Cross-planes (coloured faces on node planes), Inside (every cell as a small box,
// opaque cells first, transparent ones blended far to near), the isosurfaces, the electrode
// markers, the outline of the plane shown on the model section and the cell-group edges.
// One object per scene; it registers its passes with the scene and keeps the cell centres the
// Inside mode sorts between drawings.

#include "view3d/mode_faces.h"
#include "view3d/ui/model_scene.h"

#include <functional>

namespace qv {

class ModelModePasses {
public:
    /// Registers every pass with `scene`; `scene` must outlive this object.
    explicit ModelModePasses(ModelScene3D& scene);
    ~ModelModePasses();
    ModelModePasses(const ModelModePasses&) = delete;
    ModelModePasses& operator=(const ModelModePasses&) = delete;

    /// Start (half-space) value of layer k for "Hide half-space"; unset: nothing is hidden.
    std::function<double(int k)> HalfSpaceValue;

    /// Forgets the cell centres (a new model or a reset view).
    void ResetCellCentres() { CellCentres3D.clear(); }
    /// Times the cell centres were built (for tests).
    int centreBuilds() const { return centreBuilds_; }
    /// Direction of the last Multi-slide drawing's slices (0 XZ, 1 YZ, 2 XY).
    int lastSlideDirection() const { return slideDirection_; }

private:
    struct CentresKey {
        ChartAxes3D axes;
        std::array<std::size_t, 3> nodes{};
        float3d first, last;
        bool operator==(const CentresKey& o) const;
    };

    void pieCut(SceneFrame& f);
    void multiSlide(SceneFrame& f);
    void crossPlanes(SceneFrame& f);
    void inside(SceneFrame& f);
    void isosurfaces(SceneFrame& f);
    void markers(SceneFrame& f);
    void cutPlaneOutline(SceneFrame& f);
    void cellGroupEdges(SceneFrame& f);
    void drawFaces(SceneFrame& f, const std::vector<ModelFace>& faces, bool withOpacity, bool blanking,
                   bool penPerFace, const std::array<int, 3>& step);
    void setCellPen(SceneFrame& f);

    ModelScene3D& scene_;
    aroffloat3dM CellCentres3D;
    arofintM CellDepthOrder;
    CentresKey centresKey_;
    int centreBuilds_ = 0;
    int slideDirection_ = 0;
    std::vector<ModelFace> faces_;
};

} // namespace qv
