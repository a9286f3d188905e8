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

namespace main_window {
inline constexpr Control 高级选择夹1{Window::MainWindow, "高级选择夹1"};
inline constexpr Control 透明标签1{Window::MainWindow, "透明标签1"};
inline constexpr Control 编辑框1{Window::MainWindow, "编辑框1"};
inline constexpr Control 按钮_添加基金{Window::MainWindow, "按钮_添加基金"};
inline constexpr Control 按钮_开始查询{Window::MainWindow, "按钮_开始查询"};
inline constexpr Control 超级列表框1{Window::MainWindow, "超级列表框1"};
inline constexpr Control 透明标签2{Window::MainWindow, "透明标签2"};
inline constexpr Control 编辑框_股票{Window::MainWindow, "编辑框_股票"};
inline constexpr Control 按钮_添加股票{Window::MainWindow, "按钮_添加股票"};
inline constexpr Control 按钮_开始查询1{Window::MainWindow, "按钮_开始查询1"};
inline constexpr Control 超级列表框2{Window::MainWindow, "超级列表框2"};
inline constexpr Control 透明标签3{Window::MainWindow, "透明标签3"};
inline constexpr Control 超级链接框1{Window::MainWindow, "超级链接框1"};
inline constexpr Control 时钟1{Window::MainWindow, "时钟1"};
inline constexpr Control 时钟2{Window::MainWindow, "时钟2"};
inline constexpr Control 时钟3{Window::MainWindow, "时钟3"};

// Hidden top-level menus, popped up by a right click in the lists or from the tray icon.
inline constexpr std::string_view kFundMenu = "基金";
inline constexpr std::string_view kStockMenu = "股票";
inline constexpr std::string_view kTrayMenu = "左键菜单";
}  // namespace main_window

namespace update_window {
inline constexpr Control 编辑框1{Window::UpdateWindow, "编辑框1"};
inline constexpr Control 按钮_更新{Window::UpdateWindow, "按钮_更新"};
inline constexpr Control 按钮_不更新{Window::UpdateWindow, "按钮_不更新"};
inline constexpr Control 超级链接框1{Window::UpdateWindow, "超级链接框1"};
inline constexpr Control 超级链接框2{Window::UpdateWindow, "超级链接框2"};
}  // namespace update_window
