/*
 * Helpers for the program's nested arrays: filling, copying, inserting and deleting, sorting,
 * collecting distinct values, statistics and colour ramps. The insert and delete functions build
 * their result in a local vector and move it into the target last, so source and target may be the
 * same array. The statistics leave out elements equal to NoValue, and the 2D and 3D extremes are
 * built on the 1D ones. Positions out of range are clamped rather than reported.
 */
#include "core/arrays.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qv {

namespace {

// Returned when an array has no valid element. Being far below ordinary data, it loses to real
// maxima when rows are combined; noMinimum mirrors it.
constexpr double noMaximum = -1e20;
constexpr double noMinimum = 1e20;

template <class T> void deleteAt(const std::vector<T>& src, int pos, std::vector<T>& dst) {
    std::vector<T> out(src);
    if (!out.empty()) {
        // Clamped to an existing element: with 3 elements, position 9 removes the last and -1 the
        // first. An empty array stays empty.
        const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::max(pos, 0)), out.size() - 1);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(p));
    }
    dst = std::move(out);
}

/// Inserts one slot at `p` (0..src.size()); with `unset` the slot keeps the element that was there,
/// which then stands twice, or stays zero at the end.
template <class T> void insertAt(const std::vector<T>& src, std::size_t p, T value, bool unset, std::vector<T>& dst) {
    // With {1, 2, 3} and p = 1, value 9 gives {1, 9, 2, 3} and an unset slot gives {1, 2, 2, 3};
    // unset at p = 3 gives {1, 2, 3, 0}.
    std::vector<T> out(src.size() + 1, T{});
    std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(p), out.begin());
    std::copy(src.begin() + static_cast<std::ptrdiff_t>(p), src.end(), out.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    if (!unset) out[p] = value;
    else if (p < src.size()) out[p] = src[p];
    dst = std::move(out);
}

} // namespace

// The fill functions change values only; sizes stay as the caller set them, and an empty array
// stays empty.
void FillBools(arofboolM& a, bool value) { std::fill(a.begin(), a.end(), value); }
void FillInts(arofintM& a, int value) { std::fill(a.begin(), a.end(), value); }
void FillInts2D(ararofintM& a, int value) {
    for (auto& row : a) FillInts(row, value);
}
void FillDoubles(arofdoubleM& a, double value) { std::fill(a.begin(), a.end(), value); }
void FillDoubles2D(ararofdoubleM& a, double value) {
    for (auto& row : a) FillDoubles(row, value);
}
void FillDoubles3D(arararofdoubleM& a, double value) {
    for (auto& plane : a) FillDoubles2D(plane, value);
}
void FillComplexes(arofcomplexM& a, const complex& value) { std::fill(a.begin(), a.end(), value); }
void FillComplexes2D(ararofcomplexM& a, const complex& value) {
    for (auto& row : a) FillComplexes(row, value);
}
void FillComplexes3D(arararofcomplexM& a, const complex& value) {
    for (auto& plane : a) FillComplexes2D(plane, value);
}

void CopyBools(const arofboolM& src, arofboolM& dst) { dst = src; }
void CopyInts(const arofintM& src, arofintM& dst) { dst = src; }
void CopyDoubles(const arofdoubleM& src, arofdoubleM& dst) { dst = src; }
void CopyComplexes(const arofcomplexM& src, arofcomplexM& dst) { dst = src; }
void CopyInts2D(const ararofintM& src, ararofintM& dst) { dst = src; }
void CopyBools2D(const ararofboolM& src, ararofboolM& dst) { dst = src; }
void CopyDoubles2D(const ararofdoubleM& src, ararofdoubleM& dst) { dst = src; }
void CopyComplexes2D(const ararofcomplexM& src, ararofcomplexM& dst) { dst = src; }
void CopyDoubles3D(const arararofdoubleM& src, arararofdoubleM& dst) { dst = src; }
void CopyComplexes3D(const arararofcomplexM& src, arararofcomplexM& dst) { dst = src; }

void InsertInt(const arofintM& src, int pos, int value, arofintM& dst) {
    // The upper clamp is the size itself, not size - 1 as in deleteAt, so a position at or past
    // the end appends.
    const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::max(pos, 0)), src.size());
    insertAt(src, p, value, value == InsertIntUnset, dst);
}

void InsertDouble(const arofdoubleM& src, int pos, double value, arofdoubleM& dst) {
    const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::max(pos, 0)), src.size());
    // NoValue plays the part that InsertIntUnset has for integers, so the marker itself cannot be
    // inserted as a value.
    insertAt(src, p, value, isNoValue(value), dst);
}

void DeleteDouble(const arofdoubleM& src, int pos, arofdoubleM& dst) { deleteAt(src, pos, dst); }
void DeleteInt(const arofintM& src, int pos, arofintM& dst) { deleteAt(src, pos, dst); }
void DeleteComplex(const arofcomplexM& src, int pos, arofcomplexM& dst) { deleteAt(src, pos, dst); }

arofcomplexM DoublesToComplexes(const arofdoubleM& d) {
    // The integer division drops an unpaired last double: 5 doubles give 2 pairs.
    arofcomplexM out(d.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = complex{d[2 * i], d[2 * i + 1]};
    return out;
}

arofdoubleM ComplexesToDoubles(const arofcomplexM& c) {
    arofdoubleM out;
    out.reserve(2 * c.size());
    for (const auto& z : c) {
        out.push_back(z.re);
        out.push_back(z.im);
    }
    return out;
}

// No element is skipped, the no-value marker included: it becomes about 18.63, which isNoValue no
// longer recognises. Zero gives minus infinity and a negative value NaN.
arofdoubleM LnOfDoubles(const arofdoubleM& a) {
    arofdoubleM out(a.size());
    std::transform(a.begin(), a.end(), out.begin(), [](double x) { return std::log(x); });
    return out;
}

arofdoubleM ExpOfDoubles(const arofdoubleM& a) {
    arofdoubleM out(a.size());
    std::transform(a.begin(), a.end(), out.begin(), [](double x) { return std::exp(x); });
    return out;
}

void SwapByte(unsigned char& a, unsigned char& b) { std::swap(a, b); }
void SwapInt(int& a, int& b) { std::swap(a, b); }
void SwapDouble(double& a, double& b) { std::swap(a, b); }
void SwapComplex(complex& a, complex& b) { std::swap(a, b); }

// Sorts only the first `count` elements and leaves the rest in place; a count below 0 or above the
// size is clamped. Strictly rising data returns at once and strictly falling data is reversed,
// both in linear time. Anything else, such as {1, 1, 2} with its equal neighbours, goes through
// the in-place heap sort, which keeps duplicates.
void EnsureAscending(arofdoubleM& values, std::int32_t count) {
    const auto n = static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(values.size())));
    const auto first = values.begin(), last = values.begin() + n;
    if (std::adjacent_find(first, last, [](double a, double b) { return !(a < b); }) == last) return;
    if (std::adjacent_find(first, last, [](double a, double b) { return !(a > b); }) == last) {
        std::reverse(first, last);
        return;
    }
    std::make_heap(first, last);
    std::sort_heap(first, last);
}

void EnsureAscendingArray(arofdoubleM& values) { EnsureAscending(values, static_cast<std::int32_t>(values.size())); }

void AddUniqueInt(arofintM& list, int value) {
    // Searching from the back finds recently added values first, which is quick when repeats come
    // close together; the outcome is the same from either end.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it == value) return;
    list.push_back(value);
}

void AddDistinctValue(arofdoubleM& list, double tolerance, double value) {
    if (isNoValue(value)) return;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::abs(*it - value) < tolerance) return;
    list.push_back(value);
}

// A point is a repeat only when both coordinates lie within the tolerance of the same stored
// point, a square and not a circle around it. Only `re` is tested for the no-value marker.
void AddUniquePoint(arofcomplexM& points, complex point, double tolerance) {
    if (isNoValue(point.re)) return;
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        if (std::fabs(it->re - point.re) < tolerance && std::fabs(it->im - point.im) < tolerance) return;
    points.push_back(point);
}

int CountValid(const arofdoubleM& a) {
    return static_cast<int>(std::count_if(a.begin(), a.end(), [](double x) { return !isNoValue(x); }));
}

double SumOfValid(const arofdoubleM& a) {
    double s = 0.0;
    for (double x : a)
        if (!isNoValue(x)) s += x;
    return s;
}

double MeanOfValid(const arofdoubleM& a) {
    const int c = CountValid(a);
    // Gives the marker instead of dividing by zero when nothing is valid.
    return c == 0 ? NoValue : SumOfValid(a) / c;
}

// Drops the value farthest from the mean and averages again until one value is left or the rest
// are equal. For {1, 2, 9} the mean is 4 and 9 goes; 1 and 2 then tie around 1.5, the lower index
// goes, and the result is 2. One value leaves per pass, so the cost grows with the square of the
// length.
double RobustMean(const arofdoubleM& a) {
    const int valid = CountValid(a);
    if (valid == 0) return NoValue;
    // Two values lie equally far from their mean, so the tie rule would drop the first and return
    // the second; their plain mean is returned instead.
    if (valid == 2) return MeanOfValid(a);
    std::vector<bool> kept(a.size(), true);
    double mean = 0.0;
    for (;;) {
        double sum = 0.0;
        int count = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (kept[i] && !isNoValue(a[i])) sum += a[i], ++count;
        // The count is at least 1 here: the first pass has a valid value, and a value is dropped
        // only while more than one remains.
        mean = sum / count;
        if (count <= 1) break;
        // The farthest value goes; ties keep the lowest index, and with all distances 0 the first
        // element is marked, which ends the loop with the common value as the mean.
        double best = -1.0;
        std::size_t worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!kept[i] || isNoValue(a[i])) continue;
            const double d = std::fabs(a[i] - mean);
            if (d > best) best = d, worst = i;
        }
        // No distance compared (every one is NaN): nothing can be dropped, and the loop would
        // otherwise mark the same element for ever.
        if (best < 0.0) break;
        kept[worst] = false;
        if (best == 0.0) break;
    }
    return mean;
}

double MaxOfDoubles(const arofdoubleM& a) {
    // Starting from a valid a[0] lets an array lying wholly below -1e20 return its own maximum.
    double m = (a.empty() || isNoValue(a[0])) ? noMaximum : a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (!isNoValue(a[i]) && a[i] > m) m = a[i];
    return m;
}

double MinOfDoubles(const arofdoubleM& a) {
    double m = (a.empty() || isNoValue(a[0])) ? noMinimum : a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (!isNoValue(a[i]) && a[i] < m) m = a[i];
    return m;
}

// The nested forms start from the first row's extreme (not from the no-extreme value), so rows
// whose values all lie beyond +-1e20 still give their true extreme.
double MaxOfDoubles2D(const ararofdoubleM& a) {
    if (a.empty()) return noMaximum;
    double m = MaxOfDoubles(a[0]);
    for (std::size_t i = 1; i < a.size(); ++i) m = std::max(m, MaxOfDoubles(a[i]));
    return m;
}

double MinOfDoubles2D(const ararofdoubleM& a) {
    if (a.empty()) return noMinimum;
    double m = MinOfDoubles(a[0]);
    for (std::size_t i = 1; i < a.size(); ++i) m = std::min(m, MinOfDoubles(a[i]));
    return m;
}

double MinOfDoubles3D(const arararofdoubleM& a) {
    if (a.empty()) return noMinimum;
    double m = MinOfDoubles2D(a[0]);
    for (std::size_t i = 1; i < a.size(); ++i) m = std::min(m, MinOfDoubles2D(a[i]));
    return m;
}

// Resolves a colour to plain 24-bit form. A top byte of 0xFF marks a system colour whose low byte
// is the table index, so 0xFF000005 gives 0xFFFFFF; an index past the table gives 0. Otherwise
// only the top byte is cleared.
int ColorToRGB(int color) {
    // The classic default system colours, by system colour index.
    static constexpr std::uint32_t systemColours[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};
    const auto u = static_cast<std::uint32_t>(color);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = u & 0xFFu;
        return index < std::size(systemColours) ? static_cast<int>(systemColours[index]) : 0;
    }
    return static_cast<int>(u & 0xFFFFFFu);
}

// Spreads k + 1 key colours over N + 1 entries. `colours` must hold at least min(N, k) + 1
// elements, and `out` must be another array, because it is overwritten before `colours` is read.
void InterpolateColors(int N, const arofintM& colours, int k, arofintM& out) {
    out.assign(static_cast<std::size_t>(std::max(N + 1, 0)), 0);
    // With no more steps than segments the first N + 1 colours are copied as they are, without
    // resolving system colours. A negative N leaves `out` empty.
    if (N <= k) {
        for (int i = 0; i <= N; ++i) out[static_cast<std::size_t>(i)] = colours[static_cast<std::size_t>(i)];
        return;
    }
    for (int s = 0; s < k; ++s) {
        const int c0 = ColorToRGB(colours[static_cast<std::size_t>(s)]);
        const int c1 = ColorToRGB(colours[static_cast<std::size_t>(s) + 1]);
        // For N = 10 and k = 3 the segments are 0..3, 3..6 and 6..10. N > k makes each segment at
        // least one step long, so the division by b - a below cannot be by zero.
        const int a = static_cast<int>(std::floor(double(s) * N / k));
        const int b = static_cast<int>(std::floor(double(s + 1) * N / k));
        // Both ends are included, so a shared entry is written twice: by one segment at t = 1 and
        // by the next at t = 0, with the same key colour.
        for (int i = a; i <= b; ++i) {
            const double t = double(i - a) / (b - a);
            int rgb = 0;
            // Each 8-bit channel is blended on its own, so a fraction or carry of one cannot spill
            // into its neighbour. From 0 to 255 at t = 1/3 gives 85.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int v0 = (c0 >> shift) & 0xFF;
                const int v1 = (c1 >> shift) & 0xFF;
                const int v = static_cast<int>(std::nearbyint(v0 + (v1 - v0) * t));
                rgb |= (v & 0xFF) << shift;
            }
            out[static_cast<std::size_t>(i)] = rgb;
        }
    }
}

} // namespace qv
