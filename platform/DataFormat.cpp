#include "platform/DataFormat.h"
#include "platform/FloatChars.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using nlohmann::ordered_json;

namespace {
constexpr size_t kWidth = 100;  // the longest line that keeps a list or an object on one line

// A double as Python's repr writes it: the shortest digits that read back the same, the nearest of them
// when two are as short (to_chars promises both; nlohmann's own writer, the nearest not always), in
// fixed form from 1e-4 up to 16 whole digits and with an exponent of at least two digits beyond.
std::string floatText(double d) {
    char buf[64];
    auto [end, ec] = shortestChars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, ec == std::errc() ? end : buf);
    size_t e = s.find('e');
    if (e == std::string::npos) return ordered_json(d).dump();  // not reached for finite numbers
    std::string sign = s[0] == '-' ? "-" : "";
    std::string digits;
    for (size_t i = sign.size(); i < e; ++i)
        if (s[i] != '.') digits += s[i];
    int exponent = std::atoi(s.c_str() + e + 1);
    int point = exponent + 1;  // where the decimal point falls after the first `point` digits
    int n = int(digits.size());
    if (point > -4 && point <= 16) {
        if (point <= 0) return sign + "0." + std::string(size_t(-point), '0') + digits;
        if (point >= n) return sign + digits + std::string(size_t(point - n), '0') + ".0";
        return sign + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
    std::string mantissa = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "");
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + mantissa + exp;
}

void flatInto(const ordered_json& v, std::string& out) {
    switch (v.type()) {
        case ordered_json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& x : v) {
                if (!first) out += ", ";
                first = false;
                flatInto(x, out);
            }
            out += ']';
            return;
        }
        case ordered_json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += ordered_json(it.key()).dump(-1, ' ', false) + ": ";
                flatInto(*it, out);
            }
            out += '}';
            return;
        }
        case ordered_json::value_t::number_float: out += floatText(v.get<double>()); return;
        default: out += v.dump(-1, ' ', false); return;
    }
}

// A line's width in characters, as the tool counts them: UTF-8 continuation bytes add nothing.
size_t width(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string laidOut(const ordered_json& v, size_t level, size_t prefix) {
    std::string flat = dataFlatText(v);
    if (!(v.is_array() || v.is_object()) || v.empty() || 2 * level + prefix + width(flat) <= kWidth) return flat;
    std::string pad(2 * (level + 1), ' ');
    std::string out = v.is_array() ? "[\n" : "{\n";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        if (v.is_array()) {
            out += pad + laidOut(*it, level + 1, 0);
        } else {
            std::string key = ordered_json(it.key()).dump(-1, ' ', false) + ": ";
            out += pad + key + laidOut(*it, level + 1, width(key));
        }
    }
    return out + "\n" + std::string(2 * level, ' ') + (v.is_array() ? "]" : "}");
}
}  // namespace

std::string dataFlatText(const ordered_json& value) {
    std::string s;
    flatInto(value, s);
    return s;
}

std::string dataFileText(const ordered_json& value) { return laidOut(value, 0, 0) + "\n"; }

ordered_json dataNumber(float value, bool wholeAsInteger) {
    if (wholeAsInteger && std::floor(value) == value && std::abs(value) < 1e15f) return static_cast<long long>(value);
    // The fewest digits that read back as the same float, kept as the double those digits name, so the file
    // says 0.1 and not 0.100000001490116.
    char buf[32];
#ifdef __EMSCRIPTEN__
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    return std::strtod(buf, nullptr);
#else
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    double named = value;
    if (ec == std::errc()) readNumber(std::string_view(buf, size_t(end - buf)), named);
    return named;
#endif
}
