#pragma once

// The state that the routines of the inversion share: iteration counters, the parameterisation,
// the parameter and data vectors of the iteration, the raw and the scaled sensitivities, the
// regularisation operator and the scratch of the hot loops.
//
// Some of the shared values already live in the engine state, because the frame's worker tasks
// read them; the inversion uses them under these meanings:
//   `ParamCount`           EngineState::ParameterCount
//   `DataCount`            EngineState::DataCount
//   `CellParamMap`         EngineState::ParameterMap        [i][j][k], -1 = cell not inverted
//   `ElementParams`        EngineState::ElementColumns      per element its parameter, -1 none
//   `Jacobian`             EngineState::Jacobian            one float32 column per parameter,
//                                                           one entry per data row
//   `JacobianParamOffset`  EngineState::JacobianRowOffset
//   `JacobianDataOffset`   EngineState::JacobianColumnOffset
//   `PassIndex`            EngineState::CurrentGroup
//   `PassElectrodeLists`   EngineState::ElectrodeGroups
//   `PassSources`          EngineState::GroupSolves
//   `PassSourceLists`      EngineState::PositionSources
//   `SourceFields`         EngineState::Solutions           one pole field per group position
//   `EngineBoundaryMask`   EngineState::ModelMask           [k][i][j]
//   `EngineCellLimits`     EngineState::ModelLimits
//   `SidePaddingCells`     EngineState::ModelPaddingXY
//   "Reduced IP" (M7)      EngineState::JointBlocks
//
// One InversionState lives beside the EngineState; every inversion job sizes and fills it again.
// The main thread writes it between parallel tasks; a worker task writes only what its items own.

#include "engine/frame/engine_arrays.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::engine {

struct EngineState;
struct InversionState;

/// The limit-based (bounded) transform of one data kind: y = Scale artanh(b) + Offset with
/// b = A (2 (t - Lower) / (Upper - Lower) - 1) clamped to +-0.9999, t the plain transform of the
/// cell value. Lower and Upper are transformed limits.
struct BoundedTransform {
    bool LogFlag = false;     // plain transform ln (resistivity), else LinLog with NormFactor
    double Scale = 1.0;
    double Upper = 1.0;
    double Lower = 0.0;
    double A = 0.9;
    double Offset = 0.0;
    double NormFactor = 1.0;  // LinLog norming factor of the kind (M42); unused with LogFlag
};

/// One weighted neighbour pair of the roughness operator, held in the list of its row parameter.
struct RoughnessEntry {
    double Weight = 0.0;        // coupling weight of the pair
    double Factor = 1.0;        // per-entry factor of the latest gradient computation
    std::int32_t Neighbour = 0; // parameter index of the neighbour
    std::int32_t Code = 0;      // direction code: 1..7 own, mirrored 1..7 or 4..14 (norm L0)
};

/// One model cell (i, j, k).
using CellIndex = std::array<std::int32_t, 3>;

/// The coupling term of a joint run and the extra layered term are built by their own routines;
/// the misfit asks for their current values through this interface (set by the driver).
class MisfitExtraTerms {
public:
    virtual ~MisfitExtraTerms() = default;
    /// The coupling values of a joint run for `params` (the whole `ParamVector`).
    virtual void couplingValues(const EngineState& s, const InversionState& inv, const arofsinglem& params,
                                arofsinglem& values) const = 0;
    /// The values of the extra layered term for `params`.
    virtual void layerValues(const EngineState& s, const InversionState& inv, const arofsinglem& params,
                             arofsinglem& values) const = 0;
};

struct InversionState {
    // ---- Iteration state ----
    std::int32_t IterationNo = 0;     // 1-based; 0 before the first
    std::int32_t PlannedSteps = 0;
    bool StopSeen = false;            // result of the latest StopRequested
    double SmoothingFactor = 0.05;    // M25, lowered during the run
    double CurrentFactor = 0.05;      // smoothing factor of the latest solve
    bool RoughnessOn = true;          // false for methods 2 and 3
    arofflagM EdgeParamFlags;         // per parameter: 1 on a side or bottom face of the map
    bool SensitivityWanted = false;   // the running forward pass computes sensitivities
    bool PredictionOn = false;        // the misfit uses PredictedChange for resistivity rows

    // ---- Vectors of the iteration ----
    arofsinglem IterationStartParams;
    arofsinglem PreviousParams;
    arofsinglem ReferenceParams;
    arofsinglem ParamWeights;         // sensitivity-based parameter weights
    arofdoubleM DataWeights;          // weights in force, one per data row
    double DataWeightScale = 1.0;     // power of two the solve divides DataWeights by
    arofsinglem ResidualVector;       // transformed observed - transformed computed
    arofsinglem DataGradient;
    arofsinglem RegularisationGradient;
    arofsinglem ModelUpdate;
    arofsinglem FreeMask;             // per-parameter step factors of limit-based inversion
    arofsinglem PredictedChange;      // linearised change per resistivity data row

    // ---- Parameterisation ----
    std::vector<std::vector<CellIndex>> ParamCells; // per parameter its cells, i outer, k inner
    arofsinglem ParamVector;          // transformed parameters (both kinds in joint runs)
    arofsinglem OtherKindParams;      // plain-transformed parameters of the other kind
    arofsinglem DataWeightsF;
    arofsinglem ColumnScale;
    arofsinglem ColumnNorms;
    arofsinglem RightHandSide;
    std::array<BoundedTransform, 2> BoundedTransforms; // [0] resistivity, [1] chargeability

    // ---- Data transforms and weights ----
    arofintM DatumGroup;              // 0 rows of the current kind, 1 IP rows of a joint run
    arofdoubleM DatumBaseWeight;      // the job's weight of each row
    arofsinglem DataFactors;          // derivative of the data transform at the computed value
    arofsinglem ParamFactors;         // derivative of conductivity by the transformed parameter

    // ---- Regularisation ----
    std::vector<std::vector<RoughnessEntry>> RoughnessOperator; // one list per parameter
    std::array<arofdoubleM, 16> RobustClassWeights;
    bool RobustWeightsOff = true;
    arofdoubleM SmallnessFocus;       // c_j of the latest gradient computation (both halves)

    // ---- Sensitivities ----
    // The sensitivity pass writes raw sensitivities into EngineState::Jacobian; the transforms
    // scale that storage in place. When a later iteration will reuse the same sensitivities (no
    // new sensitivities are computed before it), the raw values are kept here first, so every
    // iteration scales raw values exactly once.
    ipararoffloatM RawJacobian;
    bool JacobianScaled = false;      // EngineState::Jacobian holds scaled values
    bool RawJacobianKept = false;     // RawJacobian holds the raw values of EngineState::Jacobian
    // Per parameter its contributing elements (size above 1e-6), ascending: entries
    // ParamElementStart[p] .. ParamElementStart[p + 1] - 1 of ParamElements. Each parameter's
    // Jacobian column is accumulated by one worker in this order, so any thread count gives the
    // same bits.
    arofintM ParamElementStart;
    arofintM ParamElements;
    arofintM PieceStarts;             // first parameter of each piece of the sensitivity task

    // ---- Collaborators and scratch (sized once, reused) ----
    const MisfitExtraTerms* ExtraTerms = nullptr; // not owned; needed for joint runs and M2
    arofsinglem ExtraValues;          // values of the coupling and layered terms
    arofdoubleM ProductScratch;       // regularisation product accumulator
    arofdoubleM RowScratch;           // one value per data row
    std::vector<fparoffloatM> WorkerFields; // sensitivity step: per worker the gathered fields
};

/// True when the engine stop file "stop.tmp" exists in the engine folder; never deletes it.
/// Keeps the result in StopSeen.
bool StopRequested(const EngineState& s, InversionState& inv);

} // namespace qv::engine
