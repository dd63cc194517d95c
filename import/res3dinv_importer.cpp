#include "import/res3dinv_importer.h"

#include "common/no_value.h"
#include "core/data_weights.h"
#include "core/number_text.h"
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

/// The numbers a line writes, of which `d` were read: a word that is not finite is left out of
/// them, where one beyond a data file is read (as infinity).
std::size_t writtenNumbers(const arofdoubleM& d, const std::optional<NonFiniteWord>& w) {
    return d.size() + (w && !w->tooLarge ? 1 : 0);
}

/// The first field of a data line that is no number (numberPastRange or no number at all: "abc",
/// "1.#INF"), with the numbers before it. numbersOf passes such a field over, and every number
/// after it would take the place before: a word for a resistance made the error the resistance.
/// Only a line that starts with a number has one; a caption or a heading is no data line.
std::optional<NonFiniteWord> fieldThatIsNoNumber(std::string_view line) {
    std::optional<NonFiniteWord> w = nonFiniteWord(line, true);
    std::string s(line);
    std::replace(s.begin(), s.end(), ',', ' ');
    arofstrM words;
    RowWords(s, words);
    if (words.empty() || !spellsNumber(words[0])) return w;
    for (std::size_t k = 1; k < words.size(); ++k) {
        if (w && w->place <= k) break; // the number past the range comes first
        if (spellsNumber(words[k])) continue;
        return NonFiniteWord{k, words[k], words[0]};
    }
    return w;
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
    /// Why data line `line` is refused for its word `w`, a number that is not finite.
    std::string notFiniteInData(const NonFiniteWord& w, std::size_t line) const;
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
    // Whether resistances keep their signs is asked once the data lines have counted the negative
    // ones: the keyword's place and those of the negative resistances are kept.
    std::size_t resKeyword_ = 0;
    std::vector<std::size_t> negative_;
    ReadingSigns signs_;
    LeftOutReadings leftOut_;
    LeftOutReadings ipLeftOut_ = LeftOutReadings::ipValues();
    /// How the notes name a data line's value.
    std::string valueName() const { return measurement_ == 0 ? "the apparent resistivity" : "the resistance"; }
    /// Where the value stands among the numbers `d` of a data line (those of a line with a word that
    /// is no number, without it); 0 when the line cannot say (its electrode count is not read).
    std::size_t valuePlace(const arofdoubleM& d) const;
};

std::size_t Res3dinvConversion::valuePlace(const arofdoubleM& d) const {
    switch (type_) {
    case 2: return 4;
    case 6:
    case 10: return 6;
    case 11:
    case 12:
    case 13: {
        int electrodes = 0;
        if (d.empty() || !roundToInt(d[0], electrodes) || electrodes < 2 || electrodes > 4) return 0;
        return 1 + (type_ == 11 ? 2 : 3) * static_cast<std::size_t>(electrodes);
    }
    default: return 8;
    }
}

ImportResult Res3dinvConversion::run() {
    // The readings of the data block are counted before a question is put: a line of the block's
    // count of numbers is a reading, and the block ends where writeData stops. A file without a
    // block is refused for it in its turn, after the faults of its header.
    if (findDataStart()) {
        bool ended = false;
        if (auto refused = refuseTooManyRows(fileName_, in_, dataStart_, [&](std::string_view line) {
                const std::size_t count = numbersOf(line).size();
                ended = ended || count < 3 || has(lowerAscii(line), "opography");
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
    if (out_.records() < MinImportRecords) return refuseTooFewRecords(fileName_, leftOut_);
    if (!readTopography(end)) return refuseImport(fileName_, error_);
    leftOut_.addTo(result_);
    ipLeftOut_.addTo(result_);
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
        if (has(line, "rapezoidal") && !readTrapezoidalGrid(k)) return false;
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
    while (static_cast<int>(pointElectrodes_.size()) < n) {
        if (++k >= in_.size())
            return fail("it declares " + std::to_string(n) + " point electrodes but lists only " +
                        std::to_string(pointElectrodes_.size()));
        if (testIp && has(lower(k), "ip pres") && !readIpBlock(k)) return false;
        const arofdoubleM d = numbersOf(in_[k]);
        // Left out, a number that is not finite would pass the line over or make its electrode
        // number the x; one beyond a data file would be carried as infinity.
        const auto w = nonFiniteWord(in_[k], true);
        const std::size_t written = writtenNumbers(d, w);
        if (w && written == 4)
            return fail(nonFiniteElectrodeEntry(in_[k], k + 1, true));
        else if (w && written == 3)
            return fail(notANumberCoordinate(k + 1, std::to_string(pointElectrodes_.size() + 1), AxisNames[w->place],
                                             w->text));
        if (d.size() == 4) pointElectrodes_.push_back({d[0], d[1], d[2], d[3]});
        if (d.size() == 3) pointElectrodes_.push_back({0.0, d[0], d[1], d[2]});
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
        const arofdoubleM d = numbersOf(line);
        if (const auto w = nonFiniteWord(line, true); w && writtenNumbers(d, w) == 3)
            return fail(notANumberCoordinate(k + 1, std::to_string(taken + 1), AxisNames[w->place], w->text));
        if (d.size() != 3) continue;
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
            if (const auto w = nonFiniteWord(in_[k], true)) {
                notFinite = "line " + std::to_string(k + 1) + " gives the nonuniform grid the position \"" + w->text +
                            "\"" + pastRangeClause(w->text);
                return false;
            }
            for (double v : numbersOf(in_[k]))
                if (static_cast<int>(out.size()) < count) out.push_back(v);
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
    std::size_t runLength = 0;
    for (std::size_t k = 0; k < in_.size(); ++k) {
        // A data line with a field that is no number stays in its run, to be refused or left out when
        // it is read: passed over, the run would start after it and the lines before it be lost.
        const auto w = fieldThatIsNoNumber(in_[k]);
        const std::size_t count = writtenNumbers(numbersOf(in_[k]), w);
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

std::size_t Res3dinvConversion::writeData() {
    out_.reserveRows(in_.filledLines(), 16);
    for (std::size_t k = dataStart_; k < in_.size(); ++k) {
        arofdoubleM d = numbersOf(in_[k]);
        if (k + 1 == in_.size() && in_.lastLineOpen() && d.size() < runCount_) {
            cut_ = true;
            return k;
        }
        if (d.size() < 3 || has(lower(k), "opography")) return k;
        // Left out, it would move every number after it into the place before: a coordinate
        // refuses the file, a value leaves its reading out.
        std::string ipText; ///< the IP value's field, when it is spelt as a number that is not finite
        bool ipPast = false; ///< the IP value is beyond a data file: past any chargeability in any unit
        if (const auto w = fieldThatIsNoNumber(in_[k])) {
            const std::size_t place = valuePlace(d);
            // The IP value alone leaves the reading its value (keptIpValue, below); one that is not
            // finite keeps its place.
            if (ip_ && place > 0 && w->place == place + (errors_ ? 2 : 1)) {
                ipPast = w->tooLarge;
                ipText = w->text;
                if (!w->tooLarge) d.insert(d.begin() + static_cast<std::ptrdiff_t>(w->place), NoValue);
            } else if (place > 0 && w->place >= place) {
                leaveOutPastRange(leftOut_, w->place == place ? valueName() : "a number after the value", *w, k + 1);
                continue;
            } else {
                error_ = notFiniteInData(*w, k + 1);
                return k;
            }
        }
        const std::size_t size = d.size();
        // A line of fewer numbers than those of the data run is one short of a field (a word in
        // its place is passed over): read, its numbers would stand in the places of others.
        if (type_ != 11 && size < runCount_) {
            leaveOutShortRow(leftOut_, k + 1);
            continue;
        }
        if (type_ != 11 && size != runCount_) {
            ++result_.skippedLines;
            continue;
        }
        // i: the index of the number after the value.
        std::size_t i = 0;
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
        int electrodes = 0;
        if (type_ == 11 || type_ == 12 || type_ == 13) roundToInt(d[0], electrodes);
        const bool borehole = type_ == 12 || type_ == 13;
        const std::size_t step = borehole ? 3 : 2;
        switch (type_) {
        case 2: i = 5; break;
        case 6:
        case 10: i = 7; break;
        case 11:
        case 12:
        case 13: i = electrodes >= 2 && electrodes <= 4 ? 1 + step * static_cast<std::size_t>(electrodes) + 1 : 0; break;
        default: i = 9; break;
        }
        // Lines of another electrode count carry no datum; a line too short for its value is one
        // short of a field.
        if (i == 0) {
            ++result_.skippedLines;
            continue;
        }
        if (size < i) {
            leaveOutShortRow(leftOut_, k + 1);
            continue;
        }
        if (leaveOutWithoutValue(leftOut_, valueName(), d[i - 1], {}, k + 1)) continue;
        if (!borehole && type_ != 11) {
            for (std::size_t p = 0; p + 1 < i - 1; p += 2) xy(d[p], d[p + 1]);
        } else {
            // Electrodes follow d0 in groups (x, y[, z]) in the order C1, C2, P1, P2; two electrodes
            // are C1 and P1, three are C1, P1, P2.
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
                xy(d[at], d[at + 1]);
                if (borehole) {
                    out_.number(-std::fabs(d[at + 2]));
                    reading[static_cast<std::size_t>(roles[slot - 1])].z = -std::fabs(d[at + 2]);
                }
            }
        }
        if (measurement_ != 0) {
            signs_.add(reading, std::isfinite(d[i - 1]) ? d[i - 1] : NoValue);
            if (std::isfinite(d[i - 1]) && d[i - 1] < 0.0) negative_.push_back(out_.str().size());
        }
        out_.number(d[i - 1]);
        auto at = [&](std::size_t j) { return j < size ? d[j] : NoValue; };
        if (errors_) {
            const double e = at(i);
            out_.number(isNoValue(e) ? NoValue : DatumWeightFromError(0, errorKind_ == 0 ? 0 : 2, d[i - 1], e));
            ++i;
        }
        if (ip_) {
            const double v = at(i);
            double ipValue = NoValue;
            if (!isNoValue(v)) {
                switch (ipKind_) {
                case ChargeabilityMvV: ipValue = v / 10.0; break;
                case FrequencyEffect: ipValue = v; break;
                case PhaseMrad: ipValue = -100.0 * phaseSign_ * std::tan(v / 1000.0); break;
                case MetalFactor: ipValue = v * d[errors_ ? i - 2 : i - 1] / 10000.0; break;
                }
            }
            if (ipPast) ipValue = std::numeric_limits<double>::infinity();
            out_.number(keptIpValue(ipLeftOut_, "the IP value", ipValue, ipText, k + 1));
            if (errors_) {
                ++i;
                const double e = at(i);
                out_.number(isNoValue(v) || isNoValue(e) ? NoValue
                                                         : DatumWeightFromError(1, errorKind_ == 0 ? 1 : 2, v, e));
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

std::string Res3dinvConversion::notFiniteInData(const NonFiniteWord& w, std::size_t line) const {
    const std::string anyNumber = "line " + std::to_string(line) + " holds \"" + w.text + "\"" + pastRangeClause(w.text);
    if (type_ != 11 && type_ != 12 && type_ != 13) {
        // Pairs of x and y of the electrodes, then the value.
        const std::span<const int> roles = dataRoles();
        if (w.place / 2 >= roles.size()) return anyNumber;
        return notANumberCoordinate(line, ReadingElectrodeNames[roles[w.place / 2]], AxisNames[w.place % 2], w.text);
    }
    // The electrode count, then groups of x, y (and z in boreholes) of C1 and P1, C1, P1 and P2, or
    // all four.
    int electrodes = 0;
    const std::size_t step = type_ == 11 ? 2 : 3;
    if (w.place == 0 || !roundToInt(readNumber(w.first), electrodes) || electrodes < 2 || electrodes > 4)
        return anyNumber;
    static constexpr int groups[3][4] = {{0, 2}, {0, 2, 3}, {0, 1, 2, 3}};
    const std::size_t group = (w.place - 1) / step;
    if (group >= static_cast<std::size_t>(electrodes)) return anyNumber;
    const int role = groups[electrodes - 2][group];
    return notANumberCoordinate(line, ReadingElectrodeNames[role], AxisNames[(w.place - 1) % step], w.text);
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
            static constexpr const char* numbered[] = {"number", "x", "y", "z"};
            for (++k; k < in_.size(); ++k) {
                if (std::string why = nonFiniteTopographyPoint(in_[k], k + 1, numbered); !why.empty())
                    return fail(why);
                const arofdoubleM d = numbersOf(in_[k]);
                if (d.size() == 4) topography_.push_back({d[0], d[1], d[2], d[3]});
            }
        }
    }
    if (listFound) return true;

    // A grid of nx x ny elevations anchored at the smallest data coordinates.
    std::size_t k = 2;
    while (k < in_.size() && !has(lower(k), "opography")) ++k;
    if (k >= in_.size()) return true;
    const std::int64_t wanted = static_cast<std::int64_t>(nx_) * ny_;
    std::int64_t q = 0;
    for (k += 2; k < in_.size() && q < wanted; ++k) {
        // Left out, an elevation that is not finite would move every later one to its neighbour's place.
        if (const auto w = nonFiniteWord(in_[k], true)) return fail(notANumberTopography(k + 1, "z", w->text));
        for (double v : numbersOf(in_[k])) {
            if (q >= wanted) break;
            topography_.push_back({0.0, xMin_ + static_cast<double>(q % nx_) * dx_,
                                   yMin_ + static_cast<double>(q / nx_) * dy_, v});
            ++q;
        }
    }
    // No number at all: the word stood in a remark. Some, but fewer than the grid: the file is cut.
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
