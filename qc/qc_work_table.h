#pragma once

// The work table of the quality-control window: one row of 37 numbers per record of the active
// survey line, the array class, plotting abscissae and group keys of every row, the "Shifted"
// factors, the graph types the line supports, and the two ways of writing the table back into
// the records. Everything the window's graphs, tools and pseudo-sections do works on this table;
// the records themselves change only on the way out.

#include "common/no_value.h"
#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_state.h"
#include "qc/qc_key_grid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// Width of a work-table row.
inline constexpr int QcColumns = 37;
using QcRow = std::array<double, QcColumns>;
using QcTable = std::vector<QcRow>;

/// Columns of a work-table row. Columns 25 to 33 and 35 are never written and stay 0.
namespace qccol {
inline constexpr int Row = 0;        ///< running row number (0-based)
inline constexpr int A = 1;          ///< electrode index of A (-1 none)
inline constexpr int B = 2;          ///< electrode index of B (-1 none)
inline constexpr int M = 3;          ///< electrode index of M
inline constexpr int N = 4;          ///< electrode index of N (-1 none)
inline constexpr int Res = 5;        ///< observed resistance V/I
inline constexpr int Roa = 6;        ///< observed apparent resistivity
inline constexpr int Ip = 7;         ///< observed apparent chargeability (0 without IP data)
inline constexpr int Level = 8;      ///< index into LevelKeys
inline constexpr int Source = 9;     ///< index into SourceKeys
inline constexpr int Class = 10;     ///< array class code
inline constexpr int X = 11;         ///< plotting abscissa
inline constexpr int MN = 12;        ///< MN spacing (1 for two-electrode arrays)
inline constexpr int Receiver = 13;  ///< index into ReceiverKeys
inline constexpr int G = 14;         ///< geometric factor used by the window
inline constexpr int SourceX = 15;   ///< abscissa of the Iso-MN graph
inline constexpr int Offset = 16;    ///< signed source-receiver offset (centred graphs)
inline constexpr int AB = 17;        ///< AB spacing (1 for two- and three-electrode arrays)
inline constexpr int Selected = 18;  ///< resistivity selection, 1 selected
inline constexpr int Weight = 19;    ///< resistivity weight
inline constexpr int SelectedIp = 20; ///< IP selection, 1 selected
inline constexpr int CalcRes = 21;   ///< calculated resistance as the views show it
inline constexpr int CalcRoa = 22;   ///< calculated apparent resistivity
inline constexpr int CalcIp = 23;    ///< calculated apparent chargeability
inline constexpr int PseudoDepth = 24; ///< vertical coordinate of the pseudo-sections
inline constexpr int GInUse = 34;    ///< |geometric factor| that turns resistance into apparent resistivity
inline constexpr int WeightIp = 36;  ///< IP weight
} // namespace qccol

/// Array class codes of column `qccol::Class`.
namespace qcclass {
inline constexpr int NonStandard = 0, AMN = 1, MNA = 2, ABMN = 3, MNAB = 4, Symmetrical = 5, Gradient = 6, AM = 8,
                     MA = 9, AlwaysDrawn = 10;
} // namespace qcclass

/// The nine classes with a check box, in the order of `ClassPresent`.
inline constexpr std::array<int, 9> QcClassOrder{1, 2, 3, 4, 5, 6, 8, 9, 0};
/// Index into `ClassPresent` of a class code, -1 for codes without a check box (7, -1, 10 ...).
int QcClassIndex(int classCode);

/// Graph type codes.
namespace qcgraph {
inline constexpr int IsoPsz = 0, IsoAB = 1, IsoMN = 2, IsoABCentred = 3, IsoMNCentred = 4, RG = 5, Misfit = 6;
} // namespace qcgraph
/// Data type codes (items of "Type of data to plot.").
namespace qcdata {
inline constexpr int Normed = 0, Resistance = 1, ApparentResistivity = 2, Chargeability = 3;
} // namespace qcdata

/// The first index of `list` whose re and im both differ from `key`'s by less than `tol`; else
/// `key` is appended and its index returned.
int FindOrAddPair(arofcomplexM& list, complex key, double tol);
/// The same for single values.
int FindOrAddValue(arofdoubleM& list, double value, double tol);

/// Whether the window works by electrode numbers instead of positions along the line: a borehole
/// survey, the data without a line (an index past the line list), or a line whose profile is
/// marked as not 2-D. The line list is tested before the profile is read.
bool QcNumberMode(const SurveyState& survey, std::int32_t activeLineIndex, bool boreholeSurvey);

/// The work table and everything derived from it. The survey is borrowed from `LoadData` on and
/// must outlive the table's use; its records are only written by the two write-back routines.
class QcWorkTable {
public:
    QcTable WorkTable;
    arofcomplexM LevelKeys;    ///< distinct (|G|, MN spacing): one Iso-PSZ curve each
    arofcomplexM SourceKeys;   ///< (position of A, of B), or (A number, B number) in number mode
    arofcomplexM ReceiverKeys; ///< (position of M, of N), or numbers
    arofdoubleM SpacingList;   ///< distinct MN spacings
    arofdoubleM SourceShift;   ///< "Shifted" factor per source key
    arofdoubleM ReceiverShift; ///< "Shifted" factor per receiver key
    std::array<bool, 10> ClassPresent{}; ///< by QcClassOrder; the window's check boxes write it back
    std::array<bool, 7> GraphAvailable{};
    int GraphType = qcgraph::IsoPsz;
    int DataType = qcdata::Normed;
    bool Shifted = false;
    bool DrawCalculated = false;
    bool NumberMode = false;
    bool IpPresent = false;
    bool SignedDataAllowed = false;
    /// Smallest MN spacing above 0.1 (1e30 when none): the pseudo-sections size their points by it.
    double QcMinSpacing = 1e30;

    /// Builds the table from the records of line `activeLineIndex` (the line id is the index, or
    /// NoValue past the line list), in source order and record order. Keeps GraphType, DataType,
    /// Shifted and DrawCalculated, clamped to what the line supports.
    void LoadData(const SurveyState& survey, std::int32_t activeLineIndex, bool numberMode, bool ipPresent);

    /// Classifies one row by its electrodes and fills its plotting and group columns.
    void ClassifyRecord(QcRow& row);
    /// 2: SourceShift from the sources, 4: ReceiverShift from the receivers.
    void ComputeShiftFactors(int selector);

    /// Stores value `x` of data type `type` into row `row`, keeping resistance and apparent
    /// resistivity consistent; with `undoShift` the shown "Shifted" factor is taken off first. A
    /// value that would need a zero geometric factor or spacing stores the no-value marker.
    void SetValue(int row, int type, bool undoShift, double x);

    /// "Appl&&exit": selected records off, all others on (a record off for resistivity off for IP
    /// too), where a row's marks differ from those its record loaded with; values and weights
    /// written back. A pass without an edit changes no record.
    void ApplyAndExit(SurveyState& survey) const;
    /// "Del&&exit": selected values set to the no-value marker (with "Remove Rho&&Eta" a selected
    /// resistivity point takes its IP value too; with "Remove all IP chan " also the first channel
    /// array); the kept records get their edited values, and every record its weights. The use
    /// flags stay as they were.
    void DeleteAndExit(SurveyState& survey, bool removeRhoEta, bool removeAllIpChannels) const;

    /// The selection and weight columns of the current data type.
    int SelectionColumn() const { return DataType == qcdata::Chargeability ? qccol::SelectedIp : qccol::Selected; }
    int WeightColumn() const { return DataType == qcdata::Chargeability ? qccol::WeightIp : qccol::Weight; }

    /// The line id the table was loaded from (the write-back walks the same records).
    std::int32_t LineId() const { return lineId_; }

private:
    double position(double electrode) const;
    double distance(double i, double j) const;

    const aelc* electrodes_ = nullptr; // borrowed from the survey of LoadData
    // Lookups of the three key lists (a line of many thousand records has thousands of keys).
    QcKeyGrid levelGrid_{0.01}, sourceGrid_{0.01}, receiverGrid_{0.01};
    std::int32_t positionMode3_ = 0;
    std::int32_t positionMode4_ = 0;
    std::int32_t lineId_ = 0;
};

} // namespace qv
