#pragma once

#include <string_view>

// The program's two windows and their controls, named as their definitions name them. A control
// is named within its window: both windows have an "编辑框1" and a "超级链接框1".

enum class Window { MainWindow, UpdateWindow };

struct Control {
    Window window;
    std::string_view name;

    friend bool operator==(const Control&, const Control&) = default;
};

// An item of one of a window's hidden menus, named by its caption.
struct MenuItem {
    Window window;
    std::string_view menu;
    std::string_view caption;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

namespace main_window {
inline constexpr Control 高级选择夹1{Window::MainWindow,
                                     "高级选择夹1"};  // tab container: funds page 0, stocks page 1
inline constexpr Control 透明标签1{Window::MainWindow, "透明标签1"};  // "基金代码：" label
inline constexpr Control 编辑框1{Window::MainWindow, "编辑框1"};      // fund code typed by the user
inline constexpr Control 按钮_添加基金{Window::MainWindow, "按钮_添加基金"};  // adds the typed fund
inline constexpr Control 按钮_开始查询{Window::MainWindow,
                                       "按钮_开始查询"};                  // starts the fund refresh
inline constexpr Control 超级列表框1{Window::MainWindow, "超级列表框1"};  // fund watch list
inline constexpr Control 透明标签2{Window::MainWindow, "透明标签2"};      // "股票代码：" label
inline constexpr Control 编辑框_股票{Window::MainWindow,
                                     "编辑框_股票"};  // stock code typed by the user
inline constexpr Control 按钮_添加股票{Window::MainWindow,
                                       "按钮_添加股票"};  // adds the typed stock
inline constexpr Control 按钮_开始查询1{Window::MainWindow,
                                        "按钮_开始查询1"};  // starts the stock refresh
inline constexpr Control 超级列表框2{Window::MainWindow, "超级列表框2"};  // stock watch list
inline constexpr Control 透明标签3{Window::MainWindow, "透明标签3"};      // clock line
inline constexpr Control 超级链接框1{Window::MainWindow, "超级链接框1"};  // contact link
inline constexpr Control 时钟1{Window::MainWindow, "时钟1"};              // fund refresh timer
inline constexpr Control 时钟2{Window::MainWindow, "时钟2"};              // stock refresh timer
inline constexpr Control 时钟3{Window::MainWindow, "时钟3"};  // clock timer, every second

// Hidden top-level menus, popped up by a right click in the lists or from the tray icon.
inline constexpr std::string_view kFundMenu = "基金";
inline constexpr std::string_view kStockMenu = "股票";
inline constexpr std::string_view kTrayMenu = "左键菜单";

inline constexpr MenuItem 删除此基金{Window::MainWindow, kFundMenu,
                                     "删除此基金"};  // deletes the selected fund
inline constexpr MenuItem 删除此股票{Window::MainWindow, kStockMenu,
                                     "删除此股票"};  // deletes the selected stock
inline constexpr MenuItem 窗口{Window::MainWindow, kTrayMenu,
                               "窗口"};  // tray: shows the window again
inline constexpr MenuItem 退出{Window::MainWindow, kTrayMenu,
                               "退出"};  // tray: closes through saving
}  // namespace main_window

namespace update_window {
inline constexpr Control 编辑框1{Window::UpdateWindow, "编辑框1"};  // the notice text
inline constexpr Control 按钮_更新{Window::UpdateWindow,
                                   "按钮_更新"};  // shows the download link and opens it
inline constexpr Control 按钮_不更新{
    Window::UpdateWindow, "按钮_不更新"};  // switches the check off, brings the main window back
inline constexpr Control 超级链接框1{Window::UpdateWindow, "超级链接框1"};  // forum link
inline constexpr Control 超级链接框2{Window::UpdateWindow, "超级链接框2"};  // contact link
}  // namespace update_window
