/*
 * Keeps the table of file types for the Open dialog and decides from a file's name, size and
 * status whether it may be read. The lookups walk the table, and both refusal functions take their
 * size bound from maxOpenFileBytes and pass it to fileReadRefusal. An empty string from them means
 * no objection.
 */
#include "app/open_filters.h"

#include "common/atomic_file.h"
#include "core/project_file.h"
#include "import/importer_common.h"
#include "import/text_data_reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {

const std::vector<OpenFilter>& OpenFilters() {
    // Built once and kept until the program ends, so pointers from findOpenFilter stay valid.
    // Patterns must be in lower case, because openFiltersForFile lowers only the file name.
    static const std::vector<OpenFilter> filters = {
        {openfilter::Quarvelin, "Quarvelin files", "*.w3d *.ww3d"},
        {openfilter::Res2d, "Sorvanta and Res2dinv files", "*.w2d *.urf *.dat"},
        {openfilter::Geosoft, "Geosoft file", "*.dat"},
        {openfilter::Syscal, "Syscal text file", "*.txt *.csv"},
        {openfilter::Abem, "ABEM text file", "*.txt"},
        {openfilter::Agi, "AGI data file", "*.stg"},
        {openfilter::Res3dinv, "Res3dinv file", "*.dat"},
        {openfilter::Gdd, "GDD files", "*.gdd"},
        {openfilter::Skala, "Skala 48/64 csv", "*.csv"},
        {openfilter::Smartem, "Smartem24 files", "*.ip"},
        {openfilter::Ertlab, "ERTLab data", "*.data"},
        {openfilter::Lgm, "LGM device", "*.tx0"},
        {openfilter::GfInstruments, "GF instruments", "*.3dm"},
    };
    return filters;
}

const OpenFilter* findOpenFilter(int index) {
    for (const OpenFilter& f : OpenFilters())
        if (f.index == index) return &f;
    return nullptr;
}

std::string openFilterText(const OpenFilter& filter) {
    return std::string(filter.description) + " (" + filter.patterns + ")";
}

std::vector<int> openFiltersForFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<int> out;
    for (const OpenFilter& f : OpenFilters()) {
        std::istringstream patterns(f.patterns);
        std::string pattern;
        while (patterns >> pattern) {
            // Every pattern is "*.<ending>".
            const std::string ending = pattern.substr(1);
            // The size test keeps the subtraction from wrapping and rules out a name that is
            // nothing but the ending. Survey.DAT gives indexes 2, 3 and 7.
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                out.push_back(f.index);
                // One match is enough; going on could list the same index twice.
                break;
            }
        }
    }
    return out;
}

std::uintmax_t maxOpenFileBytes(int index) {
    if (index == openfilter::Quarvelin) return std::max(MaxProjectFileBytes, MaxTextDataFileBytes);
    return std::max(MaxProjectFileBytes, MaxImportFileBytes);
}

std::string openFileRefusal(const std::string& path, int index) {
    const std::string why = fileReadRefusal(path, maxOpenFileBytes(index));
    if (why.empty()) return {};
    return "Cannot open " + std::filesystem::path(path).filename().string() + ": " + why + ".";
}

std::string commandLineRefusal(const std::string& path) {
    // The largest bound of the file's types: the reader is chosen later, by the settings.
    std::uintmax_t bound = maxOpenFileBytes(openfilter::Quarvelin);
    for (int index : openFiltersForFile(path)) bound = std::max(bound, maxOpenFileBytes(index));
    // The status check comes before the stream below opens the file. The reason is returned bare,
    // without the file name and full stop that openFileRefusal adds.
    if (std::string why = fileReadRefusal(path, bound); !why.empty()) return why;
    if (!std::ifstream(path, std::ios::binary)) return "it cannot be read";
    // The content is looked at only when no pattern takes the name, which lets a renamed project
    // through.
    if (openFiltersForFile(path).empty() && !looksLikeProjectFile(path))
        return "the program opens no files of this type (\"Open data\" lists the types it opens)";
    return {};
}

} // namespace qv
