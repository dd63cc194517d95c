#pragma once

// What one inversion run keeps besides the shared inversion state: the coupling and layered terms,
// the solver's scratch, the driver's locals that the model update and the line search read (model
// copies of the iteration start, iteration limit, progress steps, misfit) and the accepted state a
// stopped run hands back.

#include "common/no_value.h"
#include "engine/frame/engine_state.h"
#include "engine/inversion/inversion_state.h"
#include "engine/inversion/joint_coupling.h"
#include "engine/inversion/layered_term.h"
#include "engine/inversion/normal_equations.h"

#include <array>
#include <cstdint>

namespace qv::engine {

/// The coupling and layered terms as the misfit asks for them.
class InversionTerms final : public MisfitExtraTerms {
public:
    CouplingState Coupling;
    LayerTermState Layers;

    void couplingValues(const EngineState& s, const InversionState&, const arofsinglem& params,
                        arofsinglem& values) const override {
        ComputeCouplingGradients(s, Coupling, params.data(), values);
    }
    void layerValues(const EngineState&, const InversionState&, const arofsinglem& params,
                     arofsinglem& values) const override {
        ComputeLayerTerm(Layers, params.data(), values);
    }
};

/// The data computed for the model at the start of an iteration, per datum in row order.
struct AcceptedData {
    arofdoubleM Response, IpResponse, Chargeability;
    double Rms = NoValue;
};

/// One inversion run. Borrows the engine and inversion state (both outlive it) and registers its
/// terms with the misfit for its lifetime.
struct InversionRun {
    InversionRun(EngineState& engine, InversionState& inversion) : s(engine), inv(inversion) {
        inv.ExtraTerms = &Terms;
    }
    ~InversionRun() { inv.ExtraTerms = nullptr; }
    InversionRun(const InversionRun&) = delete;
    InversionRun& operator=(const InversionRun&) = delete;

    EngineState& s;
    InversionState& inv;
    InversionTerms Terms;
    NormalEquationScratch Solver;

    std::array<arararofdoubleM, 2> SavedModels; // EngineModels at the start of the iteration
    std::int32_t MaxIterations = 0;             // M17 at the start of the run
    double StepCounter = 0.0;                   // progress steps done
    double Rms = NoValue;                       // misfit shown in the messages
    std::int32_t CompletedIteration = 0;        // last iteration whose update the models hold
    AcceptedData Accepted;

    // Scratch of the step length and the data prediction.
    arofdoubleM RowFactors, ColumnFactors; // undo the scaling of the Jacobian
    arofsinglem ModelScratch;              // conductivity change per parameter
    arofsinglem DataScratch;               // its data change

    /// Adds one progress step and prints "[[step] " + percent of the planned steps.
    void emitStep();
};

} // namespace qv::engine
