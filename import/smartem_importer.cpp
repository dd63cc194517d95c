/*
 * Joins the measurement files of one survey into a single text table with one heading. All files
 * are split into lines, and counted if there are many, before any is converted. Each file then has
 * its first lines searched for times, array and column names, and its rows are checked by a reader
 * built from those columns and appended to the output. The first file alone fixes the channel
 * columns, their times and the heading, so the files must be taken in list order. The sign
 * question comes last and is settled by patching the finished text.
 */
#include "import/smartem_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

constexpr int ChannelTableSize = 50;
/// The header lies within this many first lines of a file.
constexpr std::size_t HeaderLines = 20;
/// Data rows have at least this many words and stand after this many lines.
constexpr std::size_t MinDataWords = 12;
// Counted from 1: the loops start at index FirstDataLine - 1 = 5, so the first five lines are
// never read as data.
constexpr std::size_t FirstDataLine = 6;

// Case counts here, so callers pass text already put through lowerAscii.
bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// A window time line ("TimesStart", "timesend"), told without a copy of the line.
bool namesTimes(std::string_view line) {
    constexpr std::string_view times = "times";
    // The sum stands on the left because line.size() - times.size() would wrap around for a line
    // of fewer than five characters.
    for (std::size_t k = 0; k + times.size() <= line.size(); ++k) {
        std::size_t n = 0;
        while (n < times.size() && std::tolower(static_cast<unsigned char>(line[k + n])) == times[n]) ++n;
        if (n == times.size()) return true;
    }
    return false;
}

/// `word` in `text` as a word of its own: "dipole_dipole" does not name a pole-dipole array.
bool hasWord(std::string_view text, std::string_view word) {
    // A hit inside a longer word does not end the search. In "dipole_dipole" the word
    // "pole_dipole" is found at 2, is rejected for the "i" before it, and the search goes on from
    // 3.
    for (std::size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
        const std::size_t end = p + word.size();
        // Digits and "_" count as part of a word, so "pole_dipole_2" does not match either. The
        // cast is needed because isalnum is undefined for negative char values.
        const auto letter = [&](std::size_t k) { return std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_'; };
        if ((p == 0 || !letter(p - 1)) && (end == text.size() || !letter(end))) return true;
    }
    return false;
}

// Each value is the number of electrodes that can have a position: PolePole keeps C1 and P1,
// PoleDipole adds P2, FourElectrode adds C2.
enum ArrayKind { PolePole = 2, PoleDipole = 3, FourElectrode = 4 };

/// Columns of one file: x, y, z of C1, C2, P1, P2 (index 3 e + axis), and the rest.
struct Columns {
    // Electrode e runs from 0 to 3 in the order C1, C2, P1, P2, so the x of P1 is at 3 * 2 + 0 =
    // 6.
    std::array<int, 12> coordinate;
    int line = -1, potential = -1, current = -1, chargeability = -1;

    // Column 0 is a valid column, so "not found" has to be -1 and the array cannot be left at
    // zeros.
    Columns() { coordinate.fill(-1); }
};

/// The numbers of a "TimesStart = 10, 30, 70 ms" line.
arofdoubleM timeList(std::string_view line) {
    std::string prepared(line);
    for (char& ch : prepared)
        if (ch == '=' || ch == ',') ch = ' ';
    arofdoubleM n = ParseDoubles(prepared, 0);
    // One value that is not finite empties the whole list. The caller then finds no times and
    // writes no channel columns.
    for (double v : n)
        if (!std::isfinite(v)) return {};
    return n;
}

// Finds the column of each role by its name, the leftmost match winning. `channels` is null for
// every file but the first, which keeps the first file's channel columns in force for the later
// ones.
void assignColumns(const arofstrM& words, Columns& c, WindowTable* channels, std::vector<std::string>& notes) {
    static const char* const names[12][2] = {{"c1e", "c1x"}, {"c1n", "c1y"}, {"c1z", "c1z"}, {"c2e", "c2x"},
                                             {"c2n", "c2y"}, {"c2z", "c2z"}, {"p1e", "p1x"}, {"p1n", "p1y"},
                                             {"p1z", "p1z"}, {"p2e", "p2x"}, {"p2n", "p2y"}, {"p2z", "p2z"}};
    auto first = [](int& role, int i) {
        if (role < 0) role = i;
    };
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
        const std::string& w = words[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        // Positions match by substring, so a name with a unit such as "c1x(m)" is found. The roles
        // below need the exact word, as a single "m" occurs in many names.
        for (int r = 0; r < 12; ++r)
            if (has(w, names[r][0]) || has(w, names[r][1])) first(c.coordinate[static_cast<std::size_t>(r)], i);
        if (w == "line") first(c.line, i);
        if (w == "vp") first(c.potential, i);
        if (w == "curr" || w == "current") first(c.current, i);
        if (w == "m") first(c.chargeability, i);
        if (channels && has(w, "ch") && LettersOnly(w) == "ch") {
            // Channel numbers start at 1 and table slots at 0: "ch3" is looked up in slot 2. A
            // number beyond the table still goes to place(), which is given the notes.
            const int n = WindowNumberFromText(NumberChars(w));
            // The first column of a channel keeps it.
            if (n >= 1 && (n > channels->size() || channels->column(n - 1) < 0)) channels->place(n, i, w, notes);
        }
    }
}

} // namespace

// One refused file ends the conversion of all of them; no partial table is returned.
ImportResult ImportSmartem(const std::vector<ImportFile>& files, ImporterUi& ui) {
    ImportResult r;
    if (files.empty()) return refuseImport("Smartem24 files", "no file was chosen");
    ConvertedText out;
    WindowTable channels(ChannelTableSize);
    std::vector<int> written; ///< channel columns written, in rising channel number
    bool useChargeability = false;
    arofstrM words;
    // Whether the resistances keep their signs is asked once the rows of every file have counted
    // the negative ones: the keyword's place is kept to make it "sres".
    std::size_t resKeyword = 0;
    // These offsets hold only while text is appended. Inserting the "s" into the heading would
    // shift them, so blanking the signs and inserting are alternatives, never both.
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    std::vector<std::string> leftOutNotes; ///< per file, of the readings left out
    std::vector<std::string> windowNames;  ///< as the notes name the channel columns written
    // The readings of every file are counted before the first question is put and the first row made.
    std::vector<ImportLines> lines(files.size());
    std::size_t filled = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (!splitImportLines(files[f].bytes, files[f].name, lines[f], r.error)) return r;
        filled += lines[f].filledLines();
    }
    // Filled lines are at least as many as rows, so the slower count of words is made only when
    // their sum exceeds the bound.
    for (std::size_t f = 0, before = 0; f < files.size() && filled > surveyReadingBound(); ++f) {
        const std::size_t rows = countRows(lines[f], FirstDataLine - 1, [&](std::string_view line) {
            // A time line may list twelve or more words and would otherwise count as a row.
            if (namesTimes(line)) return false;
            RowWords(line, words);
            return words.size() >= MinDataWords;
        });
        if (const std::string why = tooManyReadingsReason(rows, before); !why.empty())
            return refuseImport(files[f].name, why);
        before += rows;
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        const ImportFile& file = files[f];
        const ImportLines& in = lines[f];

        // Stays in force when no configuration line names another array.
        ArrayKind kind = FourElectrode;
        Columns c;
        arofdoubleM starts, ends;
        bool header = false;
        for (std::size_t k = 0; k < std::min(HeaderLines, in.size()); ++k) {
            const std::string l = lowerAscii(in[k]);
            if (f == 0 && has(l, "timesstart")) {
                starts = timeList(l);
                if (has(l, "ms"))
                    for (double& t : starts) t /= 1000.0;
            }
            if (has(l, "timesend")) {
                ends = timeList(l);
                for (double& t : ends) t /= 1000.0;
            }
            if (has(l, "config") && hasWord(l, "pole_dipole")) kind = PoleDipole;
            if (has(l, "config") && hasWord(l, "pole_pole")) kind = PolePole;
            // A current and a potential name must stand on the same line, so a remark that
            // mentions only one of them is not taken for the heading.
            if ((has(l, "c1e") || has(l, "c1x")) && (has(l, "p1e") || has(l, "p1x"))) {
                header = true;
                SplitWords(l, 0, words);
                assignColumns(words, c, f == 0 ? &channels : nullptr, r.notes);
            }
        }
        // Past this test `words` holds this file's heading. The window names and the field count
        // below read it, so nothing may refill it before them.
        if (!header) return refuseImport(file.name, "it has no line of column names (with C1E and P1E) in its first 20 lines");

        if (f == 0) {
            const bool sameLength = !starts.empty() && starts.size() == ends.size();
            // Clearing both lists is how Yes takes effect: without times no channel is written,
            // and the chargeability column is used instead.
            if (c.chargeability >= 0 && sameLength && ui.askYesNo(SmartemChargeabilityQuestion)) starts.clear(), ends.clear();
            // Each time is the middle of its window: 0.01 to 0.03 gives 0.02. The time at index n
            // belongs to channel n + 1.
            arofdoubleM times;
            if (!starts.empty() && starts.size() == ends.size())
                for (std::size_t k = 0; k < starts.size(); ++k) times.push_back((starts[k] + ends[k]) / 2.0);
            // One list of channel columns for the header and every row: those that have a time.
            for (int n = 0; n < static_cast<int>(times.size()) && n < channels.size(); ++n)
                if (channels.column(n) >= 0) written.push_back(n);
            for (int n : written) windowNames.push_back("the IP window \"" + words[static_cast<std::size_t>(channels.column(n))] + "\"");
            if (!written.empty()) {
                // All times are written, even for a channel without a column. With three times but
                // only ch1 and ch3, the heading has ipi1 and ipi3, and ipi3 still matches the
                // third time.
                out.raw("time_#chann ");
                for (double t : times) out.word(FloatToTextDigits(t, 1, 1));
                out.endLine();
            }
            useChargeability = written.empty() && c.chargeability >= 0;
            out.word("prof c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z");
            resKeyword = out.str().size();
            out.word("res");
            for (int n : written) out.word("ipi" + std::to_string(n + 1));
            if (useChargeability) out.word("eta_a");
            out.endLine();
            // The 14 are prof, the twelve coordinates and the resistance. The row count is an
            // estimate that takes all files to be as long as the first.
            out.reserveRows(in.filledLines() * files.size(), 14 + written.size());
        }

        // A data row holds a field for every name of the heading, and one for every column read.
        int lastColumn = std::max({c.line, c.potential, c.current, useChargeability ? c.chargeability : -1});
        for (int column : c.coordinate) lastColumn = std::max(lastColumn, column);
        // A later file is read at the first file's channel columns, so its rows must reach that
        // far whatever its own heading names.
        for (int n : written) lastColumn = std::max(lastColumn, channels.column(n));
        const auto named = static_cast<std::size_t>(
            std::count_if(words.begin(), words.end(), [](const std::string& w) { return !w.empty(); }));
        // With 18 names and the last column read at index 17, a row needs 18 fields. Without any
        // column, lastColumn + 1 is 0 and the other two decide.
        const std::size_t fields = std::max({MinDataWords, named, static_cast<std::size_t>(lastColumn + 1)});
        RowLayout layout;
        layout.fields.resize(fields);
        layout.required = fields;
        // Skips a missing column. Every other index fits, because `fields` is at least lastColumn
        // + 1.
        auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
            if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
        };
        role(c.line, FieldRole::Line, "the line number \"line\"");
        role(c.potential, FieldRole::Voltage, "the potential \"vp\"");
        role(c.current, FieldRole::Current, "the current");
        for (std::size_t w = 0; w < written.size(); ++w) role(channels.column(written[w]), FieldRole::IpValue, windowNames[w]);
        if (useChargeability) role(c.chargeability, FieldRole::IpValue, "the chargeability \"m\"");
        // The electrodes the array puts at infinity have no columns to read, nor has one without
        // an x.
        const bool p2 = kind != PolePole;
        // Only these electrodes get the Coordinate role, so what a "pole_dipole" file holds in its
        // C2 columns is not judged as a position.
        auto placed = [&](std::size_t e) {
            return !(e == 1 && kind != FourElectrode) && !(e == 3 && !p2) && c.coordinate[3 * e] >= 0;
        };
        for (std::size_t e = 0; e < 4; ++e)
            if (placed(e))
                for (std::size_t axis = 0; axis < 3; ++axis)
                    role(c.coordinate[3 * e + axis], FieldRole::Coordinate, AxisNames[axis],
                         std::string("electrode ") + ReadingElectrodeNames[e]);
        // The layout is moved away here, so every role must be set before this line.
        DataRowReader reader(std::move(layout));
        for (std::size_t k = FirstDataLine - 1; k < in.size(); ++k) {
            if (namesTimes(in[k])) continue;
            const RowVerdict verdict = reader.read(in[k], k + 1);
            // Must follow read(), whose field count it uses, and precede the switch, which would
            // treat a row cut off at the end of the file as an ordinary short one. An empty last
            // line has size 0 and passes.
            if (k + 1 == in.size() && in.lastLineOpen() && reader.size() > 0 && reader.size() < fields)
                return refuseCutRow(file.name);
            switch (verdict) {
            case RowVerdict::Refused: return refuseImport(file.name, reader.refusal());
            case RowVerdict::LeftOut: continue;
            case RowVerdict::NoRow:
                if (reader.size() >= fields) ++r.skippedLines; // the column names again, a remark
                continue;
            case RowVerdict::Read: break;
            }
            auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
            // Entries 6 and 9 are the x of P1 and P2. In a "pole_pole" file P1 alone decides.
            if (isNoValue(value(c.coordinate[6])) && (!p2 || isNoValue(value(c.coordinate[9])))) {
                ++r.skippedLines; // no potential electrode
                continue;
            }
            const double potential = value(c.potential), current = value(c.current);
            auto field = [&](int column) {
                return column >= 0 ? reader.text(static_cast<std::size_t>(column)) : std::string_view();
            };
            if (leaveOutWithoutQuotient(reader.notes().withoutValue, {"the potential \"vp\"", potential, field(c.potential)},
                                        {"the current", current, field(c.current)}, k + 1))
                continue;
            // Fields go straight into the output from here on, so any test that drops a row has to
            // stand above. Without a line column, the rows of the second file get 2.
            if (c.line >= 0)
                out.number(value(c.line));
            else
                out.word(std::to_string(f + 1));
            ReadingElectrodes electrodes;
            for (int e = 0; e < 4; ++e) {
                // Every branch writes exactly three fields, which keeps the later columns under
                // their names.
                if ((e == 1 && kind != FourElectrode) || (e == 3 && !p2)) {
                    out.raw("* * * ");
                    continue;
                }
                const int x = c.coordinate[static_cast<std::size_t>(3 * e)];
                if (x < 0) {
                    out.raw("* 0 0 ");
                    continue;
                }
                out.number(value(x));
                std::array<double, 2> yz{0.0, 0.0};
                for (int axis = 1; axis < 3; ++axis) {
                    const int column = c.coordinate[static_cast<std::size_t>(3 * e + axis)];
                    if (column < 0) {
                        out.word("0");
                    } else {
                        yz[static_cast<std::size_t>(axis - 1)] = value(column);
                        out.number(value(column));
                    }
                }
                electrodes[static_cast<std::size_t>(e)] = readingElectrode(value(x), yz[0], yz[1]);
            }
            // A potential of 50 and a current of 2 give 0.025. Zero or missing values must have
            // been left out before this division.
            const double resistance = potential / current / 1000.0;
            signs.add(electrodes, resistance);
            // The offset is taken before the number is written, so that it points at the sign.
            if (resistance < 0.0) negative.push_back(out.str().size());
            out.number(resistance);
            // mV/V to per cent.
            auto chargeability = [&](int column) {
                const double m = value(column);
                // A missing value is passed on undivided, since a tenth of the marker would look
                // like a number. 25 becomes 2.5.
                return reader.keptIp(static_cast<std::size_t>(column), isNoValue(m) ? m : m / 10.0);
            };
            for (int n : written) out.number(chargeability(channels.column(n)));
            if (useChargeability) out.number(chargeability(c.chargeability));
            out.endRecord();
        }
        const std::string of = files.size() > 1 ? std::filesystem::path(file.name).filename().string() : std::string();
        reader.notes().addTo(r, of);
        for (const LeftOutReadings* n : {&reader.notes().withoutValue, &reader.notes().shape})
            if (n->count() > 0) leftOutNotes.push_back(n->note(of));
    }
    std::string names = files.front().name;
    if (files.size() > 1) names += " and " + std::to_string(files.size() - 1) + " more";
    // Stands before the sign question, so nothing is asked about files that are refused anyway.
    if (out.records() < MinImportRecords) {
        // The readings left out are why the rows are few.
        ImportResult refused = refuseTooFewRecords(names);
        for (const std::string& note : leftOutNotes) refused.error += " " + note;
        return refused;
    }
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, r))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(r), out, names);
}

} // namespace qv
