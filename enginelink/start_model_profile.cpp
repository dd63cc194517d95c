/*
 * Builds, edits and applies a layered start model. BuildDepthProfile condenses the 3D model into
 * statistics per cell layer and derives from them one layer with a value and a spread; the Set,
 * Add and Remove functions then change that layered model in place. ComputeCellLayers samples it
 * onto the cell layers, and ApplyStartModel copies the samples into the columns of a parameter.
 * The four arrays of the layered model must stay equally long, with tops increasing downwards,
 * because the functions index them by the same layer number without checking.
 */
#include "enginelink/start_model_profile.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double MinStep = 0.01; // smallest layer thickness and top distance, m

/// Values of cell layer k over all columns; in log mode only the positive ones (their logarithm
/// is what is averaged).
arofdoubleM layerSamples(const arararofdoubleM& target, std::size_t k, bool logMode) {
    // Columns too short to have layer k are skipped, so the result can be empty and the caller has
    // to handle that before dividing by its size.
    arofdoubleM out;
    for (const ararofdoubleM& row : target)
        for (const arofdoubleM& column : row) {
            if (k >= column.size()) continue;
            const double v = column[k];
            if (!std::isfinite(v) || (logMode && v <= 0.0)) continue;
            out.push_back(logMode ? std::log(v) : v);
        }
    return out;
}

bool isNumber(double v) { return v != NoValue && std::isfinite(v); }

} // namespace

// Returns the lower limit in re and the upper in im. In log mode the spread is a factor: value 100
// with spread 100 gives f = 2 and limits 50..200, while in linear mode it gives 0..200, both
// before bounding to L..U.
complex SpreadLimits(const StartModelProfile& p, double value, double spread) {
    const double L = p.in.MinValue, U = p.in.MaxValue;
    if (p.in.LogMode) {
        const double f = 1.0 + spread / 100.0;
        return {std::max(L, value / f), std::min(U, value * f)};
    }
    return {std::max(L, value - spread), std::min(U, value + spread)};
}

StartModelProfile BuildDepthProfile(const StartModelInputs& in, bool limitsOn) {
    StartModelProfile p;
    p.in = in;
    p.limitsOn = limitsOn;
    const double L = in.MinValue, U = in.MaxValue;
    const bool lg = in.LogMode;
    // Depths are node levels, so there is one cell layer fewer; a single level or none leaves no
    // layers and thus no statistics.
    const std::size_t layers = in.Depths.size() > 1 ? in.Depths.size() - 1 : 0;
    double value = in.MeanValue;

    if (in.FromModel && layers > 0) {
        DepthLevelStats& s = p.stats;
        for (std::size_t k = 0; k < layers; ++k) {
            const arofdoubleM x = layerSamples(in.Target, k, lg);
            // A layer without a usable cell (all <= 0 in log mode) is shown at the default value.
            double mean = lg ? std::log(std::max(in.MeanValue, 1e-300)) : in.MeanValue, lo = mean, hi = mean, d = 0.0;
            if (!x.empty()) {
                double sum = 0.0;
                lo = hi = x.front();
                for (double v : x) {
                    sum += v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                mean = sum / static_cast<double>(x.size());
            }
            auto back = [lg](double v) { return lg ? std::exp(v) : v; };
            // In log mode the averaging is done on logarithms and only the results are turned
            // back: cells of 10 and 1000 have the mean 100, a mean deviation of ln 10 and
            // therefore a band of 10..1000.
            const double m = std::clamp(back(mean), L, U);
            const double centre = lg ? std::log(m) : m; // deviations from the bounded mean
            for (double v : x) d += std::fabs(v - centre);
            if (!x.empty()) d /= static_cast<double>(x.size());
            s.Mean.push_back(m);
            s.Min.push_back(std::clamp(back(lo), L, U));
            s.Max.push_back(std::clamp(back(hi), L, U));
            // One bound per side is enough here, since the centre already lies within L..U and d
            // is not negative.
            s.LowerBand.push_back(std::max(L, back(centre - d)));
            s.UpperBand.push_back(std::min(U, back(centre + d)));
        }
    }

    // Without statistics the default value and the spread both stay as they came in, even when
    // UseMean is set.
    if (in.UseMean && p.stats.size() > 0) {
        const DepthLevelStats& s = p.stats;
        const double n = static_cast<double>(s.size());
        double sum = 0.0, spreadSum = 0.0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            const double m = s.Mean[k];
            if (lg) {
                sum += std::log(m);
                // A band at 0 (a lower bound of 0 in log mode) gives no ratio: that layer counts as 1.
                const double a = s.LowerBand[k] > 0.0 ? m / s.LowerBand[k] : 1.0;
                const double b = m > 0.0 ? s.UpperBand[k] / m : 1.0;
                // The upward and downward ratios are averaged: mean 100 with a band of 10..1000
                // gives (10 + 10) / 2 = 10, shown further down as 100 * (10 - 1) = 900 per cent.
                spreadSum += (a + b) / 2.0;
            } else {
                sum += m;
                spreadSum += (std::fabs(m - s.LowerBand[k]) + std::fabs(m - s.UpperBand[k])) / 2.0;
            }
        }
        value = lg ? std::exp(sum / n) : sum / n;
        const double a = spreadSum / n;
        if (lg) {
            // The floor of 0.1 keeps the spread at 10 per cent or more, so a uniform model does
            // not get limits that coincide with its value.
            p.spreadText = FloatToTextDigits(100.0 * std::max(a - 1.0, 0.1), 0, 0);
        } else {
            // A uniform model has no deviation at all; the incoming spread then takes over, as a
            // spread of 0 would leave the value no room.
            p.spreadText = a < 1e-7 ? FloatToTextDigits(in.LimitSpread, 1, 0) : FloatToTextDigits(a, 1, 0);
        }
    } else {
        p.spreadText = FloatToTextDigits(in.LimitSpread, lg ? 0 : 1, 0);
    }
    // The number is read back from the text so that the limits follow the spread as shown, not the
    // unrounded one.
    p.spread = TextToFloatChecked(p.spreadText, true, 0.0, 0.0);
    if (!isNumber(p.spread)) p.spread = in.LimitSpread;

    p.model = LayeredModel{};
    p.model.Values = {value};
    if (limitsOn) {
        const complex lim = SpreadLimits(p, value, p.spread);
        p.model.Lower = {lim.re};
        p.model.Upper = {lim.im};
    }
    return p;
}

bool SetLayerTop(LayeredModel& m, int r, double top) {
    // The first top is the surface of the model and cannot be edited, and the last layer has no
    // boundary below to respect.
    if (r < 1 || r >= m.count() || !isNumber(top)) return false;
    if (!(top > m.Tops[r - 1] + MinStep)) return false;
    if (r < m.count() - 1 && !(top < m.Tops[r + 1] - MinStep)) return false;
    m.Tops[r] = top;
    return true;
}

bool SetLayerThickness(LayeredModel& m, int r, double thickness) {
    if (r < 0 || r >= m.count() - 1 || !isNumber(thickness)) return false;
    if (thickness < MinStep || thickness > 10000.0) return false;
    const double shift = thickness - m.thickness(r);
    // Moving every deeper top by the same shift keeps the other thicknesses: with tops 0, 10, 25,
    // setting layer 0 to 12 gives 0, 12, 27.
    for (int k = r + 1; k < m.count(); ++k) m.Tops[k] += shift;
    return true;
}

bool SetLayerValue(const StartModelProfile& p, LayeredModel& m, int r, double value) {
    if (r < 0 || r >= m.count() || !isNumber(value)) return false;
    if (value < p.in.MinValue || value > p.in.MaxValue) return false;
    m.Values[r] = value;
    // A limit the new value has passed is pulled along to it, which keeps lower <= value <= upper
    // without refusing the entry.
    if (m.Lower[r] != NoLimit && m.Lower[r] > value) m.Lower[r] = value;
    if (m.Upper[r] != NoLimit && m.Upper[r] < value) m.Upper[r] = value;
    return true;
}

namespace {

// Shared by both limit columns. Clearing one limit clears its partner too, and setting the first
// one fills the partner with the layer's value, so a layer is not left with half a pair.
bool setLimit(const StartModelProfile& p, LayeredModel& m, int r, std::optional<double> v, bool lower) {
    if (r < 0 || r >= m.count()) return false;
    if (!v || !isNumber(*v)) {
        m.Lower[r] = m.Upper[r] = NoLimit;
        return true;
    }
    const double L = p.in.MinValue, U = p.in.MaxValue, value = m.Values[r];
    const bool ok = lower ? (*v >= L && *v <= std::min(value, U)) : (*v >= std::max(L, value) && *v <= U);
    if (!ok) return false;
    (lower ? m.Lower : m.Upper)[r] = *v;
    // A layer has both limits or none: the other one starts at the value.
    double& other = (lower ? m.Upper : m.Lower)[r];
    if (other == NoLimit) other = value;
    return true;
}

} // namespace

bool SetLayerLower(const StartModelProfile& p, LayeredModel& m, int r, std::optional<double> lower) {
    return setLimit(p, m, r, lower, true);
}

bool SetLayerUpper(const StartModelProfile& p, LayeredModel& m, int r, std::optional<double> upper) {
    return setLimit(p, m, r, upper, false);
}

// The new top is settled before anything is inserted. With depths 0..40, a single layer is split
// at 20; splitting the last layer of tops 0, 20 puts the new one at 30. When the last top already
// lies below the deepest level, the new layer starts one thickest-layer thickness further down.
void AddLayer(StartModelProfile& p, int r) {
    LayeredModel& m = p.model;
    r = std::clamp(r, 0, m.count() - 1);
    const arofdoubleM& depths = p.in.Depths;
    const double deepest = depths.empty() ? 0.0 : depths.back();
    double top;
    if (r < m.count() - 1) {
        top = (m.Tops[r] + m.Tops[r + 1]) / 2.0;
    } else if (m.count() == 1) {
        top = ((depths.empty() ? 0.0 : depths.front()) + deepest) / 2.0;
    } else if (deepest >= m.Tops.back()) {
        top = (deepest + m.Tops[r]) / 2.0;
    } else {
        double thickest = 0.0;
        for (int k = 0; k + 1 < m.count(); ++k) thickest = std::max(thickest, m.thickness(k));
        top = m.Tops.back() + thickest;
    }
    // A boundary must lie below the one above it; a model without depth room still gets its layer.
    if (!(top > m.Tops[r])) top = m.Tops[r] + 1.0;
    // All four arrays grow at r + 1, so the copy sits below layer r and the deeper layers keep
    // their own values and limits.
    const auto at = [r](arofdoubleM& v) { return v.begin() + r + 1; };
    m.Tops.insert(at(m.Tops), top);
    m.Values.insert(at(m.Values), m.Values[r]);
    m.Lower.insert(at(m.Lower), m.Lower[r]);
    m.Upper.insert(at(m.Upper), m.Upper[r]);
    // The limits copied from layer r are replaced only when limits are on; otherwise the new layer
    // inherits them as they are.
    if (p.limitsOn && isNumber(p.spread)) {
        const complex lim = SpreadLimits(p, m.Values[r + 1], p.spread);
        m.Lower[r + 1] = lim.re;
        m.Upper[r + 1] = lim.im;
    }
}

// With tops 0, 10, 20, removing layer 0 erases the top 10, so the next layer now starts at 0,
// while removing layer 2 erases the top 20. The first top therefore survives every removal.
void RemoveLayer(LayeredModel& m, int r) {
    if (m.count() <= 1) return;
    r = std::clamp(r, 0, m.count() - 1);
    // The boundary below the removed layer goes, so the layer below starts at its top; the last
    // layer takes its own top with it.
    const int boundary = r < m.count() - 1 ? r + 1 : r;
    m.Tops.erase(m.Tops.begin() + boundary);
    m.Values.erase(m.Values.begin() + r);
    m.Lower.erase(m.Lower.begin() + r);
    m.Upper.erase(m.Upper.begin() + r);
}

// Each addition splits the same row r again: from one layer over depths 0..40 with r = 0, asking
// for four layers gives tops 0, 5, 10, 20.
void SetLayerCount(StartModelProfile& p, int r, int n) {
    n = std::max(n, 1);
    while (p.model.count() < n) AddLayer(p, r);
    while (p.model.count() > n) RemoveLayer(p.model, std::min(r, p.model.count() - 1));
}

// A cell of 0..4 is sampled at depths 1, 2 and 3. With tops 0, 2 and values 10, 1000 the samples
// are 10, 1000, 1000, whose geometric mean is about 215.
CellLayerResults ComputeCellLayers(const LayeredModel& m, const arofdoubleM& depths, bool logMode) {
    CellLayerResults out;
    const int count = m.count();
    for (std::size_t i = 0; i + 1 < depths.size(); ++i) {
        const double z0 = depths[i], dz = depths[i + 1] - depths[i];
        double sum = 0.0, lower = 1e300, upper = -1e300;
        int noLimit = 0;
        for (int j = 1; j <= 3; ++j) {
            const double z = z0 + dz * j / 4.0;
            int r = 0;
            while (r + 1 < count && m.Tops[r + 1] <= z) ++r;
            const double v = m.Values[r];
            sum += logMode ? std::log(std::max(v, 1e-300)) : v;
            if (!m.hasLimits(r)) {
                ++noLimit;
                continue;
            }
            lower = std::min(lower, m.Lower[r]);
            upper = std::max(upper, m.Upper[r]);
        }
        double value = logMode ? std::exp(sum / 3.0) : sum / 3.0;
        complex lim{0.0, 0.0};
        // Limits need at least two of the three samples to have them, and they span the widest
        // range among those samples.
        if (noLimit <= 1) lim = {lower, upper};
        if (lim.re != 0.0 && lim.im != 0.0) {
            // A sample without limits still counts in the average and can pull it outside the
            // range of the others, hence the clamp.
            value = std::clamp(value, lim.re, lim.im);
            out.Range.re = std::min(out.Range.re, lim.re);
            out.Range.im = std::max(out.Range.im, lim.im);
        }
        out.LayerValues.push_back(value);
        out.LayerLimits.push_back(lim);
    }
    return out;
}

arofdoubleM NodeLevelDepths(const arararoffloat3dM& nodes) {
    arofdoubleM out;
    if (nodes.empty() || nodes[0].empty()) return out;
    const aroffloat3dM& column = nodes[0][0];
    // The absolute difference makes the depths positive whichever way z points, and the first one
    // is 0.
    for (const float3d& n : column) out.push_back(std::fabs(n.z - column.front().z));
    return out;
}

// Every column is checked before the first one is written, so a refused model is left untouched.
bool ApplyStartModel(const CellLayerResults& r, int param, ModelState& model, double& minParam, double& maxParam) {
    if (param < 0 || param > 1) return false;
    arararofdoubleM& values = model.ParamModel[param];
    arararofcomplexM& limits = model.ParamCellLimits[param];
    const std::size_t layers = r.LayerValues.size();
    if (values.empty() || layers == 0) return false;
    for (const ararofdoubleM& row : values)
        for (const arofdoubleM& column : row)
            if (column.size() != layers) return false;
    // Limits of another shape than the model are rebuilt with it.
    const bool limitsFit = limits.size() == values.size() &&
                           std::all_of(limits.begin(), limits.end(), [&](const ararofcomplexM& row) {
                               return row.size() == values[0].size();
                           });
    if (!limitsFit) limits.assign(values.size(), ararofcomplexM(values[0].size(), arofcomplexM(layers)));
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values[i].size(); ++j) {
            values[i][j] = r.LayerValues;
            limits[i][j] = r.LayerLimits;
        }
    model.ParamOrigin[param] = ModelOrigin::Start;
    // Range keeps its starting value of 1e30 when no cell layer has limits; the test then leaves
    // both ranges alone.
    if (r.Range.re < 1e20) {
        complex& shown = model.ParamRange[param];
        shown.re = std::min(shown.re, r.Range.re);
        shown.im = std::max(shown.im, r.Range.im);
        minParam = std::min(minParam, r.Range.re);
        maxParam = std::max(maxParam, r.Range.im);
    }
    return true;
}

// Each layer adds its top and its end at the same value; since the end equals the next top, the
// line between two layers is horizontal. The last segment is at least 0.1 long, even when bottom
// lies above its top.
arofcomplexM StaircasePoints(const arofdoubleM& tops, const arofdoubleM& values, double bottom) {
    arofcomplexM out;
    const std::size_t n = std::min(tops.size(), values.size());
    for (std::size_t r = 0; r < n; ++r) {
        const double end = r + 1 < n ? tops[r + 1] : std::max(bottom, tops[r] + 0.1);
        out.push_back({values[r], tops[r]});
        out.push_back({values[r], end});
    }
    return out;
}

} // namespace qv
