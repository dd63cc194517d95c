#include "tests/import/fuzz/fuzz_support.h"

#include "import/text_data_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qv::fuzz {

namespace {

namespace fs = std::filesystem;

/// A private folder for the converted files of this process, removed at exit.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("qv_import_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(f);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(workFolder(), ignored);
        });
        return f;
    }();
    return folder;
}

class QuietReaderUi : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    void placeLine(LinePlacementDialog&) override {}
    std::string inputBox(const std::string&, const std::string&, const std::string& text) override { return text; }
    void showMessage(const std::string&) override {}
};

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "importer contract broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

void checkImport(const ImportResult& result, const std::string& fileName, ReadBack readBack) {
    if (result.cancelled) {
        if (!result.text.empty() || !result.error.empty()) broken("a cancelled import carries text or a reason", result.error);
        return;
    }
    if (!result.error.empty()) {
        if (!result.text.empty()) broken("a refusal carries converted text", result.error);
        const std::string name = fs::path(fileName).filename().string();
        if (result.error.find(name) == std::string::npos) broken("a refusal does not name the file", result.error);
        return;
    }
    if (result.text.empty() || result.records < 2) broken("a conversion without two data rows", result.text.substr(0, 200));

    const fs::path path = workFolder() / (readBack == ReadBack::Line2d ? "converted.w2d" : "tmp.w3d");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << result.text;
        if (!out) broken("the converted text cannot be written", path.string());
    }
    QuietReaderUi ui;
    SurveyState survey;
    MeshState mesh;
    TextReadOptions options;
    options.instrumentImport = readBack == ReadBack::InstrumentSurvey;
    const TextReadResult read = ReadTextData({path.string()}, options, ui, survey, mesh);
    // An instrument's electrode heights that put two electrodes of one borehole on the surface
    // cannot be placed: the load is refused with that reason and changes nothing.
    const bool unplaceable = options.instrumentImport && read.error.find("cannot be placed") != std::string::npos;
    if (!read.ok && !unplaceable)
        broken("the text data reader does not read a converted file", read.error + "\n" + result.text.substr(0, 2000));
}

void checkTableLoad(const TableLoad& load, const std::string& fileName) {
    if (!load.loaded()) {
        if (!load.table.empty()) broken("a refused table keeps its rows", load.error);
        const std::string name = fs::path(fileName).filename().string();
        if (load.error.find(name) == std::string::npos) broken("a table refusal does not name the file", load.error);
        return;
    }
    if (load.table.empty()) broken("a table loaded without rows", fileName);
    using R = TableRole;
    TableImportChoice choice;
    choice.roles = {R::Line, R::C1x, R::C2x, R::P1x, R::P2x, R::RoA, R::Res, R::Ip, R::Ip1, R::Ip2, R::IpN};
    choice.kind = load.table.size() % 2 == 0 ? TableSurveyKind::Land : TableSurveyKind::CrossBoreholes;
    InputAnswers ui(load.table.size());
    checkImport(WriteTableDataFile(load.table, choice, ui), "the table", ReadBack::Survey3d);
}

std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> splitParts(const std::uint8_t* data,
                                                                                  std::size_t size) {
    static const char marker[] = "\n#part\n";
    const std::size_t m = sizeof marker - 1;
    for (std::size_t k = 0; k + m <= size; ++k)
        if (std::memcmp(data + k, marker, m) == 0) return {{data, k}, {data + k + m, size - k - m}};
    return {{data, size}, {}};
}

} // namespace qv::fuzz
