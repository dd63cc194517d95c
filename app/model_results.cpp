/*
 * Judges calculated values by digests of the state they were made on. MarksNow turns mesh,
 * electrodes and models into one mark per kind of result, and DropStaleResults compares these with
 * the marks held and clears the values whose mark differs. Around work that may rewrite values,
 * CalculatedDigests is taken before and after, and MarkRewritten gives the changed slots the
 * current marks. Slots are numbered alike throughout: 0 and 1 for the loaded values of each
 * parameter, 2 + k for time-lapse step k. ChangeReachesStep and DropCalculatedValues need no marks
 * and work from a description of what was replaced.
 */
#include "app/model_results.h"

#include "common/no_value.h"
#include "core/model_state.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace qv {

namespace {

/// The parameter whose values the steps hold (the same rule as the channel selector's).
int stepFamily(const SurveyState& survey) {
    // The first channel decides for the whole survey; without channels the answer is resistivity.
    return !survey.Channels.empty() && survey.Channels[0].kind > ChannelResistance ? ParamIp : ParamResistivity;
}

/// A 64-bit digest of a sequence of words; any change of a word, or of their count, changes it but
/// by a chance of one in 2^64.
class MarkDigest {
public:
    // Each word is mixed into the running state, so order counts as well as value. Callers cast
    // integers and flags themselves, because a plain int converts equally well to the double
    // overload and the call would be ambiguous.
    void add(std::uint64_t w) {
        h_ = std::rotl(h_ ^ (w * 0x9E3779B97F4A7C15ull), 31) * 0xBF58476D1CE4E5B9ull;
    }
    // The bits are digested, not the number, so 0.0 and -0.0 give different digests.
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void addCount(std::size_t n) { add(static_cast<std::uint64_t>(n)); }
    void addCells(const arararofdoubleM& m) {
        // Sizes go in ahead of contents. Without them, columns of 2 and 3 cells would digest like
        // columns of 3 and 2 holding the same five values.
        addCount(m.size());
        for (const auto& plane : m) {
            addCount(plane.size());
            for (const auto& column : plane) {
                addCount(column.size());
                for (double v : column) add(v);
            }
        }
    }
    ResultMark value() const { return h_ ^ (h_ >> 29); }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

// The order of the parts counts, so marks that are to be compared must list them in the same
// order.
ResultMark combined(std::initializer_list<ResultMark> parts) {
    MarkDigest d;
    for (ResultMark m : parts) d.add(static_cast<std::uint64_t>(m));
    return d.value();
}

/// Where the calculated values are made: the engine's padded mesh and the electrodes in it.
ResultMark geometryMark(const SurveyState& survey, const MeshState& mesh) {
    MarkDigest d;
    d.addCount(mesh.ExtendedMeshNodes.size());
    for (const auto& plane : mesh.ExtendedMeshNodes) {
        d.addCount(plane.size());
        for (const auto& column : plane) {
            d.addCount(column.size());
            for (const float3d& n : column) {
                d.add(n.x);
                d.add(n.y);
                d.add(n.z);
            }
        }
    }
    d.addCount(survey.Electrodes.size());
    for (const elec& e : survey.Electrodes) {
        d.add(e.x);
        d.add(e.y);
        d.add(e.z);
        d.add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.remote)));
    }
    return d.value();
}

bool ipKind(std::int32_t kind) { return kind > ChannelResistance; }

/// The readings of a survey seen the same from every loaded step: a step keeps its readings in the
/// loaded fields while it is loaded and in its channel slots otherwise, so each step's are taken
/// from where they are now, in the form its channel stores.
ResultMark readingsMark(const SurveyState& survey, int active) {
    const std::size_t steps = survey.Channels.size();
    const bool ipFamily = stepFamily(survey) == ParamIp;
    // Without steps both parameters are read straight from the loaded fields. With IP steps only
    // the resistivity fields are, as they belong to no step, and the IP fields come in below as
    // the loaded step's. With resistivity steps it is the other way round.
    const bool resistivityLoaded = steps == 0 || ipFamily;
    const bool ipLoaded = steps == 0 || !ipFamily;
    MarkDigest d;
    for (const source& src : survey.Sources) {
        d.addCount(src.data.size());
        for (const datrec& r : src.data) {
            d.add(static_cast<std::uint64_t>(r.use));
            if (resistivityLoaded) {
                d.add(r.obsRoa);
                d.add(r.obsRes);
            }
            if (ipLoaded) {
                d.add(r.obsIp);
                d.add(static_cast<std::uint64_t>(r.useIp));
            }
            for (std::size_t k = 0; k < steps; ++k) {
                const std::int32_t kind = survey.Channels[k].kind;
                if (static_cast<int>(k) == active) {
                    if (ipKind(kind)) {
                        d.add(r.obsIp);
                        d.add(static_cast<std::uint64_t>(r.useIp));
                    } else {
                        // Only the form this channel stores goes in, the counterpart of the single
                        // value the branch below takes from chObs when another step is loaded.
                        d.add(kind == ChannelApparentResistivity ? r.obsRoa : r.obsRes);
                    }
                } else {
                    // A missing slot counts as NoValue and as not used, so filling it with just
                    // those values later changes no mark.
                    d.add(k < r.chObs.size() ? r.chObs[k] : NoValue);
                    if (ipKind(kind)) d.add(static_cast<std::uint64_t>(k < r.chUse.size() && r.chUse[k]));
                }
            }
        }
    }
    return d.value();
}

bool holdsValue(double v) { return !isNoValue(v); }

/// Whether slot `slot` holds a calculated value: 0 and 1 the loaded values of each parameter, 2 + k
/// step k's (the loaded ones of the steps' parameter for the loaded step `active`, -1 none).
bool slotHolds(const SurveyState& survey, int slot, int active, int family) {
    const int step = slot - 2;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            const bool loadedStep = step >= 0 && step == active;
            // With IP steps and step 2 loaded, slot 4 is step 2, so param becomes ParamIp and
            // calcIp is tested instead of chCalc[2].
            const int param = loadedStep ? family : slot;
            if (slot < 2 || loadedStep) {
                if (param == ParamResistivity && (holdsValue(d.calcRes) || holdsValue(d.calcRoa))) return true;
                if (param == ParamIp && holdsValue(d.calcIp)) return true;
            }
            // The loaded step's stored copy is passed over, since its current values are those in
            // the loaded fields.
            if (step >= 0 && step != active && static_cast<std::size_t>(step) < d.chCalc.size() &&
                holdsValue(d.chCalc[static_cast<std::size_t>(step)]))
                return true;
        }
    return false;
}

void dropSlot(SurveyState& survey, int slot, int active, int family) {
    const int step = slot - 2;
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            const bool loadedStep = step >= 0 && step == active;
            const int param = loadedStep ? family : slot;
            if (slot < 2 || loadedStep) {
                if (param == ParamResistivity) d.calcRes = d.calcRoa = NoValue;
                if (param == ParamIp) d.calcIp = NoValue;
            }
            // Unlike slotHolds, this takes in the loaded step's stored copy too; left behind, it
            // would still count in AnyCalculated.
            if (step >= 0 && static_cast<std::size_t>(step) < d.chCalc.size())
                d.chCalc[static_cast<std::size_t>(step)] = NoValue;
        }
}

} // namespace

CurrentMarks MarksNow(const ResultBasis& basis, bool withReadings) {
    const SurveyState& survey = basis.survey;
    const std::size_t steps = survey.Channels.size();
    const int family = stepFamily(survey);
    CurrentMarks now;
    const ResultMark geometry = geometryMark(survey, basis.mesh);
    std::array<ResultMark, 2> base{};
    // The two parameters serve as array indexes here and are compared with slot numbers elsewhere,
    // so they must stay 0 and 1.
    for (int p : {ParamResistivity, ParamIp}) {
        MarkDigest d;
        d.addCells(BaseModel(basis.model, basis.saved, p));
        base[static_cast<std::size_t>(p)] = d.value();
    }
    now.loaded[0] = combined({geometry, base[0]});
    now.loaded[1] = combined({geometry, base[0], base[1]});
    MarkDigest coleCole;
    coleCole.add(geometry);
    for (std::size_t k = 0; k < steps; ++k) {
        // The loaded step's model is the base model digested above, so its entry in steps equals
        // loaded[family]. The other steps are digested from the model in their channel.
        ResultMark own = base[static_cast<std::size_t>(family)];
        if (static_cast<int>(k) != basis.activeStep) {
            MarkDigest d;
            d.addCells(survey.Channels[k].model);
            own = d.value();
        }
        const std::array<ResultMark, 2> models =
            family == ParamIp ? std::array<ResultMark, 2>{base[0], own} : std::array<ResultMark, 2>{own, base[1]};
        now.steps.push_back(family == ParamIp ? combined({geometry, base[0], own}) : combined({geometry, own}));
        // A run's mark covers both models even where the step's values rest on one. Under
        // resistivity steps a new IP model therefore changes the runs but leaves the marks in
        // steps alone.
        now.runs.push_back(combined({geometry, models[0], models[1]}));
        if (ipKind(survey.Channels[k].kind)) coleCole.add(own);
    }
    if (steps == 0) now.runs.push_back(now.loaded[1]);
    now.coleCole = coleCole.value();
    if (withReadings) now.readings = readingsMark(survey, basis.activeStep);
    return now;
}

std::vector<ResultMark> CalculatedDigests(const SurveyState& survey, int activeStep) {
    const std::size_t steps = survey.Channels.size();
    const int active = steps == 0 ? -1 : activeStep;
    const bool ipFamily = stepFamily(survey) == ParamIp;
    std::vector<MarkDigest> digests(2 + steps);
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            digests[0].add(d.calcRes);
            digests[0].add(d.calcRoa);
            digests[1].add(d.calcIp);
            for (std::size_t k = 0; k < steps; ++k) {
                if (static_cast<int>(k) == active) {
                    if (ipFamily) {
                        digests[2 + k].add(d.calcIp);
                    } else {
                        digests[2 + k].add(d.calcRes);
                        digests[2 + k].add(d.calcRoa);
                    }
                } else {
                    // A missing stored value counts as NoValue, so merely lengthening chCalc with
                    // NoValue leaves the digest equal and MarkRewritten sees no new result.
                    digests[2 + k].add(k < d.chCalc.size() ? d.chCalc[k] : NoValue);
                }
            }
        }
    std::vector<ResultMark> out;
    out.reserve(digests.size());
    for (const MarkDigest& d : digests) out.push_back(d.value());
    return out;
}

void MarkRewritten(ResultMarks& marks, const CurrentMarks& now, const SurveyState& survey,
                   const std::vector<ResultMark>& before, const std::vector<ResultMark>& after) {
    // Marks of another survey say nothing about this one, so they are thrown away before any slot
    // is compared.
    if (marks.survey != survey.Serial) {
        marks = ResultMarks{};
        marks.survey = survey.Serial;
    }
    marks.steps.resize(now.steps.size());
    for (std::size_t slot = 0; slot < after.size(); ++slot) {
        // An equal digest leaves the slot its old mark; a slot past the end of before counts as
        // rewritten. Slot 3, for example, is step 1 and takes now.steps[1].
        if (slot < before.size() && before[slot] == after[slot]) continue;
        if (slot < 2)
            marks.loaded[slot] = now.loaded[slot];
        else if (slot - 2 < now.steps.size())
            marks.steps[slot - 2] = now.steps[slot - 2];
    }
}

// CalculatedDigests does not cover ExtraModels, so a new fit has to be reported through this call.
// The marks must already carry the survey's Serial, or the next MarkRewritten or DropStaleResults
// for that survey discards this one with the rest.
void MarkColeCole(ResultMarks& marks, const CurrentMarks& now) { marks.coleCole = now.coleCole; }

// A slot without values loses its mark, a value without a mark adopts the current one, an equal
// mark changes nothing, and a different one clears value and mark. Take IP steps whose values are
// all marked: a new resistivity model changes loaded[0] and every entry of steps, so slot 0 and
// each step's values are dropped.
bool DropStaleResults(SurveyState& survey, ResultMarks& marks, const CurrentMarks& now, int activeStep) {
    if (marks.survey != survey.Serial) {
        marks = ResultMarks{};
        marks.survey = survey.Serial;
    }
    const bool hasSteps = !survey.Channels.empty();
    const int family = stepFamily(survey);
    // This must come before the loop, which indexes marks.steps by the entries of now.steps and
    // holds references into it. Added entries start without a mark.
    marks.steps.resize(now.steps.size());
    bool dropped = false;
    // Slots 0 and 1 are the loaded values; with steps, those of the steps' parameter are the loaded
    // step's and go by its slot.
    const int slots = 2 + static_cast<int>(now.steps.size());
    for (int slot = 0; slot < slots; ++slot) {
        if (hasSteps && slot == family) continue;
        std::optional<ResultMark>& mark =
            slot < 2 ? marks.loaded[static_cast<std::size_t>(slot)] : marks.steps[static_cast<std::size_t>(slot - 2)];
        const ResultMark current =
            slot < 2 ? now.loaded[static_cast<std::size_t>(slot)] : now.steps[static_cast<std::size_t>(slot - 2)];
        // Emptiness is tested before the marks are compared: a mark left on an empty slot would
        // later be held against values made on another model.
        if (!slotHolds(survey, slot, hasSteps ? activeStep : -1, family)) {
            mark.reset();
            continue;
        }
        if (!mark) {
            mark = current;
        } else if (*mark != current) {
            dropSlot(survey, slot, hasSteps ? activeStep : -1, family);
            mark.reset();
            dropped = true;
        }
    }
    const bool coleCole = std::any_of(survey.ExtraModels.begin(), survey.ExtraModels.end(),
                                      [](const arararofdoubleM& m) { return !m.empty(); });
    if (!coleCole) {
        marks.coleCole.reset();
    } else if (!marks.coleCole) {
        marks.coleCole = now.coleCole;
    } else if (*marks.coleCole != now.coleCole) {
        // Each model is emptied in place, so ExtraModels keeps its number of entries.
        for (arararofdoubleM& m : survey.ExtraModels) m.clear();
        marks.coleCole.reset();
        dropped = true;
    }
    return dropped;
}

bool ChangeReachesStep(const SurveyState& survey, const ResultsChange& change, int step) {
    // True when the change covers all steps or names this one. For a replaced resistivity model
    // with change.step 2, all IP steps are reached but only step 2 of resistivity steps. For a
    // replaced IP model with change.step 2, only IP step 2 is reached and no resistivity step. A
    // param of -1 counts as resistivity replaced.
    const bool everyStep = change.step < 0 || step == change.step;
    if (change.readingsOnly) return everyStep;
    const int family = stepFamily(survey);
    const bool resistivityReplaced = change.param != ParamIp;
    if (family == ParamIp) return resistivityReplaced || everyStep;
    return resistivityReplaced && everyStep;
}

void DropCalculatedValues(SurveyState& survey, const ResultsChange& change) {
    if (change.readingsOnly) return;
    const bool resistivity = change.param != ParamIp;
    std::vector<char> steps(survey.Channels.size());
    bool anyStep = false;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Decided once per step here, then applied to each reading below.
        steps[k] = ChangeReachesStep(survey, change, static_cast<int>(k));
        anyStep = anyStep || steps[k];
    }
    if (anyStep && stepFamily(survey) == ParamIp)
        for (arararofdoubleM& m : survey.ExtraModels) m.clear();
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            if (resistivity) d.calcRes = d.calcRoa = NoValue;
            d.calcIp = NoValue;
            // Both bounds are needed, as the length of a reading's chCalc is not tied here to the
            // number of channels.
            for (std::size_t k = 0; k < d.chCalc.size() && k < steps.size(); ++k)
                if (steps[k]) d.chCalc[k] = NoValue;
        }
}

std::vector<double> ReadingsFitted(const SurveyState& survey) {
    std::vector<double> out;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            // Flags are written as 1.0 and 0.0 so that values and flags fit one list, which can be
            // compared as a whole. Readings follow the order of sources and their data, so
            // reordering them can change the list too.
            out.insert(out.end(), {d.obsRoa, d.obsRes, d.obsIp, d.use ? 1.0 : 0.0, d.useIp ? 1.0 : 0.0});
            out.insert(out.end(), d.chObs.begin(), d.chObs.end());
            for (bool used : d.chUse) out.push_back(used ? 1.0 : 0.0);
        }
    return out;
}

bool LoadedCalculated(const SurveyState& survey) {
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (!isNoValue(d.calcRes) || !isNoValue(d.calcRoa) || !isNoValue(d.calcIp)) return true;
    return false;
}

bool AnyCalculated(const SurveyState& survey) {
    // The loaded fields are looked at first; the loop then covers all stored values, the loaded
    // step's own copy included.
    if (LoadedCalculated(survey)) return true;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            for (double v : d.chCalc)
                if (!isNoValue(v)) return true;
    return false;
}

} // namespace qv
