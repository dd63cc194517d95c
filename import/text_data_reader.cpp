#include "import/text_data_reader.h"

#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/arrays.h"
#include "core/channels.h"
#include "core/number_text.h"
#include "import/data_row.h"
#include "import/importer_common.h"
#include "import/line_geometry.h"
#include "import/line_placement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <set>
#include <unordered_map>

namespace qv {

static_assert(MaxSurveyReadings * convertedRowBytes(RawRowWidth) + MaxImportFileBytes <= MaxConvertedFileBytes,
              "a converted file of the most readings a survey holds is read");

namespace {

constexpr std::array<int, 4> electrodeSlots{rawcol::A, rawcol::B, rawcol::M, rawcol::N};
constexpr double LineNumberTolerance = 0.00001;
/// The largest line number the survey holds (a 32-bit integer).
constexpr double MaxLineNumber = 2147483647.0;

bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

std::string fileNameOnly(const std::string& path) { return std::filesystem::path(path).filename().string(); }
std::string fileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

double readField(const std::string& text) { return TextToFloatChecked(text, true, 0.0, 0.0); }

/// A line of the line's geometry ("gcoord", "geocoord") among the data rows; never a row itself.
bool isGeometryLine(std::string_view line) { return has(line, "gcoord") || has(line, "geocoord"); }
/// The line after the data rows that starts the topography ("topo") or the model ("model"); it
/// may still be a row itself.
bool endsDataRows(std::string_view line) { return has(line, "topo") || has(line, "model"); }

/// The rows the data lines from `lines` on can give, walked as the reading walks them: lines of
/// at least `columns` words up to the line that ends the rows. A line may still give no row (no
/// value, a reading left out), so this is what the rows can take at most.
std::size_t countDataRows(LineWalker lines, std::size_t columns) {
    std::size_t rows = 0;
    std::string line;
    std::string_view read;
    while (lines.next(read)) {
        // A line of numbers (nearly every line of a large file) holds no keyword: it is neither
        // copied nor lowered nor searched.
        const bool letters = std::any_of(read.begin(), read.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
        if (letters) {
            line.assign(read);
            lowerAsciiInPlace(line);
            if (isGeometryLine(line)) continue;
        }
        if (CountWords(read) >= columns) ++rows;
        if (letters && endsDataRows(line)) break;
    }
    return rows;
}

/// The slots a row of a file with the header `h` needs: every slot a column fills, a value and a
/// weight for each of `channels` channels, and the base values and weights the reading completes.
std::size_t rowWidth(const HeaderLayout& h, std::size_t channels) {
    int width = rawcol::Channel0 + 2 * static_cast<int>(std::min<std::size_t>(channels, MaxRawChannels));
    for (int s = 0; s < RawRowWidth; ++s)
        if (h.column[static_cast<std::size_t>(s)] >= 0) width = std::max(width, s + 1);
    return static_cast<std::size_t>(width);
}

/// Line numbers kept in order, so that the look-ups of "Collect survey" (`FindValueIndex` within
/// 0.0001, `AddDistinctValue`) are binary searches instead of passes over every number read.
/// NoValue and numbers that are not finite match nothing and are not kept, as in the list.
class LineNumberSet {
public:
    /// True when a member lies within `tolerance` of `value`: |member - value| < tolerance.
    bool containsNear(double value, double tolerance) const {
        if (isNoValue(value) || !std::isfinite(value)) return false;
        // A wider window than the tolerance, so that rounding of value -/+ tolerance loses no member.
        for (auto it = values_.lower_bound(value - 2 * tolerance); it != values_.end() && *it <= value + 2 * tolerance;
             ++it)
            if (std::abs(*it - value) < tolerance) return true;
        return false;
    }
    /// Adds `value` unless a member lies within `tolerance`.
    void addDistinct(double value, double tolerance) {
        if (!std::isfinite(value) || containsNear(value, tolerance)) return;
        values_.insert(value);
        inOrder_.push_back(value);
    }
    void clear() {
        values_.clear();
        inOrder_.clear();
    }
    /// The members in the order they were added (which of two near numbers is kept depends on it).
    const arofdoubleM& values() const { return inOrder_; }

private:
    std::set<double> values_;
    arofdoubleM inOrder_;
};

/// `FindValueIndex` against the line numbers of the files read before: whether one lies within 0.0001.
bool FindValueIndex(const LineNumberSet& list, double value) { return list.containsNear(value, 0.0001); }

/// `AddTopoPoint` over a growing list: a point is appended unless its electrode is remote or a
/// listed point lies closer than 0.01 in plan. A grid of 0.01 cells finds the near points, so
/// surveys with many rows do not scan the whole list for every electrode.
class TopoPointAdder {
public:
    explicit TopoPointAdder(aroffloat3dM& list) : list_(list) {
        for (std::size_t k = 0; k < list_.size(); ++k) index(k);
    }

    void add(double x, double y, double z, double remoteFlag) {
        if (remoteFlag == 1.0) return;
        if (std::isfinite(x) && std::isfinite(y)) {
            const std::int64_t cx = cell(x), cy = cell(y);
            for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
                for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
                    const auto it = grid_.find(key(i, j));
                    if (it == grid_.end()) continue;
                    for (std::size_t k : it->second)
                        if (near(list_[k], x, y)) return;
                }
        } else {
            for (const float3d& p : list_)
                if (near(p, x, y)) return;
        }
        float3d p;
        p.x = x;
        p.y = y;
        p.z = z;
        list_.push_back(p);
        index(list_.size() - 1);
    }

private:
    static bool near(const float3d& p, double x, double y) {
        return std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y)) < 0.01;
    }
    static std::int64_t cell(double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v / 0.01, -4e18, 4e18)));
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j) {
        return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(j);
    }
    void index(std::size_t k) {
        const float3d& p = list_[k];
        if (std::isfinite(p.x) && std::isfinite(p.y)) grid_[key(cell(p.x), cell(p.y))].push_back(k);
    }

    aroffloat3dM& list_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid_;
};

/// The tables one call fills; they replace the survey's only when the call succeeds.
struct Tables {
    ararofdoubleM rawRows;
    std::vector<timelapsrec> channels;
    ararofdoubleM lineGeometry;
    aroffloat3dM externalCoords;
    arofdoubleM waterParams;
    bool signedData = false;
    bool floating = false;
    aroffloat3dM topo;
};

/// The widths line after the channel line ("#chan_width" and a width in s per channel) into the
/// channels; a line that does not fit them (another count, a width that is no number, negative or
/// puts the window's start before time 0) leaves every width 0 and says why.
std::string readWindowWidths(std::string_view line, std::vector<timelapsrec>& channels) {
    arofdoubleM widths = ParseDoubles(line, 0);
    // The channel line was cut to the channels a record holds; its widths go with it.
    if (widths.size() > static_cast<std::size_t>(MaxRawChannels)) widths.resize(MaxRawChannels);
    if (widths.size() != channels.size())
        return std::to_string(widths.size()) + " widths for " + std::to_string(channels.size()) + " channels";
    for (std::size_t k = 0; k < widths.size(); ++k)
        if (!WindowWidthFitsChannel(widths[k], channels[k].value))
            return "the width of channel " + std::to_string(k + 1) + " is no number from 0 to twice its time";
    for (std::size_t k = 0; k < widths.size(); ++k) channels[k].width = widths[k];
    return {};
}

/// Columns of files that a way of combining them does not read, which each file read alone would
/// give the survey.
struct ColumnsLeft {
    std::string what; ///< in words: "the chargeability ("eta_a") and the IP windows ("ipi1" to "ipi20")"
    bool plural = false;
    std::vector<int> files; ///< the files that have them

    /// What the user is told: which columns of `names` (the files) are left out, and why.
    std::string note(MultiFileMode mode, const std::string& names) const {
        std::string why;
        switch (mode) {
        case MultiFileMode::CollectFrom2D:
            why = "\"Collect from 2D\" reads the resistivity and the chargeability of each line, not its channels; "
                  "\"Collect survey\" keeps them.";
            break;
        case MultiFileMode::CollectRes:
            why = "\"Collect Res\" collects the resistivity of each file as that file's channel of a time-lapse "
                  "survey, which holds no chargeability; opened alone, a file keeps them.";
            break;
        case MultiFileMode::CollectIp:
            why = "\"Collect IP\" collects the chargeability (\"eta_a\") of each file as that file's channel, "
                  "and no other channel; opened alone, a file keeps them.";
            break;
        case MultiFileMode::CollectSurvey: break;
        }
        std::string text = what + " of " + names + (plural ? " are" : " is") + " left out: " + why;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text;
    }
};

/// Fraction of x between a and b; 0 when the two ends coincide, so a line of a single position
/// lands on its start point instead of at an infinite or undefined place.
class TextDataReading {
public:
    TextDataReading(const std::vector<std::string>& files, const TextReadOptions& options, TextDataReaderUi& ui)
        : files_(files), options_(options), ui_(ui) {}

    TextReadResult run(Tables& t);
    /// The name file i goes by in messages.
    /// "The file a.w3d holds fewer than two usable data records." or "The files a.w2d and b.w2d hold ...".
    std::string tooFewRecordsMessage() const {
        if (files_.size() == 1) return "The file " + shown(0) + " holds fewer than two usable data records.";
        return "The files " + shownTogether(firstFiles(files_.size())) + " hold fewer than two usable data records.";
    }
    /// The files 0 to `count` - 1.
    static std::vector<int> firstFiles(std::size_t count) {
        std::vector<int> files(count);
        std::iota(files.begin(), files.end(), 0);
        return files;
    }
    /// The files `files` by their names: "a.w3d", "a.w3d and b.w3d", "a.w3d, b.w3d and c.w3d".
    std::string shownTogether(const std::vector<int>& files, const char* last = " and ") const {
        std::string names;
        for (std::size_t k = 0; k < files.size(); ++k)
            names += (k == 0 ? "" : k + 1 == files.size() ? last : ", ") + shown(files[k]);
        return names;
    }
    std::string shown(int i) const {
        const auto k = static_cast<std::size_t>(i);
        return converted(i) ? options_.shownNames[k] : fileNameOnly(files_[k]);
    }
    /// What the windows of file i are titled with: the user's file an importer converted into it,
    /// else the file as it was named to the reader.
    std::string titled(int i) const { return converted(i) ? shown(i) : files_[static_cast<std::size_t>(i)]; }

private:
    bool converted(int i) const {
        const auto k = static_cast<std::size_t>(i);
        return k < options_.shownNames.size() && !options_.shownNames[k].empty();
    }
    /// Reads file i; false stops the whole reading with `error_` set (empty: the user cancelled).
    bool readFile(int i, Tables& t);
    /// One data line of file i; false stops the reading with `error_` set.
    /// The data row the row reader read last, of file i; false stops the reading with `error_` set.
    bool handleDataLine(int i, const HeaderLayout& h, bool indexForm, Tables& t);
    void fillChannelFromBase(int i, const HeaderLayout& h, arofdoubleM& row, const Tables& t);
    /// The row of file i's data lines as its header `h` names its columns.
    RowLayout rowLayout(const HeaderLayout& h, const Tables& t) const;
    /// The IP value of slot `slot` of the row being made from field `column`, `v` as read (a phase
    /// in degrees when `phase`): itself, or the no-value marker when it is no chargeability
    /// (keptIpValue), which the note of the file names.
    double keptIp(double v, int column, bool phase);
    void placeLine(int i, std::size_t fileStart, std::size_t topoStart, Tables& t);
    void completeRows(std::size_t fileStart, Tables& t) const;
    /// False when the user cancelled the shift: the collect stops.
    bool shiftSubSurvey(int i, std::size_t fileStart, std::size_t topoStart, std::size_t extStart, Tables& t);
    /// Whether file i, its electrodes placed by `at`, lands where the files before it lie and the
    /// user, told so, takes the way back to its placement.
    bool placeAgain(int i, std::size_t fileStart, const Tables& t,
                    const std::function<complex(double x, double y)>& at, const std::string& question);
    /// The columns of the file being read (header `h` as mode_ assigns it) that a file read alone
    /// would give the survey and mode_ does not read.
    ColumnsLeft columnsLeft(const HeaderLayout& h) const;
    /// What columnsLeft found, each with the files it was found in, in the order first found.
    std::vector<ColumnsLeft> columnsLeft_;
    /// False when the electrodes cannot be placed, with `error_` set.
    bool finish(Tables& t);

    const std::vector<std::string>& files_;
    const TextReadOptions& options_;
    TextDataReaderUi& ui_;
    MultiFileMode mode_ = MultiFileMode::CollectSurvey;
    std::string error_;

    LinePlacementDialog dialog_;
    bool hasAnchor_ = false;
    complex anchor_;
    /// A line number of "Collect survey" moved past the numbers of the files read before; false
    /// when no free number fits. The moves of one file are remembered: its records share few numbers.
    bool renumberLine(double& line);

    LineNumberSet earlierLineNumbers_;
    std::vector<std::string> notes_; ///< of the readings left out, a note per file and cause
    // Per file:
    /// The data rows of the file, and the notes of what became of them: readings without a value,
    /// rows that do not fit the header, IP values and weights that are no number.
    std::optional<DataRowReader> rows_;
    /// Readings of a later file of "Collect Res" or "Collect IP" whose electrodes join no reading
    /// of the first file.
    LeftOutReadings unjoined_{false};
    /// The names of the IP values' columns, as the notes name them.
    std::vector<std::string> ipNames_;
    /// How the notes name the apparent resistivity and the resistance ("the resistance (sres)").
    std::array<std::string, 2> valueNames_;
    arofstrM headerWords_; ///< of the file being read, as the refusals name its columns
    LineNumberSet fileLineNumbers_;
    /// For each taken number met while moving the lines of this file, the free number it moves to
    /// (+infinity: none fits). Valid while earlierLineNumbers_ stays as it is, i.e. for one file.
    std::unordered_map<double, double> movedTo_;
    arofdoubleM geometry_;
    /// "Collect Res" and "Collect IP": the header word of the column each file's channel is read from.
    std::vector<std::string> valueWords_;
    /// "Collect Res" and "Collect IP": a channel no reading has a value in, named by its file;
    /// false with `error_` set.
    bool everyChannelHoldsValues(const Tables& t);
    std::size_t lineNumber_ = 0; ///< of the data line being read, from 1

    std::size_t rowWidth_ = RawRowWidth; ///< of the rows of the file being read
    /// False with `error_` set when `rows` more rows, read from file i, would make a survey of more
    /// readings than the computer or an inversion can take.
    bool admitsRows(int i, std::size_t rows, const Tables& t);
    double xMin_ = 1e30, xMax_ = -1e30, yMin_ = 1e30, yMax_ = -1e30;
};

TextReadResult TextDataReading::run(Tables& t) {
    ui_.clearLayoutPreview();
    mode_ = files_.size() >= 2 ? ui_.chooseMultiFileMode() : MultiFileMode::CollectSurvey;
    for (int i = 0; i < static_cast<int>(files_.size()); ++i) {
        const bool channelPerFile = mode_ == MultiFileMode::CollectRes || mode_ == MultiFileMode::CollectIp;
        if (channelPerFile && i >= MaxRawChannels) {
            ui_.showMessage("Only " + std::to_string(MaxRawChannels) +
                            " files fit the channels of a data record; " + shown(i) +
                            " and the files after it are ignored.");
            break;
        }
        if (!readFile(i, t)) {
            ui_.closeLayoutPreview();
            return {false, error_};
        }
    }
    if (!everyChannelHoldsValues(t) || !finish(t)) {
        ui_.closeLayoutPreview();
        return {false, error_};
    }
    ui_.closeLayoutPreview();
    if (t.rawRows.size() < 2) {
        // The readings left out are why so few are left.
        std::string message = tooFewRecordsMessage();
        for (const std::string& note : notes_) message += " " + note;
        return {false, message, true, notes_};
    }
    std::vector<std::string> notes;
    for (const ColumnsLeft& left : columnsLeft_) notes.push_back(left.note(mode_, shownTogether(left.files)));
    notes.insert(notes.end(), notes_.begin(), notes_.end());
    return {true, {}, false, std::move(notes)};
}

bool TextDataReading::readFile(int i, Tables& t) {
    const std::string& path = files_[i];
    const bool single = files_.size() == 1;
    const bool w2dName = has(lowerAscii(path), ".w2d");
    dialog_.electrodes.clear();
    fileLineNumbers_.clear();
    movedTo_.clear();
    geometry_.clear();
    xMin_ = yMin_ = 1e30;
    xMax_ = yMax_ = -1e30;

    std::vector<std::uint8_t> bytes;
    if (std::string why = readBoundedFile(path, bytes, converted(i) ? MaxConvertedFileBytes : MaxTextDataFileBytes);
        !why.empty()) {
        error_ = "Cannot open file " + shown(i) + ": " + why;
        return false;
    }
    removeStaleTemporaries(path);
    // The lines are walked, not listed: a list of a file of line ends takes many times its size.
    LineWalker lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::size_t pos = 0; // lines read
    std::string_view read;
    auto next = [&](std::string& out) {
        if (!lines.next(read)) return false;
        ++pos;
        out.assign(read); // into the room of the line before
        lowerAsciiInPlace(out);
        return true;
    };

    std::string line;
    if (!next(line)) line.clear();

    bool indexForm = false;
    if (single && has(line, "electrodes")) {
        indexForm = has(line, "#electrodes");
        for (;;) {
            if (!next(line)) {
                error_ = "The file " + shown(i) + " ends inside its electrode table.";
                return false;
            }
            if (has(line, "time_#chann") || has(line, "c1") || has(line, "p1") || has(line, "#chan_time")) break;
            const arofdoubleM numbers = ParseDoubles(line, 0);
            if (numbers.size() >= 5)
                t.lineGeometry.push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                          numbers.size() >= 6 ? numbers[5] : 0.0});
        }
    }

    if (has(line, "time_#chann") || has(line, "#chan_time")) {
        if (mode_ == MultiFileMode::CollectSurvey) {
            arofdoubleM values = ParseDoubles(line, 0);
            if (static_cast<int>(values.size()) > MaxRawChannels) {
                ui_.showMessage("The channel line of " + shown(i) + " has " +
                                std::to_string(values.size()) + " channels; only the first " +
                                std::to_string(MaxRawChannels) +
                                " fit a data record, the others are ignored.");
                values.resize(MaxRawChannels);
            }
            t.channels.clear();
            for (double v : values) {
                timelapsrec rec;
                rec.value = v;
                rec.name = FloatToTextDigits(v, 1, 1);
                rec.kind = ChannelApparentResistivity;
                t.channels.push_back(std::move(rec));
            }
        }
        if (!next(line)) line.clear();
        if (has(line, "#chan_width")) {
            if (mode_ == MultiFileMode::CollectSurvey)
                if (std::string why = readWindowWidths(line, t.channels); !why.empty())
                    ui_.showMessage("The window widths of " + shown(i) + " are left out: " + why +
                                    "; its windows are taken at their centres.");
            if (!next(line)) line.clear();
        }
    }

    headerWords_ = SplitWords(line, 0);
    const arofstrM& headerWords = headerWords_;
    HeaderLayout h = AssignHeaderColumns(headerWords, mode_ == MultiFileMode::CollectSurvey && !t.channels.empty(),
                                         mode_ != MultiFileMode::CollectRes);
    unjoined_ = LeftOutReadings(false);
    for (int slot : {rawcol::Roa, rawcol::Res}) {
        const int c = h.column[slot];
        valueNames_[slot == rawcol::Res] =
            c < 0 ? std::string()
                  : std::string(slot == rawcol::Res ? "the resistance \"" : "the apparent resistivity \"") +
                        headerWords[static_cast<std::size_t>(c)] + "\"";
    }
    if (!h.channelsBeyondRow.empty()) {
        // A file may name thousands: a few of them and the count say it.
        constexpr std::size_t Named = 5;
        const std::size_t count = h.channelsBeyondRow.size();
        std::string words;
        for (std::size_t k = 0; k < std::min(count, Named); ++k) words += " " + h.channelsBeyondRow[k];
        if (count > Named) words += " and " + std::to_string(count - Named) + " more";
        ui_.showMessage("Only channels 1 to " + std::to_string(MaxRawChannels) + " fit a data record; the " +
                        (count == 1 ? "column" : "columns") + words + " of " + shown(i) +
                        (count == 1 ? " is ignored." : " are ignored."));
    }
    if (h.signedData) t.signedData = true;
    for (const auto& [k, kind] : h.channelKinds)
        if (k < static_cast<int>(t.channels.size())) t.channels[k].kind = kind;
    // The IP values' columns as the notes name them.
    ipNames_.assign(headerWords.size(), std::string());
    auto nameIp = [&](int column, const char* what) {
        if (column >= 0)
            ipNames_[static_cast<std::size_t>(column)] =
                std::string(what) + " \"" + headerWords[static_cast<std::size_t>(column)] + "\"";
    };
    nameIp(h.column[rawcol::Ip], "the chargeability");
    for (std::size_t k = 0; k < t.channels.size() && k < static_cast<std::size_t>(MaxRawChannels); ++k) {
        const int kind = t.channels[k].kind;
        if (kind == ChannelIpWindow || kind == ChannelPhase)
            nameIp(h.column[rawcol::Channel0 + 2 * static_cast<int>(k)], kind == ChannelPhase ? "the phase" : "the IP window");
    }
    if (mode_ == MultiFileMode::CollectRes || mode_ == MultiFileMode::CollectIp) {
        const bool res = mode_ == MultiFileMode::CollectRes;
        timelapsrec rec;
        rec.name = fileStem(path);
        rec.value = i + 1;
        // The channel takes the file's value as the open of the file alone would: a resistance
        // (V/I, this program's own saves) with the geometric factor, else an apparent resistivity.
        rec.kind = !res ? ChannelIpWindow : h.column[rawcol::Res] >= 0 ? ChannelResistance : ChannelApparentResistivity;
        const int valueSlot = !res ? rawcol::Ip : rec.kind == ChannelResistance ? rawcol::Res : rawcol::Roa;
        if (h.column[valueSlot] < 0) {
            error_ = "The file " + shown(i) + " has no value column to collect: \"" +
                     (res ? "Collect Res\" takes a column headed \"res\", \"sres\" or \"ro_a\"."
                          : "Collect IP\" takes a column headed \"eta_a\".");
            return false;
        }
        valueWords_.push_back(res ? (rec.kind == ChannelResistance ? (h.signedData ? "sres" : "res") : "ro_a") : "eta_a");
        t.channels.push_back(std::move(rec));
        const int slot = rawcol::Channel0 + 2 * i;
        if (h.column[slot] < 0) {
            h.column[slot] = h.column[valueSlot];
            h.column[slot + 1] = h.column[res ? rawcol::Weight : rawcol::WeightIp];
        }
    }

    if (ColumnsLeft left = columnsLeft(h); !left.what.empty()) {
        const auto same = std::find_if(columnsLeft_.begin(), columnsLeft_.end(),
                                       [&](const ColumnsLeft& found) { return found.what == left.what; });
        if (same != columnsLeft_.end())
            same->files.push_back(i);
        else
            columnsLeft_.push_back({std::move(left.what), left.plural, {i}});
    }

    const int maxcol = h.maxColumn();
    rows_.emplace(rowLayout(h, t));
    const std::size_t fileStart = t.rawRows.size();
    const std::size_t topoStart = t.topo.size();
    const std::size_t extStart = t.externalCoords.size();

    // The rows are counted before one is made: a file within its size bound may hold more readings
    // than the memory takes. A row needs a potential electrode, and a later file of "Collect Res"
    // or "Collect IP" adds its values to the rows of the first.
    const bool channelPerFile = mode_ == MultiFileMode::CollectRes || mode_ == MultiFileMode::CollectIp;
    const bool makesRows = (!channelPerFile || i == 0) &&
                           (h.column[rawcol::M + rawcol::X] >= 0 || h.column[rawcol::N + rawcol::X] >= 0);
    if (makesRows) {
        const std::size_t rows = countDataRows(lines, static_cast<std::size_t>(maxcol + 1));
        if (!admitsRows(i, rows, t)) return false;
        t.rawRows.reserve(fileStart + rows);
    }
    rowWidth_ = rowWidth(h, channelPerFile ? files_.size() : t.channels.size());

    std::string endLine;
    while (next(line)) {
        if (isGeometryLine(line)) {
            if (mode_ == MultiFileMode::CollectFrom2D) geometry_ = ParseDoubles(line, 0);
            continue;
        }
        // The line of an electrode's outside coordinates is no datum.
        if (has(line, "***")) {
            const arofdoubleM numbers = ParseDoubles(line, 0);
            if (mode_ != MultiFileMode::CollectFrom2D && numbers.size() >= 2) {
                float3d p;
                p.x = numbers[0];
                p.y = numbers[1];
                p.z = numbers.size() >= 3 ? numbers[2] : NoValue;
                t.externalCoords.push_back(p);
            }
            continue;
        }
        lineNumber_ = pos;
        // The line that starts the topography or the model is a datum only when it is one whole.
        const bool ends = endsDataRows(line);
        if (!ends || rows_->fieldsIn(read) == rows_->layout().fields.size()) {
            // The fields as written, which the notes and refusals quote; they read alike in any case.
            switch (rows_->read(read, lineNumber_)) {
            case RowVerdict::Refused:
                error_ = "Line " + std::to_string(lineNumber_) + " of " + shown(i) + " " +
                         std::string(rows_->refusalAfterLine()) + ".";
                return false;
            case RowVerdict::Read:
                if (!handleDataLine(i, h, indexForm, t)) return false;
                break;
            case RowVerdict::LeftOut:
            case RowVerdict::NoRow: break;
            }
        }
        if (ends) {
            endLine = line;
            break;
        }
    }

    if (has(endLine, "topo")) {
        if (has(endLine, "topow")) {
            t.waterParams = ParseDoubles(endLine, 0);
            // The file holds the water level as an elevation; the mesh counts z downward.
            if (t.waterParams.size() >= 3) t.waterParams[0] = -t.waterParams[0];
            if (has(endLine, "*")) t.floating = true;
        }
        // A point of a survey is x, y and z; one of a 2-D line is x and z, or x, y and z. A line of
        // other fields is read by no position.
        const bool line2d = mode_ == MultiFileMode::CollectFrom2D || (mode_ == MultiFileMode::CollectSurvey && w2dName);
        const bool readsPoints = mode_ == MultiFileMode::CollectSurvey || mode_ == MultiFileMode::CollectFrom2D || i == 0;
        static constexpr std::pair<std::size_t, const char*> xyz[] = {{0, "x"}, {1, "y"}, {2, "z"}};
        static constexpr std::pair<std::size_t, const char*> xz[] = {{0, "x"}, {1, "z"}};
        const RowLayout survey = pointListLayout(3, xyz);
        const RowLayout along = pointListLayout(2, xz);
        DataRowReader points(survey);
        while (next(line)) {
            if (!readsPoints) continue;
            const bool twoFields = line2d && points.fieldsIn(read) == 2;
            if (twoFields != (points.layout().fields.size() == 2)) points.setLayout(twoFields ? along : survey);
            if (points.read(read, pos) != RowVerdict::Read) continue;
            float3d p;
            p.x = points.value(0);
            p.y = twoFields ? 0.0 : points.value(1);
            p.z = points.value(twoFields ? 1 : 2);
            t.topo.push_back(p);
        }
        for (std::string& note : points.notes().texts(shown(i))) notes_.push_back(std::move(note));
    }

    for (std::string& note : rows_->notes().texts(shown(i))) notes_.push_back(std::move(note));
    if (unjoined_.count() > 0) notes_.push_back(unjoined_.note(shown(i)));

    dialog_.keepAsIsVisible = false;
    dialog_.keepAsIs = false;
    if (mode_ == MultiFileMode::CollectFrom2D) placeLine(i, fileStart, topoStart, t);
    completeRows(fileStart, t);
    if (mode_ == MultiFileMode::CollectSurvey && !single && !shiftSubSurvey(i, fileStart, topoStart, extStart, t))
        return false;
    for (double v : fileLineNumbers_.values()) earlierLineNumbers_.addDistinct(v, LineNumberTolerance);
    return true;
}

bool TextDataReading::admitsRows(int i, std::size_t rows, const Tables& t) {
    const std::string why = tooManyReadingsReason(rows, t.rawRows.size());
    if (why.empty()) return true;
    error_ = "Cannot open file " + shown(i) + ": " + why + ".";
    return false;
}

bool TextDataReading::everyChannelHoldsValues(const Tables& t) {
    if (mode_ != MultiFileMode::CollectRes && mode_ != MultiFileMode::CollectIp) return true;
    // A channel without values would be inverted from the values of the channel shown before it.
    for (std::size_t k = 0; k < t.channels.size() && k < valueWords_.size(); ++k) {
        const int slot = rawcol::Channel0 + 2 * static_cast<int>(k);
        const bool holds = std::any_of(t.rawRows.begin(), t.rawRows.end(), [slot](const arofdoubleM& row) {
            return !isNoValue(row[static_cast<std::size_t>(slot)]) && std::isfinite(row[static_cast<std::size_t>(slot)]);
        });
        if (holds) continue;
        const int i = static_cast<int>(k);
        error_ = k == 0 ? "The file " + shown(i) + " holds no reading with a value in its \"" + valueWords_[k] + "\" column."
                        : "The file " + shown(i) + " adds no value to the survey: none of its readings with a value in its \"" +
                              valueWords_[k] + "\" column has the electrodes of a reading of " + shown(0) + ".";
        return false;
    }
    return true;
}

double TextDataReading::keptIp(double v, int column, bool phase) {
    const double percent = phase && !isNoValue(v) ? -100.0 * std::tan(v * std::numbers::pi / 180.0) : v;
    return isNoValue(rows_->keptIp(static_cast<std::size_t>(column), percent)) ? NoValue : v;
}

RowLayout TextDataReading::rowLayout(const HeaderLayout& h, const Tables& t) const {
    RowLayout layout;
    layout.keepsReadingWithoutValue = true;
    const std::vector<std::string> star{"*"};
    layout.fields.assign(headerWords_.size(), RowField{FieldRole::Other, {}, {}, {}, star});
    layout.required = layout.fields.size();
    // The first slot a column fills gives its role.
    std::vector<bool> taken(layout.fields.size(), false);
    auto give = [&](int slot, FieldRole role, std::string name, std::string whose = {}) {
        const int c = h.column[static_cast<std::size_t>(slot)];
        if (c < 0 || taken[static_cast<std::size_t>(c)]) return;
        taken[static_cast<std::size_t>(c)] = true;
        RowField& f = layout.fields[static_cast<std::size_t>(c)];
        f.role = role;
        f.name = std::move(name);
        f.whose = std::move(whose);
        f.column = headerWords_[static_cast<std::size_t>(c)];
    };
    auto named = [&](const char* what, int slot) {
        const int c = h.column[static_cast<std::size_t>(slot)];
        return c < 0 ? std::string() : std::string(what) + " \"" + headerWords_[static_cast<std::size_t>(c)] + "\"";
    };
    static constexpr int axes[] = {rawcol::X, rawcol::Y, rawcol::Depth};
    for (std::size_t e = 0; e < 4; ++e)
        for (std::size_t a = 0; a < 3; ++a)
            give(electrodeSlots[e] + axes[a], FieldRole::Coordinate, AxisNames[a],
                 std::string("electrode ") + ReadingElectrodeNames[e]);
    give(rawcol::Line, FieldRole::Line, named("the line number", rawcol::Line));
    give(rawcol::Roa, FieldRole::Reading, valueNames_[0]);
    give(rawcol::Res, FieldRole::Reading, valueNames_[1]);
    give(rawcol::Ip, FieldRole::IpValue, named("the chargeability", rawcol::Ip));
    give(rawcol::Weight, FieldRole::Weight, named("the weight", rawcol::Weight));
    give(rawcol::WeightIp, FieldRole::Weight, named("the weight", rawcol::WeightIp));
    for (int k = 0; k < MaxRawChannels; ++k) {
        const int slot = rawcol::Channel0 + 2 * k;
        const int c = h.column[static_cast<std::size_t>(slot)];
        if (c < 0) continue;
        const int kind = static_cast<std::size_t>(k) < t.channels.size() ? t.channels[static_cast<std::size_t>(k)].kind
                                                                          : ChannelApparentResistivity;
        if (kind == ChannelApparentResistivity || kind == ChannelResistance)
            give(slot, FieldRole::Reading,
                 named(kind == ChannelResistance ? "the resistance" : "the apparent resistivity", slot));
        else
            give(slot, FieldRole::IpValue, ipNames_[static_cast<std::size_t>(c)]);
        give(slot + 1, FieldRole::Weight, named("the weight", slot + 1));
    }
    return layout;
}

void TextDataReading::fillChannelFromBase(int i, const HeaderLayout& h, arofdoubleM& row, const Tables& t) {
    const int kind = t.channels[i].kind;
    int valueCol = -1;
    int weightCol = -1;
    if (kind == ChannelApparentResistivity) valueCol = h.column[rawcol::Roa];
    if (kind == ChannelResistance) valueCol = h.column[rawcol::Res];
    if (kind == ChannelIpWindow) valueCol = h.column[rawcol::Ip];
    if (kind == ChannelApparentResistivity || kind == ChannelResistance) weightCol = h.column[rawcol::Weight];
    if (kind == ChannelIpWindow) weightCol = h.column[rawcol::WeightIp];
    const int slot = rawcol::Channel0 + 2 * i;
    // The first file's chargeability is the row's own, looked at once.
    if (valueCol >= 0)
        row[slot] = kind != ChannelIpWindow ? rows_->value(static_cast<std::size_t>(valueCol))
                    : i == 0             ? row[rawcol::Ip]
                                         : keptIp(rows_->value(static_cast<std::size_t>(valueCol)), valueCol, false);
    if (weightCol >= 0) row[slot + 1] = rows_->value(static_cast<std::size_t>(weightCol));
}

bool TextDataReading::renumberLine(double& line) {
    if (!(std::fabs(line) <= MaxLineNumber)) return false;
    if (!FindValueIndex(earlierLineNumbers_, line)) return true;
    // Every taken number on the way leads to the same free one: remember it for all of them, so
    // each number is walked over once per file however many records start from it.
    std::vector<double> taken;
    double at = line;
    double result = 0.0;
    for (;;) {
        if (const auto known = movedTo_.find(at); known != movedTo_.end()) {
            result = known->second;
            break;
        }
        if (!FindValueIndex(earlierLineNumbers_, at)) {
            result = at;
            break;
        }
        taken.push_back(at);
        at += 10.0;
        if (!(at <= MaxLineNumber)) {
            result = std::numeric_limits<double>::infinity();
            break;
        }
    }
    for (double t : taken) movedTo_[t] = result;
    if (std::isinf(result)) return false;
    line = result;
    return true;
}

bool TextDataReading::handleDataLine(int i, const HeaderLayout& h, bool indexForm, Tables& t) {
    auto field = [&](int slot) { return h.column[slot] < 0 ? NoValue : rows_->value(static_cast<std::size_t>(h.column[slot])); };
    const bool channelPerFile = mode_ == MultiFileMode::CollectRes || mode_ == MultiFileMode::CollectIp;
    // A reading too large for its apparent resistivity has none to give.
    std::string tooLarge;
    for (int slot : {rawcol::Roa, rawcol::Res}) {
        tooLarge = tooLargeReason(valueNames_[slot == rawcol::Res], field(slot));
        if (!tooLarge.empty()) break;
    }
    LeftOutReadings& leftOut = rows_->notes().withoutValue;

    if (channelPerFile && i > 0) {
        // A later file adds its values to the record of the same electrodes read before.
        // Slots 0 to 16 so that every remote mark has its place; slots 1 to 15 are compared.
        if (!tooLarge.empty()) {
            leftOut.add(tooLarge, lineNumber_);
            return true;
        }
        std::array<double, 17> key;
        for (int s = 0; s < 17; ++s) key[s] = field(s);
        for (std::size_t e = 0; e < 4; ++e) {
            const int c = electrodeSlots[e];
            if (h.remote[e]) key[c + rawcol::RemoteMark] = 1.0;
            if (isNoValue(key[c + rawcol::Y])) key[c + rawcol::Y] = 0.0;
            if (isNoValue(key[c + rawcol::Depth])) key[c + rawcol::Depth] = 0.0;
        }
        for (arofdoubleM& row : t.rawRows) {
            if (!std::equal(key.begin() + 1, key.begin() + 16, row.begin() + 1)) continue;
            fillChannelFromBase(i, h, row, t);
            return true;
        }
        // A record whose electrodes match none read before has nothing to join and is left out.
        if (!isNoValue(key[rawcol::M + rawcol::X]) || !isNoValue(key[rawcol::N + rawcol::X]))
            unjoined_.add("the electrodes match no reading of " + shown(0), lineNumber_);
        return true;
    }

    arofdoubleM row(rowWidth_, NoValue);
    for (int s = 0; s < RawRowWidth; ++s)
        if (h.column[s] >= 0) row[s] = rows_->value(static_cast<std::size_t>(h.column[s]));
    // A channel's resistivity too large for its apparent resistivity stands for none, as one that
    // is no number does.
    for (std::size_t k = 0; k < t.channels.size(); ++k) {
        double& v = row[static_cast<std::size_t>(rawcol::Channel0) + 2 * k];
        const int kind = t.channels[k].kind;
        if ((kind == ChannelApparentResistivity || kind == ChannelResistance) && !tooLargeReason({}, v).empty())
            v = NoValue;
    }
    // An IP value spelt as a number that is not finite, or past any chargeability, is left out of
    // its reading, which keeps its resistivity.
    if (h.column[rawcol::Ip] >= 0 && mode_ != MultiFileMode::CollectRes)
        row[rawcol::Ip] = keptIp(row[rawcol::Ip], h.column[rawcol::Ip], false);
    for (std::size_t k = 0; k < t.channels.size() && k < static_cast<std::size_t>(MaxRawChannels); ++k) {
        const int kind = t.channels[k].kind, slot = rawcol::Channel0 + 2 * static_cast<int>(k);
        if ((kind == ChannelIpWindow || kind == ChannelPhase) && h.column[slot] >= 0 && !channelPerFile)
            row[static_cast<std::size_t>(slot)] = keptIp(row[static_cast<std::size_t>(slot)], h.column[slot], kind == ChannelPhase);
    }
    for (std::size_t e = 0; e < 4; ++e)
        if (h.remote[e]) row[electrodeSlots[e] + rawcol::RemoteMark] = 1.0;
    const bool hasPotential = !isNoValue(row[rawcol::M + rawcol::X]) || !isNoValue(row[rawcol::N + rawcol::X]);
    if (hasPotential && !tooLarge.empty()) {
        leftOut.add(tooLarge, lineNumber_);
        return true;
    }
    // A resistance (without signed data) or an apparent resistivity of 0 is no reading; one that
    // gives its value in another column keeps that.
    for (int slot : {rawcol::Res, rawcol::Roa}) {
        if (row[slot] != 0.0 || (slot == rawcol::Res && t.signedData)) continue;
        row[slot] = NoValue;
        bool otherValue = !isNoValue(row[rawcol::Roa]) || !isNoValue(row[rawcol::Res]);
        for (std::size_t s = rawcol::Channel0; s < row.size(); s += 2) otherValue = otherValue || !isNoValue(row[s]);
        if (hasPotential && !otherValue) {
            leftOut.add(valueNames_[slot == rawcol::Res] + " is 0", lineNumber_);
            return true;
        }
    }

    if (mode_ == MultiFileMode::CollectSurvey && files_.size() > 1 && h.column[rawcol::Line] >= 0 &&
        !isNoValue(row[rawcol::Line])) {
        // A repeated number moves up in steps of 10 until it is free. The survey keeps line numbers
        // as 32-bit integers, and far beyond them a step of 10 no longer changes a double at all.
        double& line = row[rawcol::Line];
        const double first = line;
        if (!renumberLine(line)) {
            error_ = "The line number " + FloatToTextShortest(first) + " of " + shown(i) +
                     " cannot be renumbered to join the other files: line numbers must lie within " +
                     FloatToTextShortest(-MaxLineNumber) + " and " + FloatToTextShortest(MaxLineNumber) + ".";
            return false;
        }
        fileLineNumbers_.addDistinct(line, LineNumberTolerance);
    }

    if (indexForm && t.lineGeometry.size() >= 2) {
        for (int c : electrodeSlots) {
            const double n = row[c + rawcol::X];
            if (isNoValue(n) || !(n > 0.0)) continue;
            const double index = roundHalfEven(n);
            // A number beyond the table has no row to take; the field then stays as it is.
            if (index < 1.0 || index > static_cast<double>(t.lineGeometry.size())) continue;
            const arofdoubleM& g = t.lineGeometry[static_cast<std::size_t>(index) - 1];
            row[c + rawcol::X] = g[0];
            row[c + rawcol::Y] = g[1];
            row[c + rawcol::Depth] = g[2];
        }
    }

    if (!hasPotential) return true;

    if (files_.size() == 1 && h.column[rawcol::Line] < 0 && has(lowerAscii(files_[0]), ".w2d"))
        row[rawcol::Line] = 0.0;
    if (channelPerFile) fillChannelFromBase(0, h, row, t);
    if (mode_ == MultiFileMode::CollectFrom2D) {
        row[rawcol::Line] = i;
        for (int c : electrodeSlots) {
            const double x = row[c + rawcol::X];
            const double y = row[c + rawcol::Y];
            if (!isNoValue(x)) {
                xMin_ = std::min(xMin_, x);
                xMax_ = std::max(xMax_, x);
                AddUniquePoint(dialog_.electrodes, complex{x, isNoValue(y) ? 0.0 : y}, 0.00001);
            }
            if (!isNoValue(y)) {
                yMin_ = std::min(yMin_, y);
                yMax_ = std::max(yMax_, y);
            }
        }
    }
    t.rawRows.push_back(std::move(row));
    return true;
}

void TextDataReading::placeLine(int i, std::size_t fileStart, std::size_t topoStart, Tables& t) {
    auto text = [](double v) { return FloatToTextDigits(v, 1, 1); };
    double line1 = xMin_;
    double line2 = xMax_;
    double x1 = line1, x2 = line2, y1 = 0.0, y2 = 0.0;
    const std::size_t g = geometry_.size();
    if (yMin_ != yMax_ && g < 4) {
        dialog_.keepAsIsVisible = true;
        dialog_.keepAsIs = true;
        dialog_.useAngle = false;
        dialog_.angleEnabled = false;
        y1 = yMin_;
        y2 = yMax_;
        if (yMin_ > 1e25) {
            y1 = y2 = 0.0;
            dialog_.keepAsIs = false;
        }
    }
    dialog_.caption = titled(i);
    dialog_.line1 = text(line1);
    dialog_.line2 = text(line2);
    if (g < 4) {
        dialog_.x1 = text(x1);
        dialog_.y1 = text(y1);
        dialog_.x2 = text(x2);
        dialog_.y2 = text(y2);
    } else {
        dialog_.x1 = text(geometry_[0]);
        dialog_.y1 = text(geometry_[1]);
        dialog_.x2 = text(geometry_[g - 2]);
        dialog_.y2 = text(geometry_[g - 1]);
    }
    dialog_.xRange = complex{xMin_, xMax_};
    dialog_.lineNumber = i;
    dialog_.track = geometry_;
    dialog_.hasAnchor = hasAnchor_;
    dialog_.anchor = anchor_;
    LinePlacement placement;
    bool placed = false;
    do {
        ui_.placeLine(dialog_);
        // The converter's preview placed through the same rule.
        std::string reason;
        placed = ReadLinePlacement(dialog_, placement, reason);
        if (!placed) ui_.showMessage("The line " + shown(i) + " keeps its own coordinates: " + reason + ".");
    } while (placeAgain(
        i, fileStart, t, [&](double x, double y) { return placed ? placement.place(x, y) : complex{x, y}; },
        "the lines coincide. Place " + shown(i) + " again?"));
    if (!placed) return;
    if (i == 0) {
        // A first line kept as it is still anchors the rounding of the later ones at its start field.
        const complex typed{readField(dialog_.x1), readField(dialog_.y1)};
        const bool keep = placement.mode == LinePlacement::Mode::KeepAsIs;
        hasAnchor_ = !keep || (!isNoValue(typed.re) && !isNoValue(typed.im));
        anchor_ = keep ? typed : placement.start;
    }
    if (placement.mode == LinePlacement::Mode::KeepAsIs) return;
    auto move = [&](double& x, double& y) {
        const complex p = placement.place(x, y);
        x = p.re;
        y = p.im;
    };
    for (std::size_t k = topoStart; k < t.topo.size(); ++k) move(t.topo[k].x, t.topo[k].y);
    for (std::size_t r = fileStart; r < t.rawRows.size(); ++r)
        for (int c : electrodeSlots) {
            arofdoubleM& row = t.rawRows[r];
            if (isNoValue(row[c + rawcol::X])) continue;
            double y = isNoValue(row[c + rawcol::Y]) ? 0.0 : row[c + rawcol::Y];
            move(row[c + rawcol::X], y);
            row[c + rawcol::Y] = y;
        }
}

void TextDataReading::completeRows(std::size_t fileStart, Tables& t) const {
    for (std::size_t r = fileStart; r < t.rawRows.size(); ++r) {
        arofdoubleM& row = t.rawRows[r];
        if (!t.channels.empty()) {
            const int kind = t.channels[0].kind;
            const int ch = rawcol::Channel0;
            if (isNoValue(row[rawcol::Roa]) && kind == ChannelApparentResistivity) {
                row[rawcol::Roa] = row[ch];
                if (isNoValue(row[rawcol::Weight])) row[rawcol::Weight] = row[ch + 1];
            }
            if (isNoValue(row[rawcol::Res]) && kind == ChannelResistance) {
                row[rawcol::Res] = row[ch];
                if (isNoValue(row[rawcol::Weight])) row[rawcol::Weight] = row[ch + 1];
            }
            if (isNoValue(row[rawcol::Ip]) && kind == ChannelIpWindow) {
                row[rawcol::Ip] = row[ch];
                if (isNoValue(row[rawcol::WeightIp])) row[rawcol::WeightIp] = row[ch + 1];
            }
            if (isNoValue(row[rawcol::Ip]) && kind == ChannelPhase) {
                // A phase in degrees stands in for the chargeability as -100 tan(phase).
                if (!isNoValue(row[ch])) row[rawcol::Ip] = -100.0 * std::tan(row[ch] * std::numbers::pi / 180.0);
                if (isNoValue(row[rawcol::WeightIp])) row[rawcol::WeightIp] = row[ch + 1];
            }
        }
        for (int c : electrodeSlots) {
            if (isNoValue(row[c + rawcol::Y])) row[c + rawcol::Y] = 0.0;
            if (isNoValue(row[c + rawcol::Depth])) row[c + rawcol::Depth] = 0.0;
        }
        if (isNoValue(row[rawcol::Weight])) row[rawcol::Weight] = 1.0;
        if (isNoValue(row[rawcol::WeightIp])) row[rawcol::WeightIp] = 1.0;
    }
}

bool TextDataReading::placeAgain(int i, std::size_t fileStart, const Tables& t,
                                 const std::function<complex(double x, double y)>& at, const std::string& question) {
    if (i == 0) return false;
    // Electrodes closer than 0.01 in plan stand at one place, as they give one topography point.
    aroffloat3dM places;
    TopoPointAdder adder(places);
    auto planY = [](double y) { return isNoValue(y) ? 0.0 : y; };
    for (std::size_t r = 0; r < fileStart; ++r)
        for (int c : electrodeSlots) {
            const arofdoubleM& row = t.rawRows[r];
            if (!isNoValue(row[c + rawcol::X]))
                adder.add(row[c + rawcol::X], planY(row[c + rawcol::Y]), 0.0, row[c + rawcol::RemoteMark]);
        }
    const std::size_t earlier = places.size();
    bool any = false;
    for (std::size_t r = fileStart; r < t.rawRows.size(); ++r)
        for (int c : electrodeSlots) {
            const arofdoubleM& row = t.rawRows[r];
            if (isNoValue(row[c + rawcol::X]) || row[c + rawcol::RemoteMark] == 1.0) continue;
            const complex p = at(row[c + rawcol::X], planY(row[c + rawcol::Y]));
            adder.add(p.re, p.im, 0.0, NoValue);
            if (places.size() > earlier) return false;
            any = true;
        }
    if (!any) return false;
    return ui_.askYesNo("Every electrode of " + shown(i) + " lies where an electrode of " +
                        shownTogether(firstFiles(static_cast<std::size_t>(i)), " or ") + " lies: " + question);
}

bool TextDataReading::shiftSubSurvey(int i, std::size_t fileStart, std::size_t topoStart, std::size_t extStart,
                                     Tables& t) {
    arofdoubleM shift;
    do {
        const std::optional<std::string> answer = ui_.inputBox("Set XY shifts for sub-survey, " + titled(i), "", "0 0");
        if (!answer) return false;
        shift = ParseDoubles(*answer, 0);
        // An answer of other than two numbers shifts nothing.
        if (shift.size() != 2) shift.clear();
    } while (placeAgain(
        i, fileStart, t,
        [&](double x, double y) { return shift.empty() ? complex{x, y} : complex{x + shift[0], y + shift[1]}; },
        "the surveys coincide. Give " + shown(i) +
            " another shift? (\"Collect Res\" collects files of one place as the dates of a time-lapse survey.)"));
    if (shift.empty()) return true;
    const double dx = shift[0];
    const double dy = shift[1];
    for (std::size_t k = topoStart; k < t.topo.size(); ++k) {
        t.topo[k].x += dx;
        t.topo[k].y += dy;
    }
    for (std::size_t k = extStart; k < t.externalCoords.size(); ++k) {
        t.externalCoords[k].x += dx;
        t.externalCoords[k].y += dy;
    }
    for (std::size_t r = fileStart; r < t.rawRows.size(); ++r)
        for (int c : electrodeSlots) {
            double& x = t.rawRows[r][c + rawcol::X];
            double& y = t.rawRows[r][c + rawcol::Y];
            if (!isNoValue(x)) x += dx;
            if (!isNoValue(y)) y += dy;
        }
    return true;
}

ColumnsLeft TextDataReading::columnsLeft(const HeaderLayout& h) const {
    ColumnsLeft left;
    if (mode_ == MultiFileMode::CollectSurvey) return left;
    std::set<int> read;
    for (int c : h.column)
        if (c >= 0) read.insert(c);
    // The columns as the file read alone gives them, with its channels.
    const HeaderLayout alone = AssignHeaderColumns(headerWords_, true, true);
    auto word = [&](int c) { return "\"" + headerWords_[static_cast<std::size_t>(c)] + "\""; };
    std::vector<std::string> parts;
    if (const int c = alone.column[rawcol::Ip]; c >= 0 && !read.count(c))
        parts.push_back("the chargeability (" + word(c) + ")");
    std::vector<int> channels;
    bool ip = true, resistivity = true;
    for (const auto& [k, kind] : alone.channelKinds) {
        const int c = alone.column[static_cast<std::size_t>(rawcol::Channel0 + 2 * k)];
        if (read.count(c)) continue;
        channels.push_back(c);
        const bool ipKind = kind == ChannelIpWindow || kind == ChannelPhase;
        ip = ip && ipKind;
        resistivity = resistivity && !ipKind;
    }
    if (!channels.empty()) {
        const std::string words = channels.size() == 1   ? word(channels[0])
                                  : channels.size() == 2 ? word(channels[0]) + " and " + word(channels[1])
                                                         : word(channels.front()) + " to " + word(channels.back());
        const std::string noun = ip ? "the IP window" : resistivity ? "the resistivity channel" : "the channel";
        parts.push_back(noun + (channels.size() == 1 ? " (" : "s (") + words + ")");
    }
    if (parts.empty()) return left;
    left.what = parts.size() == 1 ? parts[0] : parts[0] + " and " + parts[1];
    left.plural = parts.size() > 1 || channels.size() > 1;
    return left;
}

/// Averages records measured more than once: rows whose electrode slots 1 to 16 are all equal
/// form a group; the first row of a group takes the mean of the group's valid values in slots
/// 17 to 99 and the others are dropped. The order of the kept rows is unchanged.
void mergeRepeats(ararofdoubleM& rows) {
    struct KeyHash {
        std::size_t operator()(const std::array<double, 16>& k) const {
            std::size_t h = 0;
            for (double v : k) h = h * 1000003u ^ std::hash<double>{}(v == 0.0 ? 0.0 : v);
            return h;
        }
    };
    // leader[r]: the first row equal to row r; members of groups of two or more, in row order.
    std::unordered_map<std::array<double, 16>, std::size_t, KeyHash> firstRow;
    firstRow.reserve(rows.size());
    std::vector<std::size_t> leader(rows.size());
    std::vector<std::size_t> count(rows.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::array<double, 16> key;
        std::copy(rows[r].begin() + 1, rows[r].begin() + 17, key.begin());
        // NaN equals nothing, so such a row stays alone (and stays out of the hash table).
        if (std::any_of(key.begin(), key.end(), [](double v) { return std::isnan(v); }))
            leader[r] = r;
        else
            leader[r] = firstRow.emplace(key, r).first->second;
        ++count[leader[r]];
    }
    std::unordered_map<std::size_t, std::vector<std::size_t>> members;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (count[leader[r]] > 1) members[leader[r]].push_back(r);
    arofdoubleM values;
    for (const auto& [first, group] : members)
        for (std::size_t s = rawcol::Roa; s < rows[first].size(); ++s) {
            values.clear();
            for (std::size_t r : group) values.push_back(rows[r][s]);
            rows[first][s] = MeanOfValid(values);
        }
    std::size_t out = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (leader[r] == r) {
            if (out != r) rows[out] = std::move(rows[r]);
            ++out;
        }
    rows.resize(out);
}

void dropRepeatedTopoPoints(aroffloat3dM& topo) {
    struct XYHash {
        std::size_t operator()(const std::pair<double, double>& p) const {
            return std::hash<double>{}(p.first == 0.0 ? 0.0 : p.first) * 31u ^
                   std::hash<double>{}(p.second == 0.0 ? 0.0 : p.second);
        }
    };
    std::unordered_map<std::pair<double, double>, bool, XYHash> seen;
    std::size_t out = 0;
    for (std::size_t k = 0; k < topo.size(); ++k) {
        const float3d p = topo[k];
        const bool comparable = !std::isnan(p.x) && !std::isnan(p.y);
        if (comparable && !seen.emplace(std::make_pair(p.x, p.y), true).second) continue;
        topo[out++] = p;
    }
    topo.resize(out);
}

/// The boreholes of an instrument's file: plan positions that hold electrodes at several heights,
/// one of them below 0. Instruments give the electrodes of a borehole as negative depths below the
/// surface (z = 0) and surface electrodes by their elevation, so at most one height of a borehole
/// can be at or above 0: two such heights would put two electrodes on the surface at one place.
/// Returns false with `error` when the heights cannot be read so; `buried` tells whether the file
/// has any borehole. Several heights at one place that are all at or above 0 are surface heights
/// given twice: the first becomes the topography there.
bool findBoreholes(const ararofdoubleM& rows, bool& buried, std::string& error) {
    std::map<std::pair<double, double>, std::set<double>> heights;
    for (const arofdoubleM& row : rows)
        for (int c : electrodeSlots) {
            const double x = row[c + rawcol::X], y = row[c + rawcol::Y], z = row[c + rawcol::Depth];
            if (isNoValue(x) || isNoValue(z) || row[c + rawcol::RemoteMark] == 1.0) continue;
            const double planY = isNoValue(y) ? 0.0 : y;
            if (!std::isfinite(x) || !std::isfinite(planY) || !std::isfinite(z)) continue;
            heights[{x, planY}].insert(z);
        }
    buried = false;
    for (const auto& [at, zs] : heights) {
        if (zs.size() < 2 || !(*zs.begin() < 0.0)) continue;
        buried = true;
        const auto surface = zs.lower_bound(0.0);
        if (std::distance(surface, zs.end()) >= 2) {
            error = "The electrodes cannot be placed: at x = " + FloatToTextShortest(at.first) +
                    ", y = " + FloatToTextShortest(at.second) + " a borehole holds electrodes at the heights " +
                    FloatToTextShortest(*surface) + " and " + FloatToTextShortest(*std::next(surface)) +
                    ", and only one of them can be on the surface. Electrodes in a borehole are given "
                    "by their depth below the surface as negative z.";
            return false;
        }
    }
    return true;
}

/// Widens the rows of the files whose headers fill fewer slots to the widest: the merge of repeats
/// averages every slot of a group.
void evenRowWidths(ararofdoubleM& rows) {
    std::size_t width = 0;
    for (const arofdoubleM& row : rows) width = std::max(width, row.size());
    for (arofdoubleM& row : rows)
        if (row.size() < width) row.resize(width, NoValue);
}

bool TextDataReading::finish(Tables& t) {
    evenRowWidths(t.rawRows);
    // Electrodes above the ground become topography when the file also gave a topography.
    if (t.topo.size() > 5 && t.waterParams.empty()) {
        TopoPointAdder adder(t.topo);
        for (arofdoubleM& row : t.rawRows)
            for (int c : electrodeSlots) {
                double& z = row[c + rawcol::Depth];
                if (isNoValue(z) || !(z > 0.0)) continue;
                // An absent electrode (no x) has no position to give.
                if (!isNoValue(row[c + rawcol::X])) adder.add(row[c + rawcol::X], row[c + rawcol::Y], z, row[c + rawcol::RemoteMark]);
                z = 0.0;
            }
    }
    if (options_.processRepeats) mergeRepeats(t.rawRows);
    dropRepeatedTopoPoints(t.topo);

    bool buried = false;
    for (const arofdoubleM& row : t.rawRows)
        for (int c : electrodeSlots)
            if (!isNoValue(row[c + rawcol::Depth]) && row[c + rawcol::Depth] < 0.0) buried = true;
    // An instrument gives every electrode's height: the surface electrodes' heights are the
    // topography, while an electrode in a borehole keeps its depth.
    bool boreholes = false;
    if (options_.instrumentImport && !findBoreholes(t.rawRows, boreholes, error_)) return false;
    if (options_.instrumentImport || (t.topo.empty() && t.waterParams.empty() && !buried)) {
        // The electrode heights are the topography, and the electrodes lie on it.
        TopoPointAdder adder(t.topo);
        for (arofdoubleM& row : t.rawRows)
            for (int c : electrodeSlots) {
                double& z = row[c + rawcol::Depth];
                if (isNoValue(z) || (boreholes && z < 0.0)) continue;
                if (!isNoValue(row[c + rawcol::X])) adder.add(row[c + rawcol::X], row[c + rawcol::Y], z, row[c + rawcol::RemoteMark]);
                z = 0.0;
            }
    }
    if (t.waterParams.size() >= 3 && !options_.instrumentImport)
        for (arofdoubleM& row : t.rawRows)
            for (int c : electrodeSlots) {
                double& z = row[c + rawcol::Depth];
                // 0 - z rather than -z keeps a surface electrode at +0.
                if (!isNoValue(z)) z = 0.0 - z;
            }
    return true;
}

} // namespace

TextReadResult ReadTextData(const std::vector<std::string>& fileNames, const TextReadOptions& options,
                            TextDataReaderUi& ui, SurveyState& survey, MeshState& mesh) {
    if (fileNames.empty()) return {false, "No file to read."};
    Tables t;
    TextDataReading reading(fileNames, options, ui);
    TextReadResult result = reading.run(t);
    if (!result.ok) return result;
    SurveyState read;
    MeshState readMesh;
    read.RawRows = std::move(t.rawRows);
    read.Channels = std::move(t.channels);
    read.LineGeometry = std::move(t.lineGeometry);
    read.ExternalCoords = std::move(t.externalCoords);
    read.WaterParams = std::move(t.waterParams);
    read.SignedDataAllowed = t.signedData;
    read.WaterElectrodesFlag = t.floating;
    readMesh.TopoPoints = std::move(t.topo);
    TakeTextData(read, readMesh, survey, mesh);
    return result;
}

void TakeTextData(SurveyState& read, MeshState& readMesh, SurveyState& survey, MeshState& mesh) {
    survey.RawRows = std::move(read.RawRows);
    survey.Channels = std::move(read.Channels);
    survey.LineGeometry = std::move(read.LineGeometry);
    survey.ExternalCoords = std::move(read.ExternalCoords);
    survey.WaterParams = std::move(read.WaterParams);
    survey.SignedDataAllowed = read.SignedDataAllowed;
    survey.WaterElectrodesFlag = read.WaterElectrodesFlag;
    survey.EngineNeedsFullInput = 1;
    mesh.TopoPoints = std::move(readMesh.TopoPoints);
}

} // namespace qv
