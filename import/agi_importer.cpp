#include "import/agi_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// A record is read only when it has more fields than this.
constexpr std::size_t MinRecordFields = 12;
/// Topography from the ".trn" file needs at least this many points.
constexpr std::size_t MinTopographyPoints = 5;
/// The resistance field of a record.
constexpr std::size_t ResistanceField = 4;

/// The fields of a record: control characters dropped, split at commas, a run of commas one
/// separator (so empty fields vanish); blanks stay inside the fields.
void AgiCommaFields(std::string_view line, std::vector<std::string>& out) {
    out.clear();
    std::string field;
    for (char ch : line) {
        if (static_cast<unsigned char>(ch) <= 20) continue;
        if (ch == ',') {
            if (!field.empty()) out.push_back(std::move(field));
            field.clear();
            continue;
        }
        field.push_back(ch);
    }
    if (!field.empty()) out.push_back(std::move(field));
}

/// The numbers of a ".trn" line: its comma fields, or its blank-separated words when the commas
/// give fewer than two fields; fields that are no numbers left out.
arofdoubleM AgiNumbers(std::string_view line) {
    std::vector<std::string> fields;
    AgiCommaFields(line, fields);
    if (fields.size() < 2) fields = SplitWords(line, 0);
    arofdoubleM out;
    for (const std::string& f : fields) {
        const double v = readNumber(f);
        if (!isNoValue(v) && std::isfinite(v)) out.push_back(v);
    }
    return out;
}

/// Where the IP values stand in a record and how many there are.
struct IpLayout {
    std::size_t first = 0; ///< field of the first window value
    int count = 0;         ///< windows; 0 without IP
    double width = 0.0;    ///< window width in seconds
};

/// The IP layout from the first record: the field "IP:" is followed by the window width in
/// milliseconds; the values start three fields after it.
IpLayout ipLayout(std::string_view record) {
    IpLayout ip;
    std::vector<std::string> f;
    AgiCommaFields(lowerAscii(record), f);
    std::size_t b = 0;
    while (b < f.size() && !has(f[b], "ip:") && !has(f[b], "ip :")) ++b;
    if (b >= f.size()) return ip;
    const double width = b + 1 < f.size() ? readNumber(f[b + 1]) / 1000.0 : NoValue;
    // A width that is no positive number gives no channel times and would divide the values by 0.
    if (isNoValue(width) || !std::isfinite(width) || width <= 0.0) return ip;
    int count = 1;
    for (std::size_t k = b + 5; k < f.size() && !isNoValue(readNumber(f[k])); ++k) ++count;
    ip.first = b + 3;
    ip.count = count;
    ip.width = width;
    return ip;
}

} // namespace

ImportResult ImportAgi(std::span<const std::uint8_t> bytes, std::string_view fileName,
                       std::optional<std::span<const std::uint8_t>> topography, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;
    ImportLines trn;
    std::string trnError;
    if (topography && !splitImportLines(*topography, std::string(fileName) + " (.trn)", trn, trnError)) {
        r.error = trnError;
        return r;
    }

    const std::string first = in.size() > 0 ? lowerAscii(in[0]) : std::string();
    const bool twoD = !(has(first, "ype: 3d") || has(first, "ype:3d")) && (has(first, "ype: 2d") || has(first, "ype:2d"));
    const IpLayout ip = in.size() > 3 ? ipLayout(in[3]) : IpLayout{};

    // Fields of x, y and z of A, B, M, N; none for y in a 2-D survey.
    std::vector<std::size_t> xs, ys, zs;
    for (std::size_t e = 0; e < 4; ++e) {
        if (twoD) {
            xs.push_back(9 + 2 * e);
            zs.push_back(10 + 2 * e);
        } else {
            xs.push_back(9 + 3 * e);
            ys.push_back(10 + 3 * e);
            zs.push_back(11 + 3 * e);
        }
    }
    CoordinateColumns coordinateFields;
    coordinateFields.fill(-1);
    for (std::size_t e = 0; e < 4; ++e) {
        coordinateFields[e] = static_cast<int>(xs[e]);
        if (!twoD) coordinateFields[4 + e] = static_cast<int>(ys[e]);
        coordinateFields[8 + e] = static_cast<int>(zs[e]);
    }
    const std::size_t electrodeFields = twoD ? 17 : 21;
    std::size_t needed = electrodeFields;
    if (ip.count > 0) needed = std::max(needed, ip.first + static_cast<std::size_t>(ip.count));
    // The records as the loop below takes them: every one with the fields of the first.
    std::vector<std::string> f;
    std::size_t firstWidth = 0;
    if (auto refused = refuseTooManyRows(fileName, in, 3, [&](std::string_view line) {
            AgiCommaFields(line, f);
            if (f.size() < needed || !has(lowerAscii(f[1]), "user")) return false;
            if (firstWidth == 0) firstWidth = f.size();
            return f.size() >= firstWidth;
        }))
        return *refused;
    // A point of the topography file: a line of three numbers, as the points are taken at the end.
    if (auto refused = refuseTooManyTopographyPoints(fileName, trn,
                                                     [](std::string_view line) { return AgiNumbers(line).size() == 3; }))
        return *refused;

    // The rows are kept until every resistance is known: whether the file holds signed readings
    // decides the header and the question.
    const std::size_t coordinates = xs.size() + ys.size() + zs.size();
    const std::size_t entries = coordinates + 1 + static_cast<std::size_t>(ip.count);
    arofdoubleM rows;
    // The window count comes from one line and the line count includes empty lines, so neither
    // proves how many rows there are: a row's fields take at least two bytes each, which the file
    // must hold.
    rows.reserve(reservableRows(std::min(in.filledLines(), bytes.size() / (2 * needed)), entries) * entries);
    ReadingSigns signs;
    LeftOutReadings leftOut;
    LeftOutReadings ipLeftOut = LeftOutReadings::ipValues();
    std::vector<std::string> windowNames; ///< as the notes name the IP values
    for (int w = 1; w <= ip.count; ++w) windowNames.push_back("IP window " + std::to_string(w));
    bool shortOfWindows = false; // a record held the electrodes but not every IP window
    std::size_t recordWidth = 0; // the fields of the first full record
    for (std::size_t k = 3; k < in.size(); ++k) {
        AgiCommaFields(in[k], f);
        if (f.size() < MinRecordFields || !has(lowerAscii(f[1]), "user")) {
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        }
        if (f.size() < needed) {
            if (k + 1 == in.size() && in.lastLineOpen())
                return refuseImport(fileName, "its last line ends inside a record (the file is cut)");
            shortOfWindows = shortOfWindows || f.size() >= electrodeFields;
            leaveOutShortRow(leftOut, k + 1);
            continue;
        }
        // The instrument writes every record with the fields of the first: one short of a field
        // (a run of commas is one separator) would read the fields after the gap in the wrong places.
        if (recordWidth == 0) recordWidth = f.size();
        if (f.size() < recordWidth) {
            leaveOutShortRow(leftOut, k + 1);
            continue;
        }
        // The fields reach the text format as they stand, so its "*" may stand for an electrode at
        // infinity.
        if (std::string why = refusedCoordinate(f, coordinateFields, k + 1, "*"); !why.empty())
            return refuseImport(fileName, why);
        auto value = [&](std::size_t field) {
            const double v = readNumber(f[field]);
            return std::isfinite(v) ? v : NoValue;
        };
        if (isNoValue(value(xs[2])) && isNoValue(value(xs[3]))) {
            ++r.skippedLines; // no potential electrode
            continue;
        }
        const double resistance = value(ResistanceField);
        if (leaveOutWithoutValue(leftOut, "the resistance (V/I)", resistance, f[ResistanceField], k + 1)) continue;
        for (std::size_t field : xs) rows.push_back(value(field));
        for (std::size_t field : ys) rows.push_back(value(field));
        for (std::size_t field : zs) rows.push_back(value(field));
        ReadingElectrodes electrodes;
        for (std::size_t e = 0; e < 4; ++e)
            electrodes[e] = readingElectrode(value(xs[e]), twoD ? 0.0 : value(ys[e]), value(zs[e]));
        signs.add(electrodes, resistance);
        rows.push_back(resistance);
        for (int w = 0; w < ip.count; ++w) {
            const std::size_t field = ip.first + static_cast<std::size_t>(w);
            const double v = value(field);
            rows.push_back(keptIpValue(ipLeftOut, windowNames[static_cast<std::size_t>(w)],
                                       isNoValue(v) ? v : v / ip.width * 100.0, f[field], k + 1));
        }
    }
    const std::size_t count = rows.size() / entries;
    if (count == 0 && shortOfWindows)
        return refuseImport(fileName, "its fourth line names " + std::to_string(ip.count) +
                                          " IP windows, more than any of its records holds");
    // Refused before its question is put and its text is written: the windows of one record fill
    // three lines of 24 bytes per window.
    if (count < static_cast<std::size_t>(MinImportRecords)) return refuseTooFewRecords(fileName, leftOut);
    leftOut.addTo(r);
    ipLeftOut.addTo(r);
    const bool absolute = askAbsoluteValues(ui, signs, r);

    ConvertedText out;
    if (ip.count > 0) {
        // Back-to-back windows from the end of the current.
        arofdoubleM centres;
        for (int k = 0; k < ip.count; ++k) centres.push_back((k + 0.5) * ip.width);
        out.windowLines("#chan_time ", centres, arofdoubleM(static_cast<std::size_t>(ip.count), ip.width));
    }
    out.raw(" c1 c2 p1 p2 ");
    if (!twoD) out.raw(" c1y c2y p1y p2y ");
    out.raw(" c1z c2z p1z p2z ");
    out.raw(absolute ? " res " : " sres ");
    for (int k = 1; k <= ip.count; ++k) out.word("ipi" + std::to_string(k));
    out.endLine();

    out.reserveRows(count, entries);
    for (std::size_t row = 0; row < count; ++row) {
        const double* v = rows.data() + row * entries;
        for (std::size_t e = 0; e < entries; ++e)
            out.number(e == coordinates && absolute && !isNoValue(v[e]) ? std::fabs(v[e]) : v[e]);
        out.endRecord();
    }

    std::vector<std::array<double, 3>> points;
    static constexpr const char* xyz[] = {"x", "y", "z"};
    for (std::size_t k = 0; k < trn.size(); ++k) {
        const std::string_view line = trn[k];
        if (std::string why = nonFiniteTopographyPoint(line, k + 1, xyz); !why.empty())
            return refuseTopographyFile(fileName, why);
        const arofdoubleM n = AgiNumbers(line);
        if (n.size() == 3) points.push_back({n[0], n[1], n[2]});
    }
    if (points.size() >= MinTopographyPoints) {
        out.raw("topo");
        out.endLine();
        for (const auto& p : points) {
            out.number(p[0]);
            out.number(p[1]);
            out.number(p[2]);
            out.endLine();
        }
    } else if (!points.empty()) {
        r.notes.push_back("The topography file (.trn) holds only " + std::to_string(points.size()) +
                          " points; at least 5 are needed, so it is left out.");
    }
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
