// libFuzzer target: any bytes as the information file n_info.xml. The reader returns, and a
// failed read leaves the caller's record as it was.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ErrorLog.h"
#include "tests/fuzz/FuzzSupport.h"
#include "update/VersionInf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string file = dir + "/n_info.xml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VersionInf inf;
    inf.strVersion = "before";
    const bool loaded = _GetXmlInf(file, &inf);
    if (!loaded && inf.strVersion != "before")
        fuzzsupport::Fail("a failed read changed the record");
    // The log would only grow; each run starts without it.
    for (const auto& entry : std::filesystem::directory_iterator(g_ErrorLog.GetLogDir()))
        if (entry.path().filename().string().rfind("_ERROR", 0) == 0)
            std::filesystem::remove(entry.path());
    return 0;
}
