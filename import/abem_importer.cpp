#include "import/abem_importer.h"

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
/// The instrument's log lines hold this many fields or more; fewer, a line is a caption or blank.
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
    // A datum holds a field for every name of the heading (one of another count would be read with
    // the fields after the gap in the wrong columns); the instrument ends its rows, and perhaps its
    // heading, with a tab, whose empty field is none of them.
    auto held = [](const std::vector<std::string_view>& f) { return f.size() - (!f.empty() && f.back().empty() ? 1 : 0); };
    const std::size_t headingWidth = held(fields);
    RowLayout layout;
    layout.fields.resize(std::max(headingWidth, static_cast<std::size_t>(lastColumn) + 1));
    layout.required = layout.fields.size();
    layout.separators = {"\t", false};
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}, std::vector<std::string> marks = {}) {
        if (column >= 0)
            layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, std::move(marks)};
    };
    // The fields reach the text format as they stand, so its "*" may stand for an electrode at
    // infinity.
    for (int e = 0; e < CoordinateCount; ++e)
        role(c.coordinate[e], FieldRole::Coordinate, AxisNames[e / 4], std::string("electrode ") + ReadingElectrodeNames[e % 4],
             {"*"});
    role(c.resistance, FieldRole::Reading, "the resistance \"R(Ohm)\"");
    if (c.variation >= 0)
        role(c.variation, FieldRole::Error,
             "the variation \"" + std::string(TrimBlanks(fields[static_cast<std::size_t>(c.variation)])) + "\"");
    for (std::size_t w = 0; w < c.windows.size(); ++w) role(c.windows[w], FieldRole::IpValue, windowNames[w]);
    DataRowReader reader(std::move(layout));
    const std::size_t rowFields = reader.layout().required;
    if (auto refused = refuseTooManyRows(fileName, in, h + 1, [&](std::string_view line) {
            SplitKeepingEmpty(line, '\t', fields);
            return held(fields) == rowFields;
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
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        SplitKeepingEmpty(in[k], '\t', fields);
        // A row cut short still starts like one: its A(x) stands as a number.
        if (k + 1 == in.size() && in.lastLineOpen() && held(fields) < rowFields &&
            !isNoValue(fieldNumber(fields, c.coordinate[Ax])))
            return refuseCutRow(fileName);
        // The instrument's log lines hold other fields and give no x; blank, separator and caption
        // lines are shorter than a datum.
        if (held(fields) != rowFields && !spellsCoordinate(fields, std::span<const int>(c.coordinate.data(), 4))) {
            if (fields.size() >= MinDataFields) ++r.skippedLines;
            continue;
        }
        switch (reader.read(std::span<const std::string_view>(fields).first(held(fields)), k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow: ++r.skippedLines; continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        auto position = [&](int e) { return value(c.coordinate[e]); };
        // A datum has a current and a potential electrode; a log line has neither.
        const bool usable = (!isNoValue(position(Ax)) || !isNoValue(position(Bx))) &&
                            (!isNoValue(position(Mx)) || !isNoValue(position(Nx)));
        if (!usable) {
            ++r.skippedLines; // the instrument's log lines
            continue;
        }
        const double resistance = value(c.resistance);
        if (leaveOutWithoutValue(leftOut, "the resistance \"R(Ohm)\"", resistance,
                                 reader.text(static_cast<std::size_t>(c.resistance)), k + 1))
            continue;
        for (int e = 0; e < CoordinateCount; ++e)
            if (c.coordinate[e] >= 0) out.number(position(e));
        ReadingElectrodes electrodes;
        for (int e = Ax; e <= Nx; ++e) electrodes[e] = readingElectrode(position(e), position(e + 4), position(e + 8));
        signs.add(electrodes, resistance);
        if (resistance < 0.0) negative.push_back(out.str().size());
        out.number(resistance);
        if (c.variation >= 0) out.number(DatumWeightFromError(0, 2, resistance, value(c.variation)));
        for (int column : c.windows) {
            const double m = value(column);
            // mV/V to per cent
            out.number(reader.keptIp(static_cast<std::size_t>(column), isNoValue(m) ? m : m / 10.0));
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
