#include "import/agi_importer.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace qv {

namespace {

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// Topography from the ".trn" file needs at least this many points.
constexpr std::size_t MinTopographyPoints = 5;
/// The resistance field of a record.
constexpr std::size_t ResistanceField = 4;

/// Where the IP values stand in a record and how many there are.
struct IpLayout {
    std::size_t first = 0; ///< field of the first window value
    int count = 0;         ///< windows; 0 without IP
    double width = 0.0;    ///< window width in seconds
};

/// The fields of a record: split at commas, a run of commas one separator (so empty fields
/// vanish); blanks stay inside the fields, and so does any other character (a tab inside a number
/// makes it none, where dropping it made "1<TAB>5" 15).
void recordFields(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && line[k] == ',') ++k;
        const std::size_t start = k;
        while (k < line.size() && line[k] != ',') ++k;
        if (k > start) out.push_back(line.substr(start, k - start));
    }
}

/// Whether `text` holds `word` (lower-case letters), the letters of `text` in either case.
bool holdsWord(std::string_view text, std::string_view word) {
    for (std::size_t k = 0; k + word.size() <= text.size(); ++k) {
        std::size_t j = 0;
        while (j < word.size()) {
            const char c = text[k + j];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[j]) break;
            ++j;
        }
        if (j == word.size()) return true;
    }
    return false;
}

/// A measurement record: field 1 holds "USER".
bool isRecord(const std::vector<std::string_view>& f) { return f.size() > 1 && holdsWord(f[1], "user"); }

/// The IP layout from a record's fields: the field "IP:" is followed by the window width in
/// milliseconds; the values start three fields after it.
IpLayout ipLayout(const std::vector<std::string_view>& f) {
    IpLayout ip;
    std::size_t b = 0;
    while (b < f.size() && !holdsWord(f[b], "ip:") && !holdsWord(f[b], "ip :")) ++b;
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

    // The instrument writes every record with the same fields: one of another count (a field
    // missing, a run of commas being one separator, or one too many) would read the fields after
    // the gap in the wrong places. The records hold the fields most of them hold, a tie going to
    // the record with more.
    std::vector<std::string_view> f;
    std::map<std::size_t, std::size_t> widths; // fields -> records
    for (std::size_t k = 3; k < in.size(); ++k) {
        recordFields(in[k], f);
        if (isRecord(f)) ++widths[f.size()];
    }
    std::size_t width = 0, widthRecords = 0, widest = 0;
    for (const auto& [fields, records] : widths) {
        if (records >= widthRecords) width = fields, widthRecords = records;
        widest = fields;
    }
    // The IP layout is the fourth line's, unless that is a record of another count than most:
    // then the first record of the count most hold gives it.
    IpLayout ip;
    if (in.size() > 3) {
        recordFields(in[3], f);
        if (isRecord(f) && f.size() != width)
            for (std::size_t k = 4; k < in.size(); ++k) {
                recordFields(in[k], f);
                if (isRecord(f) && f.size() == width) break;
            }
        ip = ipLayout(f);
    }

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
    const std::size_t electrodeFields = twoD ? 17 : 21;
    std::size_t needed = electrodeFields;
    if (ip.count > 0) needed = std::max(needed, ip.first + static_cast<std::size_t>(ip.count));
    if (widest >= electrodeFields && widest < needed)
        return refuseImport(fileName, "its fourth line names " + std::to_string(ip.count) +
                                          " IP windows, more than any of its records holds");
    width = std::max(width, needed);

    RowLayout layout;
    layout.fields.resize(width);
    layout.required = width;
    layout.fieldsOf = "most of the file's records";
    auto role = [&](std::size_t field, FieldRole what, std::string name, std::string whose = {},
                    std::vector<std::string> marks = {}) {
        layout.fields[field] = {what, std::move(name), std::move(whose), {}, std::move(marks)};
    };
    // The fields reach the text format as they stand, so its "*" may stand for an electrode at
    // infinity.
    for (std::size_t e = 0; e < 4; ++e) {
        const std::string whose = std::string("electrode ") + ReadingElectrodeNames[e];
        role(xs[e], FieldRole::Coordinate, "x", whose, {"*"});
        if (!twoD) role(ys[e], FieldRole::Coordinate, "y", whose, {"*"});
        role(zs[e], FieldRole::Coordinate, "z", whose, {"*"});
    }
    role(ResistanceField, FieldRole::Reading, "the resistance (V/I)");
    for (int w = 0; w < ip.count; ++w)
        role(ip.first + static_cast<std::size_t>(w), FieldRole::IpValue, "IP window " + std::to_string(w + 1));
    DataRowReader reader(std::move(layout));
    if (auto refused = refuseTooManyRows(fileName, in, 3, [&](std::string_view line) {
            recordFields(line, f);
            return isRecord(f) && f.size() == width;
        }))
        return *refused;
    // A point of the topography file: a line of x, y and z, parted by commas or blanks. A line of
    // another count, or whose x, y or z is a word, is left out, named, where its numbers alone
    // moved the next one into the place of the word.
    static constexpr std::pair<std::size_t, const char*> Axes[] = {{0, "x"}, {1, "y"}, {2, "z"}};
    RowLayout pointLayout = pointListLayout(3, Axes);
    pointLayout.separators = {", \t", true};
    DataRowReader points(std::move(pointLayout));
    if (auto refused = refuseTooManyTopographyPoints(fileName, trn, [&](std::string_view line) {
            return points.fieldsIn(line) == points.layout().required;
        }))
        return *refused;

    // The rows are kept until every resistance is known: whether the file holds signed readings
    // decides the header and the question.
    const std::size_t coordinates = xs.size() + ys.size() + zs.size();
    const std::size_t entries = coordinates + 1 + static_cast<std::size_t>(ip.count);
    arofdoubleM rows;
    // The window count comes from one line and the line count includes empty lines, so neither
    // proves how many rows there are: a row's fields take at least two bytes each, which the file
    // must hold.
    rows.reserve(reservableRows(std::min(in.filledLines(), bytes.size() / (2 * width)), entries) * entries);
    ReadingSigns signs;
    LeftOutReadings& leftOut = reader.notes().withoutValue;
    for (std::size_t k = 3; k < in.size(); ++k) {
        recordFields(in[k], f);
        if (!isRecord(f)) {
            if (!TrimBlanks(in[k]).empty()) ++r.skippedLines;
            continue;
        }
        switch (reader.read(f, k + 1, in[k])) {
        case RowVerdict::Refused: return refuseImport(fileName, reader.refusal());
        case RowVerdict::LeftOut:
            if (k + 1 == in.size() && in.lastLineOpen() && f.size() < width)
                return refuseImport(fileName, "its last line ends inside a record (the file is cut)");
            continue;
        case RowVerdict::NoRow: ++r.skippedLines; continue;
        case RowVerdict::Read: break;
        }
        auto value = [&](std::size_t field) { return reader.value(field); };
        if (isNoValue(value(xs[2])) && isNoValue(value(xs[3]))) {
            ++r.skippedLines; // no potential electrode
            continue;
        }
        const double resistance = value(ResistanceField);
        if (leaveOutWithoutValue(leftOut, "the resistance (V/I)", resistance, reader.text(ResistanceField), k + 1))
            continue;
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
            rows.push_back(reader.keptIp(field, isNoValue(v) ? v : v / ip.width * 100.0));
        }
    }
    const std::size_t count = rows.size() / entries;
    // Refused before its question is put and its text is written: the windows of one record fill
    // three lines of 24 bytes per window.
    if (count < static_cast<std::size_t>(MinImportRecords)) return reader.notes().refuseTooFewRecords(fileName);
    reader.notes().addTo(r);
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

    std::vector<std::array<double, 3>> placed;
    static constexpr const char* xyz[] = {"x", "y", "z"};
    for (std::size_t k = 0; k < trn.size(); ++k) {
        const std::string_view line = trn[k];
        if (std::string why = nonFiniteTopographyPoint(line, k + 1, xyz); !why.empty())
            return refuseTopographyFile(fileName, why);
        if (points.read(line, k + 1) == RowVerdict::Read) placed.push_back({points.value(0), points.value(1), points.value(2)});
    }
    points.notes().addTo(r, topographyFileName(fileName));
    if (placed.size() >= MinTopographyPoints) {
        out.raw("topo");
        out.endLine();
        for (const auto& p : placed) {
            out.number(p[0]);
            out.number(p[1]);
            out.number(p[2]);
            out.endLine();
        }
    } else if (!placed.empty()) {
        r.notes.push_back("The topography file (.trn) holds only " + std::to_string(placed.size()) +
                          " points; at least 5 are needed, so it is left out.");
    }
    return finishImport(std::move(r), out, fileName);
}

} // namespace qv
