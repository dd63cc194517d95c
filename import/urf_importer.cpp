#include "import/urf_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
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

/// The fields of a measurement: A, B, M, N, V/I and the current, then perhaps the error in per
/// cent and the chargeability.
constexpr std::size_t ResistanceField = 4, CurrentField = 5, ErrorField = 6, ChargeabilityField = 7;
constexpr std::size_t MeasurementFields = 6, MostMeasurementFields = 8;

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

    // A measurement gives A, B, M, N, V/I and the current; the error and the chargeability may
    // follow. Which of them a row leaves out cannot be told from the row (a V/I missing in the
    // middle made the current the V/I): the rows of a file hold the fields most of them hold, a
    // tie going to the row with more.
    std::array<std::size_t, MostMeasurementFields + 1> widths{};
    for (std::size_t line = k + 1; line < in.size(); ++line) {
        ListFields(in[line], fields);
        if (fields.size() >= MeasurementFields && fields.size() <= MostMeasurementFields && spellsNumber(fields[0]))
            ++widths[fields.size()];
    }
    std::size_t width = MostMeasurementFields;
    for (std::size_t w = MostMeasurementFields; w >= MeasurementFields; --w)
        if (widths[w] > widths[width]) width = w;
    RowLayout layout;
    for (std::size_t e = 0; e < 4; ++e)
        layout.add(FieldRole::Electrode, "number", std::string("electrode ") + "ABMN"[e], {"-1"});
    layout.add(FieldRole::Reading, "the resistance (V/I)");
    layout.add(FieldRole::Current, "the current");
    if (width > ErrorField) layout.add(FieldRole::Error, "the error");
    if (width > ChargeabilityField) layout.add(FieldRole::IpValue, "the chargeability");
    layout.required = width;
    layout.fieldsOf = "most of the file's measurements";
    DataRowReader reader(std::move(layout));
    if (auto refused = refuseTooManyRows(fileName, in, k + 1, [&](std::string_view line) {
            ListFields(line, fields);
            return fields.size() == width;
        }))
        return *refused;
    ImportLines topo;
    // A point of the topography file: x and elevation, and whatever most of its lines hold after
    // them; a line of another count, or whose x or elevation is a word, is left out, named, where
    // its numbers alone moved the next one into the place of the word.
    const RowSeparators listSeparators{", \t", true};
    static constexpr std::pair<std::size_t, const char*> Axes[] = {{0, "x"}, {1, "elevation"}};
    const std::string_view trnText = trn ? std::string_view(reinterpret_cast<const char*>(trn->data()), trn->size())
                                         : std::string_view();
    RowLayout pointLayout = pointListLayout(pointListFields(LineWalker(trnText), 2, 2, listSeparators), Axes);
    pointLayout.separators = listSeparators;
    DataRowReader points(std::move(pointLayout));
    if (trn) {
        std::string ignored;
        if (!splitImportLines(*trn, fileName, topo, ignored))
            return refuseImport(fileName, "its topography file " + topographyFileName(fileName) +
                                              " holds NUL bytes, so it is no text file");
        if (auto refused = refuseTooManyTopographyPoints(fileName, topo, [&](std::string_view line) {
                return points.fieldsIn(line) == points.layout().required;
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

    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    for (++k; k < in.size(); ++k) {
        ListFields(in[k], fields);
        switch (reader.read(fields, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut:
            if (k + 1 == in.size() && in.lastLineOpen() && fields.size() < width)
                return refuseImport(fileName, "its last line ends inside a measurement (the file is cut)");
            continue;
        case RowVerdict::NoRow:
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        case RowVerdict::Read: break;
        }
        // The file gives V/I itself: the current divides nothing, and only one past the range
        // spoils the reading, as an error past it would weigh it 0.
        const double resistance = reader.value(ResistanceField);
        if (leaveOutWithoutValue(leftOut, "the resistance (V/I)", resistance, {}, k + 1)) continue;
        if (std::string why = tooLargeReason("the current", reader.value(CurrentField)); !why.empty()) {
            leftOut.add(why, k + 1);
            continue;
        }
        const double error = reader.value(ErrorField);
        if (std::string why = tooLargeReason("the error", error); !why.empty()) {
            leftOut.add(why, k + 1);
            continue;
        }
        Position abmn[4];
        for (std::size_t e = 0; e < 4; ++e) {
            // "-1" (or any negative number) is an electrode at infinity; a number missing from the
            // geometry section has no position either.
            const double number = reader.value(e);
            if (isNoValue(number) || number < 0.0) continue;
            const auto it = electrodes.find(number);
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
        signs.add(at, resistance);
        if (resistance < 0.0) negative.push_back(out.str().size());
        out.number(resistance);
        // A file without the error column has no error: full weight; an error that is no number
        // (named) weighs the reading 1 as well.
        out.number(isNoValue(error) ? 1.0 : std::sqrt(std::max(1.0 - error / 100.0, 0.0)));
        const double eta = reader.value(ChargeabilityField);
        out.number(reader.keptIp(ChargeabilityField, isNoValue(eta) ? NoValue : eta / 10.0));
        out.endRecord();
    }
    if (out.records() < MinImportRecords) return reader.notes().refuseTooFewRecords(fileName);
    reader.notes().addTo(r);

    if (trn) {
        // The text reader takes the two numbers of a ".w2d" topography line as x and elevation.
        out.raw("topo^");
        out.endLine();
        static constexpr const char* xz[] = {"x", "elevation"};
        for (std::size_t k = 0; k < topo.size(); ++k) {
            const std::string_view line = topo[k];
            if (std::string why = nonFiniteTopographyPoint(line, k + 1, xz); !why.empty())
                return refuseTopographyFile(fileName, why);
            if (points.read(line, k + 1) != RowVerdict::Read) continue;
            out.number(points.value(0));
            out.number(points.value(1));
            out.endLine();
        }
        points.notes().addTo(r, topographyFileName(fileName));
    }
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, r))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
