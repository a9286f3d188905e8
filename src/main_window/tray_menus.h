#pragma once

#include "main_window/save_on_close.h"
#include "services/services.h"

// Minimising `MainWindow` hides it behind a tray icon; a double click on the icon brings it back.
// Without a notification area on the desktop the window simply stays minimised in the task bar.
void HideToTray(Services& services);

// The tray event: 2 (double click) restores the window; 1 and 3 change nothing.
void RestoreFromTray(Services& services, int code);

// Tray menu "窗口": what a double click does.
void ShowWindowFromTray(Services& services);

// Tray menu "退出": the normal close sequence (lists saved, farewell), then the window goes.
void ExitFromTray(Services& services, WatchFilesState& lists);

// Right click in the fund or stock list: the one-item menu "基金" / "股票".
void ShowFundMenu(Services& services);
void ShowStockMenu(Services& services);

// Menu items "删除此基金" / "删除此股票": delete the selected row, if any. The rows below move up
// and keep their IDs.
void DeleteSelectedFund(Services& services);
void DeleteSelectedStock(Services& services);
