// The saves after a change run on worker threads while the user goes on changing the list and
// then closes the window: the file ends as the close wrote it, whatever the order of the writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_services.h"
#include "main_window/main_window.h"
#include "main_window/tray_menus.h"
#include "services/main_window_definition.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

using namespace main_window;

TEST(SaveThreads, ChangesWrittenOnWorkersEndAsTheCloseWroteThem) {
    TempDir dir;
    dir.Write("pz1.ini", "gx=0|");  // no update check
    FakeServices services(dir.path().string());
    services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
    ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    services.workers = FakeServices::Workers::Threads;

    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 200; ++i) {
        rows.push_back({std::to_string(i), "N" + std::to_string(i), std::to_string(100000 + i)});
    }
    services.SetRows(超级列表框2, rows);
    for (int i = 0; i < 150; ++i) {  // each delete starts a save, or hands its rows to one
        services.SelectRow(超级列表框2, 0);
        services.QueueMenuChoice("删除此股票");
        ShowStockMenu(services);
    }
    EXPECT_FALSE(services.WorkerArguments().empty());  // the saves went to workers
    services.RequestClose(Window::MainWindow);
    services.JoinWorkers();

    std::string expected;
    for (int i = 151; i <= 200; ++i) {
        expected += "id:" + std::to_string(i - 150) + GbkFromUtf8("股票名：") + "N" +
                    std::to_string(i) + GbkFromUtf8("股票代码：") + std::to_string(100000 + i) +
                    "\r\n";
    }
    EXPECT_EQ(dir.Read("gp.ini"), expected);
    EXPECT_EQ(services.Messages().size(), 1u);  // the farewell: no save failed
}

}  // namespace
