#include "app/reader_choice.h"

#include "platform/file_names.h"
#include "app/open_filters.h"
#include "app/open_pipeline.h"
#include "common/atomic_file.h"
#include "core/project_file.h"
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
#include "import/urf_importer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>

namespace qv {

namespace fs = std::filesystem;

namespace {

/// The file's name without its folder, as messages show it.
std::string shownName(const std::string& path) {
    return shownFileName(fileNameFromNative(fs::path(path).filename().string())).toStdString();
}

/// The ending after the name's last dot, lower-cased.
std::string lowerSuffix(const std::string& path) {
    std::string suffix = fs::path(path).extension().string();
    if (!suffix.empty()) suffix.erase(0, 1);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix;
}

// The 2-D type reads three kinds of file; the ending tells which (".urf", ".dat", else text).
bool isUrf(const std::string& path) { return lowerSuffix(path).find("urf") != std::string::npos; }
bool isRes2dinv(const std::string& path) { return !isUrf(path) && lowerSuffix(path).find("dat") != std::string::npos; }

ImportResult refused(std::string why) {
    ImportResult r;
    r.error = std::move(why);
    return r;
}

/// The topography file beside `path`: its name with the ending ".trn" in one of three spellings, of
/// any kind (a named pipe or a folder of that name too, for the caller to say it is no file); empty
/// when there is none.
std::string topographyBeside(const std::string& path) {
    for (const char* ending : {".trn", ".TRN", ".Trn"}) {
        fs::path trn(path);
        trn.replace_extension(ending);
        std::error_code error;
        if (fs::symlink_status(trn, error).type() != fs::file_type::not_found && !error) return trn.string();
    }
    return {};
}

/// Reads the topography file beside `path` into `bytes` and points `topography` at it. It stays
/// empty without such a file, and when one of that name is no file (a named pipe, a device, a
/// folder), which `note` then names for the import's notes. The refusal when it cannot be read.
std::string readTopographyBeside(const std::string& path, std::vector<std::uint8_t>& bytes,
                                 std::optional<std::span<const std::uint8_t>>& topography, std::string& note) {
    const std::string trn = topographyBeside(path);
    if (trn.empty()) return {};
    // A named pipe would hold the import until someone wrote to it, a device never ends: the data
    // are imported without it, and the notes say so, as they would of a file that is no topography.
    std::error_code error;
    if (!fs::is_regular_file(trn, error)) {
        const std::string why = fileReadRefusal(trn, MaxImportFileBytes);
        note = "The topography file " + shownName(trn) + " beside " + shownName(path) + " is not read: " +
               (why.empty() ? "it is not a file" : why) + ".";
        return {};
    }
    if (std::string why = ReadImportBytes(trn, bytes); !why.empty()) return why;
    topography = bytes;
    return {};
}

ImportResult convert(int reader, std::span<const std::uint8_t> bytes, const std::string& path,
                     std::optional<std::span<const std::uint8_t>> topography, ImporterUi& ui) {
    switch (reader) {
    case openfilter::Syscal: return ImportSyscal(bytes, path, ui);
    case openfilter::Abem: return ImportAbem(bytes, path, ui);
    case openfilter::Skala: return ImportSkala(bytes, path, ui);
    case openfilter::Geosoft: return ImportGeosoft(bytes, path, ui);
    case openfilter::Res3dinv: return ImportRes3dinv(bytes, path, ui);
    case openfilter::Agi: return ImportAgi(bytes, path, topography, ui);
    case openfilter::Gdd: return ImportGdd(bytes, path, ui);
    case openfilter::Ertlab: return ImportErtlab(bytes, path, ui);
    case openfilter::Lgm: return ImportLgm(bytes, path);
    case openfilter::GfInstruments: return ImportGfInstruments(bytes, path, ui);
    case openfilter::Smartem: return ImportSmartem({ImportFile{bytes, path}}, ui);
    case openfilter::Res2d:
        if (isUrf(path)) return ImportUrf(bytes, path, topography, ui);
        if (isRes2dinv(path)) return ImportRes2dinv(bytes, path);
        break;
    default: break;
    }
    return refuseImport(shownName(path), "no importer reads files of this type");
}

/// A trial of a file with no user: a question is noted and answered with No (or Cancel).
class UnattendedImporterUi : public ImporterUi {
public:
    bool askYesNo(const std::string&) override {
        asked = true;
        return false;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&) override {
        asked = true;
        return std::nullopt;
    }
    bool asked = false;
};

/// The stamp of `path` now; false when its status cannot be had.
bool stampOf(const std::string& path, std::uintmax_t& size, fs::file_time_type& modified) {
    std::error_code sizeError, timeError;
    size = fs::file_size(path, sizeError);
    modified = fs::last_write_time(path, timeError);
    return !sizeError && !timeError;
}

/// A refusal of `name` by an importer without its opening words, to follow the type's name.
std::string reasonOf(const std::string& refusal, const std::string& name) {
    const std::string head = "Cannot import " + name + ": ";
    return refusal.compare(0, head.size(), head) == 0 ? refusal.substr(head.size()) : refusal;
}

} // namespace

bool ConvertsFile(int reader, const std::string& path) {
    switch (reader) {
    case openfilter::Quarvelin: return false;
    case openfilter::Res2d: return isUrf(path) || isRes2dinv(path);
    default: return findOpenFilter(reader) != nullptr;
    }
}

std::string ReadImportBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::string why = fileReadRefusal(path, MaxImportFileBytes);
    if (why.empty()) {
        try {
            why = readBoundedFile(path, bytes, MaxImportFileBytes);
        } catch (const std::bad_alloc&) {
            bytes = {};
            why = "there is not enough memory to hold it";
        }
    }
    return why.empty() ? std::string() : importRefusal(shownName(path), why);
}

ImportResult ImportWithReader(int reader, std::span<const std::uint8_t> bytes, const std::string& path,
                              ImporterUi& ui) {
    std::vector<std::uint8_t> trn;
    std::optional<std::span<const std::uint8_t>> topography;
    std::string trnNote;
    if (reader == openfilter::Agi || (reader == openfilter::Res2d && isUrf(path)))
        if (std::string why = readTopographyBeside(path, trn, topography, trnNote); !why.empty())
            return refused(std::move(why));
    // An importer is a function of the bytes it is given, so whatever it throws (memory running
    // out on counts that ask for more than there is, a fault inside it) has changed nothing yet.
    ImportResult result;
    const std::string failure = ReaderFailure([&] { result = convert(reader, bytes, path, topography, ui); });
    if (!failure.empty()) return refuseImport(shownName(path), failure);
    if (!trnNote.empty()) result.notes.insert(result.notes.begin(), trnNote);
    return result;
}

ReaderChoice ChooseReader(const std::string& path, int preferred) {
    ReaderChoice choice;
    choice.file = path;
    stampOf(path, choice.size, choice.modified);
    if (looksLikeProjectFile(path)) {
        choice.reader = openfilter::Quarvelin;
        return choice;
    }
    std::vector<int> types = openFiltersForFile(path);
    if (const auto first = std::find(types.begin(), types.end(), preferred); first != types.end())
        std::rotate(types.begin(), first, first + 1);

    std::vector<std::uint8_t> bytes;
    bool read = false;
    // The types whose importers asked about the file, with whether they then converted it.
    std::vector<std::pair<int, bool>> asked;
    std::vector<std::pair<int, std::string>> refusals;
    for (int type : types) {
        // Text of this program's own format: its reader says why it does not read it, when it is opened.
        if (!ConvertsFile(type, path)) {
            choice.reader = type;
            return choice;
        }
        if (!read) {
            if (std::string why = ReadImportBytes(path, bytes); !why.empty()) {
                choice.refusal = std::move(why);
                return choice;
            }
            read = true;
        }
        UnattendedImporterUi ui;
        ImportResult result = ImportWithReader(type, bytes, path, ui);
        if (result.converted() && !ui.asked) {
            choice.reader = type;
            choice.conversion = std::move(result);
            return choice;
        }
        if (ui.asked)
            asked.emplace_back(type, result.converted());
        else
            refusals.emplace_back(type, std::move(result.error));
    }
    // An importer that asks has taken the file for its own, the more so when it converted it with
    // the answers No; what it makes of it may depend on the answers, which the user gives at the
    // open. A question is no proof, though: an importer also asks what it cannot read (the array
    // type of a Res3dinv file), so one that converts the file without asking goes first.
    if (!asked.empty()) {
        const auto converted = std::find_if(asked.begin(), asked.end(), [](const auto& a) { return a.second; });
        choice.reader = (converted != asked.end() ? converted : asked.begin())->first;
        return choice;
    }
    if (refusals.size() == 1) {
        choice.refusal = refusals.front().second;
    } else if (!refusals.empty()) {
        const std::string name = shownName(path);
        choice.refusal = "Cannot open " + name + ": it was tried as each file type of its ending, and none takes it.";
        for (const auto& [type, why] : refusals) {
            choice.refusal += '\n';
            choice.refusal.append(findOpenFilter(type)->description).append(": ").append(reasonOf(why, name));
        }
    }
    return choice;
}

ConvertedKind ConvertedKindOf(int reader) {
    switch (reader) {
    case openfilter::Syscal: return {true, SyscalInstrumentName};
    case openfilter::Lgm: return {true, LgmInstrumentName};
    case openfilter::Geosoft: return {true, nullptr};
    case openfilter::Abem: return {true, AbemInstrumentName};
    case openfilter::Agi: return {true, AgiInstrumentName};
    case openfilter::Gdd: return {false, GddInstrumentName};
    case openfilter::Ertlab: return {true, nullptr};
    case openfilter::GfInstruments: return {false, GfInstrumentsName};
    default: return {}; // Res3dinv, Skala
    }
}

void CheckConversion(ReaderChoice& choice, bool processRepeats, const std::string& scratchFolder) {
    if (!choice.conversion || scratchFolder.empty() || !choice.refusal.empty()) return;
    // A name of its own for each check: the window and its later starts' thread may check at once.
    static std::atomic<unsigned> checks{0};
    const std::string scratch = (fs::path(scratchFolder) / ("check" + std::to_string(++checks) + ".w3d")).string();
    if (!writeTextAtomically(scratch, choice.conversion->text)) return; // the open says what it finds
    const TextReadAhead ahead = ReadAhead(
        scratch, TextReadOptions{processRepeats, ConvertedKindOf(choice.reader).instrument, {shownName(choice.file)}});
    std::error_code ignored;
    fs::remove(scratch, ignored);
    choice.refusal = ahead.refusal;
}

bool ChosenByImporters(const std::string& path) {
    if (looksLikeProjectFile(path)) return false;
    const std::vector<int> types = openFiltersForFile(path);
    return std::any_of(types.begin(), types.end(), [&](int type) { return ConvertsFile(type, path); });
}

bool ChoiceStillHolds(const ReaderChoice& choice, const std::string& path) {
    std::uintmax_t size = 0;
    fs::file_time_type modified{};
    return choice.file == path && stampOf(path, size, modified) && size == choice.size && modified == choice.modified;
}

std::optional<ImportResult> TakeConversion(ReaderChoice& choice, const std::string& path, int reader) {
    if (choice.reader != reader || !choice.conversion || !ChoiceStillHolds(choice, path)) return std::nullopt;
    std::optional<ImportResult> taken = std::move(choice.conversion);
    choice.conversion.reset();
    return taken;
}

} // namespace qv
