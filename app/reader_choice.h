#pragma once

// The reader of a file that is named to the program by its name alone: on the command line, by a
// later start, from the recent files, or picked in "Open data" under a type whose patterns do not
// take it. Several file types share an ending (".txt" is Syscal's and ABEM's, ".csv" Syscal's and
// Skala's, ".dat" Res2dinv's, Geosoft's and Res3dinv's), so the ending alone names no reader: the
// file's content decides, each importer of the ending trying it in turn. Also the importers' road
// from a file's bytes to its converted text, which the window's open and the trials share. No
// widgets; safe on any thread.

#include "import/importer_common.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

/// The file type that reads a file, found by ChooseReader.
struct ReaderChoice {
    std::string file;       ///< the file looked at
    int reader = 0;         ///< the Open dialog's type that reads it (openfilter); 0: none
    std::string refusal;    ///< why no type reads it, naming each type tried; empty when one may
    /// The chosen importer's conversion, made without a question being asked: the open takes it
    /// (TakeConversion) instead of converting the file again. Empty when the importer asked
    /// something (the open asks the user then) or the type converts nothing (a file of this
    /// program's own text format).
    std::optional<ImportResult> conversion;
    std::uintmax_t size = 0; ///< the file as it was looked at: another one is looked at again
    std::filesystem::file_time_type modified{};
};

/// Whether the type `reader` reads `path` through an importer that converts it (every instrument
/// type; of the 2-D type the URF and Res2dinv files), rather than as this program's text data.
bool ConvertsFile(int reader, const std::string& path);

/// Why the importers do not take `path`, as the refusal of an import says it ("Cannot import NAME:
/// it is a named pipe, not a file."); empty when `bytes` holds the whole file.
std::string ReadImportBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

/// Converts the file `path`, whose bytes are `bytes`, with the importer of the type `reader` (a URF
/// or an AGI file with the topography file beside it, named like it with the ending ".trn"), asking
/// `ui` what the importer asks. Whatever the importer throws refuses the file, naming it.
ImportResult ImportWithReader(int reader, std::span<const std::uint8_t> bytes, const std::string& path,
                              ImporterUi& ui);

/// The type that reads `path`: a project whatever its name; else, of the types whose patterns take
/// its name (`preferred` first when it is one of them, then in the order of the Open dialog), the
/// first that reads it as its own text format or whose importer converts it without a question;
/// else the first whose importer converted it after asking (answered No), else the first that
/// asked at all (the user answers when it is opened). The importers try the file without a user:
/// nothing is shown. When none takes it, `refusal` says why: the one type's refusal, or each type
/// tried with its reason. A name of no type: reader 0, no refusal.
ReaderChoice ChooseReader(const std::string& path, int preferred);

/// What the open of a type's converted file needs to know of the type.
struct ConvertedKind {
    bool instrument = false;    ///< an instrument's file: electrode heights are the topography
    const char* name = nullptr; ///< the instrument named in the project texts; null: none
};
ConvertedKind ConvertedKindOf(int reader);

/// Reads the conversion `choice` holds as the open will read it (its "Process repeats" is
/// `processRepeats`), from a file in `scratchFolder` removed again, so that a file whose converted
/// survey the open refuses is refused at once, without a question: `choice.refusal` then says
/// why, naming the user's file. Nothing without a conversion or a folder. Safe on any thread.
void CheckConversion(ReaderChoice& choice, bool processRepeats, const std::string& scratchFolder);

/// Whether ChooseReader finds the type of `path` by trying importers on it: it is no project, and an
/// importer takes its ending. Reads no more than a project's header.
bool ChosenByImporters(const std::string& path);

/// Whether `path` is as it was when `choice` looked at it.
bool ChoiceStillHolds(const ReaderChoice& choice, const std::string& path);

/// The conversion `choice` holds of `path` by the type `reader`, taken out of it, when the file is
/// as it was converted; nothing otherwise.
std::optional<ImportResult> TakeConversion(ReaderChoice& choice, const std::string& path, int reader);

} // namespace qv
