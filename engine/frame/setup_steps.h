#pragma once

// The set-up steps that the job reader runs after it has read a job: the element matrices of a new
// grid, the singularity-removal windows and the electrode placement of the secondary scheme. They
// work on the engine state in place and throw on failure.

namespace qv::engine {

struct EngineState;

/// Grid counts, elements with their matrices, band width and (iterative solver) stencil tables.
/// Needs NodeGrid, EngineNodeDepths, NodePoints, EngineModels, DataKind, CellOffsetXY,
/// IterativeSolver and SourceCentre.
void BuildElementMatrices(EngineState& state);

/// The model cell of every element (and of every window element) from the element's position,
/// CellOffsetXY and the shape of the model of DataKind, each index clamped into the model.
void AssignElementCells(EngineState& state);

/// Builds ElectrodeWindows for WindowLevel (greater than 0) and sets every electrode's Window.
/// With `keepBuilt`, a window already built around the same node is kept instead of built again
/// (the grid and the level must be those it was built for).
void PrepareElectrodeWindows(EngineState& state, bool keepBuilt = false);

/// Sets Buried and Elements of electrode `e`.
void MapElectrodeToNodes(EngineState& state, int e);

/// Builds SurfaceColumns and sets SolidAngle and SurfaceCells of every electrode.
void ComputeSolidAngles(EngineState& state);

} // namespace qv::engine
