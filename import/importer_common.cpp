/*
 * Gives the column-file importers their shared machinery: cutting bytes into lines, reading fields
 * as numbers, wording refusals and notes, and judging which readings can be kept. A file's bytes
 * first pass splitImportLines, whose ImportLines are then read by index or through a LineCursor.
 * Fields go through readFieldNumber, on which the coordinate and range checks rest, so they agree
 * on what a number is. Values that cannot be used are collected in LeftOutReadings by reason,
 * while ReadingSigns counts negative apparent resistivities for askAbsoluteValues. The rows kept
 * are written into a ConvertedText, which finishImport turns into the result or refuses when too
 * few records came out. The one state shared across calls is the memory override, which is atomic.
 */
#include "import/importer_common.h"

#include "common/no_value.h"
#include "core/geometric_factors.h"
#include "core/number_text.h"
#include "core/survey_state.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>

namespace qv {

namespace {

// A plain ASCII comparison: it depends on no locale and is defined for negative char values too,
// which std::isdigit is not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class Keep> std::string filtered(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (keep(c)) out.push_back(c);
    return out;
}

} // namespace

// Compares positions exactly, without tolerance. An electrode that is not present matches nothing,
// so two electrodes at infinity do not count as coincident.
bool hasCoincidentElectrodes(const ReadingElectrodes& e) {
    // Indexes are A 0, B 1, M 2, N 3; the six pairs are all that four electrodes can form.
    static constexpr std::array<std::array<int, 2>, 6> pairs{{{0, 2}, {0, 3}, {1, 2}, {1, 3}, {0, 1}, {2, 3}}};
    for (const auto& [p, q] : pairs)
        if (e[p].present && e[q].present && e[p].x == e[q].x && e[p].y == e[q].y && e[p].z == e[q].z) return true;
    return false;
}

// Sums the signed inverse distances of a half-space and returns the sign of the sum, or 0 when
// there is no usable factor. With A, M, N, B at x = 0, 1, 2, 3 on the surface the sum is 1 - 0.5 -
// 0.5 + 1 = 1, so the sign is 1. Swapping M and N gives -1.
int geometricFactorSign(const ReadingElectrodes& e) {
    // (A, M) +, (A, N) -, (B, M) -, (B, N) +
    static constexpr std::array<std::array<int, 3>, 4> pairs{{{0, 2, 1}, {0, 3, -1}, {1, 2, -1}, {1, 3, 1}}};
    auto distance = [](const ReadingElectrode& c, double cz, const ReadingElectrode& p) {
        return std::hypot(c.x - p.x, c.y - p.y, cz - p.z);
    };
    long double sum = 0.0L;
    for (const auto& [c, p, s] : pairs) {
        // A pair with an electrode at infinity adds nothing, which is how pole arrays come out of
        // the same sum.
        if (!e[c].present || !e[p].present) continue;
        const double r = distance(e[c], e[c].z, e[p]);
        if (r == 0.0 || !std::isfinite(r)) return 0;
        // Only a buried current electrode has an image, above the surface.
        const double image = e[c].z < 0.0 ? distance(e[c], -e[c].z, e[p]) : r;
        // Half the potential comes from the electrode and half from its image. At the surface both
        // distances are equal, and the two halves add up to 1 / r.
        sum += s * (0.5L / r + 0.5L / image);
    }
    // The program takes a factor of LargestGeometricFactor or more for none: its potentials cancel.
    if (!(std::fabs(static_cast<double>(sum)) > 2.0 * std::numbers::pi / LargestGeometricFactor)) return 0;
    return sum > 0.0L ? 1 : -1;
}

namespace {
double orZero(double v) { return isNoValue(v) || !std::isfinite(v) ? 0.0 : v; }
} // namespace

// Only x decides whether the electrode is present: without a finite x it stands at infinity. A
// missing y or z becomes 0, so a file without those columns still gives positions on the line.
ReadingElectrode readingElectrode(double x, double y, double z) {
    ReadingElectrode e;
    e.present = !isNoValue(x) && std::isfinite(x);
    e.x = e.present ? x : 0.0;
    e.y = orZero(y);
    e.z = orZero(z);
    return e;
}

// Returns false only for coincident electrodes; a row without a value returns true but is not
// counted.
bool ReadingSigns::add(const ReadingElectrodes& e, double resistance) {
    if (hasCoincidentElectrodes(e)) return false;
    // A row without a value is no reading whose sign could be asked about.
    if (isNoValue(resistance) || !std::isfinite(resistance)) return true;
    ++loaded_;
    // The apparent resistivity has the sign of the resistance times that of the geometric factor.
    // A resistance of -2 with a factor sign of -1 gives a positive one and is not counted, and a
    // factor sign of 0 never counts as negative.
    if (resistance != 0.0) negative_ += (resistance < 0.0 ? -1 : 1) * geometricFactorSign(e) < 0;
    return true;
}

// The sign of rho is counted directly, without the geometric factor that a resistance needs. Zero
// counts as loaded but not as negative.
void ReadingSigns::addApparentResistivity(const ReadingElectrodes& e, double rho) {
    if (hasCoincidentElectrodes(e) || isNoValue(rho) || !std::isfinite(rho)) return;
    ++loaded_;
    negative_ += rho < 0.0;
}

// Groups by the exact wording of the reason, in order of first appearance, so callers must word
// the same cause identically to have it counted together.
void LeftOutReadings::add(const std::string& why, std::size_t line, std::string_view text) {
    auto it = std::find_if(reasons_.begin(), reasons_.end(), [&](const Reason& r) { return r.why == why; });
    if (it == reasons_.end()) it = reasons_.insert(reasons_.end(), Reason{why, {}, 0});
    // Only the first NamedLines lines of a reason are kept as text, which bounds the note for a
    // long file; the counts below go on rising.
    if (it->lines.size() < NamedLines)
        it->lines.push_back(std::to_string(line) + (text.empty() ? "" : " (\"" + shownField(text) + "\")"));
    ++it->count;
    ++count_;
}

std::string LeftOutReadings::note(std::string_view of) const {
    if (count_ == 0) return {};
    const bool one = count_ == 1;
    std::string text = std::to_string(count_) + (one ? wording_.one : wording_.many) +
                       (of.empty() ? "" : " of " + std::string(of)) + (one ? wording_.is : wording_.are) + ": ";
    for (std::size_t k = 0; k < reasons_.size(); ++k) {
        const Reason& r = reasons_[k];
        text += (k == 0 ? "" : "; ") + r.why + (r.count == 1 ? " on line " : " on lines ");
        const std::size_t more = r.count - r.lines.size();
        for (std::size_t n = 0; n < r.lines.size(); ++n)
            text += (n == 0 ? "" : n + 1 == r.lines.size() && more == 0 ? " and " : ", ") + r.lines[n];
        if (more > 0) text += " and " + std::to_string(more) + " more";
    }
    return text + ".";
}

// The note is added for every kind of left-out item, but the result's count of left-out readings
// rises only when the wording says the items are readings.
void LeftOutReadings::addTo(ImportResult& result, std::string_view of) const {
    if (count_ == 0) return;
    result.notes.push_back(note(of));
    if (wording_.readings) result.leftOutReadings += count_;
}

// Returns the value to write for one IP window. A refused value costs the row only this window,
// not the whole reading, and is noted. A value that is merely missing becomes NoValue without a
// note, so that case is tested after the unreadable one.
double keptIpValue(LeftOutReadings& leftOut, std::string_view quantity, double value, std::string_view field,
                   std::size_t line) {
    if (coordinateNotANumber(field) || std::isnan(value)) {
        leftOut.add(std::string(quantity) + " is not a number", line, TrimBlanks(field));
        return NoValue;
    }
    if (isNoValue(value)) return NoValue;
    if (!(std::fabs(value) <= LargestChargeability)) {
        leftOut.add(std::string(quantity) + " is past any chargeability (100 %)", line);
        return NoValue;
    }
    return value;
}

// Its apparent resistivity, up to the largest geometric factor times it, stays below what a data
// file holds.
static_assert(LargestReading * LargestGeometricFactor <= 1e308);

// Returns an empty string when the value can serve as a reading. Infinity is reported as too large
// and NaN as not a number.
std::string noValueReason(std::string_view quantity, double value) {
    if (isNoValue(value) || std::isnan(value)) return std::string(quantity) + " is not a number";
    // A quotient of two fields may leave the range as well.
    if (std::string why = tooLargeReason(quantity, value); !why.empty()) return why;
    // A quotient of two readings may fall below the normal numbers, which the fit cannot tell from 0.
    if (value == 0.0 || std::fpclassify(value) == FP_SUBNORMAL) return std::string(quantity) + " is 0";
    return {};
}

std::string tooLargeReason(std::string_view quantity, double value) {
    // NaN fails this comparison and so gives no reason here; callers that must catch it test for
    // it themselves, as noValueReason does first.
    if (isNoValue(value) || !(std::fabs(value) > LargestReading)) return {};
    return std::string(quantity) + " is too large";
}

void leaveOutShortRow(LeftOutReadings& leftOut, std::size_t line) { leftOut.add("a field of its heading is missing", line); }

// The verb follows the negative count and the noun follows the total: 1 of 40 gives "1 of 40
// readings has", 2 of 40 gives "2 of 40 readings have".
std::string absoluteValuesQuestion(int negative, int total) {
    return std::to_string(negative) + " of " + std::to_string(total) + (total == 1 ? " reading" : " readings") +
           (negative == 1 ? " has" : " have") + " a negative apparent resistivity. Use absolute values? (No keeps the signs.)";
}

namespace {
std::string countedNegative(const ReadingSigns& signs, bool past) {
    const bool one = signs.negative() == 1;
    return std::to_string(signs.negative()) + " of the " + std::to_string(signs.loaded()) + " readings " +
           (past ? "had" : one ? "has" : "have") + " a negative apparent resistivity";
}
} // namespace

// Returns whether absolute values are to be used. Without negative readings it returns true, asks
// nothing and adds no note; otherwise the answer is recorded in the notes of the result.
bool askAbsoluteValues(ImporterUi& ui, const ReadingSigns& signs, ImportResult& result) {
    if (signs.negative() <= 0) return true;
    const bool absolute = ui.askYesNo(absoluteValuesQuestion(signs.negative(), signs.loaded()));
    result.notes.push_back(absolute ? countedNegative(signs, true) + "; the readings are imported as absolute values, as asked."
                                    : countedNegative(signs, false) + "; their signs are kept.");
    return absolute;
}

std::string signsKeptNote(const ReadingSigns& signs) {
    return signs.negative() > 0 ? countedNegative(signs, false) + "; their signs are kept." : std::string();
}

// Gives an empty reason when the value is neither unreadable nor too large. The field's text comes
// along only for the unreadable case, where the reader needs to see what stood there.
SpoiledValue spoiledValue(std::string_view quantity, std::string_view field, double value) {
    if (coordinateNotANumber(field)) return {std::string(quantity) + " is not a number", TrimBlanks(field)};
    return {tooLargeReason(quantity, value), {}};
}

// Returns true when the reading was left out and noted, so the caller must skip the row.
bool leaveOutWithoutValue(LeftOutReadings& leftOut, std::string_view quantity, double value, std::string_view field,
                          std::size_t line) {
    const std::string why = noValueReason(quantity, value);
    if (why.empty()) return false;
    const bool number = !isNoValue(value) && !std::isnan(value);
    // The field is quoted only when it gave no number; for a zero or an oversized value the reason
    // says enough.
    leftOut.add(why, line, number ? std::string_view() : TrimBlanks(field));
    return true;
}

// Checks the current first, so a row with both values unusable is noted once, under the current.
// Testing each value also keeps a zero divisor away from the quotient. The quotient needs its own
// test: 1e-307 over 100 is 1e-309, below the normal numbers, and is left out as 0.
bool leaveOutWithoutQuotient(LeftOutReadings& leftOut, const Measured& potential, const Measured& current,
                             std::size_t line) {
    if (leaveOutWithoutValue(leftOut, current.name, current.value, current.field, line) ||
        leaveOutWithoutValue(leftOut, potential.name, potential.value, potential.field, line))
        return true;
    // The quotient's name is made only for the rare reading it leaves out, not for every row.
    const double quotient = potential.value / current.value;
    // An empty quantity still gives a non-empty reason such as " is 0", so the test for emptiness
    // holds without a name.
    if (noValueReason({}, quotient).empty()) return false;
    return leaveOutWithoutValue(leftOut, std::string(potential.name) + " over " + std::string(current.name), quotient,
                                {}, line);
}

// Drops the directory and closes the sentence itself, so a reason is passed without a final point.
std::string importRefusal(std::string_view fileName, std::string_view reason) {
    const std::string name = std::filesystem::path(std::string(fileName)).filename().string();
    return "Cannot import " + name + ": " + std::string(reason) + ".";
}

ImportResult refuseImport(std::string_view fileName, std::string_view reason) {
    ImportResult r;
    r.error = importRefusal(fileName, reason);
    return r;
}

namespace {
/// What a MachineMemoryOverride says; NoMemoryOverride: none lives. Atomic, as a reading made ahead
/// of its open asks for the bound off the window's thread.
constexpr std::uint64_t NoMemoryOverride = std::numeric_limits<std::uint64_t>::max();
// One value for the whole process: an override set on one thread is seen by the others.
std::atomic<std::uint64_t> memoryOverride{NoMemoryOverride};
} // namespace

// An override wins over the system's answer. The result is 0 when the system cannot tell, as
// sysconf then returns -1.
std::uint64_t machineMemoryBytes() {
    if (const std::uint64_t set = memoryOverride.load(); set != NoMemoryOverride) return set;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both factors are widened before the product, which could leave the range of a 32-bit long.
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

// Sets the new value and fetches the old one in a single atomic step. The old one is remembered
// only if it was itself an override, which lets overrides nest.
MachineMemoryOverride::MachineMemoryOverride(std::uint64_t bytes) {
    if (const std::uint64_t was = memoryOverride.exchange(bytes); was != NoMemoryOverride) previous_ = was;
}

// Puts back the enclosing override, or none. Nested overrides must therefore end in the reverse
// order of their making; otherwise a value already given up comes back.
MachineMemoryOverride::~MachineMemoryOverride() { memoryOverride = previous_.value_or(NoMemoryOverride); }

std::size_t surveyReadingBound() { return SurveyReadingLimit(machineMemoryBytes()); }

// Returns an empty string when the survey fits; exactly the limit still fits. `before` counts the
// readings of files already taken into the same survey.
std::string tooManyReadingsReason(std::size_t readings, std::size_t before) {
    // Read once, so that the limit and the memory named in the message belong together.
    const std::uint64_t memory = machineMemoryBytes();
    const std::size_t limit = SurveyReadingLimit(memory);
    const std::size_t total = before + readings;
    if (total <= limit) return {};
    const std::string held = before == 0 ? "it holds " + std::to_string(total) + " readings"
                                         : "with the files before it the survey would hold " + std::to_string(total) +
                                               " readings";
    const std::string why =
        limit == MaxSurveyReadings
            ? "a survey holds at most " + std::to_string(limit) + ", the most an inversion can take"
            : "the memory of this computer (" + FloatToTextDigits(static_cast<double>(memory) / 1e9, 1, 0) +
                  " GB) holds a survey of at most " + std::to_string(limit);
    return held + ", and " + why;
}

// An empty optional means the import may go on.
std::optional<ImportResult> refuseTooManyReadings(std::string_view fileName, std::size_t readings) {
    const std::string why = tooManyReadingsReason(readings);
    if (why.empty()) return std::nullopt;
    return refuseImport(fileName, why);
}

ImportResult refuseTooFewRecords(std::string_view fileName) {
    return refuseImport(fileName, "it holds fewer than two usable data rows");
}

ImportResult refuseTooFewRecords(std::string_view fileName, const LeftOutReadings& leftOut) {
    ImportResult r = refuseTooFewRecords(fileName);
    // The refusal already ends with a point, so the note follows as a sentence of its own.
    if (leftOut.count() > 0) r.error += " " + leftOut.note();
    return r;
}

ImportResult refuseCutRow(std::string_view fileName) {
    return refuseImport(fileName, "its last line ends inside a data row (the file is cut)");
}

// On success the notes and counts gathered in `r` are kept and the text is taken out of `out`. A
// refusal is a fresh result, so what `r` held is dropped with it.
ImportResult finishImport(ImportResult r, ConvertedText& out, std::string_view fileName) {
    if (out.records() < MinImportRecords) return refuseTooFewRecords(fileName);
    r.records = out.records();
    r.text = out.take();
    return r;
}

namespace {
/// Where the line that starts at `start` ends (its line end, or the end of the text).
std::size_t lineEnd(std::string_view text, std::size_t start) {
    const char* p = text.data();
    std::size_t k = start;
    while (k < text.size() && p[k] != '\r' && p[k] != '\n') ++k;
    return k;
}

/// Where the line after the line end at `end` starts.
std::size_t afterLineEnd(std::string_view text, std::size_t end) {
    if (end >= text.size()) return text.size();
    // A "\r\n" pair is one line end: in "a\r\nb" the end at 1 leads to 3. A lone "\r" or "\n"
    // advances by one, so files with either end are split as well.
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}
} // namespace

// A line end closing the text starts no further line: "a\n" gives one line, while "a\n\nb" gives
// three, the middle one empty. Returns false and leaves `line` untouched at the end.
bool LineWalker::next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = lineEnd(text_, at_);
    line = text_.substr(at_, end - at_);
    at_ = afterLineEnd(text_, end);
    return true;
}

// Fills `out` with a view of `bytes`, not a copy, so the bytes must outlive it and the lines taken
// from it. An empty file succeeds with no lines; a file with NUL bytes leaves `out` empty and sets
// `error`.
bool splitImportLines(std::span<const std::uint8_t> bytes, std::string_view fileName, ImportLines& out,
                      std::string& error) {
    out = ImportLines();
    if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
        error = importRefusal(fileName, "it holds NUL bytes, so it is no text file");
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.text_ = text;
    bool filled = false;
    for (std::size_t k = 0; k < text.size();) {
        // Records the start of every Block-th line only, which keeps the index small; operator[]
        // walks from there to the line it wants.
        if (out.count_ % ImportLines::Block == 0) out.blockStarts_.push_back(k);
        // One pass over the bytes: counts the lines and whether each holds more than blanks.
        for (; k < text.size() && text[k] != '\r' && text[k] != '\n'; ++k) filled |= text[k] != ' ' && text[k] != '\t';
        ++out.count_;
        out.filled_ += filled;
        filled = false;
        // Overwritten for each line, so after the loop it tells whether the last line had a line
        // end.
        out.lastLineEnded_ = k < text.size();
        k = afterLineEnd(text, k);
    }
    return true;
}

// Finds line `k`, which must be below the line count, as nothing checks it here. Reading forwards
// continues from the line last read; going back or far ahead restarts at the head of the block.
// The cursor changes even though the method is const, so one object must not be read by two
// threads at once.
std::string_view ImportLines::operator[](std::size_t k) const {
    // The test for an earlier line comes before the subtraction, which would wrap round in
    // unsigned arithmetic.
    if (!cached_ || k < cachedLine_ || k - cachedLine_ > Block) {
        cachedLine_ = k / Block * Block;
        cachedNext_ = blockStarts_[k / Block];
        // The block start is stored as the next line's start because the loop below begins by
        // moving cachedNext_ into cachedStart_.
        cachedStart_ = cachedNext_;
    } else if (k == cachedLine_) {
        return text_.substr(cachedStart_, lineEnd(text_, cachedStart_) - cachedStart_);
    } else {
        // cachedNext_ is already the start of the following line, so the number has to catch up
        // before the loop.
        ++cachedLine_;
    }
    cached_ = true;
    for (;;) {
        cachedStart_ = cachedNext_;
        const std::size_t end = lineEnd(text_, cachedStart_);
        cachedNext_ = afterLineEnd(text_, end);
        if (cachedLine_ == k) return text_.substr(cachedStart_, end - cachedStart_);
        ++cachedLine_;
    }
}

// Blank lines are consumed on the way, and the line is returned with its own leading and trailing
// blanks.
std::optional<std::string_view> LineCursor::nextNonBlankLine() {
    while (!atEnd()) {
        const std::string_view line = in_[pos_++];
        if (!TrimBlanks(line).empty()) return line;
    }
    return std::nullopt;
}

// Takes the first word and drops the rest of its line: the next call starts on a later line.
std::optional<std::string_view> LineCursor::nextWord() {
    const std::optional<std::string_view> line = nextNonBlankLine();
    if (!line) return std::nullopt;
    std::string_view word = TrimBlanks(*line);
    const std::size_t end = word.find_first_of(" \t");
    return end == std::string_view::npos ? word : word.substr(0, end);
}

std::optional<double> LineCursor::nextNumber() {
    const auto word = nextWord();
    if (!word) return std::nullopt;
    return TextToFloatChecked(*word, true, 0.0, 0.0);
}

// Reads the leading digits and ignores what follows: "12.7" gives 12, "-3x" gives -3, and a word
// without leading digits gives 0. Only the end of the lines gives no value.
std::optional<int> LineCursor::nextInteger() {
    const auto word = nextWord();
    if (!word) return std::nullopt;
    std::string_view w = *word;
    bool negative = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) negative = w[0] == '-', w.remove_prefix(1);
    long long v = 0;
    for (char c : w) {
        if (!isDigit(c)) break;
        // Capping at every step keeps the product far inside long long however many digits follow.
        // A longer number ends at 2147483647, or at its negative.
        v = std::min<long long>(v * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return static_cast<int>(negative ? -v : v);
}

void ConvertedText::windowLines(std::string_view timeKeyword, const arofdoubleM& centres, const arofdoubleM& widths) {
    raw(timeKeyword);
    for (double t : centres) number(t);
    endLine();
    raw("#chan_width ");
    for (double w : widths) number(w);
    endLine();
}

// Writes one column in any case, a missing mark where there is no finite value, so the row keeps
// its column count. ImportGfInstruments stores the text length before this call and later blanks
// the first character to drop a minus, so nothing may be written ahead of the number.
void ConvertedText::number(double value) {
    if (isNoValue(value) || !std::isfinite(value)) {
        missing();
        return;
    }
    appendExponent23(out_, value);
    out_ += ' ';
}

void ConvertedText::word(std::string_view text) {
    out_ += text;
    out_ += ' ';
}

std::string StripBlanks(std::string_view text) {
    return filtered(text, [](char c) { return c != ' '; });
}

// Removes only blanks, square brackets and digits, so other signs stay: "ip1_[ms]" becomes
// "ip_ms".
std::string LettersOnly(std::string_view text) {
    return filtered(text, [](char c) { return c != ' ' && c != '[' && c != ']' && !isDigit(c); });
}

// Neither "e" nor "+" is kept, so a number with an exponent does not survive: "1e-3" becomes
// "1-3".
std::string NumberChars(std::string_view text) {
    return filtered(text, [](char c) { return isDigit(c) || c == ',' || c == '-' || c == '.'; });
}

// Joins digits from anywhere in the text: "ip12[mv/v]" gives "12", but "ip1_[0.5s]" gives "105".
std::string DigitsOnly(std::string_view text) {
    return filtered(text, [](char c) { return isDigit(c); });
}

std::string StripDigits(std::string_view text) {
    return filtered(text, [](char c) { return !isDigit(c); });
}

// Replaces instead of removing, so neighbouring numbers stay apart: "C1-2.5" becomes " 1 2.5". A
// minus sign is lost.
std::string DigitsAndPoints(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (!isDigit(c) && c != '.') c = ' ';
    return out;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Yields one field more than there are separators: "a,,b" gives "a", "" and "b", and an empty line
// gives one empty field. The fields are views into `line` and last only as long as its text.
void SplitKeepingEmpty(std::string_view line, char separator, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        if (end == std::string_view::npos) {
            out.push_back(line.substr(start));
            return;
        }
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

void SplitKeepingEmpty(std::string_view line, char separator, arofstrM& out) {
    std::vector<std::string_view> views;
    SplitKeepingEmpty(line, separator, views);
    out.assign(views.begin(), views.end());
}

void CommaFields(std::string_view line, arofstrM& out) { SplitKeepingEmpty(line, ',', out); }

// A run of separators counts as one and those at either end give no field, so a blank line yields
// none.
void SplitAtRuns(std::string_view line, std::string_view separators, std::vector<std::string_view>& out) {
    out.clear();
    // A table: a search of the separators for every character of a long file takes a good part of
    // its reading.
    std::array<bool, 256> parts{};
    // The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
    for (const char c : separators) parts[static_cast<unsigned char>(c)] = true;
    auto separator = [&](char c) { return parts[static_cast<unsigned char>(c)]; };
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && separator(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !separator(line[k])) ++k;
        if (k > start) out.push_back(line.substr(start, k - start));
    }
}

// A single comma makes the whole line comma-separated. Inner empty fields are kept to hold the
// later columns in place and trailing ones are dropped: "1, ,3,," gives "1", "" and "3".
void ListFields(std::string_view line, std::vector<std::string_view>& out) {
    if (line.find(',') != std::string_view::npos)
        SplitKeepingEmpty(line, ',', out);
    else
        SplitAtRuns(line, " \t", out);
    for (std::string_view& f : out) f = TrimBlanks(f);
    while (!out.empty() && out.back().empty()) out.pop_back();
}

NumberWord readFieldNumber(std::string_view field) {
    field = TrimBlanks(field);
    const NumberWord w = ReadNumberWord(field);
    // Returned with its `number` flag intact, by which coordinateNotANumber tells a spoiled number
    // from an ordinary word.
    if (!w.finite) return w;
    // The number syntax takes a lone point for 0; a field holds a number only with a digit.
    for (char c : field) {
        // Digits of the exponent do not count: one must stand in the mantissa.
        if (c == 'e' || c == 'E') break;
        if (isDigit(c)) return w;
    }
    return NumberWord{false, false, NoValue};
}

// Gives NoValue both for a word and for a number that is not finite; a caller that must tell them
// apart asks coordinateNotANumber.
double readNumber(std::string_view field) {
    const NumberWord w = readFieldNumber(field);
    return w.finite ? w.value : NoValue;
}

// Makes file text fit for a message: a tab becomes "\t", other control bytes become hex such as
// "\x1B", and text beyond `longest` is cut and its full length added.
std::string shownField(std::string_view text, std::size_t longest) {
    std::string out;
    const std::size_t shown = std::min(text.size(), longest);
    out.reserve(shown + 8);
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t k = 0; k < shown; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

// True only for a field that is spelled as a number yet has no finite value. An ordinary word
// gives false, as does a good number.
bool coordinateNotANumber(std::string_view field) {
    const NumberWord w = readFieldNumber(field);
    return w.number && !w.finite;
}

bool beyondDataFile(std::string_view field) {
    const NumberWord w = readFieldNumber(field);
    return w.finite && !exponent23Carries(w.value);
}

bool numberPastRange(std::string_view field) { return coordinateNotANumber(field) || beyondDataFile(field); }

// Meant for a field that has already failed a check: anything not too large is called no number.
// The comma at the front lets it follow a clause.
std::string pastRangeClause(std::string_view field) {
    if (!beyondDataFile(field)) return ", which is not a number";
    // The first character is the place of the sign, which the message does not need. The text is
    // made once, on the first use.
    static const std::string largest = floatToTextExponent23(std::numeric_limits<double>::max()).substr(1);
    return ", which is too large (a data file holds at most " + largest + ")";
}

namespace {
std::string givenField(std::size_t line, std::string_view what, std::string_view field, std::string_view text) {
    return "line " + std::to_string(line) + " gives " + std::string(what) + " the " + std::string(field) + " \"" +
           shownField(text) + "\"";
}

std::string notANumberField(std::size_t line, std::string_view what, std::string_view field, std::string_view text) {
    if (TrimBlanks(text).empty())
        return "line " + std::to_string(line) + " gives " + std::string(what) + " no " + std::string(field) +
               " (its field is empty)";
    return givenField(line, what, field, text) + pastRangeClause(text);
}
} // namespace

std::string notANumberCoordinate(std::size_t line, std::string_view electrode, std::string_view axis,
                                 std::string_view text) {
    return notANumberField(line, "electrode " + std::string(electrode), axis, text);
}

std::string notANumberIn(std::size_t line, std::string_view what, std::string_view field, std::string_view text) {
    return notANumberField(line, what, field, text);
}

// "data/line1.dat" gives "line1.trn": the directory is dropped, so this is a name for messages and
// no path to open.
std::string topographyFileName(std::string_view fileName) {
    return std::filesystem::path(std::string(fileName)).replace_extension(".trn").filename().string();
}

std::string notANumberTopography(std::size_t line, std::string_view axis, std::string_view text) {
    return notANumberField(line, "a topography point", axis, text);
}

ImportResult refuseTopographyPoints(std::string_view fileName, std::size_t points) {
    return refuseImport(fileName, "its topography file " + topographyFileName(fileName) + " holds " +
                                      std::to_string(points) + " points, and a topography takes at most " +
                                      std::to_string(MaxTopographyPoints));
}

ImportResult refuseTopographyFile(std::string_view fileName, std::string_view why) {
    return refuseImport(fileName, "in its topography file " + topographyFileName(fileName) + ", " + std::string(why));
}

std::string nonFiniteTopographyPoint(std::string_view text, std::size_t line, std::span<const char* const> names) {
    const std::optional<NonFiniteWord> w = nonFiniteWord(text, true);
    // Only as many numbers as there are names belong to the point; a bad word after them is
    // ignored.
    if (!w || w->place >= names.size()) return {};
    return notANumberTopography(line, names[w->place], w->text);
}

// True also for a number that is not finite, so a row with a spoiled coordinate is still
// recognised as data and can be refused by name instead of being skipped.
bool spellsNumber(std::string_view field) { return readFieldNumber(field).number; }

bool givesPosition(std::string_view field) {
    const NumberWord w = readFieldNumber(field);
    return w.finite && exponent23Carries(w.value);
}

namespace {
template <class Field> bool anyColumnSpellsNumber(std::span<const Field> fields, std::span<const int> columns) {
    return std::any_of(columns.begin(), columns.end(), [&](int c) {
        return c >= 0 && c < static_cast<int>(fields.size()) && spellsNumber(fields[static_cast<std::size_t>(c)]);
    });
}

// Returns the message for the first bad coordinate, taking electrode by electrode and x, y, z
// within each, or an empty string. A field equal to `mark` is accepted as it stands.
template <class Field>
std::string firstRefusedCoordinate(std::span<const Field> fields, const CoordinateColumns& columns, std::size_t line,
                                   std::string_view mark) {
    auto in = [&](int c) { return c >= 0 && c < static_cast<int>(fields.size()); };
    auto text = [&](int c) { return TrimBlanks(fields[static_cast<std::size_t>(c)]); };
    // A row with no number in any coordinate column is taken for text, not for a faulty reading,
    // and is not refused here.
    if (!anyColumnSpellsNumber(fields, std::span<const int>(columns))) return {};
    for (std::size_t e = 0; e < 4; ++e)
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The columns hold x of A, B, M, N, then their y, then their z: the y of M is at 4 * 1
            // + 2 = 6.
            const int c = columns[4 * axis + e];
            // One beyond a data file is refused here as well, where the user's line and text are
            // known: the converted file would carry a value the user did not write.
            if (!in(c) || givesPosition(text(c)) || (!mark.empty() && text(c) == mark)) continue;
            return notANumberCoordinate(line, ReadingElectrodeNames[e], AxisNames[axis], text(c));
        }
    return {};
}
} // namespace

bool spellsCoordinate(std::span<const std::string> fields, std::span<const int> columns) {
    return anyColumnSpellsNumber(fields, columns);
}

bool spellsCoordinate(std::span<const std::string_view> fields, std::span<const int> columns) {
    return anyColumnSpellsNumber(fields, columns);
}

std::string refusedCoordinate(std::span<const std::string> fields, const CoordinateColumns& columns, std::size_t line,
                              std::string_view mark) {
    return firstRefusedCoordinate(fields, columns, line, mark);
}

std::string refusedCoordinate(std::span<const std::string_view> fields, const CoordinateColumns& columns,
                              std::size_t line, std::string_view mark) {
    return firstRefusedCoordinate(fields, columns, line, mark);
}

// Finds the first word past the range and tells where it stands: `place` counts the numbers before
// it and `first` is the first of these. In "3 10.5 w" with w past the range, `place` is 2 and
// `first` is "3". Ordinary words are passed over and not counted.
std::optional<NonFiniteWord> nonFiniteWord(std::string_view line, bool commas) {
    NonFiniteWord found;
    auto separator = [&](char c) { return c == ' ' || c == '\t' || (commas && c == ','); };
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && separator(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !separator(line[k])) ++k;
        const std::string_view word = line.substr(start, k - start);
        if (word.empty()) break;
        if (numberPastRange(word)) {
            found.text = word;
            found.tooLarge = beyondDataFile(word);
            return found;
        }
        // Counted as the readers count a line's numbers.
        if (word == "." || isNoValue(readNumber(word))) continue;
        if (found.place++ == 0) found.first = word;
    }
    return std::nullopt;
}

void leaveOutPastRange(LeftOutReadings& leftOut, std::string_view quantity, const NonFiniteWord& w, std::size_t line) {
    if (w.tooLarge)
        leftOut.add(std::string(quantity) + " is too large", line);
    else
        leftOut.add(std::string(quantity) + " is not a number", line, w.text);
}

// Expects an electrode number followed by its x, y and z. Place 0 is therefore the electrode
// number itself, places 1 to 3 are the axes, and a bad word further on is ignored.
std::string nonFiniteElectrodeEntry(std::string_view text, std::size_t line, bool commas) {
    const std::optional<NonFiniteWord> w = nonFiniteWord(text, commas);
    if (!w || w->place > 3) return {};
    if (w->place == 0)
        return "line " + std::to_string(line) + " gives an electrode the number \"" + w->text + "\"" +
               pastRangeClause(w->text);
    return notANumberCoordinate(line, w->first, AxisNames[w->place - 1], w->text);
}

namespace {
template <class Field>
double numberAt(std::span<const Field> fields, int column) {
    // A column the heading lacks (-1) and a row too short to reach it both read as a missing
    // value.
    if (column < 0 || column >= static_cast<int>(fields.size())) return NoValue;
    const double v = readNumber(fields[static_cast<std::size_t>(column)]);
    return std::isfinite(v) ? v : NoValue;
}
} // namespace

double fieldNumber(std::span<const std::string> fields, int column) { return numberAt(fields, column); }
double fieldNumber(std::span<const std::string_view> fields, int column) { return numberAt(fields, column); }

// Drops every empty word at the end but at most one at the front. The end goes first, so a line of
// nothing but empty words is already empty when its front is looked at.
void RowWords(std::string_view line, arofstrM& out) {
    SplitWords(line, 0, out);
    while (!out.empty() && out.back().empty()) out.pop_back();
    if (!out.empty() && out.front().empty()) out.erase(out.begin());
}

// Recognises dummies made wholly of nines, of either sign, from 9999 up: -9999 and 99999 are
// marks, 999 is too short and 99989 fails at its 8.
bool isNinesMark(double v) {
    const double a = std::fabs(v);
    // The upper bound keeps the conversion to long long exact, and NaN fails the range test.
    if (isNoValue(v) || !(a >= 9999.0 && a < 1e15) || a != std::floor(a)) return false;
    for (auto n = static_cast<long long>(a); n > 0; n /= 10)
        if (n % 10 != 9) return false;
    return true;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. On false `out` is left as it was.
bool roundToInt(double value, int& out) {
    if (isNoValue(value) || !std::isfinite(value)) return false;
    const double r = roundHalfEven(value);
    // Tested before the cast, because converting a double outside the range of int is undefined.
    if (r < static_cast<double>(std::numeric_limits<int>::min()) ||
        r > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(r);
    return true;
}

// Needs exactly one number strictly between 0 and 100, else -1. The bounds apply before rounding,
// so 0.4 gives 0, which WindowTable::place turns away with a note.
int WindowNumberFromText(std::string_view numberText) {
    const arofdoubleM n = ParseDoubles(numberText, 0);
    if (n.size() != 1 || !(n[0] > 0.0 && n[0] < 100.0)) return -1;
    return static_cast<int>(roundHalfEven(n[0]));
}

// A second column for the same window replaces the first. A number outside the table leaves it
// unchanged and is told to the user.
void WindowTable::place(int n, int column, std::string_view word, std::vector<std::string>& notes) {
    if (n >= 1 && n <= size()) {
        columns_[static_cast<std::size_t>(n - 1)] = column;
        return;
    }
    notes.push_back("The column \"" + std::string(word) + "\" names IP window " + std::to_string(n) +
                    "; only windows 1 to " + std::to_string(size()) + " are read, so it is left out.");
}

// Takes the windows as following one another without gaps, in the unit of the widths. A start of
// 10 with widths 20 and 40 gives centres 20 and 50.
arofdoubleM WindowCentres(double start, const arofdoubleM& widths) {
    arofdoubleM times;
    times.reserve(widths.size());
    double t = start;
    for (double w : widths) {
        times.push_back(t + w / 2.0);
        t += w;
    }
    return times;
}

// Turns an error into a weight from 0 to 1, where a missing or zero error, or a missing reading,
// gives full weight. A reading of 200 with 5 per cent has an error of 10, so e is 20 and the
// weight is (1 - 0.1) / 2 + 0.5 = 0.95.
double DatumWeightFromPercent(bool absolute, double reading, double error) {
    if (error == 0.0 || isNoValue(error) || isNoValue(reading)) return 1.0;
    if (!absolute) error = std::fabs(reading * error / 100.0);
    // A per-cent error of a zero reading is no error at all (and 0 / 0 below).
    if (error == 0.0) return 1.0;
    const double v = std::fabs(reading);
    const double e = 2.0 * std::fabs(error);
    // Both formulas give 0.5 where the reading equals twice its error, so the weight has no jump
    // there. Below that it falls towards 0: a reading of 10 with an absolute error of 20 gives 10
    // / 40 / 2 = 0.125.
    if (v >= e) return (1.0 - e / v) / 2.0 + 0.5;
    return v / e / 2.0;
}

} // namespace qv
