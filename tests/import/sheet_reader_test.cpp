// Guards the spreadsheet readers: one table written by openpyxl (.xlsx) and xlwt (.xls), and as
// comma- and blank-separated text, loads as the same cells and converts into the same text; a
// workbook zipped from hand-written parts (sheet order, relations, shared and inline texts, gaps);
// and the refusals of damaged and oversized workbooks; ".xls" read in a child process whose faults
// and broken answers become refusals.
#include "import/sheets/sheet_reader.h"

#include "import/sheets/xls_child.h"
#include "tests/import/import_test_support.h"
#include "tests/import/xls_fixtures.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

std::string sheet(const std::string& name) { return test::fixturePath("sheets/" + name); }

// The tests run from their own folder, not beside the child program.
const bool xlsReaderSet = (SetXlsReaderProgram(QV_XLS_READER), true);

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
    test::ScriptedUi ui;
    const ImportResult expected = WriteTableDataFile(csv.table, choice, "table.csv", ui);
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
        EXPECT_EQ(WriteTableDataFile(load.table, choice, path, ui).text, expected.text);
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

// A table file whose read fails was refused with its reason three times over ("it cannot be read
// (cannot read PATH: it cannot be read (...)))").
TEST(SheetReader, AFailedReadSaysItsReasonOnce) {
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("qv_sheet_mem_" + std::to_string(::getpid()) + ".csv");
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/proc/self/mem", link);
    const TableLoad load = LoadTableFile(link.string());
    EXPECT_EQ(load.error, "Cannot import " + link.filename().string() + ": reading it fails (Input/output error).");
    std::filesystem::remove(link);
}

// Guards against a damaged ".xls" reaching the program's memory through FreeXL: a directory entry
// whose name length is far above the format's 64 bytes makes the library read outside its buffer.
// In the child that is either the library's own refusal or a fault of the child; both are messages.
TEST(SheetReader, WorkbookThatBreaksTheLibraryIsRefused) {
    for (const std::uint16_t nameBytes : {std::uint16_t(0x16), std::uint16_t(0x2E16)}) {
        SCOPED_TRACE(nameBytes);
        const TempFile f("damaged.xls", test::CompoundFileWithRootNameLength(nameBytes));
        const TableLoad load = LoadTableFile(f.path);
        EXPECT_FALSE(load.loaded());
        EXPECT_TRUE(load.table.empty());
        EXPECT_NE(load.error.find("damaged.xls"), std::string::npos) << load.error;
        EXPECT_TRUE(load.error.find("no readable .xls") != std::string::npos ||
                    load.error.find("reader failed") != std::string::npos)
            << load.error;
    }
}

/// Points the reader at another child program for one test.
struct ReaderProgram {
    explicit ReaderProgram(const std::string& program) { SetXlsReaderProgram(program); }
    ~ReaderProgram() { SetXlsReaderProgram(QV_XLS_READER); }
};

// Guards against trusting the child: a crash, an exit other than 0 and any stream that is not one
// whole table or refusal are refused; a whole stream is taken as it stands.
TEST(SheetReader, ChildFaultsAndBrokenStreamsBecomeMessages) {
    const ReaderProgram fake(QV_FAKE_XLS_READER);
    const std::string good = "QVXLS1\nT 2 2\n2\nA02\n-10\n0\nEND\n";
    std::string overLimit = "QVXLS1\nT 1000001 1\n";
    for (int i = 0; i < 1000001; ++i) overLimit += "0\n";
    overLimit += "END\n";
    const struct Case {
        const char* what;
        std::string child;
    } broken[] = {
        {"crash", "crash"},
        {"sanitizer exit", "exit 1"},
        {"other exit", "exit 3"},
        {"nothing", ""},
        {"cut", good.substr(0, good.size() - 3)},
        {"cell cut", good.substr(0, good.find("-1") + 1)},
        {"trailing bytes", good + "x"},
        {"longer cell", "QVXLS1\nT 1 1\n9\nabcEND\n"},
        {"huge table", "QVXLS1\nT 4000000000 4000000000\n0\nEND\n"},
        {"over the cell limit", overLimit},
        {"empty reason", "QVXLS1\nE 0\nEND\n"},
        {"negative length", "QVXLS1\nT 1 1\n-1\nEND\n"},
        {"other magic", "QVXLS2\nT 1 1\n0\nEND\n"},
        {"no row and no column", "QVXLS1\nT 0 0\nEND\n"},
        {"rows without a column", "QVXLS1\nT 3 0\nEND\n"},
        {"columns without a row", "QVXLS1\nT 0 2\nEND\n"},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.what);
        const TempFile f("child.xls", c.child);
        const TableLoad load = LoadTableFile(f.path);
        EXPECT_FALSE(load.loaded());
        EXPECT_TRUE(load.table.empty());
        EXPECT_NE(load.error.find("child.xls"), std::string::npos) << load.error;
        EXPECT_NE(load.error.find("reader failed"), std::string::npos) << load.error;
    }
    const TempFile table("child.xls", good);
    const TableLoad load = LoadTableFile(table.path);
    ASSERT_TRUE(load.loaded()) << load.error;
    EXPECT_EQ(load.table, (TextTable{{"A0", "-1"}, {"", ""}}));
    const TempFile refusal("child.xls", "QVXLS1\nE 9\nno sheet.END\n");
    EXPECT_EQ(LoadTableFile(refusal.path).error, "no sheet.");
    {
        const ReaderProgram missing("/nonexistent/quarvelin-xls");
        const TableLoad none = LoadTableFile(table.path);
        EXPECT_NE(none.error.find("cannot be started"), std::string::npos) << none.error;
    }
}

TEST(SheetReader, TableStreamRoundTripAndSeededDamage) {
    TableLoad load;
    load.table = {{"x", "", "3.5"}, {"line\nbreak"}, {}, {"END\n", "7", "", "QVXLS1\n"}};
    const std::string stream = EncodeTableStream(load);
    TableLoad back;
    ASSERT_TRUE(DecodeTableStream(stream, back));
    // Rows come back as wide as the widest.
    EXPECT_EQ(back.table, (TextTable{{"x", "", "3.5", ""}, {"line\nbreak", "", "", ""}, {"", "", "", ""}, {"END\n", "7", "", "QVXLS1\n"}}));
    TableLoad refused;
    refused.error = "Cannot import a.xls: it is no readable .xls workbook.";
    ASSERT_TRUE(DecodeTableStream(EncodeTableStream(refused), back));
    EXPECT_EQ(back.error, refused.error);
    EXPECT_TRUE(back.table.empty());

    const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
    test::Mutator m(62);
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::uint8_t> d = m.damage(bytes, false);
        TableLoad out;
        if (!DecodeTableStream(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), out)) continue;
        std::size_t cells = 0;
        for (const auto& row : out.table) cells += row.size();
        ASSERT_LE(cells, d.size()) << i;
        if (out.loaded()) {
            ASSERT_FALSE(out.table.empty() || out.table.front().empty()) << i;
        }
    }
}

} // namespace
} // namespace qv
