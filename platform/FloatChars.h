// The shortest text of a double that reads back the same, in fixed or scientific form, as std::to_chars
// writes it. The web build's standard library has no floating-point to_chars: there the digits come from
// printf, which rounds correctly, at the fewest places that read back exactly (the same text).
#pragma once
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

inline std::to_chars_result shortestChars(char* first, char* last, double value, std::chars_format form) {
#ifdef __EMSCRIPTEN__
    const char* pattern = form == std::chars_format::scientific ? "%.*e" : "%.*f";
    for (int places = 0; places <= 17; ++places) {
        int n = std::snprintf(first, size_t(last - first), pattern, places, value);
        if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
        if (std::strtod(first, nullptr) == value) return {first + n, std::errc()};
    }
    return {last, std::errc::value_too_large};
#else
    return std::to_chars(first, last, value, form);
#endif
}
