/*
 * Closes a forward job by summing the electrode contributions of each datum and deriving from that
 * sum the value that the job's data kind calls for.
 */
#include "engine/frame/forward_finish.h"

#include <cmath>

namespace qv::engine {

void FinishForwardData(EngineState& s) {
    for (Source& src : s.EngineSources)
        for (datrec& d : src.Data) {
            double sum = 0.0;
            if (src.A != -1) sum += d.ContributionA;
            if (src.B != -1) sum += d.ContributionB;
            if (s.DataKind == 0) {
                d.Response = sum;
                const double g = std::fabs(d.GeometricFactor) > 0.01 ? std::fabs(d.GeometricFactor) : 0.01;
                d.Apparent = std::fabs(g * d.Response);
            } else if (s.DataKind == 1) {
                d.IpResponse = sum;
                // IpResponse 12.5 with Response 10 gives 2.5 / 12.5 x 100 = 20.
                d.Chargeability = d.IpResponse != 0.0 ? (d.IpResponse - d.Response) / d.IpResponse * 100.0 : 0.0;
            }
        }
}

} // namespace qv::engine
