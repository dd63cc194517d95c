#pragma once

// How the 3D view draws the model (display mode, cuts, isosurfaces, opacity, overlays) and the cell
// grouping and blanking that the view, the model section and the inversion set-up share. Plain
// data; the 3D model view owns it, the project file stores part of it.

#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// One layer's inversion cell grouping: X and Y group sizes (at least 1) and the layer group;
/// consecutive layers with the same layer group form one run.
struct point3 {
    std::int32_t x = 1;
    std::int32_t y = 1;
    std::int32_t layerGroup = 0;
    friend bool operator==(const point3&, const point3&) = default;
};
using apoint3 = std::vector<point3>;

/// A polygon corner of an isosurface: model x, y, z and a fourth value (the producing cell's
/// sequence number on a polygon's first corner, else 0).
struct tpoint3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    friend bool operator==(const tpoint3d&, const tpoint3d&) = default;
};
using artpoint3d = std::vector<tpoint3d>;   ///< one polygon
using arartpoint3d = std::vector<artpoint3d>; ///< one isosurface

/// One electrode as the 3D view marks it: plan position, depth below the surface, whether it
/// belongs to the selected survey line, and its index in the survey's electrode table (remote
/// electrodes have no marker, so a marker's position in the list is not its electrode).
struct ElectrodeMarker3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double selectedLine = 0.0; ///< 1.0 on the survey line selected on the main window
    std::int32_t electrodeIndex = -1;
    /// Not buried (no negative depth in the data): drawn 0.1 higher so the box shows above the
    /// model's top face.
    std::uint8_t atSurface = 1;
    friend bool operator==(const ElectrodeMarker3D&, const ElectrodeMarker3D&) = default;
};

struct View3DState {
    std::int32_t ViewMode = 0;               ///< 0 Pie-cut, 1 Inside, 2 Multi-slide, 3 Isosurface, 4 Cross-planes
    std::array<std::int32_t, 3> CutIndex{0, 0, 0}; ///< node-plane index of the cut per plane direction
    std::uint8_t SmoothColors = 0;           ///< colours interpolated between cell nodes
    double CellSizeFactor = 0.5;             ///< drawn cell size relative to the real one (Inside)
    std::uint8_t HideHalfSpace = 0;          ///< leave out cells that still hold the half-space value
    std::uint8_t AutoSlideDirection = 1;     ///< multi-slide direction from the point of view
    std::array<double, 3> IsoPercents{25.0, 50.0, 75.0}; ///< isosurface positions 0..100 within IsoRange
    std::array<double, 3> IsoValues{0.0, 0.0, 0.0};      ///< isosurface values in stored units
    std::array<std::uint8_t, 3> IsoShown{1, 0, 0};
    complex IsoRange;                        ///< colour range when the settings window was filled
    std::int32_t IsoSmoothness = 5;
    std::uint8_t VolumeFog = 0;
    std::int32_t DefaultOpacity = 50;        ///< per cent
    arofintM ValueHistogram;                 ///< 50 cell counts over the shown parameter's colour range
    std::uint8_t SyncCut = 1;
    std::uint8_t ShowCutPlane = 1;
    std::uint8_t ShowElectrodes = 1;
    std::uint8_t HideBlankedCells = 0;
    std::int32_t BlankingMode = 1;           ///< 1: by CellMask; 0: by the per-column mask
    std::uint8_t SettingsLock = 0;           ///< while set, the settings window's handlers do nothing
    /// Colouring of smooth quads: 1 textured (colour coordinates), 0 Gouraud colours; every drawing
    /// of the model sets it to 1, the colour-scale command sets it before asking for one.
    std::int32_t SmoothColorMode = 1;
    /// The next drawing of the model shows the cell-group edges and clears it: the cell-group
    /// display sets it and asks for a drawing (drawings are deferred to the next paint).
    std::uint8_t ShowCellGroups3D = 0;

    /// x min, x max, y min, y max, z min, z max of ModelNodes (last ComputeMeshBounds).
    std::array<double, 6> ModelBounds{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};

    arararofintM CellGroups;     ///< group number per cell, -1 none
    apoint3 LayerGrouping;       ///< one entry per cell layer
    arararofboolM CellMask;      ///< true = blanked cell
    arofcomplexM UserPolygon;    ///< plan polygon of "User polygon"
    double CutAngleX = 0.0;      ///< degrees
    double CutAngleY = 0.0;      ///< degrees

    std::array<arartpoint3d, 3> IsoSurfaces; ///< emptied whenever they must be rebuilt
    /// Per node column [i][j], true = blanked; empty blanks nothing.
    ararofboolM ColumnMask;
    std::vector<ElectrodeMarker3D> ElectrodeMarkers3D;
    /// Electrode indices of the picked datum's A, B, M, N; -1 none.
    std::array<std::int32_t, 4> PickedDatumElectrodes{-1, -1, -1, -1};
};

} // namespace qv
