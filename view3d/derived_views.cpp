/*
 * Swaps a computed model into the slot of the shown base parameter and puts the base state back
 * afterwards. SelectModelParam drives this: ComputeDerivedModel supplies the values, captureBase
 * sets the slot's contents aside, applyLook dresses the slot for the new view, and restoreBase
 * undoes it on return. DerivedParam and the saved states must agree, because BaseModel uses both
 * to find the base values while the slot holds derived ones.
 */
#include "view3d/derived_views.h"

#include "common/no_value.h"
#include "view3d/model_data.h"
#include "view3d/model_planes.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool sameShape(const arararofdoubleM& a, const arararofdoubleM& b) { return SameShape3(a, b); }

// Compares exactly, without a tolerance. A model without cells counts as constant, and a NaN makes
// the result false because it differs even from itself.
bool constantModel(const arararofdoubleM& m) {
    const double* first = nullptr;
    for (const auto& plane : m)
        for (const auto& column : plane)
            for (const double& v : column) {
                if (!first) first = &v;
                if (v != *first) return false;
            }
    return true;
}

// What a derived view writes into the parameter's slot. colourLog goes to ParamIsLog and
// logQuantity to ParamLogValues; they are separate because they can differ, as they do for the
// metal factor.
struct ViewLook {
    const char* shortName;
    const char* longName;
    const char* title;
    complex startValues;
    bool colourLog;
    bool logQuantity;
};

// Indexed directly by the derived view number, so the empty entry 0 must stay in front and the
// order must follow the Derived constants.
const ViewLook Looks[6] = {
    {},
    {"MF", "Metal factor", "<font name=arial>MF<font name=arial size=-3>m", {1.0, 1.0}, false, true},
    {"CF", "Changing factor", "<font name=arial>CF<font name=arial size=-3>m", {1.0, 1.0}, false, false},
    {"eta_a", "Changeability CC", "<font name=symbol>h<font name=arial size=-3>m", {0.0, 0.0}, false, false},
    {"tau", "timeconstant CC", "<font name=symbol>t<font name=arial size=-3>m", {0.1, 0.1}, true, true},
    {"C", "c exponent CC", "<font name=arial>C<font name=arial size=-3>m", {0.5, 0.5}, false, false},
};

// Has to run before applyLook overwrites the slot. A field added here needs its counterpart in
// restoreBase, or the derived view's value would remain after the return.
extpardata captureBase(const ModelState& m, int p) {
    extpardata s;
    s.saved = true;
    s.model = m.ParamModel[p];
    s.limits = m.ParamCellLimits[p];
    s.opacity = m.OpacityCurves[p];
    s.bounds = m.ParamBounds[p];
    s.startValues = m.StartModelValues[p];
    s.unitFactor = m.ParamUnitFactor[p];
    s.isLog = m.ParamIsLog[p];
    s.present = m.ParamPresent[p];
    s.logValues = m.ParamLogValues[p];
    s.shortName = m.ParamShortName[p];
    s.longName = m.ParamLongName[p];
    s.title = m.ParamTitle[p];
    s.range = m.ParamRange[p];
    s.markerValue = m.ParamMarkerValue[p];
    return s;
}

void restoreBase(ModelState& m, int p, const extpardata& s) {
    m.ParamModel[p] = s.model;
    m.ParamCellLimits[p] = s.limits;
    m.OpacityCurves[p] = s.opacity;
    m.ParamBounds[p] = s.bounds;
    m.StartModelValues[p] = s.startValues;
    m.ParamUnitFactor[p] = s.unitFactor;
    m.ParamIsLog[p] = s.isLog;
    m.ParamPresent[p] = s.present;
    m.ParamLogValues[p] = s.logValues;
    m.ParamShortName[p] = s.shortName;
    m.ParamLongName[p] = s.longName;
    m.ParamTitle[p] = s.title;
    m.ParamRange[p] = s.range;
    m.ParamMarkerValue[p] = s.markerValue;
}

void applyLook(ModelState& m, int p, int d, const arararofdoubleM& values) {
    const ViewLook& look = Looks[d];
    m.ParamShortName[p] = look.shortName;
    m.ParamLongName[p] = look.longName;
    m.ParamTitle[p] = look.title;
    m.StartModelValues[p] = look.startValues;
    m.ParamIsLog[p] = look.colourLog ? 1 : 0;
    m.ParamLogValues[p] = look.logQuantity ? 1 : 0;
    m.ParamUnitFactor[p] = d == DerivedColeColeChargeability ? m.ParamUnitFactor[1] : 1.0;
    if (d == DerivedMetalFactor) {
        double least = 1e300;
        for (const auto& plane : values)
            for (const auto& column : plane)
                for (double v : column) least = std::min(least, v);
        // The lower bound leaves room below the data: a smallest value of 5 gives 0.5. If the
        // smallest value is 0, as in cells without a positive resistivity, the bound is 0 too.
        m.ParamBounds[p] = complex{least / 10.0, 100000.0};
    } else {
        m.ParamBounds[p] = complex{0.0, d == DerivedCExponent ? 1.0 : 100.0};
    }
    m.ParamPresent[p] = 1;
    m.ParamMarkerValue[p] = NoValue;
}

/// The changing factor over the channel models of the shown shape.
arararofdoubleM changingFactor(const arararofdoubleM& shape, const SurveyState& survey) {
    std::vector<const arararofdoubleM*> channels;
    for (const timelapsrec& ch : survey.Channels)
        if (!ch.model.empty() && sameShape(ch.model, shape)) channels.push_back(&ch.model);
    if (channels.size() <= 1) return {};
    const double n = static_cast<double>(channels.size());
    // The copy only gives the result its shape; every cell is overwritten below.
    arararofdoubleM out = shape;
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t j = 0; j < out[i].size(); ++j)
            for (std::size_t k = 0; k < out[i][j].size(); ++k) {
                // Values at or below 0 have no logarithm: they enter the geometric mean as 1e-30.
                double logSum = 0.0;
                for (const arararofdoubleM* c : channels) logSum += std::log(std::max((*c)[i][j][k], 1e-30));
                const double g = std::exp(logSum / n);
                double sum = 0.0;
                for (const arararofdoubleM* c : channels) {
                    const double v = (*c)[i][j][k];
                    // With channel values 1 and 4, g is 2 and the deviations are 1/2 and 2/4, so
                    // both count 50 per cent and the cell gets 50. The floor of 1e-10 prevents a
                    // division by zero.
                    sum += std::fabs(g - v) / std::max({std::fabs(g), std::fabs(v), 1e-10}) * 100.0;
                }
                out[i][j][k] = sum / n;
            }
    return out;
}

} // namespace

// Returns a reference into the model or the saved states, so the result must not be held across a
// change of view. Only the current parameter can be covered by a derived view; the other one is
// read straight from its slot.
const arararofdoubleM& BaseModel(const ModelState& model, const SavedBaseStates& saved, int q) {
    if (model.DerivedParam != DerivedNone && q == model.CurParam && saved[q].saved) return saved[q].model;
    return model.ParamModel[q];
}

arararofdoubleM ComputeDerivedModel(const ModelState& model, const SurveyState& survey, const SavedBaseStates& saved,
                                    int d) {
    const int p = model.CurParam;
    if (p != 0 && p != 1) return {};
    // When one derived view follows another, this slot still holds the previous view's values, so
    // only its shape is used below.
    const arararofdoubleM& shown = model.ParamModel[p];
    if (shown.empty()) return {};
    switch (d) {
    case DerivedMetalFactor: {
        const arararofdoubleM& rho = BaseModel(model, saved, 0);
        const arararofdoubleM& m = BaseModel(model, saved, 1);
        if (!sameShape(rho, shown) || !sameShape(m, shown)) return {};
        arararofdoubleM out = shown;
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = 0; j < out[i].size(); ++j)
                for (std::size_t k = 0; k < out[i][j].size(); ++k) {
                    const double r = rho[i][j][k];
                    // A chargeability of 20 over a resistivity of 100 gives 200. The test also
                    // sends a NaN resistivity to 0.
                    out[i][j][k] = r > 0.0 ? m[i][j][k] * 1000.0 / r : 0.0;
                }
        return out;
    }
    case DerivedChangingFactor: return changingFactor(shown, survey);
    case DerivedColeColeChargeability:
    case DerivedTimeConstant:
    case DerivedCExponent: {
        // The view numbers 3, 4 and 5 select the extra models 0, 1 and 2.
        const arararofdoubleM& extra = survey.ExtraModels[d - DerivedColeColeChargeability];
        return !extra.empty() && sameShape(extra, shown) ? extra : arararofdoubleM{};
    }
    default: return {};
    }
}

bool SelectModelParam(DerivedViewContext& c, int d) {
    ModelState& m = c.plane.model;
    const int p = m.CurParam;
    if (p != 0 && p != 1) return false;
    if (d >= 1 && d <= 5) {
        // Comes before the computation because the changing factor reads the channel models. It is
        // skipped when another derived view is shown, since the slot then holds derived values.
        if (d == DerivedChangingFactor && m.DerivedParam == DerivedNone && c.storeChannel) c.storeChannel();
        arararofdoubleM values = ComputeDerivedModel(m, c.survey, c.saved, d);
        // Leaves before the slot, DerivedParam or the saved state is touched, so a view without
        // data keeps the current one in place.
        if (values.empty()) return false;
        // Only the step away from the base view saves. Going from view 1 to view 3 must not, or
        // the values of view 1 would replace the saved base state.
        if (m.DerivedParam == DerivedNone) {
            StoreSectionPlane(c.plane);
            SaveViewSettings(c.settings, p, c.choice);
            c.saved[p] = captureBase(m, p);
        }
        m.DerivedParam = d;
        const bool firstTime = c.settings.table.size() == ViewSettingsTableSize &&
                               c.settings.table[ViewSettingsIndex(p, 0, d, 3)].empty();
        RestoreViewSettings(c.settings, p, c.choice);
        c.plane.section.sectionData().DisplayFactor = 1.0;
        // Tested here because the next statement moves the values away; applyLook therefore gets
        // the model from its new place.
        const bool constant = constantModel(values);
        m.ParamModel[p] = std::move(values);
        applyLook(m, p, d, m.ParamModel[p]);
        if (firstTime) {
            // One value everywhere has no range of its own.
            if (constant)
                m.ParamRange[p] = complex{0.0, 10.0};
            else
                AutoColorRange(m, p);
        }
        ClearParamLimits(m, p);
    } else if (d == DerivedNone) {
        if (m.DerivedParam == DerivedNone) return false;
        // The settings are saved while DerivedParam still names the derived view and restored once
        // it names the base view.
        SaveViewSettings(c.settings, p, c.choice);
        m.DerivedParam = DerivedNone;
        RestoreViewSettings(c.settings, p, c.choice);
        // Runs after the settings are restored, so the saved base copy wins for any field that
        // both write.
        if (c.saved[p].saved) restoreBase(m, p, c.saved[p]);
        // Frees the model copy and clears the saved mark, so that BaseModel reads the slot again.
        c.saved[p] = extpardata{};
    } else {
        return false;
    }
    // The surfaces were built from the values shown before the switch and no longer match the
    // slot.
    for (arartpoint3d& surface : c.plane.view.IsoSurfaces) surface.clear();
    m.CurParam = -1;
    ShowParamPlane(c.plane, p);
    return true;
}

} // namespace qv
