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

/// Builds ElectrodeWindows for WindowLevel (greater than 0) and sets every electrode's Window.
void PrepareElectrodeWindows(EngineState& state);

/// Sets Buried and Elements of electrode `e`.
void MapElectrodeToNodes(EngineState& state, int e);

/// Builds SurfaceColumns and sets SolidAngle and SurfaceCells of every electrode.
void ComputeSolidAngles(EngineState& state);

} // namespace qv::engine
