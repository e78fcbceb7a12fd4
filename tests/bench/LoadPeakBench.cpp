// Peak memory on the way from a data file of the largest size the program opens
// (kMaxDataFileSize) into the movie: reading, deciphering, the text handed over, and the JSON
// literal the bridge makes of it. Prints the growth of the peak resident size over the text.
//
// Usage: brennix_bench_load   (files go to a fresh folder under $TMPDIR or /tmp)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/Json.h"
#include "data/CryptUtil.h"
#include "data/DocumentWorkflow.h"
#include "tests/support/TempDir.h"

namespace {

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// What the window does with the text, without the window: the bridge's JSON literal.
class CLoadHost : public CDocumentHost {
public:
    std::size_t m_nLiteral = 0;

    void SetMovieVariable(const std::string&, const std::string& strValue) override {
        m_nLiteral = JsonQuote(strValue).size();
    }
    EAnswer AskSaveChanges(const std::string&) override { return EAnswer::No; }
    bool AskReplaceChangedFile(const std::string&) override { return false; }
    void ShowNoDataToSave() override {}
    std::optional<std::string> AskSavePath(const std::string&) override { return {}; }
    std::optional<std::string> AskOpenPath() override { return {}; }
    void ShowError(const std::string& s) override { std::fprintf(stderr, "%s\n", s.c_str()); }
    void OpenUrl(const std::string&) override {}
    void Quit() override {}
};

} // namespace

int main() {
    const CTempDir dir;
    const std::string file = dir.File("max.nsr");
    const std::size_t textSize = kMaxDataFileSize - 24;
    struct Kind {
        const char* name;
        std::string unit;
    } kinds[] = {{"ASCII text", "<a>XML_PARA_VER</a>"}, {"Japanese text", "日本語の選択"}};
    for (const Kind& k : kinds) {
        std::string text;
        while (text.size() + k.unit.size() <= textSize)
            text += k.unit;
        text.resize(textSize, ' ');
        {
            CCryptUtil crypt;
            if (crypt.CreateDataFile(file, static_cast<uint32_t>(text.size()),
                                     reinterpret_cast<const uint8_t*>(text.data())) != 1)
                return 1;
        }
        text = std::string();
        CLoadHost host;
        CBrennixDoc doc(host);
        const long before = status_kib("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak from here
        const int rc = doc._LoadFromFile(file);
        const long peak = status_kib("VmHWM:");
        std::printf("%-14s %zu KiB text, JSON literal %zu KiB: result %d, peak growth %ld KiB = "
                    "%.2fx the text\n",
                    k.name, textSize / 1024, host.m_nLiteral / 1024, rc, peak - before,
                    static_cast<double>(peak - before) * 1024.0 / static_cast<double>(textSize));
    }
    return 0;
}
