#include "import/skala_importer.h"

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

/// A data row has at least this many words.
constexpr std::size_t MinDataWords = 5;
/// A coordinate of this size or more marks an electrode at infinity.
constexpr double FarMark = 1e15;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// The words of a line, commas counting as blanks.
void words(std::string_view line, arofstrM& out) {
    std::string l(line);
    for (char& ch : l)
        if (ch == ',') ch = ' ';
    RowWords(l, out);
}

struct Columns {
    std::array<int, 4> x{-1, -1, -1, -1}, y{-1, -1, -1, -1};
    int current = -1, voltage = -1, quality = -1, chargeability = -1;
};

Columns assignColumns(const arofstrM& header) {
    Columns c;
    static const char* const xNames[4][2] = {{"a", "ax"}, {"b", "bx"}, {"m", "mx"}, {"n", "nx"}};
    static const char* const yNames[4] = {"ay", "by", "my", "ny"};
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const std::string& w = header[static_cast<std::size_t>(i)];
        for (std::size_t e = 0; e < 4; ++e) {
            if (w == xNames[e][0] || has(w, xNames[e][1])) c.x[e] = i;
            if (has(w, yNames[e])) c.y[e] = i;
        }
        if (w == "i" || has(w, "tx.i")) c.current = i;
        if (w == "u" || has(w, "rx.u")) c.voltage = i;
        if (w == "q" || has(w, "q[%")) c.quality = i;
        if (has(w, "m[")) c.chargeability = i;
    }
    return c;
}

} // namespace

ImportResult ImportSkala(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;
    if (in.size() < 2) return refuseImport(fileName, "it has no data lines after its line of column names");

    arofstrM w;
    words(lowerAscii(in[0]), w);
    const Columns c = assignColumns(w);
    words(in[0], w);
    const std::string chargeabilityName =
        c.chargeability < 0 ? std::string() : "the chargeability \"" + w[static_cast<std::size_t>(c.chargeability)] + "\"";
    std::string missing;
    auto need = [&](bool ok, const char* what) {
        if (!ok) missing += std::string(missing.empty() ? "" : ", ") + what;
    };
    need(c.x[0] >= 0 || c.x[1] >= 0, "A or B");
    need(c.x[2] >= 0 || c.x[3] >= 0, "M or N");
    need(c.current >= 0, "I");
    need(c.voltage >= 0, "U");
    if (!missing.empty()) return refuseImport(fileName, "it has no column " + missing);

    static const char* const xKeywords[4] = {"c1", "c2", "p1", "p2"};
    static const char* const yKeywords[4] = {"c1y", "c2y", "p1y", "p2y"};
    ConvertedText out;
    for (std::size_t e = 0; e < 4; ++e)
        if (c.x[e] >= 0) out.word(xKeywords[e]);
    std::array<bool, 4> writeY{};
    for (std::size_t e = 0; e < 4; ++e) {
        writeY[e] = c.x[e] >= 0 && c.y[e] >= 0;
        if (writeY[e]) out.word(yKeywords[e]);
    }
    // Whether the readings keep their signs is asked once the rows have counted the negative ones:
    // the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.word("res");
    if (c.quality >= 0) out.word("weight");
    if (c.chargeability >= 0) out.word("eta_a");
    out.endLine();

    // A data row holds a field for every name of the heading, commas, blanks and tabs parting them.
    const std::size_t fields = std::max(MinDataWords, w.size());
    RowLayout layout;
    layout.fields.resize(fields);
    layout.required = fields;
    layout.separators.chars = ", \t";
    auto role = [&](int column, FieldRole what, std::string name, std::string whose = {}) {
        if (column >= 0) layout.fields[static_cast<std::size_t>(column)] = {what, std::move(name), std::move(whose), {}, {}};
    };
    role(c.current, FieldRole::Current, "the current \"I\"");
    role(c.voltage, FieldRole::Voltage, "the voltage \"U\"");
    if (c.quality >= 0) role(c.quality, FieldRole::Error, "the quality \"" + w[static_cast<std::size_t>(c.quality)] + "\"");
    role(c.chargeability, FieldRole::IpValue, chargeabilityName);
    // The y columns are read below: the nines in an electrode's x put it nowhere, and its y is not read.
    for (std::size_t e = 0; e < 4; ++e)
        role(c.x[e], FieldRole::Coordinate, "x", std::string("electrode ") + ReadingElectrodeNames[e]);
    DataRowReader reader(std::move(layout));
    if (auto refused = refuseTooManyRows(fileName, in, 1, [&](std::string_view line) { return reader.fieldsIn(line) == fields; }))
        return *refused;

    out.reserveRows(in.filledLines(), 12);
    std::vector<std::size_t> negative; ///< where the negative readings stand in the text
    ReadingSigns signs;
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    for (std::size_t k = 1; k < in.size(); ++k) {
        const RowVerdict verdict = reader.read(in[k], k + 1);
        if (k + 1 == in.size() && in.lastLineOpen() && reader.size() > 0 && reader.size() < fields)
            return refuseCutRow(fileName);
        switch (verdict) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow:
            if (reader.size() > 0) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](int column) { return column < 0 ? NoValue : reader.value(static_cast<std::size_t>(column)); };
        auto field = [&](int column) { return reader.text(static_cast<std::size_t>(column)); };
        std::array<double, 4> y{};
        for (std::size_t e = 0; e < 4; ++e) {
            if (!writeY[e]) continue;
            const std::string_view text = field(c.y[e]);
            if (isNinesMark(value(c.x[e]))) {
                y[e] = NoValue;
            } else if (givesPosition(text)) {
                y[e] = readNumber(text);
            } else {
                return refuseImport(fileName, notANumberCoordinate(k + 1, ReadingElectrodeNames[e], "y", text));
            }
        }
        auto atInfinity = [&](std::size_t e) {
            const double v = value(c.x[e]);
            return isNinesMark(v) || (!isNoValue(v) && std::fabs(v) >= FarMark);
        };
        auto position = [&](std::size_t e) { return c.x[e] < 0 || atInfinity(e) ? NoValue : value(c.x[e]); };
        if (isNoValue(position(2)) && isNoValue(position(3))) {
            ++r.skippedLines; // no potential electrode
            continue;
        }
        const double voltage = value(c.voltage), current = value(c.current);
        if (leaveOutWithoutQuotient(leftOut, {"the voltage \"U\"", voltage, field(c.voltage)},
                                    {"the current \"I\"", current, field(c.current)}, k + 1))
            continue;
        for (std::size_t e = 0; e < 4; ++e)
            if (c.x[e] >= 0) out.number(position(e));
        // The y of an electrode at 1e15 is kept: only the nines say the electrode has no place.
        for (std::size_t e = 0; e < 4; ++e)
            if (writeY[e]) out.number(y[e]);
        const double reading = voltage / current;
        ReadingElectrodes electrodes;
        for (std::size_t e = 0; e < 4; ++e)
            if (c.x[e] >= 0) electrodes[e] = readingElectrode(position(e), writeY[e] ? y[e] : 0.0, 0.0);
        signs.add(electrodes, reading);
        if (reading < 0.0) negative.push_back(out.str().size());
        out.number(reading);
        if (c.quality >= 0) out.number(DatumWeightFromError(0, 2, voltage, value(c.quality)));
        if (c.chargeability >= 0) {
            const double m = value(c.chargeability);
            out.number(reader.keptIp(static_cast<std::size_t>(c.chargeability), isNoValue(m) ? m : m / 10.0));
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
