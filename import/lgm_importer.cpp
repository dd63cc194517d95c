#include "import/lgm_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <numbers>
#include <unordered_map>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

struct Electrode {
    double x = NoValue, y = NoValue, z = NoValue;
};

/// `FindElectrodeByNumber`: the first electrode whose number, rounded, equals the given number
/// rounded (halves to even).
class ElectrodeList {
public:
    void add(double number, Electrode e) {
        if (!std::isfinite(number)) return;
        byNumber_.try_emplace(roundHalfEven(number), e);
        ++count_;
    }
    const Electrode* find(double number) const {
        if (isNoValue(number)) return nullptr;
        const auto it = byNumber_.find(roundHalfEven(number));
        return it == byNumber_.end() ? nullptr : &it->second;
    }
    int count() const { return count_; }

private:
    std::unordered_map<double, Electrode> byNumber_;
    int count_ = 0;
};

/// The device gives the phase "phi" in milliradians and no chargeability; the chargeability taken
/// from it is 2.5 times the phase in degrees.
constexpr double PhaseToChargeability = 2.5 * 180.0 / (1000.0 * std::numbers::pi);

/// The refusal of the electrode line "* Electrode [  3] x y z (m) =  4.000  0.000  0.100" (line
/// `number`) when the words after "=" are not three positions: a word there was passed over and
/// the numbers after it took its place, or the electrode was left out and its readings took it for
/// one at infinity. Empty for a line without "=".
std::string refusedPosition(std::string_view line, std::size_t number) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    const std::size_t open = line.find('['), close = line.find(']');
    const std::string name(open < close && close < eq ? TrimBlanks(line.substr(open + 1, close - open - 1)) : "");
    arofstrM words;
    RowWords(line.substr(eq + 1), words);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::string_view word = axis < words.size() ? std::string_view(words[axis]) : std::string_view();
        if (!givesPosition(word)) return notANumberCoordinate(number, name, AxisNames[axis], word);
    }
    // A position split in two ("1<TAB>5") would give the electrode the y for its x.
    if (words.size() > 3)
        return "line " + std::to_string(number) + " gives electrode " + name + " " + std::to_string(words.size()) +
               " fields where its x, y and z stand (\"" + shownField(TrimBlanks(line.substr(eq + 1)), 60) + "\")";
    return {};
}

/// A potential electrode that gives a datum its place.
bool hasPosition(const Electrode* e) { return e && !isNoValue(e->x) && std::isfinite(e->x); }

} // namespace

ImportResult ImportLgm(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    ElectrodeList electrodes;
    std::size_t k = 0;
    for (; k < in.size(); ++k) {
        std::string l = lowerAscii(in[k]);
        if (has(l, "* data ***")) break;
        if (!has(l, "* electrode [")) continue;
        for (char& ch : l)
            if (ch == '[' || ch == ']' || ch == '=') ch = ' ';
        if (std::string why = nonFiniteElectrodeEntry(l, k + 1, false); !why.empty())
            return refuseImport(fileName, why);
        if (std::string why = refusedPosition(in[k], k + 1); !why.empty()) return refuseImport(fileName, why);
        const arofdoubleM n = ParseDoubles(l, 0);
        if (n.size() >= 4) electrodes.add(n[0], Electrode{n[1], n[2], n[3]});
    }
    if (k >= in.size()) return refuseImport(fileName, "it has no data table (a line \"* Data ***\")");
    if (k + 1 >= in.size()) return refuseImport(fileName, "its data table has no column header");
    if (electrodes.count() == 0) return refuseImport(fileName, "it lists no electrode positions (\"* Electrode [\")");

    // The header line begins with the remark mark "*".
    std::string headerLine = lowerAscii(in[k + 1]);
    if (!headerLine.empty()) headerLine[0] = ' ';
    arofstrM header;
    RowWords(headerLine, header);
    std::array<int, 4> abmn{-1, -1, -1, -1};
    int u = -1, i = -1, du = -1, phi = -1;
    for (int w = 0; w < static_cast<int>(header.size()); ++w) {
        const std::string& word = header[static_cast<std::size_t>(w)];
        const char* names[4] = {"a", "b", "m", "n"};
        for (int e = 0; e < 4; ++e)
            if (word == names[e] && abmn[e] < 0) abmn[e] = w;
        if (word == "u" && u < 0) u = w;
        if (word == "i" && i < 0) i = w;
        if (word == "du") du = w;
        if (word == "phi") phi = w;
    }
    if (u < 0 || i < 0) return refuseImport(fileName, "its data table has no U or no I column");

    // A data row holds a field for every name of the heading: one of another count would be read
    // with its fields in the columns of others (dU taken as U, a current "1<TAB>5" as I 1 and U 5).
    RowLayout layout;
    layout.fields.resize(header.size());
    layout.required = header.size();
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
    };
    // An electrode number that is no number would find no electrode and stand for one at infinity;
    // only a number the list does not hold means one.
    for (std::size_t n = 0; n < 4; ++n)
        role(abmn[n], FieldRole::Electrode, "number", std::string("electrode ") + "ABMN"[n]);
    role(u, FieldRole::Voltage, "the voltage \"U\"");
    role(i, FieldRole::Current, "the current \"I\"");
    role(du, FieldRole::Error, "the error \"dU\"");
    role(phi, FieldRole::IpValue, "the chargeability from the phase \"phi\"");
    DataRowReader reader(std::move(layout));
    // The rows the loop below converts: a field for every name of the heading.
    if (auto refused = refuseTooManyRows(fileName, in, k + 3,
                                         [&](std::string_view line) { return reader.fieldsIn(line) == header.size(); }))
        return *refused;

    ConvertedText out;
    out.reserveRows(in.filledLines(), 15);
    ReadingSigns signs;
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    int chargeabilities = 0;

    // The line after the header holds the units.
    for (std::size_t line = k + 3; line < in.size(); ++line) {
        switch (reader.read(in[line], line + 1)) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut:
            if (line + 1 == in.size() && in.lastLineOpen() && reader.size() < header.size()) return refuseCutRow(fileName);
            continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[line]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column >= 0 ? reader.value(static_cast<std::size_t>(column)) : NoValue; };
        std::array<const Electrode*, 4> e{};
        for (int n = 0; n < 4; ++n) e[n] = electrodes.find(value(abmn[n]));
        if (!hasPosition(e[2]) && !hasPosition(e[3])) {
            ++r.skippedLines;
            continue;
        }
        const double uValue = value(u);
        const double iValue = value(i);
        if (leaveOutWithoutQuotient(leftOut, {"the voltage \"U\"", uValue, reader.text(static_cast<std::size_t>(u))},
                                    {"the current \"I\"", iValue, reader.text(static_cast<std::size_t>(i))}, line + 1))
            continue;
        for (int axis = 0; axis < 3; ++axis)
            for (const Electrode* p : e) {
                if (!p) {
                    out.missing();
                    continue;
                }
                out.number(axis == 0 ? p->x : axis == 1 ? p->y : p->z);
            }
        const double resistance = uValue / iValue;
        out.number(resistance);
        ReadingElectrodes at;
        for (std::size_t n = 0; n < 4; ++n)
            if (e[n]) at[n] = readingElectrode(e[n]->x, e[n]->y, e[n]->z);
        signs.add(at, resistance);
        out.number(du >= 0 ? DatumWeightFromPercent(false, uValue, value(du)) : 1.0);
        if (phi >= 0) {
            const double p = value(phi);
            const double m = reader.keptIp(static_cast<std::size_t>(phi), isNoValue(p) ? NoValue : PhaseToChargeability * p);
            if (!isNoValue(m)) ++chargeabilities;
            out.number(m);
        }
        out.endRecord();
    }

    // A negative apparent resistivity is what the device measured; a column of absolute values
    // would lose it without a word. A U / I of the geometry's sign loses nothing as its magnitude.
    std::string columns = "c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z ";
    columns += signs.negative() > 0 ? "sres " : "res ";
    columns += "weight ";
    if (phi >= 0) columns += "eta_a ";
    columns += "\r\n";
    out.str().insert(0, columns);
    if (out.records() < MinImportRecords) return reader.notes().refuseTooFewRecords(fileName);
    reader.notes().addTo(r);
    if (const std::string note = signsKeptNote(signs); !note.empty()) r.notes.push_back(note);
    // The device measures no chargeability: the user should know these are derived from phases.
    if (chargeabilities > 0)
        r.notes.push_back("The chargeabilities (eta_a) are derived from the phases of the column \"phi\": 2.5 times "
                          "the phase in degrees, that is " +
                          FloatToTextDigits(PhaseToChargeability, 4, 0) + " times phi in mrad.");
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
