#pragma once

// Number <-> text conversions that every window, reader and writer of the main program uses.
// All of them are locale-independent (a point is the decimal separator on output; on input the
// first comma of a text is read as a point) and keep no state, so they are safe from any thread.

#include "core/arrays.h"

#include <cmath>
#include <string>
#include <string_view>

namespace qv {

/// One word read as a number. Whether a word is a number and what it is worth come from this one
/// reading, so that a check for a spoilt number and the value read agree on every spelling.
struct NumberWord {
    /// Spelt as a number: the syntax of TextToFloatChecked (the first comma a point), or "inf",
    /// "infinity", "nan" in any case with an optional sign, as C's strtod spells them.
    bool number = false;
    /// A number that a double holds. A number beyond the range is not finite; one below the
    /// range ("1,5e-999"), and one that only a subnormal double holds ("1e-320"), is finite and
    /// reads as 0.
    bool finite = false;
    double value = 0.0; ///< the value when finite, else NoValue
};
/// Reads `text` (optional leading blanks, nothing after the word) as TextToFloatChecked does,
/// telling a number that is not finite from a text that is no number.
NumberWord ReadNumberWord(std::string_view text);

/// Reads `text` as one number: optional leading spaces, optional sign, digits with an optional
/// point and fraction, optional exponent; nothing may follow. The first comma counts as a point;
/// a lone point reads as 0, as does a number below the smallest normal double (1e-320). Returns NoValue on a syntax error or when the value is outside the
/// bounds: `lower`/`upper` are strict unless `inclusive`; a bound of exactly 0 is not checked, and
/// equal bounds check nothing.
double TextToFloatChecked(std::string_view text, bool inclusive, double lower, double upper);
/// The same routine under the name some callers use.
double TextToFloatChecked2(std::string_view text, bool inclusive, double lower, double upper);

/// "*" for NoValue; an integral value as an integer; otherwise fixed-point with `decimals`
/// decimals, and in mode 1 extra decimals for small values (one when |x| >= 1, else
/// ceil(|log10|x||)).
std::string FloatToTextDigits(double x, int decimals, int mode);
/// "*" for NoValue; else the shortest text that reads back as exactly `x` (plain or with an
/// exponent, whichever is shorter: 1.15 gives "1.15", 1e-7 gives "1E-07").
std::string FloatToTextShortest(double x);
/// As FloatToTextDigits, always in fixed-point form: the marker and integral values are printed
/// with their decimals (3 with two decimals gives "3.00").
std::string FloatToTextDigits2(double x, int decimals, int mode);
/// "*" for NoValue; else the general form with `digits` significant digits: fixed unless the value
/// is below 1e-5 in magnitude or needs more than `digits` integer digits, then scientific with an
/// exponent of at least min(digits, 4) digits (2 digits: 0.0000015 gives "1.5E-06"). Trailing zeros
/// of the fraction are dropped.
std::string FloatToTextGeneral(double x, int digits);
/// The 23-character scientific form of the data and chart text files: a blank or "-", one digit,
/// ".", 14 digits, "E", the exponent's sign and four exponent digits (150 gives
/// " 1.50000000000000E+0002"). The finite doubles nearest the largest, whose 15 digits round up
/// beyond it, are written one unit of the last digit lower (1.79769313486231E+0308), so that no
/// finite number reads back as infinity.
std::string floatToTextExponent23(double x);
/// False for the finite numbers floatToTextExponent23 writes lower than their rounding (|x| of
/// 1.797693134862315e308 and above), true for every other.
bool exponent23Carries(double x);
/// Appends floatToTextExponent23(x) to `out` without a temporary string (for writers of long files).
void appendExponent23(std::string& out, double x);

/// The numbers among the blank/tab-separated fields of `line`, leaving out the first `skip` fields
/// (every field counts, valid or not). Fields that are not numbers, and a lone ".", are left out.
void ParseDoubles(std::string_view line, int skip, arofdoubleM& out);
arofdoubleM ParseDoubles(std::string_view line, int skip = 0);
/// As ParseDoubles, each value rounded to the nearest integer, halves to even; a lone "." reads
/// as 0 here.
void ParseInts(std::string_view line, int skip, arofintM& out);
arofintM ParseInts(std::string_view line, int skip = 0);
void ParseInts2(std::string_view line, int skip, arofintM& out);
/// The blank/tab-separated fields of `line` from field `skip` on, as texts. A line ending in two
/// or more separators gives one more, empty field; a line of separators only gives one empty field.
void SplitWords(std::string_view line, int skip, arofstrM& out);
arofstrM SplitWords(std::string_view line, int skip = 0);
/// How many words SplitWords gives for `line`, without making them.
std::size_t CountWords(std::string_view line);
/// As SplitWords with the tab as the only separator (blanks belong to the fields).
void SplitTabs(std::string_view line, int skip, arofstrM& out);
arofstrM SplitTabs(std::string_view line, int skip = 0);

/// `lead` followed by the items separated by single blanks (no blank is added after `lead`).
void JoinInts(const arofintM& items, std::string_view lead, std::string& out);
std::string JoinInts(const arofintM& items, std::string_view lead);
/// As JoinInts, each item written by FloatToTextDigits(item, decimals, mode).
void JoinDoubles(const arofdoubleM& items, std::string_view lead, int decimals, std::string& out, int mode);
std::string JoinDoubles(const arofdoubleM& items, std::string_view lead, int decimals, int mode);
/// As JoinDoubles over re, im, re, im, ... of the items.
void JoinComplexes(const arofcomplexM& items, std::string_view lead, int decimals, std::string& out, int mode);
std::string JoinComplexes(const arofcomplexM& items, std::string_view lead, int decimals, int mode);

/// The colour-bar label of levels[i] multiplied by `scale`, with as many decimals as the gap to
/// its neighbours needs. Precondition: 0 <= i < levels.size().
std::string FormatLevelLabel(const arofdoubleM& levels, int i, double scale);
/// The values of the boundaries between `n` colour bands of a bar `barLength` pixels long that get
/// a label of `textHeight` pixels without overlap; logarithmic spacing with `logScale`.
/// Preconditions: barLength != 0; low, high > 0 with logScale.
void ColorBarLevelValues(double barLength, int n, double textHeight, double low, double high, bool logScale,
                         arofdoubleM& out);

/// "Round" of the whole system: to the nearest integer, halves to the even neighbour (the default
/// rounding mode, which nothing in this program changes).
inline double roundHalfEven(double x) { return std::nearbyint(x); }

} // namespace qv
