#pragma once

// Spreadsheet workbooks read into a table of texts: ".xlsx" (a zip of XML parts) and ".xls" (the
// older binary workbook). Only the first worksheet is read, cell values as they are stored (the
// number's digits, not its display format); empty cells are empty texts.

#include "import/table_import.h"

#include <string>

namespace qv {

/// The first worksheet of an ".xlsx" workbook: its workbook part names the sheet, the relations
/// part its file, the shared strings its texts. A damaged zip, a part that does not parse, or a
/// sheet over MaxTableCells is refused naming the file.
TableLoad ReadXlsxTable(const std::string& path);

/// The first worksheet of an ".xls" workbook, read in a child process (see xls_child.h): a damaged
/// workbook, and any fault of the child, is refused naming the file.
TableLoad ReadXlsTable(const std::string& path);

/// The loader of a table file by its extension: ".xlsx" and ".xls" as workbooks, ".csv" as
/// delimited text, any other as blank-separated text.
TableLoad LoadTableFile(const std::string& path);

} // namespace qv
