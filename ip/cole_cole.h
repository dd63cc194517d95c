#pragma once

// Cole-Cole deconvolution of channel models: after a channel-by-channel IP inversion every cell
// has one chargeability per channel (time window or frequency); a Cole-Cole relaxation model
// (chargeability m, relaxation time tau, exponent c) is fitted to each cell's curve and the three
// parameters become three further cell models. Time-domain channels are compared with the
// model's decay (the inverse Laplace transform of its spectrum on a Talbot contour),
// frequency-domain channels with -Im/Re of its spectrum. No Qt; the computation runs on worker
// threads and reports through DeconvolutionProgress.

#include "common/arrays.h"
#include "core/arrays.h"
#include "core/model_state.h"
#include "core/numerics.h"
#include "core/survey_state.h"

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace qv {

/// The chargeability limits of the program setup, in per cent.
struct ColeColeLimits {
    double minChargeability = 0.0;
    double maxChargeability = 20.0;
};

/// Why the limits give no range to fit in (the minimum is not below the maximum), else an empty
/// text.
std::string CheckColeColeLimits(const ColeColeLimits& limits);

/// Axis of the channels taken for a run and the spectrum the model is evaluated on.
struct ColeColeAxes {
    bool timeDomain = true;
    arofdoubleM ChannelAxis;     ///< time (s) or frequency (Hz) of every taken channel, in table order
    arofboolM excluded;          ///< the taken channel is unchecked in the "Channels" window
    arofdoubleM lnTimes;         ///< time domain: ln of every ChannelAxis entry
    arofdoubleM widths;          ///< time domain: window width (s) of every taken channel, 0 = centre only
    /// Time domain: a channel's model value is the weighted sum of the decay at its nodes (ln t),
    /// nodes firstNode[r] to firstNode[r + 1] - 1: one node of weight 1 at the centre, or a
    /// quadrature of the window's mean.
    arofdoubleM nodeLnTimes;
    arofdoubleM nodeWeights;
    arofintM firstNode;
    arofdoubleM SpectralOmegas;  ///< frequency domain: angular frequencies of the spectrum
    arofdoubleM lnOmegas;        ///< their logarithms
    arofintM omegaOfChannel;     ///< frequency domain: index into SpectralOmegas of each taken channel
};

/// rho0 (1 - m (1 - 1/(1 + (i omega tau)^c))).
std::complex<double> ColeColeResponse(double omega, double rho0, double m, double tau, double c);
/// d rho / d(m, tau, c) as complex numbers.
std::array<std::complex<double>, 3> ColeColeDerivativesComplex(double omega, double rho0, double m, double tau,
                                                                double c);
/// Derivatives of the fitted quantity: Im d rho (time domain) or of Q = -Im rho / Re rho.
std::array<double, 3> ColeColeDerivatives(double omega, double rho0, double m, double tau, double c,
                                          bool timeDomain);

/// 1 / ((|x|/a + 1) a 2.3026): the slope of SymLog(x, a).
double SymLogSlope(double x, double a);
/// Mean of each cell and its six face neighbours, indices clamped into the array. A neighbour that
/// holds the no-value marker is left out as one past the border is (the cell stands in for it),
/// and a marked cell stays marked.
arararofdoubleM SmoothModel3D(const arararofdoubleM& a);

/// Fills ChannelAxis, widths, excluded and the domain from the taken channels (the first one's kind
/// decides: below 4 time, else frequency). Returns "Times are not assigned!" or "Frequencies are
/// not assigned!" when some value is not positive, else an empty text.
std::string CheckChannelAxis(const std::vector<const timelapsrec*>& taken, ColeColeAxes& axes);
/// Time domain: the logarithms of the channel times and the nodes of every window (a window of
/// width 0 is taken at its centre). Frequency domain: the distinct 2 pi f within
/// 1e-5 and the index of each channel's omega.
void PrepareSpectralAxis(ColeColeAxes& axes);

/// The forward values of (m, tau, c) at the taken channels (rho0 = 1).
arofdoubleM ColeColeForward(const ColeColeAxes& axes, double m, double tau, double c);

/// The fitted quantity at one angular frequency and its derivatives by (m, tau, c).
struct ColeColePoint {
    double value;
    std::array<double, 3> deriv;
};

/// A starting point of the fit and the misfit it has come to.
struct FitStart {
    double m, tau, c, phi;
};

/// Work arrays of FitColeCole for a caller that fits many curves (one set per thread): once they
/// have grown to the longest curve a fit takes no memory.
struct ColeColeWork {
    arofdoubleM w0, w, ld, f, trial, r, a, g, delta;
    std::array<arofdoubleM, 3> jac;
    ararofdoubleM H;
    std::vector<ColeColePoint> spectrum;
    SvdWorkspace svd;
    static constexpr std::size_t maxStarts = 16; ///< the given point and 5 x 3 spread ones
    std::array<FitStart, maxStarts> starts{};
};

/// Fits m (fraction), c and tau in place to the data d (fractions, one per taken channel, 0 or
/// NoValue = missing), starting from their values and, in the time domain, also from 15 spread
/// decays (tau from a tenth of the first window time to ten times the last, c 0.3, 0.5 and 0.8, m
/// matching the first datum); every start takes a few steps, the two lowest go on, and the lower
/// misfit wins. Damped Gauss-Newton steps in (SymLog m, ln tau, ln c) on the symmetric-logarithm
/// misfit: a step is kept only when it lowers the misfit; the damping falls after a kept step and
/// rises after a refused one; a parameter at a bound is held only while the gradient pushes it
/// outward. A fit ends when a kept step no longer lowers the misfit noticeably or no step can.
/// False, with nothing changed, when the limits are inverted, when no datum can be fitted (all
/// zero, missing or unchecked), or when the best decay fits the data no better than no decay at
/// all (m = 0): the curve then shows no positive decay (all negative, signs alternating), and at
/// m = 0 tau and c would not even be determined.
bool FitColeCole(const ColeColeAxes& axes, const ColeColeLimits& limits, const arofdoubleM& d, double rho0,
                 double& m, double& c, double& tau);
/// FitColeCole with the caller's work arrays; the same numbers.
bool FitColeCole(const ColeColeAxes& axes, const ColeColeLimits& limits, const arofdoubleM& d, double rho0,
                 double& m, double& c, double& tau, ColeColeWork& work);

/// Told of the progress from the worker threads; asked whether to stop.
class DeconvolutionProgress {
public:
    virtual ~DeconvolutionProgress() = default;
    /// Percent of all cells of all passes done; called from worker threads whenever the whole
    /// percent changes.
    virtual void progress(int percent) = 0;
    virtual bool cancelled() const = 0;
};

/// What a run needs, copied from the survey so that the computation touches no shared state.
struct DeconvolutionJob {
    enum class Status { ready, nothingToDo, axisNotAssigned, cancelled, invertedLimits };
    Status status = Status::nothingToDo;
    std::string message;                  ///< why the run cannot be made, or the axis warning
    ColeColeAxes axes;
    std::vector<arararofdoubleM> models;  ///< chargeability in % per taken channel
};

/// Takes every channel of kind > 1 with a known value (the no-value marker leaves a channel out);
/// a run needs two of them, all with models of one rectangular shape whose first two dimensions
/// match the IP model; a value <= 0 stops it with its message. When the run cannot be made the
/// status is nothingToDo and the message says why: too few such channels, or the channels (by
/// their number and name in the "Channels" window) that have no model yet or one of another shape.
/// Ready jobs have their axes prepared.
DeconvolutionJob PrepareDeconvolution(const SurveyState& survey, const ModelState& model);

/// How the cells of a run ended, counted over the final models.
struct DeconvolutionTally {
    std::size_t cells = 0;
    std::size_t noValue = 0;  ///< cells that could not be fitted: the marker in all three models
    std::size_t onBound = 0;  ///< fitted cells with at least one parameter on a bound
    /// Fitted cells per bound: m at the lower and upper chargeability limit, tau at 0.001 and
    /// 10 s, c at 0.01 and 0.99 (a cell on two bounds counts under both).
    std::size_t mLow = 0, mHigh = 0, tauLow = 0, tauHigh = 0, cLow = 0, cHigh = 0;
    friend bool operator==(const DeconvolutionTally&, const DeconvolutionTally&) = default;
};

/// The end text of a run: "Deconvolution complete", followed by the count of cells without value
/// and of fits on a bound (with the bounds) when there are any.
std::string DeconvolutionSummary(const DeconvolutionTally& tally, const ColeColeLimits& limits);

/// Three passes over all cells (in parallel over `threads` workers, 0 = all processors; the
/// result does not depend on the count), each fitting every cell's curve from the cell's current
/// values, the parameter fields smoothed between passes. A channel value that is the no-value
/// marker is a missing datum of its cell. A cell that FitColeCole cannot fit gets the marker in
/// all three models; the smoothing leaves it out. The three models (m in %, tau in s, c) and, when
/// `tally` is given, their counts; nothing when cancelled or when the limits are inverted.
std::optional<std::array<arararofdoubleM, 3>> DeconvolveChannelModels(const DeconvolutionJob& job,
                                                                      const ColeColeLimits& limits, int threads,
                                                                      DeconvolutionProgress* progress,
                                                                      DeconvolutionTally* tally = nullptr);

/// Prepare, deconvolve and store the result in ExtraModels (left alone when nothing was done or
/// the run was cancelled). ready when the models were stored (their counts in `tally` when given);
/// why the run cannot be made, the axis warning or the text of CheckColeColeLimits (status
/// invertedLimits, checked first) goes to message.
DeconvolutionJob::Status RunDeconvolution(SurveyState& survey, const ModelState& model, const ColeColeLimits& limits,
                                          int threads, DeconvolutionProgress* progress, std::string* message,
                                          DeconvolutionTally* tally = nullptr);

} // namespace qv
