/*
 * Tests prefixes without case over ASCII letters only; other bytes compare as they are, so UTF-8
 * text is never folded.
 */
#include "app/TextUtil.h"

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(s[i]) != ascii_lower(prefix[i]))
            return false;
    return true;
}

bool IsWebAddress(std::string_view strUrl) {
    for (std::string_view scheme : {"http://", "https://"})
        if (strUrl.size() > scheme.size() && StartsWithNoCase(strUrl, scheme))
            return true;
    return false;
}
