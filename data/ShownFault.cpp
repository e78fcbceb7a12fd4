/*
 * Turns the last recorded data-file fault of a CCryptUtil into a sentence in the user's language.
 * The fault kind picks the sentence; the saved errno, the file size, the size the file's fields
 * call for and the folder path fill its placeholders where that kind uses them.
 */
#include "data/CryptUtil.h"

#include "app/ShownText.h"

#include <cerrno>
#include <system_error>

std::string CCryptUtil::GetShownFaultText() const {
    // The texts of GetLastFaultText, as the user's language has them.
    const std::string os = std::generic_category().message(m_nLastErrno);
    // Both numbers are written in decimal: a size of 12 with 40 needed gives "size mismatch: 12
    // bytes, but its length fields call for 40 (cut short or extended)".
    const std::string size = std::to_string(m_qwFaultSize);
    const std::string needed = std::to_string(m_qwFaultNeeded);
    switch (m_nLastFault) {
    case EDataFault::None:
        return ShownText("no failure");
    case EDataFault::Parameter:
        return ShownText("no file name or no buffer given");
    case EDataFault::Encipher:
        return ShownText("cannot encipher the data");
    case EDataFault::Open:
        return ShownText("cannot open: %s", {os});
    case EDataFault::NotRegular:
        return ShownText("not a regular file but a folder, a pipe, a device or a socket");
    case EDataFault::FolderLocked:
        return ShownText("the folder %s cannot be written (%s); save in another folder",
                         {m_strFaultPath, os});
    case EDataFault::Status:
        return ShownText("cannot get the file size: %s", {os});
    case EDataFault::TooLarge:
        return ShownText("too large: %s bytes, a data file may have at most %s", {size, needed});
    case EDataFault::TooShort:
        return ShownText("too short: %s bytes, a data file has at least 8", {size});
    case EDataFault::DigestTooLarge:
        return ShownText("too short: %s bytes, but its digest length field needs %s",
                         {size, needed});
    case EDataFault::Read:
        // An errno of 0 means the read stopped with no system error, so the file ended before the
        // expected bytes arrived.
        return m_nLastErrno
                   ? ShownText("cannot read: %s", {os})
                   : ShownText("cannot read: the file ended early (changed while being read?)");
    case EDataFault::SizeMismatch:
        return ShownText(
            "size mismatch: %s bytes, but its length fields call for %s (cut short or extended)",
            {size, needed});
    case EDataFault::DigestMismatch:
        return ShownText("digest mismatch: the contents are damaged or were changed");
    case EDataFault::Decipher:
        return ShownText("cannot decipher the data");
    case EDataFault::Write:
        return ShownText("cannot write: %s", {os});
    case EDataFault::Input:
        // For input faults, EAGAIN alone picks the "changed" sentence; any other errno is shown
        // through its system message.
        return m_nLastErrno == EAGAIN ? ShownText("the text changed while it was being read")
                                      : ShownText("cannot read: %s", {os});
    case EDataFault::Changed:
        return ShownText("the file changed while it was being read");
    }
    // Reached only for a fault value that no case names.
    return ShownText("unknown failure");
}
