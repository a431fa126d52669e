// Numbers as text, the same on every machine: read and written with '.' for the decimal point whatever
// locale the process or a library has set, on whichever thread. The game's data, scripts, recordings,
// reports and saves all go through these. The web build's standard library has no floating-point
// to_chars/from_chars; its C library knows one numeric format only, so printf and strtod serve there.
#pragma once
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

// The shortest text of a double that reads back the same, in fixed or scientific form, as std::to_chars
// writes it (on the web: printf's correctly rounded digits at the fewest places that read back exactly).
inline std::to_chars_result shortestChars(char* first, char* last, double value, std::chars_format form) {
#ifdef __EMSCRIPTEN__
    const char* pattern = form == std::chars_format::scientific ? "%.*e"
                          : form == std::chars_format::general  ? "%.*g"
                                                                : "%.*f";
    for (int places = form == std::chars_format::general ? 1 : 0; places <= 17; ++places) {
        int n = std::snprintf(first, size_t(last - first), pattern, places, value);
        if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
        if (std::strtod(first, nullptr) == value) return {first + n, std::errc()};
    }
    return {last, std::errc::value_too_large};
#else
    return std::to_chars(first, last, value, form);
#endif
}

// The whole of `text` as a number ("0.25", "-3", "1e-4"; also "inf" and "nan", which callers refuse where
// they must). False for anything else: empty, a trailing word, a leading space or plus, a comma.
template <class Number>
inline bool readNumber(std::string_view text, Number& out) {
    if (text.empty() || text.front() == ' ' || text.front() == '+') return false;
#ifdef __EMSCRIPTEN__
    std::string copy(text);
    char* end = nullptr;
    double d = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || copy.find_first_of("xX") != std::string::npos) return false;
    out = Number(d);
    return true;
#else
    Number n{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = n;
    return true;
#endif
}

// The shortest text that reads back as the same double ("0.1", "1e+39").
inline std::string numberText(double value) {
    char buf[64];
    auto [end, ec] = shortestChars(buf, buf + sizeof buf, value, std::chars_format::general);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// A double with `places` digits after the point ("12.500"), for reports and messages.
inline std::string fixedText(double value, int places) {
    char buf[350];
#ifdef __EMSCRIPTEN__
    int n = std::snprintf(buf, sizeof buf, "%.*f", places, value);
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string("nan");
#else
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
#endif
}

// Puts this thread on the C locale's numbers for good, whatever setlocale() anyone calls later (a thread's
// own locale outlives changes of the process's). For what the game cannot route through the functions above:
// the JSON reader's own number scanning, the inspector's widgets, printf in messages. Called by main() and
// at the start of every thread the game starts.
void pinNumbersToC();

// The same for as long as it lives, then the thread's locale as it was: around the JSON reader, whose own
// scanning asks the locale for the decimal point once and then reads with whatever the locale is by then.
class CNumbersHere {
public:
    CNumbersHere();
    ~CNumbersHere();
    CNumbersHere(const CNumbersHere&) = delete;
    CNumbersHere& operator=(const CNumbersHere&) = delete;

private:
    void* was_;
};
