// Times the EM coupling removal on a generated dipole-dipole line of 200 electrodes 5 m apart
// (dipoles of 1 to 5 spacings, n = 1 to 6): the coupling table of every distinct layout at 100 Hz
// and the correction of every datum. Prints the layout count, both times and the time per layout.
#include "bench/best_of.h"
#include "common/no_value.h"
#include "qc/em_coupling.h"

#include <cmath>
#include <cstdio>

namespace {

qv::SurveyState generatedLine() {
    constexpr int Electrodes = 200;
    qv::SurveyState s;
    for (int e = 0; e < Electrodes; ++e) {
        qv::elec el;
        el.x = 5.0 * e;
        el.remote = qv::RemoteOrdinary;
        s.Electrodes.push_back(el);
    }
    for (int a = 1; a <= 5; ++a)
        for (int k = 0; k + a < Electrodes; ++k) {
            qv::source src{k, k + a, {}};
            for (int n = 1; n <= 6 && k + a * (n + 2) < Electrodes; ++n) {
                qv::datrec d;
                d.m = k + a * (n + 1);
                d.n = k + a * (n + 2);
                d.g = M_PI * n * (n + 1) * (n + 2) * 5.0 * a;
                d.obsRes = 100.0 / d.g;
                d.obsRoa = 100.0;
                src.data.push_back(d);
            }
            if (!src.data.empty()) s.Sources.push_back(std::move(src));
        }
    return s;
}

} // namespace

int main() {
    const qv::SurveyState survey = generatedLine();
    std::size_t data = 0;
    for (const auto& src : survey.Sources) data += src.data.size();
    qv::EmCouplingTable table;
    const double build = qv::bench::bestOf(3, [&] { qv::BuildCouplingTable(survey, 100.0, table); });
    qv::SurveyState work = survey;
    const double remove = qv::bench::bestOf(3, [&] {
        work = survey;
        qv::RemoveEMCoupling(work, table);
    });
    std::printf("EM coupling: %zu data, %zu layouts; table %.1f ms (%.1f us per layout), removal %.1f ms\n", data,
                table.CouplingLayouts.size(), build, 1000.0 * build / std::max<std::size_t>(1, table.CouplingLayouts.size()),
                remove);
    return 0;
}
