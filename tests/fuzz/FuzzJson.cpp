// libFuzzer target: the JSON texts that cross into and out of the web view. Quoting gives pure
// ASCII that always decodes again; decoding any text either fails or gives a text that quotes
// and decodes to itself (after invalid UTF-8 was replaced once).

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/Json.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void check_quote(std::string_view text) {
    const std::string quoted = JsonQuote(text);
    for (unsigned char c : quoted)
        if (c >= 0x80 || c < 0x20)
            fuzzsupport::Fail("quoted text is not printable ASCII");
    const auto back = JsonUnquote(quoted);
    if (!back)
        fuzzsupport::Fail("a quoted text does not decode");
    // Invalid UTF-8 has been replaced by now, so a second round changes nothing.
    if (JsonQuote(*back) != quoted)
        fuzzsupport::Fail("quoting is not stable after one round");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_quote(text);
    if (const auto decoded = JsonUnquote(text))
        check_quote(*decoded);
    if (const auto items = JsonStringArray(text))
        for (const std::string& item : *items)
            check_quote(item);
    return 0;
}
