#pragma once

// The model mesh of the loaded survey: the unpadded node grid in plan, the Z levels, the padded
// 3-D node array sent to the engine, the topography and the survey extent. Plain data; the mesh
// generation writes and resets it, the others read it. A command that needs a mesh does nothing
// while `XYGrid` is empty.

#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// One electrode of the mesh constructor (or a point taken from external coordinates).
struct datump {
    double u = 0.0;                  ///< coordinate along the first mesh axis during a build, x otherwise
    double v = 0.0;                  ///< coordinate along the second mesh axis during a build, y otherwise
    double z = 0.0;                  ///< positive down; NoValue = no elevation
    double x = 0.0;                  ///< survey coordinates, never changed by a build
    double y = 0.0;
    std::int32_t electrodeIndex = 0; ///< index in `Electrodes`; 0 for a point from external coordinates
    std::int32_t usage = 0;          ///< usage code (marker kind 1 and 2 select special markers)
    std::int32_t nodeU = 0;          ///< node line of each mesh axis assigned to the electrode
    std::int32_t nodeV = 0;
    double posU = 0.0;               ///< fractional node position along each axis
    double posV = 0.0;
    std::int32_t pass = 0;           ///< pass flag of the axis node placement
};
using adatump = std::vector<datump>;

/// Triangles of a Delaunay triangulation: three vertex numbers (counted from 1) and a spare word.
using artr = std::vector<std::array<std::int32_t, 4>>;

/// One vertex of a Delaunay triangulation (survey coordinates; z down-positive).
struct TriVertex {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
/// Vertices of a triangulation, numbered from 1 (entry 0 unused); after a triangulation also the
/// three super-triangle vertices n + 1 .. n + 3 and spare entries.
using arver = std::vector<TriVertex>;

/// The radial-function spline of the topography kept with its control points (`KrigingPoints`).
struct KrigingState {
    double x0 = 0.0;    ///< shift of the scaled x (x min times 100)
    double y0 = 0.0;    ///< shift of the scaled y
    double zMean = 0.0; ///< mean z of the value points
    double zMin = 0.0;  ///< smallest and largest z of the source points: the result is clamped to them
    double zMax = 0.0;
    /// The source points (x, y, z) the cache was built from: a different source rebuilds it even
    /// where a change of the topography forgot to empty the cache (a project read, for one).
    aroffloat3dM source;
};

struct MeshState {
    ararofcomplexM XYGrid;                 ///< [i][j] = (x, y) of the unpadded nodes; i along x, j along y
    arofdoubleM ZLevels;                   ///< Z levels of the mesh (m)
    arararofdoubleM NodeDepths;            ///< [i][j][k] topography-adjusted depth of every inner node; empty until a mesh is built
    arararoffloat3dM ExtendedMeshNodes;    ///< the padded 3-D mesh sent to the engine
    aroffloat3dM TopoPoints;               ///< topography points (x, y, z)
    arofdoubleM BoreholeDepths;            ///< depth list of a cross-borehole mesh (m)
    double SurveyXMin = 0.0;               ///< survey extent in plan (m)
    double SurveyXMax = 0.0;
    double SurveyYMin = 0.0;
    double SurveyYMax = 0.0;
    double PaddingBase = 100.0;            ///< base extent of the mesh padding (m): the largest electrode separation
    std::uint8_t BoreholeSurvey = 0;       ///< 1: cross-borehole survey, confirmed by the user in the set-up

    // Mesh generation (electrodes in the mesh frame, axis directions, padding, levels).
    adatump MeshElectrodes;                ///< the mesh constructor's electrode list
    arofcomplexM DirectionTable;           ///< entry k = (sin k/10 deg, cos k/10 deg), 1810 entries once built
    std::int32_t MeshAxisAngle1 = 0;       ///< direction of the lines of constant u, tenths of a degree (0..1800)
    std::int32_t MeshAxisAngle2 = 0;       ///< direction of the lines of constant v, tenths of a degree (0..1800)
    std::uint8_t FreshSurvey = 1;          ///< 1 until the first XY mesh build after a survey was opened
    std::int32_t ExtendedMeshSize = 0;     ///< copy of the program setup's extended-mesh size: 0 Standard, 1 Double
    std::int32_t XYPaddingCount = 8;       ///< padding node lines on each side of the XY grid
    std::int32_t ZPaddingCount = 7;        ///< padding levels below the inner mesh (found by the last build)
    std::array<double, 2> PaddingFactors{1.2, 1.15}; ///< XY growth factor, Z growth factor
    double TopoCoeff = 1.0;                ///< flattening of the topography with depth ("Topo coeff")
    double SurveyRotationAngle = 0.0;      ///< degrees: the angle the window's rotate command applies
    double SurveyRotationUndo = 0.0;       ///< degrees: minus the applied rotation, 0 when none
    arofdoubleM BoreholeDepthsEdited;      ///< borehole levels loaded by the user; used instead of `BoreholeDepths`
    double BoreholeZStep = 0.0;            ///< regular vertical step of the buried electrodes (m)

    // Delaunay triangulation of the mesh electrodes that have an elevation (kept by the mesh window).
    std::int32_t ElectrodeTriCount = 0;    ///< number of triangles; 0 with fewer than three points
    artr ElectrodeTriangles;               ///< triangles 1..ElectrodeTriCount
    arofintM ElectrodeTriIndex;            ///< vertex k stands for `MeshElectrodes`[ElectrodeTriIndex[k - 1]]
    arver ElectrodeTriVertices;            ///< the electrodes' vertices
    std::int32_t ElectrodeTriNext = 1;     ///< next free vertex number of the electrode set
    bool ElectrodeTriChanged = false;      ///< the electrode vertex set changed since the last triangulation

    // Delaunay triangulation of the topography points, built on demand by the interpolation.
    arver TopoTriVertices;
    artr TopoTriangles;
    std::int32_t TopoTriCount = 0;
    std::int32_t TopoTriNext = 1;
    bool TopoTriChanged = false;

    /// The spline's control points: x, y scaled and shifted, z, the solved coefficient in `w` and the
    /// kind in `node` (0 value point, 1 zero slope in x, 2 zero slope in y). Emptied by every change
    /// of the topography; built again when empty.
    aroffloat3dM KrigingPoints;
    KrigingState Kriging;
};

} // namespace qv
