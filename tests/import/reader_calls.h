#pragma once

// Every importer called as the tables over the readers call it: a file's bytes and name in, the
// import out, the user's answers scripted to take each file as it stands.

#include "import/abem_importer.h"
#include "import/agi_importer.h"
#include "import/ertlab_importer.h"
#include "import/gdd_importer.h"
#include "import/geosoft_importer.h"
#include "import/gf_instruments_importer.h"
#include "import/lgm_importer.h"
#include "import/res2dinv_importer.h"
#include "import/res3dinv_importer.h"
#include "import/skala_importer.h"
#include "import/smartem_importer.h"
#include "import/syscal_importer.h"
#include "import/table_import.h"
#include "import/urf_importer.h"

#include "tests/import/import_test_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test::readers {

using Bytes = std::vector<std::uint8_t>;

/// A stand-in user who answers nothing unless told; cleared for each call.
inline ScriptedUi& quietUi() {
    static ScriptedUi ui;
    ui.answers.clear();
    return ui;
}

inline ImportResult syscal(const Bytes& b, const std::string& n) { return ImportSyscal(b, n, quietUi()); }
inline ImportResult abem(const Bytes& b, const std::string& n) { return ImportAbem(b, n, quietUi()); }
inline ImportResult agi(const Bytes& b, const std::string& n) { return ImportAgi(b, n, std::nullopt, quietUi()); }
inline ImportResult gdd(const Bytes& b, const std::string& n) { return ImportGdd(b, n, quietUi()); }
inline ImportResult geosoft(const Bytes& b, const std::string& n) { return ImportGeosoft(b, n, quietUi()); }
inline ImportResult gf(const Bytes& b, const std::string& n) { return ImportGfInstruments(b, n, quietUi()); }
inline ImportResult lgm(const Bytes& b, const std::string& n) { return ImportLgm(b, n); }
inline ImportResult res2dinv(const Bytes& b, const std::string& n) { return ImportRes2dinv(b, n); }
inline ImportResult res3dinv(const Bytes& b, const std::string& n) {
    ScriptedUi& ui = quietUi();
    ui.answers = {true}; // the file's nonuniform grid is read
    return ImportRes3dinv(b, n, ui);
}
inline ImportResult skala(const Bytes& b, const std::string& n) { return ImportSkala(b, n, quietUi()); }
inline ImportResult smartem(const Bytes& b, const std::string& n) { return ImportSmartem({ImportFile{b, n}}, quietUi()); }
inline ImportResult urf(const Bytes& b, const std::string& n) { return ImportUrf(b, n, std::nullopt, quietUi()); }
inline ImportResult ertlab(const Bytes& b, const std::string& n) { return ImportErtlab(b, n, quietUi()); }
/// The program's own text reader, reading the file under its own name: its refusal as an import's,
/// the readings it read as the records.
inline ImportResult textReader(const Bytes& b, const std::string& n) {
    const ReadBack back = readBack(std::string(b.begin(), b.end()), std::filesystem::path(n).filename().string(), false);
    ImportResult r;
    r.error = back.read.error;
    r.notes = back.read.notes;
    r.records = static_cast<int>(back.survey.RawRows.size());
    return r;
}
/// The table import of a loaded table, its columns taking `roles`.
inline ImportResult tableImport(const TableLoad& load, std::vector<TableRole> roles, const std::string& n) {
    if (!load.loaded()) {
        ImportResult refused;
        refused.error = load.error;
        return refused;
    }
    TableImportChoice choice;
    choice.roles = std::move(roles);
    choice.fieldsShift = load.fieldsShift;
    return WriteTableDataFile(load.table, choice, n, quietUi());
}
/// The table import of a blank-separated table whose columns are C1x, C2x, P1x, P2x and res.
inline ImportResult table(const Bytes& b, const std::string& n) {
    using enum TableRole;
    return tableImport(LoadTextTable(b, n), {C1x, C2x, P1x, P2x, Res}, n);
}
/// The table import of the comma-separated table sheets/table.csv: x and z of the four electrodes,
/// the apparent resistivity and three IP windows.
inline ImportResult tableCsv(const Bytes& b, const std::string& n) {
    using enum TableRole;
    return tableImport(LoadDelimitedTable(b, n), {C1x, C2x, P1x, P2x, C1z, C2z, P1z, P2z, RoA, Ip1, Ip2, IpN}, n);
}

} // namespace qv::test::readers
