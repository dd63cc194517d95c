/*
 * Holds one survey line as a table of numbers that can be edited apart from the records. LoadData
 * copies the records, then ClassifyRecord gives each row its class, abscissae and group keys, and
 * ComputeShiftFactors works from those keys. SetValue edits a row in memory. ApplyAndExit and
 * DeleteAndExit walk the survey as the load did and pair records with rows purely by order, so the
 * line's records must not be added, removed or moved in between.
 */
#include "qc/qc_work_table.h"

#include "core/data_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double KeyTolerance = 0.01;
// Beyond this many (level, key) cells the two dense matrices of the shift factors are not built.
constexpr double MaxShiftCells = 40000.0;

std::int32_t lineCount(const SurveyState& s) {
    return s.LineNumbers.empty() ? 0 : static_cast<std::int32_t>(s.LineNumbers[0].size());
}

std::int32_t lineIdOf(const SurveyState& s, std::int32_t activeLineIndex) {
    return activeLineIndex >= 0 && activeLineIndex < lineCount(s) ? activeLineIndex
                                                                  : static_cast<std::int32_t>(NoValue);
}

bool valid(double v) { return !isNoValue(v) && std::isfinite(v); }

double electrodeNumberOrNone(double index) { return index < 0 ? NoValue : index + 1.0; }

/// Calls f(record) for every record of line `lineId` in source and record order.
template <typename Survey, typename F>
void forLineRecords(Survey& survey, std::int32_t lineId, F f) {
    for (auto& src : survey.Sources)
        for (auto& d : src.data)
            if (d.line == lineId) f(src, d);
}

} // namespace

int QcClassIndex(int classCode) {
    for (std::size_t i = 0; i < QcClassOrder.size(); ++i)
        if (QcClassOrder[i] == classCode) return static_cast<int>(i);
    return -1;
}

int FindOrAddPair(arofcomplexM& list, complex key, double tol) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::fabs(list[i].re - key.re) < tol && std::fabs(list[i].im - key.im) < tol) return static_cast<int>(i);
    list.push_back(key);
    return static_cast<int>(list.size()) - 1;
}

// Closeness does not chain, as only stored entries are compared: at tolerance 0.01 the values 0,
// 0.009 and 0.018 leave two entries, 0 and 0.018.
int FindOrAddValue(arofdoubleM& list, double value, double tol) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::fabs(list[i] - value) < tol) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
}

bool QcNumberMode(const SurveyState& survey, std::int32_t activeLineIndex, bool boreholeSurvey) {
    if (boreholeSurvey) return true;
    if (activeLineIndex < 0 || activeLineIndex >= lineCount(survey)) return true;
    const auto i = static_cast<std::size_t>(activeLineIndex);
    return i < survey.Profiles.size() && survey.Profiles[i].not2d != 0;
}

double QcWorkTable::position(double electrode) const {
    const int e = static_cast<int>(electrode);
    // A negative index means no electrode. An electrode at infinity has no usable abscissa either,
    // so both cases look alike to ClassifyRecord.
    if (e < 0 || !electrodes_ || e >= static_cast<int>(electrodes_->size())) return NoValue;
    const elec& el = (*electrodes_)[static_cast<std::size_t>(e)];
    return el.remote == RemoteInfinite ? NoValue : el.linePos;
}

double QcWorkTable::distance(double i, double j) const {
    const int a = static_cast<int>(i), b = static_cast<int>(j);
    const int n = electrodes_ ? static_cast<int>(electrodes_->size()) : 0;
    if (a < 0 || b < 0 || a >= n || b >= n) return NoValue;
    const elec& p = (*electrodes_)[static_cast<std::size_t>(a)];
    const elec& q = (*electrodes_)[static_cast<std::size_t>(b)];
    if (p.remote == RemoteInfinite || q.remote == RemoteInfinite) return NoValue;
    // Buried and water electrodes are not on the line's surface: their separation is the 3-D one.
    if (p.positionFlag != 0 || q.positionFlag != 0)
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    if (!valid(p.linePos) || !valid(q.linePos)) return NoValue;
    return std::fabs(p.linePos - q.linePos);
}

// Works out one row from its electrode columns and the class code it arrives with, replacing G for
// two- and three-electrode arrays. The order matters: electrodes are put in place first, then
// spacings are measured, then the group keys are looked up from the finished G and MN. Keys are
// only added to the lists, so indices given to other rows remain valid.
void QcWorkTable::ClassifyRecord(QcRow& r) {
    using namespace qccol;
    if (NumberMode) {
        r[Class] = qcclass::NonStandard;
    } else {
        double pA = position(r[A]), pB = position(r[B]);
        // A lone current electrode stored as B is moved to A, since the formulas below measure
        // from A; positions are read again to follow the swap. M and N get the same treatment.
        if (isNoValue(pA)) {
            std::swap(r[A], r[B]);
            pA = position(r[A]);
            pB = position(r[B]);
        }
        double pM = position(r[M]), pN = position(r[N]);
        if (isNoValue(pM)) {
            std::swap(r[M], r[N]);
            pM = position(r[M]);
            pN = position(r[N]);
        }
        const double dMN = distance(r[M], r[N]), dAM = distance(r[A], r[M]), dAN = distance(r[A], r[N]);
        const double dAB = distance(r[A], r[B]);
        const int code = static_cast<int>(r[Class]);
        if (code == qcclass::AM || code == qcclass::MA) {
            r[Class] = pA <= pM ? qcclass::AM : qcclass::MA;
            r[X] = (pA + pM) / 2.0;
            r[G] = valid(dAM) ? 2.0 * std::numbers::pi * dAM : NoValue;
            r[MN] = 1.0;
            r[SourceX] = (pA + pM) / 2.0;
            r[Offset] = pA - pM;
            r[AB] = 1.0;
        } else if (code == qcclass::AMN || code == qcclass::MNA) {
            const double lo = std::min(pM, pN), hi = std::max(pM, pN);
            // With A between M and N neither test holds and the row keeps its code.
            if (pA < lo)
                r[Class] = qcclass::AMN;
            else if (pA > hi)
                r[Class] = qcclass::MNA;
            // With A at 0, M at 10 and N at 20, mode 0 plots at 15, the middle of MN; other modes
            // plot at 5, halfway from A to the nearer of M and N.
            if (positionMode3_ == 0) {
                r[X] = (lo + hi) / 2.0;
            } else {
                const double pX = std::fabs(pA - hi) <= std::fabs(pA - lo) ? hi : lo;
                r[X] = (pA + pX) / 2.0;
            }
            // A source as far from M as from N has no finite factor.
            const bool finite = valid(dAM) && valid(dAN) && dAM > 0.0 && dAN > 0.0 && dAM != dAN;
            // AM = 10 and AN = 20 give 2 pi / 0.05 = 125.7. The sign turns when A lies nearer N,
            // so the level key and SetValue take |G|.
            r[G] = finite ? 2.0 * std::numbers::pi / (1.0 / dAM - 1.0 / dAN) : NoValue;
            r[MN] = dMN;
            r[AB] = 1.0;
            r[SourceX] = pA;
            r[Offset] = pA - (lo + hi) / 2.0;
        } else if (std::min(r[A], r[B]) != -1.0 && std::min(r[M], r[N]) != -1.0) {
            // Only the local positions are sorted. Pairs laid out in reverse then share one source
            // or receiver key, while the electrode columns keep their order.
            if (pM > pN) std::swap(pM, pN);
            if (pA > pB) std::swap(pA, pB);
            const double m = (pM + pN) / 2.0, s = (pA + pB) / 2.0, mean4 = (pA + pB + pM + pN) / 4.0;
            if (code == qcclass::Symmetrical || code == qcclass::Gradient) {
                // Here the middle of MN is the default and mode 2 asks for the mean of all four;
                // the remaining arrays below default to the mean and mode 1 asks for the middle of
                // MN.
                r[X] = positionMode4_ == 2 ? mean4 : m;
                r[SourceX] = pA;
                // A symmetrical array stores the distance from A to the middle of MN. A gradient
                // array stores the signed way to its nearer current electrode: with A at 0, B at
                // 100 and MN centred on 80, that is 20; centred on 30, it is -30.
                if (code == qcclass::Symmetrical)
                    r[Offset] = std::fabs(m - pA);
                else
                    r[Offset] = std::fabs(pB - m) < std::fabs(pA - m) ? pB - m : pA - m;
            } else {
                r[X] = positionMode4_ == 1 ? m : mean4;
                r[SourceX] = mean4;
                r[Offset] = s - m;
            }
            r[MN] = dMN;
            r[AB] = dAB;
        } else {
            // A row with an electrode missing but neither a two- nor a three-electrode code gets
            // spacings only; its abscissae and offset keep what they held.
            r[MN] = dMN;
            r[AB] = dAB;
        }
        FindOrAddValue(SpacingList, r[MN], KeyTolerance);
        r[Level] = levelGrid_.findOrAdd(LevelKeys, {std::fabs(r[G]), r[MN]});
        r[Source] = sourceGrid_.findOrAdd(SourceKeys, {pA, pB});
        r[Receiver] = receiverGrid_.findOrAdd(ReceiverKeys, {pM, pN});
        return;
    }
    FindOrAddValue(SpacingList, r[MN], KeyTolerance);
    r[Level] = levelGrid_.findOrAdd(LevelKeys, {std::fabs(r[G]), r[MN]});
    // Numbers are not sorted as positions are, so A-B and B-A are separate sources here.
    r[Source] = sourceGrid_.findOrAdd(SourceKeys, {electrodeNumberOrNone(r[A]), electrodeNumberOrNone(r[B])});
    r[Receiver] = receiverGrid_.findOrAdd(ReceiverKeys, {electrodeNumberOrNone(r[M]), electrodeNumberOrNone(r[N])});
}

// Runs in stages that depend on each other: rows are copied, then classified, and the classes,
// smallest spacing, shift factors and available graphs are derived from them. Display choices come
// last because they are checked against the result.
void QcWorkTable::LoadData(const SurveyState& survey, std::int32_t activeLineIndex, bool numberMode, bool ipPresent) {
    using namespace qccol;
    electrodes_ = &survey.Electrodes;
    positionMode3_ = survey.PointPosition3;
    positionMode4_ = survey.PointPosition4;
    lineId_ = lineIdOf(survey, activeLineIndex);
    NumberMode = numberMode;
    IpPresent = ipPresent;
    SignedDataAllowed = survey.SignedDataAllowed;

    WorkTable.clear();
    SpacingList.clear();
    LevelKeys.clear();
    SourceKeys.clear();
    ReceiverKeys.clear();
    levelGrid_ = sourceGrid_ = receiverGrid_ = QcKeyGrid(KeyTolerance);
    std::size_t taken = 0;
    forLineRecords(survey, lineId_, [&](const source&, const datrec&) { ++taken; });
    WorkTable.reserve(taken);
    forLineRecords(survey, lineId_, [&](const source& src, const datrec& d) {
        QcRow r{};
        r[Row] = static_cast<double>(WorkTable.size());
        r[A] = src.a;
        r[B] = src.b;
        r[M] = d.m;
        r[N] = d.n;
        r[G] = d.g;
        r[PseudoDepth] = d.pseudoDepth;
        r[Roa] = d.obsRoa;
        r[Class] = d.arrayCode;
        r[Res] = d.obsRes;
        r[CalcRoa] = d.calcRoa;
        r[CalcRes] = DisplayValue(d.calcRes, survey.SignedDataAllowed);
        // Taken from the record, whereas ClassifyRecord may later replace G, so the two columns
        // can differ.
        r[GInUse] = std::fabs(d.g);
        r[Weight] = d.weight;
        r[WeightIp] = d.weightIp;
        if (ipPresent) {
            r[Ip] = d.obsIp;
            r[CalcIp] = d.calcIp;
        }
        // ClassifyRecord leaves both spacings alone in number mode, so they must be set before it
        // runs.
        if (numberMode) {
            r[AB] = 1.0;
            r[MN] = d.mnLength;
        }
        // A record that is off for resistivity is off for IP as well.
        r[Selected] = d.use ? 0.0 : 1.0;
        r[SelectedIp] = !d.use || !d.useIp ? 1.0 : 0.0;
        WorkTable.push_back(r);
    });

    for (QcRow& r : WorkTable) ClassifyRecord(r);
    ClassPresent.fill(false);
    for (const QcRow& r : WorkTable)
        if (const int i = QcClassIndex(static_cast<int>(r[Class])); i >= 0) ClassPresent[static_cast<std::size_t>(i)] = true;

    QcMinSpacing = 1e30;
    for (const QcRow& r : WorkTable)
        if (r[MN] > 0.1) QcMinSpacing = std::min(QcMinSpacing, r[MN]);

    ComputeShiftFactors(2);
    ComputeShiftFactors(4);

    GraphAvailable.fill(false);
    GraphAvailable[qcgraph::RG] = GraphAvailable[qcgraph::Misfit] = true;
    if (!NumberMode && !WorkTable.empty()) {
        const double rows = static_cast<double>(WorkTable.size());
        // A curve type is offered when its keys average more than two rows each: of 100 rows, 49
        // keys pass and 50 do not.
        GraphAvailable[qcgraph::IsoPsz] = static_cast<double>(LevelKeys.size()) / rows < 0.5;
        GraphAvailable[qcgraph::IsoAB] = GraphAvailable[qcgraph::IsoABCentred] =
            static_cast<double>(SourceKeys.size()) / rows < 0.5;
        GraphAvailable[qcgraph::IsoMN] = GraphAvailable[qcgraph::IsoMNCentred] =
            static_cast<double>(ReceiverKeys.size()) / rows < 0.5;
    }
    if (GraphType < 0 || GraphType >= static_cast<int>(GraphAvailable.size()) ||
        !GraphAvailable[static_cast<std::size_t>(GraphType)])
        GraphType = static_cast<int>(std::find(GraphAvailable.begin(), GraphAvailable.end(), true) - GraphAvailable.begin());
    if (!IpPresent && DataType == qcdata::Chargeability) DataType = qcdata::Normed;
    if (NumberMode) {
        DataType = qcdata::Resistance;
        Shifted = false;
        GraphType = qcgraph::RG;
    }
}

// For each source or receiver key, finds how far its resistances sit from the level means, as a
// weighted average over levels. Take two keys with |R| 1 and 4 at |G| 100, and 2 and 2 at |G| 400:
// both means are 2, the ratios are 2 and 0.5, then 1 and 1, the weights 0.1 and 0.05, and the
// factors come out as 1.67 and 0.67.
void QcWorkTable::ComputeShiftFactors(int selector) {
    const bool sources = selector == 2;
    const arofcomplexM& keys = sources ? SourceKeys : ReceiverKeys;
    arofdoubleM& factors = sources ? SourceShift : ReceiverShift;
    const int groupColumn = sources ? qccol::Source : qccol::Receiver;
    // A factor of 1 means no shift; it remains after an early return and for a key with fewer than
    // two usable levels.
    factors.assign(keys.size(), 1.0);
    const std::size_t levels = LevelKeys.size(), nk = keys.size();
    if (levels == 0 || nk == 0) return;
    if (static_cast<double>(levels - 1) * static_cast<double>(nk - 1) > MaxShiftCells) return;

    // ln|R| per (level, key); a zero resistance has no logarithm and stays out.
    std::vector<double> L(levels * nk, NoValue);
    for (const QcRow& r : WorkTable) {
        const double res = r[qccol::Res];
        if (!valid(res) || res == 0.0) continue;
        // When several rows fall in one cell, the last one counts.
        L[static_cast<std::size_t>(r[qccol::Level]) * nk + static_cast<std::size_t>(r[groupColumn])] = std::log(std::fabs(res));
    }
    // Geometric mean of |R| over each level.
    std::vector<double> g(levels, NoValue);
    // A single key has nothing to be lined up with: g stays empty, so its factor stays 1.
    if (nk > 1)
        for (std::size_t l = 0; l < levels; ++l) {
            double sum = 0.0;
            int n = 0;
            for (std::size_t k = 0; k < nk; ++k)
                if (!isNoValue(L[l * nk + k])) {
                    sum += L[l * nk + k];
                    ++n;
                }
            if (n > 0) g[l] = std::exp(sum / n);
        }
    // K[key][level] = g(level) / |R|; factor = sum w K / sum w with w = 1 / sqrt|G|.
    std::vector<double> K(nk * levels, NoValue);
    for (const QcRow& r : WorkTable) {
        const double res = r[qccol::Res];
        if (!valid(res) || res == 0.0) continue;
        const auto l = static_cast<std::size_t>(r[qccol::Level]);
        if (isNoValue(g[l])) continue;
        K[static_cast<std::size_t>(r[groupColumn]) * levels + l] = g[l] / std::fabs(res);
    }
    for (std::size_t k = 0; k < nk; ++k) {
        double sw = 0.0, swk = 0.0;
        int n = 0;
        for (std::size_t l = 0; l < levels; ++l) {
            const double v = K[k * levels + l], G = LevelKeys[l].re;
            if (isNoValue(v) || !valid(G) || G <= 0.0) continue;
            const double w = std::sqrt(1.0 / G);
            sw += w;
            swk += w * v;
            ++n;
        }
        if (n >= 2 && sw > 0.0) factors[k] = swk / sw;
    }
}

void QcWorkTable::SetValue(int row, int type, bool undoShift, double x) {
    using namespace qccol;
    if (row < 0 || row >= static_cast<int>(WorkTable.size())) return;
    QcRow& r = WorkTable[static_cast<std::size_t>(row)];
    // The factor is taken off only for these two data types on the two centred graphs; otherwise
    // the value is stored as given. With a factor of 2, an entered 10 is stored from 5.
    if (undoShift && Shifted && (DataType == qcdata::Normed || DataType == qcdata::Resistance) &&
        (GraphType == qcgraph::IsoABCentred || GraphType == qcgraph::IsoMNCentred)) {
        const arofdoubleM& f = GraphType == qcgraph::IsoABCentred ? SourceShift : ReceiverShift;
        const auto k = static_cast<std::size_t>(r[GraphType == qcgraph::IsoABCentred ? Source : Receiver]);
        // A key added after the factors were computed has none yet, and its value is left alone.
        if (k < f.size() && f[k] != 0.0) x /= f[k];
    }
    // The records keep the apparent resistivity as |R G| (the window's G of a three-electrode
    // array is negative when A lies beyond N), and a signed resistance keeps its sign.
    const double g = std::fabs(r[G]);
    const bool gValid = valid(r[G]) && r[G] != 0.0;
    auto roaOf = [&](double res) { return valid(res) && gValid ? std::fabs(res) * g : NoValue; };
    switch (type) {
    case qcdata::Normed:
        // Normed is resistance per unit of MN and AB: 0.5 with MN 10 and AB 20 stores 100, and
        // with |G| 50 an apparent resistivity of 5000.
        r[Res] = valid(x) && valid(r[MN]) && valid(r[AB]) ? x * r[MN] * r[AB] : NoValue;
        r[Roa] = roaOf(r[Res]);
        break;
    case qcdata::Resistance:
        r[Res] = valid(x) ? x : NoValue;
        r[Roa] = roaOf(r[Res]);
        break;
    case qcdata::ApparentResistivity: {
        // Read before Res is overwritten, since apparent resistivity is stored without a sign:
        // with Res -2 and |G| 50, entering 150 gives Res -3 when signed data are allowed.
        const double sign = SignedDataAllowed && valid(r[Res]) && r[Res] < 0.0 ? -1.0 : 1.0;
        r[Roa] = valid(x) ? std::fabs(x) : NoValue;
        r[Res] = valid(x) && gValid ? sign * std::fabs(x) / g : NoValue;
        break;
    }
    case qcdata::Chargeability:
        r[Ip] = valid(x) ? x : NoValue;
        break;
    default:
        break;
    }
}

void QcWorkTable::ApplyAndExit(SurveyState& survey) const {
    using namespace qccol;
    std::size_t k = 0;
    forLineRecords(survey, lineId_, [&](source&, datrec& d) {
        if (k >= WorkTable.size()) return;
        const QcRow& r = WorkTable[k++];
        // A row whose marks are those the load read from its record keeps the record's flags: the
        // load shows a record off for resistivity as off for IP too, and writing that back would
        // change a reading the user never touched. A row the user marked gets the flags the next
        // load reads back as those marks, so a record off for resistivity goes off for IP as well.
        const bool asLoaded = r[Selected] == (d.use ? 0.0 : 1.0) && r[SelectedIp] == (!d.use || !d.useIp ? 1.0 : 0.0);
        if (!asLoaded) {
            d.use = r[Selected] == 0.0;
            d.useIp = d.use && r[SelectedIp] == 0.0;
        }
        d.obsRoa = r[Roa];
        d.obsRes = r[Res];
        // Without IP data the column holds the zeros of the load, which would overwrite the
        // record's value.
        if (IpPresent) d.obsIp = r[Ip];
        d.weight = r[Weight];
        d.weightIp = r[WeightIp];
    });
}

// Clears values by the marks without comparing them with the load, so a record that was off when
// loaded counts as selected unless it has been unmarked since.
void QcWorkTable::DeleteAndExit(SurveyState& survey, bool removeRhoEta, bool removeAllIpChannels) const {
    using namespace qccol;
    // Judged by the first channel alone; with another kind there, the channel arrays are left
    // untouched.
    const bool ipChannels = !survey.Channels.empty() && survey.Channels[0].kind >= ChannelIpWindow;
    std::size_t k = 0;
    forLineRecords(survey, lineId_, [&](source&, datrec& d) {
        if (k >= WorkTable.size()) return;
        const QcRow& r = WorkTable[k++];
        if (r[Selected] != 0.0) {
            d.obsRoa = d.obsRes = NoValue;
        } else {
            // The kept records keep their edits, as on the other way out.
            d.obsRoa = r[Roa];
            d.obsRes = r[Res];
        }
        if (IpPresent) {
            // Without removeRhoEta, a row marked only for resistivity keeps its IP value.
            if (r[SelectedIp] != 0.0 || (removeRhoEta && r[Selected] != 0.0)) {
                d.obsIp = NoValue;
                if (removeAllIpChannels && ipChannels) std::fill(d.chObs.begin(), d.chObs.end(), NoValue);
            } else {
                d.obsIp = r[Ip];
            }
        }
        d.weight = r[Weight];
        d.weightIp = r[WeightIp];
    });
}

} // namespace qv
