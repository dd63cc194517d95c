#include "import/table_import.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/data_row.h"

#include <algorithm>
#include <cmath>
#include <map>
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

/// The row of a table: a field for each of its columns, by the column's role. A text table's rows
/// (and a delimited one's) are read by their fields: a row holds as many as most rows the user
/// marked as data, and one of another count is read by no position. A spreadsheet's row keeps
/// every cell in its place and only leaves empty cells off its end.
RowLayout tableRowLayout(const TextTable& table, const TableImportChoice& choice, int first, int last,
                         const std::vector<int>& windows) {
    using R = TableRole;
    std::size_t widest = choice.roles.size();
    std::map<std::size_t, std::size_t> counts; // fields -> rows
    for (int line = first; line <= last; ++line) {
        const std::size_t n = table[static_cast<std::size_t>(line - 1)].size();
        widest = std::max(widest, n);
        ++counts[n];
    }
    std::size_t most = 0, rows = 0;
    for (const auto& [n, k] : counts)
        if (k > rows) most = n, rows = k;
    RowLayout layout;
    layout.separators.runs = false;
    layout.fieldsOf = "the table's rows";
    layout.fields.resize(choice.fieldsShift ? most : widest);
    layout.required = choice.fieldsShift ? most : 0;
    auto at = [&](int c) -> RowField* {
        return c >= 0 && static_cast<std::size_t>(c) < layout.fields.size() ? &layout.fields[static_cast<std::size_t>(c)]
                                                                            : nullptr;
    };
    static const char* const axes[] = {"x", "y", "z"};
    for (std::size_t c = 0; c < choice.roles.size(); ++c) {
        RowField* f = at(static_cast<int>(c));
        if (!f) break;
        const R role = choice.roles[c];
        const int coordinate = static_cast<int>(role) - static_cast<int>(R::C1x);
        if (coordinate >= 0 && coordinate < 12) {
            // The column of an electrode the user marks at infinity is read by no one. "*", which
            // the text data format reads as an electrode at infinity, is its mark where the cells
            // are copied from it.
            if (!choice.remote[static_cast<std::size_t>(coordinate % 4)])
                *f = {FieldRole::Coordinate, axes[coordinate / 4],
                      std::string("electrode ") + ReadingElectrodeNames[static_cast<std::size_t>(coordinate % 4)], {}, {"*"}};
        } else if (role == R::Line) {
            *f = {FieldRole::Line, "the line number", {}, {}, {"*"}};
        } else if (role == R::RoA || role == R::Res) {
            *f = {FieldRole::Reading, role == R::RoA ? "the apparent resistivity" : "the resistance", {}, {}, {}};
        } else if (role == R::Ip) {
            *f = {FieldRole::IpValue, "the IP value", {}, {}, {}};
        }
    }
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (RowField* f = at(windows[w])) *f = {FieldRole::IpValue, "IP window " + std::to_string(w + 1), {}, {}, {}};
    return layout;
}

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

    ImportResult result;
    TopographyPoints topography;
    std::vector<std::size_t> negative; ///< where the negative resistances stand in the text
    ReadingSigns signs;
    DataRowReader rows(tableRowLayout(table, choice, first, last, windows));
    LeftOutReadings& leftOut = rows.notes().withoutValue;
    out.reserveRows(static_cast<std::size_t>(last - first + 1), 16 + windows.size());
    std::vector<std::string_view> cells;
    std::string shown; ///< the row as a note quotes it
    for (int line = first; line <= last; ++line) {
        const std::vector<std::string>& row = table[static_cast<std::size_t>(line - 1)];
        cells.assign(row.begin(), row.end());
        shown.clear();
        for (const std::string& c : row) (shown += shown.empty() ? "" : " ") += c;
        switch (rows.read(cells, static_cast<std::size_t>(line), shown)) {
        case RowVerdict::Refused: return refuse(rows.refusal());
        case RowVerdict::LeftOut: continue;
        case RowVerdict::NoRow: ++result.skippedLines; continue;
        case RowVerdict::Read: break;
        }
        auto cell = [&](int c) { return c < 0 ? NoValue : rows.value(static_cast<std::size_t>(c)); };
        // A datum has a potential electrode in place; a row without one is passed over.
        auto placed = [&](R role, std::size_t electrode) {
            return !choice.remote[electrode] && !isNoValue(cell(column(role)));
        };
        if (!placed(R::P1x, 2) && !placed(R::P2x, 3)) {
            ++result.skippedLines;
            continue;
        }
        const double rho = cell(column(R::RoA)), res = cell(column(R::Res));
        // One too large for its apparent resistivity, or a resistance of 0, is no reading either:
        // left out and named.
        std::string why = tooLargeReason("the apparent resistivity", rho);
        if (why.empty()) why = tooLargeReason("the resistance", res);
        if (!why.empty()) {
            leftOut.add(why, static_cast<std::size_t>(line));
            continue;
        }
        // A row of a spreadsheet that ends before its value column has none.
        if (isNoValue(rho) && isNoValue(res)) {
            leftOut.add(column(R::RoA) >= 0 ? "the apparent resistivity is not a number" : "the resistance is not a number",
                        static_cast<std::size_t>(line));
            continue;
        }
        // A value of 0 is none, unless the other value column gives one.
        auto gives = [](double v) { return !isNoValue(v) && v != 0.0; };
        if (!gives(rho) && !gives(res)) {
            leftOut.add(res == 0.0 ? "the resistance is 0" : "the apparent resistivity is 0", static_cast<std::size_t>(line));
            continue;
        }
        // An IP value in per cent, or none (and named) when it is no chargeability.
        auto chargeability = [&](int c) {
            const double v = cell(c);
            return rows.keptIp(static_cast<std::size_t>(c), isNoValue(v) ? v : tableIpPercent(v, choice.unit));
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
            out.number(e.role == R::Ip ? chargeability(c) : v);
        }
        for (int w : windows) out.number(chargeability(w));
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
    if (out.records() < MinImportRecords) return rows.notes().refuseTooFewRecords(fileName);
    rows.notes().addTo(result);
    // A number's first character is its sign (a blank or "-"), so a blank there makes it absolute.
    if (askAbsoluteValues(ui, signs, result))
        for (std::size_t at : negative) out.str()[at] = ' ';
    else
        out.str().insert(resKeyword, "s");
    return finishImport(std::move(result), out, fileName);
}

} // namespace qv
