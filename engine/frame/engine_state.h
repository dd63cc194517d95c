#pragma once

// The engine's whole state: the records of one job (sources with their data, electrodes, the node
// grid and its elements, the singularity-removal windows) and every setting and derived value the
// job reader, the set-up, the forward solver, the inversion and the result writer share.
//
// There is one EngineState per engine process; it lives from start-up to the end and is passed by
// reference. A job overwrites the job settings, sources and electrodes; the grid, its elements and
// node arrays only when the job carries a new mesh; the windows only when they must be rebuilt.
// The main thread writes it between parallel tasks; a worker task writes only what its items own.
// Names in parentheses are the names the solver and inversion code also use for a field.

#include "engine/frame/engine_arrays.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::engine {

class WorkerPool; // the worker threads; defined with the pool

/// One measured value of a source.
struct datrec {
    arofflagM Flags;               // not used by the engine
    double Observed = 0.0;         // observed resistivity value; NoValue = missing
    double Apparent = 0.0;         // computed apparent value (forward jobs)
    double Response = 0.0;         // potential difference per unit current; a chargeability forward
                                   // job keeps the value the job sent as the uncharged response
    double Weight = 0.0;           // 0 when Observed is missing or unused
    double ContributionA = 0.0;    // V(M) - V(N) for a unit current at A
    double ContributionB = 0.0;    // V(N) - V(M) for a unit current at B (sink sign included)
    double InitialWeight = 0.0;    // Weight as read
    double ObservedIp = 0.0;       // observed chargeability; NoValue = missing
    double Chargeability = 0.0;    // computed chargeability in per cent
    double IpResponse = 0.0;       // response with the chargeability-modified conductivities
    double IpWeight = 0.0;         // 0 when ObservedIp is missing or unused
    double InitialIpWeight = 0.0;  // IpWeight as read
    double GeometricFactor = 0.0;
    std::int32_t M = -1;           // receiver electrode (index into EngineElectrodes)
    std::int32_t N = -1;           // second receiver electrode, -1 = pole receiver
    std::int32_t DatumIndex = 0;   // running number over all sources (inversion); Jacobian column
    std::int32_t PositionM = -1;   // position of M in the source's group list, -1 = absent
    std::int32_t PositionN = -1;
    bool UseDc = false;
    bool UseIp = false;
};

/// One current-electrode pair and the data measured with it.
struct Source {
    std::vector<datrec> Data;
    std::int32_t A = -1;          // current electrode; never -1 while B is set
    std::int32_t B = -1;          // -1 = pole source
    std::int32_t Group = -1;      // inversion: first electrode group holding max(A, B)
    std::int32_t PositionA = -1;  // inversion: position of A in that group's list, -1 = absent
    std::int32_t PositionB = -1;
};

/// One electrode.
struct elec {
    arofcomplexM NodeWeights;     // (node number, weight): where current enters, potential is taken
    arofcomplexM PlacementNodes;  // (node number, weight) placing the electrode for its elements
                                  // and solid angle
    std::array<std::int32_t, 3> Unused{}; // sent by the main program, not used by the engine
    double X = 0.0;               // shifted by MeshOrigin
    double Y = 0.0;
    double Z = 0.0;               // as sent; not used
    double Depth = 0.0;
    double SurfaceDepth = 0.0;    // depth of the ground surface above the electrode
    double Conductivity0 = 0.0;   // background conductivity of its primary field
    double ImageDepth = 0.0;      // depth of its image source
    double LayerThickness = 0.0;  // top layer of the two-layer ground of its primary field; 0 = uniform
    double LayerReflection = 0.0; // (sigma0 - LayerConductivity)/(sigma0 + LayerConductivity)
    double LayerConductivity = 0.0; // below the top layer
    std::int32_t Remote = 0;      // 1 = remote (left out of SourceCentre)
    std::int32_t Window = -1;     // index into ElectrodeWindows, -1 = none
    arofintM Elements;            // elements around the electrode
    arofintM SurfaceCells;        // surface columns whose top element is in Elements
    bool Buried = false;          // Depth - SurfaceDepth > 0.01
    double SolidAngle = 6.283185307179586; // of the ground seen from the electrode
};
using aelc = std::vector<elec>;

/// One hexahedral cell of the grid. The matrix is held in the record, so a grid of a million
/// elements is one allocation rather than a million; it is left unset by the constructor because
/// the grid build writes every matrix (on the workers, which also touch the memory first).
struct element {
    element() noexcept {}
    alignas(64) std::array<float, 64> Matrix; // 8x8 for unit conductivity, row by row
    std::array<std::int32_t, 8> Nodes{};      // corner node numbers in the corner order of the grid
    std::array<std::int32_t, 3> Cell{};       // model cell (ci, cj, ck) giving its conductivity
    std::array<std::int32_t, 3> Position{};   // grid indices (i, j, k)
    double Size = 0.0;                        // 2|det J|; 0 for a degenerate element (skipped)
};

/// One node of a singularity-removal window.
struct dpnode {
    std::int32_t Node = -1;        // global node number
    std::int32_t LocalIndex = -1;  // index in the local system, -1 for a boundary node
    std::uint8_t Boundary = 0;     // 1 = value taken from the outside solution
};
using alldpnode = std::vector<dpnode>;

/// One element of a singularity-removal window.
struct dpelem {
    std::array<std::int32_t, 8> Corners{};  // positions in WindowNodes, corner order of element
    std::array<std::int32_t, 3> Cell{};
    std::int32_t GlobalElement = -1;        // global element index, or -1 - index with an own matrix
    fparoffloatM OwnMatrix;                 // 64 values, row = test corner; empty without own matrix
    double Size = 0.0;
};
using allelem = std::vector<dpelem>;

/// The singularity-removal window around an electrode that lies on a node.
struct elecdrec {
    alldpnode WindowNodes;                    // i outer, j, k inner
    allelem WindowElements;                   // same order
    std::int32_t CentreNode = -1;
    std::int32_t CentrePosition = -1;
    std::int32_t LocalSize = 0;               // free nodes = size of the local system
    arofintM Offsets;                         // ascending distinct local-index differences
    std::int32_t MaxOffset = 0;
    std::int32_t ZeroOffsetPosition = -1;
    std::vector<std::array<std::int32_t, 2>> OwnElements; // (global element, window element)
    std::array<std::int32_t, 3> OwnLow{10000, 10000, 10000};
    std::array<std::int32_t, 3> OwnHigh{-10000, -10000, -10000};
};

/// One ground-surface column of the grid (the top face of its first live element), split into four
/// triangles along both diagonals.
struct bcrec {
    std::array<double, 4> Areas{};
    std::array<std::array<double, 3>, 4> Normals{}; // unit, pointing out of the ground
    std::array<std::int32_t, 4> Corners{};          // node numbers of the face corners
    std::int32_t TopElement = -1;
};

/// One node position in float32, padded to 16 bytes for the vector kernels.
struct alignas(16) nopo {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float w = 0.0f; // always 0
};

/// Work vectors of the iterative solver, one record per worker.
struct itersolcore {
    std::array<fparoffloatM, 7> Vectors;
    /// The four-lane conjugate-gradient run: x, r, p, q, z with four interleaved values per node.
    std::array<fparoffloatM, 5> Lanes;
};
using iscores = std::vector<itersolcore>;

/// The inversion settings of a job, each with its item label in the job file; the frame stores
/// them and uses none of them itself.
struct InversionSettings {
    bool LayeredTerm = false;                    ///< M2: layered term enabled
    bool RobustSmoothness = false;               ///< M3: robust smoothness
    double LayeredPushingFactor = 1.0;           ///< M4: layered-term pushing factor
    std::int32_t LayeredTopLayersOff = 3;        ///< M5: top layers off in the layered term
    std::int32_t LayeredWindowSize = 2;          ///< M6: layered-term window size
    std::int32_t Method = 1;                     ///< M8: 0 smoothness, 1 Occam, 2 Marquardt, 3 blocks, 4 focused
    std::int32_t ReferenceModel = 1;             ///< M9: reference model kind
    std::int32_t Resolution = 1;                 ///< M10: resolution weighting
    bool LimitBased = false;                     ///< M11: limit-based inversion
    bool LogNorming = false;                     ///< M12: log norming flag
    bool DiagonalFilter = false;                 ///< M13: diagonal terms in the smoothing operator
    bool AutoSmoothing = false;                  ///< M14: automatic initial smoothing factor
    double PassedValue = 0.1;                    ///< M15
    bool PassedFlag = true;                      ///< M16
    std::int32_t MaxIterations = 10;             ///< M17: maximum number of iterations
    std::int32_t ConstructFrom = 0;              ///< M18: blocks from: 0 own model, 1 other parameter's model
    bool StopAtMaxIterations = true;             ///< M19: stop after MaxIterations
    bool RobustWeighting = true;                 ///< M20: robust data reweighting
    double ResistivityMin = 0.1;                 ///< M21: resistivity lower limit
    double ResistivityMax = 10000.0;             ///< M22: resistivity upper limit
    double ChargeabilityMin = 0.0;               ///< M23: chargeability lower limit
    double ChargeabilityMax = 20.0;              ///< M24: chargeability upper limit
    double SmoothingFactor = 0.05;               ///< M25: smoothing factor
    double Sharpness = 0.1;                      ///< M26: focusing sharpness
    double SmoothnessRatio = 0.5;                ///< M27: smoothness ratio, clamped to 0.001..1000 at reading
    std::int32_t Norm = 2;                       ///< M28: norm: 2 L0, 0 L1, 1 L2
    double ThresholdResistivity = 0.01;          ///< M30: focusing threshold, resistivity
    double ThresholdChargeability = 0.01;        ///< M31: focusing threshold, chargeability
    double CrossPushingFactor = 1.0;             ///< M35: cross-gradient pushing factor
    std::int32_t IndependentUpperLayers = 0;     ///< M36: top layers without cross-gradient
    bool CcCriterion = false;                    ///< M37: CC criterion
    bool LineSearch = false;                     ///< M39: line search
    bool LengthStep = false;                     ///< M40: length-step optimisation
    double LinLogResistivity = 0.0;              ///< M41: LinLog norming factor, resistivity
    double LinLogChargeability = 1.0;            ///< M42: LinLog norming factor, chargeability; 0 is read as 1
    double DampingDecrease = 1.1;                ///< M43: damping decrease factor
    double BaseDamping = 0.01;                   ///< 0.001 for the focused method (M8 = 4), else 0.01
};

/// Everything the engine keeps between and during jobs. Initial values are those of a fresh
/// engine process.
struct EngineState {
    // Process
    std::int32_t CoreCount = 1;          // number of workers
    std::string EngineFolder;            // exchange folder, trailing separator included
    std::int32_t UnreadResultWaitMs = 60000; // how long an iteration's result waits for the main
                                         // program to take the one before it
    WorkerPool* Pool = nullptr;          // not owned; the server loop creates and frees it

    // Job settings (header of the job)
    std::int32_t JobMode = 0;            // 0 forward, 1 inversion
    bool SecondaryScheme = true;         // primary half-space field removed analytically
    bool IterativeSolver = true;         // false: direct banded factorisation
    std::int32_t IterativeMethod = 0;    // 0 PCG, 1 BiCGStab
    std::int32_t IterationLimit = 100;
    double SolverTolerance = 1e-8;
    std::int32_t WindowLevel = 0;        // half-size of the windows in nodes; 0 = none
    bool WindowsNeeded = false;          // the windows are rebuilt in this job
    bool FlatSurface = false;
    std::int32_t DataKind = 0;           // 0 resistivity, 1 chargeability
    std::int32_t ResistivityFlag = 1;    // 1 when DataKind is 0
    bool NewMeshFlag = false;            // new mesh and full grid set-up in this job
    std::int32_t LateralPadding = 0;     // padding cells between model and mesh, each side in x, y
    std::int32_t BottomPadding = 0;      // and below
    std::int32_t CellOffsetXY = 10;      // subtracted from an element's i and j to find its cell
    std::int32_t ModelPaddingXY = 0;     // padding handed to the inversion (SidePaddingCells)
    std::int32_t ModelPaddingZ = 0;      // (BottomPaddingCells)
    std::array<arararofdoubleM, 2> EngineModels; // [0] resistivity, [1] chargeability, [i][j][k]
    bool SignedData = false;             // data keep their sign (EngineSignedData)

    std::vector<Source> EngineSources;
    aelc EngineElectrodes;
    arararoffloat3dM NodeGrid;           // [i][j][k]; x, y shifted by MeshOrigin

    // Grid (built when a job carries a new mesh)
    std::int32_t NodeCountX = 0, NodeCountY = 0, NodeCountZ = 0;
    std::int32_t NodeCount = 0;
    std::int32_t ElementCount = 0;
    std::vector<element> GridElements;   // (EngineElements)
    std::array<std::int64_t, 4> ElementCellLayout{-1, -1, -1, -1}; // CellOffsetXY and model shape the
                                                                   // element cells were assigned for
    std::int32_t GridBandwidth = 0;      // direct: largest node difference in element 0;
                                         // iterative: last index of StencilOffsets
    std::array<std::array<std::int32_t, 8>, 8> CornerOffsets{};     // iterative: element 0
    arofintM StencilOffsets;                                        // iterative, ascending
    std::array<std::array<std::int32_t, 8>, 8> CornerOffsetIndex{}; // iterative
    std::int32_t DiagonalOffsetIndex = 0; // (StencilDiagonalIndex; CornerOffsetIndex is ElementOffsetTable)
    std::int32_t StencilSpan = 0;
    std::vector<bcrec> SurfaceColumns;   // one per element column (SurfaceFaces)
    std::array<double, 2> MeshOrigin{};  // x, y of node [0][0][0] as sent
    std::vector<nopo> NodePoints;        // per node number, after spreading of stacked top nodes
                                         // (NodeCoordsF)
    arofsinglem EngineNodeDepths;        // per node number, depth as sent
    arofdoubleM SentNodeDepths;          // the same in full precision: a grid set up again for
                                         // another solver starts from the depths as sent

    // Electrode bookkeeping of the job
    arofintM CurrentElectrodes;          // electrodes used as A or B, in order of first use
                                         // (ForwardElectrodes)
    arofintM ReceiverElectrodes;         // inversion: the others, ascending
    arofintM ElectrodeRoles;             // inversion: per electrode 1 (current) or -1
    arofintM ElectrodeOrder;             // inversion: per electrode its own index
    std::array<double, 3> SourceCentre{}; // mean x, y, depth of the non-remote current electrodes

    // Electrode groups of an inversion (one forward pass each)
    ararofintM ElectrodeGroups;          // (PassElectrodeLists)
    std::int32_t MaxGroupSize = 0;
    ararofintM GroupCurrentElectrodes;   // per group its distinct current electrodes, ascending
    ararofintM GroupSolves;              // per group its sources, or per list position the position
                                         // of its electrode when the group is solved per electrode
                                         // (PassSources)
    std::vector<ararofintM> PositionSources; // per group and position: the sources using it
                                             // (PassSourceLists)
    std::int32_t CurrentGroup = 0;

    // Global system and solutions
    unfilledaroffloatM SystemMatrix;     // (LastNode + 1) rows of RowWidth values
    std::int32_t HalfBandwidth = 0;      // (SystemHalfBand)
    std::int32_t RowWidth = 0;
    std::int32_t LastNode = -1;
    std::int32_t SweepVariant = 0;       // band-sweep kernel choice, 0..3
    arofintM ResidualOffsets;            // direct: node offsets of the stencil, 0 and the later
                                         // nodes' (the system is symmetric), ascending
    std::vector<double> ResidualMatrix;  // direct: the assembled system in double precision,
                                         // entry (i, i + ResidualOffsets[k]) at k N + i; empty
                                         // when the grid's numbering has no common stencil
    fpararoffloatM Solutions;            // per worker (forward) or per group position (inversion)
                                         // (SourceFields)
    iscores SolveWorkspaces;             // per worker (SolverWork)
    fparoffloatM DiagonalScale;          // iterative: 1 / sqrt(a(i, i)) of the symmetric scaling
    arofintM PreconditionerOffsets;      // iterative: stencil offsets and four fills, ascending
    std::int32_t PreconditionerDiagonalIndex = 0; // position of 0 in PreconditionerOffsets
    fparoffloatM PreconditionerFactor;   // lower entries of every row, then upper entries
    fparoffloatM PreconditionerPivots;   // reciprocal pivots, 0 for a zero pivot
    std::vector<elecdrec> ElectrodeWindows;

    // Inputs of the worker tasks. The task descriptor and its atomic counters (task code, next and
    // done item, chunk size, piece count, progress counters) belong to the WorkerPool.
    arofintM SourceList;                 // electrodes of the source task
    std::int32_t ProgressDivisor = 1;
    bool ShowProgress = false;
    std::string ProgressPrefix;
    ipararoffloatM Jacobian;             // one row per model parameter, one entry per datum
    std::int32_t ParameterCount = 0;
    std::int32_t DataCount = 0;
    std::int32_t JacobianRowOffset = 0;
    std::int32_t JacobianColumnOffset = 0;
    arofintM ElementColumns;             // per element its parameter row, -1 outside the model
    std::int32_t ProgressEvery = 1;
    std::int32_t ProgressTotal = 1;
    iparoffloatM ProductVector;
    iparoffloatM ProductResult;

    // Inversion
    bool JointRun = true;                // joint resistivity and chargeability; false after a forward job
    bool JointBlocks = false;            // each parameter block sees only its own data block
    arararofflagM ModelMask;             // a-priori boundary mask, [level][i][j] (EngineBoundaryMask)
    std::array<arararofcomplexM, 2> ModelLimits; // per cell (minimum, maximum), [0] res., [1] IP
                                                 // (EngineCellLimits)
    arararofintM ParameterMap;           // per cell its parameter index, -1 = not inverted
                                         // (CellParamMap)
    InversionSettings Inversion;

    /// The index of the other data kind.
    std::int32_t OtherKind() const { return 1 - DataKind; }
};

} // namespace qv::engine
