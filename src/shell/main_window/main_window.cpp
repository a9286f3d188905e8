/*
 * Wires the main window's events to the program's operations and holds the start-up and close
 * sequences. Every handler captures a pointer to the Services object, so that object must outlive
 * the handlers. On close, each list is saved in turn. A warning follows when an unreadable file
 * was backed up, and a stop message when the save failed. The farewell message comes last.
 */
#include "shell/main_window/main_window.h"

#include "quotes/fund_list.h"
#include "quotes/stock_list.h"
#include "quotes/watch_list_file.h"
#include "shell/main_window/tray_menus.h"
#include "skin/skin.h"
#include "text/charset.h"
#include "text/text.h"
#include "update/update_check.h"

std::string AuthorChatAddress() {
    return "http://" + SiteHost() + "/?chat";
}

void UpdateClock(Services& services) {
    services.SetControlText(main_window::透明标签3, NowAsText());
}

void InitMainWindow(Services& services) {
    AttachSkin(services, EmbeddedSkin());
    // Holds up the start until the notice page has come or failed.
    if (UpdateCheckEnabled(services)) CheckForUpdate(services);
    UpdateClock(services);  // filled before the window is first shown
    LoadWatchList(services, WatchFile::FundWatchFile);
    LoadWatchList(services, WatchFile::StockWatchFile);
}

void SaveOnClose(Services& services) {
    // Each list is handled on its own, so a failed save of the fund list still lets the stock list
    // be saved and reported.
    for (WatchFile file : {WatchFile::FundWatchFile, WatchFile::StockWatchFile}) {
        GbkText backup;
        const bool saved = SaveWatchList(services, file, &backup);
        if (!backup.empty()) {
            // 48 is kMessageWarning (0x30) with the plain OK button set.
            services.ShowMessage(
                Concat(GbkFromUtf8("自选列表文件未能完整读入，原文件已备份为："), backup), 48);
        }
        if (!saved) {
            // The file keeps its old content; say so rather than let the user believe it saved.
            services.ShowMessage(Concat(GbkFromUtf8("无法保存自选列表，文件保持原样："),
                                        WatchFilePath(services, file)),
                                 kMessageStop);
        }
    }
    services.ShowMessage(
        Concat(GbkFromUtf8("感谢使用！作者晨舟，交流请访问："), GbkFromUtf8(AuthorChatAddress())),
        kMessageOk);
}

WindowHandlers MainWindowHandlers(Services& services) {
    Services* s = &services;
    WindowHandlers handlers;
    handlers.created = [s] { InitMainWindow(*s); };
    handlers.closeRequested = [s] { SaveOnClose(*s); };
    // The window definition raises this on minimise as well, so HideToTray runs then too.
    handlers.positionChanged = [s] { HideToTray(*s); };
    handlers.willBeDestroyed = [s] { s->RemoveTrayIcon(Window::MainWindow); };
    handlers.trayEvent = [s](int code) { RestoreFromTray(*s, code); };
    using namespace main_window;
    handlers.On(时钟3, [s] { UpdateClock(*s); });
    handlers.On(按钮_添加基金, [s] { AddFund(*s); });
    handlers.On(按钮_开始查询, [s] { StartFundRefresh(*s); });
    // The timer tick and the button share StartFundRefresh, so both paths start the same refresh;
    // the stock timer does the same below.
    handlers.On(时钟1, [s] { StartFundRefresh(*s); });
    handlers.On(按钮_添加股票, [s] { AddStock(*s); });
    handlers.On(按钮_开始查询1, [s] { StartStockRefresh(*s); });
    handlers.On(时钟2, [s] { StartStockRefresh(*s); });
    handlers.On(超级列表框1, [s] { ShowFundMenu(*s); });
    handlers.On(超级列表框2, [s] { ShowStockMenu(*s); });
    handlers.On(删除此基金, [s] { DeleteSelectedFund(*s); });
    handlers.On(删除此股票, [s] { DeleteSelectedStock(*s); });
    handlers.On(窗口, [s] { ShowWindowFromTray(*s); });
    handlers.On(退出, [s] { ExitFromTray(*s); });
    return handlers;
}
