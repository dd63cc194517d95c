#pragma once

// The verdict at the end of an inversion: whether its result can be read as a fit of the data.
// A run that ends far above the data's own error, one whose last iteration fits worse than an
// earlier one, and a model pressed against its limits all look like results in the views; the
// verdict says which of these happened, in words a geophysicist acts on.

#include "core/survey_state.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

/// A last relative misfit above max(`FitErrorFactor` x the data's declared error, the floor) did not fit.
inline constexpr double FitErrorFactor = 2.0;
/// Floors of that limit, per cent: resistivity, chargeability (chargeabilities are relatively noisier).
inline constexpr double FitFloorResistivity = 10.0;
inline constexpr double FitFloorChargeability = 20.0;
/// A run whose last iteration still lowered the misfit by more than this share of the one before
/// was stopped by its iteration count, not by the data: its misfit is not judged against the fit
/// limit (the misfit plot shows it falling; more iterations go on).
inline constexpr double StillFallingShare = 0.10;
/// The last misfit is worse than the best when it exceeds the best by more than this share of it.
inline constexpr double WorseThanBestShare = 0.10;
/// A model with at least this share of its cells at a limit is pinned.
inline constexpr double PinnedCellShare = 0.10;

/// The worst `FewReadingsShare` of the readings (at least one) decide the misfit when they carry
/// `FewReadingsCarry` or more of its sum of squares: the figure then says little of the rest.
inline constexpr double FewReadingsShare = 0.01;
inline constexpr double FewReadingsCarry = 0.5;
/// How many of those readings the verdict lists.
inline constexpr std::size_t WorstReadingsListed = 5;
/// A misfit that rose in this many iterations one after the other at the end of the run is named.
inline constexpr std::size_t RisingIterations = 2;

/// One reading's part in the last misfit.
struct ReadingMisfit {
    std::string name;              ///< how the user finds the reading ("A1 B2 M5 N6")
    double observed = NoValue;     ///< the reading as the views show it
    double calculated = NoValue;
    double misfit = NoValue;       ///< its term of the RMS, in the RMS's unit
};

/// The cells of a model at its limits. A cell is at a limit within 0.1 % of it.
struct LimitCount {
    std::size_t cells = 0;   ///< cells with a value
    std::size_t atMin = 0;
    std::size_t atMax = 0;
};

/// Counts the cells of `model` at `minimum` and at `maximum`; with `countMinimum` false the lower
/// limit is not counted (a chargeability of 0 is where most ground is, not a bound the data pushed).
LimitCount CellsAtLimits(const arararofdoubleM& model, double minimum, double maximum, bool countMinimum);

/// The RMS of the resistivity errors the readings' weights declare, in per cent of the reading,
/// over the used readings whose weight is below 1 (logarithmic weights: w = 0.1 / (0.1 + x), x the
/// full width of the error in decades). NoValue when no reading declares one.
double DeclaredResistivityError(const SurveyState& survey);

/// What the verdict is taken from.
struct InversionEndFacts {
    std::vector<double> rms;          ///< misfit per iteration as the views show it
    std::vector<int> iterations;      ///< the engine's number of each entry of `rms`
    std::string unit = "%";           ///< unit of `rms`
    int param = 0;                    ///< 0 resistivity, 1 chargeability
    double relativeMisfit = NoValue;  ///< last RMS relative misfit in per cent; NoValue: not judged
    double declaredError = NoValue;   ///< `DeclaredResistivityError`, NoValue none
    LimitCount limits;
    double minimum = 0.0, maximum = 0.0; ///< the limits as the user reads them
    std::string paramUnit;               ///< unit of the limits ("ohm m", "%", "mV/V")
    /// The terms of the last RMS (of `relativeMisfit` when it is judged, else of the last `rms`).
    std::vector<ReadingMisfit> readings;
    std::string valueUnit;               ///< unit of the readings' values ("ohm", "%", "mV/V")
    bool signsKept = false;              ///< the readings' signs were kept (signed data)
};

struct InversionEndVerdict {
    std::string text;       ///< empty: the run reads as a result
    int bestIteration = 0;  ///< the engine's number of a better earlier iteration, 0 none
    double bestRms = NoValue;
};

/// Judges the end of an inversion: a last misfit of 1000 % or more (values or units are off), a
/// relative misfit above the fit limit once it no longer falls, a last misfit above the first iteration's or more than
/// `WorseThanBestShare` above the best one's (a rise the one-decimal figures do not show is wobble,
/// not a rise), a misfit that rose over the last `RisingIterations` iterations, and `PinnedCellShare`
/// of the cells or more at a limit. A misfit that does not fit names the few readings that decide it,
/// if they do, and the kept signs; the IP unit is named as a cause only of a chargeability misfit.
/// Each finding is one paragraph.
InversionEndVerdict JudgeInversionEnd(const InversionEndFacts& facts);

} // namespace qv
