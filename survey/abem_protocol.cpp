#include "survey/abem_protocol.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>

namespace qv {

namespace {

/// 0: the receivers lie right of the transmitter, 1: left, -1: level with it.
int sideOf(const Quadrupole& q) {
    const double receiver = std::max(q[quad::M], q[quad::N]);
    const double transmitter = std::max(q[quad::A], q[quad::B]);
    if (receiver > transmitter) return 0;
    if (receiver < transmitter) return 1;
    return -1;
}

/// "larger smaller" of two 1-based numbers, an absent electrode counting 0.
std::string pairText(double first, double second) {
    const long long a = first >= 0 ? std::llround(first) + 1 : 0;
    const long long b = second >= 0 ? std::llround(second) + 1 : 0;
    return std::to_string(std::max(a, b)) + " " + std::to_string(std::min(a, b));
}

const char* protocolName(ArrayKind array) {
    static const char* const names[] = {"PolePole", "PoleDipole", "DipoleDipole", "Wenner", "Schlumberger", "Gradient"};
    return names[static_cast<int>(array)];
}

int arrayCode(ArrayKind array) {
    static const int codes[] = {2, 6, 3, 1, 7, 15};
    return codes[static_cast<int>(array)];
}

} // namespace

std::vector<std::vector<int>> AbemMeasures(const std::vector<Quadrupole>& list, int channels,
                                           std::optional<double> companionShift) {
    channels = std::clamp(channels, AbemMinChannels, AbemMaxChannels);
    std::optional<PreviousPosition> previous;
    if (companionShift) previous.emplace(list, *companionShift);
    // A group takes the first free quadrupoles of one transmitter and side in list order, so each
    // transmitter and side keeps a queue of its free members (in the companion only those that
    // are new); the quadrupole that opens a group is always the front of its queue, or, in the
    // companion, a repeated one that opens a group of the new ones behind it.
    using Key = std::tuple<double, double, int>;
    std::map<Key, std::deque<int>> free;
    std::vector<Key> keyOf(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        keyOf[i] = {list[i][quad::A], list[i][quad::B], sideOf(list[i])};
        if (!previous || !previous->repeats(list[i])) free[keyOf[i]].push_back(static_cast<int>(i));
    }
    std::vector<bool> taken(list.size(), false);
    std::vector<std::vector<int>> measures;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (taken[i]) continue;
        taken[i] = true;
        std::deque<int>& queue = free[keyOf[i]];
        std::vector<int> group;
        while (!queue.empty() && group.size() < static_cast<std::size_t>(channels)) {
            group.push_back(queue.front());
            taken[static_cast<std::size_t>(queue.front())] = true;
            queue.pop_front();
        }
        if (!group.empty()) measures.push_back(std::move(group));
    }
    return measures;
}

std::string AbemProtocolText(const std::vector<Quadrupole>& list, const std::vector<std::vector<int>>& measures,
                             ArrayKind array) {
    const std::string eol = SequenceEol;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + eol;
    out += "<Protocol>" + eol;
    out += std::string("<Name> ") + protocolName(array) + " </Name>" + eol;
    out += "<Description> A description of the protocol can be written here </Description>" + eol;
    out += "<Arraycode> " + std::to_string(arrayCode(array)) + " </Arraycode>" + eol;
    out += "<SpreadFile> ????.xml </SpreadFile>" + eol;
    out += "<Sequence>" + eol;
    out += eol;
    for (const std::vector<int>& measure : measures) {
        const Quadrupole& tx = list[static_cast<std::size_t>(measure.front())];
        out += "<Measure>" + eol;
        out += "<Tx> " + pairText(tx[quad::A], tx[quad::B]) + "</Tx>" + eol;
        for (int k : measure) {
            const Quadrupole& q = list[static_cast<std::size_t>(k)];
            // The focus point is the pseudo-section point with the MN centre for pole-dipole.
            const auto [x, z] = QuadrupolePoint(q, array, 0);
            out += "<Rx>" + eol;
            out += pairText(q[quad::M], q[quad::N]) + eol;
            out += "<Focus>" + eol;
            out += "<X> " + floatToTextExponent23(x) + " </X>" + eol;
            out += "<Z> " + floatToTextExponent23(z) + " </Z>" + eol;
            out += "</Focus>" + eol;
            out += "</Rx>" + eol;
        }
        out += "</Measure>" + eol;
    }
    out += "</Sequence>" + eol;
    out += "</Protocol>" + eol;
    return out;
}

SequenceWriteResult SaveAbemProtocol(const std::string& chosenName, const DesignerState& design, ArrayKind array,
                                     int channels) {
    SequenceWriteResult result;
    const std::vector<Quadrupole>& list = design.quadrupoles;
    if (!WriteSequenceFile(SequenceFileName(chosenName, "1", ".xml"),
                           AbemProtocolText(list, AbemMeasures(list, channels), array), result))
        return result;
    if (design.shiftCount >= 1)
        WriteSequenceFile(SequenceFileName(chosenName, "2_n", ".xml"),
                          AbemProtocolText(list, AbemMeasures(list, channels, design.cableShift), array), result);
    return result;
}

} // namespace qv
