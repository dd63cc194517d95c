/*
 * Carries settings lines between the live charts and the model section on one side and a flat
 * table of texts on the other. A save reads the charts as they are at that moment, so it must be
 * given the choice they still show; a restore takes the new choice. Both work out the same table
 * position for a text from parameter, data kind, data view and display mode, so a change to a slot
 * in one has to be made in the other. Some positions are shared between combinations on purpose of
 * their fixed indexes, while the rest belong to one parameter and data kind.
 */
#include "view3d/view_settings_store.h"

#include "charts/pseudo_section_data.h"
#include "core/style_text.h"

#include <algorithm>
#include <functional>

namespace qv {

namespace {

/// A stored text put back into its target, or, while the slot is empty, the target's defaults put
/// there and the target's line stored in the slot.
void restoreText(std::string& slot, const std::function<void(const std::string&)>& apply,
                 const std::function<std::string()>& defaults, const std::function<std::string()>& current) {
    if (!slot.empty()) {
        apply(slot);
        return;
    }
    // The line is read back from the target after the defaults are applied, so the slot holds what
    // the target itself reports and later restores take the branch above.
    apply(defaults());
    slot = current();
}

// Addresses the table for one parameter and data kind; `at` reaches slots that other combinations
// share.
struct Slots {
    ViewSettingsStore& s;
    int p, k;
    std::string& at(int pp, int kk, int slot, int text) { return s.table[ViewSettingsIndex(pp, kk, slot, text)]; }
    std::string& own(int slot, int text) { return at(p, k, slot, text); }
};

void restoreAxis(ViewSettingsStore& s, ViewAxis axis, std::string& slot, bool logarithmic, bool inverted) {
    restoreText(
        slot, [&](const std::string& t) { s.charts.applyAxisText(axis, t); },
        [&] { return DefaultAxisText(logarithmic, inverted); }, [&] { return s.charts.axisText(axis); });
}

// Misfit overrides the logarithmic request, so a misfit chart starts linear.
void restoreChart(ViewSettingsStore& s, ViewChart chart, std::string& slot, bool logarithmic, bool misfit) {
    restoreText(
        slot, [&](const std::string& t) { s.charts.applyChartText(chart, t); },
        [&] { return DefaultDataChartText(logarithmic && !misfit, misfit); },
        [&] { return s.charts.chartText(chart); });
}

void saveFlaggedLine(ViewSettingsStore& s, Slots& slots) {
    slots.own(0, 10) = s.charts.axisText(ViewAxis::Section1Left);
    slots.own(0, 5) = s.charts.curveSetText(0);
    slots.own(0, 6) = s.charts.curveSetText(1);
    slots.own(0, 7) = s.charts.planCurveSetField(0);
    slots.own(0, 8) = s.charts.planCurveSetField(1);
}

} // namespace

// Texts count from 1, the other indexes from 0. For p = 1, k = 0, slot 2, text 4 this gives ((2 +
// 0) * 6 + 2) * 11 + 3 = 157; the largest index is 263. Arguments are not checked here, so callers
// clamp them first.
std::size_t ViewSettingsIndex(int p, int k, int slot, int text) {
    return static_cast<std::size_t>(((p * 2 + k) * 6 + slot) * 11 + (text - 1));
}

std::string DefaultModelSectionText(int scale, const ModelSectionData& current) {
    ModelSectionData d;
    d.SetDefaults();
    d.ScaleMode = static_cast<std::uint8_t>(scale < 0 ? current.ScaleMode : scale);
    return d.GetSettingsText();
}

std::string DefaultDataChartText(bool logarithmic, bool misfitLimits) {
    PseudoSectionData d;
    d.SetDefaults();
    d.ShowLabels = false;
    d.SmoothMode = false;
    d.LogScale = logarithmic;
    if (misfitLimits) {
        // Range and user limits are set together to 0..100.
        d.FixedLimits = true;
        d.RangeMin = d.UserMin = 0.0;
        d.RangeMax = d.UserMax = 100.0;
    }
    return d.GetSettingsText();
}

std::string DefaultAxisText(bool logarithmic, bool inverted) {
    AxisStyle a;
    a.automatic = 1;
    a.logarithmic = logarithmic ? 1 : 0;
    a.inverted = inverted ? 1 : 0;
    return AxisStyleText(a);
}

void SaveViewSettings(ViewSettingsStore& s, int p, const DataViewChoice& c) {
    // A table of any other size is left alone, since the indexes below assume the full layout.
    if (!s.meshPresent || (p != 0 && p != 1) || s.table.size() != ViewSettingsTableSize) return;
    const int k = p == 1 ? 0 : std::clamp(c.dataKind, 0, 1);
    const int v = std::clamp(c.dataView, 0, 2);
    Slots slots{s, p, k};
    const int derived = s.model.DerivedParam;
    // Data kind 0 is used whatever `k` is, so both kinds share the section's line. A derived
    // number outside 1..5 falls back to slot 0, the base parameter.
    slots.at(p, 0, derived < 1 || derived > 5 ? 0 : derived, 3) = s.section.settingsText();
    if (c.flaggedLine) {
        saveFlaggedLine(s, slots);
    } else if (c.displayMode == 0 && s.charts.section1DisplayMode() == 0) {
        slots.at(0, 0, 0, 9) = s.charts.axisText(ViewAxis::Section1Left);
        slots.own(0, 1) = s.charts.chartText(ViewChart::Section1);
        // Views 0 and 1 share slot 1, and view 2 has slot 2.
        slots.own(std::max(1, v), 2) = s.charts.chartText(ViewChart::Section2);
        slots.at(0, 0, 0, 11) = s.charts.axisText(ViewAxis::Section1Bottom);
    } else if (c.displayMode == 1 && s.charts.section1DisplayMode() == 4) {
        slots.at(0, 1, 0, 11) = s.charts.axisText(ViewAxis::Section1Bottom);
        saveFlaggedLine(s, slots);
    }
    slots.own(v, 4) = s.charts.chartText(ViewChart::Plan);
}

void RestoreViewSettings(ViewSettingsStore& s, int p, const DataViewChoice& c) {
    if (!s.meshPresent || (p != 0 && p != 1) || s.table.size() != ViewSettingsTableSize) return;
    const int k = p == 1 ? 0 : std::clamp(c.dataKind, 0, 1);
    const int v = std::clamp(c.dataView, 0, 2);
    Slots slots{s, p, k};
    const bool log = p == 0;

    // The model section: the base parameter's settings or the derived view's.
    const int derived = s.model.DerivedParam;
    const bool isDerived = derived >= 1 && derived <= 5;
    ModelSectionData& section = s.section.sectionData();
    // Default scale: derived view 1 is linear, views 2 to 5 keep the section's present scale, and
    // a base parameter is logarithmic for p = 0 and linear for p = 1.
    const int scale = isDerived ? (derived == 1 ? 0 : -1) : (log ? 1 : 0);
    restoreText(
        slots.at(p, 0, isDerived ? derived : 0, 3), [&](const std::string& t) { s.section.applySettingsText(t); },
        [&] { return DefaultModelSectionText(scale, section); }, [&] { return s.section.settingsText(); });
    // Set on each restore, so going back to a base parameter makes the section editable again.
    section.ReadOnly = isDerived;
    if (!isDerived) s.section.rebuildPaletteTexture();

    if (c.flaggedLine) {
        restoreAxis(s, ViewAxis::Section1Left, slots.own(0, 10), log, false);
    } else if (c.displayMode == 0) {
        restoreAxis(s, ViewAxis::Section1Bottom, slots.at(0, 0, 0, 11), false, false);
        restoreAxis(s, ViewAxis::Section1Left, slots.at(0, 0, 0, 9), false, true);
        // Must follow both axis restores, or the second pane would receive the axes of the
        // combination just left.
        s.charts.copySection1AxesToSection2();
        restoreChart(s, ViewChart::Section1, slots.own(0, 1), log, false);
        restoreChart(s, ViewChart::Section2, slots.own(std::max(1, v), 2), log, v == 2);
    } else {
        restoreAxis(s, ViewAxis::Section1Bottom, slots.at(0, 1, 0, 11), false, false);
        restoreAxis(s, ViewAxis::Section1Left, slots.own(0, 10), log, false);
        // The curve sets have no defaults: only stored lines are put back.
        for (int set : {1, 0})
            if (!slots.own(0, 7 + set).empty()) s.charts.applyCurveSetField(set, slots.own(0, 7 + set));
        s.charts.prepareCurveSetMarkers();
        for (int set : {1, 0})
            if (!slots.own(0, 5 + set).empty()) s.charts.applyCurveSetText(set, slots.own(0, 5 + set));
    }
    restoreChart(s, ViewChart::Plan, slots.own(v, 4), log, v == 2);
}

} // namespace qv
