// Fuzz target of the spreadsheet readers: the input written into a file of its own and read as an
// ".xlsx" and as an ".xls" workbook (both read files, not bytes; the ".xls" by the child program).
#include "import/sheets/sheet_reader.h"
#include "import/sheets/xls_child.h"
#include "tests/import/fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const bool readerSet = (qv::SetXlsReaderProgram(QV_XLS_READER), true);
    (void)readerSet;
    const fs::path& folder = qv::fuzz::workFolder();
    for (const char* name : {"fuzz.xlsx", "fuzz.xls"}) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        qv::fuzz::checkTableLoad(qv::LoadTableFile(path.string()), name);
        fs::remove(path);
    }
    return 0;
}
