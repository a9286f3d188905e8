/*
 * Drives the start-up update check against the quote simulator through fake window services. It
 * checks when the check runs, when the update window takes the main window's place, and what the
 * two buttons do. The fixture gives the main window only the start-up sequence and the update
 * window its real handlers. StartProgram loads the main window and then runs the pending
 * destructions, as the event loop's first turn would. The tests then read the notice box, the
 * simulator's request counts and the files in a temporary directory, so each case must close its
 * windows before the next start.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake/fake_services.h"
#include "quotes/watch_list_file.h"
#include "services/main_window_definition.h"
#include "support/simulated_quotes.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

using Service = QuoteSimulator::Service;
using update_window::编辑框1;

// Turns the test's UTF-8 literals into GBK bytes, the form in which the notice box text and the
// notice page are compared here.
std::string G(std::string_view utf8) {
    return GbkFromUtf8(utf8);
}

class UpdateCheckTest : public SimulatedQuotesTest {
protected:
    void SetUp() override {
        SimulatedQuotesTest::SetUp();
        // The main window gets only StartUpOnly's handler, not its real handlers, so a start does
        // nothing but the check and the two list loads.
        services.Define(MainWindowDefinition("http://chat.test/"), StartUpOnly());
        services.Define(UpdateWindowDefinition(ForumAddress(), "http://chat.test/"),
                        UpdateWindowHandlers(services));
    }

    // What the main window's start-up does around the check: the check unless switched off,
    // then the lists.
    WindowHandlers StartUpOnly() {
        WindowHandlers handlers;
        handlers.created = [this] {
            // The lists load after the check whatever the check's outcome, including when it has
            // replaced the main window.
            if (UpdateCheckEnabled(services)) CheckForUpdate(services);
            LoadWatchList(services, WatchFile::FundWatchFile);
            LoadWatchList(services, WatchFile::StockWatchFile);
        };
        return handlers;
    }

    // The program's start: the main window with its start-up sequence, then the event loop's
    // first turn, which carries out a pending destruction.
    void StartProgram() {
        ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
        // Replacing the main window is a pending destruction, so IsOpen(Window::MainWindow) turns
        // false only after this runs.
        services.RunPendingDestroys();
    }

    std::string NoticeText() { return services.ControlText(编辑框1); }

    TempDir dir;
    // Declared after dir because members are built in declaration order, and the services take
    // dir's path as their folder.
    FakeServices services{dir.path().string()};
};

TEST_F(UpdateCheckTest, FlagFileSwitchesTheCheck) {
    // Only the exact content "gx=0|" switches the check off. A missing or empty file, "gx=1|", the
    // value without its bar, and "gx=00|" all leave it on.
    const struct {
        std::optional<std::string> flag;
        int requests;
    } cases[] = {
        {"gx=0|", 0}, {std::nullopt, 1}, {"", 1}, {"gx=1|", 1}, {"gx=0", 1}, {"gx=00|", 1},
    };
    // The simulator's count is never reset, so this is a running total: 0, 1, 2 after the first
    // three cases.
    int expected = 0;
    for (const auto& c : cases) {
        // Removing the flag first keeps a case from inheriting the previous one's file; the
        // missing-file case depends on it.
        std::filesystem::remove(dir.path() / "pz1.ini");
        if (c.flag) dir.Write("pz1.ini", *c.flag);
        StartProgram();
        expected += c.requests;
        EXPECT_EQ(simulator.RequestCount(Service::Notice), expected)
            << "flag " << c.flag.value_or("(missing)");
        // The main window is closed between cases so that the next StartProgram loads it afresh.
        services.DestroyWindow(Window::MainWindow);
        services.RunPendingDestroys();
    }
}

TEST_F(UpdateCheckTest, OnlyAnotherVersionReplacesTheMainWindow) {
    // The version is compared as text: only "1.3" itself counts as no news, while "1.30" and "
    // 1.3" open the update window just as "2.0" does.
    const struct {
        std::string version;
        bool newer;
    } cases[] = {{"1.3", false}, {"1.30", true}, {" 1.3", true}, {"2.0", true}};
    for (const auto& c : cases) {
        simulator.SetNotice(c.version, "http://127.0.0.1/new.zip");
        StartProgram();
        EXPECT_EQ(services.IsOpen(Window::UpdateWindow), c.newer) << "version " << c.version;
        EXPECT_EQ(services.IsOpen(Window::MainWindow), !c.newer) << "version " << c.version;
        if (c.newer) {
            EXPECT_NE(NoticeText().find(G("\r\n--->发现新版本:青禾基金实时估值查询软件") +
                                        c.version + G("青禾破解版")),
                      std::string::npos);
            EXPECT_EQ(services.RowCount(main_window::超级列表框1), 0);  // main window gone
        }
        // Both are destroyed whichever of them is open, so that each case starts with neither.
        services.DestroyWindow(Window::UpdateWindow);
        services.DestroyWindow(Window::MainWindow);
        services.RunPendingDestroys();
    }
}

TEST_F(UpdateCheckTest, NoPageOrNoVersionIsNoNews) {
    // With a reset the promised body never arrives, so there is no page, and the main window
    // stays.
    simulator.SetBehaviour(Service::Notice, {0, QuoteSimulator::Failure::Reset});
    StartProgram();
    EXPECT_TRUE(services.IsOpen(Window::MainWindow));
    EXPECT_FALSE(services.IsOpen(Window::UpdateWindow));

    // The empty behaviour replaces the reset, so the second start gets a whole page, one that has
    // no version in it.
    simulator.SetBehaviour(Service::Notice, {});
    simulator.SetNoticeBytes("<html>maintenance</html>");
    services.DestroyWindow(Window::MainWindow);
    services.RunPendingDestroys();
    StartProgram();
    EXPECT_FALSE(services.IsOpen(Window::UpdateWindow));
}

TEST_F(UpdateCheckTest, DownloadLineBeforeTheVersionLineReadsAsANewVersion) {
    const std::string product = G("青禾基金实时估值查询软件");
    // The product name first appears before the download label, so what follows it there is taken
    // as the version. It differs from the current one, so the window opens and shows that text.
    simulator.SetNoticeBytes(product + G("下载：") + "http://x/|" + product + "1.3" + G("版本"));
    StartProgram();
    EXPECT_TRUE(services.IsOpen(Window::UpdateWindow));
    EXPECT_NE(NoticeText().find(G("下载：") + "http://x/|"), std::string::npos);
}

TEST_F(UpdateCheckTest, UpdateActionAppendsInOrderAndOpensTheLink) {
    simulator.SetNotice("1.4", "http://127.0.0.1/qinghe-1.4.zip");
    StartProgram();
    const std::string before = NoticeText();
    services.Click(update_window::按钮_更新);
    // Only the text the click appended is checked, by cutting off what the box held before.
    const std::string added = NoticeText().substr(before.size());
    const std::string stars = "\r\n--->" + std::string(28, '*');
    std::size_t at = 0;
    // Each part is searched from the end of the one before, so they must appear in this order. The
    // check that at equals added.size() then makes the closing stars line the very end.
    for (const std::string& part :
         {G("\r\n--->新版下载：") + "http://127.0.0.1/qinghe-1.4.zip", stars, G("\r\n--->交流群："),
          G("\r\n--->官方网站：") + simulator.Host(), stars}) {
        const std::size_t found = added.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found + part.size();
    }
    EXPECT_EQ(at, added.size());
    EXPECT_EQ(services.OpenedUrls(), std::vector<std::string>{"http://127.0.0.1/qinghe-1.4.zip"});
    EXPECT_TRUE(services.IsOpen(Window::UpdateWindow));
    EXPECT_FALSE(services.IsOpen(Window::MainWindow));
}

TEST_F(UpdateCheckTest, LinksThatAreNoWebAddressesAreNotOpened) {
    // None of these links is an http or https address: nothing is opened, and the notice must end
    // with that message.
    for (const std::string link :
         {"file:///etc/passwd", "C:\\setup.exe", "", "javascript:alert(1)"}) {
        simulator.SetNotice("1.4", link);
        StartProgram();
        services.Click(update_window::按钮_更新);
        EXPECT_TRUE(services.OpenedUrls().empty()) << link;
        EXPECT_EQ(NoticeText().rfind(G("\r\n--->下载地址不是网址，未打开。")),
                  NoticeText().size() - G("\r\n--->下载地址不是网址，未打开。").size())
            << link;
        // Only the update window needs closing here; the main window was already replaced at the
        // start.
        services.DestroyWindow(Window::UpdateWindow);
        services.RunPendingDestroys();
    }
}

TEST_F(UpdateCheckTest, SkipActionSwitchesTheCheckOffAndBringsTheListsBack) {
    // A watch-list entry whose name shows up in the first row once the main window's lists reload.
    dir.Write("pz.ini", "id:1" + G("基金名：") + "F" + G("基金代码：") + "000961\r\n");
    simulator.SetNotice("1.4", "http://127.0.0.1/new.zip");
    StartProgram();
    ASSERT_TRUE(services.IsOpen(Window::UpdateWindow));
    const std::string before = NoticeText();

    services.Click(update_window::按钮_不更新);
    // The skip writes exactly "gx=0|", the one content that switches the check off.
    EXPECT_EQ(dir.Read("pz1.ini"), "gx=0|");
    EXPECT_EQ(NoticeText().substr(before.size()).rfind(G("\r\n--->任性不更新。"), 0), 0u);
    EXPECT_TRUE(services.IsOpen(Window::MainWindow));
    // Two loads, one at the start and one from the skip. Since the flag is written first, the
    // reload makes no second request.
    EXPECT_EQ(services.LoadCount(Window::MainWindow), 2);
    EXPECT_EQ(services.CellText(main_window::超级列表框1, 0, 1), "F");  // its lists reloaded
    // The skip asks for a single 5000 ms delay. The update window stays open until the pending
    // destructions run, below.
    EXPECT_EQ(services.Delays(), std::vector<int>{5000});
    EXPECT_EQ(simulator.RequestCount(Service::Notice), 1);  // the reload made no check
    services.RunPendingDestroys();
    EXPECT_FALSE(services.IsOpen(Window::UpdateWindow));
    EXPECT_TRUE(services.IsOpen(Window::MainWindow));
}

TEST_F(UpdateCheckTest, SkipKeepsTheMainWindowForTheSessionWhenTheFlagCannotBeWritten) {
    // A directory where the flag file goes makes writing the flag fail.
    std::filesystem::create_directory(dir.path() / "pz1.ini");  // neither deleted nor replaced
    simulator.SetNotice("1.4", "http://127.0.0.1/new.zip");
    StartProgram();
    ASSERT_TRUE(services.IsOpen(Window::UpdateWindow));

    services.Click(update_window::按钮_不更新);
    services.RunPendingDestroys();
    EXPECT_TRUE(services.IsOpen(Window::MainWindow));
    EXPECT_FALSE(services.IsOpen(Window::UpdateWindow));
    EXPECT_EQ(simulator.RequestCount(Service::Notice), 1);  // no second check this session
    // The flag could not be saved, so the next start will check again; only this session is spared
    // a second check.
    EXPECT_TRUE(UpdateCheckEnabled(services));              // but again at the next start
}

TEST_F(UpdateCheckTest, UpdateActionOpensSecureLinksToo) {
    simulator.SetNotice("1.4", "https://127.0.0.1/qinghe-1.4.zip");
    StartProgram();
    services.Click(update_window::按钮_更新);
    EXPECT_EQ(services.OpenedUrls(), std::vector<std::string>{"https://127.0.0.1/qinghe-1.4.zip"});
}

}  // namespace
