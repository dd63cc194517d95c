#include "import/res2dinv_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
#include "core/numerics.h"
#include "import/data_row.h"
#include "import/text_data_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

namespace qv {

namespace {

constexpr int MaxWindows = 21;  ///< IP windows that fit the datum row
constexpr int MaxSections = 14; ///< time sections that fit the datum row
constexpr double PointTolerance = 1e-5;
constexpr int NamedLines = 20; ///< data lines left out that get a note of their own

enum class IpKind { None = -1, FrequencyEffect = 0, MetalFactor = 1, Chargeability = 2, Phase = 3 };
/// The IP windows as the notes name them.
const std::array<std::string, MaxWindows> WindowNames = [] {
    std::array<std::string, MaxWindows> names;
    for (std::size_t w = 0; w < names.size(); ++w) names[w] = "IP window " + std::to_string(w + 1);
    return names;
}();

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

/// The numbers of a line: commas separate values here, they are never decimal points.
void numbersOf(std::string_view line, std::string& scratch, arofdoubleM& out) {
    scratch.assign(line);
    std::replace(scratch.begin(), scratch.end(), ',', ' ');
    ParseDoubles(scratch, 0, out);
}

/// The fields of a data line in their places, as written: commas, blanks and tabs separate them,
/// a run of separators counting as one.
void fieldsOf(std::string_view line, std::vector<std::string_view>& texts) {
    texts.clear();
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ',' || line[k] == ' ' || line[k] == '\t')) ++k;
        const std::size_t start = k;
        while (k < line.size() && line[k] != ',' && line[k] != ' ' && line[k] != '\t') ++k;
        if (k == start) break;
        texts.push_back(line.substr(start, k - start));
    }
}

/// `InterpExtrap`: linear value at x in the table (xs ascending, ys parallel), the outer segments
/// extended beyond the ends; 0 for an empty table.
double InterpExtrap(const arofdoubleM& xs, const arofdoubleM& ys, double x) {
    const std::size_t n = xs.size();
    if (n == 0) return 0.0;
    if (n == 1) return ys[0];
    std::size_t seg = n - 2;
    if (x <= xs[0]) {
        seg = 0;
    } else if (x < xs[n - 1]) {
        for (std::size_t i = n - 1; i-- > 0;)
            if (xs[i] <= x && x <= xs[i + 1]) {
                seg = i;
                break;
            }
    }
    return LinInterp(xs[seg], ys[seg], xs[seg + 1], ys[seg + 1], x);
}

/// `AddUniquePoint` with tolerance 1e-5 over a growing list of (x, z) pairs: a pair is skipped when
/// a listed one lies within the tolerance in both x and z. Cells of the tolerance's size find the
/// near pairs, so long general-array files do not scan the whole list for every electrode.
class UniquePoints {
public:
    void add(double x, double z) {
        if (isNoValue(x)) return;
        if (std::isfinite(x) && std::isfinite(z)) {
            const std::int64_t cx = cell(x), cz = cell(z);
            for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
                for (std::int64_t j = cz - 1; j <= cz + 1; ++j) {
                    const auto it = grid_.find(key(i, j));
                    if (it == grid_.end()) continue;
                    for (std::size_t k : it->second)
                        if (near(points_[k], x, z)) return;
                }
            grid_[key(cx, cz)].push_back(points_.size());
        } else {
            for (const complex& p : points_)
                if (near(p, x, z)) return;
        }
        points_.push_back({x, z});
    }
    const arofcomplexM& points() const { return points_; }

private:
    static bool near(const complex& p, double x, double z) {
        return std::fabs(p.re - x) < PointTolerance && std::fabs(p.im - z) < PointTolerance;
    }
    static std::int64_t cell(double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v / PointTolerance, -4e18, 4e18)));
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j) {
        return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(j);
    }

    arofcomplexM points_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid_;
};

/// `AddUniqueX`: an (x, z) pair joins the topography unless x is the no-value marker or a listed
/// pair has an x within 1e-5.
void AddUniqueX(arofcomplexM& list, double x, double z) {
    if (isNoValue(x)) return;
    for (const complex& p : list)
        if (std::fabs(p.re - x) < PointTolerance) return;
    list.push_back({x, z});
}

/// The lines of a list of points parted as the data lines are: commas, blanks and tabs. A point
/// whose coordinate is a word is left out, named; one spelt as a number past the range refuses the
/// file.
RowLayout pointsOf(RowLayout layout) {
    layout.separators = {", \t", true};
    layout.placeless = RowLayout::Placeless::LeaveOutWord;
    return layout;
}

/// A line of the topography list: x and elevation.
RowLayout topographyList() {
    static constexpr std::pair<std::size_t, const char*> Axes[] = {{0, "x"}, {1, "elevation"}};
    return pointsOf(pointListLayout(2, Axes));
}

/// A line of the global coordinates of `count` fields: the distance along the line, X and Y (the
/// others read by no one).
RowLayout globalCoordinates(std::size_t count) {
    static constexpr std::pair<std::size_t, const char*> Axes[] = {{0, "distance"}, {1, "X"}, {2, "Y"}};
    RowLayout layout = pointsOf(pointListLayout(count, Axes));
    for (std::size_t k = 0; k < 3; ++k) layout.fields[k].whose = "the global coordinates";
    layout.fieldsOf = "the global coordinates' lines";
    layout.leftOut = {" global coordinate point", " global coordinate points", " is left out", " are left out", false};
    return layout;
}

class Res2dinvConversion {
public:
    Res2dinvConversion(const ImportLines& in, std::string_view fileName) : in_(in), fileName_(fileName) {}

    ImportResult run();

private:
    /// False with `error_` set when the file cannot be carried over.
    bool scanKeywords();
    bool readHeader();
    bool readIpHeader(LineCursor& c);
    void writeHeader();
    bool readData(LineCursor& c);
    bool convertLine(LineCursor& c, std::size_t lineNumber, std::string_view line);
    /// The row of a data line whose value stands at field `i0`, its IP values on the line or not.
    const RowLayout& dataRow(std::size_t i0, bool ipOnLine);
    bool readTrailingSections(LineCursor& c);
    void writeTopography();

    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }
    double ipValue(double v) const;
    /// The weight of an IP value `v` of the file with the error `error` of the file.
    double ipWeight(double v, double error) const;
    /// The notes on the signs of the values, the IP conversion and the IP errors.
    void noteValuesAndIp();

    const ImportLines& in_;
    std::string_view fileName_;
    std::string error_;
    ImportResult result_;
    ConvertedText out_;
    std::string scratch_;
    std::vector<std::string_view> fieldTexts_; ///< the fields of the data line being converted
    arofdoubleM d_;                            ///< their numbers, the no-value marker where none
    /// The data lines read by the one row rule, and the lines of IP values that stand alone after
    /// them; the notes of what became of them (readings whose value is no number, too large or 0
    /// are left out; errors and IP values that are no number named).
    DataRowReader rows_{RowLayout()};
    DataRowReader ipRows_{RowLayout()};
    /// The lines of the topography and water-bottom lists, x and elevation, and the notes of the
    /// points they leave out.
    DataRowReader topographyRows_{topographyList()};
    std::map<std::pair<std::size_t, bool>, RowLayout> dataRows_; ///< by (i0, IP on the line)
    std::pair<std::size_t, bool> rowsKey_{0, false};              ///< of the layout rows_ reads by
    int ipErrorsLeftOut_ = 0;            ///< kept data with numbers after their IP windows
    int weightedData_ = 0;               ///< kept data written with a weight column
    int numericErrors_ = 0;              ///< of those, the data whose error estimate is a number
    int numericIpErrors_ = 0;            ///< kept data whose IP error estimate is a number
    ReadingSigns signs_; ///< of the values written (every time section counts)
    int ipValues_ = 0;                   ///< IP values written
    std::size_t dataLine_ = 0; ///< where the header reading left the cursor

    // Keywords anywhere in the file.
    bool errors_ = false;
    int errorKind_ = 0; ///< 0: the error is in the data's unit, otherwise in per cent
    int sections_ = 0;
    arofdoubleM distances_, globalX_, globalY_;

    // Header.
    int type_ = 0;
    int subType_ = 0;
    double y0_ = NoValue;
    int measurement_ = 0; ///< 0 apparent resistivity, otherwise resistance
    int count_ = 0;
    int location_ = 0; ///< 1: the x of a data line is the midpoint; 2 matters for the caret mark only
    bool ip_ = false;
    IpKind ipKind_ = IpKind::None;
    std::string ipUnit_;
    std::string ipUnitText_; ///< as the file writes it, for the note
    int windows_ = 0;
    arofdoubleM windowCentres_;
    bool ipWeights_ = false; ///< the single IP value carries an error: "weightip"
    int ignoredIpFields_ = 0; ///< the IP values of a kind the converter does not know, on a line
    complex remoteC2_{NoValue, NoValue};
    complex remoteP2_{NoValue, NoValue};
    bool mapped_ = false;

    // Data and what follows them.
    UniquePoints electrodes_;
    double smallestPosition_ = 1e300;
    arofcomplexM topography_;
    bool caret_ = false, star_ = false;
    bool shiftKnown_ = false;
    complex shift_; ///< (topography x where the first electrode stands, smallest electrode position)
    double waterLevel_ = NoValue, waterResistivity_ = NoValue;
};

ImportResult Res2dinvConversion::run() {
    if (!scanKeywords() || !readHeader()) return refuseImport(fileName_, error_);
    // The data lines are the header's count of lines that hold anything, as far as the file holds them.
    std::size_t dataLines = 0;
    if (auto refused = refuseTooManyRows(fileName_, in_, dataLine_, [&](std::string_view line) {
            if (dataLines == static_cast<std::size_t>(count_) || TrimBlanks(line).empty()) return false;
            ++dataLines;
            return true;
        }))
        return *refused;
    out_.reserveRows(static_cast<std::size_t>(std::min<long long>(count_, static_cast<long long>(in_.filledLines()))),
                     (mapped_ ? 8 : 6) + 3 + static_cast<std::size_t>(windows_ + sections_));
    LineCursor c(in_, dataLine_);
    if (!readData(c) || !readTrailingSections(c)) return refuseImport(fileName_, error_);
    if (out_.records() < MinImportRecords) return rows_.notes().refuseTooFewRecords(fileName_);
    rows_.notes().addTo(result_);
    ipRows_.notes().addTo(result_);
    topographyRows_.notes().addTo(result_);
    // The header follows the data: whether the values keep their signs is known only now.
    std::string rows = std::move(out_.str());
    out_.str().clear();
    writeHeader();
    out_.raw(rows);
    writeTopography();
    noteValuesAndIp();
    return finishImport(std::move(result_), out_, fileName_);
}

bool Res2dinvConversion::scanKeywords() {
    for (std::size_t k = 0; k < in_.size(); ++k) {
        const std::string l = lowerAscii(in_[k]);
        if (has(l, "error estimate") && !errors_) {
            // The kind stands on the first line after the lines that name the error estimates.
            errors_ = true;
            LineCursor c(in_, k + 1);
            while (!c.atEnd() && has(lowerAscii(in_[c.position()]), "error")) c.nextLine();
            const auto kind = c.nextInteger();
            if (!kind) return fail("its error estimates have no type");
            errorKind_ = *kind;
        }
        if (has(l, "number of time sections")) {
            LineCursor c(in_, k + 1);
            sections_ = std::max(c.nextInteger().value_or(0), 0);
        }
        if (has(l, "global") && has(l, "coord")) {
            // The block's lines hold three fields or more, distance, X and Y first, the first of
            // them a number; each line is read in its fields, as many as most of the lines hold.
            DataRowReader fields(pointsOf(RowLayout()));
            auto inBlock = [&](std::size_t j) {
                const std::size_t count = fields.fieldsIn(in_[j]);
                if (count < 3) return std::size_t{0};
                for (std::size_t f = 0; f < 3; ++f)
                    if (spellsNumber(fields.text(f))) return count;
                return std::size_t{0};
            };
            std::size_t j = k + 1;
            while (j < in_.size() && inBlock(j) == 0) ++j;
            if (j + 1 >= in_.size()) continue;
            std::map<std::size_t, std::size_t> counts; // fields -> lines
            std::size_t end = j;
            for (; end < in_.size(); ++end)
                if (const std::size_t count = inBlock(end); count > 0) ++counts[count];
                else break;
            std::size_t usual = 3, most = 0;
            for (const auto& [count, lines] : counts)
                if (lines > most) usual = count, most = lines;
            DataRowReader points(globalCoordinates(usual));
            for (; j < end; ++j) {
                switch (points.read(in_[j], j + 1)) {
                case RowVerdict::Refused: return fail(points.refusal());
                case RowVerdict::Read:
                    distances_.push_back(points.value(0));
                    globalX_.push_back(points.value(1));
                    globalY_.push_back(points.value(2));
                    break;
                default: break;
                }
            }
            points.notes().addTo(result_);
            k = end;
        }
    }
    if (distances_.size() < 2) distances_.clear(), globalX_.clear(), globalY_.clear();
    return true;
}

bool Res2dinvConversion::readHeader() {
    LineCursor c(in_, 1);
    const char* early = "its header ends before the number of data lines";
    auto integer = [&](int& out) {
        const auto v = c.nextNumber();
        return v && roundToInt(*v, out);
    };
    if (in_.size() < 2 || !c.nextNumber() || !integer(type_)) return fail(early);
    if (type_ == 8 || type_ == 10) y0_ = c.nextNumber().value_or(NoValue);
    if (type_ == 11) {
        if (!integer(subType_)) return fail(early);
        if (subType_ == 10) y0_ = c.nextNumber().value_or(NoValue);
        c.nextLine();
        if (!integer(measurement_)) return fail(early);
    }

    arofdoubleM n;
    for (;;) {
        const std::optional<std::string_view> line = c.nextLine();
        if (!line) return fail(early);
        const std::string l = lowerAscii(*line);
        numbersOf(l, scratch_, n);
        if (has(l, "type of geometric factor")) {
            c.nextLine();
            continue;
        }
        if (has(l, "remote") && (has(l, "p2") || has(l, "c2")) && n.size() <= 1) {
            const std::optional<std::string_view> next = c.nextLine();
            // A remote electrode whose place is not finite is no electrode at infinity.
            if (const auto w = next ? nonFiniteWord(*next, true) : std::nullopt; w && w->place < 2)
                return fail(notANumberCoordinate(c.position(), has(l, "c2") ? "C2" : "P2", w->place == 0 ? "x" : "y",
                                                 w->text));
            arofdoubleM p;
            if (next) numbersOf(*next, scratch_, p);
            if (p.size() >= 2) {
                if (has(l, "c2")) remoteC2_ = {p[0], p[1]};
                if (has(l, "p2")) remoteP2_ = {p[0], p[1]};
            }
            continue;
        }
        if (n.size() == 1) {
            if (!roundToInt(n[0], count_)) return fail("its number of data lines is no number");
            break;
        }
    }
    if (count_ < 1) return fail("it declares no data lines");
    if (!((type_ >= 1 && type_ <= 8) || type_ == 10 || type_ == 11))
        return fail("its array type " + std::to_string(type_) + " is not one the converter knows");
    const auto location = c.nextInteger();
    const auto ip = c.nextNumber();
    if (!location || !ip) return fail(early);
    location_ = *location;
    ip_ = !isNoValue(*ip) && roundHalfEven(*ip) != 0.0;
    if (ip_ && !readIpHeader(c)) return false;

    if (sections_ > MaxSections)
        return fail("it has " + std::to_string(sections_) + " time sections; at most " + std::to_string(MaxSections) +
                    " are read");
    if (sections_ >= 1 && (errors_ || ip_))
        return fail("it has time sections together with error estimates or IP, which the converter cannot lay out");
    mapped_ = distances_.size() >= 3;
    ipWeights_ = ip_ && errors_ && windows_ == 0;
    dataLine_ = c.position();
    return true;
}

bool Res2dinvConversion::readIpHeader(LineCursor& c) {
    const std::optional<std::string_view> kindLine = c.nextLine();
    const std::optional<std::string_view> unitLine = c.nextLine();
    const std::optional<std::string_view> parameterLine = c.nextLine();
    if (!parameterLine) return fail("its IP header is cut");
    const std::string kind = lowerAscii(*kindLine);
    if (has(kind, "percent") && has(kind, "effect")) ipKind_ = IpKind::FrequencyEffect;
    if (has(kind, "metal") && has(kind, "factor")) ipKind_ = IpKind::MetalFactor;
    if (has(kind, "charg")) ipKind_ = IpKind::Chargeability;
    if (has(kind, "phase")) ipKind_ = IpKind::Phase;
    if (ipKind_ == IpKind::None) {
        ip_ = false;
        // The data lines still hold the values, a window's each where the parameters count windows.
        const arofdoubleM n = ParseDoubles(*parameterLine, 0);
        ignoredIpFields_ = 1;
        if (n.size() >= 7 && roundToInt(n[0], ignoredIpFields_) && (ignoredIpFields_ < 1 || ignoredIpFields_ > MaxWindows))
            ignoredIpFields_ = 1;
        result_.notes.push_back("The IP kind \"" + std::string(TrimBlanks(*kindLine)) +
                                "\" is none the converter knows; the IP values are left out.");
        return true;
    }
    ipUnitText_ = TrimBlanks(*unitLine);
    ipUnit_ = lowerAscii(*unitLine);

    std::string p(*parameterLine);
    std::replace(p.begin(), p.end(), ',', ' ');
    std::replace(p.begin(), p.end(), '"', ' ');
    const arofdoubleM n = ParseDoubles(p, 0);
    // Several windows: their count, the delay and the widths. A shorter line is the single value's
    // delay and integration time, whatever the array's sub-type says.
    if (n.size() < 7) return true;
    if (!roundToInt(n[0], windows_) || windows_ < 1 || windows_ > MaxWindows)
        return fail("its IP window count " + FloatToTextDigits(n[0], 0, 1) + " lies outside 1 to " +
                    std::to_string(MaxWindows));
    if (n.size() < static_cast<std::size_t>(windows_) + 2) return fail("its IP window widths are incomplete");
    arofdoubleM widths(n.begin() + 2, n.begin() + 2 + windows_);
    windowCentres_ = WindowCentres(n[1], widths);
    return true;
}

void Res2dinvConversion::writeHeader() {
    if (windows_ > 0) {
        // The channel line needs its keyword: without it the reader would take the centres for the
        // column header.
        out_.raw("#chan_time ");
        for (double t : windowCentres_) out_.number(t);
        out_.endLine();
    }
    if (sections_ >= 1) {
        out_.raw("#chan_time ");
        for (int s = 1; s <= sections_; ++s) out_.word(std::to_string(s));
        out_.endLine();
    }
    // A resistance keeps its sign ("sres") when the file has negative apparent resistivities; an
    // apparent resistivity column keeps none.
    const std::string valueWord = measurement_ == 0 ? "ro_a" : signs_.negative() > 0 ? "sres" : "res";
    auto valueColumns = [&] {
        if (sections_ >= 1) {
            for (int s = 1; s <= sections_; ++s) out_.word(valueWord + std::to_string(s));
            return;
        }
        out_.word(valueWord);
        if (errors_) out_.word("weight");
        if (ipWeights_) out_.word("weightip");
        if (ip_) {
            if (windows_ > 0)
                for (int w = 1; w <= windows_; ++w) out_.word("ipi" + std::to_string(w));
            else
                out_.word("eta_a");
        }
    };
    if (mapped_) {
        out_.raw("c1x c1y c2x c2y p1x p1y p2x p2y ");
    } else {
        if (type_ == 8)
            out_.raw("c1 c1y p1 p1y ");
        else if (type_ == 10 || subType_ == 10)
            out_.raw("c1 c1y p1 ");
        else
            out_.raw("c1 p1 ");
        out_.raw(isNoValue(remoteC2_.re) ? "c2 " : "*c2x c2y ");
        out_.raw(isNoValue(remoteP2_.re) ? "p2 " : "*p2x p2y ");
    }
    valueColumns();
    out_.endLine();
    if (distances_.size() == 2) {
        out_.raw(JoinComplexes({{globalX_[0], globalY_[0]}, {globalX_[1], globalY_[1]}}, "geocoord ", 2, 1));
        out_.endLine();
    }
}

bool Res2dinvConversion::readData(LineCursor& c) {
    // Lines that name the error estimates and their kind stand before the data and are no data lines.
    if (errors_) {
        const std::size_t start = c.position();
        const std::optional<std::string_view> line = c.nextNonBlankLine();
        if (line && has(lowerAscii(*line), "error")) {
            while (!c.atEnd() && has(lowerAscii(in_[c.position()]), "error")) c.nextLine();
            c.nextNonBlankLine();
        } else {
            c.seek(start);
        }
    }
    std::size_t previous = 0;
    for (int read = 0; read < count_; ++read) {
        const std::optional<std::string_view> line = c.nextNonBlankLine();
        if (!line)
            return fail("it declares " + std::to_string(count_) + " data lines but holds only " + std::to_string(read));
        const std::size_t lineNumber = c.position(); // counted from 1
        fieldsOf(*line, fieldTexts_);
        // A line of separators alone holds no datum, as a blank line does not.
        if (fieldTexts_.empty()) {
            --read;
            continue;
        }
        if (c.endedOnOpenLine() && fieldTexts_.size() < previous) return fail("its last data line is cut");
        previous = fieldTexts_.size();
        if (!convertLine(c, lineNumber, *line)) return false;
    }
    return true;
}

double Res2dinvConversion::ipWeight(double v, double error) const {
    if (isNoValue(v) || isNoValue(error)) return 1.0;
    // IP weights are read on the linear scale, whose width is in the unit of the written value
    // (the data views draw it as the error gate): an error in the data's unit is converted the
    // way the value is, a per-cent error taken of the written value.
    const double written = ipValue(v);
    const double width = errorKind_ != 0 ? std::fabs(written * error / 100.0) : std::fabs(ipValue(v + error) - written);
    return DatumWeightFromError(1, 1, written, width);
}

void Res2dinvConversion::noteValuesAndIp() {
    if (measurement_ != 0) {
        if (const std::string note = signsKeptNote(signs_); !note.empty()) result_.notes.push_back(note);
    } else if (signs_.negative() > 0) {
        result_.notes.push_back(std::to_string(signs_.negative()) + " of the " + std::to_string(signs_.loaded()) +
                                " apparent resistivities are negative in the file; an apparent resistivity keeps no "
                                "sign, so they load as absolute values.");
    }
    if (ip_ && ipValues_ > 0) {
        // Every change of the file's IP numbers is named, so no chargeability looks measured that
        // was derived.
        if (windows_ > 0) {
            result_.notes.push_back("The IP windows of the file are divided by 10 (mV/V into per cent) for the "
                                    "columns ipi1 to ipi" +
                                    std::to_string(windows_) + ".");
        } else if (ipKind_ == IpKind::MetalFactor) {
            result_.notes.push_back("The IP values of the file are metal factors; the chargeabilities (eta_a) are "
                                    "the metal factors divided by 2 pi times 10^5.");
        } else if (ipKind_ == IpKind::Phase) {
            result_.notes.push_back("The IP values of the file are phases in mrad; the chargeabilities (eta_a) are "
                                    "100 tan(phase / 1000).");
        } else if (ipKind_ == IpKind::Chargeability && ipValue(100.0) != 100.0) {
            result_.notes.push_back("The chargeabilities of the file (unit \"" + ipUnitText_ + "\") are divided by " +
                                    FloatToTextShortest(100.0 / ipValue(100.0)) + " for the column eta_a.");
        }
    }
    // The error estimates are no column of the survey: what they become is said once, and only of
    // those that are numbers (the others leave their readings at weight 1, as their note says).
    const std::string errorKind = errorKind_ == 0 ? "in the unit of the values" : "in per cent of the values";
    const auto becomeWeights = [&](const std::string& what, int numbers, const std::string& weighted,
                                   const std::string& column) {
        if (numbers == 0) {
            result_.notes.push_back("No " + what + " of the file is a number, so the " + weighted + " have weight 1.");
        } else if (numbers == weightedData_) {
            result_.notes.push_back("The " + what + "s of the file (" + errorKind + ") become the weights of the " +
                                    weighted + " (column " + column + ").");
        } else {
            result_.notes.push_back("The " + what + "s of " + std::to_string(numbers) + " of the " +
                                    std::to_string(weightedData_) + " " + weighted + " are numbers (" + errorKind +
                                    ") and become their weights (column " + column + "); the others have weight 1.");
        }
    };
    if (errors_ && weightedData_ > 0) becomeWeights("error estimate", numericErrors_, "readings", "weight");
    if (ipWeights_ && weightedData_ > 0) becomeWeights("IP error estimate", numericIpErrors_, "chargeabilities", "weightip");
    if (ipErrorsLeftOut_ > 0)
        result_.notes.push_back(std::to_string(ipErrorsLeftOut_) + " data line" +
                                (ipErrorsLeftOut_ == 1 ? " holds numbers" : "s hold numbers") +
                                " after the IP windows (IP error estimates); they are left out, and the IP "
                                "windows have weight 1.");
}

double Res2dinvConversion::ipValue(double v) const {
    if (isNoValue(v)) return v;
    switch (ipKind_) {
    case IpKind::MetalFactor: return v / (2.0 * std::numbers::pi * 1e5);
    case IpKind::Chargeability:
        if (has(ipUnit_, "mv/v")) v /= 10.0;
        if (has(ipUnit_, "msec")) v /= 10.0;
        return v;
    case IpKind::Phase: return 100.0 * std::tan(v / 1000.0); // milliradians
    default: return v;
    }
}

const RowLayout& Res2dinvConversion::dataRow(std::size_t i0, bool ipOnLine) {
    const auto key = std::pair(i0, ipOnLine);
    if (const auto found = dataRows_.find(key); found != dataRows_.end()) return found->second;
    // The fields that place the electrodes (checked before), the values of the time sections, the
    // error, the IP values; after them, where the file has error estimates, the IP value's error
    // or those of the windows, which a line may leave off.
    RowLayout layout;
    layout.separators = {", \t", true};
    layout.fieldsOf = "its array type and the file's header";
    // A word is no position of the file's own: its line is left out.
    layout.placeless = RowLayout::Placeless::LeaveOutWord;
    if (type_ == 11) {
        // The number of electrodes, then x and the elevation of C1 and P1, C1, P1 and P2, or all four.
        static constexpr int Roles[3][4] = {{0, 2}, {0, 2, 3}, {0, 1, 2, 3}};
        const std::size_t k = (i0 - 1) / 2;
        layout.add(FieldRole::Electrode, "number of electrodes", "the reading");
        for (std::size_t f = 0; f < 2 * k; ++f)
            layout.add(FieldRole::Coordinate, f % 2 == 0 ? "x" : "z",
                       std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(Roles[k - 2][f / 2])]);
    } else {
        static constexpr const char* Placing[] = {"position", "electrode spacing", "factor n"};
        for (std::size_t k = 0; k < i0; ++k) layout.add(FieldRole::Coordinate, Placing[k], "the reading");
    }
    for (int s = 0; s < std::max(sections_, 1); ++s) layout.add(FieldRole::Reading, "the value");
    if (errors_) layout.add(FieldRole::Error, "the error estimate");
    const int ipCount = windows_ > 0 ? windows_ : 1;
    if (ip_ && ipOnLine)
        for (int w = 0; w < ipCount; ++w)
            layout.add(FieldRole::IpValue, windows_ > 0 ? WindowNames[static_cast<std::size_t>(w)] : "the IP value");
    if (!ip_ && ipOnLine)
        for (int w = 0; w < ignoredIpFields_; ++w) layout.add(FieldRole::Other);
    layout.required = layout.fields.size();
    if (ip_ && ipOnLine && ipWeights_) layout.add(FieldRole::Error, "the IP error estimate");
    if (ip_ && ipOnLine && errors_ && windows_ > 0)
        for (int w = 0; w < ipCount; ++w) layout.add(FieldRole::Other);
    return dataRows_.emplace(key, std::move(layout)).first->second;
}

bool Res2dinvConversion::convertLine(LineCursor& c, std::size_t lineNumber, std::string_view line) {
    const std::size_t size = fieldTexts_.size();
    if (size < 2) {
        rows_.notes().shape.add("its row holds one field", lineNumber, TrimBlanks(line));
        return true;
    }
    // Where the value stands: after the position, the spacing and (for some arrays) the factor n,
    // or after the pairs of the general array's electrodes.
    std::size_t i0 = (type_ == 3 || type_ == 6 || type_ == 7 || type_ == 10) ? 3 : 2;
    int k = 0;
    if (type_ == 11) {
        const NumberWord count = readFieldNumber(fieldTexts_[0]);
        if (!count.finite || !roundToInt(count.value, k) || k < 2 || k > 4) {
            if (count.number && !count.finite)
                return fail(notANumberIn(lineNumber, "the reading", "number of electrodes", fieldTexts_[0]));
            rows_.notes().shape.add("its number of electrodes is not 2, 3 or 4", lineNumber, fieldTexts_[0]);
            return true;
        }
        i0 = static_cast<std::size_t>(2 * k + 1);
    }
    const std::size_t sections = static_cast<std::size_t>(std::max(sections_, 1));
    const std::size_t e = errors_ ? 1 : 0;
    // The line holds its fields in the places its array type and the header give them: one of
    // another count is read by no position. Its IP values stand on it, or alone on the next line.
    const bool ipOnLine = (ip_ || ignoredIpFields_ > 0) && size > i0 + sections + e;
    if (const auto key = std::pair(i0, ipOnLine); key != rowsKey_) {
        rows_.setLayout(dataRow(i0, ipOnLine));
        rowsKey_ = key;
    }
    switch (rows_.read(fieldTexts_, lineNumber, line)) {
    case RowVerdict::Refused: return fail(rows_.refusal());
    case RowVerdict::LeftOut: return true;
    case RowVerdict::NoRow: ++result_.skippedLines; return true;
    case RowVerdict::Read: break;
    }
    d_.resize(size);
    for (std::size_t f = 0; f < size; ++f) d_[f] = rows_.value(f);
    const arofdoubleM& d = d_;

    // Positions of C1, C2, P1, P2 along the line; the value at d[i0].
    std::array<double, 4> pos{NoValue, NoValue, NoValue, NoValue};
    enum { C1, C2, P1, P2 };
    const bool mid = location_ == 1;
    const double x = d[0], a = d[1], n = size > 2 ? d[2] : NoValue;
    switch (type_) {
    case 1:
        if (mid) pos = {x - 1.5 * a, x + 1.5 * a, x - 0.5 * a, x + 0.5 * a};
        else pos = {x, x + 3 * a, x + a, x + 2 * a};
        break;
    case 2:
        if (mid) pos[C1] = x - a / 2, pos[P1] = x + a / 2;
        else pos[C1] = x, pos[P1] = x + a;
        break;
    case 3:
        if (mid) pos = {x - n * a / 2 - a, x - n * a / 2, x + n * a / 2, x + n * a / 2 + a};
        else pos = {x, x + a, x + a + n * a, x + 2 * a + n * a};
        break;
    case 4:
        if (mid) pos = {x - 1.5 * a, x - 0.5 * a, x + 0.5 * a, x + 1.5 * a};
        else pos = {x, x + a, x + 2 * a, x + 3 * a};
        break;
    case 5:
        if (mid) pos = {x - 1.5 * a, x + 0.5 * a, x - 0.5 * a, x + 1.5 * a};
        else pos = {x, x + 2 * a, x + a, x + 3 * a};
        break;
    case 6:
    case 10:
        if (n >= 0) {
            const double h = (n * a + a) / 2;
            if (mid) pos[C1] = x - h, pos[P1] = x + h - a, pos[P2] = x + h;
            else pos[C1] = x, pos[P1] = x + n * a, pos[P2] = x + n * a + a;
        } else {
            const double h = (std::fabs(n) * a + a) / 2;
            if (mid) pos[P2] = x - h, pos[P1] = x - h + a, pos[C1] = x + h;
            else pos[P2] = x, pos[P1] = x + a, pos[C1] = x + (std::fabs(n) + 1) * a;
        }
        break;
    case 7:
        if (mid) pos = {x - (n + 0.5) * a, x + (n + 0.5) * a, x - 0.5 * a, x + 0.5 * a};
        else pos = {x, x + 2 * n * a + a, x + n * a, x + n * a + a};
        break;
    case 8:
        if (mid) pos = {x - a / 2, x - a / 2, x + a / 2, x + a / 2};
        else pos = {x, x, x + a, x + a};
        break;
    case 11: {
        for (int e = 0; e < k; ++e) electrodes_.add(d[1 + 2 * e], d[2 + 2 * e]);
        pos[C1] = d[1];
        if (k == 2) pos[P1] = d[3];
        if (k == 3) pos[P1] = d[3], pos[P2] = d[5];
        if (k == 4) pos[C2] = d[3], pos[P1] = d[5], pos[P2] = d[7];
        break;
    }
    }
    LeftOutReadings& leftOut = rows_.notes().withoutValue;
    // The measured value cannot be one whose apparent resistivity leaves the range.
    for (std::size_t s = 0; s < sections; ++s)
        if (std::string why = tooLargeReason("the value", d[i0 + s]); !why.empty()) {
            leftOut.add(why, lineNumber);
            return true;
        }
    const double value = d[i0];
    // The values of an IP kind the converter does not know, alone on the next line, are no datum.
    if (!ip_ && ignoredIpFields_ > 0 && !ipOnLine && !c.nextLine())
        return fail("its last data line has no IP values (the file is cut)");
    const double error = errors_ && size > i0 + 1 ? d[i0 + 1] : NoValue;
    // IP values stand after the value (and its error), or alone on the next line. With error
    // estimates each IP value's error follows the IP values.
    std::array<double, MaxWindows> ip;
    ip.fill(NoValue);
    std::array<std::string_view, MaxWindows> ipTexts{}; ///< as the file writes them
    double ipError = NoValue;
    std::size_t ipErrorAt = 0;
    bool ipErrorsAfterWindows = false;
    const int ipCount = windows_ > 0 ? windows_ : 1;
    if (ip_) {
        if (ipOnLine) {
            for (int w = 0; w < ipCount; ++w) {
                const std::size_t at = i0 + e + 1 + static_cast<std::size_t>(w);
                if (at < size) ip[static_cast<std::size_t>(w)] = d[at], ipTexts[static_cast<std::size_t>(w)] = fieldTexts_[at];
            }
            ipErrorAt = i0 + e + 1 + static_cast<std::size_t>(ipCount);
            if (errors_ && ipErrorAt < size) {
                if (windows_ > 0)
                    ipErrorsAfterWindows = true;
                else
                    ipError = d[ipErrorAt];
            }
        } else {
            const std::optional<std::string_view> next = c.nextLine();
            if (!next) return fail("its last data line has no IP values (the file is cut)");
            std::vector<std::string_view> texts;
            fieldsOf(*next, texts);
            if (ipRows_.layout().fields.empty()) {
                RowLayout ipLine;
                ipLine.fieldsOf = "the IP values of the file's header";
                for (int w = 0; w < ipCount; ++w)
                    ipLine.add(FieldRole::IpValue, windows_ > 0 ? WindowNames[static_cast<std::size_t>(w)] : "the IP value");
                ipLine.required = ipLine.fields.size();
                ipRows_.setLayout(std::move(ipLine));
            }
            // A line of IP values that does not fit leaves its reading out: its chargeabilities
            // could not be told from another's.
            switch (ipRows_.read(texts, c.position(), *next)) {
            case RowVerdict::Read: break;
            case RowVerdict::Refused: return fail(ipRows_.refusal());
            case RowVerdict::LeftOut: return true;
            case RowVerdict::NoRow:
                ipRows_.notes().shape.add(TrimBlanks(*next).empty() ? "its line of IP values is empty"
                                                                    : "its line of IP values holds no number",
                                          c.position(), TrimBlanks(*next));
                return true;
            }
            for (std::size_t w = 0; w < static_cast<std::size_t>(ipCount); ++w)
                ip[w] = ipRows_.value(w), ipTexts[w] = ipRows_.text(w);
        }
    }
    if (value == 0.0) {
        leftOut.add("the value is 0", lineNumber);
        return true;
    }

    for (std::size_t k = 0; k < pos.size(); ++k) {
        double& p = pos[k];
        if (isNoValue(p)) continue;
        // Positions worked out from numbers near the top of the range may leave it; taken as no
        // position they made an electrode at infinity.
        if (!std::isfinite(p) || !exponent23Carries(p))
            return fail("line " + std::to_string(lineNumber) + " places electrode " + ReadingElectrodeNames[k] +
                        " at a position that is too large");
        // To the centimetre.
        if (std::isfinite(p * 100.0)) p = roundHalfEven(p * 100.0) / 100.0;
    }
    // The survey coordinates of each electrode in the mapped form.
    std::array<complex, 4> mappedPos;
    for (int k = 0; k < 4; ++k) {
        const double p = pos[static_cast<std::size_t>(k)];
        mappedPos[static_cast<std::size_t>(k)] =
            !mapped_ || isNoValue(p) ? complex{p, NoValue}
                                     : complex{InterpExtrap(distances_, globalX_, p), InterpExtrap(distances_, globalY_, p)};
    }
    auto placed = [&](int k) { return std::isfinite(mappedPos[static_cast<std::size_t>(k)].re) && !isNoValue(pos[static_cast<std::size_t>(k)]); };
    if (!placed(P1) && !placed(P2)) {
        ++result_.skippedLines;
        return true;
    }
    for (double p : pos)
        if (!isNoValue(p)) smallestPosition_ = std::min(smallestPosition_, p);
    if (mapped_) {
        for (const complex& p : mappedPos) {
            out_.number(p.re);
            out_.number(p.im);
        }
    } else {
        out_.number(pos[C1]);
        if (type_ == 10 || subType_ == 10 || type_ == 8) out_.number(y0_);
        out_.number(pos[P1]);
        if (type_ == 8) out_.number(y0_);
        if (!isNoValue(remoteC2_.re))
            out_.number(remoteC2_.re), out_.number(remoteC2_.im);
        else
            out_.number(pos[C2]);
        if (!isNoValue(remoteP2_.re))
            out_.number(remoteP2_.re), out_.number(remoteP2_.im);
        else
            out_.number(pos[P2]);
    }
    out_.number(value);
    if (errors_) {
        ++weightedData_;
        if (!isNoValue(error)) ++numericErrors_;
        out_.number(DatumWeightFromPercent(errorKind_ == 0, value, error));
    }
    if (ipWeights_) {
        if (!isNoValue(ipError)) ++numericIpErrors_;
        out_.number(ipWeight(ip[0], ipError));
    }
    for (std::size_t s = 1; s < sections; ++s) out_.number(d[i0 + s]);
    ReadingElectrodes at;
    for (int k = 0; k < 4; ++k) {
        const auto e = static_cast<std::size_t>(k);
        if (mapped_) {
            at[e] = readingElectrode(mappedPos[e].re, mappedPos[e].im, 0.0);
            continue;
        }
        const bool hasY = (k == C1 && (type_ == 10 || subType_ == 10 || type_ == 8)) || (k == P1 && type_ == 8);
        at[e] = readingElectrode(pos[e], hasY ? y0_ : 0.0, 0.0);
    }
    if (!isNoValue(remoteC2_.re)) at[C2] = readingElectrode(remoteC2_.re, remoteC2_.im, 0.0);
    if (!isNoValue(remoteP2_.re)) at[P2] = readingElectrode(remoteP2_.re, remoteP2_.im, 0.0);
    for (std::size_t s = 0; s < sections; ++s) {
        if (measurement_ == 0)
            signs_.addApparentResistivity(at, d[i0 + s]);
        else
            signs_.add(at, d[i0 + s]);
    }
    if (ipErrorsAfterWindows) ++ipErrorsLeftOut_;
    if (ip_) {
        for (int w = 0; w < ipCount; ++w)
            if (!isNoValue(ip[static_cast<std::size_t>(w)])) ++ipValues_;
        if (windows_ > 0)
            for (std::size_t w = 0; w < static_cast<std::size_t>(windows_); ++w) {
                const double v = ip[w];
                out_.number(keptIpValue(rows_.notes().ipValues, WindowNames[w], isNoValue(v) ? v : v / 10.0, ipTexts[w], lineNumber));
            }
        else
            out_.number(keptIpValue(rows_.notes().ipValues, "the IP value", ipValue(ip[0]), ipTexts[0], lineNumber));
    }
    out_.endRecord();
    return true;
}

bool Res2dinvConversion::readTrailingSections(LineCursor& c) {
    arofdoubleM n;
    const std::size_t electrodeCount = electrodes_.points().size();
    caret_ = electrodeCount >= 3;
    std::optional<int> flag;
    while (auto f = c.nextInteger()) {
        if (*f >= 0 && *f <= 3) {
            flag = f;
            break;
        }
    }
    if (flag == 1 || flag == 2) {
        const auto count = c.nextInteger();
        if (!count) return fail("its topography has no point count");
        // The x of each point the list gives, by its place in the list: the point the first
        // electrode stands at is the file's, whatever points before it are left out.
        arofdoubleM listed;
        for (int q = 0; q < *count; ++q) {
            const std::optional<std::string_view> line = c.nextNonBlankLine();
            if (!line)
                return fail("it declares " + std::to_string(*count) + " topography points but holds only " +
                            std::to_string(q));
            const RowVerdict verdict = topographyRows_.read(*line, c.position());
            if (verdict == RowVerdict::Refused) return fail(topographyRows_.refusal());
            // A line of separators alone is no point, as a blank line is not.
            if (verdict == RowVerdict::NoRow && topographyRows_.size() == 0) {
                --q;
                continue;
            }
            listed.push_back(verdict == RowVerdict::Read ? topographyRows_.value(0) : NoValue);
            if (verdict == RowVerdict::Read) AddUniqueX(topography_, topographyRows_.value(0), topographyRows_.value(1));
        }
        if (flag == 2) {
            const int b = c.nextInteger().value_or(0);
            if (b >= 1 && b <= static_cast<int>(listed.size()) && !isNoValue(listed[static_cast<std::size_t>(b - 1)])) {
                shiftKnown_ = true;
                shift_ = {listed[static_cast<std::size_t>(b - 1)], smallestPosition_};
            } else if (b != 0) {
                result_.notes.push_back("The first electrode stands at topography point " + std::to_string(b) + ", which " +
                                        (b >= 1 && b <= static_cast<int>(listed.size()) ? "is left out" : "the list does not have") +
                                        "; the topography is not shifted.");
            }
        }
        if (flag == 1) caret_ = false;
    } else {
        const arofcomplexM& e = electrodes_.points();
        const bool heights = std::any_of(e.begin(), e.end(), [&](const complex& p) { return p.im != e[0].im; });
        if (heights) {
            topography_ = e;
            if (type_ == 11 && location_ == 2) caret_ = true;
        }
    }

    // Fixed regions carry nothing the survey uses.
    const int regions = c.nextInteger().value_or(0);
    if (regions >= 1 && regions <= 10)
        for (int r = 0; r < regions && !c.atEnd(); ++r) {
            const std::optional<std::string_view> line = c.nextLine();
            const int skip = has(lowerAscii(*line), "r") ? 4 : 5;
            for (int s = 0; s < skip; ++s) c.nextLine();
        }

    const int water = c.nextInteger().value_or(0);
    if (water == 1) {
        while (const std::optional<std::string_view> line = c.nextLine()) {
            numbersOf(*line, scratch_, n);
            if (n.size() < 4) continue;
            waterResistivity_ = n[0];
            if (topography_.empty()) {
                topography_ = {{0.0, -n[3]}, {0.0, -n[3]}};
                waterLevel_ = 0.0;
            } else {
                waterLevel_ = n[3];
            }
            break;
        }
    } else if (water == 3) {
        c.nextLine();
        waterResistivity_ = c.nextNumber().value_or(NoValue);
        c.nextLine();
        waterLevel_ = c.nextNumber().value_or(NoValue);
        const int count = c.nextInteger().value_or(0);
        for (int q = 0; q < count; ++q) {
            const std::optional<std::string_view> line = c.nextLine();
            if (!line)
                return fail("its water bottom declares " + std::to_string(count) + " points but holds only " +
                            std::to_string(q));
            const RowVerdict verdict = topographyRows_.read(*line, c.position());
            if (verdict == RowVerdict::Refused) return fail(topographyRows_.refusal());
            if (verdict == RowVerdict::Read) topography_.push_back({topographyRows_.value(0), topographyRows_.value(1)});
        }
        c.nextInteger();
        star_ = true;
        shiftKnown_ = false;
    }
    if (c.nextInteger() == 1) {
        if (const std::optional<std::string_view> line = c.nextLine()) {
            numbersOf(*line, scratch_, n);
            if (n.size() >= 4) waterResistivity_ = n[0], waterLevel_ = n[3];
        }
    }
    if (type_ == 11 && location_ == 1) caret_ = false;
    return true;
}

void Res2dinvConversion::writeTopography() {
    arofcomplexM points = topography_;
    // The topography's own distances start where the file says the first electrode stands.
    if (shiftKnown_)
        for (complex& p : points) p.re += shift_.im - shift_.re;
    if (mapped_) {
        arofcomplexM mappedPoints;
        for (const complex& p : points) AddUniqueX(mappedPoints, InterpExtrap(distances_, globalX_, p.re), p.im);
        points = std::move(mappedPoints);
    }
    if (points.size() < 2) return;
    const bool water = !isNoValue(waterLevel_) && std::isfinite(waterLevel_) && !isNoValue(waterResistivity_) &&
                       std::isfinite(waterResistivity_);
    out_.raw("topo");
    if (water) out_.raw("w ");
    if (caret_) out_.raw("^");
    if (star_) out_.raw("*");
    if (water) {
        out_.raw(" ");
        out_.number(waterLevel_);
        out_.number(waterResistivity_);
        out_.raw("5");
    }
    out_.endLine();
    for (const complex& p : points) {
        out_.number(p.re);
        out_.number(p.im);
        out_.endLine();
    }
}

} // namespace

ImportResult ImportRes2dinv(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    ImportLines in;
    ImportResult r;
    if (!splitImportLines(bytes, fileName, in, r.error)) return r;
    return Res2dinvConversion(in, fileName).run();
}

} // namespace qv
