#include "services/main_window_definition.h"

using namespace main_window;

namespace {

ControlDefinition OnPage(int page, ControlDefinition control) {
    control.page = page;
    return control;
}

ControlDefinition WatchList(Control name, std::string_view nameCaption,
                            std::string_view codeCaption, std::string_view value1Caption,
                            std::string_view value2Caption) {
    ControlDefinition list = PlacedControl(name, ControlKind::ReportList, 9, 83, 520, 296);
    list.items = {"ID", nameCaption, codeCaption, value1Caption, value2Caption};
    list.columnWidths = {35, 130, 100, 120, 120};
    return list;
}

ControlDefinition Timer(Control name, int period) {
    ControlDefinition timer = PlacedControl(name, ControlKind::Timer, 0, 0, 0, 0);
    timer.timerPeriod = period;
    return timer;
}

}  // namespace

WindowDefinition MainWindowDefinition(const std::string& chatAddress) {
    WindowDefinition window;
    window.id = Window::MainWindow;
    window.title = "青禾股票基金实时估值查询软件V1.3";
    window.outerWidth = 549;
    window.outerHeight = 456;
    window.minimiseBox = true;

    ControlDefinition tabs = PlacedControl(高级选择夹1, ControlKind::TabContainer, 0, 0, 538, 384);
    tabs.items = {"基金实时估值", "股票实时价格"};
    tabs.font = kWindowFont;  // SimSun, 12 pixels, normal weight

    ControlDefinition link =
        PlacedControl(超级链接框1, ControlKind::Link, -8, 391, 104, 24, "联系晨舟");
    link.target = chatAddress;

    window.controls = {
        tabs,
        OnPage(0, PlacedControl(透明标签1, ControlKind::Label, 33, 35, 64, 24, "基金代码：")),
        OnPage(0, PlacedControl(编辑框1, ControlKind::LineEdit, 113, 35, 72, 24, "000961")),
        OnPage(0, PlacedControl(按钮_添加基金, ControlKind::Button, 201, 33, 96, 26, "添加基金")),
        OnPage(0, PlacedControl(按钮_开始查询, ControlKind::Button, 321, 33, 96, 26, "开始查询")),
        OnPage(0, WatchList(超级列表框1, "基金名称", "基金代码", "实时估值（好买）",
                            "实时估值（天天）")),
        OnPage(1, PlacedControl(透明标签2, ControlKind::Label, 33, 35, 64, 24, "股票代码：")),
        OnPage(1, PlacedControl(编辑框_股票, ControlKind::LineEdit, 113, 35, 72, 24, "600050")),
        OnPage(1, PlacedControl(按钮_添加股票, ControlKind::Button, 201, 33, 96, 26, "添加股票")),
        OnPage(1, PlacedControl(按钮_开始查询1, ControlKind::Button, 321, 33, 96, 26, "开始查询")),
        OnPage(1, WatchList(超级列表框2, "股票名称", "股票代码", "现价", "涨跌")),
        PlacedControl(透明标签3, ControlKind::Label, 288, 389, 168, 24),
        link,
        Timer(时钟1, 0),
        Timer(时钟2, 0),
        Timer(时钟3, 1000),
    };
    window.menus = {
        {kFundMenu, {删除此基金.caption}},
        {kStockMenu, {删除此股票.caption}},
        {kTrayMenu, {窗口.caption, 退出.caption}},
    };
    window.trayMenu = kTrayMenu;
    return window;
}
