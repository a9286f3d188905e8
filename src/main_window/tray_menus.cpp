/*
 * Handles the main window's tray icon and its list menus, all through Services on
 * Window::MainWindow. Hiding and showing are paired: the icon is set when the window is hidden and
 * removed when it is shown again or the program exits from the tray.
 */
#include "main_window/tray_menus.h"

#include "main_window/program_icon.h"
#include "main_window/save_on_close.h"
#include "text/charset.h"

void HideToTray(Services& services) {
    // positionChanged also fires on plain moves; only a minimised window goes on to the tray.
    if (services.WindowState(Window::MainWindow) != kWindowMinimised) return;
    // Hiding without a tray would leave no way back to the window.
    if (!services.TrayAvailable()) return;
    services.SetVisible(Window::MainWindow, false);
    services.SetTrayIcon(Window::MainWindow, ProgramIcon(), GbkFromUtf8("双击弹出窗口"));
}

void RestoreFromTray(Services& services, int code) {
    if (code == kTrayDoubleClick) ShowWindowFromTray(services);
}

void ShowWindowFromTray(Services& services) {
    services.SetVisible(Window::MainWindow, true);
    // After SetVisible: a window state applies only to a visible window.
    services.SetWindowState(Window::MainWindow, kWindowNormal);
    services.RemoveTrayIcon(Window::MainWindow);
}

void ExitFromTray(Services& services, WatchFilesState& lists) {
    services.RemoveTrayIcon(Window::MainWindow);
    // The lists are saved before the window is destroyed, while their rows can still be read from
    // its controls.
    SaveOnClose(services, lists);
    services.DestroyWindow(Window::MainWindow);
}

void ShowFundMenu(Services& services) {
    services.ShowPopupMenu(Window::MainWindow, main_window::kFundMenu);
}

void ShowStockMenu(Services& services) {
    services.ShowPopupMenu(Window::MainWindow, main_window::kStockMenu);
}

void DeleteSelectedFund(Services& services) {
    const Control list = main_window::超级列表框1;
    services.DeleteRow(list, services.SelectedRow(list));
}

void DeleteSelectedStock(Services& services) {
    const Control list = main_window::超级列表框2;
    services.DeleteRow(list, services.SelectedRow(list));
}
