#include "app/ShownText.h"

#include "app/ErrorLog.h"

#include <atomic>

namespace {

std::atomic<ShownTextLookup> g_pLookup{nullptr};

} // namespace

std::string ShownText(const std::string& strText) {
    const ShownTextLookup lookup = g_pLookup.load();
    return lookup ? lookup(strText) : strText;
}

std::string ShownText(const std::string& strText, const std::string& strArg) {
    std::string text = ShownText(strText);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, strArg);
    return text;
}

void SetShownTextLookup(ShownTextLookup pLookup) {
    g_pLookup.store(pLookup);
}

std::string ShownErrorMessage(const std::string& strCode) {
    return ShownText(ComposeErrorMessage("")) + strCode;
}
