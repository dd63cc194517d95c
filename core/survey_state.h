#pragma once

// The loaded survey: electrodes, current-electrode pairs with their data, channels, survey lines,
// the profile structures and the raw row table through which the readers hand over fresh data.
// Plain data only: every subsystem reads and writes these fields directly; the routines that fill
// them live beside this header (conditioning, survey lines, positions, geometric factors ...).
//
// Conventions of all records here: positions and distances are in coordinate units (metres);
// the no-value marker `NoValue` (123456789) marks a missing double and, in 32-bit fields holding
// line numbers, a missing line; electrode indices are indices into `SurveyState::Electrodes`,
// -1 for an absent electrode. Record fields start at zero, as freshly allocated records do.

#include "common/no_value.h"
#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// Remote-flag values of `elec::remote`.
inline constexpr std::int32_t RemoteOrdinary = 123456789; ///< every electrode read from data
inline constexpr std::int32_t RemoteInfinite = 1;         ///< remote electrode, infinitely far
inline constexpr std::int32_t RemoteMeshMNOnly = 2;       ///< temporary: current-only, "Mesh for MN only"

/// Role values of `elec::role`.
inline constexpr std::int32_t RoleBoth = 0;          ///< current and potential electrode (or unused)
inline constexpr std::int32_t RolePotentialOnly = 1; ///< used only as M or N
inline constexpr std::int32_t RoleCurrentOnly = 2;   ///< used only as A or B

/// One electrode.
struct elec {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;    ///< z given in the data file, below the ground surface (0 on the surface, negative buried)
    double z = 0.0;        ///< z of all 3-D distances: `surface` - `depth` (water electrodes: see the elevation update)
    double surface = 0.0;  ///< surface elevation at the electrode from the model topography
    std::int32_t remote = 0;       ///< RemoteOrdinary, RemoteInfinite or RemoteMeshMNOnly; 0 is left alone by every rule
    std::int32_t positionFlag = 0; ///< 2 water electrode; else -1 negative depth, 0 depth 0 (elevation update)
    double linePos = 0.0;          ///< position along the shown survey line, NoValue when not on it
    std::int32_t lineIndex = 0;    ///< index of the shown survey line the electrode lies on, -1 none
    arofintM lines;                ///< survey-line indices in line order; a last NoValue: also serves data without a line
    arofdoubleM linePositions;     ///< position along each entry of `lines` (no entry for the NoValue mark)
    arofcomplexM nodeWeights;      ///< (node number, weight) pairs of the mesh nodes representing the electrode
    std::int32_t meshIndex1 = 0;   ///< mesh index written by the elevation update and the engine node numbering
    std::int32_t meshIndex2 = 0;   ///< second mesh index, same writers
    std::int32_t role = 0;         ///< RoleBoth, RolePotentialOnly or RoleCurrentOnly
};

using aelc = std::vector<elec>;

/// One datum: a four-electrode measurement whose A and B come from its source.
struct datrec {
    std::int32_t line = 0;   ///< file line number after loading, line index after the survey-line build; NoValue none
    double obsRoa = 0.0;     ///< observed apparent resistivity (ohm m), always its absolute value
    double obsRes = 0.0;     ///< observed resistance V/I (ohm), absolute unless signed data are allowed
    double calcRoa = 0.0;    ///< calculated apparent resistivity (NoValue until calculated)
    double calcRes = 0.0;    ///< calculated resistance
    double weight = 0.0;     ///< resistivity weight (0..1)
    double obsIp = 0.0;      ///< observed IP value (e.g. apparent chargeability)
    double calcIp = 0.0;     ///< calculated IP value
    double weightIp = 0.0;   ///< IP weight (0..1)
    double savedRes = 0.0;   ///< saved copy of the observed resistance
    double savedIp = 0.0;    ///< saved copy of the observed IP value
    double savedRoa = 0.0;   ///< saved copy of the observed apparent resistivity (not in the project file)
    arofdoubleM chObs;       ///< per-channel observed values, one per entry of `Channels`
    arofdoubleM chCalc;      ///< per-channel calculated values
    arofdoubleM chSaved;     ///< per-channel saved observed values
    arofdoubleM chWeight;    ///< per-channel weights
    arofboolM chUse;         ///< per-channel use flags
    bool use = false;        ///< takes part in the resistivity inversion
    bool useIp = false;      ///< takes part in the IP inversion
    std::int32_t m = 0;      ///< index of M (-1 absent)
    std::int32_t n = 0;      ///< index of N (-1 absent)
    double g = 0.0;          ///< geometric factor (m), NoValue undefined
    double g2 = 0.0;         ///< horizontal geometric factor for the level grouping, NoValue undefined
    std::int32_t level = 0;  ///< pseudo-depth level index into `PseudoDepthLevels`, -1 none
    std::int32_t arrayCode = 0; ///< array code of the datum on its line, -1 not drawn as 2-D datum
    double dirSpread = 0.0;  ///< direction spread of the datum's electrode pairs (0 collinear)
    complex plotPos;         ///< plotting position (x, y) on the plan, NoValue in both when undefined
    std::int32_t mnIndex = 0;   ///< index of the potential pair in its profile's list
    std::int32_t abIndex = 0;   ///< index of the current pair in its profile's list
    double abLength = 0.0;      ///< AB length along the line (1 for a missing dipole)
    double mnLength = 0.0;      ///< MN length along the line (1 for a missing dipole)
    double linePos = 0.0;       ///< position along the line (x of the 2-D pseudo-section)
    double refPos = 0.0;        ///< reference current-electrode position along the line
    double separation = 0.0;    ///< separation value (vertical plotting value of the 2-D section)
    double dipoleProduct = 0.0; ///< |AB| * |MN| (3-D lengths, a missing dipole counts 1)
    std::int32_t levelPos = 0;  ///< index of the datum's level in its profile's level list
    double pseudoDepth = 0.0;   ///< pseudo-depth (m), NoValue none
    double qcValue = 0.0;       ///< quality-control value of the last removal pass (not in the project file)
};

/// One current-electrode pair with the data measured with it.
struct source {
    std::int32_t a = 0; ///< index of A
    std::int32_t b = 0; ///< index of B, -1 for a pole source
    std::vector<datrec> data;
};

/// Kinds of `timelapsrec::kind`; every kind from 2 to 6 counts as an IP kind.
inline constexpr std::int32_t ChannelApparentResistivity = 0;
inline constexpr std::int32_t ChannelResistance = 1;
inline constexpr std::int32_t ChannelIpWindow = 2;
inline constexpr std::int32_t ChannelPhase = 6;

/// One data channel: a time-lapse step, an IP window or a frequency.
struct timelapsrec {
    double value = 0.0;   ///< time, frequency or step number
    double value2 = 0.0;  ///< further value kept in the project file
    double value3 = 0.0;  ///< further value kept in the project file
    /// IP window width in s: the instrument reports the window's mean over value +- width/2; 0 when
    /// only the window's centre is known.
    double width = 0.0;
    std::int32_t kind = 0;
    std::string name;
    bool excluded = false;      ///< unchecked in the "Channels" window
    arararofdoubleM model;      ///< the model cells computed for this channel
};

/// A pair of electrode indices, stored as (larger, smaller) in profile lists.
struct intpair {
    std::int32_t first = 0;
    std::int32_t second = 0;
    friend bool operator==(const intpair&, const intpair&) = default;
};
using points = std::vector<intpair>;

/// The profile structure of one survey line.
struct unicprofdata {
    points mnPairs;        ///< distinct potential pairs of the line's data
    points abPairs;        ///< distinct current pairs
    arofintM levels;       ///< level indices of the line's data
    std::uint8_t not2d = 0; ///< 1 when the profile holds data not drawn as 2-D data
};

/// One survey line on the plan (as confirmed in the line-settings window).
struct tlines3d {
    arofintM pointIndices;  ///< indices of the line's points (electrodes)
    arofdoubleM distances;  ///< distance of each point along the line
    arofcomplexM nodes;     ///< polyline nodes (x, y)
    std::string name;
    std::int32_t index = 0;
};

/// Width and columns of one row of `SurveyState::RawRows`. Every element starts as NoValue. A
/// reader makes a row only as wide as the slots its file can fill (RawSlot reads the others as no
/// value): a reading of five numbers in a row of all 100 slots would take 800 bytes.
inline constexpr int RawRowWidth = 100;
namespace rawcol {
inline constexpr int Line = 0;
inline constexpr int A = 1;        ///< A: x, y, depth, remote mark at A .. A+3
inline constexpr int B = 5;
inline constexpr int M = 9;
inline constexpr int N = 13;
inline constexpr int Roa = 17;     ///< apparent resistivity
inline constexpr int Res = 18;     ///< resistance
inline constexpr int Ip = 19;      ///< IP value
inline constexpr int Weight = 20;  ///< resistivity weight
inline constexpr int WeightIp = 21;
inline constexpr int Channel0 = 22; ///< value of channel k at Channel0 + 2k, its weight at Channel0 + 2k + 1
/// Offsets within an electrode's four columns.
inline constexpr int X = 0, Y = 1, Depth = 2, RemoteMark = 3;
} // namespace rawcol

/// Slot `slot` of a raw row; NoValue beyond the row's end.
inline double RawSlot(const arofdoubleM& row, int slot) {
    return slot < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(slot)] : NoValue;
}

/// The most readings a survey holds: a data file of more is refused before its rows are made.
/// An inversion keeps a single-precision sensitivity of every reading to every model parameter
/// (four in a joint inversion): a million readings fill 8 GB with those of a model of 2,000
/// parameters, about the coarsest 3-D model worth inverting and about what a desktop computer
/// spares, so a survey of more could not be inverted. The engine's job carries 80 bytes a reading,
/// 80 MB at the bound, well inside the 1 GiB the engine reads. A large real 3-D survey holds
/// about 100,000 readings.
inline constexpr std::size_t MaxSurveyReadings = 1000000;
/// The memory an opened survey takes per reading, with room to spare: the open holds about 600
/// bytes a reading at its peak (the raw rows and the readings made of them), and the views and the
/// calculation's tables take their share after it.
inline constexpr std::uint64_t SurveyBytesPerReading = 2048;
/// The readings a survey may hold on a computer of `memoryBytes` (0: not known): MaxSurveyReadings,
/// or fewer when their survey would not fit that memory.
constexpr std::size_t SurveyReadingLimit(std::uint64_t memoryBytes) {
    if (memoryBytes == 0 || memoryBytes / SurveyBytesPerReading >= MaxSurveyReadings) return MaxSurveyReadings;
    return static_cast<std::size_t>(memoryBytes / SurveyBytesPerReading);
}

/// A number that no survey made before it in this run of the program has (see SurveyState::Serial).
std::uint64_t NextSurveySerial();

/// The loaded survey. Empty at start, replaced on every load.
struct SurveyState {
    /// Which survey this is: every survey made (opened, read, designed) takes a new one, a copy
    /// keeps it. What the window keeps beside a survey, such as the marks of the model its results
    /// were made on, tells by it whether it still belongs to the survey in the window.
    std::uint64_t Serial = NextSurveySerial();
    aelc Electrodes;                   ///< after conditioning ordered by ascending y, then x
    std::vector<source> Sources;
    std::vector<timelapsrec> Channels; ///< empty for single-value data
    std::vector<unicprofdata> Profiles; ///< one per survey line, plus one for data without a line
    ararofdoubleM RawRows;             ///< rows of up to RawRowWidth doubles from the readers; emptied by conditioning
    arofintM PseudoDepthLevels;        ///< kept pseudo-depth level bins, ascending
    ararofintM SourceReceiverLists;    ///< electrode groups of the engine job
    std::vector<tlines3d> SurveyLines3D;    ///< survey lines as last confirmed
    std::vector<tlines3d> SpareSurveyLines; ///< kept in the project file only; emptied by every load
    ararofdoubleM LineGeometry;        ///< rows of 2-D lines placed in 3-D (readers)
    aroffloat3dM ExternalCoords;       ///< electrode coordinates read from an external file
    arofdoubleM WaterParams;           ///< [0] water level, [2] number of water sublayers
    bool SignedDataAllowed = false;    ///< resistances keep their sign ("sres" columns)
    bool WaterElectrodesFlag = false;  ///< water line marked with "*"; consumed by conditioning
    std::uint8_t EngineNeedsFullInput = 1; ///< 1: the next engine job carries the full mesh blocks
    arofstrM ProjectTexts = arofstrM(100); ///< project information texts
    std::array<arararofdoubleM, 3> ExtraModels; ///< Cole-Cole parameter models of a spectral IP inversion

    /// Line numbers and names of the main window's line combo box (two lists each, both kept in the
    /// project file); list 0 belongs to the survey lines.
    ararofintM LineNumbers = ararofintM(2);
    ararofstrM LineNames = ararofstrM(2);
    /// Set by the survey designers while a created synthetic survey is loaded: the survey lines are
    /// then confirmed without showing the line window.
    bool SyntheticSurveyLoading = false;

    std::int32_t PointPosition3 = 1; ///< 0 "(M+N)/2", 1 "(A+M)/2": plan position of three-electrode data
    std::int32_t PointPosition4 = 0; ///< 0 "Auto", 1 "MN/2", 2 "AB-O-MN": position of four-electrode data
    /// Normalisation (LinLog) factors of resistivity and IP for the engine; 0 = from the data.
    std::array<double, 2> DataNormFactor{0.0, 0.0};
};

} // namespace qv
