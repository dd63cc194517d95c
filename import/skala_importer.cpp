#include "import/skala_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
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

    int lastColumn = std::max({c.current, c.voltage, c.quality, c.chargeability});
    for (std::size_t e = 0; e < 4; ++e) lastColumn = std::max({lastColumn, c.x[e], writeY[e] ? c.y[e] : -1});
    // A row holds a field for every name of the heading: one short of a field would be read with
    // the fields after the gap in the wrong columns.
    const std::size_t needed = std::max({MinDataWords, static_cast<std::size_t>(lastColumn) + 1, w.size()});
    if (auto refused = refuseTooManyRows(fileName, in, 1, [&](std::string_view line) {
            words(line, w);
            return w.size() >= needed;
        }))
        return *refused;

    CoordinateColumns coordinates;
    coordinates.fill(-1);
    for (std::size_t e = 0; e < 4; ++e) {
        coordinates[e] = c.x[e];
        if (writeY[e]) coordinates[4 + e] = c.y[e];
    }
    out.reserveRows(in.filledLines(), 12);
    std::vector<std::size_t> negative; ///< where the negative readings stand in the text
    ReadingSigns signs;
    LeftOutReadings leftOut;
    LeftOutReadings ipLeftOut = LeftOutReadings::ipValues();
    for (std::size_t k = 1; k < in.size(); ++k) {
        words(in[k], w);
        if (w.size() < needed) {
            if (k + 1 == in.size() && in.lastLineOpen() && !w.empty())
                return refuseCutRow(fileName);
            if (spellsCoordinate(w, coordinates))
                leaveOutShortRow(leftOut, k + 1);
            else if (!w.empty())
                ++r.skippedLines;
            continue;
        }
        auto value = [&](int column) { return fieldNumber(w, column); };
        // The nines put an electrode nowhere: its y is not read.
        CoordinateColumns read = coordinates;
        for (std::size_t e = 0; e < 4; ++e)
            if (c.x[e] >= 0 && isNinesMark(value(c.x[e]))) read[4 + e] = -1;
        if (std::string why = refusedCoordinate(w, read, k + 1); !why.empty()) return refuseImport(fileName, why);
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
        if (leaveOutWithoutQuotient(leftOut, {"the voltage \"U\"", voltage, w[static_cast<std::size_t>(c.voltage)]},
                                    {"the current \"I\"", current, w[static_cast<std::size_t>(c.current)]}, k + 1))
            continue;
        for (std::size_t e = 0; e < 4; ++e)
            if (c.x[e] >= 0) out.number(position(e));
        // The y of an electrode at 1e15 is kept: only the nines say the electrode has no place.
        for (std::size_t e = 0; e < 4; ++e)
            if (writeY[e]) out.number(isNinesMark(value(c.x[e])) ? NoValue : value(c.y[e]));
        const double reading = voltage / current;
        ReadingElectrodes electrodes;
        for (std::size_t e = 0; e < 4; ++e)
            if (c.x[e] >= 0)
                electrodes[e] = readingElectrode(position(e), writeY[e] && !isNinesMark(value(c.x[e])) ? value(c.y[e]) : 0.0, 0.0);
        signs.add(electrodes, reading);
        if (reading < 0.0) negative.push_back(out.str().size());
        out.number(reading);
        if (c.quality >= 0) out.number(DatumWeightFromError(0, 2, voltage, value(c.quality)));
        if (c.chargeability >= 0) {
            const double m = value(c.chargeability);
            out.number(keptIpValue(ipLeftOut, chargeabilityName, isNoValue(m) ? m : m / 10.0,
                                   w[static_cast<std::size_t>(c.chargeability)], k + 1));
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
