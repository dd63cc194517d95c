#include "import/ertlab_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// A data line has at least this many words; an electrode line at least 3.
constexpr std::size_t MinDataWords = 5;
constexpr std::size_t MinElectrodeWords = 3;

struct Electrode {
    double x = 0.0, y = 0.0, z = 0.0;
    std::string cable;
    int id = 0;
    /// Why the electrode has no position, naming it ("electrode 3 of cable C1 (line 5: x "x")");
    /// empty when every coordinate it has a column for is a number.
    std::string unplaced;
};

enum ElectrodeRole { Cable, Id, X, Y, Z, ElectrodeRoleCount };
/// Data roles: cable and number of A, B, M, N, then V/I.
enum DataRole { CableA, ElecA, CableB, ElecB, CableM, ElecM, CableN, ElecN, Resistance, DataRoleCount };

/// The IP windows a file declares: "#data_ip_wind_col= 14" (window 1), "#data_ip_win2_col= 016"
/// or "#data_ip_win12_col= 36", "#data_ip_scale= 1000.0", the delay "#TIPDly 10" and the widths
/// "#TW01 16.667" in milliseconds.
struct IpDeclarations {
    WindowTable values{MaxRawChannels};
    arofdoubleM widths = arofdoubleM(99, NoValue); ///< ms, by window number - 1; NaN when not a number
    double delay = NoValue;                        ///< ms; NaN when not a number
    double scale = NoValue;                        ///< NaN when not a number
    std::string broken;                            ///< the first window column declaration that names no column
    bool chargeability = false;                    ///< "#TChrg": the windows hold chargeabilities
};

/// How a file gives the values of an IP window.
enum class IpUnit {
    /// The decay voltage over the current, in ohms like V/I (the DAS-1's "(Ohms)").
    Ohms,
    /// The chargeability itself ("#TChrg", "(mV/V)").
    MilliVoltPerVolt,
};

/// Columns of both blocks (0-based, -1 none) and how their lines are split.
struct Layout {
    std::array<int, ElectrodeRoleCount> electrode;
    std::array<int, DataRoleCount> data;
    bool declared = false; ///< from "#..._col=" lines; words are then separated by commas too
    IpDeclarations ip;

    Layout() {
        electrode.fill(-1);
        data.fill(-1);
    }
};

/// The words of a line: blanks and tabs separate them, and commas too in a declared layout.
void splitLine(std::string_view line, bool commas, arofstrM& out) {
    if (!commas) {
        RowWords(line, out);
    } else {
        std::string spaced(line);
        for (char& ch : spaced)
            if (ch == ',') ch = ' ';
        RowWords(spaced, out);
    }
}

/// The one number after the name of a declaration line ("#TW01 \t 16.667", "#data_ip_scale= 1000.0"),
/// before its remark ("!..."); NaN when it holds no single number.
double declaredNumber(std::string_view line, std::size_t nameLength) {
    std::string_view rest = line.substr(nameLength);
    rest = rest.substr(0, rest.find('!'));
    if (const std::size_t eq = rest.find('='); eq != std::string_view::npos) rest.remove_prefix(eq + 1);
    const arofdoubleM n = ParseDoubles(rest, 0);
    return n.size() == 1 && std::isfinite(n[0]) ? n[0] : std::nan("");
}

/// The window number of a window declaration's name: "#data_ip_wind_col" is window 1,
/// "#data_ip_win7_col" and "#data_ip_win07_col" window 7; -1 for other names.
int declaredWindow(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) return -1;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (middle == "d") return 1;
    if (DigitsOnly(middle) != middle) return -1;
    return WindowNumberFromText(middle);
}

/// The IP declaration on lower-cased line `l` whose name is `name`, if it is one.
void readIpDeclaration(const std::string& l, const std::string& name, IpDeclarations& ip,
                       std::vector<std::string>& notes) {
    if (name == "#data_ip_scale") ip.scale = declaredNumber(l, name.size());
    if (name == "#tipdly") ip.delay = declaredNumber(l, name.size());
    if (name == "#tchrg") ip.chargeability = true;
    if (const int n = declaredWindow(name, "#tw", ""); n > 0) ip.widths[static_cast<std::size_t>(n - 1)] = declaredNumber(l, name.size());
    const int n = declaredWindow(name, "#data_ip_win", "_col");
    if (n <= 0) return;
    const double c = declaredNumber(l, name.size());
    int column = 0;
    if (c < 0.0) return; // "-001": the window is not measured
    if (!roundToInt(c, column) || column != c || column < 1 || column > 1000) {
        if (ip.broken.empty()) ip.broken = std::string(TrimBlanks(l.substr(0, l.find('!'))));
        return;
    }
    ip.values.place(n, column - 1, name, notes);
}

/// The declarations "#elec_x_col= 3", "#data_a_cable_col= 2", "#data_res_col= 011" (columns
/// counted from 1; -1 for none), and those of the IP windows.
void readDeclarations(const ImportLines& in, Layout& layout, std::vector<std::string>& notes) {
    static const std::pair<const char*, ElectrodeRole> electrodeNames[] = {
        {"#elec_cable_col", Cable}, {"#elec_id_col", Id}, {"#elec_x_col", X}, {"#elec_y_col", Y}, {"#elec_z_col", Z}};
    static const std::pair<const char*, DataRole> dataNames[] = {
        {"#data_a_cable_col", CableA}, {"#data_a_elec_col", ElecA}, {"#data_b_cable_col", CableB},
        {"#data_b_elec_col", ElecB},   {"#data_m_cable_col", CableM}, {"#data_m_elec_col", ElecM},
        {"#data_n_cable_col", CableN}, {"#data_n_elec_col", ElecN},   {"#data_res_col", Resistance}};
    auto column = [](std::string_view l) {
        const std::size_t eq = l.find('=');
        if (eq == std::string_view::npos) return -2;
        const arofdoubleM n = ParseDoubles(l.substr(eq + 1), 0);
        int c = 0;
        if (n.size() != 1 || !roundToInt(n[0], c) || c < 1 || c > 1000) return -1;
        return c - 1;
    };
    for (std::string_view raw : in) {
        if (raw.empty() || raw[0] != '#') continue;
        const std::string l = lowerAscii(raw);
        const std::string name = l.substr(0, l.find_first_of("= \t"));
        for (const auto& [word, role] : electrodeNames)
            if (name == word && column(l) >= -1) layout.electrode[role] = column(l), layout.declared = true;
        for (const auto& [word, role] : dataNames)
            if (name == word && column(l) >= -1) layout.data[role] = column(l), layout.declared = true;
        readIpDeclaration(l, name, layout.ip, notes);
    }
}

/// The IP windows to import (numbers from 1) and their channel times in seconds, or why the IP of
/// the file is left out.
struct IpPlan {
    std::vector<int> windows;
    std::vector<IpUnit> units; ///< one per window
    arofdoubleM times;
    arofdoubleM widths; ///< s, one per time
    std::string leftOut;
    std::string converted; ///< how the windows' values become per cent, for the note
};

/// "window 2", "windows 1 to 3" or "windows 1, 3 and 5".
std::string windowNumbers(const std::vector<int>& n) {
    if (n.size() == 1) return "window " + std::to_string(n[0]);
    bool run = true;
    for (std::size_t k = 1; k < n.size(); ++k) run = run && n[k] == n[k - 1] + 1;
    if (run) return "windows " + std::to_string(n.front()) + " to " + std::to_string(n.back());
    std::string text = "windows ";
    for (std::size_t k = 0; k < n.size(); ++k)
        text += (k == 0 ? "" : k + 1 == n.size() ? " and " : ", ") + std::to_string(n[k]);
    return text;
}

/// Where the unit of a window comes from.
enum class UnitSource { UnitsRow, Declared, Default };

/// `unitsRow`: the words of the units row under "#data_start" ("(Ohms)", "(mV/V)", ...) as the data
/// rows count their columns; empty when the file has none.
IpPlan planIp(const IpDeclarations& d, const arofstrM& unitsRow) {
    IpPlan p;
    for (int k = 0; k < d.values.size(); ++k)
        if (d.values.column(k) >= 0) p.windows.push_back(k + 1);
    if (p.windows.empty() && d.broken.empty()) return p;
    auto leave = [&p](std::string why) {
        p.windows.clear();
        p.units.clear();
        p.leftOut = "The IP windows of the file are left out: " + why + ".";
        return p;
    };
    if (!d.broken.empty()) return leave("\"" + d.broken + "\" names no column of the data rows");
    // A window's unit is the one its column has in the units row; without one, "#TChrg" says the
    // windows hold chargeabilities, which ERTLab writes in mV/V, and the DAS-1 otherwise writes them
    // in ohms like V/I.
    bool ohms = false;
    std::vector<int> inMilliVoltPerVolt, inOhms;
    std::vector<UnitSource> sources;
    for (const int n : p.windows) {
        const auto column = static_cast<std::size_t>(d.values.column(n - 1));
        const std::string word = column < unitsRow.size() ? unitsRow[column] : std::string();
        const std::string unit = lowerAscii(word);
        const std::string window = "window " + std::to_string(n);
        IpUnit u = d.chargeability ? IpUnit::MilliVoltPerVolt : IpUnit::Ohms;
        // A units row that stops short of a window's column says nothing of it: read as ohms, a
        // chargeability in mV/V would come out 10 to 60 times off. Only "#TChrg" can tell.
        if (!unitsRow.empty() && column >= unitsRow.size() && !d.chargeability)
            return leave("its units row under #data_start ends before the column of " + window +
                         ", and the file does not declare chargeabilities (#TChrg), so the unit of " + window +
                         " is unknown");
        sources.push_back(column < unitsRow.size() && !unit.empty() ? UnitSource::UnitsRow
                          : d.chargeability                          ? UnitSource::Declared
                                                                     : UnitSource::Default);
        if (unit == "(ohms)" || unit == "(ohm)") {
            if (d.chargeability)
                return leave("it declares chargeabilities (#TChrg), but its units row gives " + window + " in \"" + word + "\"");
            u = IpUnit::Ohms;
        } else if (unit == "(mv/v)") {
            u = IpUnit::MilliVoltPerVolt;
        } else if (!unit.empty()) {
            return leave("its units row gives " + window + " in \"" + word + "\", which is neither (Ohms) nor (mV/V)");
        }
        p.units.push_back(u);
        ohms = ohms || u == IpUnit::Ohms;
        (u == IpUnit::Ohms ? inOhms : inMilliVoltPerVolt).push_back(n);
    }
    auto from = [&](IpUnit unit) {
        bool row = false, declared = false, byDefault = false;
        for (std::size_t k = 0; k < p.windows.size(); ++k) {
            if (p.units[k] != unit) continue;
            row = row || sources[k] == UnitSource::UnitsRow;
            declared = declared || sources[k] == UnitSource::Declared;
            byDefault = byDefault || sources[k] == UnitSource::Default;
        }
        std::string why = row ? "as its units row says" : "";
        if (declared) why += std::string(why.empty() ? "" : "; ") + "as the file declares chargeabilities (#TChrg)";
        if (byDefault)
            why += std::string(why.empty() ? "" : "; ") + "the file gives no unit, and the DAS-1 writes them so";
        return why;
    };
    // Only a window in ohms needs the scale that turns its part of the primary voltage into mV/V.
    if (ohms && isNoValue(d.scale)) return leave("it gives no IP scale (#data_ip_scale)");
    if (ohms && !(d.scale > 0.0)) return leave("its IP scale (#data_ip_scale) is no positive number");
    // Without a delay the first window starts with the end of the current.
    const double delay = isNoValue(d.delay) ? 0.0 : d.delay;
    if (!(delay >= 0.0)) return leave("its IP delay (#TIPDly) is no number of milliseconds");
    arofdoubleM widths;
    for (int n = 1; n <= p.windows.back(); ++n) {
        const double w = d.widths[static_cast<std::size_t>(n - 1)];
        const std::string tw = std::string(n < 10 ? "#TW0" : "#TW") + std::to_string(n);
        if (isNoValue(w)) return leave("window " + std::to_string(n) + " has no width (" + tw + ")");
        if (!(w > 0.0)) return leave("the width of window " + std::to_string(n) + " (" + tw + ") is no positive number");
        widths.push_back(w / 1000.0);
    }
    p.times = WindowCentres(delay / 1000.0, widths);
    for (double t : p.times)
        if (!std::isfinite(t)) return leave("its window times overflow");
    p.widths = std::move(widths);
    std::string& c = p.converted;
    if (!inMilliVoltPerVolt.empty())
        c = "The IP " + windowNumbers(inMilliVoltPerVolt) + " of the file, in mV/V (" + from(IpUnit::MilliVoltPerVolt) +
            ")" + (inMilliVoltPerVolt.size() == 1 ? ", is" : ", are") +
            " imported as IP channels in per cent: divided by 10.";
    if (!inOhms.empty())
        c += std::string(c.empty() ? "" : " ") + "The IP " + windowNumbers(inOhms) + " of the file, in ohms (" +
             from(IpUnit::Ohms) + ")" + (inOhms.size() == 1 ? ", is" : ", are") +
             " imported as IP channels in per cent: each divided by the reading's V/I, " +
             "times the IP scale " + FloatToTextShortest(d.scale) + " (#data_ip_scale) into mV/V, divided by 10.";
    return p;
}

/// Roles from a header line of names, the last matching word winning.
void headerRoles(std::string_view line, const char* const* names, int count, int* roles) {
    std::string l = lowerAscii(line);
    for (char& ch : l)
        if (ch == '!') ch = ' ';
    const arofstrM words = SplitWords(l, 0);
    for (int i = 0; i < static_cast<int>(words.size()); ++i)
        for (int r = 0; r < count; ++r)
            if (!words[static_cast<std::size_t>(i)].empty() && has(words[static_cast<std::size_t>(i)], names[r])) roles[r] = i;
}

/// A line of remarks.
bool isRemark(std::string_view line) { return TrimBlanks(line).starts_with('!'); }

/// The words of the units row among the remark lines that open the data block at line `k`
/// ("! num   Ca El ... (Ohms)    (Ohms)   (Volts) ..."), split as the data rows are so that each
/// unit stands at its column; empty when no remark line there holds a unit in brackets.
arofstrM unitsRow(const ImportLines& in, std::size_t k, bool commas) {
    arofstrM words;
    for (; k < in.size(); ++k) {
        const std::string_view line = TrimBlanks(in[k]);
        if (line.empty()) continue;
        if (!line.starts_with('!')) break;
        std::string spaced(line);
        for (char& ch : spaced)
            if (ch == '!') ch = ' ';
        splitLine(spaced, commas, words);
        for (const std::string& w : words)
            if (w.size() > 2 && w.front() == '(' && w.back() == ')') return words;
    }
    return {};
}

/// "3 of cable C1" (or "3" in a file without cables): what follows the word "electrode".
std::string electrodeLabel(const std::string& cable, int id, bool cables) {
    return std::to_string(id) + (cables ? " of cable " + cable : std::string());
}

/// "2 readings use electrodes whose position is no number: electrode 3 of cable C1 (line 5: x
/// "x"), ..."; at most a few electrodes named.
std::string unplacedReadings(int readings, const std::vector<std::string>& electrodes) {
    constexpr std::size_t Named = 5;
    std::string text = std::to_string(readings) + (readings == 1 ? " reading uses" : " readings use") +
                       (electrodes.size() == 1 ? " an electrode whose position is no number: "
                                               : " electrodes whose position is no number: ");
    for (std::size_t e = 0; e < electrodes.size() && e < Named; ++e) text += (e > 0 ? ", " : "") + electrodes[e];
    if (electrodes.size() > Named) text += ", and " + std::to_string(electrodes.size() - Named) + " more";
    return text;
}

/// Whether `line` holds the marker `word` ("#data_end", in lower case) in any case of its letters.
bool holds(std::string_view line, std::string_view word) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1))
        if (line.size() - at >= word.size() &&
            std::equal(word.begin(), word.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                       [&](char w, char c) { return w == lower(c); }))
            return true;
    return false;
}

/// Whether `c` parts two fields of a row: blanks and tabs do, and commas in a declared layout.
bool parts(char c, bool commas) { return c == ' ' || c == '\t' || (c == ',' && commas); }

/// The count of fields of `line`, runs of separators parting them.
std::size_t countFields(std::string_view line, bool commas) {
    std::size_t fields = 0;
    bool inField = false;
    for (const char c : line) {
        const bool separator = parts(c, commas);
        fields += !separator && !inField;
        inField = !separator;
    }
    return fields;
}

/// The count of fields most lines of a block hold that hold `fewest` or more: its lines from line
/// `k` up to the one that holds `end`, remarks left out.
std::size_t usualWidth(const ImportLines& in, std::size_t k, std::string_view end, bool commas, std::size_t fewest) {
    std::map<std::size_t, std::size_t> lines; // fields -> lines
    for (; k < in.size(); ++k) {
        const std::string_view line = in[k];
        if (holds(line, end)) break;
        if (isRemark(line)) continue;
        if (const std::size_t count = countFields(line, commas); count >= fewest) ++lines[count];
    }
    std::size_t width = 0, most = 0;
    for (const auto& [count, n] : lines)
        if (n > most) width = count, most = n;
    return width;
}

/// The row of a block's lines (those from line `k` up to the one that holds `end`): the fields
/// most of its lines hold (of those that hold `fewest` or more), and at least the `columns` the
/// reader takes (-1: none), every one of them required; blanks and tabs part them, and commas in a
/// declared layout.
template <std::size_t N>
RowLayout blockRow(const ImportLines& in, std::size_t k, std::string_view end, bool commas, std::size_t fewest,
                   const std::array<int, N>& columns) {
    std::size_t fields = usualWidth(in, k, end, commas, fewest);
    for (const int column : columns) fields = std::max(fields, static_cast<std::size_t>(column + 1));
    RowLayout row;
    row.fields.resize(fields);
    row.required = fields;
    row.separators = {commas ? " \t," : " \t", true};
    return row;
}

/// Field `column` (from 0) of `line`, runs of separators parting them; empty when the line has fewer.
std::string_view fieldAt(std::string_view line, std::size_t column, bool commas) {
    std::size_t k = 0;
    for (std::size_t field = 0;; ++field) {
        while (k < line.size() && parts(line[k], commas)) ++k;
        if (k == line.size()) return {};
        const std::size_t start = k;
        while (k < line.size() && !parts(line[k], commas)) ++k;
        if (field == column) return line.substr(start, k - start);
    }
}

/// An electrode number: an optional sign and digits only.
bool readInteger(std::string_view text, int& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

ImportResult ImportErtlab(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    Layout layout;
    readDeclarations(in, layout, r.notes);

    std::size_t k = 0;
    auto findLine = [&](std::string_view word) {
        while (k < in.size() && !holds(in[k], word)) ++k;
        return k < in.size();
    };
    if (!findLine("#elec_start")) return refuseImport(fileName, "it has no electrode block (#elec_start)");
    ++k;
    if (k >= in.size()) return refuseImport(fileName, "its electrode block is empty");
    if (!layout.declared) {
        static const char* const names[] = {"cable", "id", "x(m)", "y(m)", "z(m)"};
        headerRoles(in[k], names, ElectrodeRoleCount, layout.electrode.data());
    }
    const auto& ec = layout.electrode;
    if (ec[X] < 0 && ec[Y] < 0)
        return refuseImport(fileName, "its electrode block has no coordinate column (x(m) or #elec_x_col)");
    ++k;

    // The electrode lines hold the fields most of them hold. One of another count is read by no
    // position: its electrode has none, and the readings that use it are left out, named.
    RowLayout electrodeRow = blockRow(in, k, "#elec_end", layout.declared, MinElectrodeWords, ec);
    const std::size_t electrodeFields = electrodeRow.fields.size();
    electrodeRow.placeless = RowLayout::Placeless::LeaveOutWord;
    if (ec[Id] >= 0) electrodeRow.fields[static_cast<std::size_t>(ec[Id])] = {FieldRole::Electrode, "number", "an electrode", {}, {}};
    for (int axis = 0; axis < 3; ++axis)
        if (const int column = ec[X + axis]; column >= 0)
            electrodeRow.fields[static_cast<std::size_t>(column)] = {FieldRole::Coordinate, AxisNames[axis], "an electrode", {}, {}};
    DataRowReader electrodeLine(std::move(electrodeRow));

    std::vector<Electrode> electrodes;
    for (; k < in.size(); ++k) {
        const std::string_view line = in[k];
        if (holds(line, "#elec_end")) break;
        if (isRemark(line)) continue;
        const RowVerdict verdict = electrodeLine.read(line, k + 1);
        // A line of fewer words names no electrode with a position.
        if (verdict == RowVerdict::NoRow || electrodeLine.size() < MinElectrodeWords) continue;
        auto field = [&](int column) {
            return column >= 0 && static_cast<std::size_t>(column) < electrodeLine.size()
                       ? electrodeLine.text(static_cast<std::size_t>(column))
                       : std::string_view();
        };
        Electrode e;
        const std::string_view cable = field(ec[Cable]);
        e.cable = lowerAscii(cable);
        if (ec[Id] >= 0 && !readInteger(field(ec[Id]), e.id))
            return refuseImport(fileName, "the electrode number \"" + shownField(field(ec[Id])) + "\" on line " +
                                              std::to_string(k + 1) + " is no whole number");
        const std::string label = electrodeLabel(std::string(cable), e.id, ec[Cable] >= 0);
        if (electrodeLine.size() != electrodeFields) {
            // Its fields would take their neighbours' places.
            e.unplaced = "electrode " + label + " (line " + std::to_string(k + 1) + ": its line does not hold the " +
                         std::to_string(electrodeFields) + " fields of the electrode block's lines)";
            electrodes.push_back(std::move(e));
            continue;
        }
        // A coordinate that is no number leaves the electrode without a position: written as "*",
        // it would stand for an electrode far away (x) or at 0 (y, z). One spelt as a number past
        // the range refuses the file, as in every reader.
        std::string faults;
        std::array<double, 3> at{};
        for (int axis = 0; axis < 3; ++axis) {
            const int column = ec[X + axis];
            if (column < 0) continue;
            const auto c = static_cast<std::size_t>(column);
            const FieldKind kind = electrodeLine.kind(c);
            if (kind == FieldKind::Number && exponent23Carries(electrodeLine.value(c))) {
                at[static_cast<std::size_t>(axis)] = electrodeLine.value(c);
            } else if (kind == FieldKind::NoNumber) {
                faults += (faults.empty() ? "" : ", ") + std::string(AxisNames[axis]) + " \"" + shownField(field(column)) + "\"";
            } else {
                return refuseImport(fileName, notANumberCoordinate(k + 1, label, AxisNames[axis], field(column)));
            }
        }
        if (verdict == RowVerdict::Refused) return refuseImport(fileName, electrodeLine.refusal());
        e.x = at[0], e.y = at[1], e.z = at[2];
        if (!faults.empty()) e.unplaced = "electrode " + label + " (line " + std::to_string(k + 1) + ": " + faults + ")";
        electrodes.push_back(std::move(e));
    }
    if (electrodes.empty()) return refuseImport(fileName, "its electrode block lists no electrode");
    // The first electrode of a cable and number is the one looked up.
    std::map<std::pair<std::string, int>, int> byName;
    for (std::size_t e = 0; e < electrodes.size(); ++e)
        byName.emplace(std::make_pair(electrodes[e].cable, electrodes[e].id), static_cast<int>(e));

    if (!findLine("#data_start")) return refuseImport(fileName, "it has no data block (#data_start)");
    ++k;
    if (!layout.declared && k < in.size()) {
        static const char* const names[] = {"cable_a", "elec_a", "cable_b", "elec_b", "cable_m",
                                            "elec_m",  "cable_n", "elec_n", "v/i(ohm)"};
        headerRoles(in[k], names, DataRoleCount, layout.data.data());
    }
    const auto& dc = layout.data;
    if (dc[Resistance] < 0) return refuseImport(fileName, "its data block has no V/I column (v/i(ohm) or #data_res_col)");
    if (dc[ElecM] < 0 && dc[ElecN] < 0)
        return refuseImport(fileName, "its data block has no M or N electrode column (elec_m, elec_n)");
    // The rows of the data block, up to its end, as the loop below takes them.
    bool ended = false;
    arofstrM words;
    if (auto refused = refuseTooManyRows(fileName, in, k, [&](std::string_view line) {
            const std::string l = lowerAscii(line);
            ended = ended || has(l, "#data_end");
            if (ended || isRemark(l)) return false;
            splitLine(l, layout.declared, words);
            return words.size() >= MinDataWords && static_cast<int>(words.size()) > dc[Resistance];
        }))
        return *refused;
    const IpPlan ip = planIp(layout.ip, unitsRow(in, k, layout.declared));
    if (!ip.leftOut.empty()) r.notes.push_back(ip.leftOut);
    if (!ip.converted.empty()) r.notes.push_back(ip.converted);

    // The data row: the fields most rows hold (a declaration may name a column beyond every row, a
    // window the instrument did not write, and the instrument writes words after the declared
    // columns: the date, the gains), and at least those the electrodes and V/I stand in.
    RowLayout row = blockRow(in, k, "#data_end", layout.declared, MinDataWords, dc);
    const std::size_t rowFields = row.fields.size();
    row.fieldsOf = "the data block's rows";
    static const std::string ResistanceName = "the resistance (V/I)";
    std::vector<std::string> windowNames; ///< as the notes name the IP windows
    for (const int n : ip.windows) windowNames.push_back("IP window " + std::to_string(n));
    for (std::size_t w = 0; w < ip.windows.size(); ++w)
        if (const auto column = static_cast<std::size_t>(layout.ip.values.column(ip.windows[w] - 1)); column < rowFields)
            row.fields[column] = {FieldRole::IpValue, windowNames[w], {}, {}, {"*"}};
    static const char* const RoleNames[4] = {"A", "B", "M", "N"};
    for (int role = 0; role < 4; ++role)
        if (const int column = dc[2 * role + 1]; column >= 0)
            row.fields[static_cast<std::size_t>(column)] = {FieldRole::Electrode, "number",
                                                            std::string("electrode ") + RoleNames[role], {}, {}};
    const auto resistanceColumn = static_cast<std::size_t>(dc[Resistance]);
    // The instrument writes "*" where it took no measurement ("* * TX Resist. out of range * *").
    row.fields[resistanceColumn] = {FieldRole::Reading, ResistanceName, {}, {}, {"*"}};
    DataRowReader reader(std::move(row));
    LeftOutReadings& leftOut = reader.notes().withoutValue;

    struct Datum {
        std::array<int, 4> electrode; ///< positions in `electrodes`, -1 none
        double resistance;
    };
    std::vector<Datum> data;
    arofdoubleM ipValues; ///< per cent, ip.windows.size() for each datum
    int rowsWithoutIp = 0;
    std::array<bool, 4> remote{};
    ReadingSigns signs;
    int unplacedCount = 0;    ///< readings left out for an electrode without a position
    std::vector<int> unplaced; ///< those electrodes, in the order the readings first name them
    std::pair<std::string, int> name; ///< the cable (lower-cased) and number looked up
    // Such an electrode stands in no place the file gives: its reading goes in without it, named.
    LeftOutReadings unlisted(LeftOutReadings::Wording{
        " reading", " readings", " names an electrode the electrode block does not list and goes in without it",
        " name electrodes the electrode block does not list and go in without them", false});
    for (; k < in.size(); ++k) {
        const std::string_view line = in[k];
        if (holds(line, "#data_end")) break;
        if (isRemark(line)) continue;
        // A measurement the instrument could not take has "*" for its V/I, and words in place of
        // the fields after it.
        if (fieldAt(line, resistanceColumn, layout.declared) == "*") {
            leftOut.add(ResistanceName + " is not a number", k + 1, "*");
            continue;
        }
        const RowVerdict verdict = reader.read(line, k + 1);
        if (k + 1 == in.size() && in.lastLineOpen() && verdict != RowVerdict::Read && reader.size() < rowFields)
            return refuseCutRow(fileName);
        switch (verdict) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(line).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        const double resistance = reader.value(resistanceColumn);
        if (leaveOutWithoutValue(leftOut, ResistanceName, resistance, reader.text(resistanceColumn), k + 1)) continue;
        Datum d{{-1, -1, -1, -1}, resistance};
        std::array<bool, 4> onRemoteCable{};
        std::array<int, 4> unlistedIds{};
        std::array<bool, 4> isUnlisted{};
        bool placed = true;
        for (int role = 0; role < 4; ++role) {
            const int numberColumn = dc[2 * role + 1];
            if (numberColumn < 0) continue;
            const std::string_view number = reader.text(static_cast<std::size_t>(numberColumn));
            if (!readInteger(number, name.second))
                return refuseImport(fileName, "the electrode number \"" + shownField(number) + "\" on line " +
                                                  std::to_string(k + 1) + " is no whole number");
            const int cableColumn = dc[2 * role];
            name.first.assign(cableColumn >= 0 ? reader.text(static_cast<std::size_t>(cableColumn)) : std::string_view());
            lowerAsciiInPlace(name.first);
            const auto found = byName.find(name);
            if (found == byName.end()) {
                isUnlisted[static_cast<std::size_t>(role)] = true;
                unlistedIds[static_cast<std::size_t>(role)] = name.second;
                continue;
            }
            d.electrode[static_cast<std::size_t>(role)] = found->second;
            onRemoteCable[static_cast<std::size_t>(role)] = has(name.first, "out");
            if (!electrodes[static_cast<std::size_t>(found->second)].unplaced.empty()) {
                placed = false;
                if (std::find(unplaced.begin(), unplaced.end(), found->second) == unplaced.end())
                    unplaced.push_back(found->second);
            }
        }
        if (!placed) {
            ++r.skippedLines;
            ++unplacedCount;
            continue;
        }
        if (d.electrode[2] < 0 && d.electrode[3] < 0) {
            reader.notes().shape.add("neither its M nor its N electrode is in the electrode block", k + 1);
            continue;
        }
        for (std::size_t role = 0; role < 4; ++role)
            if (isUnlisted[role]) {
                const int cableColumn = dc[2 * role];
                const std::string_view cable = cableColumn >= 0 ? reader.text(static_cast<std::size_t>(cableColumn)) : "";
                unlisted.add("electrode " + electrodeLabel(std::string(cable), unlistedIds[role], cableColumn >= 0), k + 1);
            }
        for (std::size_t role = 0; role < 4; ++role) remote[role] = remote[role] || onRemoteCable[role];
        ReadingElectrodes at;
        for (std::size_t role = 0; role < 4; ++role)
            if (const int e = d.electrode[role]; e >= 0) {
                const Electrode& el = electrodes[static_cast<std::size_t>(e)];
                at[role] = readingElectrode(el.x, el.y, el.z);
            }
        signs.add(at, resistance);
        data.push_back(d);
        bool complete = true;
        for (std::size_t w = 0; w < ip.windows.size(); ++w) {
            const auto column = static_cast<std::size_t>(layout.ip.values.column(ip.windows[w] - 1));
            // "*" and a column beyond the rows leave the value open; a field that is no number is
            // named by the reader.
            const FieldKind kind = column < rowFields ? reader.kind(column) : FieldKind::Mark;
            if (kind != FieldKind::Number) {
                complete = complete && kind != FieldKind::Mark;
                ipValues.push_back(NoValue);
                continue;
            }
            const double v = reader.value(column);
            // The decay voltage over the current, over V/I, is the decay as a part of the primary
            // voltage, which the scale turns into mV/V (1000 for that ratio); per cent is mV/V over 10.
            const double m = ip.units[w] == IpUnit::MilliVoltPerVolt ? v / 10.0 : v / resistance * layout.ip.scale / 10.0;
            // One past any chargeability (no decay exceeds the primary voltage itself) is left out
            // and named.
            ipValues.push_back(reader.keptIp(column, m));
        }
        if (!complete) ++rowsWithoutIp;
    }
    std::vector<std::string> unplacedNames;
    for (const int e : unplaced) unplacedNames.push_back(electrodes[static_cast<std::size_t>(e)].unplaced);
    if (data.size() < static_cast<std::size_t>(MinImportRecords)) {
        if (unplacedCount > 0)
            return refuseImport(fileName, "it holds fewer than two usable data rows: " +
                                              unplacedReadings(unplacedCount, unplacedNames));
        return reader.notes().refuseTooFewRecords(fileName);
    }
    reader.notes().addTo(r);
    unlisted.addTo(r);
    if (unplacedCount > 0)
        r.notes.push_back(unplacedReadings(unplacedCount, unplacedNames) + (unplacedCount == 1 ? "; it is" : "; they are") +
                          " left out.");

    const bool absolute = askAbsoluteValues(ui, signs, r);
    if (rowsWithoutIp > 0)
        r.notes.push_back(std::to_string(rowsWithoutIp) + " of the " + std::to_string(data.size()) +
                          " data rows lack an IP window value (no number); those values are left open.");
    ConvertedText out;
    if (!ip.windows.empty()) {
        out.windowLines("#chan_time ", ip.times, ip.widths);
    }
    static const char* const keywords[4] = {"c1x c1y c1z ", "c2x c2y c2z ", "p1x p1y p1z ", "p2x p2y p2z "};
    for (int role = 0; role < 4; ++role) {
        if (remote[static_cast<std::size_t>(role)]) out.raw("*");
        out.raw(keywords[role]);
    }
    out.word(absolute ? "res" : "sres");
    for (const int n : ip.windows) out.word("ipi" + std::to_string(n));
    out.endLine();
    const std::size_t windows = ip.windows.size();
    out.reserveRows(data.size(), 13 + windows);
    for (std::size_t row = 0; row < data.size(); ++row) {
        const Datum& d = data[row];
        for (int e : d.electrode) {
            if (e < 0) {
                out.raw("* * * ");
                continue;
            }
            const Electrode& el = electrodes[static_cast<std::size_t>(e)];
            out.number(el.x);
            out.number(el.y);
            out.number(el.z);
        }
        out.number(absolute ? std::fabs(d.resistance) : d.resistance);
        for (std::size_t w = 0; w < windows; ++w) out.number(ipValues[row * windows + w]);
        out.endRecord();
    }
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
