#include "import/abem_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

constexpr int WindowTableSize = 30;
/// A data row has more fields than this.
constexpr std::size_t MinDataFields = 17;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

enum Coordinate { Ax, Bx, Mx, Nx, Ay, By, My, Ny, Az, Bz, Mz, Nz, CoordinateCount };
constexpr std::array<const char*, CoordinateCount> CoordinateNames{
    "a(x)", "b(x)", "m(x)", "n(x)", "a(y)", "b(y)", "m(y)", "n(y)", "a(z)", "b(z)", "m(z)", "n(z)"};
constexpr std::array<const char*, CoordinateCount> CoordinateKeywords{
    "c1", "c2", "p1", "p2", "c1y", "c2y", "p1y", "p2y", "c1z", "c2z", "p1z", "p2z"};

struct Columns {
    std::array<int, CoordinateCount> coordinate;
    int variation = -1, resistance = -1;
    std::vector<int> windows; ///< IP columns in window order

    Columns() { coordinate.fill(-1); }
};

/// Every character other than a digit replaced by a blank (the length stays).
std::string BlankNonDigits(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch < '0' || ch > '9') ch = ' ';
    return out;
}

Columns assignColumns(const std::vector<std::string_view>& header, std::vector<std::string>& notes) {
    Columns c;
    WindowTable windows(WindowTableSize);
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const std::string w = lowerAscii(header[static_cast<std::size_t>(i)]);
        for (int r = 0; r < CoordinateCount; ++r)
            if (has(w, CoordinateNames[r])) c.coordinate[r] = i;
        if (has(w, "var(%)") || has(w, "var (%)")) c.variation = i;
        if (has(w, "r(ohm") && !has(w, "app")) c.resistance = i;
        // Terrameter LS exports write "IP #1(mV/V)"; the differences "IP dV #1(mV)" are no windows.
        const std::string packed = StripBlanks(w);
        if (has(packed, "ip#") || has(packed, "ip(")) {
            const arofdoubleM n = ParseDoubles(BlankNonDigits(w), 0);
            int window = 0;
            if (!n.empty() && roundToInt(n[0], window))
                windows.place(window, i, TrimBlanks(header[static_cast<std::size_t>(i)]), notes);
        }
    }
    for (int k = 0; k < windows.size(); ++k)
        if (windows.column(k) >= 0) c.windows.push_back(windows.column(k));
    return c;
}

} // namespace

ImportResult ImportAbem(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    arofdoubleM windowList;
    std::size_t h = 0;
    for (; h < in.size(); ++h) {
        const std::string l = lowerAscii(in[h]);
        if (has(l, "ip_windowseclist")) windowList = ParseDoubles(l, 0);
        if (has(l, "a(x)")) break;
    }
    if (h >= in.size()) return refuseImport(fileName, "it has no line of column names (with A(x))");

    std::vector<std::string_view> fields;
    SplitKeepingEmpty(in[h], '\t', fields);
    const Columns c = assignColumns(fields, r.notes);
    std::vector<std::string> windowNames; ///< as the notes name the IP columns
    for (int w : c.windows) windowNames.push_back("the IP window \"" + std::string(TrimBlanks(fields[static_cast<std::size_t>(w)])) + "\"");
    std::string missing;
    for (int e = Ax; e <= Nx; ++e)
        if (c.coordinate[e] < 0) missing += std::string(missing.empty() ? "" : ", ") + CoordinateNames[e];
    if (c.resistance < 0) missing += std::string(missing.empty() ? "" : ", ") + "R(Ohm)";
    if (!missing.empty()) return refuseImport(fileName, "it has no column " + missing);

    int lastColumn = std::max(c.resistance, c.variation);
    for (int v : c.coordinate) lastColumn = std::max(lastColumn, v);
    for (int v : c.windows) lastColumn = std::max(lastColumn, v);
    const std::size_t needed = std::max(MinDataFields, static_cast<std::size_t>(lastColumn) + 1);
    // A datum holds a field for every name of the heading; the instrument ends its rows with a tab,
    // whose empty field is none of them.
    auto width = [](const std::vector<std::string_view>& f) { return f.size() - (!f.empty() && f.back().empty() ? 1 : 0); };
    const std::size_t headingWidth = width(fields);
    if (auto refused = refuseTooManyRows(fileName, in, h + 1, [&](std::string_view line) {
            SplitKeepingEmpty(line, '\t', fields);
            return fields.size() >= needed && width(fields) >= headingWidth;
        }))
        return *refused;

    ConvertedText out;
    // Channel times belong to IP columns: a resistivity-only export still carries the timing.
    bool timesFinite = windowList.size() >= 2;
    for (double v : windowList) timesFinite = timesFinite && std::isfinite(v);
    if (!c.windows.empty() && timesFinite) {
        const arofdoubleM widths(windowList.begin() + 1, windowList.end());
        out.windowLines("time_#chann ", WindowCentres(windowList[0], widths), widths);
    }
    out.word(" c1 c2 p1 p2");
    for (int e = Ay; e < CoordinateCount; ++e)
        if (c.coordinate[e] >= 0) out.word(CoordinateKeywords[e]);
    // Whether the resistances keep their signs is asked once the rows have counted the negative
    // ones: the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.word("res");
    if (c.variation >= 0) out.word("weight");
    for (std::size_t k = 1; k <= c.windows.size(); ++k) out.word(" ipi" + std::to_string(k));
    out.endLine();

    out.reserveRows(in.filledLines(), CoordinateCount + 2 + c.windows.size());
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    LeftOutReadings leftOut;
    LeftOutReadings ipLeftOut = LeftOutReadings::ipValues();
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        SplitKeepingEmpty(in[k], '\t', fields);
        // A row cut short still starts like one: its A(x) stands as a number.
        if (k + 1 == in.size() && in.lastLineOpen() && fields.size() < needed &&
            !isNoValue(fieldNumber(fields, c.coordinate[Ax])))
            return refuseCutRow(fileName);
        if (fields.size() < MinDataFields) continue; // blank, separator and caption lines
        // A datum short of a field; the instrument's log lines give no x.
        if ((fields.size() < needed || width(fields) < headingWidth) &&
            spellsCoordinate(fields, std::span<const int>(c.coordinate.data(), 4))) {
            leaveOutShortRow(leftOut, k + 1);
            continue;
        }
        // The instrument's log lines are shorter than a datum; the text format's "*" may stand for
        // an electrode at infinity, as the fields reach it as they stand.
        if (fields.size() >= needed)
            if (std::string why = refusedCoordinate(fields, c.coordinate, k + 1, "*"); !why.empty())
                return refuseImport(fileName, why);
        auto value = [&](int column) { return fieldNumber(fields, column); };
        auto position = [&](int e) { return value(c.coordinate[e]); };
        // A datum has a current and a potential electrode; a log line has neither.
        const bool usable = fields.size() >= needed && (!isNoValue(position(Ax)) || !isNoValue(position(Bx))) &&
                            (!isNoValue(position(Mx)) || !isNoValue(position(Nx)));
        if (!usable) {
            ++r.skippedLines; // the instrument's log lines
            continue;
        }
        const double resistance = value(c.resistance);
        const std::string_view field = fields[static_cast<std::size_t>(c.resistance)];
        if (leaveOutWithoutValue(leftOut, "the resistance \"R(Ohm)\"", resistance, field, k + 1)) continue;
        for (int e = 0; e < CoordinateCount; ++e)
            if (c.coordinate[e] >= 0) out.number(position(e));
        ReadingElectrodes electrodes;
        for (int e = Ax; e <= Nx; ++e) electrodes[e] = readingElectrode(position(e), position(e + 4), position(e + 8));
        signs.add(electrodes, resistance);
        if (resistance < 0.0) negative.push_back(out.str().size());
        out.number(resistance);
        if (c.variation >= 0) out.number(DatumWeightFromError(0, 2, resistance, value(c.variation)));
        for (std::size_t w = 0; w < c.windows.size(); ++w) {
            const int column = c.windows[w];
            const double m = value(column);
            // mV/V to per cent
            out.number(keptIpValue(ipLeftOut, windowNames[w], isNoValue(m) ? m : m / 10.0,
                                   fields[static_cast<std::size_t>(column)], k + 1));
        }
        out.endRecord();
    }
    if (out.records() < MinImportRecords) return refuseTooFewRecords(fileName, leftOut);
    leftOut.addTo(r);
    ipLeftOut.addTo(r);
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, r))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
