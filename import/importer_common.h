#pragma once

// What every reader of another program's or instrument's file shares: the result it hands back
// (the text of the converted file, or why the file was refused), the questions it may put to the
// user, the lines of its input, the form of the converted file, the small text filters and the rules
// that turn IP column names into window numbers and window widths into channel times.
//
// Every importer is a function of the input bytes: it writes nothing and keeps no state, so the
// application decides where the converted text goes and a refused file changes nothing.

#include "core/arrays.h"
#include "core/number_text.h"
#include "core/topography_bound.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// What an importer hands back. Exactly one of: converted (`text` holds the file), refused
/// (`error` says why, naming the file), cancelled (the user declined a question; nothing to say).
struct ImportResult {
    std::string text;               ///< the converted column-header text file, lines ending CR LF
    std::string error;              ///< why the file was refused; empty when converted or cancelled
    bool cancelled = false;         ///< the user cancelled a question
    std::vector<std::string> notes; ///< columns or values left out of a converted file, for the user
    int records = 0;                ///< data rows written
    int skippedLines = 0;           ///< lines of the data part that gave no row
    int leftOutReadings = 0;        ///< readings left out for want of a value (LeftOutReadings)

    bool converted() const { return !cancelled && error.empty(); }
};

/// The questions an importer puts to the user; the application answers with dialogs, tests with a
/// script.
class ImporterUi {
public:
    virtual ~ImporterUi() = default;
    /// A confirmation with the buttons Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    /// A one-line input box; nothing when the user cancels.
    virtual std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& defaultText) = 0;
};

/// Largest input an importer takes; the application refuses larger files before reading them.
inline constexpr std::uintmax_t MaxImportFileBytes = std::uintmax_t(1) << 30;

/// "Cannot import NAME: REASON." with the file name without its folder.
std::string importRefusal(std::string_view fileName, std::string_view reason);
/// An ImportResult that refuses `fileName` for `reason`.
ImportResult refuseImport(std::string_view fileName, std::string_view reason);

/// Runs a reader called for the user. An exception from it (memory running out, a fault inside the
/// reader) must refuse the file, never end the program: the reason a refusal gives is returned,
/// empty when `read` returned normally.
template <class Read>
std::string ReaderFailure(Read&& read) {
    try {
        read();
        return {};
    } catch (const std::bad_alloc&) {
        return "reading it needs more memory than there is";
    } catch (const std::length_error&) {
        return "reading it needs more memory than there is";
    } catch (const std::exception& e) {
        return std::string("its reader failed (") + e.what() + ")";
    }
}

/// One electrode of a reading as an importer writes it. `present` false: at infinity or without a
/// position. z is a height: an electrode below 0 is buried that far below the surface (how the
/// instruments give the electrodes of a borehole), one at 0 or above stands on the surface.
struct ReadingElectrode {
    bool present = false;
    double x = 0.0, y = 0.0, z = 0.0;
};
/// An electrode at (x, y, z) as a file gives it: x the no-value marker for none, y and z the
/// no-value marker for 0. A reader gives the marker only for its format's own mark of an electrode
/// at infinity or for a column the file does not have: a field that gives no position is refused
/// (refusedCoordinate), not taken for an electrode at infinity.
ReadingElectrode readingElectrode(double x, double y, double z);
/// The electrodes A, B, M and N of a reading.
using ReadingElectrodes = std::array<ReadingElectrode, 4>;

/// A current and a potential electrode of the reading, or both of a pair, stand at one place: the
/// survey leaves such a reading out (it cannot be what its electrodes say).
bool hasCoincidentElectrodes(const ReadingElectrodes& e);

/// The sign of the reading's geometric factor on a half-space (+1 or -1): the three-dimensional
/// distances, a buried current electrode mirrored about the surface. 0 when the factor has no value
/// (coinciding electrodes, or an arrangement whose potentials cancel).
int geometricFactorSign(const ReadingElectrodes& e);

/// What the signs of a file's readings say, counted over the readings the survey will load: a
/// negative V/I is the usual sign of a dipole-dipole or cross-hole reading (its geometric factor is
/// negative); only a negative apparent resistivity, V/I against the sign of the geometric factor,
/// is a reading the geophysicist must decide about.
class ReadingSigns {
public:
    /// Counts a reading of V/I `resistance` (the no-value marker: none, which is no reading and not
    /// counted). Returns false for a reading whose electrodes coincide, which the survey leaves out
    /// and is not counted.
    bool add(const ReadingElectrodes& e, double resistance);
    /// Counts a reading that gives its apparent resistivity itself.
    void addApparentResistivity(const ReadingElectrodes& e, double rho);
    int negative() const { return negative_; }
    /// The readings counted: those the survey loads.
    int loaded() const { return loaded_; }

private:
    int negative_ = 0, loaded_ = 0;
};

/// The readings a reader leaves out because the file gives them no value: a current or a potential
/// of 0, a value that is no finite number. Kept, such a reading would take no part in the inversion
/// and stand nowhere in the views, yet count among the readings loaded and stand in one save of the
/// survey and not in the other; every reader leaves it out and says so, naming its line.
class LeftOutReadings {
public:
    /// How a note counts what it names: "1 reading has no value and is left out: ...".
    struct Wording {
        const char* one;   ///< " reading"
        const char* many;  ///< " readings"
        const char* is;    ///< " has no value and is left out"
        const char* are;   ///< " have no value and are left out"
        bool readings;     ///< what it counts are readings left out (ImportResult::leftOutReadings)
    };
    /// `withoutValue` false: readings left out for another cause, which their reasons say.
    explicit LeftOutReadings(bool withoutValue = true)
        : wording_(withoutValue ? Wording{" reading", " readings", " has no value and is left out",
                                          " have no value and are left out", true}
                                : Wording{" reading", " readings", " is left out", " are left out", true}) {}
    explicit LeftOutReadings(const Wording& wording) : wording_(wording) {}
    /// The IP values left out of readings that keep their resistivity (keptIpValue): the note
    /// counts "IP values", and they count among no readings left out.
    static LeftOutReadings ipValues() {
        return LeftOutReadings(Wording{" IP value", " IP values", " is left out", " are left out", false});
    }
    /// Errors and weights that are no number, whose readings keep the weight 1.
    static LeftOutReadings weightsOfOne() {
        return LeftOutReadings(Wording{" reading", " readings", " weighs 1", " weigh 1", false});
    }
    /// Values that are no number, read as none as the format's "*" is: the readings stay, without one.
    static LeftOutReadings valuesReadAsNone() {
        return LeftOutReadings(Wording{" value", " values", " is read as none (\"*\")", " are read as none (\"*\")", false});
    }
    /// The reading of line `line` (counted from 1) is left out because `why` ("the current "In" is
    /// 0"); `text`, when not empty, is the field as the file spells it and is quoted with the line
    /// (as shownField shows it).
    void add(const std::string& why, std::size_t line, std::string_view text = {});
    int count() const { return count_; }
    /// "5 readings have no value and are left out: the potential "Vp" is 0 on lines 42, 43 and 44;
    /// the current "In" is 0 on lines 45 and 46." ("5 readings are left out: ..." when not for want
    /// of a value). The first NamedLines lines of each reason are named, the others counted. `of`,
    /// when not empty, names the file after "readings". Empty when no reading was left out.
    std::string note(std::string_view of = {}) const;
    /// Puts the note (if any, of the file `of` when it is given) among `result`'s notes and adds the
    /// count to its `leftOutReadings`.
    void addTo(ImportResult& result, std::string_view of = {}) const;

    static constexpr std::size_t NamedLines = 10;

private:
    struct Reason {
        std::string why;
        std::vector<std::string> lines; ///< the first NamedLines, with the text where given
        std::size_t count = 0;
    };
    std::vector<Reason> reasons_; ///< in the order first met
    int count_ = 0;
    Wording wording_;
};

/// The largest magnitude of an IP value taken as a chargeability in per cent, the unit the readers
/// convert every IP value into (mV/V divided by 10, phases and metal factors by their rules): no
/// decay exceeds the primary voltage it follows, 1000 mV/V. Past it a value is no chargeability in
/// any unit the formats give (mV/V, per cent, ms), and the inversion, whose chargeabilities lie
/// within -100 and 100 %, could fit none.
inline constexpr double LargestChargeability = 100.0;
/// The IP value a reading keeps: `value`, the chargeability in per cent a reader made of the field
/// `field` of line `line` (its unit converted); the no-value marker when the field is spelt as a
/// number that is not finite ("nan", "1e999", quoted in the note) or the value lies past any
/// chargeability (beyond LargestChargeability in magnitude), the value then left out in `leftOut`
/// (LeftOutReadings::ipValues) with its reason. A field that is no number at all stays without a
/// value, as the formats leave an IP value open ("*", "-999.99"). `quantity` names the field as the
/// notes do ("the chargeability "M"").
double keptIpValue(LeftOutReadings& leftOut, std::string_view quantity, double value, std::string_view field,
                   std::size_t line);

/// The largest magnitude a measured quantity of a reading keeps (its current, potential,
/// resistance or apparent resistivity). The survey's apparent resistivity is the resistance times a
/// geometric factor of up to LargestGeometricFactor (1e12): up to this a reading keeps it a finite
/// number that a data file and a project hold (below 1.8e308), where the largest doubles made it
/// infinite. No instrument measures within a hundred orders of magnitude of it.
inline constexpr double LargestReading = 1e296;

/// Why the `quantity` of a reading ("the current "In"") gives the reading no value: "the current
/// "In" is not a number" for a field that is no finite number (a word, "nan", "1e999": `value` is
/// then the no-value marker), "... is too large" for a number beyond LargestReading (a quotient of
/// two fields that left the range among them), "... is 0" for a zero (or a quotient below the normal
/// numbers); empty for any other number.
std::string noValueReason(std::string_view quantity, double value);
/// "QUANTITY is too large" for a number beyond LargestReading; empty for any other value, the
/// no-value marker included (for the readers whose missing values are no reading's fault).
std::string tooLargeReason(std::string_view quantity, double value);
/// Why a reading's value field gives it none where a word is no reading's fault (the formats
/// whose words are captions or notes): `reason` "QUANTITY is not a number" for a field spelt as a
/// number that is not finite ("nan", "1e999"; `text` is then the field, to be quoted), "QUANTITY is
/// too large" for a `value` (as the reader reads the field) beyond LargestReading; empty otherwise.
struct SpoiledValue {
    std::string reason;
    std::string_view text;
};
SpoiledValue spoiledValue(std::string_view quantity, std::string_view field, double value);
/// Leaves the reading of line `line` out, in `leftOut`, when `value` (read from `field`) gives it
/// none, as noValueReason says; true when it was left out. A field that is no number is quoted.
bool leaveOutWithoutValue(LeftOutReadings& leftOut, std::string_view quantity, double value, std::string_view field,
                          std::size_t line);
/// A measured quantity of a reading: how the notes name it ("the current "In""), its value as read
/// (the no-value marker when the field is no number) and its field as the file spells it.
struct Measured {
    std::string_view name;
    double value;
    std::string_view field;
};
/// Leaves the reading of line `line` out when its current or its potential gives it no value (as
/// leaveOutWithoutValue says, the current first) or their quotient leaves the range of numbers;
/// true when it was left out.
bool leaveOutWithoutQuotient(LeftOutReadings& leftOut, const Measured& potential, const Measured& current,
                             std::size_t line);

/// Leaves out the reading of line `line`, whose row holds fewer fields than its heading names: read
/// as it stands, its fields would stand in the columns of others (a deviation taken as V/I), or its
/// last values would be none. "a field of its heading is missing".
void leaveOutShortRow(LeftOutReadings& leftOut, std::size_t line);

/// The question put when some readings of a file have a negative apparent resistivity: "N of M
/// readings have a negative apparent resistivity. Use absolute values? (No keeps the signs.)".
std::string absoluteValuesQuestion(int negative, int total);

/// Whether a file's readings go in as absolute values: with readings of negative apparent
/// resistivity among those loaded, asks `ui` `absoluteValuesQuestion` and adds a note to `result`
/// saying what was done (absolute values as asked, or the signs kept); with none, nothing is asked
/// or noted and the answer is true (the survey turns each reading to its geometric factor's sign,
/// so no apparent resistivity changes). A negative apparent resistivity changes only when the user
/// says so.
bool askAbsoluteValues(ImporterUi& ui, const ReadingSigns& signs, ImportResult& result);
/// The note of a reader that keeps the signs without asking (the file says they are signed): empty
/// when no loaded reading has a negative apparent resistivity.
std::string signsKeptNote(const ReadingSigns& signs);

/// The text data reader loads a survey of this many data rows or more; a file that gives fewer is
/// refused.
inline constexpr int MinImportRecords = 2;
ImportResult refuseTooFewRecords(std::string_view fileName);
/// The same, saying which readings were left out for want of a value (the reason the rows are few).
ImportResult refuseTooFewRecords(std::string_view fileName, const LeftOutReadings& leftOut);
/// The refusal of a file whose last line, without its line end, stops inside a data row.
ImportResult refuseCutRow(std::string_view fileName);

/// Walks the lines of a text one after the other, as views into it, without a list of them: a file
/// of a billion line ends would need gigabytes for one. CR LF, LF and a lone CR each end a line; a
/// last line without a line end is a line, an empty text has none.
class LineWalker {
public:
    explicit LineWalker(std::string_view text, std::size_t offset = 0) : text_(text), at_(offset) {}
    /// The next line without its line end; false at the end of the text.
    bool next(std::string_view& line);
    /// Where the next line starts, in bytes from the start of the text.
    std::size_t offset() const { return at_; }
    bool atEnd() const { return at_ >= text_.size(); }

private:
    std::string_view text_;
    std::size_t at_;
};

/// The lines of an input file, as views into its bytes (which must outlive them), found again by
/// number from every 64th line's start: a walk in order takes one step a line, a jump at most 64,
/// and the lines take an eighth of a byte each however short they are. Not for use by two threads
/// at once (it remembers the line it gave last).
class ImportLines {
public:
    /// As in the file, without their line ends (CR LF, LF or CR).
    std::size_t size() const { return count_; }
    std::string_view operator[](std::size_t k) const;
    /// The last line stands without its line end, so it may be cut.
    bool lastLineOpen() const { return !lastLineEnded_ && count_ > 0; }
    /// The lines that hold more than blanks and tabs: the most rows the file can give.
    std::size_t filledLines() const { return filled_; }

    /// The lines in order.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;
        iterator() = default;
        iterator(std::string_view text, std::size_t offset) : walker_(text, offset) { ++*this; }
        std::string_view operator*() const { return line_; }
        iterator& operator++() {
            done_ = !walker_.next(line_);
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return done_ == other.done_ && (done_ || at() == other.at()); }

    private:
        std::size_t at() const { return walker_.offset(); }
        LineWalker walker_{{}};
        std::string_view line_;
        bool done_ = true;
    };
    iterator begin() const { return {text_, 0}; }
    iterator end() const { return {}; }

private:
    friend bool splitImportLines(std::span<const std::uint8_t>, std::string_view, ImportLines&, std::string&);
    static constexpr std::size_t Block = 64;

    std::string_view text_;
    std::size_t count_ = 0;
    std::size_t filled_ = 0;
    bool lastLineEnded_ = true;
    std::vector<std::size_t> blockStarts_; ///< where lines 0, Block, 2 Block ... start
    // The line given last and where the one after it starts.
    mutable std::size_t cachedLine_ = 0;
    mutable std::size_t cachedStart_ = 0;
    mutable std::size_t cachedNext_ = 0;
    mutable bool cached_ = false;
};

/// Finds the lines of `bytes` (views into `bytes`). A text file holds no NUL byte: such input is
/// refused (false, `error` naming `fileName`).
bool splitImportLines(std::span<const std::uint8_t> bytes, std::string_view fileName, ImportLines& out,
                      std::string& error);

/// Reads the lines of an input one after the other, the way the older text formats are read: a
/// line at a time, or "the next number", which is the first word after any blanks and line ends,
/// the rest of its line being skipped.
class LineCursor {
public:
    explicit LineCursor(const ImportLines& in, std::size_t start = 0) : in_(in), pos_(start) {}
    bool atEnd() const { return pos_ >= in_.size(); }
    /// Index of the next line.
    std::size_t position() const { return pos_; }
    void seek(std::size_t line) { pos_ = line; }
    /// The next line as it stands; nothing at the end of the input.
    std::optional<std::string_view> nextLine() {
        if (atEnd()) return std::nullopt;
        return in_[pos_++];
    }
    /// The next line that holds more than blanks; nothing at the end of the input.
    std::optional<std::string_view> nextNonBlankLine();
    /// The next word read as a number (the no-value marker when it is none); nothing at the end.
    std::optional<double> nextNumber();
    /// The next word's leading digits, after an optional sign, as an integer (0 when it starts
    /// with no digit; limited to the 32-bit range); nothing at the end.
    std::optional<int> nextInteger();
    /// True when the line before the cursor was the last line and it stands without a line end.
    bool endedOnOpenLine() const { return atEnd() && in_.lastLineOpen(); }

private:
    std::optional<std::string_view> nextWord();

    const ImportLines& in_;
    std::size_t pos_;
};

/// The computer's memory in bytes (0 when it cannot be told), or what a MachineMemoryOverride alive
/// says it is.
std::uint64_t machineMemoryBytes();
/// While it lives, machineMemoryBytes gives `bytes`, and the bound of a survey's readings follows it
/// (SurveyReadingLimit): a test reaches the bound of a small computer with a small file. Set and
/// read on one thread.
class MachineMemoryOverride {
public:
    explicit MachineMemoryOverride(std::uint64_t bytes);
    ~MachineMemoryOverride();
    MachineMemoryOverride(const MachineMemoryOverride&) = delete;
    MachineMemoryOverride& operator=(const MachineMemoryOverride&) = delete;

private:
    std::optional<std::uint64_t> previous_;
};

/// The most readings a survey holds on this computer: SurveyReadingLimit of its memory.
std::size_t surveyReadingBound();
/// Why a file of `readings` readings, after `before` readings of the files read before it, makes no
/// survey on this computer, for a message that names the file first: "it holds 1000001 readings, and
/// a survey holds at most 1000000, the most an inversion can take" ("with the files before it the
/// survey would hold ... readings, ..." after other files; "the memory of this computer (1.0 GB)
/// holds a survey of at most 488281" where the memory bounds it). Empty when they fit.
std::string tooManyReadingsReason(std::size_t readings, std::size_t before = 0);
/// The refusal of `fileName` when its `readings` are more than a survey holds on this computer
/// (tooManyReadingsReason); nothing when they fit. Every importer counts its readings and asks this
/// before it makes one or puts a question: the conversion of a file the survey refuses anyway took
/// many times the file's size and a question about readings that would never load.
std::optional<ImportResult> refuseTooManyReadings(std::string_view fileName, std::size_t readings);
/// The refusal of data file `fileName` whose topography file beside it holds `points` points, more
/// than MaxTopographyPoints (see refuseTooManyTopographyPoints).
ImportResult refuseTopographyPoints(std::string_view fileName, std::size_t points);

/// The lines of `in` from `first` on that `isRow` (a line's text: bool) takes for data rows.
template <class IsRow>
std::size_t countRows(const ImportLines& in, std::size_t first, IsRow&& isRow) {
    std::size_t rows = 0;
    for (std::size_t k = first; k < in.size(); ++k)
        if (isRow(in[k])) ++rows;
    return rows;
}
/// The rows of `in` from line `first` on, told by `isRow` as countRows does, when they are more than
/// `bound`; nothing when they are not. The lines that hold anything bound the rows, so a file within
/// the bound by those is not walked again; a file beyond it is counted row by row, so that lines
/// that are no rows (captions, notes) never refuse a file of fewer rows than the bound.
template <class IsRow>
std::optional<std::size_t> rowsPastBound(const ImportLines& in, std::size_t first, std::size_t bound, IsRow&& isRow) {
    if (in.filledLines() <= bound) return std::nullopt;
    const std::size_t rows = countRows(in, first, isRow);
    if (rows <= bound) return std::nullopt;
    return rows;
}
/// refuseTooManyReadings of a file of a reading a data row, its rows from line `first` on told by
/// `isRow` as the importer tells them (rowsPastBound).
template <class IsRow>
std::optional<ImportResult> refuseTooManyRows(std::string_view fileName, const ImportLines& in, std::size_t first,
                                              IsRow&& isRow) {
    if (const auto rows = rowsPastBound(in, first, surveyReadingBound(), isRow))
        return refuseTooManyReadings(fileName, *rows);
    return std::nullopt;
}
/// The refusal of data file `fileName` whose topography file beside it (`trn`, its lines) holds more
/// points than MaxTopographyPoints, `isPoint` telling a point's line as the importer tells it:
/// "Cannot import a.stg: its topography file a.trn holds 932068 points, and a topography takes at
/// most 932067." Nothing when they fit. Asked before a point is made: a file beside a data file may
/// hold a gigabyte of points.
template <class IsPoint>
std::optional<ImportResult> refuseTooManyTopographyPoints(std::string_view fileName, const ImportLines& trn,
                                                          IsPoint&& isPoint) {
    if (const auto points = rowsPastBound(trn, 0, MaxTopographyPoints, isPoint))
        return refuseTopographyPoints(fileName, *points);
    return std::nullopt;
}

/// The most room a reader sets aside for its rows before it knows how many it gets: a count taken
/// from the lines of a file need not be rows (a file of line ends has none), and beyond this the
/// rows grow as they are read.
inline constexpr std::size_t ReservedTextBytes = std::size_t(64) << 20;
/// The bytes of a converted line of `entries` numbers.
constexpr std::size_t convertedRowBytes(std::size_t entries) { return entries * 24 + 2; }
/// `rows`, or fewer: as many lines of `entries` numbers as ReservedTextBytes holds.
constexpr std::size_t reservableRows(std::size_t rows, std::size_t entries) {
    return std::min(rows, ReservedTextBytes / convertedRowBytes(entries));
}

/// The converted file as it is written: entries followed by one blank, lines ending CR LF.
class ConvertedText {
public:
    /// A number in the 23-character exponent form (" 1.50000000000000E+0001"); the no-value marker
    /// and values that are not finite are written as missing.
    void number(double value);
    /// "* ": a missing value, or a coordinate of an electrode at infinity.
    void missing() { out_ += "* "; }
    /// A keyword or word and its blank.
    void word(std::string_view text);
    /// Text as it stands.
    void raw(std::string_view text) { out_ += text; }
    void endLine() { out_ += "\r\n"; }
    /// The channel line (`timeKeyword` and the window centres) and the "#chan_width" line after it:
    /// instruments report each window's mean, so the fit averages its decay over the width.
    void windowLines(std::string_view timeKeyword, const arofdoubleM& centres, const arofdoubleM& widths);
    /// Ends the line of a data row and counts it.
    void endRecord() {
        endLine();
        ++records_;
    }
    int records() const { return records_; }
    /// Room for `rows` more lines of `entries` numbers each (at most ReservedTextBytes), so long files
    /// are not copied as they grow.
    void reserveRows(std::size_t rows, std::size_t entries) {
        out_.reserve(out_.size() + reservableRows(rows, entries) * convertedRowBytes(entries));
    }
    std::string& str() { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    int records_ = 0;
};

/// `r` with the text of `out` and its count of data rows; the refusal of `fileName` when that count
/// is below MinImportRecords.
ImportResult finishImport(ImportResult r, ConvertedText& out, std::string_view fileName);

// Text filters of the column names and lines.
/// Every blank removed.
std::string StripBlanks(std::string_view text);
/// Blanks, "[", "]" and the digits 0-9 removed.
std::string LettersOnly(std::string_view text);
/// Only the digits, ",", "-" and ".".
std::string NumberChars(std::string_view text);
/// Only the digits.
std::string DigitsOnly(std::string_view text);
/// Every digit removed.
std::string StripDigits(std::string_view text);
/// Every character other than a digit or "." replaced by a blank (the length stays).
std::string DigitsAndPoints(std::string_view text);
/// Blanks and tabs removed from both ends.
std::string_view TrimBlanks(std::string_view text);

/// The fields of `line` between single `separator` characters, empty fields kept: "1,,2" gives
/// "1", "", "2", so the columns after a missing value stay in their places.
void SplitKeepingEmpty(std::string_view line, char separator, arofstrM& out);
/// As above, the fields as views into `line`.
void SplitKeepingEmpty(std::string_view line, char separator, std::vector<std::string_view>& out);
/// The fields of `line` between runs of the characters of `separators` (separators at either end
/// part nothing): no field is empty.
void SplitAtRuns(std::string_view line, std::string_view separators, std::vector<std::string_view>& out);
/// The fields between commas, empty fields kept.
void CommaFields(std::string_view line, arofstrM& out);
/// The fields of a line of a list whose values a comma or blanks part ("1,0,2.5,0" or "1 0 2.5 0"):
/// between its commas (empty fields kept, so a missing value keeps its place) when it has any, else
/// its blank- and tab-separated words; blanks around a field dropped, empty fields at the end too.
void ListFields(std::string_view line, std::vector<std::string_view>& out);

/// The one number reader of a field of a file: blanks and tabs around it allowed, the first comma
/// taken as the point. A mantissa needs a digit ("." and "-." are no number), nothing may follow
/// the number (a control character included), and a number below the normal doubles ("1e-320")
/// reads as 0. Every check below reads a field through it, so that they agree with the value.
NumberWord readFieldNumber(std::string_view field);
/// A field read as a number (readFieldNumber); the no-value marker when it holds no finite number.
double readNumber(std::string_view field);
/// A field as a message quotes it: a control character shown as "\x07" (a tab "\t"), so that a
/// field never looks like what it is not, and a field longer than `longest` characters cut there,
/// its length said.
std::string shownField(std::string_view text, std::size_t longest = 40);
/// True when a field spells a number that is not finite: "nan", "inf", "-Infinity", "1e999",
/// "1,5e999" (read by ReadNumberWord, so the value readNumber gives and this check agree). Read
/// as no value it would make an electrode at infinity of one whose position the file spoils; a
/// reader refuses its row instead (words stay no value, as the formats define).
bool coordinateNotANumber(std::string_view field);
/// True when a field spells a finite number that a data file cannot hold: the largest doubles,
/// whose 15 written digits round up past the range and read back as infinity.
bool beyondDataFile(std::string_view field);
/// True when a field spells a number no position or weight can be: coordinateNotANumber or
/// beyondDataFile. Readers refuse such a field, naming its line.
bool numberPastRange(std::string_view field);
/// How a refusal ends for such a field: ", which is not a number", or ", which is too large (a data
/// file holds at most 1.79769313486231E+0308)" for one beyond a data file.
std::string pastRangeClause(std::string_view field);
/// The names messages give the electrodes of a reading and the axes of a coordinate.
inline constexpr std::array<const char*, 4> ReadingElectrodeNames{"C1", "C2", "P1", "P2"};
inline constexpr std::array<const char*, 3> AxisNames{"x", "y", "z"};
/// Why a reader refuses a file whose line `line` (counted from 1) gives an electrode a coordinate
/// that is no position (givesPosition): "line 12 gives electrode C1 the x "nan", which is not a
/// number", "... which is too large (...)" for one beyond a data file, "line 12 gives electrode C1
/// no x (its field is empty)". `electrode` names it as the file does ("C1", "3").
std::string notANumberCoordinate(std::size_t line, std::string_view electrode, std::string_view axis,
                                 std::string_view text);
/// The same of the `field` of `what` ("a topography point", "electrode C1"): "line 12 gives a
/// topography point the elevation "abc", which is not a number".
std::string notANumberIn(std::size_t line, std::string_view what, std::string_view field, std::string_view text);

/// True when a coordinate field gives a position: it reads as a number (blanks around it allowed,
/// the first comma the point) that is finite and that a data file holds. A word, "1.#INF", "0x1p10"
/// or an empty field gives none, nor does one spelt as a number past the range.
bool givesPosition(std::string_view field);
/// True when a field is spelt as a number, finite or not ("12", "nan", "1e999"): a row with such a
/// coordinate is a data row, whose other coordinates must give positions.
bool spellsNumber(std::string_view field);

/// The columns of a row's coordinates: x of C1, C2, P1 and P2, then their y, then their z; -1 where
/// the row has none.
using CoordinateColumns = std::array<int, 12>;
/// True when a field of the row in one of `columns` (-1: none; those beyond the row passed over)
/// is spelt as a number (spellsNumber): a data row, not a caption, a log line or a heading
/// repeated.
bool spellsCoordinate(std::span<const std::string> fields, std::span<const int> columns);
bool spellsCoordinate(std::span<const std::string_view> fields, std::span<const int> columns);
/// The refusal of data row `line` for its first coordinate field that gives no position, as
/// notANumberCoordinate says it: read as no value it would make an electrode at infinity, or one
/// without a place, where the file says neither. Only `mark`, when not empty, the word the format
/// itself writes for an electrode at infinity or a coordinate it leaves open ("*" of the text data
/// format), reads as none. Empty when every coordinate gives a position or is the mark, and for a
/// row none of whose coordinates is spelt as a number (spellsNumber): a caption or a heading
/// repeated, no data row, which the reader passes over. Columns beyond the row are passed over.
std::string refusedCoordinate(std::span<const std::string> fields, const CoordinateColumns& columns, std::size_t line,
                              std::string_view mark = {});
std::string refusedCoordinate(std::span<const std::string_view> fields, const CoordinateColumns& columns,
                              std::size_t line, std::string_view mark = {});

/// A word of a line that spells a number past the range (numberPastRange), and its place among the
/// line's numbers: the readers that take a line's numbers in order would drop one that is not finite
/// and shift every later number into its place, or carry one beyond a data file as infinity.
struct NonFiniteWord {
    std::size_t place = 0; ///< numbers before it
    std::string text;
    std::string first; ///< the line's first number as written; empty when it is the first
    /// A finite number beyond a data file (beyondDataFile): the readers count it among the line's
    /// numbers, where they leave out one that is not finite.
    bool tooLarge = false;
};
/// The first such word of `line`, split at blanks and tabs and, when `commas`, at commas as well.
std::optional<NonFiniteWord> nonFiniteWord(std::string_view line, bool commas);
/// Leaves the reading of line `line` out, in `leftOut`, for its `quantity` spelt as the word `w`:
/// "QUANTITY is not a number" with the word quoted, or "QUANTITY is too large".
void leaveOutPastRange(LeftOutReadings& leftOut, std::string_view quantity, const NonFiniteWord& w, std::size_t line);
/// The refusal of line `line` (counted from 1) of an electrode list whose numbers are an electrode's
/// number, x, y and z, when one of these is spelt as a number past the range; empty otherwise.
std::string nonFiniteElectrodeEntry(std::string_view text, std::size_t line, bool commas);

/// The name of the ".trn" topography file beside data file `fileName`.
std::string topographyFileName(std::string_view fileName);
/// Why a reader refuses a topography list whose line `line` gives a point's `axis` as a number past
/// the range: left out, it would pass the point over or shift the numbers after it into its place.
std::string notANumberTopography(std::size_t line, std::string_view axis, std::string_view text);
/// The refusal of line `line` of a topography list whose numbers are `names` in order ("x", "y",
/// "z"), when one of these is spelt as a number past the range; empty otherwise. Commas, blanks
/// and tabs separate the numbers.
std::string nonFiniteTopographyPoint(std::string_view text, std::size_t line, std::span<const char* const> names);
/// The refusal of data file `fileName` for `why` found in its ".trn" topography file: both named.
ImportResult refuseTopographyFile(std::string_view fileName, std::string_view why);

/// Field `column` of a row read as a number; the no-value marker when the column is -1 or beyond
/// the row, or its text is no finite number.
double fieldNumber(std::span<const std::string> fields, int column);
double fieldNumber(std::span<const std::string_view> fields, int column);

/// The blank- and tab-separated words of a row, without the empty word SplitWords gives for a line
/// that ends in separators or holds nothing else.
void RowWords(std::string_view line, arofstrM& out);

/// The instruments' mark of a missing coordinate or of an electrode at infinity: a whole number of
/// four or more nines, of either sign (-9999, 99999, ...). A value that merely contains the digits,
/// such as 409999.5 or 19999, is a position.
bool isNinesMark(double value);

/// The integer nearest to `value` (halves to even); false when the value is the no-value marker,
/// not finite or outside the 32-bit range.
bool roundToInt(double value, int& out);

/// The window-number rule: the window a column name names when its number text parses to exactly
/// one number n with 0 < n < 100; n rounded to the nearest integer (halves to even). -1 otherwise.
int WindowNumberFromText(std::string_view numberText);

/// Column indexes of IP windows by window number, -1 where no column was found.
class WindowTable {
public:
    explicit WindowTable(int size) : columns_(static_cast<std::size_t>(size), -1) {}
    /// Puts `column` at window `n` (1-based). A window beyond the table is left out and named in
    /// `notes` (`word` is the column name).
    void place(int n, int column, std::string_view word, std::vector<std::string>& notes);
    int size() const { return static_cast<int>(columns_.size()); }
    /// Column of window k + 1, -1 when none.
    int column(int k) const { return columns_[static_cast<std::size_t>(k)]; }

private:
    std::vector<int> columns_;
};

/// The window-time rule: channel k's time is the centre of window k,
/// t_k = start + (w_0 + ... + w_(k-1)) + w_k / 2.
arofdoubleM WindowCentres(double start, const arofdoubleM& widths);

/// The weight of a reading with an error: 1 for an error of 0 (or no reading or error); otherwise,
/// with e = |error| (absolute) or |reading * error / 100| (per cent) and v = |reading|,
/// 1 - e / v when v >= 2e, else v / (4e).
double DatumWeightFromPercent(bool absolute, double reading, double error);

} // namespace qv
