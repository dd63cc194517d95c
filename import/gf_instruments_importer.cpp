#include "import/gf_instruments_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int WindowTableSize = 24;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// The spacing a "Distance X: 10 m" line gives (`lowered` the line lower-cased, `key` "distance x"):
/// the text after the name and its colon, less the unit "m" that may close it ("10 m", "10m"), read
/// as one field: "1<TAB>5 m" is no spacing, where its first number would be taken. Why it cannot be
/// a spacing, naming line `number`, when it is not one finite positive number: a spacing read
/// otherwise would move every electrode of the file.
std::string readSpacing(std::string_view line, std::string_view lowered, std::string_view key, std::size_t number,
                        double& spacing) {
    const std::size_t at = lowered.find(key);
    const std::string_view name = line.substr(at, key.size());
    std::string_view value = TrimBlanks(line.substr(at + key.size()));
    if (!value.empty() && value.front() == ':') value = TrimBlanks(value.substr(1));
    if (!value.empty() && (value.back() == 'm' || value.back() == 'M')) value = TrimBlanks(value.substr(0, value.size() - 1));
    if (value.empty())
        return "line " + std::to_string(number) + " gives no number for the electrode spacing \"" + std::string(name) + "\"";
    const NumberWord n = readFieldNumber(value);
    const std::string given = "line " + std::to_string(number) + " gives the electrode spacing \"" +
                              std::string(name) + "\" as \"" + shownField(value) + "\"";
    if (numberPastRange(value)) return given + pastRangeClause(value);
    if (!n.finite || !(n.value > 0.0)) return given + ", which is no positive number";
    spacing = n.value;
    return {};
}

GfColumns assignColumns(std::string_view headerLine, std::vector<std::string>& notes) {
    // "V [mV]" is one name: a blank before "[" joins the unit to its name.
    std::string prepared(headerLine);
    for (std::size_t k = 1; k < prepared.size(); ++k)
        if (prepared[k] == '[' && prepared[k - 1] == ' ') prepared[k - 1] = '_';
    const arofstrM words = SplitWords(lowerAscii(prepared), 0);
    GfColumns c;
    c.words = static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [](const std::string& w) { return !w.empty(); }));
    c.windows.assign(WindowTableSize, -1);
    auto first = [](int& role, int i) {
        if (role < 0) role = i;
    };
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
        const std::string& w = words[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        if (has(w, "c1x") || w == "a") first(c.c1x, i);
        if (has(w, "c2x") || w == "b") first(c.c2x, i);
        if (w == "m" || (has(w, "p1x") && !has(w, "ip1"))) first(c.p1x, i);
        if (w == "n" || (has(w, "p2x") && !has(w, "ip2"))) first(c.p2x, i);
        if (has(w, "c1y") || w == "a") first(c.c1y, i);
        if (has(w, "c2y") || w == "b") first(c.c2y, i);
        if (has(w, "p1y")) first(c.p1y, i);
        if (has(w, "p2y")) first(c.p2y, i);
        if (has(w, "v_[m") || has(w, "result") || has(w, "u[")) first(c.potential, i);
        if (w == "iab" || has(w, "i_[") || has(w, "i[")) first(c.current, i);
        if (has(w, "ep[")) first(c.selfPotential, i);
        if (has(w, "typ") || has(w, "aray")) c.arrayType = i;
        if (has(w, "st-dev")) first(c.deviation, i);
        if (has(w, "appres")) c.apparent = i;
        if (has(w, "ip") && has(w, "[")) {
            const double n = TextToFloatChecked(DigitsOnly(w), true, 0.0, 0.0);
            int window = 0;
            if (!roundToInt(n, window)) continue;
            if (window < 1 || window > WindowTableSize) {
                notes.push_back("The column \"" + w + "\" names IP window " + std::to_string(window) + "; only windows 1 to " +
                                std::to_string(WindowTableSize) + " are read, so it is left out.");
                continue;
            }
            first(c.windows[static_cast<std::size_t>(window - 1)], i);
        }
    }
    return c;
}

} // namespace

GfHeader ReadGfInstrumentsHeader(const ImportLines& in, std::vector<std::string>& notes) {
    GfHeader h;
    // The column header is never the last line: a file that ends there has no data.
    for (std::size_t k = 0; k + 1 < in.size(); ++k) {
        const std::string l = lowerAscii(in[k]);
        const arofdoubleM numbers = ParseDoubles(l, 0);
        if (has(l, "ip") && has(l, "window")) {
            arofdoubleM widths = numbers;
            bool finite = true;
            for (double& w : widths) finite = finite && std::isfinite(w /= 1000.0);
            h.channelTimes = finite ? WindowCentres(0.0, widths) : arofdoubleM();
        }
        for (const auto& [key, spacing] : {std::pair{"distance x", &h.dx}, std::pair{"distance y", &h.dy}})
            if (has(l, key))
                if (h.error = readSpacing(in[k], l, key, k + 1, *spacing); !h.error.empty()) return h;
        if (numbers.size() >= 3) continue;
        if (has(l, "result") || has(l, "appres")) {
            h.found = true;
            h.line = k;
            h.columns = assignColumns(in[k], notes);
            return h;
        }
    }
    return h;
}

ImportResult ImportGfInstruments(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;
    const GfHeader h = ReadGfInstrumentsHeader(in, r.notes);
    if (!h.error.empty()) return refuseImport(fileName, h.error);
    if (!h.found) return refuseImport(fileName, "it has no line of column names (with Result or AppRes) before its data");
    const GfColumns& c = h.columns;
    std::string missing;
    auto need = [&](bool ok, const char* what) {
        if (!ok) missing += std::string(missing.empty() ? "" : ", ") + what;
    };
    need(c.c1x >= 0 || c.c2x >= 0, "C1x or C2x (A or B)");
    need(c.p1x >= 0 || c.p2x >= 0, "P1x or P2x (M or N)");
    need(c.potential >= 0, "potential (V [mV], U[mV] or Result)");
    if (!missing.empty()) return refuseImport(fileName, "it has no column " + missing);
    const bool writeRes = c.current >= 0;
    if (!writeRes && c.apparent < 0)
        return refuseImport(fileName, "it has neither a current (I [mA]) nor an apparent resistivity (AppRes) column");

    ConvertedText out;
    if (h.channelTimes.size() >= 2) {
        out.raw(JoinDoubles(h.channelTimes, "#chan_time ", 1, 1));
        out.endLine();
    }
    struct Entry {
        int column;
        const char* keyword;
        double scale; ///< electrode columns: the spacing; 0 for other columns
    };
    const Entry electrodes[] = {{c.c1x, "c1x", h.dx}, {c.c2x, "c2x", h.dx}, {c.p1x, "p1x", h.dx}, {c.p2x, "p2x", h.dx},
                                {c.c1y, "c1y", h.dy}, {c.c2y, "c2y", h.dy}, {c.p1y, "p1y", h.dy}, {c.p2y, "p2y", h.dy}};
    for (const Entry& e : electrodes)
        if (e.column >= 0) out.word(e.keyword);
    if (c.current >= 0) out.word("current");
    if (c.selfPotential >= 0) out.word("selfp");
    // Whether the resistances keep their signs is asked once the rows have counted the negative
    // ones: the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.word(writeRes ? "res" : "ro_a");
    if (c.deviation >= 0) out.word("weight");
    for (std::size_t n = 0; n < c.windows.size(); ++n)
        if (c.windows[n] >= 0) out.word("ipi" + std::to_string(n + 1));
    out.endLine();

    // A data row holds a field for every name of the heading ("V [mV]" one of them). The electrode
    // numbers place the electrodes: "inf" is the instrument's mark of a current electrode at
    // infinity (in its y column too), and a current electrode given as a word is the instrument's
    // row without that electrode, which gives no reading: it is left out, named. A potential
    // electrode that is no number is none of the instrument's marks.
    RowLayout layout;
    layout.fields.resize(c.words);
    layout.required = c.words;
    auto role = [&](int column, FieldRole what, std::string name) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), {}, {}, {}};
    };
    if (writeRes) {
        role(c.potential, FieldRole::Voltage, "the potential");
        role(c.current, FieldRole::Current, "the current");
    } else {
        role(c.apparent, FieldRole::Reading, "the apparent resistivity \"AppRes\"");
        // Its weight is made of the potential.
        if (c.deviation >= 0) role(c.potential, FieldRole::Error, "the potential");
    }
    role(c.deviation, FieldRole::Error, "the standard deviation");
    for (std::size_t n = 0; n < c.windows.size(); ++n) role(c.windows[n], FieldRole::IpValue, "IP window " + std::to_string(n + 1));
    // "A" and "B" give x and y of their electrode in one column: it is named by its x.
    for (std::size_t e = std::size(electrodes); e-- > 0;) {
        if (electrodes[e].column < 0) continue;
        RowField& f = layout.fields[static_cast<std::size_t>(electrodes[e].column)];
        f = {FieldRole::Coordinate, AxisNames[e / 4], std::string("electrode ") + ReadingElectrodeNames[e % 4], {}, {}};
        if (e % 4 < 2) {
            f.marks = {"inf"};
            f.wordLeavesOut = true;
        }
    }
    DataRowReader reader(std::move(layout));

    if (auto refused = refuseTooManyRows(fileName, in, h.line + 1,
                                         [&](std::string_view line) { return reader.fieldsIn(line) >= c.words; }))
        return *refused;

    out.reserveRows(in.filledLines(), 16);
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    std::vector<std::string_view> cells;
    for (std::size_t k = h.line + 1; k < in.size(); ++k) {
        const std::size_t count = reader.fieldsIn(in[k]);
        if (k + 1 == in.size() && in.lastLineOpen() && count > 0 && count < c.words) return refuseCutRow(fileName);
        cells.clear();
        for (std::size_t f = 0; f < count; ++f) cells.push_back(reader.text(f));
        // "12*3": electrode 12 of cable 3.
        for (int column : {c.c1x, c.c2x}) {
            if (column < 0 || column + 1 >= static_cast<int>(cells.size())) continue;
            std::string_view& w = cells[static_cast<std::size_t>(column)];
            const std::size_t star = w.find('*');
            if (star != std::string_view::npos && readFieldNumber(w.substr(0, star)).finite &&
                readFieldNumber(w.substr(star + 1)).finite)
                w = w.substr(0, star);
        }
        switch (reader.read(cells, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        auto field = [&](int column) { return reader.text(static_cast<std::size_t>(column)); };
        const double potential = value(c.potential);
        const double current = value(c.current);
        const double reading = writeRes ? potential : value(c.apparent);
        LeftOutReadings& leftOut = reader.notes().withoutValue;
        const bool noValue =
            writeRes ? leaveOutWithoutQuotient(leftOut, {"the potential", potential, field(c.potential)},
                                               {"the current", current, field(c.current)}, k + 1)
                     : leaveOutWithoutValue(leftOut, "the apparent resistivity \"AppRes\"", reading, field(c.apparent),
                                            k + 1);
        if (noValue) continue;
        auto scaled = [&](const Entry& e) {
            const double n = value(e.column);
            return isNoValue(n) ? n : n * e.scale;
        };
        // A large spacing times an electrode number may leave what a data file holds, where it would
        // stand for an electrode at infinity.
        for (std::size_t e = 0; e < std::size(electrodes); ++e)
            if (const double v = scaled(electrodes[e]); !isNoValue(v) && !(std::isfinite(v) && exponent23Carries(v)))
                return refuseImport(fileName, "line " + std::to_string(k + 1) + " puts electrode " +
                                                  ReadingElectrodeNames[e % 4] + " at the " + AxisNames[e / 4] + " " +
                                                  std::string(field(electrodes[e].column)) + " times " +
                                                  FloatToTextShortest(electrodes[e].scale) +
                                                  " m, beyond what a data file holds");
        for (const Entry& e : electrodes)
            if (e.column >= 0) out.number(scaled(e));
        ReadingElectrodes at;
        for (std::size_t e = 0; e < 4; ++e) at[e] = readingElectrode(scaled(electrodes[e]), scaled(electrodes[e + 4]), 0.0);
        if (c.current >= 0) out.number(current);
        // Written as the instrument gives it; no survey value is made of it.
        if (c.selfPotential >= 0) out.number(readNumber(field(c.selfPotential)));
        if (writeRes) {
            // Millivolts over milliamperes give ohms.
            const double resistance = potential / current;
            signs.add(at, resistance);
            if (resistance < 0.0) negative.push_back(out.str().size());
            out.number(resistance);
        } else {
            out.number(reading);
        }
        if (c.deviation >= 0) out.number(DatumWeightFromPercent(false, potential, value(c.deviation)));
        for (const int w : c.windows)
            if (w >= 0) out.number(reader.keptIp(static_cast<std::size_t>(w), value(w)));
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
