/*
 * Turns the mesh size, the survey's longest source-receiver list and the data and parameter counts
 * into a one-line memory forecast, and reads from the kernel the free memory that a caller can
 * pass in for the comparison.
 */
#include "enginelink/memory_estimate.h"

#include "core/channels.h"
#include "core/number_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qv {

std::string EstimateMemory(SurveyState& survey, const MeshState& mesh, bool iterativeSolver, bool jointInversion,
                           std::int64_t dataCount, std::int64_t paramCount, double availableGb) {
    const auto& nodes = mesh.ExtendedMeshNodes;
    if (nodes.empty() || nodes[0].empty() || nodes[0][0].empty()) return {};
    const double d = static_cast<double>(std::max<std::int64_t>(0, dataCount));
    const double p = static_cast<double>(std::max<std::int64_t>(0, paramCount));
    // The lists are built in the caller's survey and stay there, so a later call finds them ready.
    if (survey.SourceReceiverLists.empty()) BuildSourceReceiverLists(survey);
    std::size_t longest = 0;
    for (const auto& list : survey.SourceReceiverLists) longest = std::max(longest, list.size());

    const double nx = static_cast<double>(nodes.size());
    const double ny = static_cast<double>(nodes[0].size());
    const double nz = static_cast<double>(nodes[0][0].size());
    const double n = nx * ny * nz;
    // For 100 x 50 x 20 nodes the smallest face is 51 x 21 = 1071, so the direct solver counts
    // 1071 values per node, about 0.43 GB, against 19 per node for the iterative one.
    const double band = iterativeSolver ? 19.0 * n
                                        : n * std::min({(nx + 1) * (ny + 1), (ny + 1) * (nz + 1), (nx + 1) * (nz + 1)});
    const double forward = (band + static_cast<double>(longest) * n + 74.0 * n) * 4.0 / 1e9;
    const double inverse = ((jointInversion ? 4.0 : 1.0) * p * d + 20.0 * p + 20.0 * d) * 4.0 / 1e9;
    std::string text = " " + FloatToTextDigits(forward, 0, 1) + "Gb for FP, " + FloatToTextDigits(inverse, 0, 1) +
                       "Gb for IP" + ", available " + FloatToTextDigits(availableGb, 0, 1) + "Gb";
    if (availableGb < forward + inverse) text += ". Use cell grouping!";
    return text;
}

double AvailableMemoryGb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        double kib = 0.0;
        // The kernel's kB is 1024 bytes, so 16000000 becomes 16.384 GB.
        if (fields >> kib) return kib * 1024.0 / 1e9;
    }
    return 0.0;
}

} // namespace qv
