#pragma once

// The display settings texts the project keeps per chart combination (`ViewSettingsTable`): when
// the user switches the shown parameter, data view, data kind or display mode, the charts' current
// settings lines are stored in the slots of the combination that is left and the stored lines of
// the new one are put back (default settings for a slot that holds nothing yet, whose line is then
// stored). The table is [parameter 2][data kind 2][slot 6][text 11], last index fastest.

#include "charts/model_section_view.h"
#include "core/arrays.h"
#include "core/model_state.h"

#include <cstddef>
#include <string>

namespace qv {

/// The chart combination the main window shows.
struct DataViewChoice {
    int dataKind = 0;         ///< 0 "Apparent resistivity", 1 "Resistance" (taken as 0 for chargeability)
    int dataView = 0;         ///< 0 "Observed data", 1 "Calculated data", 2 "Data misfit"
    int displayMode = 0;      ///< 0 "Pseudosection", 1 "Graphics plot"
    bool flaggedLine = false; ///< the current line's profile is flagged, or no line is selected
};

/// The data charts whose settings lines the table keeps.
enum class ViewChart { Section1, Section2, Plan };
/// The axes of the first data pane whose texts the table keeps.
enum class ViewAxis { Section1Left, Section1Bottom };

/// What the store asks of the main window's data charts (the model section is a ModelSectionView).
class ViewSettingsCharts {
public:
    virtual ~ViewSettingsCharts() = default;
    /// Display mode of the first data pane (0 pseudo-section, 4 graphs).
    virtual int section1DisplayMode() const = 0;
    virtual std::string chartText(ViewChart chart) = 0;
    virtual void applyChartText(ViewChart chart, const std::string& text) = 0;
    virtual std::string axisText(ViewAxis axis) = 0;
    virtual void applyAxisText(ViewAxis axis, const std::string& text) = 0;
    /// Both axes of the first data pane copied to the second.
    virtual void copySection1AxesToSection2() = 0;
    /// Settings line of curve set 0 or 1 of the first data pane, and back.
    virtual std::string curveSetText(int set) = 0;
    virtual void applyCurveSetText(int set, const std::string& text) = 0;
    /// The free text field of a curve set: read from the plan chart's sets, put into the first
    /// data pane's sets.
    virtual std::string planCurveSetField(int set) = 0;
    virtual void applyCurveSetField(int set, const std::string& text) = 0;
    /// The second curve set's template series gets cross-shaped point markers.
    virtual void prepareCurveSetMarkers() = 0;
};

/// Number of texts in the table.
inline constexpr std::size_t ViewSettingsTableSize = 2 * 2 * 6 * 11;

/// Index of text `text` (1..11) of slot `slot` (0..5) for parameter p and data kind k.
std::size_t ViewSettingsIndex(int p, int k, int slot, int text);

/// What a store or a restore works on; all borrowed.
struct ViewSettingsStore {
    arofstrM& table;              ///< ViewSettingsTableSize texts
    const ModelState& model;      ///< `DerivedParam` picks the model section's slot
    ModelSectionView& section;
    ViewSettingsCharts& charts;
    bool meshPresent = false;     ///< `XYGrid` is not empty
};

/// Stores the charts' current settings lines for parameter p (nothing without a mesh or p = -1).
void SaveViewSettings(ViewSettingsStore& s, int p, const DataViewChoice& choice);
/// Puts the stored lines of parameter p back; an empty slot gets the target's defaults, whose line
/// is then stored. Afterwards the model section is marked as showing a base parameter or a
/// derived view (no editing).
void RestoreViewSettings(ViewSettingsStore& s, int p, const DataViewChoice& choice);

/// Default settings lines: the model section with a linear or logarithmic scale (-1 keeps the
/// scale of `current`), a data chart, an axis.
std::string DefaultModelSectionText(int scale, const ModelSectionData& current);
std::string DefaultDataChartText(bool logarithmic, bool misfitLimits);
std::string DefaultAxisText(bool logarithmic, bool inverted);

} // namespace qv
