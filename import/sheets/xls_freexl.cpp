#include "import/sheets/xls_child.h"

#include <freexl.h>

#include <charconv>
#include <filesystem>
#include <memory>

namespace qv {

namespace {

TableLoad refusal(const std::string& path, const std::string& reason) {
    TableLoad load;
    load.error = importRefusal(std::filesystem::path(path).filename().string(), reason);
    return load;
}

std::string shortest(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

TableLoad ReadXlsWithFreeXl(const std::string& path) {
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        return refusal(path, "it is no readable .xls workbook");
    }
    const std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return refusal(path, "its first sheet cannot be read");
    if (rows == 0 || columns == 0) return refusal(path, "its first sheet is empty");
    TableLoad load;
    if (static_cast<std::uint64_t>(rows) * columns > MaxTableCells) {
        load.error = tableTooLarge(std::filesystem::path(path).filename().string());
        return load;
    }
    load.table.assign(rows, std::vector<std::string>(columns));
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell{};
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
            std::string& text = load.table[r][c];
            switch (cell.type) {
            case FREEXL_CELL_INT: text = std::to_string(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = shortest(cell.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (cell.value.text_value) text = cell.value.text_value;
                break;
            default: break;
            }
        }
    return load;
}

} // namespace qv
