#pragma once

// The main program's own dynamic arrays (boolean, float and string; the double, integer, complex and
// point arrays it shares with the engine come from common/arrays.h) and the free routines that
// fill, copy, grow, shrink and summarise them.
// std::vector copies on assignment, so every copy below is independent storage. The statistics
// skip the no-value marker; the element-wise routines do not.

#include "common/arrays.h"
#include "common/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The main program's own arrays beside the shared ones of common/arrays.h.
using arofboolM = std::vector<bool>;
using ararofboolM = std::vector<arofboolM>;
using arararofboolM = std::vector<ararofboolM>;
using arofsingleM = std::vector<float>;
using arofstrM = std::vector<std::string>;
using ararofstrM = std::vector<arofstrM>;

// Fill: every element, every level.
void FillBools(arofboolM& a, bool value);
void FillInts(arofintM& a, int value);
void FillInts2D(ararofintM& a, int value);
void FillDoubles(arofdoubleM& a, double value);
void FillDoubles2D(ararofdoubleM& a, double value);
void FillDoubles3D(arararofdoubleM& a, double value);
void FillComplexes(arofcomplexM& a, const complex& value);
void FillComplexes2D(ararofcomplexM& a, const complex& value);
void FillComplexes3D(arararofcomplexM& a, const complex& value);

// Copy: the destination is replaced by independent storage (deep for the nested forms).
void CopyBools(const arofboolM& src, arofboolM& dst);
void CopyInts(const arofintM& src, arofintM& dst);
void CopyDoubles(const arofdoubleM& src, arofdoubleM& dst);
void CopyComplexes(const arofcomplexM& src, arofcomplexM& dst);
void CopyInts2D(const ararofintM& src, ararofintM& dst);
void CopyBools2D(const ararofboolM& src, ararofboolM& dst);
void CopyDoubles2D(const ararofdoubleM& src, ararofdoubleM& dst);
void CopyComplexes2D(const ararofcomplexM& src, ararofcomplexM& dst);
void CopyDoubles3D(const arararofdoubleM& src, arararofdoubleM& dst);
void CopyComplexes3D(const arararofcomplexM& src, arararofcomplexM& dst);

/// The value of InsertInt that leaves the new slot unset.
inline constexpr int InsertIntUnset = 123456;

/// dst = src with one more element at `pos` (limited to the new last index, so a position beyond the
/// end appends); the new element is `value` unless it is 123456, in which case the slot keeps the
/// element that was there (it then stands twice), or 0 at the end.
void InsertInt(const arofintM& src, int pos, int value, arofintM& dst);
/// As InsertInt for doubles; NoValue leaves the slot unset. The position should lie in
/// 0..src.size(); one outside is clamped into that range.
void InsertDouble(const arofdoubleM& src, int pos, double value, arofdoubleM& dst);
/// dst = src without the element at `pos`; a position beyond the last index removes the last
/// element. An empty source gives an empty destination.
void DeleteDouble(const arofdoubleM& src, int pos, arofdoubleM& dst);
void DeleteInt(const arofintM& src, int pos, arofintM& dst);
void DeleteComplex(const arofcomplexM& src, int pos, arofcomplexM& dst);

/// (d0, d1, d2, d3, ...) -> ((d0, d1), (d2, d3), ...); an odd last double is dropped.
arofcomplexM DoublesToComplexes(const arofdoubleM& d);
/// re and im of every element in turn.
arofdoubleM ComplexesToDoubles(const arofcomplexM& c);
/// ln x / e^x of every element; the marker is not skipped.
arofdoubleM LnOfDoubles(const arofdoubleM& a);
arofdoubleM ExpOfDoubles(const arofdoubleM& a);

void SwapByte(unsigned char& a, unsigned char& b);
void SwapInt(int& a, int& b);
void SwapDouble(double& a, double& b);
void SwapComplex(complex& a, complex& b);

/// Orders the first `count` values ascending: kept when strictly ascending, reversed when strictly
/// descending, else (also equal neighbours) heap-sorted in place. A count beyond the list orders
/// the whole list.
void EnsureAscending(arofdoubleM& values, std::int32_t count);
/// EnsureAscending over the whole list: node positions or depths put into ascending order.
void EnsureAscendingArray(arofdoubleM& values);
/// Appends `value` unless `list` already holds it (searched from the last element down).
void AddUniqueInt(arofintM& list, int value);
/// Appends `value` unless it is NoValue or some entry lies closer than `tolerance`
/// (|entry - value| < tolerance; searched from the last entry down).
void AddDistinctValue(arofdoubleM& list, double tolerance, double value);
/// Appends `point` unless its x is NoValue or an entry lies within `tolerance` of it in both x and
/// y (strictly; a tolerance of 0 appends every point).
void AddUniquePoint(arofcomplexM& points, complex point, double tolerance);

// Statistics: every routine skips the no-value marker.
int CountValid(const arofdoubleM& a);
/// 0 when no element is valid.
double SumOfValid(const arofdoubleM& a);
/// NoValue when no element is valid.
double MeanOfValid(const arofdoubleM& a);
/// The mean after dropping, one pass at a time, the value farthest from the current mean, until
/// one value is left or all kept values are equal. Two valid values give their plain mean; none
/// gives NoValue. Ends after at most one pass per value; a NaN among the values makes the mean NaN.
double RobustMean(const arofdoubleM& a);
/// Largest / smallest valid element; -1e20 / 1e20 when there is none.
double MaxOfDoubles(const arofdoubleM& a);
double MinOfDoubles(const arofdoubleM& a);
double MaxOfDoubles2D(const ararofdoubleM& a);
double MinOfDoubles2D(const ararofdoubleM& a);
double MinOfDoubles3D(const arararofdoubleM& a);

/// The RGB value (red in the low byte) of a colour value; system colour values (top byte 0xFF,
/// the index in the low byte) become the classic default colour of that index.
int ColorToRGB(int color);
/// N + 1 colours ramped linearly through colours[0..k]; with N <= k the first N + 1 given colours.
void InterpolateColors(int N, const arofintM& colours, int k, arofintM& out);

} // namespace qv
