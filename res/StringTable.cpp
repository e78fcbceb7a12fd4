/*
 * Maps resource ids to the texts the user sees, each passed through ShownText so it shows in the
 * user's language. Unknown ids give an empty string, which looks the same as an empty text. The
 * second agreement text is built at each call: its fourth item carries the minimum engine version,
 * formatted by EngineVersionText.
 */
#include "res/StringTable.h"

#include "app/Resource.h"
#include "app/ShownText.h"
#include "dialogs/PlayerRequirement.h"

std::string LoadStringRes(int nId) {
    // Like a string table of the user's language: each text as that language shows it.
    switch (nId) {
    case IDS_ABOUTBOX:
        return ShownText("Version Information");
    case ID_MENU_EXIT:
        return ShownText("Exit");
    case ID_MENU_SVRFILECHK:
        return ShownText("サーバ上の更新ファイルの確認");
    case ID_TOOL_FILE_OPEN:
        return ShownText("Open");
    case ID_TOOL_FILE_SAVE:
        return ShownText("Save");
    case ID_TOOL_FILE_SAVEAS:
        return ShownText("名前を付けて保存");
    case ID_MENU_FILE_OPEN:
        // Menu texts carry a second part after the newline; the matching toolbar texts have only
        // one part.
        return ShownText("Open\nOpen");
    case ID_MENU_FILE_NEW:
        return ShownText("New\nNew");
    case ID_TOOL_FILE_NEW:
        return ShownText("New");
    case IDS_USEAGREEMENT1:
        return ShownText("Please use this system only after reading and understanding the "
                         "following terms and conditions.\r\n\r\n");
    // The braces give the local item4 its own scope, which a case label needs before it can
    // declare a variable.
    case IDS_USEAGREEMENT2: {
        // Item 4 names the component this build actually needs (the web engine).
        const std::string item4 =
            ShownText("4. WebKitGTK Version %s or later is required to use this system.\r\n\r\n",
                      {EngineVersionText(kMinEngineVersion)});
        // The fixed items and item 4 go through ShownText as two separate texts and are then
        // joined, so the version argument only touches the fourth item.
        return ShownText(
                   "<Terms of Use>\r\n"
                   "1. This system is intended for users who are currently using or considering "
                   "our products.\r\n"
                   "2. This system can be used as a reference model when configuring TARVOS-N "
                   "series. Confirm the resulting configurations with applicable catalogs and "
                   "manuals.\r\n"
                   "3. We do not take responsibility for any resulting damages incurred by using "
                   "this system.\r\n") +
               item4;
    }
    case IDS_USEAGREEMENT3:
        return ShownText(
            "<Copyright>\r\n"
            "1. This system is protected by the copyright of its maker.\r\n"
            "2. Do not copy, modify, distribute or sell this system, in whole or in part, "
            "without the maker's written permission.\r\n");
    // Every id not listed here, including zero, lands in this branch.
    default:
        return {};
    }
}
