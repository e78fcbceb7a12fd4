#include "app/UiText.h"

#include "app/FileUtil.h"
#include "app/ShownText.h"

#include <clocale>
#include <cstring>

#include <glib.h>
#include <webkit2/webkit2.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

namespace {

constexpr const char* kDomain = "brennix";
EUiLanguage g_uiLanguage = EUiLanguage::English;

} // namespace

wxString FromUtf8(const std::string& strText) {
    wxString text = wxString::FromUTF8(strText.data(), strText.size());
    // Names from the file system need not be UTF-8: shown escaped, never as nothing.
    if (text.empty() && !strText.empty())
        text = wxString::FromUTF8(EscapeInvalidUtf8(strText));
    return text;
}

wxString FitForBox(const std::string& strText) {
    // Longest line a box shows, in characters.
    constexpr std::size_t kMaxBoxLine = 100;
    std::string fitted;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = strText.find('\n', from);
        fitted += PathForDisplay(strText.substr(from, end - from), kMaxBoxLine);
        if (end == std::string::npos)
            break;
        fitted += '\n';
        from = end + 1;
    }
    return wxString::FromUTF8(fitted);
}

wxString FromUtf8Lines(const std::string& strText) {
    wxString text = FromUtf8(strText);
    text.Replace("\r\n", "\n");
    return text;
}

wxString Tr(const std::string& strText) {
    return wxGetTranslation(FromUtf8(strText), kDomain);
}

namespace {

std::string LookUpShownText(const std::string& strText) {
    return Tr(strText).utf8_string();
}

} // namespace

EUiLanguage UiLanguageFor(const char* const* ppNames) {
    if (ppNames == nullptr || ppNames[0] == nullptr)
        return EUiLanguage::English;
    const char* first = ppNames[0];
    const bool ja = std::strncmp(first, "ja", 2) == 0 &&
                    (first[2] == '\0' || first[2] == '_' || first[2] == '.' || first[2] == '@');
    return ja ? EUiLanguage::Japanese : EUiLanguage::English;
}

EUiLanguage CurrentUiLanguage() {
    return g_uiLanguage;
}

std::vector<std::string> CatalogDirsFor(const std::string& strAppDir) {
    std::vector<std::string> dirs{strAppDir + "locale"};
    // <prefix>/lib/brennix/ -> <prefix>/share/locale
    std::string prefix = strAppDir;
    int ups = 0;
    for (; ups < 2 && prefix.size() > 1; ++ups) {
        prefix.pop_back(); // the slash
        prefix = FolderOf(prefix);
    }
    if (ups == 2 && !prefix.empty())
        dirs.push_back(prefix + "share/locale");
    return dirs;
}

void SetUpUiLanguage(const std::vector<std::string>& catalogDirs) {
    // GTK's dialogs translate through the C library: they need the user's locale.
    wxUILocale::UseDefault();
    // Numbers are read and written in one form whatever the language.
    std::setlocale(LC_NUMERIC, "C");

    g_uiLanguage = UiLanguageFor(g_get_language_names());
    // The movie picks its language from navigator.language: tell the engine the same choice
    // (it would otherwise take it from the C library's locale, which ignores LANGUAGE).
    const gchar* languages[] = {g_uiLanguage == EUiLanguage::Japanese ? "ja" : "en-US", nullptr};
    webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), languages);

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(g_uiLanguage == EUiLanguage::Japanese ? "ja" : "en");
    for (const std::string& dir : catalogDirs)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(FromUtf8(dir));
    // The texts are written in both languages: each language has a catalog of its own.
    translations->AddCatalog(kDomain);
    translations->AddStdCatalog();
    SetShownTextLookup(&LookUpShownText);
}
