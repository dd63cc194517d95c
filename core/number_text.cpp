#include "core/number_text.h"

#include "common/no_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

constexpr int maxDecimals = 340; // enough for every double in fixed form

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The number syntax shared by the single-value and the line conversions. `text` already has its
/// first comma replaced. A mantissa without any digit (a lone point) reads as 0. False for a text
/// that is not a number, and for one whose exponent takes it beyond the range (`overflow` is then
/// set); one below the range reads as 0.
bool parseNumberText(std::string_view text, double& value, bool& overflow) {
    overflow = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantStart = i;
    std::size_t digitCount = 0;
    while (i < n && isDigit(text[i])) ++i, ++digitCount;
    bool point = false;
    if (i < n && text[i] == '.') {
        point = true;
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++digitCount;
    }
    if (digitCount == 0 && !point) return false;
    const std::size_t mantEnd = i;
    bool negativeExponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        std::size_t expDigits = 0;
        while (i < n && isDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    if (digitCount == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // from_chars takes neither a sign nor an exponent sign '+', so hand it the unsigned part.
    double v = 0.0;
    const auto res = std::from_chars(text.data() + mantStart, text.data() + n, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        if (!negativeExponent) return overflow = true, false; // not a representable number
        v = 0.0;                                                // underflow
    } else if (res.ec != std::errc() || res.ptr != text.data() + n) {
        // from_chars may refuse forms the syntax above allows ("5.", "5.e3"): read the mantissa
        // with its point dropped and rescale.
        std::string digits;
        int fractionDigits = 0;
        bool inFraction = false;
        for (std::size_t k = mantStart; k < mantEnd; ++k) {
            if (text[k] == '.') inFraction = true;
            else {
                digits.push_back(text[k]);
                if (inFraction) ++fractionDigits;
            }
        }
        long long exponent = 0;
        if (mantEnd < n) {
            std::string_view e = text.substr(mantEnd + 1);
            bool eneg = false;
            if (!e.empty() && (e[0] == '+' || e[0] == '-')) eneg = e[0] == '-', e.remove_prefix(1);
            for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 100000);
            if (eneg) exponent = -exponent;
        }
        exponent -= fractionDigits;
        digits += 'e' + std::to_string(exponent);
        const auto r2 = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r2.ec == std::errc::result_out_of_range) {
            if (exponent >= 0) return overflow = true, false;
            v = 0.0;
        } else if (r2.ec != std::errc()) {
            return false;
        }
    }
    // A subnormal number lies far below any measurement, position or weight, and the arithmetic of
    // the readers and the engine loses its digits: it is read as the 0 it stands for.
    if (std::fpclassify(v) == FP_SUBNORMAL) v = 0.0;
    value = negative ? -v : v;
    return true;
}

bool parseNumberText(std::string_view text, double& value) {
    bool overflow = false;
    return parseNumberText(text, value, overflow);
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return (a | 0x20) == b; });
}

/// The spellings C's strtod gives a value that is not finite: an optional sign, then "inf",
/// "infinity" or "nan", the last optionally followed by "(...)" of letters, digits and '_'.
bool spellsNotFinite(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity")) return true;
    if (text.size() < 3 || !equalsIgnoringCase(text.substr(0, 3), "nan")) return false;
    text.remove_prefix(3);
    if (text.empty()) return true;
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    return std::all_of(text.begin() + 1, text.end() - 1, [](char c) {
        return isDigit(c) || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    });
}

/// Copies `text` with its first comma read as a point.
std::string withFirstCommaAsPoint(std::string_view text) {
    std::string s(text);
    const auto p = s.find(',');
    if (p != std::string::npos) s[p] = '.';
    return s;
}

/// Walks the fields of a line in the tokenizer's own manner: after a field the scan resumes at the
/// separator that ended it and stops once that separator is the last character or beyond. So a line
/// ending in two or more separators gives one more, empty field, and one ending in a single
/// separator does not.
template <class IsSep, class OnField>
void forEachField(std::string_view line, IsSep isSep, OnField onField) {
    const std::size_t n = line.size();
    if (n == 0) return;
    std::size_t pos = 0;
    int index = 0;
    for (;;) {
        while (pos < n && isSep(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < n && !isSep(line[pos])) ++pos;
        onField(line.substr(start, pos - start), index++);
        if (pos >= n - 1) return;
    }
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool isTab(char c) { return c == '\t'; }

template <class IsSep> void splitFields(std::string_view line, int skip, IsSep isSep, arofstrM& out) {
    out.clear();
    forEachField(line, isSep, [&](std::string_view field, int index) {
        if (index >= skip) out.emplace_back(field);
    });
}

std::string fixedText(double x, int decimals) {
    decimals = std::clamp(decimals, 0, maxDecimals);
    char buf[720];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return std::string();
    return std::string(buf, res.ptr);
}

/// The extra decimals of mode 1: one for |x| >= 1, else as many as the decades below 1.
int extraDecimals(double x) {
    const double l = std::log10(std::fabs(x));
    if (l >= 0.0) return 1;
    const double e = std::ceil(std::fabs(l));
    return std::isfinite(e) ? static_cast<int>(std::min(e, double(maxDecimals))) : 1;
}

bool isIntegral64(double x) {
    // Round to a 64-bit integer and compare; values outside that range count as not integral.
    if (!(std::fabs(x) < 9.2e18)) return false;
    return static_cast<double>(std::llrint(x)) == x;
}

/// Significant digits and decimal exponent of x rounded to `digits` significant digits.
void decimalDigits(double x, int digits, std::string& mantissa, int& exponent) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, digits - 1);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = s.find('e');
    mantissa.clear();
    for (char c : s.substr(0, e))
        if (c != '.') mantissa.push_back(c);
    exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
}

/// The 15 significant digits of |x| written by to_chars into `buf` ("d.dddddddddddddde+xx"). The
/// doubles nearest the largest round up to 1.79769313486232e+308, beyond the largest double.
struct Exponent23Digits {
    std::size_t length = 0;
    int exp10 = 0;
    bool beyondLargest = false;
};
Exponent23Digits exponent23Digits(double x, char (&buf)[64]) {
    Exponent23Digits d;
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    d.length = static_cast<std::size_t>(res.ptr - buf);
    const std::string_view s(buf, d.length);
    const auto e = s.find('e');
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), d.exp10);
    d.beyondLargest = d.exp10 == 308 && s.substr(0, e) == "1.79769313486232";
    return d;
}

std::string nonFiniteText(double x) {
    if (std::isnan(x)) return "NAN";
    return x < 0 ? "-INF" : "INF";
}

} // namespace

NumberWord ReadNumberWord(std::string_view text) {
    NumberWord w;
    // A reader takes every field of a long file through here: a short word is copied on the stack.
    char shortCopy[64];
    std::string longCopy;
    std::string_view s;
    if (text.size() <= sizeof shortCopy) {
        std::copy(text.begin(), text.end(), shortCopy);
        s = std::string_view(shortCopy, text.size());
        if (const auto p = s.find(','); p != std::string_view::npos) shortCopy[p] = '.';
    } else {
        longCopy = withFirstCommaAsPoint(text);
        s = longCopy;
    }
    bool overflow = false;
    if (parseNumberText(s, w.value, overflow)) {
        w.number = w.finite = true;
        return w;
    }
    w.value = NoValue;
    w.number = overflow || spellsNotFinite(s);
    return w;
}

double TextToFloatChecked(std::string_view text, bool inclusive, double lower, double upper) {
    const NumberWord w = ReadNumberWord(text);
    if (!w.finite) return NoValue;
    const double v = w.value;
    if (lower == upper) return v;
    if (lower != 0.0 && !(inclusive ? v >= lower : v > lower)) return NoValue;
    if (upper != 0.0 && !(inclusive ? v <= upper : v < upper)) return NoValue;
    return v;
}

double TextToFloatChecked2(std::string_view text, bool inclusive, double lower, double upper) {
    return TextToFloatChecked(text, inclusive, lower, upper);
}

std::string FloatToTextDigits(double x, int decimals, int mode) {
    if (isNoValue(x)) return "*";
    if (isIntegral64(x)) return std::to_string(std::llrint(x));
    if (!std::isfinite(x)) return nonFiniteText(x);
    return fixedText(x, decimals + (mode == 1 ? extraDecimals(x) : 0));
}

std::string FloatToTextShortest(double x) {
    if (isNoValue(x)) return "*";
    if (!std::isfinite(x)) return nonFiniteText(x);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string out(buf, res.ptr);
    // The exponent in the form the other writers use ("E"); the readers take either case.
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

std::string FloatToTextDigits2(double x, int decimals, int mode) {
    if (!std::isfinite(x)) return nonFiniteText(x);
    int extra = 0;
    if (mode == 1) extra = x == 0.0 ? 1 : extraDecimals(x);
    return fixedText(x, decimals + extra);
}

std::string FloatToTextGeneral(double x, int digits) {
    if (isNoValue(x)) return "*";
    if (!std::isfinite(x)) return nonFiniteText(x);
    if (x == 0.0) return "0";
    digits = std::clamp(digits, 1, 17);
    std::string mant;
    int exp10 = 0;
    decimalDigits(x, digits, mant, exp10);
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    std::string out = x < 0 ? "-" : "";
    if (exp10 < -5 || exp10 >= digits) {
        out += mant[0];
        if (mant.size() > 1) out += '.' + mant.substr(1);
        std::string e = std::to_string(std::abs(exp10));
        const std::size_t minDigits = static_cast<std::size_t>(std::min(digits, 4));
        if (e.size() < minDigits) e.insert(0, minDigits - e.size(), '0');
        out += 'E';
        if (exp10 < 0) out += '-';
        return out + e;
    }
    if (exp10 >= 0) {
        const std::size_t intDigits = static_cast<std::size_t>(exp10) + 1;
        if (mant.size() < intDigits) mant.append(intDigits - mant.size(), '0');
        out += mant.substr(0, intDigits);
        if (mant.size() > intDigits) out += '.' + mant.substr(intDigits);
        return out;
    }
    return out + "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + mant;
}

std::string floatToTextExponent23(double x) {
    std::string out;
    appendExponent23(out, x);
    return out;
}

bool exponent23Carries(double x) {
    if (!std::isfinite(x)) return true;
    char buf[64];
    return !exponent23Digits(x, buf).beyondLargest;
}

void appendExponent23(std::string& out, double x) {
    if (!std::isfinite(x)) {
        const std::string s = nonFiniteText(x);
        out.append(23 - s.size(), ' ');
        out += s;
        return;
    }
    char buf[64];
    const Exponent23Digits d = exponent23Digits(x, buf);
    const std::string_view s(buf, d.length);
    const auto e = s.find('e');
    const int exp10 = d.exp10;
    // Written one unit of the last digit lower, since read back it would be infinity.
    if (d.beyondLargest) buf[e - 1] = '1';
    char text[24];
    text[0] = x < 0 ? '-' : ' ';
    s.copy(text + 1, e); // one digit, the point and 14 digits
    char* p = text + 1 + e;
    *p++ = 'E';
    *p++ = exp10 < 0 ? '-' : '+';
    const int a = exp10 < 0 ? -exp10 : exp10;
    *p++ = static_cast<char>('0' + a / 1000 % 10);
    *p++ = static_cast<char>('0' + a / 100 % 10);
    *p++ = static_cast<char>('0' + a / 10 % 10);
    *p++ = static_cast<char>('0' + a % 10);
    out.append(text, static_cast<std::size_t>(p - text));
}

void ParseDoubles(std::string_view line, int skip, arofdoubleM& out) {
    out.clear();
    forEachField(line, isBlankOrTab, [&](std::string_view field, int index) {
        if (index < skip) return;
        const std::string f = withFirstCommaAsPoint(field);
        double v = 0.0;
        if (f != "." && parseNumberText(f, v)) out.push_back(v);
    });
}

arofdoubleM ParseDoubles(std::string_view line, int skip) {
    arofdoubleM out;
    ParseDoubles(line, skip, out);
    return out;
}

void ParseInts(std::string_view line, int skip, arofintM& out) {
    out.clear();
    forEachField(line, isBlankOrTab, [&](std::string_view field, int index) {
        if (index < skip) return;
        double v = 0.0;
        if (!parseNumberText(withFirstCommaAsPoint(field), v)) return;
        const double r = roundHalfEven(v);
        // A value outside the 32-bit range has no integer to round to: leave it out like bad text.
        if (r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())
            out.push_back(static_cast<int>(r));
    });
}

arofintM ParseInts(std::string_view line, int skip) {
    arofintM out;
    ParseInts(line, skip, out);
    return out;
}

void ParseInts2(std::string_view line, int skip, arofintM& out) { ParseInts(line, skip, out); }

void SplitWords(std::string_view line, int skip, arofstrM& out) { splitFields(line, skip, isBlankOrTab, out); }

arofstrM SplitWords(std::string_view line, int skip) {
    arofstrM out;
    SplitWords(line, skip, out);
    return out;
}

std::size_t CountWords(std::string_view line) {
    std::size_t count = 0;
    forEachField(line, isBlankOrTab, [&](std::string_view, int) { ++count; });
    return count;
}

void SplitTabs(std::string_view line, int skip, arofstrM& out) { splitFields(line, skip, isTab, out); }

arofstrM SplitTabs(std::string_view line, int skip) {
    arofstrM out;
    SplitTabs(line, skip, out);
    return out;
}

void JoinInts(const arofintM& items, std::string_view lead, std::string& out) {
    out.assign(lead);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(items[i]);
    }
}

std::string JoinInts(const arofintM& items, std::string_view lead) {
    std::string out;
    JoinInts(items, lead, out);
    return out;
}

void JoinDoubles(const arofdoubleM& items, std::string_view lead, int decimals, std::string& out, int mode) {
    out.assign(lead);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += FloatToTextDigits(items[i], decimals, mode);
    }
}

std::string JoinDoubles(const arofdoubleM& items, std::string_view lead, int decimals, int mode) {
    std::string out;
    JoinDoubles(items, lead, decimals, out, mode);
    return out;
}

void JoinComplexes(const arofcomplexM& items, std::string_view lead, int decimals, std::string& out, int mode) {
    JoinDoubles(ComplexesToDoubles(items), lead, decimals, out, mode);
}

std::string JoinComplexes(const arofcomplexM& items, std::string_view lead, int decimals, int mode) {
    std::string out;
    JoinComplexes(items, lead, decimals, out, mode);
    return out;
}

std::string FormatLevelLabel(const arofdoubleM& levels, int i, double scale) {
    const double v = levels[static_cast<std::size_t>(i)];
    if (v == 0.0) return "0";
    const double s = v * scale;
    int r = 0;
    const std::size_t n = levels.size();
    if (n == 1) {
        // A lone level has no gap: the unscaled value decides, at most 5 decimals.
        const double l = std::log10(std::fabs(v));
        if (l < 0) r = std::min(5, static_cast<int>(-std::floor(l)));
    } else {
        const std::size_t k = static_cast<std::size_t>(i);
        double g = 0.0;
        if (k == 0) g = std::fabs(levels[1] * scale - s);
        else if (k == n - 1) g = std::fabs(s - levels[k - 1] * scale);
        else g = std::min(std::fabs(s - levels[k - 1] * scale), std::fabs(levels[k + 1] * scale - s));
        if (g > 0 && std::log10(g) < 0) r = static_cast<int>(std::min(-std::floor(std::log10(g)), double(maxDecimals)));
    }
    std::string text = fixedText(s, r);
    if (text.size() > 7) {
        std::string mant;
        int exp10 = 0;
        decimalDigits(s, std::min(r + 1, 17), mant, exp10);
        std::string e = s < 0 ? "-" : "";
        e += mant[0];
        if (mant.size() > 1) e += '.' + mant.substr(1);
        e += '^';
        if (exp10 < 0) e += '-';
        e += std::to_string(std::abs(exp10));
        if (e.size() >= text.size()) return e;
        return text;
    }
    if (text.find('.') != std::string::npos) {
        for (int k = 0; k < 2 && !text.empty() && text.back() == '0'; ++k) text.pop_back();
    }
    return text;
}

void ColorBarLevelValues(double barLength, int n, double textHeight, double low, double high, bool logScale,
                         arofdoubleM& out) {
    out.clear();
    const double hRaw = roundHalfEven(2.0 * std::fabs(textHeight) * (n - 1) / barLength);
    const long long h = std::isfinite(hRaw) ? std::max(1LL, static_cast<long long>(std::min(hRaw, 1e9))) : 1;
    const long long last = h > n - 2 ? n - 1 : ((n - 2) / h) * h;
    long long m = static_cast<long long>(roundHalfEven(std::fabs(double(n - 1 - last)) / 2.0));
    for (int rep = 0; rep < std::max(n, 1); ++rep) { // the first value is always appended
        const double f = double(m + 1) / n;
        if (logScale)
            out.push_back(std::pow(10.0, std::log10(low) + f * (std::log10(high) - std::log10(low))));
        else
            out.push_back(low + f * (high - low));
        m += h;
        if (m > n - 2) break;
    }
}

} // namespace qv
