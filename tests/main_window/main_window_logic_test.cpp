// The main window's sequences, tray and menus against the fake services.
#include <gtest/gtest.h>

#include <ctime>

#include "fake/fake_services.h"
#include "main_window/main_window.h"
#include "main_window/save_on_close.h"
#include "main_window/tray_menus.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "skin/skin.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

using namespace main_window;

std::string YearPrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900) + GbkFromUtf8("年");
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("pz1.ini", "gx=0|");  // no update check: these tests make no request
        services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
    }

    std::string Gbk(std::string_view utf8) { return GbkFromUtf8(utf8); }

    TempDir dir;
    FakeServices services{dir.path().string()};
};

TEST_F(MainWindowTest, StartWithoutFilesThenCloseWritesEmptyFiles) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    EXPECT_EQ(services.RowCount(超级列表框1), 0);
    EXPECT_EQ(services.RowCount(超级列表框2), 0);
    EXPECT_EQ(services.ControlText(编辑框1), "000961");
    EXPECT_EQ(services.ControlText(编辑框_股票), "600050");
    // The clock line holds today's date ("2026年...") before the window is first shown.
    EXPECT_EQ(services.ControlText(透明标签3).rfind(YearPrefix(), 0), 0u);
    EXPECT_EQ(services.TimerPeriod(时钟3), 1000);
    EXPECT_EQ(services.TimerPeriod(时钟1), 0);
    EXPECT_EQ(services.TimerPeriod(时钟2), 0);

    SaveOnClose(services);
    EXPECT_TRUE(dir.Exists("pz.ini"));
    EXPECT_TRUE(dir.Exists("gp.ini"));
    EXPECT_EQ(dir.Read("pz.ini"), "");
    EXPECT_EQ(dir.Read("gp.ini"), "");
    const auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].style, 0);
    EXPECT_EQ(messages[0].title, Gbk("信息："));
    EXPECT_NE(messages[0].text.find(Gbk("晨舟")), std::string::npos);
    EXPECT_EQ(messages[0].text.find_first_of("\r\n"), std::string::npos);  // one line
}

TEST_F(MainWindowTest, SkinIsAttachedAtEveryStart) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.DestroyWindow(Window::MainWindow);
    services.RunPendingDestroys();
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    const auto skins = services.AppliedSkins();
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0], EmbeddedSkin());
    EXPECT_NE(std::string(skins[0].begin(), skins[0].end()).find("QPushButton"), std::string::npos);
}

TEST_F(MainWindowTest, UnwritableFileIsReportedBeforeTheFarewell) {
    FakeServices nowhere((dir.path() / "missing").string());
    nowhere.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(nowhere));
    // Its flag file is missing too, so the update check asks a port where nobody listens.
    QuoteHosts closed = DefaultQuoteHosts();
    closed.site = "127.0.0.1:1";
    SetQuoteHosts(closed);
    ASSERT_TRUE(nowhere.LoadWindow(Window::MainWindow));
    SetQuoteHosts(DefaultQuoteHosts());
    SaveOnClose(nowhere);
    const auto messages = nowhere.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].style, 16);
    EXPECT_NE(messages[0].text.find("pz.ini"), std::string::npos);
    EXPECT_NE(messages[1].text.find("gp.ini"), std::string::npos);
    EXPECT_EQ(messages[2].style, 0);
}

TEST_F(MainWindowTest, BackupOfAFileCutByNulIsNamedBeforeTheFarewell) {
    const std::string cut = "id:1" + Gbk("股票名：") + std::string("A\0", 2) + "\r\nid:2 lost\r\n";
    dir.Write("gp.ini", cut);
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    SaveOnClose(services);
    const auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].style, 48);
    EXPECT_NE(messages[0].text.find(dir.File("gp.ini.bak")), std::string::npos);
    EXPECT_EQ(messages[1].style, 0);
    EXPECT_EQ(dir.Read("gp.ini.bak"), cut);
}

TEST_F(MainWindowTest, ClockTicksEverySecond) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetControlText(透明标签3, "x");
    services.AdvanceClock(999);
    EXPECT_EQ(services.ControlText(透明标签3), "x");
    services.AdvanceClock(1);
    EXPECT_NE(services.ControlText(透明标签3), "x");
}

TEST_F(MainWindowTest, StartButtonsArmTimersWhoseTicksStartNewCycles) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.workers = FakeServices::Workers::Deferred;  // no network here: workers never run
    services.SetRows(超级列表框1, {{"1", "A", "000961"}, {"2", "B", "000001"}});
    services.SetRows(超级列表框2, {{"1", "C", "600050"}});
    services.Click(按钮_开始查询);
    services.Click(按钮_开始查询1);
    EXPECT_EQ(services.TimerPeriod(时钟1), 30000);
    EXPECT_EQ(services.TimerPeriod(时钟2), 30000);
    // One fund cycle over both rows, one stock cycle.
    EXPECT_EQ(services.WorkerArguments(), (std::vector<int>{2, 0}));
    services.AdvanceClock(30000);  // both cycles still run: the ticks start none
    EXPECT_EQ(services.WorkerArguments().size(), 2u);
    services.DropDeferredWorkers();  // both cycles end
    services.AdvanceClock(30000);
    EXPECT_EQ(services.WorkerArguments().size(), 4u);  // both timers ticked and started cycles
}

TEST_F(MainWindowTest, MinimiseHidesToTrayAndDoubleClickRestores) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetStateDirectly(Window::MainWindow, 0);  // a move: nothing happens
    EXPECT_TRUE(services.IsVisible(Window::MainWindow));
    EXPECT_FALSE(services.TrayOf(Window::MainWindow));

    services.SetStateDirectly(Window::MainWindow, 2);
    EXPECT_FALSE(services.IsVisible(Window::MainWindow));
    const auto tray = services.TrayOf(Window::MainWindow);
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tip, Gbk("双击弹出窗口"));
    EXPECT_EQ(tray->icon.size(), 3262u);

    for (int ignored : {1, 3}) {
        services.RaiseTrayEvent(Window::MainWindow, ignored);
        EXPECT_FALSE(services.IsVisible(Window::MainWindow)) << "code " << ignored;
    }
    services.RaiseTrayEvent(Window::MainWindow, 2);
    EXPECT_TRUE(services.IsVisible(Window::MainWindow));
    EXPECT_EQ(services.WindowState(Window::MainWindow), 0);
    EXPECT_FALSE(services.TrayOf(Window::MainWindow));
}

TEST_F(MainWindowTest, WithoutTrayTheWindowStaysMinimisedInTheTaskBar) {
    services.trayAvailable = false;
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetStateDirectly(Window::MainWindow, 2);
    EXPECT_TRUE(services.IsVisible(Window::MainWindow));
    EXPECT_EQ(services.WindowState(Window::MainWindow), 2);
    EXPECT_FALSE(services.TrayOf(Window::MainWindow));
}

TEST_F(MainWindowTest, TrayMenuRestoresOrExitsThroughTheCloseSequence) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetRows(超级列表框1, {{"1", "F", "000961"}});
    services.SetStateDirectly(Window::MainWindow, 2);
    ShowWindowFromTray(services);
    EXPECT_TRUE(services.IsVisible(Window::MainWindow));
    EXPECT_FALSE(services.TrayOf(Window::MainWindow));

    services.SetStateDirectly(Window::MainWindow, 2);
    ExitFromTray(services);
    EXPECT_FALSE(services.TrayOf(Window::MainWindow));
    EXPECT_EQ(dir.Read("pz.ini"),
              "id:1" + Gbk("基金名：") + "F" + Gbk("基金代码：") + "000961\r\n");
    ASSERT_EQ(services.Messages().size(), 1u);  // the farewell
    services.RunPendingDestroys();
    EXPECT_FALSE(services.IsOpen(Window::MainWindow));
}

TEST_F(MainWindowTest, DeleteSelectedRowKeepsIds) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetRows(
        超级列表框2,
        {{"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}, {"4", "d", "4"}, {"5", "e", "5"}});
    services.SelectRow(超级列表框2, 2);
    services.QueueMenuChoice("删除此股票");
    ShowStockMenu(services);
    EXPECT_EQ(services.PoppedMenus(), std::vector<std::string>{"股票"});
    std::vector<std::string> ids;
    for (const auto& row : services.Rows(超级列表框2)) ids.push_back(row[0]);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4", "5"}));

    services.SetRows(超级列表框1, {{"1", "a", "1"}});
    services.QueueMenuChoice("删除此基金");
    ShowFundMenu(services);  // nothing selected: nothing deleted
    EXPECT_EQ(services.RowCount(超级列表框1), 1);
    services.SelectRow(超级列表框1, 0);
    services.QueueMenuChoice(std::nullopt);
    ShowFundMenu(services);  // menu dismissed
    EXPECT_EQ(services.RowCount(超级列表框1), 1);

    SaveOnClose(services);
    EXPECT_EQ(dir.Read("gp.ini").find("id:5"), std::string::npos);  // only the four rows
    EXPECT_NE(dir.Read("gp.ini").find("id:4"), std::string::npos);
}

}  // namespace
