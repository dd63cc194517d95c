// Guards the spreadsheet readers: one table written by openpyxl (.xlsx) and xlwt (.xls), and as
// comma- and blank-separated text, loads as the same cells and converts into the same text; a
// workbook zipped from hand-written parts (sheet order, relations, shared and inline texts, gaps);
// and the refusals of damaged and oversized workbooks.
#include "import/sheets/sheet_reader.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

std::string sheet(const std::string& name) { return test::fixturePath("sheets/" + name); }

/// The table with every empty cell and "*" the same, and trailing empty cells dropped.
TextTable normalised(TextTable t) {
    for (auto& row : t) {
        for (auto& cell : row)
            if (cell == "*") cell.clear();
        while (!row.empty() && row.back().empty()) row.pop_back();
    }
    return t;
}

TEST(SheetReader, OneTableInFourForms) {
    const TableLoad csv = LoadTableFile(sheet("table.csv"));
    ASSERT_TRUE(csv.loaded()) << csv.error;
    ASSERT_EQ(csv.table.size(), 5u);
    EXPECT_EQ(csv.table[1][8], "57.55");
    TableImportChoice choice;
    using R = TableRole;
    choice.roles = {R::C1x, R::C2x, R::P1x, R::P2x, R::C1z, R::C2z, R::P1z, R::P2z, R::RoA, R::Ip1, R::Ip2, R::IpN};
    const ImportResult expected = WriteTableDataFile(csv.table, choice);
    ASSERT_TRUE(expected.converted()) << expected.error;
    for (const char* name : {"table.txt", "table.xlsx", "table.xls", "TABLE-COPY.XLSX"}) {
        SCOPED_TRACE(name);
        std::string path = sheet(name);
        if (std::string(name) == "TABLE-COPY.XLSX") {
            // The extension decides the reader in either case.
            path = (std::filesystem::temp_directory_path() / ("qv_sheet_" + std::to_string(::getpid()) + name)).string();
            std::filesystem::copy_file(sheet("table.xlsx"), path, std::filesystem::copy_options::overwrite_existing);
        }
        const TableLoad load = LoadTableFile(path);
        ASSERT_TRUE(load.loaded()) << load.error;
        EXPECT_EQ(normalised(load.table), normalised(csv.table));
        EXPECT_EQ(WriteTableDataFile(load.table, choice).text, expected.text);
        if (path != sheet(name)) std::filesystem::remove(path);
    }
}

TEST(SheetReader, HandMadeWorkbook) {
    const TableLoad load = ReadXlsxTable(sheet("handmade.xlsx"));
    ASSERT_TRUE(load.loaded()) << load.error;
    // The first sheet of the workbook ("Field", relation rId3 with an absolute target), not the
    // sheet of the first relation; "B pos" from two runs without the phonetic run; an error cell,
    // a skipped column and a skipped row empty.
    const TextTable expected = {{"A", "B pos", "", "M", "rho"}, {"0", "3", "", "1", "5.755E1"}, {}, {"1", "4", "", "2", "54.03"}};
    EXPECT_EQ(load.table, expected);
}

/// `bytes` written into a file of its own named `name`; removed with the object.
struct TempFile {
    std::string path;
    TempFile(const std::string& name, const std::string& bytes)
        : path((std::filesystem::temp_directory_path() / ("qv_sheet_" + std::to_string(::getpid()) + "_" + name)).string()) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

std::string fileText(const std::string& path) {
    const std::vector<std::uint8_t> b = test::fileBytes(path);
    return {b.begin(), b.end()};
}

TEST(SheetReader, DamagedWorkbooksAreRefused) {
    const std::string xlsx = fileText(sheet("table.xlsx"));
    const std::string xls = fileText(sheet("table.xls"));
    std::string flipped = xlsx;
    // A byte inside the compressed sheet, just after its name in its local header (the writer
    // adds no extra field): its checksum no longer holds.
    const std::string part = "xl/worksheets/sheet1.xml";
    ASSERT_NE(flipped.find(part), std::string::npos);
    flipped[flipped.find(part) + part.size() + 5] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"text.xlsx", "A,B\r\n1,2\r\n", "zip directory"},
        {"cut.xlsx", xlsx.substr(0, xlsx.size() / 2), "zip directory"},
        {"flipped.xlsx", flipped, "damaged"},
        {"text.xls", "A,B\r\n1,2\r\n", "no readable .xls"},
        {"cut.xls", xls.substr(0, xls.size() / 2), "no readable .xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile f(c.name, c.bytes);
        const TableLoad load = LoadTableFile(f.path);
        EXPECT_FALSE(load.loaded());
        EXPECT_TRUE(load.table.empty());
        EXPECT_NE(load.error.find(c.name), std::string::npos) << load.error;
        EXPECT_NE(load.error.find(c.reason), std::string::npos) << load.error;
    }
}

} // namespace
} // namespace qv
