#pragma once

// The file types of the Open dialog. Each has a fixed index, which the settings file keeps under
// "FilterIndex" and which picks the reader; the dialog offers only the types whose reader the
// program has, in the order of their indexes.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// Indexes of the Open dialog's file types.
namespace openfilter {
inline constexpr int Quarvelin = 1; ///< projects and text data files
inline constexpr int Res2d = 2;     ///< 2-D text data, URF and Res2dinv files
inline constexpr int Geosoft = 3;
inline constexpr int Syscal = 4;
inline constexpr int Abem = 5;
inline constexpr int Agi = 6;
inline constexpr int Res3dinv = 7;
inline constexpr int Gdd = 8;
inline constexpr int Skala = 9;
inline constexpr int Smartem = 10;
inline constexpr int Ertlab = 11;
inline constexpr int Lgm = 12;
inline constexpr int GfInstruments = 13;
} // namespace openfilter

struct OpenFilter {
    int index;               ///< the index the settings keep
    const char* description; ///< "Syscal text file"
    const char* patterns;    ///< "*.txt *.csv"
};

/// The file types the Open dialog offers, in rising index.
const std::vector<OpenFilter>& OpenFilters();
/// The file type of `index`; null when the dialog does not offer it.
const OpenFilter* findOpenFilter(int index);
/// The dialog's text of a file type: "Syscal text file (*.txt *.csv)".
std::string openFilterText(const OpenFilter& filter);

/// The file types whose patterns take the name of `path` (its ending, in any case), in rising index.
std::vector<int> openFiltersForFile(const std::string& path);

/// The largest file the reader of the file type `index` takes (a project for every type, since a
/// project is opened as one whatever type was chosen).
std::uintmax_t maxOpenFileBytes(int index);
/// Why `path` is not given to the reader of the file type `index`, found by the file's status alone
/// before any open (see fileReadRefusal): "Cannot open NAME: it is a named pipe, not a file." Empty
/// when it may be read.
std::string openFileRefusal(const std::string& path, int index);

/// Why a file named to the program (on its command line or by a later start) is not opened: it is
/// missing, no regular file, larger than any reader of its types takes, unreadable, or of no type
/// the program opens (a project under another name is opened). Its type is known before it is
/// opened. Empty when it is opened.
std::string commandLineRefusal(const std::string& path);

} // namespace qv
