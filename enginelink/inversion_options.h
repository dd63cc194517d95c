#pragma once

// The inversion settings of the main window's "Inversion" menu, the "Extra layered term" and
// "Set apriori boundaries" windows and the calculation fields of the program setup, with their
// values at program start; the automatic LinLog norming factor; and the checked readers of the
// menu's value prompts. Every setting feeds an item of the engine job (see job_writer.h).

#include "core/arrays.h"
#include "core/survey_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// Settings of the "Inversion" menu and the windows it opens. Start values are those at program
/// start. The project file carries them all but "Show progress" (a setting of the program) and the
/// a-priori boundaries (they belong to the mesh they were drawn on); a file without some of them
/// opens with their start values.
struct InversionOptions {
    bool WholeModelInv = false;       ///< "Whole model inv": invert every cell of the padded mesh
    bool LineSearch = false;          ///< M39
    double DampingDecFactor = 1.1;    ///< M43, "Dec factor " (1..3)
    bool LengthStep = false;          ///< M40
    bool LimBasedInv = false;         ///< M11
    bool LayeredTerm = false;         ///< M2, "Extra layered term" "Enable"
    double LayeredPushingFactor = 1.0; ///< M4
    std::int32_t LayeredTopLayersOff = 3; ///< M5 (water sublayers are added when the job is written)
    std::int32_t LayeredWindowSize = 2; ///< M6
    std::int32_t Resolution = 1;      ///< M10: 0 "none", 1 "x 1", 2 "x 2", 3 "x 4"
    std::int32_t ReferenceModel = 1;  ///< M9: 1 "Median", 2 "Start model", 3 "Previous"
    std::int32_t Norm = 2;            ///< M28: 2 "L0", 0 "L1", 1 "L2"
    bool DiagonalFilter = false;      ///< M13
    bool RobustSmoothness = false;    ///< M3
    double CrossPushingFactor = 1.0;  ///< M35
    std::int32_t IndependentUpperLayers = 0; ///< M36, "Off layers num"
    bool CCCriteria = false;          ///< M37
    bool JointInversion = false;      ///< M34, "IP data"
    bool ReducedIP = false;           ///< M7
    bool WaterInvert = false;         ///< "Invert": the water resistivity is a free parameter
    bool GroupCutOffCells = false;    ///< "Groups cutted off cells" (menu "Cutting")
    bool ShowProgress = true;         ///< "Show progress": the "RMS vs iteration" window
    // Items without an editor; they keep these values or those of a project file.
    bool LogNorming = false;          ///< M12
    double PassedValue = 0.1;         ///< M15
    bool PassedFlag = true;           ///< M16
    /// A-priori boundary mask [level][i][j] of the "Set apriori boundaries" window; a level
    /// without a boundary is empty (M32).
    arararofboolM BoundaryMask;
    /// The polygons of that window, one per node level (closed; empty: none). Not in the project:
    /// a load or a new mesh empties them with the mask.
    ararofcomplexM BoundaryPolygons;
};

/// Range of the layered term's "Num top layers off" in its window; the job refuses others.
inline constexpr std::int32_t MaxLayeredTopLayersOff = 5;

/// The calculation fields of the program setup window that the engine job carries.
struct CalculationSetup {
    double SmoothingFactor = 0.05;    ///< M25; replaced by the engine's damping-factor report
    std::int32_t InversionMethod = 1; ///< M8: 0 smoothness, 1 Occam, 2 Marquardt, 3 Blocks, 4 Focused
    std::int32_t ConstructFrom = 0;   ///< M18: blocks from the own (0) or the other (1) model
    bool RobustWeighting = true;      ///< M20
    std::array<double, 2> Threshold{0.01, 0.01}; ///< M30, M31
    double Sharpness = 0.1;           ///< M26
    bool StopAtMaxIterations = true;  ///< M19
    std::int32_t MaxIterations = 10;  ///< M17
    std::array<double, 2> MinParam{0.1, 0.0};       ///< M21, M23 (IP in per cent)
    std::array<double, 2> MaxParam{10000.0, 20.0};  ///< M22, M24
    double SmoothnessRatio = 0.5;     ///< M27
    bool AutoSmoothing = false;       ///< M14, the setup's check box; cleared by a damping report
    std::int32_t SolverType = 0;      ///< A3: 0 "Direct", 1 "Iterative"
    /// A2: 0 "Total", 1 "Secondary". The secondary scheme is the start value: the total scheme is far
    /// off near the electrodes on the meshes the program proposes.
    std::int32_t SecondaryScheme = 1;
    std::int32_t IterativeSolverKind = 0; ///< A4: 0 "PCG", 1 "biPCGstab"
    std::int32_t SolverMaxIterations = 100; ///< A5
    double SolverAccuracy = 1e-8;     ///< A6
    std::int32_t SingularityWindow = 0; ///< A8
};

/// Largest water sublayer count a job accepts.
inline constexpr int MaxWaterSublayers = 50;
/// Accepted water resistivity range (ohm m), inclusive.
inline constexpr double MinWaterResistivity = 1e-4;
inline constexpr double MaxWaterResistivity = 1e6;

/// `TripMainForm.AutoNormFactor` (k, f): brings the stored LinLog factor of parameter k
/// (`DataNormFactor`[k]) up to date. Resistivity only with signed data. f > 0 (or, for k = 1,
/// the no-value marker "linear norm") is stored as it is; otherwise the factor comes from the
/// observed values in source order: k = 1 five times the lower median of |chargeability| over up
/// to 3000 values (5 with two samples or fewer), k = 0 `ResistanceNormFactor` over all resistances.
/// Without samples nothing changes.
void AutoNormFactor(SurveyState& survey, int k, double f);

/// The automatic norming factor c of signed resistances x: a fifth of the smallest non-zero |x|,
/// 0 without one. The engine fits sign(x) ln(1 + |x|/c), which is ln|x| - ln c to within ln 1.2
/// for every |x| >= 5c: readings whose sign agrees with their geometry then invert as their
/// magnitudes do, and only a reading that changes sign between observed and computed meets the
/// linear part around 0.
double ResistanceNormFactor(const arofdoubleM& samples);

// Checked readers of the value prompts of the "Inversion" menu. Each takes the text the user
// typed; std::nullopt means the answer is refused and the setting keeps its value.

/// A closed range of numbers a value prompt takes.
struct ValueRange {
    double lower;
    double upper;
};
/// "Dec factor ".
inline constexpr ValueRange DecFactorRange{1.0, 3.0};
/// "Pushing factor" of the cross-gradient: 0 to 3 with "CC criteria" checked, else 1 to 100.
inline constexpr ValueRange CrossPushingFactorRange{1.0, 100.0};
inline constexpr ValueRange CcPushingFactorRange{0.0, 3.0};
/// "Off layers num".
inline constexpr ValueRange OffLayersRange{0.0, 10.0};
/// "Pushing factor" of the "Extra layered term" window.
inline constexpr ValueRange LayeredPushingFactorRange{0.0, 1000.0};

/// "Set damping decay factor": a number from 1 to 3 inclusive.
std::optional<double> ParseDecFactor(std::string_view text);
/// "Set PseudoLog factor": a number from -2 to 1000 inclusive; anything else (also "*") gives the
/// no-value marker, which means a linear norm for chargeability. Never refused.
double ParseLinLogFactor(std::string_view text);
/// The range "Pushing factor" takes with "CC criteria" checked or not.
ValueRange PushingFactorRange(bool ccCriteria);
/// "Pushing factor": a number within PushingFactorRange(ccCriteria).
std::optional<double> ParsePushingFactor(std::string_view text, bool ccCriteria);
/// The layered term's "Pushing factor": a number within LayeredPushingFactorRange.
std::optional<double> ParseLayeredPushingFactor(std::string_view text);
/// "Num of independent upper layers 0..10": a whole number from 0 to 10.
std::optional<std::int32_t> ParseOffLayers(std::string_view text);
/// "Set water resistivity": a number from MinWaterResistivity to MaxWaterResistivity.
std::optional<double> ParseWaterResistivity(std::string_view text);
/// "Set sublayers number": a number that rounds to a whole count from 0 to MaxWaterSublayers.
std::optional<std::int32_t> ParseSublayerCount(std::string_view text);

/// Why the water settings of `survey` cannot go into a job (empty when they can, or when the
/// survey is not underwater): the resistivity and the sublayer count must lie in their ranges.
std::string CheckWaterParams(const SurveyState& survey);

/// The rounded water sublayer count e of an underwater survey (halves to even), else 0.
/// Call only on settings CheckWaterParams accepted.
int WaterSublayers(const arofdoubleM& waterParams);
/// True when `waterParams` describes an underwater survey (at least three entries).
inline bool IsUnderwater(const arofdoubleM& waterParams) { return waterParams.size() >= 3; }

} // namespace qv
