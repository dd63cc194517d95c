#pragma once

// ".xls" workbooks are read by FreeXL in a child process of their own (quarvelin-xls, installed
// beside the program): the library reads damaged workbooks out of bounds, and a fault there must
// not be able to touch the program's memory. The child writes its table or its refusal to its
// standard output as a table stream; whatever else it does (a crash, another exit, a broken or
// oversized stream, no end in time) becomes a refusal naming the file.

#include "import/table_import.h"

#include <string>
#include <string_view>

namespace qv {

/// The child's program; by default quarvelin-xls beside the running executable.
std::string XlsReaderProgram();
/// Sets the child's program (tests and tools whose executable does not sit beside it).
void SetXlsReaderProgram(std::string program);

/// Largest table stream taken from the child.
inline constexpr std::size_t MaxXlsStreamBytes = std::size_t(256) << 20;
/// Milliseconds the child gets before it is killed and the file refused.
inline constexpr int XlsReaderTimeoutMs = 120'000;

/// The stream of a table or of its refusal: "QVXLS1", then "E <length>" and the reason, or
/// "T <rows> <columns>" and every cell as "<length>" and its bytes, row by row; then "END". Each
/// header item ends with a line end.
std::string EncodeTableStream(const TableLoad& load);
/// The table or refusal of a stream; false when it is not one complete stream (any byte missing,
/// added or out of its bounds, a table without a row or a column or over MaxTableCells).
bool DecodeTableStream(std::string_view stream, TableLoad& out);

/// What the child makes of the workbook `path` through FreeXL (linked into the child only).
TableLoad ReadXlsWithFreeXl(const std::string& path);

} // namespace qv
