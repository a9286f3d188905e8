#include "main_window/main_window.h"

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

void InitMainWindow(Services& services) {
    AttachSkin(services, EmbeddedSkin());
    // Holds up the start until the notice page has come or failed.
    if (UpdateCheckEnabled(services)) CheckForUpdate(services);
    UpdateClock(services);  // filled before the window is first shown
    LoadWatchList(services, WatchFile::FundWatchFile);
    LoadWatchList(services, WatchFile::StockWatchFile);
}

WindowHandlers MainWindowHandlers(Services& services) {
    Services* s = &services;
    WindowHandlers handlers;
    handlers.created = [s] { InitMainWindow(*s); };
    handlers.closeRequested = [s] { SaveOnClose(*s); };
    handlers.positionChanged = [s] { HideToTray(*s); };
    handlers.willBeDestroyed = [s] { s->RemoveTrayIcon(Window::MainWindow); };
    handlers.trayEvent = [s](int code) { RestoreFromTray(*s, code); };
    using namespace main_window;
    handlers.On(时钟3, [s] { UpdateClock(*s); });
    handlers.On(按钮_添加基金, [s] { AddFund(*s); });
    handlers.On(按钮_开始查询, [s] { StartFundRefresh(*s); });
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
