#pragma once

// The engine job file ("calc64.bin"): every item the main program sends to the calculation engine,
// in the order the engine reads them, and its encoder. The file is a double stream (see
// double_stream.h): integers and booleans as exact doubles, arrays as count then elements, a
// (minimum, maximum) pair or (node number, weight) pair as two doubles, a grid node as five.
// Item labels (A1.., B1.., C1.., E1, M1..) are given in the comments.

#include "common/no_value.h"
#include "common/types.h"

#include <cstdint>
#include <vector>

namespace qv {

inline constexpr const char* JobFileName = "calc64.bin";
inline constexpr const char* JobWorkName = "calc64.bi1"; ///< the name it is written under

/// The resistivities (ohm m) the engine computes with, for model cells and their limits. Its system
/// is single precision: a conductivity 1/rho, the product of two of them and their products with an
/// element's size (up to 2e9 m) or its inverse must stay normal floats (1.2e-38 .. 3.4e38), and
/// (1e8)^2 x 2e9 = 2e25 and (1e-8)^2 / 2e9 = 5e-26 leave room for the potentials that multiply them.
/// Every material of the ground lies inside (copper has 1.7e-8).
inline constexpr double JobResistivityMin = 1e-8;
inline constexpr double JobResistivityMax = 1e8;
/// The largest datum weight. A weight multiplies its datum's row of the single-precision
/// sensitivities and so enters the normal equations squared; the engine divides the weights by a
/// power of two near the largest before it solves, so any weight up to this one computes (1e12 is
/// already far past any ratio of errors a survey has).
inline constexpr double JobWeightMax = 1e12;
/// The smallest weight that counts: an inversion needs a reading of at least this weight. Weights
/// are relative to each other and to the smoothing factor; but below 1 the engine solves with them
/// as they are, where its single-precision inner products go with the fourth power of the largest
/// weight (1e-24 here, room of 1e14 above the smallest normal float, 1.2e-38, for the sensitivities
/// and residuals they multiply). Far below it those products vanish, the model does not move, and
/// the misfit of data weighted to nothing reads as a perfect fit.
inline constexpr double JobWeightMin = 1e-6;

using JobCells = std::vector<std::vector<std::vector<double>>>;       // [i][j][k]
using JobCellFlags = std::vector<std::vector<std::vector<bool>>>;
using JobCellLimits = std::vector<std::vector<std::vector<complex>>>; // (minimum, maximum)
using JobCellInts = std::vector<std::vector<std::vector<std::int32_t>>>;
using JobNodeGrid = std::vector<std::vector<std::vector<float3d>>>;   // [i][j][k]

/// One datum of a source (B5-B14).
struct JobDatum {
    std::int32_t m = 0;                // B5 electrode M
    std::int32_t n = -1;               // B6 electrode N, -1 none
    double observed = NoValue;         // B7 observed resistance
    double response = 0.0;             // B8 calculated resistance held for the datum
    double observedIp = NoValue;       // B9 observed chargeability
    bool useDc = true;                 // B10
    bool useIp = false;                // B11
    double weight = 1.0;               // B12
    double ipWeight = 0.0;             // B13
    double geometricFactor = 1.0;      // B14
};

/// One source (B2-B4) with its data.
struct JobSource {
    std::int32_t a = 0;                // B2 electrode A
    std::int32_t b = -1;               // B3 electrode B, -1 none
    std::vector<JobDatum> data;        // B4 count, then the data
};

/// One electrode (C2-C11).
struct JobElectrode {
    double x = 0.0;                    // C2
    double y = 0.0;                    // C3
    double z = 0.0;                    // C4
    double depth = 0.0;                // C5 depth used to place it in the mesh
    double surface = 0.0;              // C6 surface level above it
    std::int32_t cell = 0;             // C7 mesh cell holding it (passed through)
    std::int32_t location = 0;         // C8 second location value (passed through)
    std::int32_t unused = 0;           // C9 always 0
    std::int32_t remote = 0;           // C10 1 = remote
    std::vector<complex> nodeWeights;  // C11 (node number, weight) pairs
};

/// The inversion settings (M1-M44), sent only with job mode 1.
struct JobInversion {
    std::vector<std::vector<std::int32_t>> electrodeGroups; ///< M1
    bool layeredTerm = false;                    ///< M2: layered term enabled
    bool robustSmoothness = false;               ///< M3: robust smoothness
    double layeredPushingFactor = 1.0;           ///< M4: layered-term pushing factor
    std::int32_t layeredTopLayersOff = 3;        ///< M5: top layers off in the layered term
    std::int32_t layeredWindowSize = 2;          ///< M6: layered-term window size
    bool reducedIp = false;                      ///< M7: reduced IP matrix (joint blocks see only their own data)
    std::int32_t method = 1;                     ///< M8: 0 smoothness, 1 Occam, 2 Marquardt, 3 blocks, 4 focused
    std::int32_t referenceModel = 1;             ///< M9: reference model kind
    std::int32_t resolution = 1;                 ///< M10: resolution weighting
    bool limitBased = false;                     ///< M11: limit-based inversion
    bool logNorming = false;                     ///< M12: log norming flag
    bool diagonalFilter = false;                 ///< M13: diagonal filter
    bool autoSmoothing = false;                  ///< M14: automatic initial smoothing factor
    double passedValue = 0.1;                    ///< M15
    bool passedFlag = true;                      ///< M16
    std::int32_t maxIterations = 10;             ///< M17: maximum iterations
    std::int32_t constructFrom = 0;              ///< M18: blocks from own (0) or other (1) model
    bool stopAtMaxIterations = true;             ///< M19: stop after maxIterations
    bool robustWeighting = true;                 ///< M20: robust data reweighting
    double resistivityMin = 0.1;                 ///< M21: resistivity lower limit
    double resistivityMax = 10000.0;             ///< M22: resistivity upper limit
    double chargeabilityMin = 0.0;               ///< M23: chargeability lower limit
    double chargeabilityMax = 20.0;              ///< M24: chargeability upper limit
    double smoothingFactor = 0.05;               ///< M25: smoothing factor
    double sharpness = 0.1;                      ///< M26: focusing sharpness
    double smoothnessRatio = 0.5;                ///< M27: smoothness ratio
    std::int32_t norm = 2;                       ///< M28: norm: 2 L0, 0 L1, 1 L2
    bool unusedM29 = false;                      ///< M29: always 0
    double thresholdResistivity = 0.01;          ///< M30: focusing threshold, resistivity
    double thresholdChargeability = 0.01;        ///< M31: focusing threshold, chargeability
    JobCellFlags boundaryMask;                   ///< M32: [level][i][j]
    JobCellLimits cellLimits;                    ///< M33: limits of the job's data kind
    bool jointRun = false;                       ///< M34
    double crossPushingFactor = 1.0;             ///< M35: cross-gradient pushing factor
    std::int32_t independentUpperLayers = 0;     ///< M36: top layers without cross-gradient
    bool ccCriterion = false;                    ///< M37: CC criterion
    JobCellLimits otherCellLimits;               ///< M38: written only when jointRun
    bool lineSearch = false;                     ///< M39: line search
    bool lengthStep = false;                     ///< M40: length-step optimisation
    double linLogResistivity = 0.0;              ///< M41: LinLog norming factor, resistivity
    double linLogChargeability = 0.0;            ///< M42: LinLog norming factor, chargeability
    double dampingDecrease = 1.1;                ///< M43: damping decrease factor
    JobCellInts cellGroups;                      ///< M44: parameter index per cell, -1 none
};

/// A whole job.
struct JobFile {
    std::int32_t jobMode = 0;          // A1 0 forward, 1 inversion
    bool secondaryScheme = false;      // A2
    bool iterativeSolver = true;       // A3 false: direct banded solver
    std::int32_t iterativeMethod = 0;  // A4 0 PCG, 1 BiCGStab
    std::int32_t iterationLimit = 100; // A5
    double solverTolerance = 1e-8;     // A6
    std::int32_t unusedA7 = 0;         // A7 always 0
    std::int32_t windowLevel = 0;      // A8
    bool flatSurface = true;           // A9
    std::int32_t dataKind = 0;         // A10 0 resistivity, 1 chargeability
    bool fullInput = true;             // A11 the job carries the node grid
    std::int32_t lateralPadding = 0;   // A12
    std::int32_t bottomPadding = 0;    // A13
    JobCells resistivityModel;         // A14
    JobCells chargeabilityModel;       // A15
    bool signedData = false;           // A16
    std::vector<JobSource> sources;    // B
    std::vector<JobElectrode> electrodes; // C
    JobNodeGrid nodeGrid;              // E1, written only with fullInput
    JobInversion inversion;            // M, written only with jobMode 1
};

/// The bytes of the job file: A1-A16, B, C, E1 when fullInput, M1-M44 when jobMode is 1 (M38 only
/// with jointRun).
std::vector<std::uint8_t> encodeJob(const JobFile& job);

} // namespace qv
