#include "layout/boreholes.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "common/no_value.h"
#include "core/arrays.h"
#include "core/number_text.h"
#include "core/project_file.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace qv {

namespace {

constexpr double FileMark = 153.0;
constexpr double Unset = 123456789.0;
constexpr int HeaderReserved = 100;
constexpr int EntryReserved = 95;
// The fewest doubles one entry can take: 22 for items 1..19 with empty texts and arrays, 101 for
// the reserved block and the plan items, 1 for the trailing empty array.
constexpr std::size_t MinEntryDoubles = 22 + 101 + 1;

// Layers pair up as (top, bottom): 0, d0, d0, d1, ..., d(n-2), d(n-1).
void rebuildPairs(carotagedata& c) {
    const std::size_t n = c.depths.size();
    c.curve.resize(2 * n, complex(0.0, 0.0));
    for (std::size_t k = 0; k < n; ++k) {
        c.curve[2 * k] = complex(k == 0 ? 0.0 : c.depths[k - 1], c.curve[2 * k].im);
        c.curve[2 * k + 1] = complex(c.depths[k], c.curve[2 * k + 1].im);
    }
}

template <class T> void doubleUp(std::vector<T>& v, std::size_t target) {
    if (v.size() == target) return;
    std::vector<T> out(target);
    for (std::size_t k = 0; k < target; ++k)
        if (k / 2 < v.size()) out[k] = v[k / 2];
    v = std::move(out);
}

template <class T> void halve(std::vector<T>& v, std::size_t n) {
    std::vector<T> out(n);
    for (std::size_t k = 0; k < n && 2 * k < v.size(); ++k) out[k] = v[2 * k];
    v = std::move(out);
}

void writeText(DoubleWriter& w, const std::string& s) { w.writeString(s); }

std::string readText(DoubleReader& r) { return decodeStoredText1251(r.readString()); }

double finiteValue(DoubleReader& r, const char* what) {
    const double v = r.readDouble();
    if (!std::isfinite(v)) throw StreamError(std::string("a value of ") + what + " is not a number");
    return v;
}

std::int32_t int32Value(DoubleReader& r) {
    return static_cast<std::int32_t>(r.readIntIn(INT32_MIN, INT32_MAX));
}

template <class T> std::vector<T> ints(DoubleReader& r) {
    const std::size_t n = r.readCount(1);
    std::vector<T> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(int32Value(r));
    return v;
}

arofdoubleM finiteArray(DoubleReader& r, const char* what) {
    const std::size_t n = r.readCount(1);
    arofdoubleM v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(finiteValue(r, what));
    return v;
}

void readEntry(DoubleReader& r, carotagedata& c) {
    c.caption = readText(r);
    c.xsec = finiteValue(r, "a position");
    c.widthpct = r.readDouble();
    c.kind = static_cast<std::int32_t>(r.readIntIn(0, 3));
    c.norming = static_cast<std::int32_t>(r.readIntIn(0, 2));
    c.dataindex = int32Value(r);
    c.tolog = r.readBool();
    c.sourcename = readText(r);
    c.colEdges = r.readComplex();
    {
        const std::size_t n = r.readCount(2);
        c.curve.clear();
        c.curve.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double depth = finiteValue(r, "a depth");
            c.curve.emplace_back(depth, r.readDouble());
        }
    }
    c.colors = ints<std::int32_t>(r);
    c.patterns = ints<std::int32_t>(r);
    {
        const std::size_t n = r.readCount(1);
        c.names.clear();
        for (std::size_t i = 0; i < n; ++i) c.names.push_back(readText(r));
    }
    c.valueRange = r.readComplex();
    c.color = int32Value(r);
    c.center = r.readDouble();
    c.thick = finiteArray(r, "a thickness");
    c.depths = finiteArray(r, "a depth");
    c.reserved = r.readDouble();
    for (int i = 0; i < EntryReserved + 1; ++i) r.readDouble(); // reserved block and ztop
    c.xplan = r.readDouble();
    c.yplan = r.readDouble();
    c.anglexz = r.readDouble();
    c.angleyz = r.readDouble();
    const double again = r.readDouble();
    if (c.xplan == Unset) c.xplan = c.xsec;
    if (c.yplan == Unset) c.yplan = 0.0;
    if (again != Unset) c.anglexz = again;
    if (c.anglexz == Unset) c.anglexz = 0.0;
    if (c.angleyz == Unset) c.angleyz = 0.0;
    if (!std::isfinite(c.xplan) || !std::isfinite(c.yplan) || !std::isfinite(c.anglexz) || !std::isfinite(c.angleyz))
        throw StreamError("a borehole's plan position or angle is not a number");
    if (r.readCount(1) != 0) throw StreamError("a borehole entry does not end where it should");
    // The drawing walks the layer arrays side by side; a lithology column whose arrays disagree
    // would be drawn from someone else's layers.
    if (c.kind == 2) {
        const std::size_t n = c.depths.size();
        const auto fits = [n](std::size_t m) { return m == n || m == 2 * n; };
        if (c.thick.size() != n || !fits(c.colors.size()) || !fits(c.patterns.size()) || !fits(c.names.size()))
            throw StreamError("a lithology column's layer lists have different lengths");
    }
}

} // namespace

void ToDisplayLayout(carotagedata& c) {
    rebuildPairs(c);
    const std::size_t m = c.curve.size();
    doubleUp(c.colors, m);
    doubleUp(c.patterns, m);
    doubleUp(c.names, m);
}

void ToEditingLayout(carotagedata& c) {
    const std::size_t n = c.curve.size() / 2;
    c.depths.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) c.depths[k] = c.curve[2 * k + 1].re;
    if (c.kind == 3) {
        c.colors.assign(n, 255);
        c.patterns.assign(n, 1);
        halve(c.names, n);
    } else {
        halve(c.colors, n);
        halve(c.patterns, n);
        halve(c.names, n);
    }
    c.thick.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) c.thick[k] = k == 0 ? c.depths[0] : c.depths[k] - c.depths[k - 1];
}

std::size_t LogScaleLeftOut(const carotagedata& c) {
    std::size_t n = 0;
    for (const complex& p : c.curve) n += !(p.im > 0.0);
    return n;
}

void PrepareLogCurves(arcar& list) {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (carotagedata& c : list) {
        c.shown = c.curve;
        if (c.tolog) {
            // Only values above 0 have a logarithm. A log curve leaves the others out; a column
            // keeps one entry per sample (its rows find their values by index) and paints none there.
            c.shown.clear();
            for (const complex& p : c.curve)
                if (p.im > 0.0) c.shown.push_back(complex(p.re, std::log(p.im)));
                else if (c.kind != 0) c.shown.push_back(complex(p.re, gap));
        }
        arofdoubleM values;
        for (const complex& s : c.shown)
            if (std::isfinite(s.im)) values.push_back(s.im);
        c.center = RobustMean(values);
    }
    for (carotagedata& c : list) {
        if (c.norming == 1 || c.norming == 2)
            for (auto& s : c.shown) s = complex(s.re, s.im - c.center);
        double lo = 1e19, hi = -1e19;
        for (const auto& s : c.shown)
            if (std::isfinite(s.im)) lo = std::min(lo, s.im), hi = std::max(hi, s.im);
        c.valueRange = complex(lo, hi);
    }
}

std::vector<std::uint8_t> CarotageFileBytes(arcar& list) {
    DoubleWriter w;
    w.writeDouble(FileMark);
    for (int i = 0; i < HeaderReserved; ++i) w.writeDouble(Unset);
    w.writeDouble(1.0);
    w.writeInt(static_cast<std::int64_t>(list.size()));
    for (carotagedata& c : list) {
        if (c.caption.empty()) c.caption = FloatToTextDigits(c.xsec, 2, 1);
        writeText(w, c.caption);
        w.writeDouble(c.xsec);
        w.writeDouble(c.widthpct);
        w.writeInt(c.kind);
        w.writeInt(c.norming);
        w.writeInt(c.dataindex);
        w.writeBool(c.tolog);
        writeText(w, c.sourcename);
        w.writeComplex(c.colEdges);
        if (c.kind == 2) {
            carotagedata pairs;
            pairs.depths = c.depths;
            rebuildPairs(pairs);
            w.write(pairs.curve);
        } else {
            w.write(c.curve);
        }
        w.write(c.colors);
        w.write(c.patterns);
        w.write(c.names);
        w.writeComplex(c.valueRange);
        w.writeInt(c.color);
        w.writeDouble(c.center);
        w.write(c.thick);
        w.write(c.depths);
        w.writeDouble(c.reserved);
        for (int i = 0; i < EntryReserved; ++i) w.writeDouble(Unset);
        w.writeDouble(c.ztop);
        w.writeDouble(c.xplan);
        w.writeDouble(c.yplan);
        w.writeDouble(c.anglexz);
        w.writeDouble(c.angleyz);
        w.writeDouble(c.anglexz);
        w.writeInt(0);
    }
    return w.takeBytes();
}

bool SaveCarotageFile(const std::string& path, arcar& list, std::string* message) {
    // Through a temporary file: a save that fails or is killed keeps the old file whole.
    std::string reason;
    if (writeFileAtomically(path, CarotageFileBytes(list), &reason)) return true;
    if (message) *message = "Cannot write the borehole file " + path + " (" + reason + ")";
    return false;
}

CarotageLoad ReadCarotageBytes(const std::vector<std::uint8_t>& bytes, arcar& list, bool editorLayout,
                               std::string* message) {
    DoubleReader r(bytes);
    try {
        if (r.remainingDoubles() < 1 || r.readDouble() != FileMark) {
            if (message) *message = "This is not a borehole file.";
            return CarotageLoad::notCarotage;
        }
        for (int i = 0; i < HeaderReserved; ++i) r.readDouble();
        const double flag = r.readDouble();
        if (!std::isfinite(flag)) throw StreamError("the length unit is not a number");
        const double factor = (flag == Unset || flag == 1.0) ? 1.0 : 1000.0;
        const std::size_t n = r.readCount(MinEntryDoubles);
        arcar fresh = list; // entries that exist keep what the file does not carry
        fresh.resize(n);
        for (carotagedata& c : fresh) readEntry(r, c);
        for (carotagedata& c : fresh) {
            c.xsec *= factor;
            for (double& d : c.depths) d *= factor;
            for (double& t : c.thick) t *= factor;
            for (auto& p : c.curve) p = complex(p.re * factor, p.im);
        }
        if (!editorLayout) {
            // Each column is tested on its own: the writer gives every lithology column pairs,
            // whatever kind the first borehole of the file is.
            for (carotagedata& c : fresh) {
                const bool pairs = c.curve.size() == 2 * c.depths.size();
                if (c.kind == 0 || !(c.curve.empty() || pairs)) continue;
                // A parameter column without layer depths keeps its own samples: rebuilding them
                // from nothing would empty it.
                if ((c.kind == 1 || c.kind == 3) && c.depths.empty()) continue;
                ToDisplayLayout(c);
            }
        }
        PrepareLogCurves(fresh);
        list.swap(fresh);
        return CarotageLoad::loaded;
    } catch (const StreamError& e) {
        if (message) *message = std::string("The borehole file is damaged or cut short (") + e.what() + ").";
        return CarotageLoad::damaged;
    }
}

CarotageLoad LoadCarotageFile(const std::string& path, arcar& list, bool editorLayout, std::string* message) {
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(path, bytes); !why.empty()) {
        if (message) *message = "Cannot open the borehole file " + path + ": " + why + ".";
        return CarotageLoad::cannotOpen;
    }
    removeStaleTemporaries(path);
    return ReadCarotageBytes(bytes, list, editorLayout, message);
}

} // namespace qv
