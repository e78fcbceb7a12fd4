#include "bridge/Json.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Length of the well-formed UTF-8 sequence at s[i] (Unicode table 3-7), 0 when there is none.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF; // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        lo = b0 == 0xE0 ? 0xA0 : lo; // no overlong forms
        hi = b0 == 0xED ? 0x9F : hi; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        lo = b0 == 0xF0 ? 0x90 : lo;
        hi = b0 == 0xF4 ? 0x8F : hi; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return len;
}

// Every byte that does not start a well-formed sequence becomes U+FFFD on its own; the
// library's own replacement would fold a broken sequence into one.
std::string valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequence_length(s, i);
        out.append(n ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD"));
        i += n ? n : 1;
    }
    return out;
}

bool surrogate_escape(std::string_view s, std::size_t i, unsigned first, unsigned last) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u')
        return false;
    unsigned v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = s[k];
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (d < 0)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v >= first && v <= last;
}

// The page's JSON.stringify writes a lone surrogate of a text as a \u escape, which the library
// refuses; it reads as U+FFFD instead, like a broken byte on the way out.
std::string lone_surrogates_replaced(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        if (surrogate_escape(s, i, 0xD800, 0xDBFF) && surrogate_escape(s, i + 6, 0xDC00, 0xDFFF)) {
            out.append(s.substr(i, 12)); // a pair
            i += 11;
        } else if (surrogate_escape(s, i, 0xD800, 0xDFFF)) {
            out += "\\ufffd";
            i += 5;
        } else {
            out.append(s.substr(i, 2)); // any other escape, taken whole
            ++i;
        }
    }
    return out;
}

json parse(std::string_view text) {
    return json::parse(lone_surrogates_replaced(valid_utf8(text)), nullptr,
                       /*allow_exceptions=*/false);
}

} // namespace

std::string JsonQuote(std::string_view utf8) {
    const std::string ascii =
        json(valid_utf8(utf8)).dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace);
    // Also keeps the literal harmless inside markup. These characters can only stand inside the
    // string here, so they are written as escapes.
    std::string out;
    out.reserve(ascii.size());
    for (char c : ascii) {
        switch (c) {
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '&':
            out += "\\u0026";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> JsonUnquote(std::string_view text) {
    const json value = parse(text);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::vector<std::string>> JsonStringArray(std::string_view text) {
    const json value = parse(text);
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_string())
            return std::nullopt;
        items.push_back(item.get<std::string>());
    }
    return items;
}
