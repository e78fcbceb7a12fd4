// libFuzzer target: the version comparison of the update check. Splitting keeps every byte,
// and no version is newer than itself.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "update/SvrFileChk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\0');
    const std::string local = text.substr(0, cut);
    const std::string server = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    std::vector<std::string> pieces;
    _SplitString(local, ".", &pieces);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        joined += (i ? "." : "") + pieces[i];
    if (joined != local)
        fuzzsupport::Fail("splitting lost or added bytes");

    (void)_IsServerVersionNewer(local, server);
    if (_IsServerVersionNewer(local, local) || _IsServerVersionNewer(server, server))
        fuzzsupport::Fail("a version is newer than itself");
    return 0;
}
