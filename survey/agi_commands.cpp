#include "survey/agi_commands.h"

#include "core/number_text.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

int indexOf(double x) { return x >= 0 ? static_cast<int>(roundHalfEven(x)) : -1; }

const char* const HeaderLines[ArrayKindCount][6] = {
    {"progID=POL-POL", "type=R", "arraytype=5", "Binf=1", "Ninf=1", "MUX=1"},
    {"progID=POL-DIP", "type=R", "arraytype=4", "Binf=1", "Ninf=0", "MUX=1"},
    {"progID=DIP-DIP", "type=R", "arraytype=3", "Binf=0", "Ninf=0", "MUX=1"},
    {"progID=WENNER", "type=R", "arraytype=2", "Binf=0", "Ninf=0", "MUX=1"},
    // The program identifier and the gradient's array type are kept as instruments have them.
    {"progID=SHCLUMBERGER", "type=R", "arraytype=6", "Binf=0", "Ninf=0", "MUX=1"},
    {"progID=GRADIENT", "type=R", "arraytype=z", "Binf=0", "Ninf=0", "MUX=1"},
};

constexpr int MaxChannel = 8;
constexpr int PotentialFields = 9;

/// One command row being built: the transmitter, the potential fields and the channel numbers.
struct CommandRow {
    std::string text;
    int fields = 0;
    std::vector<int> channels;

    bool empty() const { return channels.empty(); }
    void field(int electrode) {
        text += std::to_string(electrode + 1) + ",";
        ++fields;
    }
    void close(std::string& out) {
        if (empty()) return;
        for (int f = fields; f < PotentialFields; ++f) text += "0,";
        for (int c : channels) text += std::to_string(c);
        out += text + SequenceEol;
        *this = CommandRow{};
    }
};

} // namespace

std::vector<AgiEntry> AgiSortedEntries(const std::vector<Quadrupole>& list, ArrayKind array) {
    std::vector<AgiEntry> entries;
    entries.reserve(list.size());
    for (const Quadrupole& q : list) {
        const int a = indexOf(q[quad::A]), b = indexOf(q[quad::B]), m = indexOf(q[quad::M]), n = indexOf(q[quad::N]);
        if (array == ArrayKind::Schlumberger)
            entries.push_back({std::min(m, n), std::max(m, n), std::min(a, b), std::max(a, b)});
        else
            entries.push_back({std::min(a, b), std::max(a, b), std::min(m, n), std::max(m, n)});
    }
    // Neighbour swaps never pass entries of equal larger but different smaller transmitter
    // electrode over each other, and receivers are compared only between neighbours of the same
    // transmitter. So the final order is: stable by the larger transmitter electrode, then every
    // run of one transmitter stable by the smaller receiver electrode. Reached in n log n instead
    // of the n^2 of the swaps, which long cables would feel.
    std::stable_sort(entries.begin(), entries.end(), [](const AgiEntry& x, const AgiEntry& y) { return x[1] < y[1]; });
    for (auto run = entries.begin(); run != entries.end();) {
        auto end = std::find_if(run, entries.end(), [&](const AgiEntry& e) { return e[0] != (*run)[0] || e[1] != (*run)[1]; });
        std::stable_sort(run, end, [](const AgiEntry& x, const AgiEntry& y) { return x[2] < y[2]; });
        run = end;
    }
    return entries;
}

std::string AgiCommandsText(const std::vector<Quadrupole>& list, ArrayKind array, double spacing) {
    const std::string eol = SequenceEol;
    std::string out = ";Automatically created command file" + eol + ":header" + eol;
    for (const char* line : HeaderLines[static_cast<int>(array)]) out += line + eol;
    out += eol + ":geometry" + eol;

    const std::vector<AgiEntry> entries = AgiSortedEntries(list, array);
    // Every electrode up to the highest one used gets its geometry line, so that no command names
    // an electrode the geometry lacks, also when a design skips some.
    int highest = -1;
    for (const AgiEntry& e : entries) highest = std::max({highest, e[0], e[1], e[2], e[3]});
    for (int k = 1; k <= highest + 1; ++k)
        out += std::to_string(k) + "," + FloatToTextDigits((k - 1) * spacing, 0, 1) + ",0.00" + eol;
    out += eol + ":commands" + eol + ";A,B,P1,P2,P3,P4,P5,P6,P7,P8,P9,channels" + eol;

    const bool polePole = array == ArrayKind::PolePole;
    CommandRow row;
    const AgiEntry* previous = nullptr;
    auto startRow = [&](const AgiEntry& e) {
        row.text = std::to_string(e[1] + 1) + "," + std::to_string(e[0] + 1) + ",";
        row.channels = {1};
        if (polePole) {
            row.field(e[3]);
        } else {
            row.field(e[2]);
            row.field(e[3]);
        }
    };
    for (const AgiEntry& e : entries) {
        const bool sameTransmitter = previous && (*previous)[0] == e[0] && (*previous)[1] == e[1];
        if (sameTransmitter && !row.empty() && row.channels.back() < MaxChannel) {
            const bool shared = polePole || e[2] == (*previous)[3];
            const int channel = row.channels.back() + (shared ? 1 : 2);
            if (channel <= MaxChannel) {
                row.channels.push_back(channel);
                if (!shared) row.field(e[2]);
                row.field(e[3]);
                previous = &e;
                continue;
            }
        }
        row.close(out);
        startRow(e);
        previous = &e;
    }
    row.close(out);
    return out;
}

SequenceWriteResult SaveAgiCommands(const std::string& chosenName, const DesignerState& design, ArrayKind array,
                                    double spacing) {
    SequenceWriteResult result;
    WriteSequenceFile(std::filesystem::path(chosenName).replace_extension(".cmd").string(),
                      AgiCommandsText(design.quadrupoles, array, spacing), result);
    return result;
}

} // namespace qv
