/*
 * Checks adding stock rows and refreshing the stock list on SimulatedListTest, which supplies the
 * fake services and a quote simulator. Rows hold a number, name, code, price and change. A refresh
 * writes columns 3 and 4, sends one quote request per row and runs one worker per cycle.
 */
#include "quotes/stock_list.h"

#include <gtest/gtest.h>

#include <string>

#include "fake/fake_services.h"
#include "support/simulated_list.h"
#include "text/charset.h"

namespace {

using main_window::时钟2;
using main_window::编辑框_股票;
using main_window::超级列表框2;
using Service = QuoteSimulator::Service;
using Failure = QuoteSimulator::Failure;

class StockListTest : public SimulatedListTest {
protected:
    // Puts the code in the stock edit box and calls AddStock, the same path the add button takes.
    void Add(const std::string& code) {
        services.SetControlText(编辑框_股票, code);
        AddStock(services);
    }
};

// Neither an unknown code nor a duplicate is refused. Numbering continues 1, 2, 3, no message is
// shown, and each add waits busy on the add button once.
TEST_F(StockListTest, AddAlwaysAddsARow) {
    Add("600050");
    Add("999999");  // unknown: no title, an empty name, still a row
    Add("600050");
    const auto rows = services.Rows(超级列表框2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", GbkFromUtf8("中国联通"), "600050", "", ""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "", "999999", "", ""}));
    EXPECT_EQ(rows[2][0], "3");
    EXPECT_TRUE(services.Messages().empty());
    EXPECT_EQ(services.BusyWaits(), std::vector<Control>(3, main_window::按钮_添加股票));
}

// A close request that ended the lookup's wait: the window is closing, so no row is added.
TEST_F(StockListTest, AnAddWhoseWaitACloseEndedAddsNothing) {
    // The fake ends each busy wait as if the window were closing.
    services.closeDuringBusyWaits = true;
    Add("600050");
    EXPECT_EQ(services.RowCount(超级列表框2), 0);
}

TEST_F(StockListTest, OneWorkerWalksTheRowsInOrder) {
    // The first start sets the 30000 ms timer even with no rows.
    StartStockRefresh(services);  // empty list: the worker finds nothing to do
    EXPECT_EQ(services.TimerPeriod(时钟2), 30000);
    EXPECT_EQ(simulator.RequestCount(Service::StockQuote), 0);

    Add("600050");
    Add("600519");
    Add("999999");
    // At 20000 ms the timer's start time stays 0, so a refresh does not restart the schedule. The
    // two calls started two workers.
    services.AdvanceClock(20000);
    StartStockRefresh(services);
    EXPECT_EQ(services.TimerStartedAt(时钟2), 0);      // the schedule stays
    EXPECT_EQ(services.WorkerArguments().size(), 2u);  // one worker per cycle
    const auto rows = services.Rows(超级列表框2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(rows[i][3].find('.'), std::string::npos) << rows[i][3];
        EXPECT_EQ(rows[i][4].back(), '%') << rows[i][4];
    }
    EXPECT_EQ(rows[2][3], "");  // unknown code: empty JSON, empty cells
    EXPECT_EQ(rows[2][4], "");
    // Three rows give three requests, the unknown code included.
    EXPECT_EQ(simulator.RequestCount(Service::StockQuote), 3);
}

TEST_F(StockListTest, FailedRequestEmptiesBothCells) {
    Add("600050");
    services.SetCellText(超级列表框2, 0, 3, "old");
    services.SetCellText(超级列表框2, 0, 4, "old");
    // The reset failure also clears the "old" texts rather than keeping them.
    simulator.SetBehaviour(Service::StockQuote, {0, Failure::Reset});
    RefreshStocks(services);
    EXPECT_EQ(services.CellText(超级列表框2, 0, 3), "");
    EXPECT_EQ(services.CellText(超级列表框2, 0, 4), "");
}

TEST_F(StockListTest, RowsDeletedDuringACycleAreNotWritten) {
    Add("600050");
    Add("600519");
    // Deferred workers wait until RunDeferredWorkers, so row 1 is deleted before the cycle runs.
    // The remaining row is still written.
    services.workers = FakeServices::Workers::Deferred;
    StartStockRefresh(services);
    services.DeleteRow(超级列表框2, 1);
    services.RunDeferredWorkers();
    ASSERT_EQ(services.RowCount(超级列表框2), 1);
    EXPECT_NE(services.CellText(超级列表框2, 0, 3), "");
}

}  // namespace
