/*
 * Answers the sequencer window's questions about a design: which lists an array offers, which
 * cable and sequence are active, and how they read in lists and tables. The active position is
 * kept as two indices into nested vectors, which ActiveCable and ActiveSequence turn into
 * pointers, null when an index does not fit. SelectCable and the two removal functions change the
 * indices together with the vectors, so the sequence index keeps referring to the active cable.
 * The pointers lead into those vectors, so one taken before cables or sequences are added or
 * removed must not be used afterwards.
 */
#include "survey/sequencer_design.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

const std::array<const char*, SequencerArrayCount> SequencerArrayNames = {
    "Pole-Pole", "Pole-dipole", "Dipole-dipole", "Bipole-bipole", "Wenner", "Gradient"};

std::vector<std::string> SequencerSubArrayItems(SequencerArray array) {
    if (array == SequencerArray::Wenner) return {"Alpha", "Betta", "Gamma"};
    return {};
}

std::vector<std::string> SequencerGeometryItems(SequencerArray array) {
    switch (array) {
    case SequencerArray::PoleDipole:
        return {"Inline", "Arbitrary"};
    case SequencerArray::DipoleDipole:
    case SequencerArray::BipoleBipole:
        return {"Inline", "Parallel", "Arbitrary"};
    default:
        return {};
    }
}

int DefaultSequencerGeometry(SequencerArray array) {
    // The 1 is a position in SequencerGeometryItems and depends on "Parallel" staying second in
    // that list.
    if (array == SequencerArray::BipoleBipole) return 1;
    return SequencerGeometryItems(array).empty() ? -1 : 0;
}

cable* SequencerDesign::ActiveCable() {
    if (activeCable < 0 || static_cast<std::size_t>(activeCable) >= Cables.size()) return nullptr;
    return &Cables[static_cast<std::size_t>(activeCable)];
}

// Casting const away lets both overloads share one bounds check; the non-const body changes
// nothing.
const cable* SequencerDesign::ActiveCable() const { return const_cast<SequencerDesign*>(this)->ActiveCable(); }

sequence* SequencerDesign::ActiveSequence() {
    cable* c = ActiveCable();
    if (!c || activeSequence < 0 || static_cast<std::size_t>(activeSequence) >= c->sequences.size()) return nullptr;
    return &c->sequences[static_cast<std::size_t>(activeSequence)];
}

const sequence* SequencerDesign::ActiveSequence() const {
    return const_cast<SequencerDesign*>(this)->ActiveSequence();
}

void SelectCable(SequencerDesign& design, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= design.Cables.size()) return;
    design.activeCable = index;
    // The old sequence index counted within another cable's list, so it is set anew on each
    // selection.
    design.activeSequence = design.Cables[static_cast<std::size_t>(index)].sequences.empty() ? -1 : 0;
}

void RemoveActiveCable(SequencerDesign& design) {
    if (!design.ActiveCable()) return;
    design.Cables.erase(design.Cables.begin() + design.activeCable);
    const int last = static_cast<int>(design.Cables.size()) - 1;
    // After the erase the same index denotes the following cable, so the minimum matters only at
    // the end of the list: with three cables and index 2 active, it becomes 1. Removing the only
    // cable gives min(0, -1) = -1.
    design.activeCable = std::min(design.activeCable, last);
    design.activeSequence = -1;
    if (design.activeCable >= 0) SelectCable(design, design.activeCable);
}

void RemoveActiveSequence(SequencerDesign& design) {
    cable* c = design.ActiveCable();
    if (!c || !design.ActiveSequence()) return;
    c->sequences.erase(c->sequences.begin() + design.activeSequence);
    // The size is made signed before 1 is subtracted, so an emptied list gives -1 and not a huge
    // unsigned value.
    design.activeSequence = std::min(design.activeSequence, static_cast<std::int32_t>(c->sequences.size()) - 1);
}

std::string WholeOrSmallText(double x) {
    if (std::fabs(x) < 1.0) return FloatToTextDigits(x, 0, 1);
    return FloatToTextDigits(x, 0, 0);
}

std::string CableStatusText(const SequencerDesign& design) {
    const cable* c = design.ActiveCable();
    if (!c) return {};
    return std::to_string(c->electrodeCount) + " electrodes, " + WholeOrSmallText(c->spacing) + " spacing";
}

std::vector<std::string> CableListItems(const SequencerDesign& design) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < design.Cables.size(); ++i) items.push_back("Cable " + std::to_string(i + 1));
    return items;
}

std::string ElectrodeNumberText(const cable& c, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c.electrodes.size()) return "*";
    return std::to_string(c.electrodes[static_cast<std::size_t>(index)].number);
}

bool ElectrodeTooFar(const cable& c, std::size_t i) {
    if (i == 0 || i >= c.electrodes.size()) return false;
    const cableelectrode& a = c.electrodes[i - 1];
    const cableelectrode& b = c.electrodes[i];
    const double d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    // With a spacing of 5 the limit is 6: a step of 3 in x and 6 in y is about 6.7 and is
    // reported, a step of 3 and 4 is 5 and is not.
    return d > 1.2 * c.spacing;
}

} // namespace qv
