#pragma once

#include <string>
#include <vector>

// Texts the user sees, in the user's language. The program's texts are written as the window
// shows them under their own language (most in English, a few in Japanese); the message
// catalogs give each the other language. Error log lines never go through here.

// Marks a literal as a text the user sees, for the catalogs' template (xgettext); the text
// itself is unchanged. For literals defined in one place and shown in another.
#define BRX_TEXT(text) text

// strText in the user's language. Until the window has installed its catalogs (and in the
// tools without a window) texts stay as written.
std::string ShownText(const std::string& strText);
// The same for a text with values in it, put in after the translation: each "%s" takes the
// next of args, "%2$s" the second (a language may need them in another order).
std::string ShownText(const std::string& strText, const std::vector<std::string>& args);

// Where ShownText looks texts up: the window's catalogs. nullptr: texts as written.
using ShownTextLookup = std::string (*)(const std::string& strText);
void SetShownTextLookup(ShownTextLookup pLookup);

// ComposeErrorMessage's text as the user sees it: the log keeps the text as written.
std::string ShownErrorMessage(const std::string& strCode);
