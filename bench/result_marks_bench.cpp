// Times what the main window does after every click and key while results are held: the marks of
// the model, mesh and readings now (MarksNow) and the check of every result against them
// (DropStaleResults), on generated surveys of 100,000 and 1,000,000 readings (the most a survey
// holds) of three time-lapse steps, over a model of 60 x 60 x 30 cells in a padded mesh of
// 80 x 80 x 40 nodes. Target: well below the 100 ms a user notices, at 100,000 readings.
#include "app/model_results.h"

#include "bench/best_of.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace qv;

struct Generated {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    SavedBaseStates saved{};
};

Generated generated(std::size_t readings) {
    Generated g;
    g.survey.Channels.resize(3);
    for (timelapsrec& c : g.survey.Channels) {
        c.kind = ChannelResistance;
        c.model.assign(60, ararofdoubleM(60, arofdoubleM(30, 20.0)));
    }
    g.model.ParamModel[0].assign(60, ararofdoubleM(60, arofdoubleM(30, 20.0)));
    g.model.ParamModel[1].assign(60, ararofdoubleM(60, arofdoubleM(30, 1.0)));
    g.mesh.ExtendedMeshNodes.assign(80, std::vector<std::vector<float3d>>(80, std::vector<float3d>(40)));
    g.survey.Electrodes.resize(2000);
    const std::size_t perSource = 20;
    g.survey.Sources.resize(readings / perSource);
    for (source& src : g.survey.Sources) {
        src.data.resize(perSource);
        for (datrec& d : src.data) {
            d.obsRes = d.calcRes = d.obsRoa = d.calcRoa = 1.5;
            d.calcIp = NoValue;
            d.chObs = d.chCalc = d.chWeight = {1.0, 2.0, 3.0};
            d.chUse = {true, true, true};
            d.use = true;
        }
    }
    return g;
}

} // namespace

int main() {
    for (std::size_t readings : {std::size_t{100000}, std::size_t{1000000}}) {
        Generated g = generated(readings);
        const ResultBasis basis{g.survey, g.mesh, g.model, g.saved, 0};
        ResultMarks marks;
        DropStaleResults(g.survey, marks, MarksNow(basis, true), 0);
        const double look = qv::bench::bestOf(5, [&] {
            const CurrentMarks now = MarksNow(basis, true);
            DropStaleResults(g.survey, marks, now, 0);
        });
        const double modelOnly = qv::bench::bestOf(5, [&] { MarksNow(basis, false); });
        std::printf("%zu readings: a look after a command %.1f ms (marks of the model and mesh alone %.1f ms)\n",
                    readings, look, modelOnly);
    }
    return 0;
}
