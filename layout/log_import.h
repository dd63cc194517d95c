#pragma once

// Log curves for boreholes: plain text logs (depth and value on a line) and LAS files, whose
// columns the user assigns in a table (which one is the depth, which ones are curves).

#include "layout/boreholes.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

/// The marker of a LAS file without a null value.
inline constexpr double NoLasNull = 123456789.0;
/// Files larger than this are not read as logs.
inline constexpr std::size_t MaxLogFileBytes = 256u << 20;

/// The (depth, value) rows of a text log: every line with at least two numbers, its first two.
/// Fewer than four rows give none.
arofcomplexM ReadTextLog(const std::string& text);
/// Makes `c` a log of `rows` (depths times `depthFactor`), captioned after the file.
void ApplyTextLog(carotagedata& c, const arofcomplexM& rows, const std::string& fileName, double depthFactor);

/// The null value of a LAS file: the value field (between the unit and the ":") of the "NULL"
/// line of the header, NoLasNull when there is none before the data section.
double ReadLasNullValue(const std::string& text);

/// Column types of the assignment table: 0 unassigned, 1..3 curves, 4 the depth.
enum LogColumnType { LogNone = 0, LogCurve1 = 1, LogCurve2 = 2, LogCurve3 = 3, LogDepth = 4 };

/// The rows of a log file as the assignment table shows them: file row i is table row i + 2 (rows
/// 0 and 1 carry the type and the unit of each column), column 0 numbers the rows.
struct LogTable {
    std::vector<arofstrM> rows;
    int maxCols = 0;
    int firstRow = -1; ///< first table row of data
    int lastRow = -1;  ///< last table row of data
    int tableRows() const { return static_cast<int>(rows.size()) + 2; }
};
/// Every line with at least one word; the data start after the "~A" line (row 2 when none).
/// In a LAS file with "WRAP. YES" every data row is one whole record: the values of as many lines
/// as it takes to hold one value per curve of the curve section. Empty when no line holds a number.
LogTable LoadLogTable(const std::string& text);

/// Type and unit chosen for one table column. For a curve unit 1 means a logarithmic display; for
/// the depth units 0, 1, 2 are metres, kilometres and feet.
struct LogColumn {
    int type = LogNone;
    int unit = 0;
};

struct LogCurves {
    ararofcomplexM curves;             ///< (|depth| in metres, value) per curve present
    std::array<int, 3> slot{-1, -1, -1}; ///< curve index of types 1..3, -1 when absent
    std::array<int, 3> log{-1, -1, -1};  ///< 1 logarithmic, 0 linear, -1 absent
    std::vector<int> types;            ///< types present, as type - 1
};
/// The curves of the rows firstRow..lastRow; `columns[k]` is table column k + 1. Nothing without a
/// depth column or a curve column. Values of -9999 and the null value are left out.
LogCurves BuildLogCurves(const LogTable& table, const std::vector<LogColumn>& columns, double nullValue);

/// Curve 0 goes into borehole `current`, every further one into a new borehole at the same
/// position (black, blue, red). Returns the indices of the boreholes filled.
std::vector<int> ApplyLogCurves(arcar& list, int current, const LogCurves& built, const std::string& fileName);

/// The file name without folder and extension.
std::string LogBaseName(const std::string& fileName);

} // namespace qv
