#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

// Texts at the window boundary. The program's texts are UTF-8 whatever the locale; a narrow
// literal handed to wxString directly would go through the C library's conversion and come
// out empty under LANG=C.

// A UTF-8 text as a wxString; bytes that are not UTF-8 (a file name from another system) are
// shown as "\xNN" instead of emptying the whole text.
wxString FromUtf8(const std::string& strText);
// A message box's text: a box grows with its longest line, so a long name (a path given on the
// command line, say) would push it off the screen; such a line keeps its start and its end,
// which tell the most.
wxString FitForBox(const std::string& strText);
// The same for a control that takes "\n" as its line break: "\r\n" becomes "\n".
wxString FromUtf8Lines(const std::string& strText);

// A file path across the window boundary (file dialogs, drops): the toolkit's own file-name
// conversion, which carries bytes that are not UTF-8 there and back unchanged, so a file with
// such a name is saved under that name.
wxString FromPath(const std::string& strPath);
std::string ToPath(const wxString& strPath);

// A text the user sees, in the user's language, from the program's catalog for that language
// (app/ShownText.h says more). Error log lines never go through here.
wxString Tr(const std::string& strText);

// The language the program shows its texts in.
enum class EUiLanguage { Japanese, English };

// The language for a list of the user's preferred languages, most preferred first
// (as g_get_language_names() gives them: "ja_JP.UTF-8", "ja_JP", "ja", "C"): Japanese when the
// first one is Japanese, English for anything else ("C" included).
EUiLanguage UiLanguageFor(const char* const* ppNames);

// Sets up the locale once at start-up, before the first window: the user's locale for GTK's
// own dialogs, the C locale for numbers, the program's catalog for its own texts, and the same
// language for the web view, so the movie and the window agree.
// catalogDirs: folders to look for <lang>/LC_MESSAGES/brennix.mo in, tried in order.
void SetUpUiLanguage(const std::vector<std::string>& catalogDirs);

// The language SetUpUiLanguage chose (English before it ran).
EUiLanguage CurrentUiLanguage();

// The folders the installed or built program keeps its catalogs in, for the program folder
// strAppDir (trailing '/'): <appdir>/locale (the build) and <prefix>/share/locale when the
// program folder is <prefix>/lib/brennix/ (the package).
std::vector<std::string> CatalogDirsFor(const std::string& strAppDir);
