/*
 * Builds the main window's definition: a tab container whose page 0 holds the fund controls and
 * page 1 the stock controls, plus a clock label, a link, three timers and the fund, stock and tray
 * menus. Each page has a code label, a code box, an add button, a query button and a watch list.
 * The helpers below fill the fields that repeated controls share, so the two pages differ only in
 * names, captions and the column that colours a value.
 */
#include "services/main_window_definition.h"

using namespace main_window;

namespace {

// Takes the definition by value and returns it with its tab page set; controls not passed through
// here keep whatever page PlacedControl gave them.
ControlDefinition OnPage(int page, ControlDefinition control) {
    control.page = page;
    return control;
}

// Two refresh periods: a value older than that has missed at least one refresh.
constexpr int kValueStaleAfter = 2 * 30000;

ControlDefinition WatchList(Control name, MenuItem deleteItem, std::string_view nameCaption,
                            std::string_view codeCaption, std::string_view value1Caption,
                            std::string_view value2Caption, int value1DirectionFrom) {
    ControlDefinition list = PlacedControl(name, ControlKind::ReportList, 9, 83, 520, 296);
    list.deleteItem = deleteItem.caption;
    list.items = {"ID", nameCaption, codeCaption, value1Caption, value2Caption};
    list.columnWidths = {35, 130, 100, 120, 120};
    // Index i names the column whose sign colours column i, -1 for none: the fund list gives
    // {-1,-1,-1,3,4}, the stock list {-1,-1,-1,4,4}.
    list.directionFrom = {-1, -1, -1, value1DirectionFrom, 4};
    // 60000 ms, twice the 30000 ms refresh period that StartStockRefresh arms.
    list.staleAfter = kValueStaleAfter;
    return list;
}

// A code box named by the label before it; Enter in it runs the add button beside it.
ControlDefinition CodeBox(Control name, Control label, Control addButton, std::string_view text) {
    ControlDefinition box = PlacedControl(name, ControlKind::LineEdit, 113, 35, 72, 24, text);
    box.labelledBy = label.name;
    // Holds the button's name, so Enter in the box does what clicking the add button does.
    box.enterClicks = addButton.name;
    return box;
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

    tabs.accessibleName = "自选列表";

    ControlDefinition clock = PlacedControl(透明标签3, ControlKind::Label, 288, 389, 168, 24);
    clock.accessibleName = "时钟";

    ControlDefinition link =
        PlacedControl(超级链接框1, ControlKind::Link, -8, 391, 104, 24, "联系晨舟");
    // The caller's address becomes the link's target.
    link.target = chatAddress;

    window.controls = {
        tabs,
        OnPage(0, PlacedControl(透明标签1, ControlKind::Label, 33, 35, 64, 24, "基金代码：")),
        OnPage(0, CodeBox(编辑框1, 透明标签1, 按钮_添加基金, "000961")),
        OnPage(0, PlacedControl(按钮_添加基金, ControlKind::Button, 201, 33, 96, 26, "添加基金")),
        OnPage(0, PlacedControl(按钮_开始查询, ControlKind::Button, 321, 33, 96, 26, "开始查询")),
        // Each valuation by its own sign; a stock's price by its change.
        OnPage(0, WatchList(超级列表框1, 删除此基金, "基金名称", "基金代码", "实时估值（好买）",
                            "实时估值（天天）", 3)),
        OnPage(1, PlacedControl(透明标签2, ControlKind::Label, 33, 35, 64, 24, "股票代码：")),
        OnPage(1, CodeBox(编辑框_股票, 透明标签2, 按钮_添加股票, "600050")),
        OnPage(1, PlacedControl(按钮_添加股票, ControlKind::Button, 201, 33, 96, 26, "添加股票")),
        OnPage(1, PlacedControl(按钮_开始查询1, ControlKind::Button, 321, 33, 96, 26, "开始查询")),
        OnPage(1, WatchList(超级列表框2, 删除此股票, "股票名称", "股票代码", "现价", "涨跌", 4)),
        clock,
        link,
        Timer(时钟1, 0),
        Timer(时钟2, 0),
        Timer(时钟3, 1000),
    };
    // The fund and stock menus carry the same captions that WatchList stores as each list's
    // deleteItem.
    window.menus = {
        {kFundMenu, {删除此基金.caption}},
        {kStockMenu, {删除此股票.caption}},
        {kTrayMenu, {窗口.caption, 退出.caption}},
    };
    window.trayMenu = kTrayMenu;
    return window;
}
