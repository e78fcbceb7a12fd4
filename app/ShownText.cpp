/*
 * Sends every shown text through one lookup function that SetShownTextLookup installs, and puts
 * values into a text after it has been translated. Until a lookup is stored, each text comes back
 * as given.
 */
#include "app/ShownText.h"

#include "app/ErrorLog.h"

#include <atomic>
#include <vector>

namespace {

// Atomic, so a lookup stored on one thread is seen whole by ShownText on another.
std::atomic<ShownTextLookup> g_pLookup{nullptr};

} // namespace

std::string ShownText(const std::string& strText) {
    const ShownTextLookup lookup = g_pLookup.load();
    return lookup ? lookup(strText) : strText;
}

std::string ShownText(const std::string& strText, const std::vector<std::string>& values) {
    const std::string text = ShownText(strText);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' that is the last character is copied as it is.
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (text[i + 1] == 's') {
            // A %s beyond the values given adds nothing but still counts, so with values {"a"} the
            // text "%s-%s" gives "a-".
            if (next < values.size())
                out += values[next];
            ++next;
            ++i;
            continue;
        }
        // "%N$s": the Nth value.
        std::size_t end = i + 1;
        std::size_t n = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            n = n * 10 + static_cast<std::size_t>(text[end++] - '0');
        // The digits must be followed by "$s": "%2$s" with {"a","b"} gives "b", while for "%2x"
        // the '%' is copied and the loop goes on at '2'.
        if (end > i + 1 && text.compare(end, 2, "$s") == 0) {
            if (n >= 1 && n <= values.size())
                out += values[n - 1];
            i = end + 1;
            continue;
        }
        out += text[i]; // any other '%' is a plain character
    }
    return out;
}

void SetShownTextLookup(ShownTextLookup pLookup) {
    g_pLookup.store(pLookup);
}

std::string ShownErrorMessage(const std::string& strCode) {
    return ShownText(ComposeErrorMessage("")) + strCode;
}
