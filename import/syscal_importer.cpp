#include "import/syscal_importer.h"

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

constexpr int CoordinateCount = 12;
/// Column names of C1, C2, P1, P2 x, then the four y, then the four z (after blanks are removed).
constexpr std::array<std::array<const char*, 2>, CoordinateCount> CoordinateWords{{
    {"spa.1", "xa(m)"}, {"spa.2", "xb(m)"}, {"spa.3", "xm(m)"}, {"spa.4", "xn(m)"},
    {"spa.5", "ya(m)"}, {"spa.6", "yb(m)"}, {"spa.7", "ym(m)"}, {"spa.8", "yn(m)"},
    {"spa.9", "za(m)"}, {"spa.10", "zb(m)"}, {"spa.11", "zm(m)"}, {"spa.12", "zn(m)"},
}};
constexpr std::array<const char*, CoordinateCount> CoordinateKeywords{
    "c1", "c2", "p1", "p2", "c1y", "c2y", "p1y", "p2y", "c1z", "c2z", "p1z", "p2z"};

constexpr int WidthTableSize = 30; ///< "TM" windows
constexpr int ValueTableSize = 50; ///< "M" windows
/// The instrument writes this x (rounded) for an electrode at infinity; some exports write
/// 9999999 or more instead.
constexpr double InfinityMark = 100000.0;
constexpr double FarMark = 9999999.0;
/// A data line has at least this many fields.
constexpr std::size_t MinDataFields = 8;

enum class Separator { Commas, Tabs, Blanks };

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// The cells of one line. Commas and tabs separate fields one by one, so an empty field keeps its
/// place. With blanks as separators a text such as a date or a time of day falls apart into several
/// words: the words are regrouped so that every number has its own cell and consecutive words that
/// are not numbers join into one cell, as the header names them.
class CellSplitter {
public:
    explicit CellSplitter(Separator s) : separator_(s) {}

    const std::vector<std::string_view>& split(std::string_view line) {
        switch (separator_) {
        case Separator::Commas: SplitKeepingEmpty(line, ',', cells_); break;
        case Separator::Tabs: SplitKeepingEmpty(line, '\t', cells_); break;
        case Separator::Blanks: regroup(line); break;
        }
        return cells_;
    }

private:
    void regroup(std::string_view line) {
        SplitWords(line, 0, words_);
        owned_.assign(1, std::string());
        for (std::size_t k = 0; k < words_.size(); ++k) {
            const std::string& w = words_[k];
            // A number that is not finite keeps its own cell, so the row can be refused for it. A
            // word after a number, the first included, starts a cell of its own.
            if (!isNoValue(readNumber(w)) || coordinateNotANumber(w)) {
                if (owned_.back().empty())
                    owned_.back() = w;
                else
                    owned_.push_back(w);
                owned_.emplace_back();
            } else {
                owned_.back() += w;
            }
        }
        // The cell opened after the last number holds nothing.
        if (owned_.size() > 1 && owned_.back().empty()) owned_.pop_back();
        cells_.assign(owned_.begin(), owned_.end());
    }

    Separator separator_;
    std::vector<std::string_view> cells_;
    arofstrM words_;
    arofstrM owned_;
};

/// Column of every role, -1 where no header word matched.
struct Columns {
    std::array<int, CoordinateCount> coordinate;
    int rho = -1, delay = -1, deviation = -1, potential = -1, current = -1, chargeability = -1;
    int ipDeviation = -1; ///< "Dev. M": the deviation of the chargeability, not of the resistivity
    int lateChargeability = -1; ///< an "M" beyond the first 20 columns, which is taken for none
    std::vector<int> coleFit;   ///< "Cole Tau", "Cole M", "Cole rms": the instrument's own fit of the decay
    WindowTable widths{WidthTableSize};
    WindowTable values{ValueTableSize};

    Columns() { coordinate.fill(-1); }
};

Columns assignColumns(const std::vector<std::string_view>& header, std::vector<std::string>& notes) {
    Columns c;
    auto first = [](int& role, int i) {
        if (role < 0) role = i;
    };
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const std::string w = StripBlanks(lowerAscii(header[static_cast<std::size_t>(i)]));
        for (int r = 0; r < CoordinateCount; ++r)
            if (w == CoordinateWords[r][0] || w == CoordinateWords[r][1]) first(c.coordinate[r], i);
        if (has(w, "rho")) first(c.rho, i);
        if (has(w, "mdly")) c.delay = i;
        // Newer exports give a deviation per parameter ("Dev. Rho (%)", "Dev. M"); the older ones
        // one "Dev.", which is the resistivity's.
        if (const std::size_t d = w.find("dev."); d != std::string::npos) {
            const std::string_view of = std::string_view(w).substr(d + 4);
            if (of.empty() || of == "(%)" || has(of, "rho"))
                first(c.deviation, i);
            else if (of.front() == 'm')
                first(c.ipDeviation, i);
        }
        if (w == "vp" || w == "vmn(mv)") first(c.potential, i);
        if (w == "in" || w == "iab(ma)") first(c.current, i);
        if (w == "m" || w == "m(mv/v)") first(i < 20 ? c.chargeability : c.lateChargeability, i);
        if (w.starts_with("cole")) c.coleFit.push_back(i);

        const std::string letters = LettersOnly(w);
        const std::string number = NumberChars(w);
        const bool valueWindow =
            (!has(w, "tm") && has(w, "m") && letters == "m") || (letters == "m(mv/v)" && !number.empty());
        const bool widthWindow = (has(w, "tm") && letters == "tm") || (letters == "tm(ms)" && !number.empty());
        const std::string name(TrimBlanks(header[static_cast<std::size_t>(i)]));
        if (valueWindow) {
            const int n = WindowNumberFromText(number);
            if (n >= 0) c.values.place(n, i, name, notes);
        }
        if (widthWindow) {
            const int n = WindowNumberFromText(number);
            if (n >= 0) c.widths.place(n, i, name, notes);
        }
    }
    return c;
}

/// The channel times of the IP windows, from the delay and the window widths of the first data
/// row; none, and why, when the windows cannot be timed.
struct WindowTimes {
    std::string line; ///< the channel line and, on a line of its own, the widths; empty: none
    std::string why;  ///< why there is no channel line
};

WindowTimes windowTimes(const Columns& c, const std::vector<std::string_view>& firstRow) {
    WindowTimes t;
    arofdoubleM widths;
    for (int k = 0; k < c.widths.size(); ++k)
        if (c.widths.column(k) >= 0) widths.push_back(fieldNumber(firstRow, c.widths.column(k)));
    if (widths.size() < 3) {
        t.why = widths.empty() ? "the file gives no window widths (TM) to time them"
                               : "the file gives " + std::to_string(widths.size()) +
                                     " window widths (TM), and at least three are needed to time them";
        return t;
    }
    double start = 0.0;
    if (c.delay >= 0) {
        start = fieldNumber(firstRow, c.delay);
        start = isNoValue(start) ? 0.0 : start / 1000.0;
    }
    for (double& w : widths) {
        if (isNoValue(w)) {
            t.why = "the window widths (TM) of the first data row are not all numbers";
            return t;
        }
        w /= 1000.0;
    }
    const arofdoubleM times = WindowCentres(start, widths);
    for (double time : times)
        if (!std::isfinite(time)) {
            t.why = "the window widths (TM) of the first data row give no finite times";
            return t;
        }
    t.line = JoinDoubles(times, "#chan_time ", 2, 1) + "\r\n#chan_width ";
    for (double w : widths) t.line += FloatToTextShortest(w) + ' ';
    return t;
}

/// "X" for one column, "X" to "Y" for several: the names of the IP window columns for the notes.
std::string windowNames(const Columns& c, const std::vector<std::string_view>& header, int& count) {
    std::string first, last;
    count = 0;
    for (int k = 0; k < c.values.size(); ++k) {
        const int column = c.values.column(k);
        if (column < 0) continue;
        last = TrimBlanks(header[static_cast<std::size_t>(column)]);
        if (count++ == 0) first = last;
    }
    return count == 1 ? "\"" + first + "\"" : "\"" + first + "\" to \"" + last + "\"";
}

/// The coordinate entries (x, y and z) of the two electrodes of the current pair and of the
/// potential pair, first electrode first.
using ElectrodePair = std::array<std::array<std::size_t, 2>, 3>;
constexpr ElectrodePair CurrentPair{{{0, 1}, {4, 5}, {8, 9}}};
constexpr ElectrodePair PotentialPair{{{2, 3}, {6, 7}, {10, 11}}};

} // namespace

ImportResult ImportSyscal(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    std::size_t h = 0;
    while (h < in.size()) {
        const std::string l = lowerAscii(in[h]);
        if (has(l, "xa (m") || has(l, "xa(m") || has(l, "spa.1")) break;
        ++h;
    }
    if (h >= in.size()) return refuseImport(fileName, "it has no header line (with Spa.1 or xA(m))");
    if (h + 1 >= in.size()) return refuseImport(fileName, "it has no data lines after its header line");

    Separator separator = Separator::Commas;
    if (!has(lowerAscii(fileName), ".csv"))
        separator = in[h].find('\t') != std::string::npos ? Separator::Tabs : Separator::Blanks;
    CellSplitter splitter(separator);
    // The header's words are names, none of them a number: they are not regrouped. They stay
    // apart from the splitter's cells, which the data rows overwrite.
    arofstrM headerWords;
    if (separator == Separator::Blanks)
        SplitWords(in[h], 0, headerWords);
    else
        SplitKeepingEmpty(in[h], separator == Separator::Commas ? ',' : '\t', headerWords);
    const std::vector<std::string_view> header(headerWords.begin(), headerWords.end());
    const Columns c = assignColumns(header, r.notes);
    auto columnName = [&](int column) { return std::string(TrimBlanks(header[static_cast<std::size_t>(column)])); };

    const auto& xs = c.coordinate;
    if ((xs[0] < 0 && xs[1] < 0) || (xs[2] < 0 && xs[3] < 0))
        return refuseImport(fileName, "it has no C1 or C2 and no P1 or P2 position column (Spa.1 to Spa.4)");
    const bool writeRes = c.potential >= 0 && c.current >= 0;
    const bool writeRoa = !writeRes && c.rho >= 0;
    if (!writeRes && !writeRoa)
        return refuseImport(fileName, "it has neither an apparent resistivity (Rho) nor a potential and a current "
                                      "column (Vp and In)");
    // The quantities as the notes name them, by the file's own column names.
    auto quantity = [&](const char* what, int column) {
        return column < 0 ? std::string() : std::string(what) + " \"" + columnName(column) + "\"";
    };
    const std::string currentName = quantity("the current", c.current);
    const std::string potentialName = quantity("the potential", c.potential);
    const std::string rhoName = quantity("the apparent resistivity", c.rho);
    const std::string chargeabilityName = quantity("the chargeability", c.chargeability);
    std::vector<std::string> windowQuantities;
    for (int w = 0; w < c.values.size(); ++w) windowQuantities.push_back(quantity("the IP window", c.values.column(w)));

    // Every column a row is read from must stand in it.
    int lastColumn = c.rho;
    const bool writeIpWeight = c.ipDeviation >= 0 && c.chargeability >= 0;
    for (int v : {c.deviation, c.potential, c.current, c.chargeability, writeIpWeight ? c.ipDeviation : -1})
        lastColumn = std::max(lastColumn, v);
    for (int v : xs) lastColumn = std::max(lastColumn, v);
    for (int k = 0; k < c.values.size(); ++k) lastColumn = std::max(lastColumn, c.values.column(k));
    const std::size_t needed = std::max(MinDataFields, static_cast<std::size_t>(lastColumn) + 1);
    // A data row parted by commas or tabs holds a field for every name of the heading (empty names
    // at its end aside): one short of a field would be read with the fields after the gap in the
    // wrong columns. (Blanks part a heading's names as they part a date's words: no count there.)
    std::size_t headingWidth = separator == Separator::Blanks ? 0 : header.size();
    while (headingWidth > 0 && TrimBlanks(header[headingWidth - 1]).empty()) --headingWidth;
    const std::size_t rowWidth = std::max(needed, headingWidth);
    if (auto refused = refuseTooManyRows(fileName, in, h + 1,
                                         [&](std::string_view line) { return splitter.split(line).size() >= rowWidth; }))
        return *refused;

    // A data row holds a field for every name of the heading; its regrouped cells where blanks
    // part them.
    const std::size_t rowFields = separator == Separator::Blanks ? std::max(needed, header.size()) : rowWidth;
    // The windows are timed by the first row that fits the heading: a row of another count would
    // give the widths of other columns.
    WindowTimes times;
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        const std::vector<std::string_view>& first = splitter.split(in[k]);
        std::size_t cells = first.size();
        while (cells > rowFields && TrimBlanks(first[cells - 1]).empty()) --cells;
        if (cells != rowFields) continue;
        times = windowTimes(c, first);
        break;
    }

    // The survey gives the first place of a pair (A, or M) to the second electrode when the first
    // has no position, and keeps the reading. The instrument measured V(M) - V(N) for a current
    // from A to B, so the exchanged order reads the opposite sign: the rows are written exchanged
    // already, with the sign of their order. Every pair keeps both columns, so there is a place
    // to exchange into.
    std::array<bool, CoordinateCount> written{};
    for (const ElectrodePair& pairs : {CurrentPair, PotentialPair})
        for (const auto& p : pairs) written[p[0]] = written[p[1]] = xs[p[0]] >= 0 || xs[p[1]] >= 0;
    std::size_t entries = 1 + static_cast<std::size_t>(c.deviation >= 0) +
                          static_cast<std::size_t>(c.chargeability >= 0) + static_cast<std::size_t>(writeIpWeight);
    for (bool w : written) entries += w;
    for (int k = 0; k < c.values.size(); ++k) entries += c.values.column(k) >= 0;

    arofdoubleM rows;
    rows.reserve(reservableRows(in.filledLines(), entries) * entries);
    std::size_t readingEntry = 0; // of the resistance or apparent resistivity within a row
    for (bool w : written) readingEntry += w;
    ReadingSigns signs;
    RowLayout layout;
    layout.fields.resize(rowFields);
    layout.required = layout.fields.size();
    layout.separators.runs = separator == Separator::Blanks;
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
    };
    for (std::size_t i = 0; i < xs.size(); ++i)
        role(xs[i], FieldRole::Coordinate, AxisNames[i / 4], std::string("electrode ") + ReadingElectrodeNames[i % 4]);
    if (writeRes) {
        role(c.potential, FieldRole::Voltage, potentialName);
        role(c.current, FieldRole::Current, currentName);
    } else {
        role(c.rho, FieldRole::Reading, rhoName);
    }
    role(c.deviation, FieldRole::Error, quantity("the deviation", c.deviation));
    role(c.chargeability, FieldRole::IpValue, chargeabilityName);
    if (writeIpWeight) role(c.ipDeviation, FieldRole::Error, quantity("the deviation", c.ipDeviation));
    for (int w = 0; w < c.values.size(); ++w)
        role(c.values.column(w), FieldRole::IpValue, windowQuantities[static_cast<std::size_t>(w)]);
    DataRowReader reader(std::move(layout));
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    int exchangedCurrent = 0, exchangedPotential = 0;
    std::array<double, CoordinateCount> at{};
    for (std::size_t k = h + 1; k < in.size(); ++k) {
        const std::vector<std::string_view>& cells = splitter.split(in[k]);
        if (k + 1 == in.size() && in.lastLineOpen() && cells.size() < rowWidth) return refuseCutRow(fileName);
        switch (reader.read(cells, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        // An x of an electrode at infinity is no position.
        for (std::size_t i = 0; i < at.size(); ++i) {
            const double v = value(xs[i]);
            const bool far = isNoValue(v) || roundHalfEven(v) == InfinityMark || std::fabs(v) >= FarMark;
            at[i] = i < 4 && far ? NoValue : v;
        }
        // A row without a potential electrode is no datum.
        if (isNoValue(at[2]) && isNoValue(at[3])) {
            ++r.skippedLines;
            continue;
        }
        // The instrument gives a reading by its potential and current (Vp and In), or by its
        // apparent resistivity alone (Rho). A current of 0 or below was no injection, a potential
        // of 0 no measurement: neither gives a resistance.
        const double potential = value(c.potential);
        const double current = value(c.current);
        auto field = [&](int column) { return reader.text(static_cast<std::size_t>(column)); };
        if (!writeRes) {
            if (leaveOutWithoutValue(leftOut, rhoName, value(c.rho), field(c.rho), k + 1)) continue;
        } else if (leaveOutWithoutValue(leftOut, currentName, current, field(c.current), k + 1)) {
            continue;
        } else if (current < 0.0) {
            leftOut.add(currentName + " is negative", k + 1);
            continue;
        } else if (leaveOutWithoutQuotient(leftOut, {potentialName, potential, field(c.potential)},
                                           {currentName, current, field(c.current)}, k + 1)) {
            continue;
        }
        double sign = 1.0;
        auto exchange = [&](const ElectrodePair& pairs, int& count) {
            if (!isNoValue(at[pairs[0][0]]) || isNoValue(at[pairs[0][1]])) return;
            for (const auto& p : pairs) std::swap(at[p[0]], at[p[1]]);
            sign = -sign;
            ++count;
        };
        exchange(CurrentPair, exchangedCurrent);
        exchange(PotentialPair, exchangedPotential);
        for (std::size_t i = 0; i < at.size(); ++i)
            if (written[i]) rows.push_back(at[i]);
        ReadingElectrodes electrodes;
        for (std::size_t i = 0; i < 4; ++i) electrodes[i] = readingElectrode(at[i], at[i + 4], at[i + 8]);

        double u = NoValue; // the value the deviation is a percentage of
        if (writeRes) {
            // Millivolts over milliamperes give ohms.
            const double resistance = sign * potential / current;
            rows.push_back(resistance);
            u = std::fabs(resistance);
            signs.add(electrodes, resistance);
        } else {
            // The apparent resistivity does not change its sign with the electrode order.
            u = value(c.rho);
            rows.push_back(u);
            signs.addApparentResistivity(electrodes, u);
        }
        if (c.deviation >= 0) {
            // No weight without the value and its deviation.
            const double deviation = value(c.deviation);
            if (isNoValue(u) || !std::isfinite(u) || isNoValue(deviation))
                rows.push_back(NoValue);
            else
                rows.push_back(u == 0.0 ? 1.0 : DatumWeightFromError(0, 2, u, deviation));
        }
        // The chargeability is a ratio of two potentials of the same electrodes: the order of the
        // electrodes does not change its sign. mV/V divided by 10 is per cent.
        auto chargeability = [&](int column) {
            const double m = value(column);
            return reader.keptIp(static_cast<std::size_t>(column), isNoValue(m) ? m : m / 10.0);
        };
        // Windows that cannot be timed are read by no one (the note says so): nothing to leave out.
        auto window = [&](int column) {
            const double m = value(column);
            return !times.line.empty() ? chargeability(column) : isNoValue(m) ? m : m / 10.0;
        };
        if (c.chargeability >= 0) rows.push_back(chargeability(c.chargeability));
        if (writeIpWeight) {
            // The chargeability's deviation is in its own unit, mV/V, like the chargeability.
            const double m = value(c.chargeability);
            const double deviation = value(c.ipDeviation);
            if (isNoValue(m) || isNoValue(deviation))
                rows.push_back(NoValue);
            else
                rows.push_back(m == 0.0 ? 1.0 : DatumWeightFromError(0, 0, m, deviation));
        }
        for (int w = 0; w < c.values.size(); ++w)
            if (const int column = c.values.column(w); column >= 0)
                rows.push_back(window(column));
    }
    const std::size_t count = rows.size() / entries;
    // Nothing is asked about a file that is refused anyway.
    if (count < static_cast<std::size_t>(MinImportRecords)) return reader.notes().refuseTooFewRecords(fileName);

    reader.notes().addTo(r);
    const bool absolute = writeRes && askAbsoluteValues(ui, signs, r);
    if (writeRoa && signs.negative() > 0)
        r.notes.push_back(std::to_string(signs.negative()) + " of the " + std::to_string(signs.loaded()) +
                          " apparent resistivities (Rho) are negative; only their magnitudes are taken, as the file "
                          "has no potential and current (Vp and In) whose sign could be kept.");
    const char* opposite = writeRes ? ", and the reading its opposite sign." : ".";
    if (exchangedCurrent > 0)
        r.notes.push_back("In " + std::to_string(exchangedCurrent) +
                          " of the rows A stands at infinity or has no position, so B takes its place" + opposite);
    if (exchangedPotential > 0)
        r.notes.push_back("In " + std::to_string(exchangedPotential) +
                          " of the rows M stands at infinity or has no position, so N takes its place" + opposite);

    // What becomes of the chargeability columns, so that no conversion goes unnamed.
    int windows = 0;
    const std::string names = windowNames(c, header, windows);
    const bool windowsTimed = windows > 0 && !times.line.empty();
    // With timed windows the views and the inversion work on one IP channel at a time, so the
    // instrument's own chargeability is not what the user sees; the note must not suggest it is.
    if (c.chargeability >= 0)
        r.notes.push_back("The chargeability \"" + columnName(c.chargeability) +
                          "\" is imported as the apparent chargeability in per cent (mV/V divided by 10)" +
                          (windowsTimed ? "; the views and the inversion show the IP windows instead, one channel at a "
                                          "time, the first window at the start."
                                        : "."));
    else if (c.lateChargeability >= 0)
        r.notes.push_back("The column \"" + columnName(c.lateChargeability) +
                          "\" stands beyond the first 20 columns, where the instrument writes no chargeability, so it "
                          "is left out.");
    if (c.ipDeviation >= 0 && !writeIpWeight)
        r.notes.push_back("The column \"" + columnName(c.ipDeviation) +
                          "\" is left out: the file has no chargeability (M) it is the deviation of.");
    if (!c.coleFit.empty()) {
        std::string listed;
        for (std::size_t k = 0; k < c.coleFit.size(); ++k)
            listed += (k == 0 ? "\"" : k + 1 == c.coleFit.size() ? "\" and \"" : "\", \"") + columnName(c.coleFit[k]);
        r.notes.push_back("The column" + std::string(c.coleFit.size() == 1 ? " " : "s ") + listed +
                          "\" (the instrument's Cole-Cole fit of the decay) " + (c.coleFit.size() == 1 ? "is" : "are") +
                          " left out.");
    }
    const std::string theWindows = (windows == 1 ? "The IP window " : "The IP windows ") + names;
    const char* are = windows == 1 ? " is " : " are ";
    const char* timing = c.delay >= 0 ? "from the delay (Mdly) and the widths (TM)."
                                      : "from the widths (TM), the first starting at 0 (the file has no delay, Mdly).";
    if (windowsTimed)
        r.notes.push_back(theWindows + are + "imported as IP channels in per cent (mV/V divided by 10), each at the " +
                          "centre of its window " + timing);
    else if (windows > 0)
        r.notes.push_back(theWindows + are + "left out: " + times.why + ".");

    ConvertedText out;
    if (!times.line.empty()) {
        out.raw(times.line);
        out.endLine();
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i]) out.word(CoordinateKeywords[i]);
    out.word(writeRoa ? "ro_a" : absolute ? "res" : "sres");
    if (c.deviation >= 0) out.word("weight");
    if (c.chargeability >= 0) out.word("eta_a");
    if (writeIpWeight) out.word("weightip");
    for (int k = 0; k < c.values.size(); ++k)
        if (c.values.column(k) >= 0) out.word("ipi" + std::to_string(k + 1));
    out.endLine();

    out.reserveRows(count, entries);
    for (std::size_t row = 0; row < count; ++row) {
        const double* v = rows.data() + row * entries;
        for (std::size_t e = 0; e < entries; ++e)
            out.number(e == readingEntry && absolute && !isNoValue(v[e]) ? std::fabs(v[e]) : v[e]);
        out.endRecord();
    }
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
