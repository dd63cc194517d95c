/*
 * Converts a text table of resistivity and IP readings, found by its line of column names, into
 * the column-header text data format. Lines above the heading supply the channel times and the
 * array type. `assignColumns` maps the heading's words to column indexes, and the resulting
 * `Columns` drives both the written heading and the `RowLayout` by which `DataRowReader` judges
 * the rows. Rows are appended to `ConvertedText` one by one, so their numbers have to follow the
 * order of the heading words. Whether resistances keep their signs is settled after the last row,
 * by editing the text already written.
 */
#include "import/geosoft_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

// Slots for IP windows; a window whose slot would be 30 or more is named in a note and left out.
constexpr int WindowTableSize = 30;
constexpr std::size_t MinDataWords = 9;
/// A first current above this is in milliamperes; otherwise currents are in amperes.
constexpr double MilliampereCurrent = 30.0;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

// The order carries meaning: each axis lists C1, C2, P1, P2, so `k % 4` is the electrode and `k /
// 4` the axis. P1y is 6: electrode 2 (P1), axis 1 (y). A new entry in between would break this
// arithmetic in `ImportGeosoft`.
enum Coordinate { C1x, C2x, P1x, P2x, C1y, C2y, P1y, P2y, C1z, C2z, P1z, P2z, CoordinateCount };

// Column indexes counted from 0 in the split heading, -1 where the file has no such column.
// `windows` is indexed by slot, not by the number in the window's name.
struct Columns {
    std::array<int, CoordinateCount> coordinate;
    int line = -1, apparent = -1, potential = -1, current = -1, chargeability = -1;
    int potentialError = -1, chargeabilityError = -1;
    std::array<int, WindowTableSize> windows;

    Columns() {
        coordinate.fill(-1);
        windows.fill(-1);
    }
};

/// Splits a line at tabs (empty fields kept); a line with fewer than three fields is split at
/// blanks and tabs instead.
void splitLine(std::string_view line, arofstrM& out) {
    // Empty fields have to stay, or a blank cell would shift the later cells of its row under the
    // wrong names.
    SplitKeepingEmpty(line, '\t', out);
    if (out.size() < 3) SplitWords(line, 0, out);
    for (std::string& w : out) w = std::string(TrimBlanks(w));
}

/// The same as views into `line`.
void splitLine(std::string_view line, std::vector<std::string_view>& out) {
    // Nothing is copied or trimmed here: the views hold only while the text behind `line` does,
    // and fields split at tabs keep the blanks around them.
    SplitKeepingEmpty(line, '\t', out);
    if (out.size() < 3) SplitAtRuns(line, " \t", out);
}

// Matches whole lower-cased words, so the heading's letter case does not matter. Where two columns
// claim one role, the rule depends on the role: the error columns keep the first, while ARES,
// LINE, VP, the current and M take the last. Words that match nothing are ignored without a note.
Columns assignColumns(const arofstrM& words, std::vector<std::string>& notes) {
    Columns c;
    // Roles taken by the first of some words and always by another word.
    struct FirstRole {
        Coordinate role;
        std::array<const char*, 4> first; ///< null-padded
        const char* always;
    };
    static const FirstRole firstRoles[] = {
        {C1x, {"c1x", "c1", "tx1", "t1x"}, "txeast1"},   {C2x, {"c2x", "c2", "tx2", "t2x"}, "txeast2"},
        {P1x, {"p1x", "p1", "rx1", "r1x"}, "rxeast1"},   {P2x, {"p2x", "p2", "rx2", "r2x"}, "rxeast2"},
        {C1y, {"c1y", "ty1", "t1y"}, "txnorth1"},        {C2y, {"c2y", "ty2", "t2y"}, "txnorth2"},
        {P1y, {"p1y", "ry1", "r1y"}, "rxnorth1"},        {P2y, {"p2y", "ry2", "r2y"}, "rxnorth2"},
    };
    static const std::pair<Coordinate, const char*> elevations[] = {
        {C1z, "txelev1"}, {C2z, "txelev2"}, {P1z, "rxelev1"}, {P2z, "rxelev2"}};

    std::vector<std::pair<int, int>> windowWords; // (rounded number, column)
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
        const std::string w = lowerAscii(words[static_cast<std::size_t>(i)]);
        for (const FirstRole& r : firstRoles) {
            // The `always` word overwrites, whereas the others only fill an empty role. With "c1x"
            // and "txeast1" both present, "txeast1" therefore wins in either order; between "c1x"
            // and "tx1" the column further left wins.
            if (w == r.always) c.coordinate[r.role] = i;
            for (const char* f : r.first)
                if (f && w == f && c.coordinate[r.role] < 0) c.coordinate[r.role] = i;
        }
        for (const auto& [role, word] : elevations)
            if (w == word) c.coordinate[role] = i;
        if (w == "ares") c.apparent = i;
        if (w == "line") c.line = i;
        if (w == "vp") c.potential = i;
        if (w == "i" || w == "txamp") c.current = i;
        if (w == "m") c.chargeability = i;
        if (w == "errvp" && c.potentialError < 0) c.potentialError = i;
        if (w == "errm" && c.chargeabilityError < 0) c.chargeabilityError = i;

        const std::string number = NumberChars(w);
        // The letters must be exactly "ip", so "ip3" is a window and "ipx3" is not. The slot
        // cannot be given yet, because it depends on whether a window 0 turns up in a later
        // column.
        if (has(w, "ip") && LettersOnly(w) == "ip" && !isNoValue(TextToFloatChecked(number, true, 0.0, 0.0))) {
            const arofdoubleM n = ParseDoubles(number, 0);
            if (n.size() == 1 && n[0] >= 0.0 && n[0] < 100.0)
                windowWords.push_back({static_cast<int>(roundHalfEven(n[0])), i});
        }
    }
    // Windows counted from 1 fill the table from its first slot; a window 0 shifts them all by one.
    int lowest = 1;
    // Starting from 1 means that only a window 0 lowers the base. IP1 goes to slot 0 and, in a
    // file that begins at IP5, IP5 still goes to slot 4; with an IP0 present, IP0 takes slot 0 and
    // IP5 slot 5.
    for (const auto& [n, column] : windowWords) lowest = std::min(lowest, n);
    for (const auto& [n, column] : windowWords) {
        const int slot = n - lowest;
        if (slot < WindowTableSize) {
            // Two columns that round to the same number share a slot, and the later one replaces
            // the earlier.
            c.windows[static_cast<std::size_t>(slot)] = column;
            continue;
        }
        notes.push_back("The column \"" + words[static_cast<std::size_t>(column)] + "\" names IP window " +
                        std::to_string(n) + "; only " + std::to_string(WindowTableSize) +
                        " windows are read, so it is left out.");
    }
    return c;
}

} // namespace

ImportResult ImportGeosoft(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    // Both are gathered only from lines above the heading, since the scan stops there.
    bool poleDipole = false;
    arofdoubleM centres;
    std::size_t h = 0;
    for (; h < in.size(); ++h) {
        const std::string l = lowerAscii(in[h]);
        if ((has(l, "r1x") && has(l, "t1x")) || (has(l, "rx1") && has(l, "tx1")) || (has(l, "c1x") && has(l, "p1x")))
            break;
        if (has(l, "array") && has(l, "pldp")) poleDipole = true;
        const std::size_t t = l.find("t=");
        if (t != std::string::npos) {
            // The delay and the window widths in milliseconds, separated by anything.
            const arofdoubleM n = ParseDoubles(DigitsAndPoints(std::string_view(l).substr(t)), 0);
            // Each line with "t=" replaces what an earlier one gave, even when it has too few
            // numbers itself. In "T=80,80,160" the 80 is the delay and 80 and 160 are the widths
            // of two windows; a delay alone gives no centres.
            centres.clear();
            if (n.size() >= 2) {
                centres = WindowCentres(n[0], arofdoubleM(n.begin() + 1, n.end()));
                for (double& c : centres) c /= 1000.0;
            }
        }
    }
    if (h >= in.size()) return refuseImport(fileName, "it has no line of column names (such as C1X ... P1X)");
    if (h + 1 >= in.size()) return refuseImport(fileName, "it has no data lines after its column names");

    arofstrM words;
    splitLine(in[h], words);
    const Columns c = assignColumns(words, r.notes);
    const auto& xs = c.coordinate;
    // One current and one potential electrode with an x column are enough, so pole arrays are
    // accepted.
    if ((xs[C1x] < 0 && xs[C2x] < 0) || (xs[P1x] < 0 && xs[P2x] < 0))
        return refuseImport(fileName, "it has no C1 or C2 and no P1 or P2 position column");
    const bool writeRes = c.potential >= 0 && c.current >= 0;
    // The quantities as the notes name them, by the file's own column names.
    auto quantity = [&](const char* what, int column) {
        return column < 0 ? std::string() : std::string(what) + " \"" + words[static_cast<std::size_t>(column)] + "\"";
    };
    const std::string currentName = quantity("the current", c.current);
    const std::string potentialName = quantity("the potential", c.potential);
    const std::string apparentName = quantity("the apparent resistivity", c.apparent);
    const std::string chargeabilityName = quantity("the chargeability", c.chargeability);
    std::vector<std::string> windowNames; ///< by slot
    for (int w : c.windows) windowNames.push_back(quantity("the IP window", w));
    if (!writeRes && c.apparent < 0)
        return refuseImport(fileName, "it has neither an apparent resistivity (ARES) nor a potential (VP) and a "
                                      "current (I) column");
    for (double t : centres)
        if (!std::isfinite(t)) centres.clear();

    ConvertedText out;
    if (!centres.empty()) {
        out.raw(JoinDoubles(centres, "time_#chann ", 1, 1));
        out.endLine();
    }
    // A y or z column is written only with the x column of its electrode.
    std::array<bool, CoordinateCount> written{};
    for (int k = 0; k < CoordinateCount; ++k) written[k] = xs[k] >= 0 && xs[k % 4] >= 0;
    // The weight is derived from the potential and its error, so it is written only beside a
    // resistance made from that potential.
    const bool weight = writeRes && c.potentialError >= 0;
    // The heading begins here, and the row loop below repeats its sequence: line, coordinates,
    // resistance or apparent resistivity, weight, IP weight, chargeability, windows. A column
    // added to one needs adding to the other at the same place and under the same condition.
    out.word("prof");
    const char* keywords[CoordinateCount] = {"c1x", "c2", "p1x", "p2x", "c1y", "c2y",
                                             "p1y", "p2y", "c1z", "c2z", "p1z", "p2z"};
    // Only the heading word changes; the rows still carry C2's x in this column.
    if (poleDipole && xs[C1x] >= 0) keywords[C2x] = "*c2x";
    for (int k = 0; k < CoordinateCount; ++k)
        if (written[k]) out.word(keywords[k]);
    // Whether the resistances keep their signs is asked once the rows have counted the negative
    // ones: the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.word(writeRes ? "res" : "ro_a");
    if (weight) out.word("weight");
    if (c.chargeabilityError >= 0) out.word("weightip");
    if (c.chargeability >= 0) out.word("eta_a");
    // Windows are numbered by slot, counted from 1, so in a file with an IP0 column that window
    // becomes "ipi1". Unused slots leave gaps in the numbering.
    for (int s = 0; s < WindowTableSize; ++s)
        if (c.windows[static_cast<std::size_t>(s)] >= 0) out.word("ipi" + std::to_string(s + 1));
    out.endLine();

    // A data row holds a field for every name of the heading (a tab closing the heading names
    // none), and at least 9. A coordinate of a whole number of nines is the instruments' mark of a
    // missing one, or of an electrode at infinity.
    std::size_t named = words.size();
    while (named > 0 && words[named - 1].empty()) --named;
    const std::size_t rowFields = std::max(MinDataWords, named);
    RowLayout layout;
    layout.fields.resize(rowFields);
    layout.required = rowFields;
    if (named < MinDataWords) layout.fieldsOf = "a data line";
    // Two tabs make three fields, the least at which `splitLine` keeps its split at tabs, so the
    // layout names the separators by which the heading was split.
    const bool tabs = std::count(in[h].begin(), in[h].end(), '\t') >= 2;
    layout.separators = tabs ? RowSeparators{"\t", false} : RowSeparators{" \t", true};
    // An absent column (-1) is passed over, so callers need not test for it. A column with a role
    // has a non-empty name, so its index is below `named` and inside `layout.fields`.
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
    };
    for (int k = 0; k < CoordinateCount; ++k)
        if (written[k])
            role(xs[k], FieldRole::Coordinate, AxisNames[static_cast<std::size_t>(k / 4)],
                 std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(k % 4)]);
    if (writeRes) {
        role(c.potential, FieldRole::Voltage, potentialName);
        role(c.current, FieldRole::Current, currentName);
    } else {
        role(c.apparent, FieldRole::Reading, apparentName);
    }
    if (weight) role(c.potentialError, FieldRole::Error, quantity("the potential error", c.potentialError));
    role(c.chargeabilityError, FieldRole::Error, quantity("the chargeability error", c.chargeabilityError));
    role(c.chargeability, FieldRole::IpValue, chargeabilityName);
    for (std::size_t slot = 0; slot < c.windows.size(); ++slot) role(c.windows[slot], FieldRole::IpValue, windowNames[slot]);
    DataRowReader reader(std::move(layout));
    // The line column gets no role in the layout: its cells may hold letters, as in "L100", and
    // are taken as text further down.
    const std::string lineName = quantity("the line", c.line);

    std::vector<std::string_view> cells;
    // Counts the candidate rows by the same split and width as the row loop, before the user is
    // asked anything.
    if (auto refused = refuseTooManyRows(fileName, in, h + 1, [&](std::string_view line) {
            splitLine(line, cells);
            return cells.size() >= rowFields;
        }))
        return *refused;
    // Asked once for the whole file, and only when there are at least two window centres;
    // otherwise the windows are taken as ratios. A yes turns 25 mV/V into 2.5 %, a no turns a
    // ratio of 0.025 into 2.5 %. The M column does not depend on the answer.
    const bool chargeabilityUnits = centres.size() >= 2 && ui.askYesNo(GeosoftChargeabilityQuestion);
    out.reserveRows(in.filledLines(), 16 + WindowTableSize / 4);

    double currentFactor = 0.0; // decided at the first row that gives a resistance
    // Offsets into the output, valid because text is only appended while rows are read. The later
    // insertion of "s" into the heading would shift them, but that happens only in the branch that
    // does not use them.
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    std::string lineNumber; ///< the digits of a line's name ("L100": 100)
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        splitLine(in[k], cells);
        // A short last line that is still open counts as a file cut off in the middle of a row,
        // and refuses the whole import instead of being passed over.
        if (k + 1 == in.size() && in.lastLineOpen() && !TrimBlanks(in[k]).empty() && cells.size() < rowFields)
            return refuseCutRow(fileName);
        // Lines are counted from 1 in the messages, hence `k + 1`. Only lines that are no row and
        // not blank add to `skippedLines` here.
        switch (reader.read(cells, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        // A y or z whose electrode has no x column yields `NoValue`, as does a nines mark such as
        // 99999, so the numbers written and the electrodes given to `signs` agree.
        auto coordinate = [&](int e) {
            const double v = written[e] ? value(xs[e]) : NoValue;
            return isNinesMark(v) ? NoValue : v;
        };
        // At least one potential electrode needs a position. Missing current electrodes do not
        // drop the row.
        if (isNoValue(coordinate(P1x)) && isNoValue(coordinate(P2x))) {
            ++r.skippedLines;
            continue;
        }
        auto field = [&](int column) { return reader.text(static_cast<std::size_t>(column)); };
        LeftOutReadings& leftOut = reader.notes().withoutValue;
        if (writeRes ? leaveOutWithoutQuotient(leftOut, {potentialName, value(c.potential), field(c.potential)},
                                               {currentName, value(c.current), field(c.current)}, k + 1)
                     : leaveOutWithoutValue(leftOut, apparentName, value(c.apparent), field(c.apparent), k + 1))
            continue;
        // Output for the row starts here. Each test that can drop a row stands above, because a
        // `continue` after the first number would leave half a record in the text.
        if (c.line >= 0) {
            // The line's name less its letters.
            const std::string_view name = TrimBlanks(field(c.line));
            lineNumber.clear();
            for (char ch : name)
                if ((ch >= '0' && ch <= '9') || ch == ',' || ch == '-' || ch == '.') lineNumber += ch;
            const double n = readNumber(lineNumber);
            // A line name without a number does not cost the reading: it is noted, and the row is
            // written with `NoValue` as its line.
            if (isNoValue(n)) reader.notes().values.add(lineName + (name.empty() ? " is empty" : " is not a number"), k + 1, name);
            out.number(n);
        } else {
            out.word("1");
        }
        for (int e = 0; e < CoordinateCount; ++e)
            if (written[e]) out.number(coordinate(e));
        ReadingElectrodes electrodes;
        for (int e = 0; e < 4; ++e) electrodes[e] = readingElectrode(coordinate(e), coordinate(e + 4), coordinate(e + 8));
        const double potential = value(c.potential);
        if (writeRes) {
            const double current = value(c.current);
            // The first resistance row settles the unit for the whole file, so that small currents
            // in later rows are not read as amperes. With potentials in millivolts, 500 at a
            // current of 2000 (mA) gives 500 / 2000 / 1 = 0.25 ohm, and 500 at 2 (A) gives 500 / 2
            // / 1000 = 0.25 ohm.
            if (currentFactor == 0.0) currentFactor = current > MilliampereCurrent ? 1.0 : 1000.0;
            const double resistance = potential / current / currentFactor;
            signs.add(electrodes, resistance);
            // Taken before the number is written, so the offset is that of its sign character.
            if (resistance < 0.0) negative.push_back(out.str().size());
            out.number(resistance);
        } else {
            out.number(value(c.apparent));
        }
        if (weight) out.number(DatumWeightFromError(0, 0, potential, value(c.potentialError)));
        // The reference value is a fixed 100, where the potential's weight uses the row's own
        // potential, so this weight does not vary with the measured chargeability.
        if (c.chargeabilityError >= 0) out.number(DatumWeightFromError(1, 0, 100.0, value(c.chargeabilityError)));
        if (c.chargeability >= 0) {
            // M is read as mV/V and written in per cent: 25 becomes 2.5. A missing value is passed
            // on unscaled.
            const double m = value(c.chargeability);
            out.number(reader.keptIp(static_cast<std::size_t>(c.chargeability), isNoValue(m) ? m : m / 10.0));
        }
        // Runs in slot order, as the "ipi" words of the heading do, so each value lands under its
        // own window.
        for (const int w : c.windows) {
            if (w < 0) continue;
            const double v = value(w);
            // Chargeabilities in mV/V become per cent, as does a ratio of potentials.
            out.number(reader.keptIp(static_cast<std::size_t>(w), isNoValue(v) ? v : chargeabilityUnits ? v / 10.0 : v * 100.0));
        }
        out.endRecord();
    }
    // The refusal is made from the reader's notes, so it can draw on what was recorded about the
    // rows left out.
    if (out.records() < MinImportRecords) return reader.notes().refuseTooFewRecords(fileName);
    reader.notes().addTo(r);
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, r))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
