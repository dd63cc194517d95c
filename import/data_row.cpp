/*
 * Reads one text row at a time against a RowLayout and decides whether it is a reading, no row at
 * all, a row to leave out or a reason to refuse the file. Both `read` forms fill `fields_`, and
 * `readFields` then turns them into `kinds_` and `values_`, which the later checks and the
 * accessors share. The checks run from the shape of the row to its positions, weights, values and
 * lesser fields, and the first verdict other than Read ends the row. Notes gather in `notes_`
 * across rows and layouts, while the fields, kinds and values are those of the last row only.
 */
#include "import/data_row.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <map>

namespace qv {

namespace {

// Only `text` is folded, and only its ASCII letters; `lower` must already be in lower case, which
// `setLayout` sees to for the marks.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

bool placesElectrode(FieldRole role) { return role == FieldRole::Coordinate || role == FieldRole::Electrode; }
bool isValue(FieldRole role) {
    return role == FieldRole::Reading || role == FieldRole::Voltage || role == FieldRole::Current;
}
// "nan" and "1e999" count as spelt, so a row whose positions hold nothing else is still a datum
// and reaches the position check instead of passing for a caption.
bool spelt(FieldKind kind) { return kind == FieldKind::Number || kind == FieldKind::NotFinite; }

} // namespace

// Leaves `required` as it is: the caller sets it, and reaches `column` and `wordLeavesOut` through
// the returned index.
std::size_t RowLayout::add(FieldRole role, std::string name, std::string whose, std::vector<std::string> marks) {
    fields.push_back({role, std::move(name), std::move(whose), {}, std::move(marks)});
    return fields.size() - 1;
}

std::vector<std::string> RowNotes::texts(std::string_view of) const {
    std::vector<std::string> out;
    for (const LeftOutReadings* n : {&withoutValue, &shape, &values, &weights, &ipValues})
        if (n->count() > 0) out.push_back(n->note(of));
    return out;
}

void RowNotes::addTo(ImportResult& result, std::string_view of) const {
    for (const LeftOutReadings* n : {&withoutValue, &shape, &values, &weights, &ipValues}) n->addTo(result, of);
}

ImportResult RowNotes::refuseTooFewRecords(std::string_view fileName) const {
    // The qualified name is needed, as the member of the same name hides the free function.
    ImportResult r = qv::refuseTooFewRecords(fileName);
    // The other three notes concern readings that were kept, so they cannot explain why there are
    // too few.
    for (const LeftOutReadings* n : {&withoutValue, &shape})
        if (n->count() > 0) {
            r.error += ' ';
            r.error += n->note();
        }
    return r;
}

// Takes a vote among the lines that give a point: with three lines of 4 fields and one of 3, the
// result is 4. The layout here describes no fields, since the reader only parts the lines.
std::size_t pointListFields(LineWalker lines, std::size_t placing, std::size_t fewest, RowSeparators separators) {
    std::map<std::size_t, std::size_t> lineCounts; // fields -> lines
    RowLayout layout;
    layout.separators = std::move(separators);
    DataRowReader fields{std::move(layout)};
    for (std::string_view line; lines.next(line);) {
        const std::size_t count = fields.fieldsIn(line);
        // `text` does not check its index, so a line shorter than `placing` is searched only as
        // far as it goes.
        for (std::size_t k = 0; k < std::min(count, placing); ++k)
            if (readFieldNumber(fields.text(k)).number) {
                ++lineCounts[count];
                // One number is enough; without the break a line would vote once for each of its
                // numbers.
                break;
            }
    }
    std::size_t most = fewest, mostLines = 0;
    // The map runs from the smallest count up and only a greater number of lines replaces the
    // leader, so a tie goes to the smaller field count.
    for (const auto& [count, n] : lineCounts)
        if (n > mostLines) most = count, mostLines = n;
    return std::max(most, fewest);
}

RowLayout pointListLayout(std::size_t count, std::span<const std::pair<std::size_t, const char*>> axes) {
    RowLayout layout;
    layout.fields.resize(count);
    // The places are not checked here: each must lie below `count`.
    for (const auto& [at, axis] : axes) layout.fields[at] = {FieldRole::Coordinate, axis, "a topography point", {}, {}};
    // With `required` equal to the number of fields, a line must hold exactly `count` of them.
    layout.required = count;
    layout.fieldsOf = "the list's lines";
    layout.placeless = RowLayout::Placeless::LeaveOut;
    layout.leftOut = {" topography point", " topography points", " is left out", " are left out", false};
    return layout;
}

DataRowReader::DataRowReader(RowLayout layout) {
    // Must come before the layout is moved away. A later `setLayout` does not change this wording,
    // so one note covers the rows of every layout.
    notes_.shape = LeftOutReadings(layout.leftOut);
    setLayout(std::move(layout));
}

void DataRowReader::setLayout(RowLayout layout) {
    layout_ = std::move(layout);
    // Marks are matched against lower-cased text.
    for (RowField& f : layout_.fields)
        for (std::string& m : f.marks) m = lowerAscii(m);
    hasPlacing_ = std::any_of(layout_.fields.begin(), layout_.fields.end(),
                              [](const RowField& f) { return placesElectrode(f.role); });
}

void DataRowReader::split(std::string_view line) {
    fields_.clear();
    // A table of the separators: a search of them for every character of a long file took a good
    // part of its reading.
    std::array<bool, 256> parts{};
    // The cast keeps a byte above 127 from becoming a negative index where char is signed.
    for (const char c : layout_.separators.chars) parts[static_cast<unsigned char>(c)] = true;
    auto separator = [&](char c) { return parts[static_cast<unsigned char>(c)]; };
    if (layout_.separators.runs) {
        for (std::size_t k = 0; k < line.size();) {
            while (k < line.size() && separator(line[k])) ++k;
            const std::size_t start = k;
            while (k < line.size() && !separator(line[k])) ++k;
            // Separators at the end of the line leave `start` at its end, and this test keeps them
            // from adding an empty field.
            if (k > start) fields_.push_back(line.substr(start, k - start));
        }
        return;
    }
    std::size_t start = 0;
    for (std::size_t k = 0; k < line.size(); ++k)
        if (separator(line[k])) {
            fields_.push_back(line.substr(start, k - start));
            start = k + 1;
        }
    // The rest of the line is a field even when empty: with commas, "1,,3," gives "1", "", "3" and
    // "", and an empty line gives one empty field.
    fields_.push_back(line.substr(start));
}

std::size_t DataRowReader::fieldsIn(std::string_view line) {
    split(line);
    // Clears what belonged to the row before: until the next read `value` gives NoValue for any
    // field, and `kind` must not be called.
    kinds_.clear();
    values_.clear();
    return fields_.size();
}

RowVerdict DataRowReader::read(std::string_view line, std::size_t lineNumber) {
    line_ = lineNumber;
    split(line);
    return readFields(line);
}

RowVerdict DataRowReader::read(std::span<const std::string_view> fields, std::size_t lineNumber, std::string_view line) {
    line_ = lineNumber;
    // Copies the views, not the characters, so the caller's text must outlive the use of this row.
    fields_.assign(fields.begin(), fields.end());
    return readFields(line);
}

// Needs `kinds_` filled. A mark does not count, so a row whose placing fields hold only marks is
// no datum. In a layout without placing fields, a number in any field with a role will do.
bool DataRowReader::isDatum() const {
    const std::size_t n = std::min(fields_.size(), layout_.fields.size());
    for (std::size_t k = 0; k < n; ++k) {
        const FieldRole role = layout_.fields[k].role;
        if (hasPlacing_ ? placesElectrode(role) : role != FieldRole::Other)
            if (spelt(kinds_[k])) return true;
    }
    return false;
}

RowVerdict DataRowReader::readFields(std::string_view line) {
    // Empty fields at the end of a row whose fields keep their places stand for no field (some
    // exports end every row in separators).
    if (!layout_.separators.runs)
        while (fields_.size() > layout_.fields.size() && TrimBlanks(fields_.back()).empty()) fields_.pop_back();
    // Also true when no field is left, so a blank line ends here under either way of parting.
    if (std::all_of(fields_.begin(), fields_.end(), [](std::string_view f) { return TrimBlanks(f).empty(); }))
        return RowVerdict::NoRow;

    const std::size_t n = fields_.size();
    // Fields skipped below, those of role Other, keep these defaults.
    values_.assign(n, NoValue);
    kinds_.assign(n, FieldKind::NoNumber);
    for (std::size_t k = 0; k < n; ++k) {
        // A row may hold more fields than the layout; the extra ones have no description, and the
        // count check further down leaves such a row out.
        const RowField* f = k < layout_.fields.size() ? &layout_.fields[k] : nullptr;
        if (f && f->role == FieldRole::Other) continue;
        const std::string_view text = TrimBlanks(fields_[k]);
        // Marks are tried before numbers, so an "inf" the format uses as a mark is not taken for a
        // number that is not finite.
        if (f && std::any_of(f->marks.begin(), f->marks.end(), [&](const std::string& m) { return equalsIgnoringCase(text, m); })) {
            kinds_[k] = FieldKind::Mark;
            continue;
        }
        const NumberWord w = readFieldNumber(text);
        kinds_[k] = w.finite ? FieldKind::Number : w.number ? FieldKind::NotFinite : FieldKind::NoNumber;
        if (w.finite) values_[k] = w.value;
    }
    // A line that places no electrode is a caption, a note or a heading again: no datum.
    if (!isDatum()) return RowVerdict::NoRow;

    const std::size_t most = layout_.fields.size();
    // Past this check every field index of the row is also an index into the layout, which the
    // loops below rely on.
    if (n < layout_.required || n > most) {
        const std::string expected = layout_.required == most ? std::to_string(most)
                                                              : std::to_string(layout_.required) + " to " + std::to_string(most);
        notes_.shape.add("its row does not hold the " + expected + " fields of " + layout_.fieldsOf, line_,
                         TrimBlanks(line));
        return RowVerdict::LeftOut;
    }

    // A field that places an electrode and gives no place refuses the file: read as none it would
    // make an electrode at infinity, or one without a place, where the file says neither.
    for (std::size_t k = 0; k < n; ++k) {
        const RowField& f = layout_.fields[k];
        if (!placesElectrode(f.role) || kinds_[k] == FieldKind::Mark) continue;
        const std::string_view text = TrimBlanks(fields_[k]);
        // An electrode number need only be finite; a coordinate must also pass the range test.
        const bool placed = kinds_[k] == FieldKind::Number && (f.role == FieldRole::Electrode || exponent23Carries(values_[k]));
        if (placed) continue;
        using enum RowLayout::Placeless;
        // LeaveOut takes any failure, the other two conditions only a word: under LeaveOutWord
        // "abc" leaves the row out, while "1e999" still refuses the file.
        if (layout_.placeless == LeaveOut ||
            ((layout_.placeless == LeaveOutWord || f.wordLeavesOut) && kinds_[k] == FieldKind::NoNumber)) {
            // "the x of electrode C1", "the elevation" of a point of a list.
            const std::string what = "the " + f.name + (f.whose.starts_with("electrode ") ? " of " + f.whose : "");
            notes_.shape.add(what + (kinds_[k] == FieldKind::Number ? " is too large" : " is not a number"), line_,
                             kinds_[k] == FieldKind::Number ? std::string_view() : text);
            return RowVerdict::LeftOut;
        }
        refusal_ = notANumberIn(line_, f.whose, f.name, text);
        refusalLineLength_ = 6 + std::to_string(line_).size();
        return RowVerdict::Refused;
    }
    // A weight the file spoils would weigh the reading fully; one spelt past the range is refused.
    for (std::size_t k = 0; k < n; ++k) {
        const RowField& f = layout_.fields[k];
        if (f.role != FieldRole::Weight) continue;
        const std::string_view text = TrimBlanks(fields_[k]);
        // A word or an empty field passes here and is noted in the last loop, where the reading
        // stays.
        if (kinds_[k] == FieldKind::NotFinite || (kinds_[k] == FieldKind::Number && !exponent23Carries(values_[k]))) {
            refusal_ = "line " + std::to_string(line_) + " gives the weight \"" + shownField(text) + "\" in the column \"" +
                       f.column + "\"" + pastRangeClause(text);
            refusalLineLength_ = 6 + std::to_string(line_).size();
            return RowVerdict::Refused;
        }
    }
    // A value that is no number gives the reading none: it is left out, or, where the format keeps
    // readings without a value, kept without one; either way named.
    for (std::size_t k = 0; k < n; ++k) {
        const RowField& f = layout_.fields[k];
        if (!isValue(f.role) || kinds_[k] == FieldKind::Number || kinds_[k] == FieldKind::Mark) continue;
        const std::string_view text = TrimBlanks(fields_[k]);
        const std::string why = f.name + (text.empty() ? " is empty" : " is not a number");
        // Only a word or an empty field is kept without a value; "nan" or "1e999" leaves the
        // reading out even in such a format.
        if (kinds_[k] == FieldKind::NoNumber && layout_.keepsReadingWithoutValue) {
            notes_.values.add(why, line_, text);
            continue;
        }
        notes_.withoutValue.add(why, line_, text);
        // Returns at the first bad value, so a reading left out is named once, however many of its
        // values fail.
        return RowVerdict::LeftOut;
    }
    // The reading stands: an IP value, an error or a weight that is no number leaves it without
    // that, named.
    for (std::size_t k = 0; k < n; ++k) {
        const RowField& f = layout_.fields[k];
        if (kinds_[k] == FieldKind::Number || kinds_[k] == FieldKind::Mark) continue;
        // The fields read by no one, and those checked above, are not named here.
        if (f.role != FieldRole::IpValue && f.role != FieldRole::Error && f.role != FieldRole::Weight &&
            f.role != FieldRole::Line)
            continue;
        const std::string_view text = TrimBlanks(fields_[k]);
        const std::string why = f.name + (text.empty() ? " is empty" : " is not a number");
        if (f.role == FieldRole::IpValue)
            notes_.ipValues.add(why, line_, text);
        else if (f.role == FieldRole::Error || f.role == FieldRole::Weight)
            notes_.weights.add(why, line_, text);
        else if (f.role == FieldRole::Line)
            notes_.values.add(why, line_, text);
    }
    return RowVerdict::Read;
}

double DataRowReader::keptIp(std::size_t k, double percent) {
    // A field the row does not hold, a mark and a field without a finite number all give none
    // here, without a further note.
    if (k >= kinds_.size() || kinds_[k] != FieldKind::Number) return NoValue;
    return keptIpValue(notes_.ipValues, layout_.fields[k].name, percent, fields_[k], line_);
}

std::string_view DataRowReader::refusalAfterLine() const {
    // The view points into `refusal_` and holds until the next refusal replaces it. The smaller
    // length keeps `substr` from throwing on a text shorter than the prefix.
    return std::string_view(refusal_).substr(std::min(refusalLineLength_, refusal_.size()));
}

} // namespace qv
