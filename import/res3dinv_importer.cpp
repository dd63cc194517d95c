#include "import/res3dinv_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <span>

namespace qv {

namespace {

constexpr std::size_t KeywordScanLines = 30000;
/// The run of lines with the same count of numbers that marks the start of the data.
constexpr int DataRunLength = 16;
constexpr std::size_t MinDataNumbers = 5;
/// Grid lines a nonuniform grid may give: far beyond any survey, small enough to hold.
constexpr std::int64_t MaxGridNodes = 1000000;

enum IpKind { ChargeabilityMvV = 0, FrequencyEffect = 1, PhaseMrad = 2, MetalFactor = 3 };

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// `ParseCommaLine`: commas separate values, they are never decimal points.
arofdoubleM numbersOf(std::string_view line) {
    std::string s(line);
    std::replace(s.begin(), s.end(), ',', ' ');
    return ParseDoubles(s, 0);
}

/// Whether `c` parts two fields of a line: commas, blanks and tabs do.
bool parts(char c) { return c == ' ' || c == '\t' || c == ','; }

/// The count of fields of a line, runs of commas, blanks and tabs parting them, and its first field.
struct LineFields {
    std::size_t count = 0;
    std::string_view first;
};
LineFields fieldsOf(std::string_view line) {
    LineFields f;
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && parts(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !parts(line[k])) ++k;
        if (k == start) break;
        if (f.count++ == 0) f.first = line.substr(start, k - start);
    }
    return f;
}

/// The fields of a line that a data line counts: all of them when the first is spelt as a number
/// (a word or a field that is no number after it keeps its place), none for a caption or a heading.
std::size_t dataFields(std::string_view line) {
    const LineFields f = fieldsOf(line);
    return spellsNumber(f.first) ? f.count : 0;
}

/// The fields of a line as views into it, runs of commas, blanks and tabs parting them.
void splitFields(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    for (std::size_t k = 0; k < line.size();) {
        while (k < line.size() && parts(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !parts(line[k])) ++k;
        if (k > start) out.push_back(line.substr(start, k - start));
    }
}

/// Whether `line` holds `word` (in lower case) in any case of its letters.
bool holdsWord(std::string_view line, std::string_view word) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(line.begin(), line.end(), word.begin(), word.end(),
                       [&](char c, char w) { return lower(c) == w; }) != line.end();
}

/// An integer typed by the user: optional blanks and sign, digits only.
bool parseIntegerAnswer(std::string_view text, int& out) {
    text = TrimBlanks(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    return roundToInt(TextToFloatChecked(text, true, 0.0, 0.0), out);
}

class Res3dinvConversion {
public:
    Res3dinvConversion(const ImportLines& in, std::string_view fileName, ImporterUi& ui)
        : in_(in), fileName_(fileName), ui_(ui) {}

    ImportResult run();

private:
    bool readGridHeader();
    bool readPointElectrodes(std::size_t& k, bool testIp);
    bool readTrapezoidalGrid(std::size_t& k);
    void readGeometricFactorType(std::size_t& k);
    bool scanKeywords();
    bool readNonuniformGrid(std::size_t& k);
    bool readIpBlock(std::size_t& k);
    bool readArrayType();
    bool findDataStart();
    void writeHeader();
    std::size_t writeData();
    /// The electrodes of a data line in the order of the header's columns.
    std::span<const int> dataRoles() const;
    /// The data line of a general array of `electrodes` electrodes (2 to 4; 0: of the other
    /// arrays): the number of electrodes, x and y (and z in boreholes) of each, the value, and the
    /// error, IP value and IP error the header gives, which a general array's line may leave off.
    RowLayout dataRow(int electrodes) const;
    bool readTopography(std::size_t end);
    void writeTopography();

    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }
    std::string lower(std::size_t k) const { return lowerAscii(in_[k]); }

    const ImportLines& in_;
    std::string_view fileName_;
    ImporterUi& ui_;
    std::string error_;
    bool cancelled_ = false;
    bool cut_ = false; ///< the file ends inside a data line
    ImportResult result_;
    ConvertedText out_;

    int nx_ = 0, ny_ = 0;
    double dx_ = 0.0, dy_ = 0.0;
    int geometricFactorType_ = 0;
    int type_ = -1;
    int measurement_ = 0;
    bool errors_ = false;
    int errorKind_ = 0;
    bool ip_ = false;
    int ipKind_ = ChargeabilityMvV;
    double phaseSign_ = 1.0;
    bool gridFlag_ = true; ///< set until the user accepts the file's nonuniform grid
    std::vector<std::array<double, 4>> pointElectrodes_;
    ararofdoubleM lineGeometry_;
    std::size_t dataStart_ = 0;
    std::size_t runCount_ = 0;
    double xMin_ = 1e30, yMin_ = 1e30;
    std::vector<std::array<double, 4>> topography_;
    std::vector<std::string_view> fields_; ///< of the line being read, outside the data
    // Whether resistances keep their signs is asked once the data lines have counted the negative
    // ones: the keyword's place and those of the negative resistances are kept.
    std::size_t resKeyword_ = 0;
    std::vector<std::size_t> negative_;
    ReadingSigns signs_;
    /// The data lines read by the one row rule, and the notes of what became of them.
    DataRowReader rows_{RowLayout()};
    /// The points of the topography (and of the point electrodes) left out, named.
    LeftOutReadings pointsLeftOut_{{" topography point", " topography points", " is left out", " are left out", false}};
    LeftOutReadings pointElectrodesLeftOut_{{" point electrode", " point electrodes", " is left out", " are left out", false}};
    /// How the notes name a data line's value.
    std::string valueName() const { return measurement_ == 0 ? "the apparent resistivity" : "the resistance"; }
};

ImportResult Res3dinvConversion::run() {
    // The readings of the data block are counted before a question is put: a line of the block's
    // count of numbers is a reading, and the block ends where writeData stops. A file without a
    // block is refused for it in its turn, after the faults of its header.
    if (findDataStart()) {
        bool ended = false;
        if (auto refused = refuseTooManyRows(fileName_, in_, dataStart_, [&](std::string_view line) {
                const std::size_t count = dataFields(line);
                const std::size_t fields = fieldsOf(line).count;
                ended = ended || (fields > 0 && fields < 3) || holdsWord(line, "opography");
                return !ended && count == runCount_;
            }))
            return *refused;
    }
    error_.clear();
    if (!readGridHeader() || !scanKeywords() || !readArrayType() || !findDataStart()) {
        if (cancelled_) {
            ImportResult r;
            r.cancelled = true;
            return r;
        }
        return refuseImport(fileName_, error_);
    }
    writeHeader();
    const std::size_t end = writeData();
    if (!error_.empty()) return refuseImport(fileName_, error_);
    if (cut_) return refuseImport(fileName_, "its last data line is cut");
    if (out_.records() < MinImportRecords) return rows_.notes().refuseTooFewRecords(fileName_);
    if (!readTopography(end)) return refuseImport(fileName_, error_);
    rows_.notes().addTo(result_);
    pointElectrodesLeftOut_.addTo(result_);
    pointsLeftOut_.addTo(result_);
    writeTopography();
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui_, signs_, result_))
        for (std::size_t at : negative_) out_.str()[at] = ' ';
    else
        out_.str().insert(resKeyword_, "s");
    return finishImport(std::move(result_), out_, fileName_);
}

bool Res3dinvConversion::readGridHeader() {
    // The first four numbers after the title, wherever they stand, are the grid size and spacing.
    std::array<double, 4> header{NoValue, NoValue, NoValue, NoValue};
    std::size_t assigned = 0;
    long long counted = 0;
    for (std::size_t k = 1; k < in_.size() && counted < 4; ++k) {
        const std::string_view line = in_[k];
        for (double v : numbersOf(line)) {
            ++counted;
            if (assigned < header.size()) header[assigned++] = v;
        }
        // Keyword tests leave out the first letter, so "Number" and "number" both match.
        if (has(line, "umber of point electrodes")) {
            if (!readPointElectrodes(k, false)) return false;
            counted = static_cast<long long>(pointElectrodes_.size());
        }
        if (has(line, "rapezoidal")) {
            // Its nx x ny grid lines follow the grid size, which the numbers before it give.
            int x = 0, y = 0;
            if (assigned >= 2 && roundToInt(header[0], x) && roundToInt(header[1], y) && x >= 1 && y >= 1) nx_ = x, ny_ = y;
            if (!readTrapezoidalGrid(k)) return false;
        }
        if (has(line, "pe of geometric")) readGeometricFactorType(k);
    }
    if (assigned < header.size()) return fail("its header does not give the grid size and spacing");
    if (!roundToInt(header[0], nx_) || !roundToInt(header[1], ny_) || nx_ < 1 || ny_ < 1)
        return fail("its grid size is not two positive whole numbers");
    dx_ = header[2];
    dy_ = header[3];
    return true;
}

bool Res3dinvConversion::readPointElectrodes(std::size_t& k, bool testIp) {
    if (k + 1 >= in_.size()) return true;
    const arofdoubleM count = numbersOf(in_[k + 1]);
    if (count.size() != 1) return true;
    int n = 0;
    if (!roundToInt(count[0], n)) return fail("its number of point electrodes is no number");
    ++k;
    pointElectrodes_.clear();
    // An electrode's line holds its number, x, y and z, or x, y and z, each field in its place: a
    // coordinate that is no number leaves the electrode out, named; one spelt as a number past the
    // range refuses the file. A line of words holds none.
    int listed = 0;
    while (listed < n) {
        if (++k >= in_.size())
            return fail("it declares " + std::to_string(n) + " point electrodes but lists only " + std::to_string(listed));
        if (testIp && has(lower(k), "ip pres") && !readIpBlock(k)) return false;
        splitFields(in_[k], fields_);
        if (fields_.size() != 3 && fields_.size() != 4) continue;
        const std::size_t first = fields_.size() - 3; // of x
        const std::string name = first == 0 ? std::to_string(listed + 1) : std::string(fields_[0]);
        if (first == 1 && spellsNumber(fields_[0]) && !givesPosition(fields_[0]))
            return fail("line " + std::to_string(k + 1) + " gives an electrode the number \"" + shownField(fields_[0]) +
                        "\"" + pastRangeClause(fields_[0]));
        std::array<double, 4> e{0.0, 0.0, 0.0, 0.0};
        if (first == 1) e[0] = readNumber(fields_[0]);
        std::string_view word; ///< the first coordinate that is no number
        const char* axis = nullptr;
        bool spelt = false;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::string_view text = fields_[first + c];
            const NumberWord w = readFieldNumber(text);
            spelt = spelt || w.number;
            if (w.number && !givesPosition(text))
                return fail(notANumberCoordinate(k + 1, name, AxisNames[c], text));
            if (!w.number && !axis) word = text, axis = AxisNames[c];
            e[c + 1] = w.finite ? w.value : NoValue;
        }
        if (!spelt) continue;
        ++listed;
        if (axis) {
            if (testIp) pointElectrodesLeftOut_.add(std::string("the ") + axis + " is not a number", k + 1, word);
            continue;
        }
        pointElectrodes_.push_back(e);
    }
    return true;
}

bool Res3dinvConversion::readTrapezoidalGrid(std::size_t& k) {
    const std::int64_t wanted = static_cast<std::int64_t>(std::max(nx_, 0)) * std::max(ny_, 0);
    std::int64_t taken = 0;
    while (taken < wanted) {
        if (++k >= in_.size())
            return fail("it declares a grid of " + std::to_string(wanted) + " lines but lists only " +
                        std::to_string(taken));
        const std::string_view line = in_[k];
        if (has(line, "pe of geometric")) {
            readGeometricFactorType(k);
            return true;
        }
        // A grid line holds x, y and z: one of them that is no number would move the later lines'
        // places, so it refuses the file.
        splitFields(line, fields_);
        if (fields_.size() != 3) continue;
        std::array<double, 3> d{};
        bool spelt = false;
        for (std::size_t c = 0; c < 3; ++c) spelt = spelt || spellsNumber(fields_[c]);
        if (!spelt) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            if (!givesPosition(fields_[c]))
                return fail(notANumberCoordinate(k + 1, std::to_string(taken + 1), AxisNames[c], fields_[c]));
            d[c] = readNumber(fields_[c]);
        }
        ++taken;
        // Grid line k counts from 1 along rows of nx lines.
        const std::int64_t row = (taken - 1) / nx_ + 1;
        lineGeometry_.push_back({d[0], d[1], d[2], static_cast<double>(row),
                                 static_cast<double>(taken - (row - 1) * nx_), 0.0});
    }
    return true;
}

void Res3dinvConversion::readGeometricFactorType(std::size_t& k) {
    if (k + 2 >= in_.size()) return;
    k += 2;
    const arofdoubleM d = numbersOf(in_[k]);
    int g = 0;
    if (d.size() == 1 && roundToInt(d[0], g)) geometricFactorType_ = g;
}

bool Res3dinvConversion::scanKeywords() {
    std::size_t examined = 0;
    for (std::size_t k = 0; k < in_.size() && examined < KeywordScanLines; ++k, ++examined) {
        const std::string l = lower(k);
        if (has(l, "umber of point electrodes") && !readPointElectrodes(k, true)) return false;
        if (has(l, "nonuniform grid") && !readNonuniformGrid(k)) return false;
        if (has(l, "error") && has(l, "estimate")) {
            if (k + 2 >= in_.size()) return fail("its error estimates have no type");
            k += 2;
            const arofdoubleM d = numbersOf(in_[k]);
            if (d.empty() || !roundToInt(d[0], errorKind_)) return fail("its error estimates have no type");
            errors_ = true;
        }
        if (has(l, "type") && (has(l, "data") || has(l, "measu")) && k + 1 < in_.size()) {
            const arofdoubleM d = numbersOf(in_[k + 1]);
            int m = 0;
            if (d.size() == 1 && roundToInt(d[0], m)) {
                measurement_ = m;
                ++k;
            }
        }
        if (has(l, "ip pres") && !readIpBlock(k)) return false;
    }
    return true;
}

bool Res3dinvConversion::readNonuniformGrid(std::size_t& k) {
    if (!ui_.askYesNo(Res3dinvGridQuestion)) return true;
    if (static_cast<std::int64_t>(nx_) * ny_ > MaxGridNodes)
        return fail("its grid of " + std::to_string(nx_) + " x " + std::to_string(ny_) + " lines is too large");
    // Reads `count` numbers across lines; the rest of the last line is skipped. A position that is
    // not finite would be passed over and every later one take the place before it.
    std::string notFinite;
    auto numbers = [&](int count, arofdoubleM& out) {
        while (static_cast<int>(out.size()) < count) {
            if (++k >= in_.size()) return false;
            // A line of words holds no position; a word among positions is none either.
            splitFields(in_[k], fields_);
            if (std::none_of(fields_.begin(), fields_.end(), [](std::string_view f) { return spellsNumber(f); }))
                continue;
            for (const std::string_view f : fields_) {
                if (!givesPosition(f)) {
                    notFinite = "line " + std::to_string(k + 1) + " gives the nonuniform grid the position \"" +
                                shownField(f) + "\"" + pastRangeClause(f);
                    return false;
                }
                if (static_cast<int>(out.size()) < count) out.push_back(readNumber(f));
            }
        }
        return true;
    };
    ++k; // the line after the keyword
    arofdoubleM xs, ys;
    if (!numbers(nx_, xs))
        return fail(notFinite.empty() ? "its nonuniform grid lists fewer x positions than the grid has" : notFinite);
    ++k; // one more line before the y positions
    if (!numbers(ny_, ys))
        return fail(notFinite.empty() ? "its nonuniform grid lists fewer y positions than the grid has" : notFinite);
    lineGeometry_.clear();
    for (int i = 0; i < nx_; ++i)
        for (int j = 0; j < ny_; ++j)
            lineGeometry_.push_back({xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(j)], 0.0,
                                     static_cast<double>(i + 1), static_cast<double>(j + 1)});
    gridFlag_ = false;
    return true;
}

bool Res3dinvConversion::readIpBlock(std::size_t& k) {
    if (!has(lower(k), "ip pres")) return true;
    ip_ = true;
    if (k + 1 >= in_.size()) return true;
    std::string current = lower(++k); // the kind line
    if (has(current, "chargea") && k + 1 < in_.size()) {
        current = lower(++k); // the unit line
        if (has(current, "mv/v")) ipKind_ = ChargeabilityMvV;
        if (has(current, "pfe")) ipKind_ = FrequencyEffect;
    }
    if (has(current, "hase angle") && k + 1 < in_.size()) {
        current = lower(++k);
        phaseSign_ = ui_.askYesNo(Res3dinvPhaseQuestion) ? 1.0 : -1.0;
        if (has(current, "mrad")) ipKind_ = PhaseMrad;
    }
    if (has(current, "etal factor")) {
        ++k;
        ipKind_ = MetalFactor;
    }
    return true;
}

bool Res3dinvConversion::readArrayType() {
    std::size_t onuniform = 0;
    std::string joined;
    for (std::size_t k = 1; k <= 5 && k < in_.size(); ++k) {
        const std::string l = lower(k);
        if (has(l, "onuniform")) {
            onuniform = k;
            break;
        }
        joined += l + " ";
    }
    if (onuniform > 0) {
        type_ = -1;
        for (std::size_t k = onuniform + 1; k < in_.size(); ++k) {
            const arofdoubleM d = numbersOf(in_[k]);
            if (d.size() != 1) continue;
            if (!roundToInt(d[0], type_)) type_ = -1;
            break;
        }
    } else {
        const arofdoubleM d = numbersOf(joined);
        if (d.size() < 5 || !roundToInt(d[4], type_)) type_ = -1;
    }
    if (type_ < 0 || type_ > 15) {
        const auto answer =
            ui_.inputBox(Res3dinvArrayTypeCaption, "", std::to_string(geometricFactorType_));
        if (!answer) {
            cancelled_ = true;
            return false;
        }
        if (!parseIntegerAnswer(*answer, type_))
            return fail("the array type \"" + *answer + "\" is not a whole number");
    }
    const bool known = (type_ >= 1 && type_ <= 8) || (type_ >= 10 && type_ <= 13) || type_ == 15;
    if (!known) return fail("its array type " + std::to_string(type_) + " is not one the importer knows");
    return true;
}

bool Res3dinvConversion::findDataStart() {
    const bool general = type_ == 11 || type_ == 12 || type_ == 13;
    std::size_t runLength = 0;
    for (std::size_t k = 0; k < in_.size(); ++k) {
        // A data line with a field that is no number stays in its run, to be refused or left out when
        // it is read: passed over, the run would start after it and the lines before it be lost.
        const std::size_t count = dataFields(in_[k]);
        // A blank line, or a line of a field more or fewer than the run's, between two lines of the
        // run is a line of the data that does not fit: it is read, and left out, named, where the
        // run would start after it and lose the lines before it.
        const std::size_t fields = fieldsOf(in_[k]).count;
        if (runLength > 0 && count != runCount_ && k + 1 < in_.size() && dataFields(in_[k + 1]) == runCount_ &&
            (fields == 0 || (fields + 1 >= runCount_ && fields <= runCount_ + 1))) {
            runLength += fields > 0;
            continue;
        }
        if (count < MinDataNumbers) {
            runLength = 0;
            continue;
        }
        // A line whose count differs from the run's ends that run and starts the next, so the first
        // data line after a header line of five or more numbers is not lost.
        if (runLength == 0 || count != runCount_) {
            dataStart_ = k;
            runCount_ = count;
            runLength = 1;
        } else {
            ++runLength;
        }
        if (runLength == DataRunLength) {
            if (k + 1 >= in_.size()) break;
            // The lines just before the run that hold a field more or fewer than its lines (and, in
            // a general array, those of another number of electrodes) are data lines too: they
            // are read, and left out, named, where they do not fit; the run would otherwise start
            // after a line spoilt among its first and lose the lines before it.
            while (dataStart_ > 0) {
                const LineFields f = fieldsOf(in_[dataStart_ - 1]);
                if (!spellsNumber(f.first)) break;
                const bool near = f.count + 1 >= runCount_ && f.count <= runCount_ + 1;
                const double electrodes = readNumber(f.first);
                const bool group = general && f.count >= MinDataNumbers && (electrodes == 2 || electrodes == 3 || electrodes == 4);
                if (!near && !group) break;
                --dataStart_;
            }
            return true;
        }
    }
    return fail("it has no block of " + std::to_string(DataRunLength) + " data lines");
}

void Res3dinvConversion::writeHeader() {
    if (!lineGeometry_.empty()) {
        out_.raw("electrodes");
        out_.endLine();
        for (const arofdoubleM& row : lineGeometry_) {
            for (double v : row) out_.number(v);
            out_.endLine();
        }
    }
    if (type_ == 13) measurement_ = 1;
    switch (type_) {
    case 2: out_.raw("c1x c1y p1x p1y "); break;
    case 6:
    case 10: out_.raw("c1x c1y p1x p1y p2x p2y "); break;
    case 12:
    case 13: out_.raw("c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z "); break;
    default: out_.raw("c1x c1y c2x c2y p1x p1y p2x p2y "); break;
    }
    resKeyword_ = out_.str().size();
    out_.word(measurement_ == 0 ? "ro_a" : "res");
    if (errors_) out_.word("weight");
    if (ip_) {
        out_.word("eta_a");
        if (errors_) out_.word("weightIP");
    }
    out_.endLine();
}

RowLayout Res3dinvConversion::dataRow(int electrodes) const {
    RowLayout row;
    row.separators = {", \t", true};
    row.fieldsOf = "its array type and the file's header";
    if (electrodes > 0) {
        // The number of electrodes, then x, y (and z in boreholes) of C1 and P1, of C1, P1 and P2,
        // or of all four.
        static constexpr int Groups[3][4] = {{0, 2}, {0, 2, 3}, {0, 1, 2, 3}};
        row.add(FieldRole::Other);
        const std::size_t step = type_ == 11 ? 2 : 3;
        for (int g = 0; g < electrodes; ++g)
            for (std::size_t c = 0; c < step; ++c)
                row.add(FieldRole::Coordinate, AxisNames[c],
                        std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(Groups[electrodes - 2][g])]);
    } else {
        for (const int e : dataRoles())
            for (std::size_t c = 0; c < 2; ++c)
                row.add(FieldRole::Coordinate, AxisNames[c], std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(e)]);
    }
    const std::size_t placed = row.fields.size() + 1; // the fields up to the value
    row.add(FieldRole::Reading, valueName());
    if (errors_) row.add(FieldRole::Error, "the error estimate");
    if (ip_) row.add(FieldRole::IpValue, "the IP value");
    if (ip_ && errors_) row.add(FieldRole::Error, "the IP error estimate");
    // A line holds every field the header gives it: one a field short would read the fields after
    // a gap in their neighbours' places. The lines of the other arrays hold the fields of the data
    // run: those the header gives beyond it are none, and those past the header's read by no one.
    if (electrodes == 0) row.fields.resize(std::max(runCount_, placed));
    row.required = row.fields.size();
    return row;
}

std::size_t Res3dinvConversion::writeData() {
    out_.reserveRows(in_.filledLines(), 16);
    // General arrays and boreholes give each line its number of electrodes, and its fields by it;
    // the other arrays hold the fields of the data run.
    const bool general = type_ == 11 || type_ == 12 || type_ == 13;
    const bool borehole = type_ == 12 || type_ == 13;
    const std::size_t step = borehole ? 3 : 2;
    std::array<RowLayout, 3> forms;
    if (general)
        for (int e = 2; e <= 4; ++e) forms[static_cast<std::size_t>(e - 2)] = dataRow(e);
    else
        rows_.setLayout(dataRow(0));
    int form = 0;
    LeftOutReadings& leftOut = rows_.notes().withoutValue;
    for (std::size_t k = dataStart_; k < in_.size(); ++k) {
        const std::string_view line = in_[k];
        const LineFields f = fieldsOf(line);
        // A blank line is no datum; a line of one or two fields ends the data.
        if (f.count == 0) continue;
        if (k + 1 == in_.size() && in_.lastLineOpen() && f.count < runCount_) {
            cut_ = true;
            return k;
        }
        if (f.count < 3 || holdsWord(line, "opography")) return k;
        int electrodes = 0;
        if (general) {
            const NumberWord count = readFieldNumber(f.first);
            if (!count.finite || !roundToInt(count.value, electrodes) || electrodes < 2 || electrodes > 4) {
                if (count.number && !count.finite) {
                    error_ = notANumberIn(k + 1, "the reading", "number of electrodes", f.first);
                    return k;
                }
                // A line of words ends the data.
                splitFields(line, fields_);
                if (!count.number && std::count_if(fields_.begin(), fields_.end(), spellsNumber) < 3) return k;
                rows_.notes().shape.add("its number of electrodes is not 2, 3 or 4", k + 1, TrimBlanks(f.first));
                continue;
            }
            if (electrodes != form) {
                rows_.setLayout(forms[static_cast<std::size_t>(electrodes - 2)]);
                form = electrodes;
            }
        }
        switch (rows_.read(line, k + 1)) {
        case RowVerdict::Refused: error_ = rows_.refusal(); return k;
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow: return k; // a line of words ends the data
        case RowVerdict::Read: break;
        }
        // v: the field of the value.
        const std::size_t v = general ? 1 + step * static_cast<std::size_t>(electrodes) : 2 * dataRoles().size();
        const double value = rows_.value(v);
        if (leaveOutWithoutValue(leftOut, valueName(), value, rows_.text(v), k + 1)) continue;
        const std::span<const int> roles = dataRoles();
        ReadingElectrodes reading;
        std::size_t slot = 0;
        auto xy = [&](double x, double y) {
            if (slot < roles.size()) reading[static_cast<std::size_t>(roles[slot])] = readingElectrode(x, y, 0.0);
            ++slot;
            out_.number(x);
            out_.number(y);
            xMin_ = std::min(xMin_, x);
            yMin_ = std::min(yMin_, y);
        };
        if (!general) {
            for (std::size_t p = 0; p + 1 < v; p += 2) xy(rows_.value(p), rows_.value(p + 1));
        } else {
            // Electrodes follow the count in groups (x, y[, z]) in the order C1, C2, P1, P2; two
            // electrodes are C1 and P1, three are C1, P1, P2.
            std::array<int, 4> group{-1, -1, -1, -1};
            if (electrodes == 2) group = {0, -1, 1, -1};
            if (electrodes == 3) group = {0, -1, 1, 2};
            if (electrodes == 4) group = {0, 1, 2, 3};
            for (int g : group) {
                if (g < 0) {
                    for (std::size_t s = 0; s < step; ++s) out_.missing();
                    ++slot;
                    continue;
                }
                const std::size_t at = 1 + step * static_cast<std::size_t>(g);
                xy(rows_.value(at), rows_.value(at + 1));
                if (borehole) {
                    const double z = -std::fabs(rows_.value(at + 2));
                    out_.number(z);
                    reading[static_cast<std::size_t>(roles[slot - 1])].z = z;
                }
            }
        }
        if (measurement_ != 0) {
            signs_.add(reading, value);
            if (value < 0.0) negative_.push_back(out_.str().size());
        }
        out_.number(value);
        // The error, the IP value and its error follow the value, where the line gives them.
        std::size_t i = v + 1;
        if (errors_) {
            const double e = rows_.value(i++);
            out_.number(isNoValue(e) ? NoValue : DatumWeightFromError(0, errorKind_ == 0 ? 0 : 2, value, e));
        }
        if (ip_) {
            const std::size_t at = i++;
            const double m = rows_.value(at);
            double ipValue = NoValue;
            if (!isNoValue(m) && !exponent23Carries(m)) {
                ipValue = std::numeric_limits<double>::infinity(); // past any chargeability in any unit
            } else if (!isNoValue(m)) {
                switch (ipKind_) {
                case ChargeabilityMvV: ipValue = m / 10.0; break;
                case FrequencyEffect: ipValue = m; break;
                case PhaseMrad: ipValue = -100.0 * phaseSign_ * std::tan(m / 1000.0); break;
                case MetalFactor: ipValue = m * value / 10000.0; break;
                }
            }
            out_.number(rows_.keptIp(at, ipValue));
            if (errors_) {
                const double e = rows_.value(i++);
                out_.number(isNoValue(m) || isNoValue(e) ? NoValue : DatumWeightFromError(1, errorKind_ == 0 ? 1 : 2, m, e));
            }
        }
        out_.endRecord();
    }
    return in_.size();
}

std::span<const int> Res3dinvConversion::dataRoles() const {
    static constexpr std::array<int, 2> poleRoles{0, 2};
    static constexpr std::array<int, 3> poleDipoleRoles{0, 2, 3};
    static constexpr std::array<int, 4> allRoles{0, 1, 2, 3};
    return type_ == 2                  ? std::span<const int>(poleRoles)
           : type_ == 6 || type_ == 10 ? std::span<const int>(poleDipoleRoles)
                                       : std::span<const int>(allRoles);
}

bool Res3dinvConversion::readTopography(std::size_t end) {
    bool listFound = false;
    if (end < in_.size()) {
        std::size_t k = end + 1;
        for (; k < in_.size(); ++k) {
            const std::string l = lower(k);
            if (has(l, "unstructured") || has(l, "opogra")) break;
        }
        if (k < in_.size()) {
            listFound = true;
            // Each point's line holds its number, x, y and z: a line of another count, or whose
            // coordinate is a word, is left out, named; one spelt as a number past the range
            // refuses the file.
            static constexpr std::pair<std::size_t, const char*> Axes[] = {{1, "x"}, {2, "y"}, {3, "z"}};
            RowLayout list = pointListLayout(4, Axes);
            list.separators = {", \t", true};
            list.placeless = RowLayout::Placeless::LeaveOutWord;
            DataRowReader points(std::move(list));
            for (++k; k < in_.size(); ++k) {
                switch (points.read(in_[k], k + 1)) {
                case RowVerdict::Refused: return fail(points.refusal());
                case RowVerdict::Read:
                    topography_.push_back({points.value(0), points.value(1), points.value(2), points.value(3)});
                    break;
                default: break;
                }
            }
            points.notes().addTo(result_);
        }
    }
    if (listFound) return true;

    // A grid of nx x ny elevations anchored at the smallest data coordinates, read in order across
    // lines: a word among them is no elevation, and its point is left out, named, the others keeping
    // their places.
    std::size_t k = 2;
    while (k < in_.size() && !has(lower(k), "opography")) ++k;
    if (k >= in_.size()) return true;
    const std::int64_t wanted = static_cast<std::int64_t>(nx_) * ny_;
    std::int64_t q = 0;
    for (k += 2; k < in_.size() && q < wanted; ++k) {
        splitFields(in_[k], fields_);
        // A line of words holds no elevation.
        if (std::none_of(fields_.begin(), fields_.end(), [](std::string_view f) { return spellsNumber(f); })) continue;
        for (const std::string_view f : fields_) {
            if (q >= wanted) break;
            const NumberWord w = readFieldNumber(f);
            if (w.number && !givesPosition(f)) return fail(notANumberTopography(k + 1, "z", f));
            if (w.finite)
                topography_.push_back({0.0, xMin_ + static_cast<double>(q % nx_) * dx_,
                                       yMin_ + static_cast<double>(q / nx_) * dy_, w.value});
            else
                pointsLeftOut_.add("the elevation is not a number", k + 1, f);
            ++q;
        }
    }
    // Some elevations, but fewer than the grid: the file is cut.
    if (q > 0 && q < wanted)
        return fail("its topography grid holds " + std::to_string(q) + " of " + std::to_string(wanted) + " elevations");
    return true;
}

void Res3dinvConversion::writeTopography() {
    auto block = [&](auto rows, auto xyz) {
        out_.raw("topo");
        out_.endLine();
        for (const auto& row : rows) {
            const auto [x, y, z] = xyz(row);
            out_.number(x);
            out_.number(y);
            out_.number(z);
            out_.endLine();
        }
    };
    auto fromNumbered = [](const std::array<double, 4>& r) { return std::array<double, 3>{r[1], r[2], r[3]}; };
    if (topography_.size() >= 5)
        block(topography_, fromNumbered);
    else if (pointElectrodes_.size() >= 5 && (!gridFlag_ || lineGeometry_.empty()))
        block(pointElectrodes_, fromNumbered);
    if (!lineGeometry_.empty() && gridFlag_)
        block(lineGeometry_, [](const arofdoubleM& r) { return std::array<double, 3>{r[0], r[1], r[2]}; });
}

} // namespace

ImportResult ImportRes3dinv(std::span<const std::uint8_t> bytes, std::string_view fileName, ImporterUi& ui) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;
    return Res3dinvConversion(in, fileName, ui).run();
}

} // namespace qv
