#pragma once

// The rows of the "Data table" window: one row per record in the order of the sources and their
// records, the texts of its cells, which columns are shown, and the rules of its edits (weights in
// 0..1, the use check box) and of its decay-curve cells.

#include "common/types.h"
#include "core/survey_state.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

inline constexpr int DataTableColumnCount = 17;
inline constexpr int DataTableValueColumn = 14;
inline constexpr int DataTableWeightColumn = 15;
inline constexpr int DataTableUseColumn = 16;

/// Running row (0-based) of record `record` of source `source`, counting the records of the
/// sources in order; a pair that does not occur gives the count of all records minus 1.
int RecordRowIndex(const SurveyState& survey, int source, int record);
/// The inverse: (source, record) of a 0-based row, (-1, -1) outside.
std::pair<int, int> RowToRecord(const SurveyState& survey, int row);

/// What the table shows.
struct DataTableOptions {
    bool ip = false;              ///< IP shown: values, weights and use flags of IP
    double ipValueScale = 1.0;    ///< display scale of IP values
    bool boreholeSurvey = false;  ///< z cells show "surface z/depth"
};

struct DataTableRow {
    std::array<std::string, DataTableColumnCount> cells; ///< column 16 is empty (the check box)
    bool use = false;
};

struct DataTable {
    std::string valueHeader;                  ///< "ra" or "ha" (rho_a or eta_a in the Symbol font)
    std::array<bool, DataTableColumnCount> columnShown{};
    std::vector<DataTableRow> rows;
};

/// The table of every record. "Line" shows only when a record's line differs from the first
/// record's and is not NoValue; the x, y, z columns of A, B, M, N only when some record has that
/// electrode.
DataTable BuildDataTable(const SurveyState& survey, const DataTableOptions& o);

/// Only the weight and the use columns can be edited.
inline bool DataTableCanEdit(int column) { return column == DataTableWeightColumn || column == DataTableUseColumn; }
/// Only the number and coordinate columns sort.
inline bool DataTableCanSort(int column) { return column >= 0 && column <= 13; }

/// A typed weight: accepted (true, written into the IP or the resistivity weight) only when it
/// reads as a number in [0, 1].
bool SetRecordWeight(datrec& d, bool ip, std::string_view text);
/// The use check box: for IP the IP flag; for resistivity the resistivity flag, and unchecking
/// also clears the IP flag (checking does not set it again).
void SetRecordUse(datrec& d, bool ip, bool on);

/// Decay curves can replace the values of column 14: IP shown, more than 4 channels, the second
/// of kind 2 (IP window).
bool DecayCurvesAvailable(const SurveyState& survey, bool ip);
/// The decay curve of a record: (channel value, observed channel value) of every IP-window
/// channel whose observed value is valid.
std::vector<complex> DecayCurve(const SurveyState& survey, const datrec& d);

} // namespace qv
