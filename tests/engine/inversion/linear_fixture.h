#pragma once

// A small inversion whose forward model is the linear prediction of a known raw sensitivity
// matrix: a model of cells with one parameter each (resistivity 100, chargeability 5), one source
// with `dataCount` data, and the scaled Jacobian built from the raw one with given data and
// parameter factors. With the line search on, resistivity candidates are evaluated by prediction,
// so the model update runs without a forward solver.

#include "engine/inversion/inversion_run.h"
#include "engine/inversion/model_parameters.h"
#include "inversion_fixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qv::engine::test {

struct LinearInversion {
    ModelFixture f;
    std::unique_ptr<InversionRun> run;
    std::vector<std::vector<double>> raw; // [parameter][datum], volts per siemens/m

    /// Scaled Jacobian: raw x DataFactors x DataWeightsF x ParamFactors x ColumnScale, with
    /// DataFactors = 1/response, ParamFactors = -1/rho, the given weights and ParamWeights = 1.
    void build(int ni, int nj, int nk, int dataCount) {
        makeModel(f, ni, nj, nk, cellPerParam(nj, nk));
        EngineState& s = f.s;
        InversionState& inv = f.inv;
        s.Inversion.Method = 2; // no roughness: the misfit is the data term
        s.Inversion.LineSearch = true;
        s.Inversion.StopAtMaxIterations = true;
        s.Inversion.ResistivityMin = 1.0;
        s.Inversion.ResistivityMax = 10000.0;
        inv.RoughnessOn = false;
        const auto P = static_cast<std::size_t>(s.ParameterCount);
        const auto D = static_cast<std::size_t>(dataCount);
        s.DataCount = dataCount;
        Source src;
        src.A = 0;
        for (std::size_t i = 0; i < D; ++i) {
            datrec d;
            d.Response = 0.5 + 0.1 * static_cast<double>(i);
            d.Observed = d.Response;
            d.Weight = 1.0;
            d.IpWeight = 1.0;
            d.IpResponse = d.Response;
            src.Data.push_back(d);
        }
        s.EngineSources = {src};
        raw.assign(P, std::vector<double>(D, 0.0));
        for (std::size_t p = 0; p < P; ++p)
            for (std::size_t i = 0; i < D; ++i) raw[p][i] = 2.0 + std::sin(1.3 * p + 0.7 * i);
        inv.ParamWeights.assign(P, 1.0f);
        inv.DataWeights.assign(D, 1.0);
        inv.DatumBaseWeight.assign(D, 1.0);
        inv.DataWeightsF.assign(D, 1.0f);
        inv.ColumnScale.assign(P, 1.0f);
        inv.FreeMask.assign(P, 1.0f);
        inv.SmoothingFactor = 0.01;
        rescale();
        ModelToParameters(s, inv);
        inv.IterationStartParams = inv.ParamVector;
        inv.ReferenceParams = inv.ParamVector;
        run = std::make_unique<InversionRun>(s, inv);
        run->MaxIterations = 1;
        inv.IterationNo = 1;
        for (int k = 0; k < 2; ++k) run->SavedModels[static_cast<std::size_t>(k)] = s.EngineModels[static_cast<std::size_t>(k)];
    }

    /// The scaled Jacobian and its factors from `raw` at the current model and responses.
    void rescale() {
        EngineState& s = f.s;
        InversionState& inv = f.inv;
        const std::size_t P = raw.size(), D = raw[0].size();
        inv.DataFactors.resize(D);
        for (std::size_t i = 0; i < D; ++i) inv.DataFactors[i] = static_cast<float>(1.0 / s.EngineSources[0].Data[i].Response);
        inv.ParamFactors.resize(P);
        for (std::size_t p = 0; p < P; ++p)
            inv.ParamFactors[p] = static_cast<float>(-1.0 / ParamCellValue(s, inv, 0, static_cast<std::int32_t>(p)));
        s.Jacobian.assign(P, iparoffloatM(D, 0.0f));
        for (std::size_t p = 0; p < P; ++p)
            for (std::size_t i = 0; i < D; ++i)
                s.Jacobian[p][i] = static_cast<float>(raw[p][i] * inv.DataFactors[i] * inv.DataWeightsF[i] *
                                                      inv.ParamFactors[p] * inv.ColumnScale[p]);
    }

    /// The linear prediction of datum i for conductivity changes dsigma per parameter.
    double predicted(std::size_t i, const std::vector<double>& dsigma) const {
        double v = f.s.EngineSources[0].Data[i].Response;
        for (std::size_t p = 0; p < raw.size(); ++p) v += raw[p][i] * dsigma[p];
        return v;
    }
};

} // namespace qv::engine::test
