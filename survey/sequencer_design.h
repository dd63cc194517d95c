#pragma once

// The design of the 3D sequencer: cables laid freely on the plan, their electrodes and the
// measurement sequences generated for each cable, with the active cable and sequence of the
// window. Plain records and the small rules of the window that need no window: removing cables
// and sequences, the texts of the lists and tables, the distance check of the geometry table.
// Coordinates are metres in the plan (x, y) with elevation z. No Qt.

#include "common/no_value.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// One electrode of a cable.
struct cableelectrode {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;          ///< 0 for a drawn cable
    bool rmt = false;        ///< remote marker of the table's "rmt" column; kept, used by nothing
    bool skp = false;        ///< left out of every sequence generated afterwards
    std::int32_t number = 0; ///< the number written to instrument files; 1, 2, 3 ... when drawn
};
using arelec = std::vector<cableelectrode>;

/// One measurement of a sequence: electrode indices of the same cable, -1 for an electrode at
/// infinity.
struct measrec {
    std::int32_t a = -1;
    std::int32_t b = -1;
    std::int32_t m = -1;
    std::int32_t n = -1;
    double k = 0.0;             ///< geometric factor (m), positive
    double psdepth = NoValue;   ///< pseudo-depth below the surface (m); NoValue when none was found
    bool skip = false;          ///< the user's "skip": left out of every file but the project
    bool work = false;          ///< marked for removal while a sequence is generated
    double x = 0.0;             ///< plotting position on the plan
    double y = 0.0;
};
using arofmeas = std::vector<measrec>;

/// The arrays of the sequencer, by their index in the "Sequence" page's array list.
enum class SequencerArray : std::int32_t {
    PolePole = 0,
    PoleDipole = 1,
    DipoleDipole = 2,
    BipoleBipole = 3,
    Wenner = 4,
    Gradient = 5,
};
inline constexpr int SequencerArrayCount = 6;

/// The captions of the array list.
extern const std::array<const char*, SequencerArrayCount> SequencerArrayNames;
/// The sub-array list of an array ("Alpha", "Betta", "Gamma" for Wenner; empty otherwise).
std::vector<std::string> SequencerSubArrayItems(SequencerArray array);
/// The geometry list of an array: "Inline", "Arbitrary" for pole-dipole; "Inline", "Parallel",
/// "Arbitrary" for dipole-dipole and bipole-bipole; empty otherwise.
std::vector<std::string> SequencerGeometryItems(SequencerArray array);
/// The geometry chosen when the array is chosen: "Parallel" for bipole-bipole, "Inline" for the
/// other arrays with a geometry list, -1 without one.
int DefaultSequencerGeometry(SequencerArray array);

/// One sequence of a cable and the settings it was generated with.
struct sequence {
    std::int32_t array = 0;     ///< SequencerArray
    std::int32_t subarray = -1; ///< Wenner "Alpha" 0, "Betta" 1, "Gamma" 2; -1 without sub-array
    bool unstableCheck = false;
    bool addReciprocity = false;
    double minDip = 0.0;
    double maxDip = 200.0;
    double maxK = 1000.0;
    std::int32_t geometry = -1; ///< index in the array's geometry list; -1 without one
    arofmeas measurements;
    std::string name;           ///< "pole-pole", "dipole-dipole+r", ...
};

/// One cable.
struct cable {
    std::int32_t electrodeCount = 0; ///< set when the cable is drawn
    double spacing = 0.0;            ///< metres, from the "Add cable" dialog
    arelec electrodes;
    std::vector<sequence> sequences;
};
using arcable = std::vector<cable>;

/// The whole design of the window: what a sequencer project holds.
struct SequencerDesign {
    arcable Cables;
    std::int32_t activeCable = -1;    ///< -1 when there is no cable
    std::int32_t activeSequence = -1; ///< index in the active cable's sequences; -1 for none

    cable* ActiveCable();
    const cable* ActiveCable() const;
    /// The active sequence of the active cable; null when there is none.
    sequence* ActiveSequence();
    const sequence* ActiveSequence() const;
};

/// Makes cable `index` active with its first sequence (or none); an index outside the list is
/// ignored.
void SelectCable(SequencerDesign& design, int index);
/// Deletes the active cable with its sequences; the active index becomes min(old index, last
/// index) (-1 when none is left) and that cable's first sequence becomes active.
void RemoveActiveCable(SequencerDesign& design);
/// Deletes the active sequence; the active index becomes min(old index, last index). Nothing
/// happens without an active cable or sequence.
void RemoveActiveSequence(SequencerDesign& design);

/// A length or value of the window's lists and tables: a whole number, with more decimals below 1
/// ("5", "0.5", "0.05").
std::string WholeOrSmallText(double x);
/// Status panel 1 for the active cable: "48 electrodes, 5 spacing"; empty without one.
std::string CableStatusText(const SequencerDesign& design);
/// The items of the cable list: "Cable 1", "Cable 2", ...
std::vector<std::string> CableListItems(const SequencerDesign& design);
/// An electrode of a measurement in the sequence table: its number, "*" when absent.
std::string ElectrodeNumberText(const cable& c, std::int32_t index);

/// The geometry table's warning: electrode i lies more than 1.2 x the cable's spacing (3D
/// distance) from electrode i - 1. False for the first electrode.
bool ElectrodeTooFar(const cable& c, std::size_t i);

} // namespace qv
