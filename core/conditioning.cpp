#include "core/conditioning.h"

#include "core/line_grouping.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <tuple>

namespace qv {

namespace {

constexpr double Big = 1e30;
// Rows above this count are grouped in the order of their grouping key, so that the partner
// search can stop early; up to it the plain row order is kept.
constexpr std::size_t PlainGroupingLimit = 1001;

double cell(const arofdoubleM& row, int column)
{
    return RawSlot(row, column);
}

/// One electrode of a raw row as the data filter sees it.
struct FilterElectrode {
    bool usable = false; // x given and not marked remote
    double x = 0.0, y = 0.0, depth = 0.0;
};

FilterElectrode filterElectrode(const arofdoubleM& row, int base)
{
    FilterElectrode e;
    e.x = cell(row, base + rawcol::X);
    e.usable = !isNoValue(e.x) && isNoValue(cell(row, base + rawcol::RemoteMark));
    e.y = cell(row, base + rawcol::Y);
    e.depth = cell(row, base + rawcol::Depth);
    if (isNoValue(e.depth)) e.depth = 0.0;
    return e;
}

double distance3(const FilterElectrode& c, const FilterElectrode& p)
{
    const double dx = c.x - p.x, dy = c.y - p.y, dz = c.depth - p.depth;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance to the mirror image of the potential electrode: the depth difference is replaced by
// the negated sum of the two depths.
double imageDistance(const FilterElectrode& c, const FilterElectrode& p)
{
    const double dx = c.x - p.x, dy = c.y - p.y, dz = -(c.depth + p.depth);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct RowGeometry {
    std::array<FilterElectrode, 4> e; // A, B, M, N
    double minSpacing = Big;
    double maxSpacing = -Big;
    double k = 0.0; // sum of s * (1/r + 1/r') over the usable pairs
};

RowGeometry rowGeometry(const arofdoubleM& row)
{
    RowGeometry g;
    g.e = {filterElectrode(row, rawcol::A), filterElectrode(row, rawcol::B), filterElectrode(row, rawcol::M),
           filterElectrode(row, rawcol::N)};
    // (A,M) +, (A,N) -, (B,M) -, (B,N) +
    static constexpr int pairs[4][3] = {{0, 2, 1}, {0, 3, -1}, {1, 2, -1}, {1, 3, 1}};
    for (const auto& p : pairs) {
        const FilterElectrode& c = g.e[p[0]];
        const FilterElectrode& q = g.e[p[1]];
        if (!c.usable || !q.usable) continue;
        const double r = distance3(c, q);
        g.minSpacing = std::min(g.minSpacing, r);
        g.maxSpacing = std::max(g.maxSpacing, r);
        g.k += p[2] * (1.0 / r + 1.0 / imageDistance(c, q));
    }
    return g;
}

/// Apparent resistivity of a row for the filter. With `substitute` the statistics rules apply
/// (K = 0, a zero or an implausibly large value give the marker); without it the plain value.
double rowApparentResistivity(const arofdoubleM& row, const RowGeometry& g, bool substitute)
{
    const double roa = cell(row, rawcol::Roa);
    if (!isNoValue(roa)) return std::fabs(roa);
    const double res = std::fabs(cell(row, rawcol::Res));
    if (isNoValue(res)) return NoValue;
    if (substitute && g.k == 0.0) return NoValue;
    const double rho = 2.0 * std::numbers::pi / (g.k / 2.0) * res;
    if (substitute && (rho == 0.0 || std::fabs(rho) > 1e8)) return NoValue;
    return rho;
}

struct Range {
    double min = Big;
    double max = -Big;
    void widen(double v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

/// Runs the data filter window and removes the rows outside the chosen bounds.
void filterRows(SurveyState& survey, SurveyUi& ui)
{
    ararofdoubleM& rows = survey.RawRows;
    DataFilterDialog dialog;
    // X, Y, spacing, apparent resistivity, IP
    std::array<Range, 5> ranges;
    for (const arofdoubleM& row : rows) {
        const RowGeometry g = rowGeometry(row);
        for (const FilterElectrode& e : g.e) {
            if (!e.usable) continue;
            dialog.points.push_back(complex{e.x, e.y});
            ranges[0].widen(e.x);
            ranges[1].widen(e.y);
        }
        if (g.maxSpacing >= g.minSpacing) {
            ranges[2].widen(g.minSpacing);
            ranges[2].widen(g.maxSpacing);
        }
        const double rho = rowApparentResistivity(row, g, true);
        if (!isNoValue(rho) && !std::isnan(rho)) ranges[3].widen(std::fabs(rho));
        const double ip = cell(row, rawcol::Ip);
        if (!isNoValue(std::fabs(ip))) ranges[4].widen(ip);
    }

    for (int r = 0; r < 5; ++r) {
        const bool empty = ranges[r].max <= ranges[r].min;
        dialog.enabled[2 * r] = dialog.enabled[2 * r + 1] = !empty;
        dialog.texts[2 * r] = empty ? "*" : FloatToTextDigits(ranges[r].min, 0, 1);
        dialog.texts[2 * r + 1] = empty ? "*" : FloatToTextDigits(ranges[r].max, 0, 1);
    }
    const std::array<std::string, 10> shown = dialog.texts;
    dialog.polygon.clear();
    if (!ui.runDataFilter(dialog)) return;

    std::array<double, 10> bound;
    for (int i = 0; i < 10; ++i) {
        const bool isMin = i % 2 == 0;
        bound[i] = isMin ? -Big : Big;
        if (!dialog.enabled[i] || dialog.texts[i] == shown[i]) continue;
        const double v = TextToFloatChecked(dialog.texts[i], true, 0.0, 0.0);
        bound[i] = !isNoValue(v) ? v : (isMin ? ranges[i / 2].min : ranges[i / 2].max);
    }
    const bool usePolygon = dialog.polygon.size() >= 3;

    auto keep = [&](arofdoubleM& row) {
        const RowGeometry g = rowGeometry(row);
        for (const FilterElectrode& e : g.e) {
            if (!e.usable) continue;
            if (e.x < bound[0] || e.x > bound[1] || e.y < bound[2] || e.y > bound[3]) return false;
            if (usePolygon && !pointInFilterPolygon(dialog.polygon, e.x, e.y)) return false;
        }
        if (g.minSpacing < bound[4] || g.maxSpacing > bound[5]) return false;
        if (!isNoValue(cell(row, rawcol::Roa)) || !isNoValue(cell(row, rawcol::Res))) {
            const double rho = std::fabs(rowApparentResistivity(row, g, false));
            // A row without finite apparent resistivity (coinciding electrodes, K = 0) has no value
            // to compare; it is kept and the geometric factor marks it later.
            if (std::isfinite(rho) && (rho < bound[6] || rho > bound[7])) return false;
        }
        if (static_cast<int>(row.size()) > rawcol::Ip) {
            double& ip = row[rawcol::Ip];
            if (ip < bound[8] || ip > bound[9]) ip = NoValue;
        }
        for (std::size_t k = 0; k < survey.Channels.size(); ++k) {
            const int column = rawcol::Channel0 + 2 * static_cast<int>(k);
            if (column >= static_cast<int>(row.size())) break;
            double& v = row[column];
            const std::int32_t kind = survey.Channels[k].kind;
            if (kind == ChannelApparentResistivity && (std::fabs(v) < bound[6] || std::fabs(v) > bound[7]))
                v = NoValue;
            else if (kind == ChannelIpWindow && (v < bound[8] || v > bound[9]))
                v = NoValue;
        }
        return true;
    };
    std::erase_if(rows, [&](arofdoubleM& row) { return !keep(row); });
}

bool sameElectrode(const arofdoubleM& r1, int base1, const arofdoubleM& r2, int base2)
{
    for (int c = 0; c < 4; ++c)
        if (cell(r1, base1 + c) != cell(r2, base2 + c)) return false;
    return true;
}

// An electrode of the row is given (its position is a number).
bool present(const arofdoubleM& row, int base)
{
    return !isNoValue(cell(row, base + rawcol::X));
}

// A reading whose electrodes stand at the same place cannot be what its electrodes say: a
// potential taken at a current electrode, or a dipole of no length. Its forward value has nothing
// to do with the reading, and its IP value would set the colour scales. Such rows are left out,
// and one message counts them by the pair that coincides.
struct CoincidentPair {
    int p, q;
    const char* name;
    std::size_t count = 0;
};
using CoincidentPairs = std::array<CoincidentPair, 6>;

CoincidentPairs coincidentPairs()
{
    return {{{rawcol::A, rawcol::M, "A = M"}, {rawcol::A, rawcol::N, "A = N"}, {rawcol::B, rawcol::M, "B = M"},
             {rawcol::B, rawcol::N, "B = N"}, {rawcol::A, rawcol::B, "A = B"}, {rawcol::M, rawcol::N, "M = N"}}};
}

/// The first pair of the row's electrodes that stand at one place; null when none do.
CoincidentPair* coincidentPair(const arofdoubleM& row, CoincidentPairs& pairs)
{
    for (CoincidentPair& pair : pairs)
        if (present(row, pair.p) && present(row, pair.q) && sameElectrode(row, pair.p, row, pair.q)) return &pair;
    return nullptr;
}

void leaveOutCoincidentRows(SurveyState& survey, SurveyUi& ui)
{
    CoincidentPairs pairs = coincidentPairs();
    std::size_t count = 0;
    std::erase_if(survey.RawRows, [&](const arofdoubleM& row) {
        CoincidentPair* pair = coincidentPair(row, pairs);
        if (!pair) return false;
        ++pair->count;
        ++count;
        return true;
    });
    if (count == 0) return;
    std::string kinds;
    for (const CoincidentPair& pair : pairs)
        if (pair.count > 0) kinds += (kinds.empty() ? "" : ", ") + std::string(pair.name) + ": " + std::to_string(pair.count);
    ui.showMessage(std::to_string(count) + (count == 1 ? " reading is" : " readings are") +
                   " left out: a current and a potential electrode, or both of a pair, stand at the same place (" + kinds +
                   ").");
}

struct SourceRows {
    std::vector<std::size_t> rows; // in joining order; rows[0] gives A and B
};

/// Groups the rows into sources: the same current pair in either order.
std::vector<SourceRows> groupRowsIntoSources(ararofdoubleM& rows, bool signedData)
{
    const std::size_t n = rows.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::vector<double> key(n);
    const bool keyed = n > PlainGroupingLimit;
    if (keyed) {
        for (std::size_t i = 0; i < n; ++i)
            key[i] = std::min(cell(rows[i], rawcol::A + rawcol::X), cell(rows[i], rawcol::B + rawcol::X));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    }
    std::vector<char> taken(n, 0);
    std::vector<SourceRows> sources;
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t r = order[p];
        if (taken[r]) continue;
        taken[r] = 1;
        SourceRows s;
        s.rows.push_back(r);
        for (std::size_t q = p + 1; q < n; ++q) {
            const std::size_t r2 = order[q];
            if (keyed && key[r2] > key[r]) break;
            if (taken[r2]) continue;
            const bool direct = sameElectrode(rows[r], rawcol::A, rows[r2], rawcol::A) &&
                                sameElectrode(rows[r], rawcol::B, rows[r2], rawcol::B);
            const bool exchanged = !direct && sameElectrode(rows[r], rawcol::A, rows[r2], rawcol::B) &&
                                   sameElectrode(rows[r], rawcol::B, rows[r2], rawcol::A);
            if (!direct && !exchanged) continue;
            taken[r2] = 1;
            s.rows.push_back(r2);
            if (exchanged && signedData && static_cast<int>(rows[r2].size()) > rawcol::Res &&
                !isNoValue(rows[r2][rawcol::Res]))
                rows[r2][rawcol::Res] = -rows[r2][rawcol::Res];
        }
        sources.push_back(std::move(s));
    }
    return sources;
}

std::int32_t roundedInt(double v)
{
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return static_cast<std::int32_t>(NoValue);
    return static_cast<std::int32_t>(r);
}

/// Electrode list with exact-match lookup of (x, y, depth, remote flag).
class ElectrodeIndex {
public:
    explicit ElectrodeIndex(aelc& electrodes) : electrodes_(electrodes) {}

    /// Index of the electrode in the row's four columns at `base`, appended when new; -1 absent.
    std::int32_t findOrAdd(const arofdoubleM& row, int base)
    {
        const double x = cell(row, base + rawcol::X), y = cell(row, base + rawcol::Y);
        const double depth = cell(row, base + rawcol::Depth);
        if (isNoValue(x) || isNoValue(y) || isNoValue(depth)) return -1;
        const std::int32_t remote = roundedInt(cell(row, base + rawcol::RemoteMark));
        const auto key = std::make_tuple(x, y, depth, remote);
        const auto it = index_.find(key);
        if (it != index_.end()) return it->second;
        elec e;
        e.x = x;
        e.y = y;
        e.depth = depth;
        e.remote = remote;
        const auto id = static_cast<std::int32_t>(electrodes_.size());
        electrodes_.push_back(std::move(e));
        index_.emplace(key, id);
        return id;
    }

private:
    aelc& electrodes_; // not owned
    std::map<std::tuple<double, double, double, std::int32_t>, std::int32_t> index_;
};

void buildModel(SurveyState& survey, const std::vector<SourceRows>& groups)
{
    survey.Electrodes.clear();
    survey.Sources.clear();
    survey.Sources.reserve(groups.size());
    ElectrodeIndex index(survey.Electrodes);
    const std::size_t channels = survey.Channels.size();
    const bool ipFamily = channels > 0 && survey.Channels[0].kind > 1;
    // The role field counts uses while the model is built: +1000 once as current electrode,
    // +3 once as potential electrode.
    auto useAsCurrent = [&](std::int32_t i) {
        if (i >= 0 && survey.Electrodes[i].role < 900) survey.Electrodes[i].role += 1000;
    };
    auto useAsPotential = [&](std::int32_t i) {
        if (i >= 0 && survey.Electrodes[i].role % 2 == 0) survey.Electrodes[i].role += 3;
    };
    for (const SourceRows& group : groups) {
        const arofdoubleM& first = survey.RawRows[group.rows[0]];
        source s;
        s.a = index.findOrAdd(first, rawcol::A);
        s.b = index.findOrAdd(first, rawcol::B);
        useAsCurrent(s.a);
        useAsCurrent(s.b);
        s.data.reserve(group.rows.size());
        for (std::size_t r : group.rows) {
            const arofdoubleM& row = survey.RawRows[r];
            datrec d;
            d.line = roundedInt(cell(row, rawcol::Line));
            d.m = index.findOrAdd(row, rawcol::M);
            d.n = index.findOrAdd(row, rawcol::N);
            useAsPotential(d.m);
            useAsPotential(d.n);
            d.obsRoa = std::fabs(cell(row, rawcol::Roa));
            d.obsRes = cell(row, rawcol::Res);
            if (!survey.SignedDataAllowed) d.obsRes = std::fabs(d.obsRes);
            d.obsIp = cell(row, rawcol::Ip);
            d.weight = cell(row, rawcol::Weight);
            d.weightIp = cell(row, rawcol::WeightIp);
            d.calcRoa = d.calcRes = d.calcIp = NoValue;
            d.chObs.resize(channels);
            d.chCalc.assign(channels, NoValue);
            d.chWeight.resize(channels);
            for (std::size_t k = 0; k < channels; ++k) {
                const int column = rawcol::Channel0 + 2 * static_cast<int>(k);
                d.chObs[k] = cell(row, column);
                const double w = cell(row, column + 1);
                d.chWeight[k] = !isNoValue(w) ? w : (ipFamily ? d.weightIp : d.weight);
            }
            // Every per-channel array holds one entry per channel from the start, as the start
            // model later sets them, so that a survey saved before it still reopens.
            d.chSaved = d.chObs;
            d.chUse.assign(channels, true);
            s.data.push_back(std::move(d));
        }
        survey.Sources.push_back(std::move(s));
    }
    for (elec& e : survey.Electrodes) {
        switch (e.role) {
        case 1003: e.role = RoleBoth; break;
        case 3: e.role = RolePotentialOnly; break;
        case 1000: e.role = RoleCurrentOnly; break;
        default: e.role = RoleBoth; break;
        }
    }
}

/// Orders the electrodes by ascending y, then x (stable), and renumbers every index in Sources.
void sortElectrodes(SurveyState& survey)
{
    const std::size_t n = survey.Electrodes.size();
    std::vector<std::int32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(i);
    const aelc& el = survey.Electrodes;
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return el[b].y > el[a].y || (el[b].y == el[a].y && el[b].x > el[a].x);
    });
    std::vector<std::int32_t> newIndex(n);
    aelc sorted;
    sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        newIndex[order[i]] = static_cast<std::int32_t>(i);
        sorted.push_back(std::move(survey.Electrodes[order[i]]));
    }
    survey.Electrodes = std::move(sorted);
    auto renumber = [&](std::int32_t& i) {
        if (i >= 0) i = newIndex[i];
    };
    for (source& s : survey.Sources) {
        renumber(s.a);
        renumber(s.b);
        for (datrec& d : s.data) {
            renumber(d.m);
            renumber(d.n);
        }
    }
}

} // namespace

std::string TooFewReadingsLeft(const ararofdoubleM& rows)
{
    CoincidentPairs pairs = coincidentPairs();
    std::size_t left = 0;
    for (const arofdoubleM& row : rows) left += coincidentPair(row, pairs) == nullptr;
    if (left >= 2) return {};
    const std::size_t out = rows.size() - left;
    return std::string("of its ") + std::to_string(rows.size()) + " readings " + std::to_string(out) +
           (out == 1 ? " has" : " have") +
           " a current and a potential electrode, or both of a pair, at the same place and " + (out == 1 ? "is" : "are") +
           " left out; " + (left == 0 ? "none is" : "only one is") + " left, and a survey needs at least two";
}

bool pointInFilterPolygon(const arofcomplexM& polygon, double x, double y)
{
    constexpr double VertexTolerance = 1e-10;
    for (const complex& v : polygon)
        if (std::fabs(v.re - x) < VertexTolerance && std::fabs(v.im - y) < VertexTolerance) return false;
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const complex& p = polygon[i];
        const complex& q = polygon[(i + 1) % n];
        if ((p.im <= y && y < q.im) || (q.im <= y && y < p.im)) {
            const double xc = p.re + (y - p.im) * (q.re - p.re) / (q.im - p.im);
            if (x < xc) inside = !inside;
        }
    }
    return inside;
}

void processfielddata_1(SurveyState& survey, bool showDataFilter, bool observedPresent, SurveyUi& ui)
{
    ui.prepareForNewData();
    survey.DataNormFactor = {0.0, 0.0};

    leaveOutCoincidentRows(survey, ui);
    if (showDataFilter && observedPresent) filterRows(survey, ui);

    const std::vector<SourceRows> groups = groupRowsIntoSources(survey.RawRows, survey.SignedDataAllowed);
    buildModel(survey, groups);

    if (survey.WaterElectrodesFlag && survey.WaterParams.size() > 2)
        for (elec& e : survey.Electrodes) e.positionFlag = 2;
    survey.WaterElectrodesFlag = false;
    survey.RawRows.clear();

    // A pole whose only electrode stands as B or N becomes A or M. The reading of the pair is taken
    // from A to B (or M to N): with the electrode moved to the other end, a signed reading changes
    // its sign with it, else the instrument's reading would be kept for an electrode order it was
    // not measured in.
    for (source& s : survey.Sources) {
        const bool currentMoved = s.a == -1 && s.b != -1;
        if (currentMoved) std::swap(s.a, s.b);
        for (datrec& d : s.data) {
            const bool potentialMoved = d.m == -1 && d.n != -1;
            if (potentialMoved) std::swap(d.m, d.n);
            if (survey.SignedDataAllowed && currentMoved != potentialMoved && !isNoValue(d.obsRes)) d.obsRes = -d.obsRes;
            d.use = true;
            d.useIp = true;
        }
    }

    sortElectrodes(survey);
    GroupDataIntoLines(survey);
}

} // namespace qv
