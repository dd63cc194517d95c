#pragma once

// The one rule every reader applies to a data row: the reader describes its row (the fields it
// must have, those it may have at its end, what each field stands for, how the fields are parted
// and the words the format itself writes for a value it leaves open), and DataRowReader reads each
// row against that description. A row that does not fit it is never read by position: a field in
// another place would take the role of its neighbour (a deviation read as V/I, the "Time" column
// as a coordinate). A field that is no number is, by its role, the refusal of the file (an
// electrode without a place), the reading left out, or a value or weight the reading goes without;
// each of them named with its line.

#include "common/no_value.h"
#include "import/importer_common.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// What a field of a data row stands for.
enum class FieldRole : std::uint8_t {
    Other,      ///< read by no one (a date, a note, a column the reader leaves out): any text
    Line,       ///< the number of the survey line
    Electrode,  ///< an electrode's number
    Coordinate, ///< an electrode's x, y or z
    Reading,    ///< the reading's value: a resistance or an apparent resistivity
    Voltage,    ///< the potential of a reading given by its potential and current
    Current,    ///< the current of such a reading
    Error,      ///< the error or deviation of the reading, which its weight is made of
    Weight,     ///< the reading's weight itself
    IpValue,    ///< a chargeability, an IP window or a phase
};

/// One field of a data row as the reader describes it.
struct RowField {
    FieldRole role = FieldRole::Other;
    /// How the notes name it: "the resistance \"res\"", "the deviation \"Dev.\"". For a coordinate
    /// its axis ("x", "y", "z"); for an electrode number "number".
    std::string name;
    /// Whose coordinate or number it is, as a refusal names it: "electrode C1", "a topography point".
    std::string whose;
    /// The column as the file's heading names it, for a refusal of a weight ("weight").
    std::string column;
    /// The words the format writes in this field for a value it leaves open, or for an electrode at
    /// infinity ("*" of the text data format, "inf" of a GF Instruments current electrode): read as
    /// no value, and not named. Matched without regard to the case of the letters.
    std::vector<std::string> marks;
    /// A field that places an electrode: a word (no number at all) leaves the reading out, named,
    /// where the layout would refuse the file. For a format that writes a word there for a reading
    /// it gives no such electrode (a GF Instruments current electrode); a number past the range still
    /// refuses it.
    bool wordLeavesOut = false;
};

/// How a row's fields are parted.
struct RowSeparators {
    /// Each of these characters parts two fields.
    std::string chars = " \t";
    /// A run of separators counts as one, and separators at either end of the line part nothing (no
    /// field is empty); otherwise every separator parts two fields and an empty field keeps its
    /// place.
    bool runs = true;
};

/// The data row of a file.
struct RowLayout {
    /// In row order: the `required` fields every row holds, then those a row may hold after them.
    std::vector<RowField> fields;
    std::size_t required = 0;
    RowSeparators separators;
    /// A Reading, Voltage or Current that is no number leaves the reading without a value, named,
    /// instead of leaving it out: the text data format, whose readings without a value are a
    /// survey's design ("*").
    bool keepsReadingWithoutValue = false;
    /// What gives a row its fields, as the note of a row that does not fit names it ("its row does
    /// not hold the 6 fields of its heading").
    std::string fieldsOf = "its heading";
    /// What a coordinate or electrode number that gives no place does.
    enum class Placeless : std::uint8_t {
        Refuse,       ///< refuses the file: an electrode without a place would be one at infinity
        LeaveOutWord, ///< a word leaves the row out, named (a format whose words are no position of
                      ///< its own); a number past the range refuses the file
        LeaveOut,     ///< leaves the row out, named (a point of a list, which places nothing but itself)
    };
    Placeless placeless = Placeless::Refuse;
    /// How the note of the rows left out for their shape counts them.
    LeftOutReadings::Wording leftOut{" reading", " readings", " is left out", " are left out", true};

    /// Appends a field of `role`; returns its index.
    std::size_t add(FieldRole role, std::string name = {}, std::string whose = {}, std::vector<std::string> marks = {});
};

/// What a field holds, as the one number reader reads it.
enum class FieldKind : std::uint8_t {
    Number,    ///< a finite number (it may lie beyond what a data file holds: givesPosition tells)
    Mark,      ///< one of its field's marks
    NoNumber,  ///< a word, an empty field, ".", "1e", "0x1p10", "1.#INF", a field holding a control character
    NotFinite, ///< spelt as a number that is not finite: "nan", "inf", "1e999"
};

/// What a row read against its layout gives.
enum class RowVerdict : std::uint8_t {
    Read,    ///< a datum: its fields are read (a value or weight may be none, as the notes say)
    NoRow,   ///< no datum: a blank line, a line of separators, a caption (no position spelt as a number)
    LeftOut, ///< the reading is left out; the notes name the line and why
    Refused, ///< the file is refused: refusal() names the line and the field
};

/// The notes of the rows a reader read, by what became of them. Each names the lines.
struct RowNotes {
    /// Readings left out for want of a value: a value that is no number (and those a reader adds:
    /// a current of 0, ...).
    LeftOutReadings withoutValue;
    /// Readings left out whose row does not fit its layout (the row quoted); the points of a list
    /// whose place is none.
    LeftOutReadings shape{false};
    /// IP values left out of readings that keep their resistivity.
    LeftOutReadings ipValues = LeftOutReadings::ipValues();
    /// Errors and weights that are no number: the reading weighs 1.
    LeftOutReadings weights = LeftOutReadings::weightsOfOne();
    /// Values of readings kept without one (RowLayout::keepsReadingWithoutValue), and line numbers
    /// that are no number: the reading stands on no line.
    LeftOutReadings values = LeftOutReadings::valuesReadAsNone();

    /// Every note (those of the file `of` when it is given), in the order above.
    std::vector<std::string> texts(std::string_view of = {}) const;
    /// Puts every note among `result`'s notes and counts the readings left out.
    void addTo(ImportResult& result, std::string_view of = {}) const;
    /// The refusal of a file of fewer than MinImportRecords readings, saying which were left out.
    ImportResult refuseTooFewRecords(std::string_view fileName) const;
};

/// The fields the lines of a list of points hold (a topography): as many as most of its lines that
/// give a point hold, a line whose first `placing` fields spell no number being a caption, and at
/// least `fewest`. A point's line of another count is read by no position: it does not fit.
/// `separators` part the fields of a line.
std::size_t pointListFields(LineWalker lines, std::size_t placing, std::size_t fewest, RowSeparators separators = {});
/// The layout of a topography list's lines of `count` fields: the coordinates at the places
/// `axes` gives ("x", "y", "elevation"; the others are read by no one). A point that does not fit,
/// or whose coordinate is none, is left out, named; it places nothing but itself.
RowLayout pointListLayout(std::size_t count, std::span<const std::pair<std::size_t, const char*>> axes);

/// Reads rows against one layout. Holds the row it read last (views into the line, which must
/// outlive them) and the notes of all rows; no allocation per row once the first rows are read.
class DataRowReader {
public:
    explicit DataRowReader(RowLayout layout);

    const RowLayout& layout() const { return layout_; }
    /// Sets another layout (a format whose rows take several forms); the notes stay.
    void setLayout(RowLayout layout);

    /// Parts `line`, line `lineNumber` (counted from 1) of the file, and reads it.
    RowVerdict read(std::string_view line, std::size_t lineNumber);
    /// Reads a row parted already (a spreadsheet's cells, cells a format regroups); `line` is the
    /// row as the file writes it, for the note that quotes it.
    RowVerdict read(std::span<const std::string_view> fields, std::size_t lineNumber, std::string_view line);

    /// How many fields `line` holds, parted as the layout parts a row (it becomes the row read
    /// last, unread).
    std::size_t fieldsIn(std::string_view line);

    /// The fields of the row read last (kind and value after a read only).
    std::size_t size() const { return fields_.size(); }
    std::string_view text(std::size_t k) const { return fields_[k]; }
    FieldKind kind(std::size_t k) const { return kinds_[k]; }
    /// Field k's number; the no-value marker for a mark, a field that is no number and a field the
    /// row does not hold.
    double value(std::size_t k) const { return k < values_.size() ? values_[k] : NoValue; }
    /// The IP value of field k made of its number (`percent`: its value in per cent): itself, or
    /// none when the field is no number (named already) or the value is no chargeability
    /// (keptIpValue, named).
    double keptIp(std::size_t k, double percent);
    std::size_t line() const { return line_; }

    /// Why the file is refused, after Refused: "line 12 gives electrode C1 the x "abc", which is not
    /// a number".
    const std::string& refusal() const { return refusal_; }
    /// The same without "line 12 " at its start, for a reader that names the line its own way.
    std::string_view refusalAfterLine() const;

    RowNotes& notes() { return notes_; }
    const RowNotes& notes() const { return notes_; }

private:
    RowVerdict readFields(std::string_view line);
    void split(std::string_view line);
    bool isDatum() const;

    RowLayout layout_; ///< its marks lower-cased
    bool hasPlacing_ = false; ///< a field places an electrode
    std::vector<std::string_view> fields_;
    std::vector<double> values_;
    std::vector<FieldKind> kinds_;
    std::size_t line_ = 0;
    std::string refusal_;
    std::size_t refusalLineLength_ = 0;
    RowNotes notes_;
};

} // namespace qv
