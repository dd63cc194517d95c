/*
 * Words the range rule of a typed number and the refusal that quotes it; numbers are written
 * without the locale, so the text is the same everywhere.
 */
#include "core/range_words.h"

#include <cctype>
#include <charconv>

namespace qv {

namespace {

std::string boundText(double v) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return std::string(text, written.ptr);
}

bool blank(std::string_view text) {
    // isspace needs the unsigned char value, since a negative char is outside its domain; empty
    // text counts as blank.
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::string NumbersFromText(double lower, double upper, bool whole) {
    return std::string(whole ? "a whole number" : "a number") + " from " + boundText(lower) + " to " +
           boundText(upper);
}

std::string FieldRefusalText(std::string_view subject, std::string_view takes, std::string_view text) {
    std::string out(subject);
    out += " takes ";
    out += takes;
    out += blank(text) ? "; the box is empty" : "; \"" + std::string(text) + "\" is not one";
    return out;
}

} // namespace qv
