// libFuzzer target: the movie's invoke requests. Any text parses to one of the four answers
// without a crash; a request made by CreateInvokeXml parses back to its own name.

#include <cstdint>
#include <string>

#include "bridge/InvokeXml.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// pugixml turns tab, line feed and carriage return in an attribute into blanks when reading.
bool same_name(const std::string& sent, const std::string& got) {
    if (sent.size() != got.size())
        return false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const bool blank = sent[i] == '\t' || sent[i] == '\n' || sent[i] == '\r';
        if (sent[i] != got[i] && !(blank && got[i] == ' '))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CInvokeRequest parsed = ParseInvokeRequest(text);
    if (parsed.nResult != EInvokeParse::Ok && !parsed.strName.empty())
        fuzzsupport::Fail("a name without an invoke element");

    // The first NUL splits the input into a name and an argument (C strings end there anyway).
    const std::size_t cut = text.find('\0');
    const std::string name = text.substr(0, cut);
    std::string argument = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    argument = argument.substr(0, argument.find('\0'));
    const std::string request = CreateInvokeXml(name, argument);
    const CInvokeRequest back = ParseInvokeRequest(request);
    if (back.nResult != EInvokeParse::Ok)
        fuzzsupport::Fail("a request the host made does not parse");
    if (!same_name(name, back.strName))
        fuzzsupport::Fail("the name does not survive the round trip");
    return 0;
}
