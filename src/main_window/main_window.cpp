#include "main_window/main_window.h"

#include <memory>

#include "main_window/save_on_close.h"
#include "main_window/tray_menus.h"
#include "quotes/fund_list.h"
#include "quotes/stock_list.h"
#include "quotes/watch_list_file.h"
#include "skin/skin.h"
#include "text/charset.h"
#include "text/text.h"
#include "update/update_check.h"

void UpdateClock(Services& services) {
    services.SetControlText(main_window::透明标签3, NowAsText());
}

void InitMainWindow(Services& services, WatchFilesState& lists) {
    AttachSkin(services, EmbeddedSkin());
    // Holds up the start until the notice page has come or failed.
    if (UpdateCheckEnabled(services)) CheckForUpdate(services);
    UpdateClock(services);  // filled before the window is first shown
    LoadWatchLists(services, lists);
}

WindowHandlers MainWindowHandlers(Services& services) {
    Services* s = &services;
    auto lists = std::make_shared<WatchFilesState>();
    WindowHandlers handlers;
    handlers.created = [s, lists] { InitMainWindow(*s, *lists); };
    handlers.closeRequested = [s, lists] { SaveOnClose(*s, *lists); };
    handlers.sessionEnding = [s, lists] { return SaveAtSessionEnd(*s, *lists); };
    handlers.positionChanged = [s] { HideToTray(*s); };
    handlers.willBeDestroyed = [s, lists] {
        lists->loaded = false;  // the lists go with the window: a later save would empty a file
        s->RemoveTrayIcon(Window::MainWindow);
    };
    handlers.trayEvent = [s](int code) { RestoreFromTray(*s, code); };
    using namespace main_window;
    handlers.On(时钟3, [s, lists] {
        UpdateClock(*s);
        TellSaveFailures(*s, *lists);  // of a save that went on in the background
    });
    // A change is saved at once: a session may end without a close (a log-off, a signal, the
    // display going away).
    handlers.On(按钮_添加基金, [s, lists] {
        AddFund(*s);
        SaveWatchListNow(*s, *lists, WatchFile::FundWatchFile);
    });
    handlers.On(按钮_开始查询, [s] { StartFundRefresh(*s); });
    handlers.On(时钟1, [s] { StartFundRefresh(*s); });
    handlers.On(按钮_添加股票, [s, lists] {
        AddStock(*s);
        SaveWatchListNow(*s, *lists, WatchFile::StockWatchFile);
    });
    handlers.On(按钮_开始查询1, [s] { StartStockRefresh(*s); });
    handlers.On(时钟2, [s] { StartStockRefresh(*s); });
    handlers.On(超级列表框1, [s] { ShowFundMenu(*s); });
    handlers.On(超级列表框2, [s] { ShowStockMenu(*s); });
    handlers.On(删除此基金, [s, lists] {
        DeleteSelectedFund(*s);
        SaveWatchListNow(*s, *lists, WatchFile::FundWatchFile);
    });
    handlers.On(删除此股票, [s, lists] {
        DeleteSelectedStock(*s);
        SaveWatchListNow(*s, *lists, WatchFile::StockWatchFile);
    });
    handlers.On(窗口, [s] { ShowWindowFromTray(*s); });
    handlers.On(退出, [s, lists] { ExitFromTray(*s, *lists); });
    return handlers;
}
