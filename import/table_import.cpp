#include "import/table_import.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace qv {

namespace {

/// Adds a row to `load` unless the table would grow beyond MaxTableCells; false then.
bool addRow(TableLoad& load, std::vector<std::string>&& row, std::size_t& cells, std::string_view fileName) {
    cells += row.size();
    if (cells > MaxTableCells) {
        load.table.clear();
        load.error = tableTooLarge(fileName);
        return false;
    }
    load.table.push_back(std::move(row));
    return true;
}

TableLoad emptyRefusal(TableLoad load, std::string_view fileName) {
    if (load.loaded() && load.table.empty()) load.error = importRefusal(fileName, "it holds no table (every line is empty)");
    return load;
}

/// The fields of a delimited line; a field in double quotes may hold the separator.
std::vector<std::string> delimitedFields(std::string_view line, char separator) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char ch = line[k];
        if (quoted) {
            if (ch == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"' && TrimBlanks(field).empty()) {
            field.clear();
            quoted = true;
        } else if (ch == separator) {
            out.push_back(std::move(field));
            field.clear();
        } else {
            field += ch;
        }
    }
    out.push_back(std::move(field));
    return out;
}

/// Where each role stands: the last column (from the left) that has it; -1 none.
std::array<int, TableRoleCount> roleColumns(const std::vector<TableRole>& roles) {
    std::array<int, TableRoleCount> at;
    at.fill(-1);
    for (std::size_t c = 0; c < roles.size(); ++c) at[static_cast<std::size_t>(roles[c])] = static_cast<int>(c);
    return at;
}

/// The topography points of a table: a point closer than 0.1 in the horizontal plane to one kept
/// already is not kept again. Points are looked up in cells of 0.1, so long tables stay fast.
class TopographyPoints {
public:
    void offer(double x, double y, double z) {
        const long long cx = cell(x), cy = cell(y);
        for (long long i = cx - 1; i <= cx + 1; ++i)
            for (long long j = cy - 1; j <= cy + 1; ++j) {
                const auto found = cells_.find(key(i, j));
                if (found == cells_.end()) continue;
                for (std::size_t p : found->second)
                    if (std::hypot(points_[p][0] - x, points_[p][1] - y) < MinSpacing) return;
            }
        cells_[key(cx, cy)].push_back(points_.size());
        points_.push_back({x, y, z});
    }
    const std::vector<std::array<double, 3>>& points() const { return points_; }

private:
    static constexpr double MinSpacing = 0.1;
    static long long cell(double v) { return static_cast<long long>(std::floor(v / MinSpacing)); }
    static std::pair<long long, long long> key(long long i, long long j) { return {i, j}; }
    struct KeyHash {
        std::size_t operator()(const std::pair<long long, long long>& k) const {
            return std::hash<long long>()(k.first * 1000003LL ^ k.second);
        }
    };
    std::unordered_map<std::pair<long long, long long>, std::vector<std::size_t>, KeyHash> cells_;
    std::vector<std::array<double, 3>> points_;
};

/// Coordinates that are too large to place in a 0.1 cell are no positions.
double position(double v) { return isNoValue(v) || std::fabs(v) > 1e12 ? NoValue : v; }

} // namespace

std::string tableTooLarge(std::string_view fileName) {
    return importRefusal(fileName, "its table holds more than " + std::to_string(MaxTableCells) + " cells");
}

TableLoad LoadTextTable(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    TableLoad load;
    load.fieldsShift = true;
    ImportLines in;
    if (!splitImportLines(bytes, fileName, in, load.error)) return load;
    std::size_t cells = 0;
    arofstrM words;
    for (std::string_view line : in) {
        RowWords(line, words);
        if (words.empty()) continue;
        if (!addRow(load, std::vector<std::string>(words.begin(), words.end()), cells, fileName)) return load;
    }
    return emptyRefusal(std::move(load), fileName);
}

TableLoad LoadDelimitedTable(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    TableLoad load;
    load.fieldsShift = true;
    ImportLines in;
    if (!splitImportLines(bytes, fileName, in, load.error)) return load;
    char separator = ',';
    for (std::string_view line : in) {
        if (TrimBlanks(line).empty()) continue;
        std::size_t most = 0;
        for (char candidate : {',', ';', '#', '\t', '|'}) {
            const auto n = static_cast<std::size_t>(std::count(line.begin(), line.end(), candidate));
            if (n > most) most = n, separator = candidate;
        }
        break;
    }
    std::size_t cells = 0;
    for (std::string_view line : in) {
        if (TrimBlanks(line).empty()) continue;
        if (!addRow(load, delimitedFields(line, separator), cells, fileName)) return load;
    }
    return emptyRefusal(std::move(load), fileName);
}

const std::array<const char*, TableRoleCount>& TableRoleNames() {
    static const std::array<const char*, TableRoleCount> names = {
        "None", "line", "C1x", "C2x", "P1x", "P2x", "C1y", "C2y", "P1y", "P2y",
        "C1z",  "C2z",  "P1z", "P2z", "ro_a", "res", "IP", "IP1", "IP2", "IPN"};
    return names;
}

std::optional<TableRole> tableRoleFromName(std::string_view name) {
    const auto& names = TableRoleNames();
    for (int r = 0; r < TableRoleCount; ++r)
        if (name == names[static_cast<std::size_t>(r)]) return static_cast<TableRole>(r);
    return std::nullopt;
}

double tableIpPercent(double value, TableIpUnit unit) {
    switch (unit) {
    case TableIpUnit::Percent: return value;
    case TableIpUnit::MilliVoltPerVolt: return value / 10.0;
    case TableIpUnit::Degree: return -100.0 * std::tan(value * std::numbers::pi / 180.0);
    case TableIpUnit::Milliradian: return -100.0 * std::tan(value / 1000.0);
    }
    return value;
}

ImportResult WriteTableDataFile(const TextTable& table, const TableImportChoice& choice, std::string_view fileName,
                                ImporterUi& ui) {
    auto refuse = [&](const std::string& why) { return refuseImport(fileName, why); };
    if (table.empty()) return refuse("it is empty");
    const auto at = roleColumns(choice.roles);
    auto column = [&](TableRole role) { return at[static_cast<std::size_t>(role)]; };
    if (column(TableRole::RoA) < 0 && column(TableRole::Res) < 0) return refuse("no column is ro_a or res");
    if (column(TableRole::P1x) < 0 && column(TableRole::P2x) < 0) return refuse("no column is P1x or P2x");
    const int lines = static_cast<int>(table.size());
    const int first = choice.firstLine < 1 ? 1 : choice.firstLine;
    const int last = choice.lastLine < 1 || choice.lastLine > lines ? lines : choice.lastLine;
    if (first > last)
        return refuse("its first data line (" + std::to_string(first) + ") stands after its last (" + std::to_string(last) + ")");
    // The lines the user marked as data, each a reading, are counted before one is made.
    if (auto refused = refuseTooManyReadings(fileName, static_cast<std::size_t>(last - first + 1))) return *refused;

    // IP windows: IP1, IP1 + step, ... up to IPN, the step from IP1 to IP2.
    std::vector<int> windows;
    const int ip1 = column(TableRole::Ip1), ip2 = column(TableRole::Ip2), ipn = column(TableRole::IpN);
    if (ip1 >= 0 && ipn >= 0) {
        const int step = ip2 > ip1 ? ip2 - ip1 : 1;
        for (int c = ip1; c <= ipn; c += step) windows.push_back(c);
    }
    if (windows.size() < 2) windows.clear();

    ConvertedText out;
    if (!windows.empty()) {
        out.raw("time_#chann\t");
        for (std::size_t k = 1; k <= windows.size(); ++k) out.word(std::to_string(k));
        out.endLine();
    }
    using R = TableRole;
    struct Entry {
        R role;
        const char* keyword;
    };
    static const Entry entries[] = {{R::Line, "prof"}, {R::C1x, "c1x"}, {R::C2x, "c2x"}, {R::P1x, "p1x"}, {R::P2x, "p2x"},
                                    {R::C1y, "c1y"},   {R::C2y, "c2y"}, {R::P1y, "p1y"}, {R::P2y, "p2y"}, {R::C1z, "c1z"},
                                    {R::C2z, "c2z"},   {R::P1z, "p1z"}, {R::P2z, "p2z"}, {R::RoA, "ro_a"}, {R::Res, "res"},
                                    {R::Ip, "eta_a"}};
    // Whether the resistances keep their signs is asked once the rows have counted the negative
    // ones: the keyword's place is kept to make it "sres".
    std::size_t resKeyword = 0;
    for (const Entry& e : entries) {
        if (column(e.role) < 0) continue;
        const int electrode = static_cast<int>(e.role) - static_cast<int>(R::C1x);
        if (electrode >= 0 && electrode < 4 && choice.remote[static_cast<std::size_t>(electrode)]) out.raw("*");
        if (e.role == R::Res) resKeyword = out.str().size();
        out.word(e.keyword);
    }
    for (std::size_t k = 1; k <= windows.size(); ++k) out.word("IPI" + std::to_string(k));
    out.endLine();

    CoordinateColumns coordinates;
    for (std::size_t k = 0; k < coordinates.size(); ++k)
        coordinates[k] = choice.remote[k % 4] ? -1 : column(static_cast<R>(static_cast<int>(R::C1x) + static_cast<int>(k)));

    ImportResult result;
    TopographyPoints topography;
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    LeftOutReadings leftOut;
    LeftOutReadings ipLeftOut = LeftOutReadings::ipValues();
    std::vector<std::string> windowNames; ///< as the notes name the IP windows
    for (std::size_t w = 1; w <= windows.size(); ++w) windowNames.push_back("IP window " + std::to_string(w));
    out.reserveRows(static_cast<std::size_t>(last - first + 1), 16 + windows.size());
    // A row of a text table holds a field for every column given a role: one short of a field would
    // read the fields after the gap in the columns before it.
    std::size_t needed = 0;
    for (std::size_t c = 0; c < choice.roles.size() && choice.fieldsShift; ++c)
        if (choice.roles[c] != R::None) needed = c + 1;
    for (int line = first; line <= last; ++line) {
        const std::vector<std::string>& row = table[static_cast<std::size_t>(line - 1)];
        if (row.size() < needed && spellsCoordinate(row, coordinates)) {
            leaveOutShortRow(leftOut, static_cast<std::size_t>(line));
            continue;
        }
        auto cell = [&](int c) { return fieldNumber(std::span<const std::string>(row), c); };
        // A datum has a potential electrode in place and a value; captions and notes have neither.
        auto placed = [&](R role, std::size_t electrode) {
            return !choice.remote[electrode] && !isNoValue(cell(column(role)));
        };
        // A value spelt as a number that is not finite, one too large for its apparent resistivity,
        // or a resistance of 0, is no reading: left out and named, where a caption or a note
        // without a value is passed over.
        if (placed(R::P1x, 2) || placed(R::P2x, 3)) {
            bool noValue = false;
            for (const auto& [role, name] :
                 {std::pair{R::RoA, "the apparent resistivity"}, std::pair{R::Res, "the resistance"}}) {
                const int c = column(role);
                if (c < 0 || c >= static_cast<int>(row.size())) continue;
                const std::string& text = row[static_cast<std::size_t>(c)];
                const SpoiledValue spoiled = spoiledValue(name, text, readNumber(text));
                if (spoiled.reason.empty()) continue;
                leftOut.add(spoiled.reason, static_cast<std::size_t>(line), spoiled.text);
                noValue = true;
                break;
            }
            const double rho = cell(column(R::RoA)), res = cell(column(R::Res));
            // A datum whose value columns hold no number ("overload", "---", nothing) has no reading
            // either: named, where it was counted among the lines skipped without its line.
            if (!noValue && isNoValue(rho) && isNoValue(res))
                for (const auto& [role, name] :
                     {std::pair{R::RoA, "the apparent resistivity"}, std::pair{R::Res, "the resistance"}}) {
                    const int c = column(role);
                    if (c < 0) continue;
                    const std::string_view text =
                        c < static_cast<int>(row.size()) ? std::string_view(row[static_cast<std::size_t>(c)]) : "";
                    noValue = leaveOutWithoutValue(leftOut, name, NoValue, text, static_cast<std::size_t>(line));
                    break;
                }
            // A value of 0 is none, unless the other value column gives one.
            auto gives = [](double v) { return !isNoValue(v) && v != 0.0; };
            if (!noValue && !gives(rho) && !gives(res) && (rho == 0.0 || res == 0.0)) {
                leftOut.add(res == 0.0 ? "the resistance is 0" : "the apparent resistivity is 0",
                            static_cast<std::size_t>(line));
                noValue = true;
            }
            if (noValue) continue;
        }
        const bool hasValue = !isNoValue(cell(column(R::RoA))) || !isNoValue(cell(column(R::Res)));
        // A remote mark is the table's own electrode at infinity, and "*", which the text data format
        // reads as one, where the cells are copied from it; an empty cell or another word is none.
        if (hasValue)
            if (std::string why = refusedCoordinate(row, coordinates, static_cast<std::size_t>(line), "*"); !why.empty())
                return refuse(why);
        if ((!placed(R::P1x, 2) && !placed(R::P2x, 3)) || !hasValue) {
            ++result.skippedLines;
            continue;
        }
        // An IP value in per cent, or none (and named) when it is no chargeability.
        auto chargeability = [&](const std::string& name, int c) {
            const double v = cell(c);
            const std::string_view text =
                c < static_cast<int>(row.size()) ? std::string_view(row[static_cast<std::size_t>(c)]) : std::string_view();
            return keptIpValue(ipLeftOut, name, isNoValue(v) ? v : tableIpPercent(v, choice.unit), text,
                               static_cast<std::size_t>(line));
        };
        // The electrodes as the rows below write them: a buried height kept, the others on the surface.
        ReadingElectrodes electrodes;
        for (int k = 0; k < 4; ++k) {
            auto coordinate = [&](R role) {
                const int rc = column(static_cast<R>(static_cast<int>(role) + k));
                return rc < 0 ? NoValue : cell(rc);
            };
            const double height = position(coordinate(R::C1z));
            const bool buried = choice.kind == TableSurveyKind::CrossBoreholes && !isNoValue(height) && height <= 0.0;
            electrodes[static_cast<std::size_t>(k)] =
                readingElectrode(coordinate(R::C1x), coordinate(R::C1y), buried ? height : 0.0);
        }
        signs.add(electrodes, cell(column(R::Res)));
        for (const Entry& e : entries) {
            const int c = column(e.role);
            if (c < 0) continue;
            const int z = static_cast<int>(e.role) - static_cast<int>(R::C1z);
            if (z >= 0 && z < 4) {
                // x and y of the same electrode; 0 without their column.
                auto coordinate = [&](R role) {
                    const int rc = column(static_cast<R>(static_cast<int>(role) + z));
                    return rc < 0 ? 0.0 : position(cell(rc));
                };
                const double x = coordinate(R::C1x), y = coordinate(R::C1y), height = position(cell(c));
                const bool buried = choice.kind == TableSurveyKind::CrossBoreholes && !isNoValue(height) && height <= 0.0;
                if (buried) {
                    out.number(height);
                    continue;
                }
                if (!isNoValue(x) && !isNoValue(y) && !isNoValue(height)) topography.offer(x, y, height);
                out.number(0.0);
                continue;
            }
            const double v = cell(c);
            if (e.role == R::Res && !isNoValue(v) && v < 0.0) negative.push_back(out.str().size());
            out.number(e.role == R::Ip ? chargeability("the IP value", c) : v);
        }
        for (std::size_t w = 0; w < windows.size(); ++w) out.number(chargeability(windowNames[w], windows[w]));
        out.endRecord();
    }
    if (topography.points().size() >= 2) {
        out.raw("topo");
        out.endLine();
        for (const auto& p : topography.points()) {
            out.number(p[0]);
            out.number(p[1]);
            out.number(p[2]);
            out.endLine();
        }
    }
    if (out.records() < MinImportRecords) return refuseTooFewRecords(fileName, leftOut);
    leftOut.addTo(result);
    ipLeftOut.addTo(result);
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, result))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(result), out, fileName);
}

} // namespace qv
