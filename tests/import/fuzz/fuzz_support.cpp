#include "tests/import/fuzz/fuzz_support.h"

#include "import/text_data_reader.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::fuzz {

namespace {

namespace fs = std::filesystem;

/// The start of the names of the targets' work folders in the temporary folder.
const std::string FolderPrefix = "qv_import_fuzz_";

/// The folder of this run's converted files. A run may end without its exit handlers (an abort on
/// a broken contract; libFuzzer ends the process itself on a crash, a time-out or its memory
/// limit; a kill), so the folder is locked for as long as its process lives, the system dropping
/// the lock however the process ends, and every run removes at its start the folders whose lock
/// is free: one folder per running target, whatever became of the runs before.
class WorkFolder {
public:
    WorkFolder() {
        removeAbandoned();
        for (;;) {
            std::string name =
                (fs::temp_directory_path() / (FolderPrefix + std::to_string(::getpid()) + "_XXXXXX")).string();
            if (!::mkdtemp(name.data())) fail("cannot be made", name);
            const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) fail("cannot be opened", name);
            ::flock(fd, LOCK_EX);
            // Another run starting at this moment may have taken the folder, not yet locked, for
            // abandoned and removed it.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                path_ = name;
                lock_ = fd;
                return;
            }
            ::close(fd);
        }
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        ::close(lock_);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    [[noreturn]] static void fail(const char* what, const std::string& name) {
        std::fprintf(stderr, "the work folder %s %s\n", name.c_str(), what);
        std::abort();
    }

    /// Removes the work folders of runs that have ended: those whose lock can be taken, and those
    /// named by the process id alone (made before the folders were locked) whose process is gone.
    static void removeAbandoned() {
        std::error_code ec;
        for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path folder = it->path();
            const std::string name = folder.filename().string();
            if (name.rfind(FolderPrefix, 0) != 0) continue;
            const std::string owner = name.substr(FolderPrefix.size());
            std::error_code ignored;
            if (owner.find_first_not_of("0123456789") == std::string::npos) {
                if (!owner.empty() && owner.size() < 10 && ::kill(std::stoi(owner), 0) != 0 && errno == ESRCH)
                    fs::remove_all(folder, ignored);
                continue;
            }
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            // Held while the folder goes, so that a run that has just made it finds it gone.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(folder, ignored);
            ::close(fd);
        }
    }

    fs::path path_;
    int lock_ = -1;
};

class QuietReaderUi : public TextDataReaderUi {
public:
    MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
    void placeLine(LinePlacementDialog&) override {}
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text)
        override { return text; }
    void showMessage(const std::string&) override {}
};

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "importer contract broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

const std::filesystem::path& workFolder() {
    static const WorkFolder folder;
    return folder.path();
}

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
    checkImport(WriteTableDataFile(load.table, choice, fileName, ui), fileName, ReadBack::Survey3d);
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
