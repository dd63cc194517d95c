#include "import/urf_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// The numbers of a line whose values may also be separated by commas.
void numbersOf(std::string_view line, std::string& scratch, arofdoubleM& out) {
    scratch.assign(line);
    std::replace(scratch.begin(), scratch.end(), ',', ' ');
    ParseDoubles(scratch, 0, out);
}

struct Position {
    double x = NoValue, y = NoValue, z = NoValue;
};

} // namespace

ImportResult ImportUrf(std::span<const std::uint8_t> bytes, std::string_view fileName,
                       std::optional<std::span<const std::uint8_t>> trn, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;

    std::size_t k = 0;
    while (k < in.size()) {
        const std::string l = lowerAscii(in[k]);
        if (has(l, ": geometry") || has(l, ":geometry")) break;
        ++k;
    }
    if (k + 1 >= in.size()) return refuseImport(fileName, "it has no geometry section (\":Geometry\")");

    // `LookupUrfElectrode`: the first electrode of a number.
    std::unordered_map<double, Position> electrodes;
    bool hasY = false, hasZ = false;
    std::string scratch;
    arofdoubleM n;
    std::vector<std::string_view> fields;
    for (++k; k < in.size(); ++k) {
        const std::string l = lowerAscii(in[k]);
        if (has(l, ": measurement") || has(l, ":measurement")) break;
        if (std::string why = nonFiniteElectrodeEntry(in[k], k + 1, true); !why.empty())
            return refuseImport(fileName, why);
        numbersOf(l, scratch, n);
        if (n.size() < 3) continue;
        // A word in the place of a coordinate was passed over and the numbers after it took its place.
        ListFields(in[k], fields);
        if (!fields.empty() && givesPosition(fields[0]))
            for (std::size_t axis = 1; axis < std::min<std::size_t>(fields.size(), 4); ++axis)
                if (!givesPosition(fields[axis]))
                    return refuseImport(fileName, notANumberCoordinate(k + 1, fields[0], AxisNames[axis - 1], fields[axis]));
        const Position p{n[1], n[2], n.size() >= 4 ? n[3] : 0.0};
        if (electrodes.try_emplace(n[0], p).second) {
            hasY = hasY || p.y != 0.0;
            hasZ = hasZ || p.z != 0.0;
        }
    }
    if (k >= in.size()) return refuseImport(fileName, "it has no measurement section (\":Measurement\")");
    if (electrodes.empty()) return refuseImport(fileName, "its geometry section lists no electrodes");
    if (auto refused = refuseTooManyRows(fileName, in, k + 1, [&](std::string_view line) {
            numbersOf(line, scratch, n);
            return n.size() >= 6;
        }))
        return *refused;
    ImportLines topo;
    if (trn) {
        std::string ignored;
        if (!splitImportLines(*trn, fileName, topo, ignored))
            return refuseImport(fileName, "its topography file " + topographyFileName(fileName) +
                                              " holds NUL bytes, so it is no text file");
        // A point of the topography file: a line of two numbers or more, as the points are taken below.
        if (auto refused = refuseTooManyTopographyPoints(fileName, topo, [&](std::string_view line) {
                numbersOf(line, scratch, n);
                return n.size() >= 2;
            }))
            return *refused;
    }

    ConvertedText out;
    out.reserveRows(in.filledLines(), 15);
    out.raw("c1 c2 p1 p2 ");
    if (hasY) out.raw("c1y c2y p1y p2y ");
    if (hasZ) out.raw("c1z c2z p1z p2z ");
    // Whether the resistances keep their signs is asked once the measurements have counted the
    // negative ones: the keyword's place is kept to make it "sres".
    const std::size_t resKeyword = out.str().size();
    out.raw("res weight eta_a ");
    out.endLine();

    std::size_t previousCount = 0;
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    LeftOutReadings leftOut;
    LeftOutReadings ipLeftOut = LeftOutReadings::ipValues();
    for (++k; k < in.size(); ++k) {
        // An electrode number that is not finite would be left out and move the numbers after it.
        if (const auto w = nonFiniteWord(in[k], true); w && w->place < 4)
            return refuseImport(fileName,
                                notANumberCoordinate(k + 1, std::string(1, "ABMN"[w->place]), "number", w->text));
        numbersOf(in[k], scratch, n);
        if (k + 1 == in.size() && in.lastLineOpen() && n.size() < std::max<std::size_t>(previousCount, 6))
            return refuseImport(fileName, "its last line ends inside a measurement (the file is cut)");
        if (n.size() < 6) {
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        }
        previousCount = n.size();
        // An electrode number that is no number was passed over and the numbers after it took its
        // place; only a negative number puts an electrode at infinity.
        ListFields(in[k], fields);
        for (std::size_t e = 0; e < 4; ++e) {
            const std::string_view field = e < fields.size() ? fields[e] : std::string_view();
            if (!givesPosition(field))
                return refuseImport(fileName, notANumberCoordinate(k + 1, std::string(1, "ABMN"[e]), "number", field));
        }
        // A value that is no number is no reading, and read past it would move the numbers after it
        // (a word for V/I made the current the resistance); one beyond a data file would be carried
        // as infinity. The chargeability alone leaves the reading its resistance (keptIpValue, below).
        static constexpr const char* Quantities[] = {"the resistance (V/I)", "the current", "the error",
                                                     "the chargeability"};
        bool wordForValue = false;
        for (std::size_t f = 4; f < std::min<std::size_t>(fields.size(), 7) && !wordForValue; ++f)
            wordForValue = !spellsNumber(fields[f]) &&
                           leaveOutWithoutValue(leftOut, Quantities[f - 4], NoValue, fields[f], k + 1);
        if (wordForValue) continue;
        if (const auto w = nonFiniteWord(in[k], true); w && w->place >= 4 && w->place != 7) {
            const std::size_t q = std::min<std::size_t>(w->place - 4, 3);
            leaveOutPastRange(leftOut, Quantities[q], *w, k + 1);
            continue;
        }
        if (leaveOutWithoutValue(leftOut, "the resistance (V/I)", n[4], {}, k + 1)) continue;
        Position abmn[4];
        for (int e = 0; e < 4; ++e) {
            // A negative number is an electrode at infinity; a number missing from the geometry
            // section has no position either.
            if (n[e] < 0.0) continue;
            const auto it = electrodes.find(n[e]);
            if (it != electrodes.end()) abmn[e] = it->second;
        }
        auto placed = [](const Position& p) { return !isNoValue(p.x) && std::isfinite(p.x); };
        if (!placed(abmn[2]) && !placed(abmn[3])) {
            ++r.skippedLines;
            continue;
        }
        for (const Position& p : abmn) out.number(p.x);
        if (hasY)
            for (const Position& p : abmn) out.number(p.y);
        if (hasZ)
            for (const Position& p : abmn) out.number(p.z);
        ReadingElectrodes at;
        for (std::size_t e = 0; e < 4; ++e)
            if (placed(abmn[e])) at[e] = readingElectrode(abmn[e].x, hasY ? abmn[e].y : 0.0, hasZ ? abmn[e].z : 0.0);
        signs.add(at, n[4]);
        if (n[4] < 0.0) negative.push_back(out.str().size());
        out.number(n[4]);
        // A line without the error column has no error: full weight.
        out.number(n.size() >= 7 ? std::sqrt(std::max(1.0 - n[6] / 100.0, 0.0)) : 1.0);
        // Read from its own field: a word before it would have put the next number in its place.
        const std::string_view chargeability = fields.size() > 7 ? fields[7] : std::string_view();
        const double eta = fieldNumber(std::span<const std::string_view>(fields), 7);
        out.number(
            keptIpValue(ipLeftOut, "the chargeability", isNoValue(eta) ? NoValue : eta / 10.0, chargeability, k + 1));
        out.endRecord();
    }
    if (out.records() < MinImportRecords) return refuseTooFewRecords(fileName, leftOut);
    leftOut.addTo(r);
    ipLeftOut.addTo(r);

    if (trn) {
        // The text reader takes the two numbers of a ".w2d" topography line as x and elevation.
        out.raw("topo^");
        out.endLine();
        static constexpr const char* xz[] = {"x", "elevation"};
        for (std::size_t k = 0; k < topo.size(); ++k) {
            const std::string_view line = topo[k];
            if (std::string why = nonFiniteTopographyPoint(line, k + 1, xz); !why.empty())
                return refuseTopographyFile(fileName, why);
            numbersOf(line, scratch, n);
            if (n.size() < 2) continue;
            out.number(n[0]);
            out.number(n[1]);
            out.endLine();
        }
    }
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, r))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
