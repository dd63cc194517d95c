#pragma once

// The 3D sequence generator: every measurement of one array that the electrodes of a cable allow
// and the filters accept, with redundant, duplicate and (optionally) unstable measurements removed,
// reciprocals optionally added, and each measurement's geometric factor, plotting position and
// pseudo-depth. All distances are horizontal (plan x, y); electrodes marked "skp" are never used.
// Pure functions of their arguments: the generator runs on a worker thread on a copy of the cable
// and reports progress and asks for cancellation through GeneratorProgress. No Qt.

#include "survey/sequencer_design.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace qv {

/// What the "Sequence" page sets for one generation.
struct GeneratorSettings {
    SequencerArray array = SequencerArray::PolePole;
    int subArray = -1;          ///< Wenner: 0 "Alpha", 1 "Betta", 2 "Gamma"
    int geometry = -1;          ///< index in SequencerGeometryItems(array); -1 none
    double maxK = 1000.0;       ///< largest accepted |K| (m)
    double minDip = 0.0;        ///< shortest accepted potential dipole (m)
    double maxDip = 200.0;      ///< longest accepted potential dipole (m)
    bool unstableCheck = false; ///< drop measurements whose geometric factor is unstable
    bool addReciprocity = false;
};

/// Reads the texts of MaxK, MinDIP and MaxDIP (decimal comma allowed) into `settings`. A text
/// that is not a number is refused: false, with the message in `error`, and `settings` unchanged.
bool ReadGeneratorFilters(const std::string& maxK, const std::string& minDip, const std::string& maxDip,
                          GeneratorSettings& settings, std::string& error);

/// Progress and cancellation between the generator and whoever waits for it. Called from the
/// generator's thread.
class GeneratorProgress {
public:
    virtual ~GeneratorProgress() = default;
    /// The part done, 0..100, rising.
    virtual void progress(int percent) = 0;
    /// True once the user asked to stop.
    virtual bool cancelled() const = 0;
};

enum class GenerationOutcome {
    Added,     ///< `sequence` holds at least one measurement
    Empty,     ///< the filters left nothing ("No records has been added")
    Cancelled, ///< stopped on request; nothing to keep
};

struct GenerationResult {
    GenerationOutcome outcome = GenerationOutcome::Empty;
    sequence seq;
};

/// The uniform integer source of the unstable check: draws 0..99999.
using UnstableRandom = std::mt19937;

/// Horizontal distance between electrodes i and j of `c`; 1e30 when either is -1 (absent).
double ElectrodeDistance(const cable& c, int i, int j);
/// Distance from A (or the centre of AB) to the centre of MN (or M when N is absent).
double PairCentreDistance(const cable& c, const measrec& m);
/// K = 2 pi / (1/AM - 1/AN - 1/BM + 1/BN), the terms of an absent B or N left out (m); signed,
/// infinite when the sum is 0.
double GeometricFactor3D(const cable& c, int a, int b, int m, int n);
/// Bearings aligned within 5 deg (modulo 180 deg): always for pole-pole; pole-dipole A->M with
/// A->N and with M->N; four electrodes A->M with A->N, A->M with A->B, A->N with A->B.
bool IsInline(const cable& c, const measrec& m);
/// True without B; else the bearings A->B and M->N aligned within 5 deg.
bool IsParallel(const cable& c, const measrec& m);
/// The bearings p1->q1 and p2->q2 aligned within 1 deg.
bool IsStrictlyParallel(const cable& c, int p1, int q1, int p2, int q2);
/// The geometric factor under 101 random moves of every finite electrode distance by up to 5 %
/// of the smallest distance: unstable unless the spread is at most 25 % of the mean and the
/// factors keep their sign (the smaller of the positive and negative sums at most 1 % of the
/// larger). Draws from `random`.
bool IsUnstable(const cable& c, const measrec& m, UnstableRandom& random);
/// The depth of the largest sensitivity S(z) = f(AM) - f(AN) - f(BM) + f(BN), f(r) = z/(r^2 + z^2)^1.5:
/// among 50 depths spaced evenly in ln z from dmin/4 to dmax/1.2 (to dmax when dmin = dmax; d the
/// pairwise distances of the present electrodes), the first inner one where S^2 is not smaller
/// than at both neighbours; NoValue when there is none or two electrodes coincide.
double MeasurementPseudoDepth(const cable& c, const measrec& m);

/// The positions of `list` in a stable ascending order by each measurement's smallest present
/// electrode. (Keyed on the whole measurement, so that a measurement and its reciprocal, whose
/// current and potential pairs are exchanged, fall under the same key.)
std::vector<std::size_t> OrderByCurrentElectrode(const arofmeas& list);
/// Marks (`work`) every unmarked measurement that repeats an earlier unmarked one: the same
/// current pair and the same potential pair (as unordered sets), or the pairs exchanged. Up to
/// `exhaustiveLimit` measurements every pair is compared; above, only measurements under the same
/// key of OrderByCurrentElectrode, which finds the same duplicates.
void MarkDuplicates(arofmeas& list, std::size_t exhaustiveLimit = 1001);

/// The sequence's name: "pole-pole", "pole-dipole", "dipole-dipole", "bipole-bipole", "wenner-a",
/// "wenner-b", "wenner-g" or "gradient", with "+r" when reciprocals are added (not for pole-dipole
/// and gradient).
std::string SequenceName(const GeneratorSettings& settings);

/// `Tfrmsrv3d.GenerateSequence`: a new sequence of cable `c` with `settings`. `random` feeds the
/// unstable check; `progress` may be null.
GenerationResult GenerateSequence(const cable& c, const GeneratorSettings& settings, UnstableRandom& random,
                                  GeneratorProgress* progress = nullptr);

} // namespace qv
