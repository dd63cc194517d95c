#include "import/text_data_format.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool has(std::string_view word, std::string_view s) { return word.find(s) != std::string_view::npos; }

/// One electrode's header keywords: "c1x" (or the whole word "c1"), "c1y", "c1z" and the slots.
struct ElectrodeKeys {
    const char* x;
    const char* bare;
    const char* y;
    const char* z;
    int firstSlot;
};
constexpr std::array<ElectrodeKeys, 4> electrodeKeys{{
    {"c1x", "c1", "c1y", "c1z", rawcol::A},
    {"c2x", "c2", "c2y", "c2z", rawcol::B},
    {"p1x", "p1", "p1y", "p1z", rawcol::M},
    {"p2x", "p2", "p2y", "p2z", rawcol::N},
}};

/// A channel keyword: a value or weight word with the stem that precedes the channel number.
struct ChannelRule {
    bool (*matches)(std::string_view word);
    const char* stem;
    bool weight;      ///< fills the weight slot, else the value slot
    int kind;         ///< kind set for a value word, -1 none
    bool signedData;  ///< switches signed data on
};

// The exclusions keep the words apart: "ro_aw3" is a weight, not a value of "ro_a"; "sres2" and
// "sresw2" are not read as "res" words; the bare words "ro_a", "res", "sres" are the base columns.
constexpr std::array<ChannelRule, 10> channelRules{{
    {[](std::string_view w) { return has(w, "ro_a") && !has(w, "ro_aw") && w != "ro_a"; }, "ro_a", false,
     ChannelApparentResistivity, false},
    {[](std::string_view w) { return has(w, "ro_aw"); }, "ro_aw", true, -1, true},
    {[](std::string_view w) { return has(w, "res") && !has(w, "resw") && !has(w, "sres") && w != "res"; }, "res",
     false, ChannelResistance, false},
    {[](std::string_view w) { return has(w, "resw") && !has(w, "sres"); }, "resw", true, -1, false},
    {[](std::string_view w) { return has(w, "sres") && !has(w, "resw") && w != "sres"; }, "sres", false,
     ChannelResistance, true},
    {[](std::string_view w) { return has(w, "sresw"); }, "sresw", true, -1, true},
    {[](std::string_view w) { return has(w, "ipi") && !has(w, "ipiw"); }, "ipi", false, ChannelIpWindow, false},
    {[](std::string_view w) { return has(w, "ipiw"); }, "ipiw", true, -1, false},
    {[](std::string_view w) { return has(w, "pha") && !has(w, "phaw"); }, "pha", false, ChannelPhase, false},
    {[](std::string_view w) { return has(w, "phaw"); }, "phaw", true, -1, false},
}};

} // namespace

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    lowerAsciiInPlace(out);
    return out;
}

void lowerAsciiInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

int ChannelIndexFromKeyword(std::string_view stem, std::string_view word) {
    const auto at = word.find(stem);
    if (at == std::string_view::npos) return -1;
    const arofdoubleM numbers = ParseDoubles(word.substr(at + stem.size()), 0);
    if (numbers.empty() || isNoValue(numbers[0])) return -1;
    const double k = std::max(roundHalfEven(numbers[0]) - 1.0, 0.0);
    return k > 1e6 ? 1000000 : static_cast<int>(k);
}

int HeaderLayout::maxColumn() const { return *std::max_element(column.begin(), column.end()); }

HeaderLayout AssignHeaderColumns(const arofstrM& words, bool channelKeywords, bool readEta) {
    HeaderLayout h;
    auto take = [&h](int slot, int col) {
        if (h.column[slot] < 0) h.column[slot] = col;
    };
    for (int col = 0; col < static_cast<int>(words.size()); ++col) {
        const std::string_view w = words[col];
        if (has(w, "prof")) take(rawcol::Line, col);
        for (std::size_t e = 0; e < electrodeKeys.size(); ++e) {
            const ElectrodeKeys& k = electrodeKeys[e];
            bool matched = false;
            if (has(w, k.x) || w == k.bare) {
                take(k.firstSlot + rawcol::X, col);
                matched = true;
            }
            if (has(w, k.y)) {
                take(k.firstSlot + rawcol::Y, col);
                matched = true;
            }
            if (has(w, k.z)) {
                take(k.firstSlot + rawcol::Depth, col);
                matched = true;
            }
            if (matched && has(w, "*")) h.remote[e] = true;
        }
        if (w == "ro_a") take(rawcol::Roa, col);
        if (w == "res" || w == "sres") take(rawcol::Res, col);
        if (w == "sres") h.signedData = true;
        if (w == "eta_a" && readEta) take(rawcol::Ip, col);
        if (w == "weight") take(rawcol::Weight, col);
        if (w == "weightip") take(rawcol::WeightIp, col);
        if (!channelKeywords) continue;
        for (const ChannelRule& rule : channelRules) {
            if (!rule.matches(w)) continue;
            const int k = ChannelIndexFromKeyword(rule.stem, w);
            if (k < 0) continue;
            if (k >= MaxRawChannels) {
                h.channelsBeyondRow.push_back(std::string(w));
                continue;
            }
            const int slot = rawcol::Channel0 + 2 * k + (rule.weight ? 1 : 0);
            // A resistance weight of the first channel stands in for a missing "weight" column.
            if (rule.weight && k == 0 && std::string_view(rule.stem) == "resw") take(rawcol::Weight, col);
            take(slot, col);
            // A later word for a slot that is already taken sets no kind either.
            if (rule.kind >= 0 && h.column[slot] == col) h.channelKinds.emplace_back(k, rule.kind);
            if (rule.signedData) h.signedData = true;
        }
    }
    return h;
}

} // namespace qv
