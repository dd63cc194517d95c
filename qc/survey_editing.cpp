/*
 * Changes the loaded survey in place: electrodes are marked as infinitely far and taken out of
 * sources and records, moved, or dropped along with the masked records. An index of -1 stands for
 * an absent electrode, so the helpers test the range before they look one up. FarElectrodes only
 * chooses; SendFarElectrodesToInfinity and RemoteToInfinite set the remote flags first and then
 * call detachRemoteElectrodes, which goes by those flags. RemoveMaskedRecords renumbers the stored
 * indices once the electrode list has shrunk.
 */
#include "qc/survey_editing.h"

#include "common/no_value.h"
#include "core/channels.h"
#include "core/geometric_factors.h"
#include "core/number_text.h"
#include "core/plotting_positions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// An absent electrode (-1) or an index past the list counts as not remote, so detaching leaves
// such places alone and does not count them.
bool isRemote(const SurveyState& s, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < s.Electrodes.size() && s.Electrodes[i].remote == RemoteInfinite;
}

/// Renumbers a survey line's points, dropping those of removed electrodes (-1 in `map`).
void renumberLine(tlines3d& line, const arofintM& map) {
    arofintM points;
    arofdoubleM distances;
    // Distances belong to points by position. When the two lists differ in length there is no such
    // pairing, and the distances are left untouched while the points are still renumbered.
    const bool paired = line.distances.size() == line.pointIndices.size();
    for (std::size_t k = 0; k < line.pointIndices.size(); ++k) {
        const std::int32_t e = line.pointIndices[k];
        if (e < 0 || static_cast<std::size_t>(e) >= map.size() || map[e] < 0) continue;
        points.push_back(map[e]);
        if (paired) distances.push_back(line.distances[k]);
    }
    line.pointIndices = std::move(points);
    if (paired) line.distances = std::move(distances);
}

} // namespace

namespace {

/// Bounding box of electrodes in x, y and depth.
struct ElectrodeBox {
    // The limits start inside out, so the first electrode added sets both ends of each axis. Until
    // then the diagonal and the distances come out infinite, which is why users of the box look at
    // `empty` or know that it holds something.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool empty = true;
    static std::array<double, 3> of(const elec& e) { return {e.x, e.y, e.depth}; }
    void add(const elec& e) {
        const auto p = of(e);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        empty = false;
    }
    // Without squares that overflow: coordinates far out still have a distance.
    double diagonal() const { return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]); }
    double distance(const elec& e) const {
        const auto p = of(e);
        std::array<double, 3> d{};
        // On each axis the gap to the nearer face, 0 between the faces. With a box from 0 to 100
        // in x, an electrode at 2500 has a gap of 2400 and one at 50 has none.
        for (int k = 0; k < 3; ++k) d[k] = std::max({lo[k] - p[k], 0.0, p[k] - hi[k]});
        return std::hypot(d[0], d[1], d[2]);
    }
};

// An infinite or NaN coordinate would spoil the box for the other electrodes, so such positions
// are kept out before they are added.
bool finitePosition(const elec& e) { return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.depth); }

/// Remote electrodes (flag 1) become absent in every source and record; a source left with B only
/// takes it as A, the sign of signed data turned with the current. Returns the places made absent.
int detachRemoteElectrodes(SurveyState& survey) {
    int count = 0;
    auto detach = [&](std::int32_t& i) {
        if (!isRemote(survey, i)) return;
        i = -1;
        ++count;
    };
    for (source& src : survey.Sources) {
        detach(src.a);
        detach(src.b);
        // A pole source keeps its electrode as A, as every loaded survey does; with the current
        // reversed, a signed resistance changes its sign.
        const bool reversed = src.a == -1 && src.b != -1;
        if (reversed) std::swap(src.a, src.b);
        for (datrec& d : src.data) {
            // The sign turns only where the survey allows signed data; a masked resistance is
            // skipped so that its NoValue mark is not negated into an ordinary number.
            if (reversed && survey.SignedDataAllowed && !isNoValue(d.obsRes)) d.obsRes = -d.obsRes;
            detach(d.m);
            detach(d.n);
        }
    }
    return count;
}

} // namespace

// Electrodes that serve as current electrodes only start out as far, and the loop takes the flag
// away from those too close to the rest. The electrodes that also or only measure potential are
// the fixed yardstick and can never be chosen themselves.
std::vector<std::size_t> FarElectrodes(const SurveyState& survey) {
    const std::size_t count = survey.Electrodes.size();
    const auto [current, potential] = ElectrodesInUse(survey);
    ElectrodeBox others;
    std::vector<char> far(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const elec& e = survey.Electrodes[i];
        if (e.remote == RemoteInfinite || !(current[i] || potential[i]) || !finitePosition(e)) continue;
        if (current[i] && !potential[i])
            far[i] = 1;
        else
            others.add(e);
    }
    // Without a usable potential electrode there is nothing to measure a distance from, so none is
    // called far.
    if (others.empty) return {};
    // A candidate that is not far widens the spread the others are judged by, so the choice is
    // repeated until it holds.
    for (bool changed = true; changed;) {
        // Flags are only cleared, never set again, so the loop ends. Take potential electrodes at
        // x from 0 to 100 and current electrodes at 150 and 2500, none flagged remote. First the
        // spread is 100: 2500 stays (2400 > 2000) and 150 is turned down. Then the spread is 150
        // and 2500 fails too (2350 < 3000). The third round changes nothing and none is far.
        changed = false;
        ElectrodeBox box = others;
        for (std::size_t i = 0; i < count; ++i)
            if (!far[i] && current[i] && !potential[i] && finitePosition(survey.Electrodes[i]))
                box.add(survey.Electrodes[i]);
        const double spread = box.diagonal();
        // Written as a negated test so that a spread of 0, with all the others in one spot, clears
        // the flag: any distance would exceed 20 times nothing.
        for (std::size_t i = 0; i < count; ++i)
            if (far[i] && !(spread > 0.0 && box.distance(survey.Electrodes[i]) > FarElectrodeFactor * spread)) {
                far[i] = 0;
                changed = true;
            }
    }
    // A source whose current would all flow at infinity has no data left to model.
    auto isFar = [&](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < count && far[i]; };
    auto isNear = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < count && !far[i] && survey.Electrodes[i].remote != RemoteInfinite;
    };
    // One such source cancels the whole choice, not just its own electrodes. A source with a far A
    // and an absent B (-1) is already such a case, since the absent end does not count as near.
    for (const source& src : survey.Sources)
        if ((isFar(src.a) || isFar(src.b)) && !isNear(src.a) && !isNear(src.b)) return {};
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i)
        if (far[i]) out.push_back(i);
    return out;
}

std::string CoordinatesTooLargeForMesh(const SurveyState& survey) {
    // Twelve digits: a UTM coordinate keeps its millimetres, and no exponent hides the size.
    auto metres = [](double v) { return FloatToTextGeneral(v, 12); };
    // Messages number electrodes from 1, the list from 0.
    auto named = [&](std::size_t i) {
        const elec& e = survey.Electrodes[i];
        return std::to_string(i + 1) + " (x " + metres(e.x) + ", y " + metres(e.y) + ", depth " + metres(e.depth) + ")";
    };
    // Per axis the electrodes at its two ends; the axis of the widest extent names the pair.
    std::array<std::size_t, 3> lo{}, hi{};
    ElectrodeBox box;
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        const elec& e = survey.Electrodes[i];
        if (e.remote == RemoteInfinite || !finitePosition(e)) continue;
        const auto p = ElectrodeBox::of(e);
        for (int k = 0; k < 3; ++k) {
            // For the first electrode `box.empty` decides before the comparison is reached; until
            // then lo and hi hold index 0, which may be a remote electrode. Strict comparisons
            // keep the first of several electrodes at the same end.
            if (box.empty || p[k] < ElectrodeBox::of(survey.Electrodes[lo[k]])[k]) lo[k] = i;
            if (box.empty || p[k] > ElectrodeBox::of(survey.Electrodes[hi[k]])[k]) hi[k] = i;
        }
        // Added only after all three axes are done, because the tests above need `empty` to be
        // still true for the first electrode.
        box.add(e);
    }
    // A diagonal that overflows to infinity is not within the limit, so it goes on to the message.
    if (box.empty || box.diagonal() <= MaxElectrodeSpread) return {};
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (box.hi[k] - box.lo[k] > box.hi[widest] - box.lo[widest]) widest = k;
    // Coordinates near the top of the range lie too far apart for a number.
    const double apart = box.hi[widest] - box.lo[widest], spread = box.diagonal();
    // The limit appears here in words, so this text has to change together with MaxElectrodeSpread
    // (1e6 m).
    return "the coordinates are too large for the mesh: electrodes " + named(lo[widest]) + " and " + named(hi[widest]) +
           (std::isfinite(apart) ? " lie " + metres(apart) + " m apart" : " lie too far apart for a number") +
           (std::isfinite(spread) ? ", and the electrodes spread over " + metres(spread) + " m"
                                  : ", and the electrodes spread too far for a number") +
           ", more than the 1000 km a mesh spans";
}

std::string SendFarElectrodesToInfinity(SurveyState& survey) {
    const std::vector<std::size_t> far = FarElectrodes(survey);
    if (far.empty()) return {};
    // This box cannot stay empty: FarElectrodes names an electrode only after it has found another
    // one with a finite position, no remote flag and a potential electrode's role.
    ElectrodeBox others;
    std::vector<char> isFar(survey.Electrodes.size(), 0);
    for (std::size_t i : far) isFar[i] = 1;
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        const elec& e = survey.Electrodes[i];
        if (!isFar[i] && e.remote != RemoteInfinite && finitePosition(e)) others.add(e);
    }
    std::string names;
    double farthest = 0.0;
    for (std::size_t k = 0; k < far.size(); ++k) {
        const elec& e = survey.Electrodes[far[k]];
        if (k > 0) names += ", ";
        names += std::to_string(far[k] + 1) + " (x " + FloatToTextGeneral(e.x, 6) + ", y " + FloatToTextGeneral(e.y, 6) + ")";
        farthest = std::max(farthest, others.distance(e));
        survey.Electrodes[far[k]].remote = RemoteInfinite;
    }
    // Runs after the loop because it recognises the electrodes by the flags set there. The count
    // is not needed, as the message speaks of electrodes and not of places.
    detachRemoteElectrodes(survey);
    const bool one = far.size() == 1;
    return std::string(one ? "Electrode " : "Electrodes ") + names + (one ? " lies " : " lie up to ") +
           FloatToTextGeneral(farthest, 4) + " m away from the other electrodes, more than " +
           FloatToTextGeneral(FarElectrodeFactor, 3) + " times their spread of " +
           FloatToTextGeneral(others.diagonal(), 4) + " m: " + (one ? "it is" : "they are") +
           " taken as remote, at infinity, and " + (one ? "its" : "their") + " data as pole data.";
}

int RemoteToInfinite(SurveyState& survey, SurveyUi& ui) {
    for (std::size_t i : FarElectrodes(survey)) survey.Electrodes[i].remote = RemoteInfinite;
    const int detached = detachRemoteElectrodes(survey);
    if (detached == 0) {
        ui.showMessage("No data use a remote electrode, and no current electrode lies more than " +
                       FloatToTextGeneral(FarElectrodeFactor, 3) +
                       " times the spread of the others away from them: nothing was sent to infinity.");
        return 0;
    }
    struct Before {
        double g, res, roa;
    };
    // Taken after detaching, so the stored resistances already carry the turned sign, and before
    // the factor computation, which can overwrite the values. The loop below walks sources and
    // records in the same order and pairs them by the counter k alone.
    std::vector<Before> before;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) before.push_back({d.g, d.obsRes, d.obsRoa});
    ComputeGeometricFactors(survey, false, ui);
    std::size_t k = 0;
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            const Before& b = before[k++];
            // The counter has already moved on when this or the next case continues, so a skipped
            // record does not shift the pairing of those after it.
            if (isNoValue(d.g) || d.g == 0.0) {
                // No factor for the layout left: nothing can be rescaled.
                d.g = b.g;
                d.obsRes = b.res;
                d.obsRoa = b.roa;
                continue;
            }
            if (isNoValue(b.res)) {
                // A masked record stays masked (the factor computation would fill R from the
                // apparent resistivity).
                d.obsRes = b.res;
                d.obsRoa = b.roa;
                continue;
            }
            // With G = 100, R = 2 and a new factor of 50, R becomes 2 * 100 / 50 = 4 and the
            // apparent resistivity stays 50 * 4 = 200. The absolute ratio preserves the sign of R.
            // Without an old factor, R stays as the factor computation left it.
            if (!isNoValue(b.g)) d.obsRes = b.res * std::fabs(b.g / d.g);
            d.obsRoa = std::fabs(d.g * d.obsRes);
        }
    return detached;
}

// Only the flags change. Places that detaching has already set to -1 in sources and records stay
// absent, because nothing here remembers which electrode stood there.
void MakeAllFinite(SurveyState& survey) {
    for (elec& e : survey.Electrodes) e.remote = RemoteOrdinary;
    // The engine placed the remote electrodes nowhere in its mesh.
    survey.EngineNeedsFullInput = 1;
}

std::vector<complex> RemoteElectrodePositions(const SurveyState& survey) {
    std::vector<complex> out;
    for (const elec& e : survey.Electrodes) {
        if (e.remote != RemoteInfinite) continue;
        const complex p{e.x, e.y};
        bool known = false;
        // Positions are the same only when both coordinates match exactly. MoveRemoteElectrodes
        // finds its electrodes by the same exact match, so these values must reach it unrounded.
        for (const complex& q : out) known = known || q == p;
        if (!known) out.push_back(p);
    }
    return out;
}

std::array<std::string, 2> RemotePositionTexts(complex position) {
    return {FloatToTextDigits(position.re, 1, 1), FloatToTextDigits(position.im, 1, 1)};
}

std::string ReadRemotePositions(const std::vector<complex>& listed, const std::vector<std::array<std::string, 2>>& shown,
                                const std::vector<std::array<std::string, 2>>& edited, std::vector<complex>& moved) {
    if (shown.size() != listed.size() || edited.size() != listed.size())
        return "The table of remote electrodes does not match the survey any more";
    // Rows are collected here first, so a cell that cannot be read leaves `moved` as the caller
    // passed it.
    std::vector<complex> out(listed.size());
    for (std::size_t r = 0; r < listed.size(); ++r) {
        double* targets[2] = {&out[r].re, &out[r].im};
        const double original[2] = {listed[r].re, listed[r].im};
        for (int c = 0; c < 2; ++c) {
            // Reading the rounded text back would shift a position nobody edited, and X and Y are
            // judged separately: changing X alone leaves Y exact.
            if (edited[r][c] == shown[r][c]) {
                *targets[c] = original[c];
                continue;
            }
            const double v = TextToFloatChecked(edited[r][c], false, 0.0, 0.0);
            if (isNoValue(v) || !std::isfinite(v))
                return "Row " + std::to_string(r + 1) + ": " + (c == 0 ? "X" : "Y") + " \"" + edited[r][c] +
                       "\" is not a number";
            *targets[c] = v;
        }
    }
    moved = std::move(out);
    return {};
}

int MoveRemoteElectrodes(SurveyState& survey, const std::vector<complex>& listed, const std::vector<complex>& moved) {
    int count = 0;
    for (elec& e : survey.Electrodes) {
        if (e.remote != RemoteInfinite) continue;
        for (std::size_t r = 0; r < listed.size() && r < moved.size(); ++r) {
            if (e.x != listed[r].re || e.y != listed[r].im) continue;
            // Counted before the assignment, which would erase the difference. A row left as it
            // was moves nothing and adds nothing.
            if (e.x != moved[r].re || e.y != moved[r].im) ++count;
            e.x = moved[r].re;
            e.y = moved[r].im;
            // Each electrode moves at most once. When two rows swap 0 and 500 in x, an electrode
            // going from 0 to 500 would otherwise match the second row and be sent back to 0.
            break;
        }
    }
    // The engine holds the moved electrodes at their old mesh nodes.
    if (count > 0) survey.EngineNeedsFullInput = 1;
    return count;
}

MaskedRemoval RemoveMaskedRecords(SurveyState& survey, MeshState& mesh, std::int32_t activeLine) {
    MaskedRemoval out;
    std::vector<source>& sources = survey.Sources;
    // Both walks run backwards, so an erase shifts only elements already visited. A source that
    // had no records to begin with is deleted and counted as well.
    for (std::size_t s = sources.size(); s-- > 0;) {
        std::vector<datrec>& data = sources[s].data;
        for (std::size_t r = data.size(); r-- > 0;)
            if (isNoValue(data[r].obsRes)) {
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(r));
                ++out.records;
            }
        if (data.empty()) {
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(s));
            ++out.sources;
        }
    }

    const std::size_t count = survey.Electrodes.size();
    std::vector<char> used(count, 0);
    auto mark = [&](std::int32_t i) {
        if (i >= 0 && static_cast<std::size_t>(i) < count) used[i] = 1;
    };
    for (const source& src : sources) {
        mark(src.a);
        mark(src.b);
        for (const datrec& d : src.data) {
            mark(d.m);
            mark(d.n);
        }
    }
    // Old index to new index, -1 for a removed electrode. Of five electrodes with 1 and 3 unused,
    // the map is 0, -1, 1, -1, 2.
    arofintM map(count, -1);
    aelc kept;
    for (std::size_t i = 0; i < count; ++i)
        if (used[i]) {
            map[i] = static_cast<std::int32_t>(kept.size());
            kept.push_back(std::move(survey.Electrodes[i]));
        }
    out.electrodes = static_cast<int>(count - kept.size());
    survey.Electrodes = std::move(kept);
    auto renumber = [&map](std::int32_t& i) {
        // An absent electrode stays -1, and an index past the old list is left as it is. Sources
        // and records use only marked electrodes, so for them the map never yields -1 from a valid
        // index.
        if (i >= 0 && static_cast<std::size_t>(i) < map.size()) i = map[i];
    };
    for (source& src : sources) {
        renumber(src.a);
        renumber(src.b);
        for (datrec& d : src.data) {
            renumber(d.m);
            renumber(d.n);
        }
    }
    for (tlines3d& line : survey.SurveyLines3D) renumberLine(line, map);
    for (tlines3d& line : survey.SpareSurveyLines) renumberLine(line, map);
    // A mesh electrode whose survey electrode was removed keeps its entry and gets -1, unlike a
    // survey line, which loses the point.
    for (datump& m : mesh.MeshElectrodes) renumber(m.electrodeIndex);

    // Both calls come last, when the electrode list and the indices into it agree again.
    processfielddata_profiles(survey);
    setcprpos(survey, activeLine);
    survey.EngineNeedsFullInput = 1;
    return out;
}

// The calculated values are taken without a test for NoValue. The saved copies are overwritten in
// the same step, so the former measured values are not kept here.
void CopyCalcToMeasured(SurveyState& survey) {
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            d.obsRes = d.savedRes = d.calcRes;
            d.obsRoa = d.savedRoa = d.calcRoa;
            d.obsIp = d.savedIp = d.calcIp;
        }
}

} // namespace qv
