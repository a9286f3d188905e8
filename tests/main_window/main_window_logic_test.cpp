// The main window's sequences, tray and menus against the fake services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

#include "fake/fake_services.h"
#include "main_window/main_window.h"
#include "main_window/save_on_close.h"
#include "main_window/tray_menus.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "skin/skin.h"
#include "support/simulated_quotes.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

using namespace main_window;

// The close's messages: the warning that names `backup`, then the farewell, nothing else.
void ExpectBackupNamedBeforeTheFarewell(const FakeServices& services, const std::string& backup) {
    const auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].style, 48);
    EXPECT_NE(messages[0].text.find(backup), std::string::npos);
    EXPECT_EQ(messages[1].style, 0);
}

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

    services.RequestClose(Window::MainWindow);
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
    nowhere.RequestClose(Window::MainWindow);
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
    services.RequestClose(Window::MainWindow);
    ExpectBackupNamedBeforeTheFarewell(services, dir.File("gp.ini.bak"));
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
    services.QueueMenuChoice("退出");
    services.ShowPopupMenu(Window::MainWindow, kTrayMenu, std::nullopt, std::nullopt);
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

    services.RequestClose(Window::MainWindow);
    EXPECT_EQ(dir.Read("gp.ini").find("id:5"), std::string::npos);  // only the four rows
    EXPECT_NE(dir.Read("gp.ini").find("id:4"), std::string::npos);
}

// Every change of a list is saved at once, exactly as the close would save it.
class ListChangeTest : public SimulatedQuotesTest {
protected:
    void SetUp() override {
        SimulatedQuotesTest::SetUp();
        dir.Write("pz1.ini", "gx=0|");
        services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
        ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    }

    // What the close writes for the lists on screen, read back, and the files put back after.
    std::pair<std::string, std::string> AsTheCloseWouldSave() {
        const std::string funds = dir.Read("pz.ini");
        const std::string stocks = dir.Read("gp.ini");
        FakeServices closer(dir.path().string());
        closer.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(closer));
        closer.LoadWindow(Window::MainWindow);
        closer.SetRows(超级列表框1, services.Rows(超级列表框1));
        closer.SetRows(超级列表框2, services.Rows(超级列表框2));
        closer.RequestClose(Window::MainWindow);
        std::pair<std::string, std::string> closed{dir.Read("pz.ini"), dir.Read("gp.ini")};
        dir.Write("pz.ini", funds);
        dir.Write("gp.ini", stocks);
        return closed;
    }

    TempDir dir;
    FakeServices services{dir.path().string()};
};

TEST_F(ListChangeTest, AnAddAndADeleteEachLeaveTheFileAsACloseWould) {
    services.SetControlText(编辑框1, "000961");
    services.Click(按钮_添加基金);
    services.SetControlText(编辑框_股票, "600519");
    services.Click(按钮_添加股票);
    ASSERT_EQ(services.RowCount(超级列表框1), 1);
    ASSERT_EQ(services.RowCount(超级列表框2), 1);
    EXPECT_NE(dir.Read("pz.ini").find("000961"), std::string::npos);
    EXPECT_NE(dir.Read("gp.ini").find("600519"), std::string::npos);
    EXPECT_EQ(AsTheCloseWouldSave(), std::make_pair(dir.Read("pz.ini"), dir.Read("gp.ini")));

    services.SetControlText(编辑框_股票, "600050");
    services.Click(按钮_添加股票);
    services.SelectRow(超级列表框2, 0);
    services.QueueMenuChoice("删除此股票");
    ShowStockMenu(services);
    services.SelectRow(超级列表框1, 0);
    services.QueueMenuChoice("删除此基金");
    ShowFundMenu(services);
    EXPECT_EQ(dir.Read("pz.ini"), "");
    EXPECT_EQ(dir.Read("gp.ini").find("600519"), std::string::npos);
    EXPECT_NE(dir.Read("gp.ini").find("600050"), std::string::npos);
    EXPECT_EQ(AsTheCloseWouldSave(), std::make_pair(dir.Read("pz.ini"), dir.Read("gp.ini")));
    EXPECT_TRUE(services.Messages().empty());  // nothing said until the close
}

TEST_F(MainWindowTest, TheEndOfASessionSavesWithoutAWord) {
    const WindowHandlers handlers = MainWindowHandlers(services);  // copies share their state
    services.Define(MainWindowDefinition("http://chat.test/"), handlers);
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetRows(超级列表框1, {{"1", "F", "000961"}});
    services.SetStateDirectly(Window::MainWindow, 2);  // hidden in the tray
    EXPECT_TRUE(services.EndSession(Window::MainWindow));
    EXPECT_EQ(dir.Read("pz.ini"),
              "id:1" + Gbk("基金名：") + "F" + Gbk("基金代码：") + "000961\r\n");
    EXPECT_TRUE(dir.Exists("gp.ini"));
    EXPECT_TRUE(services.Messages().empty());
    EXPECT_TRUE(services.IsOpen(Window::MainWindow));  // a log-off may still be cancelled

    // Once the window has gone its lists are gone too: an end then writes nothing.
    services.RequestClose(Window::MainWindow);
    dir.Write("pz.ini", "kept");
    EXPECT_TRUE(handlers.sessionEnding());
    EXPECT_EQ(dir.Read("pz.ini"), "kept");
}

TEST_F(MainWindowTest, AFileThatCannotBeReadIsToldAtStartAndLeftAloneAtTheClose) {
    std::filesystem::create_directory(dir.path() / "pz.ini");  // exists, cannot be read
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].style, 48);
    EXPECT_NE(messages[0].text.find(dir.File("pz.ini")), std::string::npos);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);

    // Even once it is readable, the list on screen lacks its rows: it stays as it is.
    services.SetRows(超级列表框1, {{"1", "New", "000001"}});
    std::filesystem::remove(dir.path() / "pz.ini");
    dir.Write("pz.ini", "id:1" + Gbk("基金名：") + "Old" + Gbk("基金代码：") + "000961\r\n");
    EXPECT_FALSE(services.EndSession(Window::MainWindow));
    services.RequestClose(Window::MainWindow);
    EXPECT_NE(dir.Read("pz.ini").find("Old"), std::string::npos);
    EXPECT_TRUE(dir.Exists("gp.ini"));  // the other list is saved as usual
    messages = services.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].style, 16);
    EXPECT_NE(messages[1].text.find(dir.File("pz.ini")), std::string::npos);
    EXPECT_NE(messages[1].text.find(Gbk("文件保持原样")), std::string::npos);
    EXPECT_EQ(messages[2].style, 0);  // the farewell
}

TEST_F(MainWindowTest, ABackupMadeByASaveBeforeTheCloseIsNamedAtTheClose) {
    const std::string lf = "id:1" + Gbk("股票名：") + "A" + Gbk("股票代码：") + "600050\n";
    dir.Write("gp.ini", lf);
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    ASSERT_EQ(services.RowCount(超级列表框2), 1);
    services.SelectRow(超级列表框2, 0);
    services.QueueMenuChoice("删除此股票");
    ShowStockMenu(services);
    EXPECT_EQ(dir.Read("gp.ini.bak"), lf);
    EXPECT_TRUE(services.Messages().empty());
    services.RequestClose(Window::MainWindow);
    ExpectBackupNamedBeforeTheFarewell(services, dir.File("gp.ini.bak"));
}

// Deletes the stock list's first row through its menu, as the user would.
void DeleteFirstStock(FakeServices& services) {
    services.SelectRow(超级列表框2, 0);
    services.QueueMenuChoice("删除此股票");
    ShowStockMenu(services);
}

std::string StockLine(int id, const std::string& name, const std::string& code) {
    return "id:" + std::to_string(id) + GbkFromUtf8("股票名：") + name + GbkFromUtf8("股票代码：") +
           code + "\r\n";
}

TEST_F(MainWindowTest, AFailedSaveIsToldWhenItHappensOnceUntilASaveSucceeds) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.SetRows(超级列表框2,
                     {{"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}, {"4", "d", "4"}});
    services.writesFail = true;  // a full disk
    DeleteFirstStock(services);
    auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].style, 16);
    EXPECT_NE(messages[0].text.find(dir.File("gp.ini")), std::string::npos);
    EXPECT_NE(messages[0].text.find(Gbk("改动保留在窗口中，直到保存成功")), std::string::npos);
    EXPECT_FALSE(dir.Exists("gp.ini"));

    DeleteFirstStock(services);  // fails too, while the failure goes on: nothing more is said
    services.AdvanceClock(3000);
    EXPECT_EQ(services.Messages().size(), 1u);

    services.writesFail = false;  // room again: the next save ends the state
    DeleteFirstStock(services);
    EXPECT_EQ(dir.Read("gp.ini"), StockLine(1, "d", "4"));
    services.writesFail = true;
    DeleteFirstStock(services);
    EXPECT_EQ(services.Messages().size(), 2u);  // a new failure is told anew
    EXPECT_EQ(dir.Read("gp.ini"), StockLine(1, "d", "4"));

    // The close still tells of both files it could not write, then says farewell.
    services.RequestClose(Window::MainWindow);
    messages = services.Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[2].style, 16);
    EXPECT_NE(messages[2].text.find(dir.File("pz.ini")), std::string::npos);
    EXPECT_EQ(messages[3].style, 16);
    EXPECT_NE(messages[3].text.find(dir.File("gp.ini")), std::string::npos);
    EXPECT_EQ(messages[4].style, 0);
}

// The handler of a change returns before the file is written: a slow disk holds up a worker,
// not the window. The worker writes the newest rows; a close writes the list on screen itself.
TEST_F(MainWindowTest, ASaveAfterAChangeIsWrittenOffTheUserInterfaceThread) {
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.workers = FakeServices::Workers::Deferred;  // held until the test runs them
    services.SetRows(超级列表框2, {{"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}});
    DeleteFirstStock(services);
    EXPECT_FALSE(dir.Exists("gp.ini"));
    DeleteFirstStock(services);  // the waiting worker takes these rows instead
    EXPECT_EQ(services.WorkerArguments().size(), 1u);
    services.RunDeferredWorkers();
    EXPECT_EQ(dir.Read("gp.ini"), StockLine(1, "c", "3"));
    EXPECT_FALSE(dir.Exists("pz.ini"));  // only the list that changed

    // A failure in the background is told at the next clock tick.
    services.writesFail = true;
    DeleteFirstStock(services);
    services.RunDeferredWorkers();
    EXPECT_TRUE(services.Messages().empty());
    services.AdvanceClock(1000);
    ASSERT_EQ(services.Messages().size(), 1u);
    EXPECT_NE(services.Messages()[0].text.find(dir.File("gp.ini")), std::string::npos);
    services.writesFail = false;

    // A write still waiting when the window closes is older than the close's own: dropped.
    services.SetRows(超级列表框2, {{"1", "x", "7"}, {"2", "y", "8"}});
    DeleteFirstStock(services);
    services.SetRows(超级列表框2, {{"1", "z", "9"}});
    services.RequestClose(Window::MainWindow);
    EXPECT_EQ(dir.Read("gp.ini"), StockLine(1, "z", "9"));
    services.RunDeferredWorkers();
    EXPECT_EQ(dir.Read("gp.ini"), StockLine(1, "z", "9"));
}

// A watch file far above any list (rows, then a 300 MiB hole) is not read: the list starts
// empty, a message names the file, and the file stays as it is, with no backup, until the user
// puts a row into the list.
TEST_F(MainWindowTest, AFileTooLargeIsNamedAtStartAndLeftAloneUntilTheListChanges) {
    const std::string head = "id:1" + Gbk("基金名：") + "A" + Gbk("基金代码：") + "000961\r\n";
    const auto size = std::uintmax_t{300} << 20;
    dir.Write("pz.ini", head);
    ASSERT_EQ(::truncate(dir.File("pz.ini").c_str(), static_cast<off_t>(size)), 0);
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    ASSERT_EQ(services.Messages().size(), 1u);
    EXPECT_EQ(services.Messages()[0].style, 48);
    EXPECT_NE(services.Messages()[0].text.find(dir.File("pz.ini")), std::string::npos);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);

    services.QueueMenuChoice("删除此基金");  // nothing selected: the list stays as it started
    ShowFundMenu(services);
    services.RequestClose(Window::MainWindow);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "pz.ini"), size);
    std::string start(head.size(), '\0');
    std::ifstream(dir.File("pz.ini"), std::ios::binary)
        .read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_FALSE(dir.Exists("pz.ini.bak"));
    EXPECT_TRUE(dir.Exists("gp.ini"));
    EXPECT_EQ(services.Messages().size(), 2u);  // the farewell

    FakeServices again(dir.path().string());
    again.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(again));
    ASSERT_TRUE(again.LoadWindow(Window::MainWindow));
    again.SetRows(超级列表框1, {{"1", "F", "000001"}, {"2", "G", "000002"}});
    again.SelectRow(超级列表框1, 1);
    again.QueueMenuChoice("删除此基金");
    ShowFundMenu(again);
    EXPECT_EQ(dir.Read("pz.ini"),
              "id:1" + Gbk("基金名：") + "F" + Gbk("基金代码：") + "000001\r\n");
    EXPECT_FALSE(dir.Exists("pz.ini.bak"));
}

TEST(MainWindowFolders, AFolderNamedOutsideGbkIsShownAsWellAsGbkCan) {
    TempDir dir;
    const std::filesystem::path place = dir.path() / "s\xC3\xB8ren";
    std::filesystem::create_directory(place);
    std::filesystem::create_directory(place / "pz.ini");  // a message that names the folder
    std::ofstream(place / "pz1.ini") << "gx=0|";
    FakeServices services(place.string());
    services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    ASSERT_EQ(services.Messages().size(), 1u);
    EXPECT_NE(services.Messages()[0].text.find(dir.File("s?ren/pz.ini")), std::string::npos);
}

}  // namespace
