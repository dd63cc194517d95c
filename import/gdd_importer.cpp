#include "import/gdd_importer.h"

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

constexpr int WindowTableSize = 30;
/// A data row has at least this many fields.
constexpr std::size_t MinDataFields = 9;
/// The receiver's mark of a window without a value.
constexpr double MissingWindow = -999.99;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// Fields split at tabs; a line of four fields or fewer is split at blanks and tabs instead.
void splitFields(std::string_view line, arofstrM& out) {
    SplitTabs(line, 0, out);
    if (out.size() <= 4) SplitWords(line, 0, out);
    for (std::string& w : out) w = std::string(TrimBlanks(w));
    while (!out.empty() && out.back().empty()) out.pop_back();
}

/// The same as views into `line`: a run of separators parts two fields, as the receiver aligns its
/// columns with them; blank fields at the end stand for none.
void splitFields(std::string_view line, std::vector<std::string_view>& out) {
    SplitAtRuns(line, "\t", out);
    if (out.size() <= 4) SplitAtRuns(line, " \t", out);
    while (!out.empty() && TrimBlanks(out.back()).empty()) out.pop_back();
}

/// Whether `text` holds `lower` (lower-case), in any case of its letters.
bool hasInAnyCase(std::string_view text, std::string_view lower) {
    return std::search(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           }) != text.end();
}

/// A line that repeats the header: the receiver writes its timing and column names again between
/// blocks of rows.
bool repeatsHeader(std::string_view line) {
    return hasInAnyCase(line, "timing") || hasInAnyCase(line, "window") ||
           (hasInAnyCase(line, "rx") && hasInAnyCase(line, "tx"));
}

enum Electrode { C1, C2, P1, P2, ElectrodeCount };

struct Columns {
    std::array<int, ElectrodeCount> electrode{-1, -1, -1, -1};
    int txLine = -1, rxLine = -1, potentialError = -1, chargeabilityError = -1, potential = -1, current = -1;
    WindowTable windows{WindowTableSize};
};

Columns assignColumns(const arofstrM& words, std::vector<std::string>& notes) {
    Columns c;
    auto first = [](int& role, int i) {
        if (role < 0) role = i;
    };
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
        const std::string w = lowerAscii(words[static_cast<std::size_t>(i)]);
        if (w == "c1" || w == "tx1") first(c.electrode[C1], i);
        if (w == "c2" || w == "tx2") first(c.electrode[C2], i);
        if (w == "p1" || w == "rx1") first(c.electrode[P1], i);
        if (w == "p2" || w == "rx2") first(c.electrode[P2], i);
        if (w == "linetx" || w == "linetx1") first(c.txLine, i);
        if (w == "linerx" || w == "linerx1") first(c.rxLine, i);
        if (w == "errvp") first(c.potentialError, i);
        if (w == "errm") first(c.chargeabilityError, i);
        if (w == "vp") c.potential = i;
        if (w == "i" || w == "in") c.current = i;
        const std::string letters = StripDigits(w);
        const std::string digits = DigitsOnly(w);
        const bool window = (has(w, "ip") && letters == "ip") ||
                            (has(w, "m") && letters == "m" && !isNoValue(TextToFloatChecked(digits, true, 0.0, 0.0)));
        if (window) {
            const int n = WindowNumberFromText(digits);
            if (n >= 0) c.windows.place(n, i, words[static_cast<std::size_t>(i)], notes);
        }
    }
    return c;
}

} // namespace

arofdoubleM GddChannelTimes(std::string_view line) {
    const std::size_t w = has(line, "window") ? 1 : 0;
    const std::size_t d = has(line, "delay") ? 1 : 0;
    // Millisecond timing is the receiver's own unit; a line that names no unit is read the same way.
    const double unit = 0.001;
    const arofdoubleM numbers = ParseDoubles(DigitsAndPoints(line), 0);
    if (numbers.size() <= w + d) return {};
    arofdoubleM widths(numbers.begin() + static_cast<std::ptrdiff_t>(w + d), numbers.end());
    for (double& v : widths) v *= unit;
    double start = 0.0;
    if (d == 1) {
        const arofdoubleM after = ParseDoubles(DigitsAndPoints(line.substr(line.find("delay") + 5)), 0);
        start = !after.empty() ? after[0] / 1000.0 : numbers[w + d - 1] * unit;
    }
    arofdoubleM times = WindowCentres(start, widths);
    for (double t : times)
        if (!std::isfinite(t)) return {};
    return times;
}

ImportResult ImportGdd(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    arofdoubleM times;
    std::size_t h = 0;
    for (; h < in.size(); ++h) {
        const std::string l = lowerAscii(in[h]);
        if (has(l, "timing")) times = GddChannelTimes(l);
        if ((has(l, "rx1") && has(l, "tx1")) || (has(l, "p1") && has(l, "c1"))) break;
    }
    if (h + 1 >= in.size())
        return refuseImport(fileName, "it has no line of column names (with Tx1 and Rx1, or C1 and P1) before its data");

    arofstrM words;
    splitFields(in[h], words);
    const Columns c = assignColumns(words, r.notes);
    std::vector<std::string> windowNames; ///< as the notes name the IP columns
    for (int n = 0; n < c.windows.size(); ++n)
        windowNames.push_back(c.windows.column(n) < 0 ? std::string()
                                                      : "the IP window \"" + words[static_cast<std::size_t>(c.windows.column(n))] + "\"");
    const auto& e = c.electrode;
    std::string missing;
    auto need = [&](bool ok, const char* what) {
        if (!ok) missing += std::string(missing.empty() ? "" : ", ") + what;
    };
    need(e[C1] >= 0 || e[C2] >= 0, "C1 or C2 (Tx1, Tx2)");
    need(e[P1] >= 0 || e[P2] >= 0, "P1 or P2 (Rx1, Rx2)");
    need(c.potential >= 0, "Vp");
    need(c.current >= 0, "I (In)");
    if (!missing.empty()) return refuseImport(fileName, "it has no column " + missing);

    ConvertedText out;
    if (!times.empty()) {
        out.raw(JoinDoubles(times, "time_#chann ", 1, 1));
        out.endLine();
    }
    const bool lines = c.txLine >= 0 || c.rxLine >= 0;
    static const char* const xKeywords[ElectrodeCount] = {"c1", "c2", "p1", "p2"};
    static const char* const yKeywords[ElectrodeCount] = {"c1y", "c2y", "p1y", "p2y"};
    if (c.txLine >= 0) out.word("prof");
    for (int k = 0; k < ElectrodeCount; ++k)
        if (e[k] >= 0) out.word(xKeywords[k]);
    if (lines)
        for (int k = 0; k < ElectrodeCount; ++k)
            if (e[k] >= 0) out.word(yKeywords[k]);
    // Whether the readings keep their signs is asked once the rows have counted the negative ones:
    // the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.word("res");
    if (c.potentialError >= 0) out.word("weight");
    if (c.chargeabilityError >= 0) out.word("weightip");
    for (int n = 0; n < c.windows.size(); ++n)
        if (c.windows.column(n) >= 0) out.word("ipi" + std::to_string(n + 1));
    out.endLine();

    // A data row holds a field for every name of the heading, and at least 9. The line numbers are
    // the electrodes' y: a line column is named by the first electrode it places. An electrode
    // field of a whole number of nines is the receiver's mark of an electrode at infinity.
    const std::size_t rowFields = std::max(MinDataFields, words.size());
    RowLayout layout;
    layout.fields.resize(rowFields);
    layout.required = rowFields;
    if (words.size() < MinDataFields) layout.fieldsOf = "a data line";
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
    };
    auto named = [&](const char* what, int column) {
        return column < 0 ? std::string() : std::string(what) + " \"" + words[static_cast<std::size_t>(column)] + "\"";
    };
    role(c.potential, FieldRole::Voltage, "the potential \"Vp\"");
    role(c.current, FieldRole::Current, "the current \"In\"");
    role(c.potentialError, FieldRole::Error, named("the potential error", c.potentialError));
    role(c.chargeabilityError, FieldRole::Error, named("the chargeability error", c.chargeabilityError));
    for (int n = 0; n < c.windows.size(); ++n)
        role(c.windows.column(n), FieldRole::IpValue, windowNames[static_cast<std::size_t>(n)]);
    for (int k = ElectrodeCount; k-- > 0;) {
        if (e[k] < 0) continue;
        const std::string whose = std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(k)];
        role(k < P1 ? (c.txLine >= 0 ? c.txLine : c.rxLine) : (c.rxLine >= 0 ? c.rxLine : c.txLine), FieldRole::Coordinate,
             "y", whose);
    }
    for (int k = ElectrodeCount; k-- > 0;)
        role(e[k], FieldRole::Coordinate, "x", std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(k)]);
    DataRowReader reader(std::move(layout));

    std::vector<std::string_view> cells;
    if (auto refused = refuseTooManyRows(fileName, in, h + 1, [&](std::string_view line) {
            if (repeatsHeader(line)) return false;
            splitFields(line, cells);
            return cells.size() >= rowFields;
        }))
        return *refused;

    out.reserveRows(in.filledLines(), 16);
    std::vector<std::size_t> negative; ///< where the negative readings stand in the text
    ReadingSigns signs;
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        if (repeatsHeader(in[k])) continue;
        splitFields(in[k], cells);
        if (k + 1 == in.size() && in.lastLineOpen() && !cells.empty() && cells.size() < rowFields)
            return refuseCutRow(fileName);
        switch (reader.read(cells, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        // An electrode at infinity has no position, on no line.
        auto position = [&](int k) {
            const double v = value(e[k]);
            return isNinesMark(v) ? NoValue : v;
        };
        if ((e[P1] < 0 || isNoValue(position(P1))) && (e[P2] < 0 || isNoValue(position(P2)))) {
            ++r.skippedLines;
            continue;
        }
        const double potential = value(c.potential);
        const double current = value(c.current);
        auto field = [&](int column) { return reader.text(static_cast<std::size_t>(column)); };
        if (leaveOutWithoutQuotient(reader.notes().withoutValue, {"the potential \"Vp\"", potential, field(c.potential)},
                                    {"the current \"In\"", current, field(c.current)}, k + 1))
            continue;
        if (c.txLine >= 0) out.number(value(c.txLine));
        for (int k = 0; k < ElectrodeCount; ++k)
            if (e[k] >= 0) out.number(position(k));
        ReadingElectrodes electrodes;
        const double tx = c.txLine >= 0 ? value(c.txLine) : value(c.rxLine);
        const double rx = c.rxLine >= 0 ? value(c.rxLine) : value(c.txLine);
        for (int k = 0; k < ElectrodeCount; ++k)
            if (e[k] >= 0) electrodes[k] = readingElectrode(position(k), lines ? (k < P1 ? tx : rx) : 0.0, 0.0);
        if (lines)
            for (int k = 0; k < ElectrodeCount; ++k)
                if (e[k] >= 0) out.number(isNoValue(position(k)) ? NoValue : k < P1 ? tx : rx);
        const double reading = potential / current;
        signs.add(electrodes, reading);
        if (reading < 0.0) negative.push_back(out.str().size());
        out.number(reading);
        if (c.potentialError >= 0) out.number(DatumWeightFromError(0, 0, potential, value(c.potentialError)));
        if (c.chargeabilityError >= 0) out.number(DatumWeightFromError(1, 0, 100.0, value(c.chargeabilityError)));
        for (int n = 0; n < c.windows.size(); ++n) {
            const int column = c.windows.column(n);
            if (column < 0) continue;
            const double v = value(column);
            out.number(v == MissingWindow ? NoValue : reader.keptIp(static_cast<std::size_t>(column), isNoValue(v) ? v : v / 10.0));
        }
        out.endRecord();
    }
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
