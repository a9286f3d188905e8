#include "quotes/fund_list.h"

#include <gtest/gtest.h>

#include <string>

#include "fake/fake_services.h"
#include "support/simulated_list.h"
#include "text/charset.h"

namespace {

using main_window::时钟1;
using main_window::编辑框1;
using main_window::超级列表框1;
using Service = QuoteSimulator::Service;
using Failure = QuoteSimulator::Failure;

bool IsPercent(const std::string& text) {
    return text.size() > 1 && text.back() == '%' &&
           text.find_first_of("0123456789") != std::string::npos;
}

class FundListTest : public SimulatedListTest {
protected:
    void Add(const std::string& code) {
        services.SetControlText(编辑框1, code);
        AddFund(services);
    }
};

TEST_F(FundListTest, AddLooksUpTheNameAndNumbersRows) {
    Add("000961");
    Add("000961");  // the same code twice gives two rows
    Add("000001");
    const auto rows = services.Rows(超级列表框1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", GbkFromUtf8("天弘沪深300ETF联接A"), "000961",
                                                 "", ""}));
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][2], "000961");
    EXPECT_EQ(rows[2][1], GbkFromUtf8("华夏成长混合"));
    EXPECT_TRUE(services.Messages().empty());
    // Each lookup waited with the window alive and its button shown pressed.
    EXPECT_EQ(services.BusyWaits(), std::vector<Control>(3, main_window::按钮_添加基金));
}

TEST_F(FundListTest, UnknownCodeShowsTheMessageAndAddsNothing) {
    Add("999999");
    EXPECT_EQ(services.RowCount(超级列表框1), 0);
    EXPECT_EQ(services.ControlText(编辑框1), "999999");
    const auto messages = services.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, GbkFromUtf8("匹配失败，请检检查正则语句是否有误，数量：0"));
    EXPECT_EQ(messages[0].style, 16);
    EXPECT_EQ(messages[0].title, GbkFromUtf8("信息："));
}

// A close request that ended the lookup's wait: the window is closing, so nothing is added and
// nothing is said, whatever the lookup found.
TEST_F(FundListTest, AnAddWhoseWaitACloseEndedAddsNothing) {
    services.closeDuringBusyWaits = true;
    Add("000961");
    Add("999999");
    EXPECT_EQ(services.RowCount(超级列表框1), 0);
    EXPECT_TRUE(services.Messages().empty());
}

// When no page came, the message says that the fund site (by its own host, not another service's)
// could not be reached and why, in Chinese, not that the page did not match.
TEST_F(FundListTest, AnUnreachableSiteIsToldApartFromAPageWithoutTheName) {
    const struct {
        Failure failure;
        const char* reason;
    } cases[] = {
        {Failure::Reset, "页面没有传完"},
        {Failure::ServerError, "服务器内部错误（状态码 500）"},
    };
    // Every other service somewhere else: the message names the fund site's host.
    SetQuoteHosts({simulator.Host(), "127.0.0.2:1", "127.0.0.3:1", "127.0.0.4:1"});
    for (const auto& c : cases) {
        simulator.SetBehaviour(Service::FundProfile, {0, c.failure});
        const std::size_t before = services.Messages().size();
        Add("000961");
        EXPECT_EQ(services.RowCount(超级列表框1), 0);
        const auto messages = services.Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().style, 16);
        EXPECT_EQ(messages.back().text.rfind(
                      GbkFromUtf8("无法连接基金网站 ") + simulator.Host() + GbkFromUtf8("："), 0),
                  0u)
            << messages.back().text;
        EXPECT_EQ(messages.back().text.substr(messages.back().text.rfind(GbkFromUtf8("："))),
                  GbkFromUtf8(std::string("：") + c.reason))
            << messages.back().text;
    }
    int closedPort = 0;
    {
        QuoteSimulator gone;
        ASSERT_TRUE(gone.Start());
        closedPort = gone.port();
    }
    const std::string closedHost = "127.0.0.1:" + std::to_string(closedPort);
    SetQuoteHosts({closedHost, "", "", ""});
    Add("000961");
    EXPECT_EQ(services.Messages().back().text,
              GbkFromUtf8("无法连接基金网站 " + closedHost + "：连接被拒绝"));
}

TEST_F(FundListTest, StartArmsTheTimerOnceAndRefreshesEveryRow) {
    StartFundRefresh(services);  // empty list: timer armed, no worker
    EXPECT_EQ(services.TimerPeriod(时钟1), 30000);
    EXPECT_TRUE(services.WorkerArguments().empty());

    Add("000961");
    Add("110022");
    services.workers = FakeServices::Workers::Threads;
    services.AdvanceClock(10000);
    StartFundRefresh(services);  // within 30 s: the schedule stays
    services.JoinWorkers();
    EXPECT_EQ(services.TimerStartedAt(时钟1), 0);
    EXPECT_EQ(services.WorkerArguments(), (std::vector<int>{2}));  // one worker for both rows
    for (const auto& row : services.Rows(超级列表框1)) {
        EXPECT_TRUE(IsPercent(row[3])) << row[3];
        EXPECT_TRUE(IsPercent(row[4])) << row[4];
    }
    EXPECT_EQ(simulator.RequestCount(Service::FundValuation), 2);
    EXPECT_EQ(simulator.RequestCount(Service::FundEstimate), 2);
}

TEST_F(FundListTest, FailedServicesKeepTheValuationAndShowBarePercent) {
    Add("000961");
    services.SetCellText(超级列表框1, 0, 3, "old");
    simulator.SetBehaviour(Service::FundEstimate, {0, Failure::Reset});
    RefreshFundRow(services, 1);
    EXPECT_TRUE(IsPercent(services.CellText(超级列表框1, 0, 3)));
    EXPECT_EQ(services.CellText(超级列表框1, 0, 4), "%");

    simulator.SetBehaviour(Service::FundEstimate, {});
    simulator.SetBehaviour(Service::FundValuation, {0, Failure::ServerError});
    services.SetCellText(超级列表框1, 0, 3, "old");
    RefreshFundRow(services, 1);
    EXPECT_EQ(services.CellText(超级列表框1, 0, 3), "old");
    EXPECT_TRUE(IsPercent(services.CellText(超级列表框1, 0, 4)));

    simulator.SetBehaviour(Service::FundValuation, {0, Failure::Garbage});
    RefreshFundRow(services, 1);  // a broken page changes nothing it cannot read
    EXPECT_EQ(services.CellText(超级列表框1, 0, 3), "old");
}

// One cycle serves every row at once; each row gets its own code's values, and a row number
// past the end (the list shrank since the cycle started) writes nothing.
TEST_F(FundListTest, ACycleWritesEachRowFromItsOwnCode) {
    Add("000961");
    Add("110022");
    services.AppendRow(超级列表框1);
    services.SetCellText(超级列表框1, 2, 2, "999999");  // a code the services do not know
    services.SetCellText(超级列表框1, 2, 3, "kept");
    Add("000001");
    RefreshFundRows(services, 5);
    const auto rows = services.Rows(超级列表框1);
    ASSERT_EQ(rows.size(), 4u);
    for (const std::size_t known : {0u, 1u, 3u}) {
        EXPECT_TRUE(IsPercent(rows[known][3])) << known << ": " << rows[known][3];
        EXPECT_TRUE(IsPercent(rows[known][4])) << known << ": " << rows[known][4];
    }
    EXPECT_EQ(rows[2][3], "kept");
    EXPECT_EQ(rows[2][4], "%");
    EXPECT_EQ(simulator.RequestCount(Service::FundValuation), 5);
    EXPECT_EQ(simulator.RequestCount(Service::FundEstimate), 5);
}

TEST_F(FundListTest, RowsDeletedDuringACycleAreNotWritten) {
    Add("000961");
    Add("110022");
    Add("000001");
    services.workers = FakeServices::Workers::Deferred;
    StartFundRefresh(services);
    services.DeleteRow(超级列表框1, 0);
    services.RunDeferredWorkers();  // the cycle finds no row 3 any more
    const auto rows = services.Rows(超级列表框1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "110022");
    // Rows 1 and 2 were written wherever they are now; nothing was written past the end.
    EXPECT_TRUE(IsPercent(rows[0][4]));
    EXPECT_TRUE(IsPercent(rows[1][4]));
}

}  // namespace
