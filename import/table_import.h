#pragma once

// Arbitrary tables of measurements (text, delimited text, spreadsheets) turned into the
// column-header text data format: the user gives every column a role, marks the first and last
// data line, the kind of survey and the unit of the IP values, and names the electrodes that stand
// at infinity; this writes the converted text. The loaders read the outside files into a table of
// texts; the spreadsheet containers are read in import/sheets.

#include "import/importer_common.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Rows of cell texts, as many cells as the row has.
using TextTable = std::vector<std::vector<std::string>>;

/// Largest table taken, in cells; larger files are refused before their cells are kept.
inline constexpr std::size_t MaxTableCells = 1'000'000;

/// A table read from a file, or why the file was refused.
struct TableLoad {
    TextTable table;
    std::string error; ///< names the file; empty when loaded
    /// The cells are the fields of the lines of a text, parted by blanks or a separator: a row short
    /// of a cell may have lost one before its last, and the cells after it stand in the wrong
    /// columns. A spreadsheet's row keeps every cell in its place and only leaves empty cells off
    /// its end.
    bool fieldsShift = false;
    bool loaded() const { return error.empty(); }
};

/// Blank- and tab-separated text: every line with a word is a row (commas separate nothing).
TableLoad LoadTextTable(std::span<const std::uint8_t> bytes, std::string_view fileName);
/// Delimited text: the separator is the one of comma, semicolon, "#", tab and "|" that the first
/// line holds most often; empty fields keep their place and a field in double quotes may hold the
/// separator ("" stands for one quote).
TableLoad LoadDelimitedTable(std::span<const std::uint8_t> bytes, std::string_view fileName);
/// The refusal of a table over MaxTableCells; used by every loader.
std::string tableTooLarge(std::string_view fileName);

/// What a column holds, in the order of the role list.
enum class TableRole { None, Line, C1x, C2x, P1x, P2x, C1y, C2y, P1y, P2y, C1z, C2z, P1z, P2z, RoA, Res, Ip, Ip1, Ip2, IpN };
inline constexpr int TableRoleCount = 20;
/// The role list as the user sees it: "None", "line", "C1x", ... "ro_a", "res", "IP", "IP1", "IP2", "IPN".
const std::array<const char*, TableRoleCount>& TableRoleNames();
/// The role of a name of the role list; nothing for any other text.
std::optional<TableRole> tableRoleFromName(std::string_view name);

enum class TableSurveyKind { Land, Underwater, CrossBoreholes };
/// The unit of the IP values of the table.
enum class TableIpUnit { Percent, MilliVoltPerVolt, Degree, Milliradian };

/// The user's choices for a table.
struct TableImportChoice {
    std::vector<TableRole> roles;  ///< per column of the table; columns beyond it have none
    int firstLine = 2;             ///< the first data line, counted from 1 (line 1 is the heading)
    int lastLine = -1;             ///< the last data line; -1: the table's last line
    TableSurveyKind kind = TableSurveyKind::Land;
    TableIpUnit unit = TableIpUnit::MilliVoltPerVolt;
    std::array<bool, 4> remote{}; ///< C1, C2, P1, P2 stand at infinity in every row
    bool fieldsShift = false;      ///< as the table's load says (TableLoad::fieldsShift)
};

/// An IP value of `unit` in per cent: mV/V divided by 10; a phase in degrees or milliradians as
/// -100 tan(phase).
double tableIpPercent(double value, TableIpUnit unit);

/// Converts the table's lines firstLine .. lastLine into the column-header text data format, each
/// row read by the one rule of data rows: a row of a text or delimited table that holds another
/// count of fields than most of the lines marked as data is left out, named; a coordinate must be
/// a number or "*" (else the table is refused naming the line), a value that is no number leaves
/// its reading out, an IP value or line number that is no number is named and written as missing.
/// The electrodes' heights of a land or underwater survey (and those above 0 in a cross-borehole
/// survey) become topography points, the electrodes lying on the surface. Lines without a
/// potential electrode in place are skipped and counted. When some values of the res column are
/// negative, `ui` is asked whether to keep their signs. Refused with a message when no column is
/// ro_a or res, or P1x or P2x, the table is empty, the lines are out of order or fewer than two
/// lines are data; the refusals name `fileName`, the file the table was read from.
ImportResult WriteTableDataFile(const TextTable& table, const TableImportChoice& choice, std::string_view fileName,
                                ImporterUi& ui);

} // namespace qv
