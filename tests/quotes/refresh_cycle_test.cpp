#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake/fake_services.h"
#include "quotes/fund_list.h"
#include "quotes/quote_deadlines.h"
#include "quotes/quote_hosts.h"
#include "quotes/stock_list.h"
#include "services/main_window_definition.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/web_environment.h"
#include "text/charset.h"
#include "web/web_access.h"

namespace {

using main_window::超级列表框1;
using main_window::超级列表框2;
using Action = ScriptedReply::Action;
using Status = FakeServices::CellStatus;

// Holds the server's answers until the test opens it (or the server stops).
class Gate {
public:
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Waits (up to a generous bound, which fails the test) until `done` holds.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

ScriptedReply Ok(const std::string& body) {
    return {LoopbackServer::Response("200 OK", body)};
}

// Pages as the fund and stock services shape them, carrying `value`.
std::string PageFor(const std::string& target, int value) {
    const std::string number = std::to_string(value) + ".00";
    if (target.find("valuationnav") != std::string::npos) {
        return "<span class=\"up\">" + number + "%</span>";
    }
    if (target.find("funddataforgznew") != std::string::npos) {
        return "jsonpgz({\"gszzl\":\"" + number + "\",\"gztime\":\"15:00\"});";
    }
    return "{\"xj\":\"" + number + "\",\"zdf\":\"" + number + "%\"}";
}

// The main window's lists on the fake services, the quote hosts on a loopback server that the
// test scripts.
class RefreshCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    }
    void TearDown() override {
        services.JoinWorkers();
        SetQuoteHosts(DefaultQuoteHosts());
    }
    void UseServer(const LoopbackServer& server) {
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        SetQuoteHosts({host, host, host, host});
    }

    TempDir dir;
    FakeServices services{dir.path().string()};
};

// A row's refresh, with its requests cut short by their deadline, fits in the period; a cycle may
// take a few periods (its ticks start none), but not without end.
TEST(RefreshDeadlines, ACyclesRequestsFitItsPeriod) {
    EXPECT_EQ(kRefreshPeriod, std::chrono::seconds(30));
    // A row's requests, side by side, end before the next tick; the one-row form, one after
    // the other, too.
    EXPECT_LT(2 * kRefreshDeadline, kRefreshPeriod);
    // A long list may take a few periods, but a cycle of hanging sites still ends.
    EXPECT_GT(kRefreshCycleTime, 4 * kRefreshPeriod);
    EXPECT_LE(kRefreshCycleTime, std::chrono::minutes(10));
}

// A server slower than the period: the ticks while a cycle runs start none, so the cycle's late
// answers are never written over a newer cycle's values; the tick after it starts the next.
TEST_F(RefreshCycleTest, NoCycleStartsWhileTheLastOneRuns) {
    const struct {
        const char* name;
        Control list;
        std::function<void(Services&)> tick;
        std::size_t requestsPerCycle;
    } lists[] = {
        {"funds", 超级列表框1, StartFundRefresh, 4},
        {"stocks", 超级列表框2, StartStockRefresh, 2},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        Gate gate;
        std::atomic<int> answers{0};
        LoopbackServer server([&](const RecordedRequest& request) {
            gate.Wait();
            return Ok(PageFor(request.Target(), ++answers));
        });
        UseServer(server);
        services.SetRows(list.list, {{"1", "A", "000961"}, {"2", "B", "110022"}});
        services.workers = FakeServices::Workers::Threads;
        const std::size_t workersBefore = services.WorkerArguments().size();

        list.tick(services);  // the first cycle's requests wait at the server
        ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 2; }));
        for (int tick = 0; tick < 3; ++tick) {
            services.AdvanceClock(static_cast<int>(kRefreshPeriod.count()));
            list.tick(services);
        }
        EXPECT_EQ(services.WorkerArguments().size(), workersBefore + 1);

        gate.Open();
        services.JoinWorkers();
        EXPECT_EQ(server.Requests().size(), list.requestsPerCycle);
        const auto first = services.Rows(list.list);
        list.tick(services);  // the cycle has ended: this tick starts the next one
        services.JoinWorkers();
        EXPECT_EQ(services.WorkerArguments().size(), workersBefore + 2);
        EXPECT_EQ(server.Requests().size(), 2 * list.requestsPerCycle);
        const auto second = services.Rows(list.list);
        for (std::size_t row = 0; row < 2; ++row) {
            for (std::size_t column = 3; column <= 4; ++column) {
                // Later answers carry larger numbers: every cell moved on to the second cycle's.
                EXPECT_LT(std::stod(first[row][column]), std::stod(second[row][column]))
                    << row << "," << column;
            }
        }
    }
}

// A row deleted while its cycle's answers are on the way moves the row below into its place: the
// deleted row's values never land in the row that took its place.
TEST_F(RefreshCycleTest, AnAnswerForADeletedRowLandsInNoOtherRow) {
    const struct {
        const char* name;
        Control list;
        std::function<void(Services&)> tick;
        const char* first;  // its answers carry 1, the second row's 2
        const char* second;
        std::size_t requests;
    } lists[] = {
        {"funds", 超级列表框1, StartFundRefresh, "000961", "110022", 4},
        {"stocks", 超级列表框2, StartStockRefresh, "600050", "600519", 2},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        Gate gate;
        const std::string first = list.first;
        LoopbackServer server([&](const RecordedRequest& request) {
            gate.Wait();
            const bool isFirst = request.Target().find(first) != std::string::npos;
            return Ok(PageFor(request.Target(), isFirst ? 1 : 2));
        });
        UseServer(server);
        services.SetRows(list.list, {{"1", "A", list.first}, {"2", "B", list.second}});
        services.workers = FakeServices::Workers::Threads;

        list.tick(services);
        ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= list.requests; }));
        ASSERT_TRUE(services.DeleteRow(list.list, 0));  // B moves up to row 0
        gate.Open();
        services.JoinWorkers();

        const auto rows = services.Rows(list.list);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][2], list.second);
        for (std::size_t column = 3; column < rows[0].size(); ++column) {
            EXPECT_EQ(rows[0][column].find("1.00"), std::string::npos)
                << "column " << column << ": " << rows[0][column];
        }
    }
}

// Stock rows go out several at once: the rows behind two that hang get their values while the
// two are still waiting for an answer.
TEST_F(RefreshCycleTest, AHangingStockRowHoldsBackNoOther) {
    std::optional<LoopbackServer> server(std::in_place, [](const RecordedRequest& request) {
        const std::string target = request.Target();
        if (target.find("/600001/") != std::string::npos ||
            target.find("/600002/") != std::string::npos) {
            return ScriptedReply{"", 0, Action::Hang};
        }
        return Ok(PageFor(target, 7));
    });
    UseServer(*server);
    std::vector<std::vector<std::string>> rows;
    for (int k = 1; k <= 8; ++k) {
        rows.push_back({std::to_string(k), "S", "60000" + std::to_string(k)});
    }
    services.SetRows(超级列表框2, rows);
    std::thread worker([this] { RefreshStocks(services); });
    const bool othersDone = WaitFor([this] {
        for (int row = 2; row < 8; ++row) {
            if (services.CellText(超级列表框2, row, 3) != "7.00") return false;
        }
        return true;
    });
    // The two hanging rows have no answer yet, so nothing was written to them.
    EXPECT_EQ(services.StatusOf(超级列表框2, 0, 3), Status{});
    EXPECT_EQ(services.StatusOf(超级列表框2, 1, 3), Status{});
    server.reset();  // the hanging requests end without an answer
    worker.join();
    EXPECT_TRUE(othersDone);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(services.CellText(超级列表框2, row, 3), "");
        EXPECT_FALSE(services.StatusOf(超级列表框2, row, 3).failure.empty());
    }
}

// A fund row's two requests go out side by side: with the valuation site hanging, every row's
// estimate request still reaches the estimate site while the valuations wait, and every row gets
// its estimate once its valuation has failed.
TEST_F(RefreshCycleTest, AHangingValuationSiteHoldsUpNoEstimateRequest) {
    std::optional<LoopbackServer> valuations(std::in_place, [](const RecordedRequest&) {
        return ScriptedReply{"", 0, Action::Hang};
    });
    LoopbackServer estimates(
        [](const RecordedRequest& request) { return Ok(PageFor(request.Target(), 5)); });
    const std::string fundHost = "127.0.0.1:" + std::to_string(valuations->port());
    const std::string estimateHost = "127.0.0.1:" + std::to_string(estimates.port());
    SetQuoteHosts({fundHost, estimateHost, fundHost, fundHost});
    constexpr int kRows = 20;  // more than the valuation site's connections
    services.SetRows(超级列表框1, std::vector<std::vector<std::string>>(
                                      kRows, std::vector<std::string>{"1", "F", "000961"}));
    services.SetCellText(超级列表框1, 0, 3, "old");
    std::thread worker([this] { RefreshFundRows(services, kRows); });
    const bool allAsked = WaitFor([&] { return estimates.Requests().size() == kRows; });
    const std::size_t valuationsAsked = valuations->Requests().size();
    valuations.reset();  // the hanging valuations fail now, and the rest without going out
    worker.join();
    EXPECT_TRUE(allAsked);
    EXPECT_LE(valuationsAsked, 6u);  // the site's connections, all hanging
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(services.CellText(超级列表框1, row, 4), "5.00%") << row;
        EXPECT_FALSE(services.StatusOf(超级列表框1, row, 3).failure.empty()) << row;
    }
    EXPECT_EQ(services.CellText(超级列表框1, 0, 3), "old");
}

// Each fund column on its own clock: with one site hanging on every request, every row's cell
// of the other site is written while the hanging requests still wait, not when they end.
TEST_F(RefreshCycleTest, AHangingSiteHoldsUpOnlyItsOwnColumn) {
    const struct {
        const char* name;
        bool valuationHangs;
        int answeredColumn;
        const char* answered;  // what the answering site's pages give
    } cases[] = {
        {"valuation site hangs", true, 4, "5.00%"},
        {"estimate site hangs", false, 3, "5.00%"},
    };
    constexpr int kRows = 30;  // five times the hanging site's connections
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoopbackServer> hanging(std::in_place, [](const RecordedRequest&) {
            return ScriptedReply{"", 0, Action::Hang};
        });
        LoopbackServer answering(
            [](const RecordedRequest& request) { return Ok(PageFor(request.Target(), 5)); });
        const std::string hangingHost = "127.0.0.1:" + std::to_string(hanging->port());
        const std::string answeringHost = "127.0.0.1:" + std::to_string(answering.port());
        const std::string fundHost = c.valuationHangs ? hangingHost : answeringHost;
        const std::string estimateHost = c.valuationHangs ? answeringHost : hangingHost;
        SetQuoteHosts({fundHost, estimateHost, fundHost, fundHost});
        services.SetRows(超级列表框1, std::vector<std::vector<std::string>>(
                                          kRows, std::vector<std::string>{"1", "F", "000961"}));
        const int hangingColumn = c.answeredColumn == 4 ? 3 : 4;

        std::thread worker([this] { RefreshFundRows(services, kRows); });
        const bool allWritten = WaitFor([&] {
            for (int row = 0; row < kRows; ++row) {
                if (services.CellText(超级列表框1, row, c.answeredColumn) != c.answered)
                    return false;
            }
            return true;
        });
        // No hanging request has ended yet: the other column has heard nothing.
        int hangingCellsTouched = 0;
        for (int row = 0; row < kRows; ++row) {
            hangingCellsTouched += services.StatusOf(超级列表框1, row, hangingColumn) != Status{};
        }
        const std::size_t hangingAsked = hanging->Requests().size();
        hanging.reset();  // the hanging requests fail now, and the rest without going out
        worker.join();
        EXPECT_TRUE(allWritten);
        EXPECT_EQ(hangingCellsTouched, 0);
        EXPECT_GE(hangingAsked, 1u);
        for (int row = 0; row < kRows; ++row) {
            EXPECT_FALSE(services.StatusOf(超级列表框1, row, hangingColumn).failure.empty()) << row;
        }
    }
}

// A row deleted at the very moment between a refresh's answer and its write (the fake runs the
// deletion as the write begins): the answer lands in no other row. Each column is checked
// against the code its own request was built from, and a column whose request was built after
// the deletion is written to the row that now holds that code.
TEST_F(RefreshCycleTest, ARowDeletedBetweenAnswerAndWriteGetsNoOtherRowsValues) {
    const struct {
        const char* name;
        Control list;
        std::function<void(Services&)> refresh;
        const char* first;  // its answers carry 1, the second row's 2
        const char* second;
        int deleteAtWrite;                  // the deletion runs as this write (1-based) begins
        std::vector<std::string> expected;  // row 0's value cells afterwards
    } cases[] = {
        // The first answer's write; the second row's answers wait until the deletion is made.
        {"fund cycle",
         超级列表框1,
         [](Services& s) { RefreshFundRows(s, 2); },
         "000961",
         "110022",
         1,
         {"", ""}},
        {"stock cycle", 超级列表框2, RefreshStocks, "600050", "600519", 1, {"", ""}},
        // One row's refresh, one request after the other. Deleted before the valuation's
        // write: the estimate is then asked for the row that moved up, and written there.
        {"fund row, valuation write",
         超级列表框1,
         [](Services& s) { RefreshFundRow(s, 1); },
         "000961",
         "110022",
         1,
         {"", "2.00%"}},
        // Deleted before the estimate's write: the estimate was asked for the deleted fund.
        {"fund row, estimate write",
         超级列表框1,
         [](Services& s) { RefreshFundRow(s, 1); },
         "000961",
         "110022",
         2,
         {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        const std::string first = c.first;
        LoopbackServer server([&](const RecordedRequest& request) {
            const bool isFirst = request.Target().find(first) != std::string::npos;
            if (!isFirst) gate.Wait();
            return Ok(PageFor(request.Target(), isFirst ? 1 : 2));
        });
        UseServer(server);
        services.SetRows(c.list, {{"1", "A", c.first}, {"2", "B", c.second}});
        const auto deleteFirstRow = [&] {
            services.DeleteRow(c.list, 0);  // B moves up to row 0
            gate.Open();
        };
        if (c.deleteAtWrite == 1) {
            services.BeforeNextCellWrite(deleteFirstRow);
        } else {
            services.BeforeNextCellWrite([&] { services.BeforeNextCellWrite(deleteFirstRow); });
        }
        c.refresh(services);
        const auto rows = services.Rows(c.list);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][2], c.second);
        EXPECT_EQ((std::vector<std::string>{rows[0][3], rows[0][4]}), c.expected);
    }
}

// The add lookup counts against the per-host limit that a refresh cycle on the same host uses:
// whether it comes while the cycle holds every turn, or the cycle starts while it runs, the host
// never sees more connections at once than the limit, and the lookup does not wait for the
// whole cycle.
TEST_F(RefreshCycleTest, AnAddLookupBesideACycleStaysWithinTheHostsConnections) {
    const int limit = CurrentWebLimits().maxHostConnections;
    constexpr int kRows = 20;
    for (const bool lookupFirst : {false, true}) {
        SCOPED_TRACE(lookupFirst ? "a cycle starts while the lookup runs"
                                 : "a lookup while the cycle holds every turn");
        Gate gate;  // holds every answer until it opens
        LoopbackServer server([&](const RecordedRequest& request) {
            gate.Wait();
            const std::string target = request.Target();
            if (target.find("/spService/") == std::string::npos) {
                return Ok("<title>联通(600050)</title>");  // served in UTF-8
            }
            return Ok(PageFor(target, 4));
        });
        UseServer(server);
        std::vector<std::vector<std::string>> rows;
        for (int k = 1; k <= kRows; ++k) {
            rows.push_back({std::to_string(k), "S", std::to_string(600100 + k)});
        }
        services.SetRows(超级列表框2, rows);
        services.SetControlText(main_window::编辑框_股票, "600050");

        std::optional<std::thread> cycle;
        std::optional<std::thread> lookup;
        const auto startCycle = [&] { cycle.emplace([this] { RefreshStocks(services); }); };
        const auto startLookup = [&] { lookup.emplace([this] { AddStock(services); }); };
        if (lookupFirst) {
            startLookup();
            EXPECT_TRUE(WaitFor([&] { return server.Requests().size() >= 1; }));
            startCycle();
        } else {
            startCycle();
            EXPECT_TRUE(WaitFor([&] { return server.Requests().size() >= std::size_t(limit); }));
            startLookup();
        }
        EXPECT_TRUE(WaitFor([&] { return server.Requests().size() >= std::size_t(limit); }));
        // Time for a request beyond the limit to reach the server, were one sent. Until the gate
        // opens no connection closes, so the count is exact here (later, the server may count a
        // connection that the client has closed a moment longer).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.PeakConnections(), limit);
        gate.Open();
        lookup->join();
        cycle->join();

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), std::size_t(kRows) + 1);
        std::size_t lookupAt = requests.size();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].Target() == "/600050/") lookupAt = i;
        }
        EXPECT_LT(lookupAt, requests.size() - 1);  // ahead of the cycle's last request
        const auto added = services.Rows(超级列表框2);
        ASSERT_EQ(added.size(), std::size_t(kRows) + 1);
        EXPECT_EQ(added.back()[1], GbkFromUtf8("联通"));
        EXPECT_EQ(added[0][3], "4.00");
        services.SetRows(超级列表框2, {});
    }
}

// Each value cell's status: the time of the last refresh that got a value; after a failure, why
// and since when (the first failure in a row of them), the last success kept.
TEST_F(RefreshCycleTest, ValueCellsRecordTheirLastSuccessOrWhyAndSinceWhenTheyFail) {
    std::atomic<int> mode{
        0};  // 0 answers, 1 drops the connection, 2 says 500, 3 a page without values
    LoopbackServer server([&](const RecordedRequest& request) {
        switch (mode.load()) {
            case 1:
                return ScriptedReply{"", 0, Action::Drop};
            case 2:
                return ScriptedReply{LoopbackServer::Response("500 Oops", "")};
            case 3:
                return Ok("<html>nothing here</html>");
            default:
                return Ok(PageFor(request.Target(), 3));
        }
    });
    UseServer(server);
    services.SetRows(超级列表框1, {{"1", "F", "000961"}});
    services.SetRows(超级列表框2, {{"1", "S", "600050"}});
    const auto refresh = [this] {
        RefreshFundRows(services, 1);
        RefreshStocks(services);
    };
    const std::pair<Control, int> cells[] = {
        {超级列表框1, 3}, {超级列表框1, 4}, {超级列表框2, 3}, {超级列表框2, 4}};

    services.AdvanceClock(1000);
    refresh();
    for (const auto& [list, column] : cells) {
        EXPECT_EQ(services.StatusOf(list, 0, column), (Status{1000, -1, {}})) << column;
    }
    const struct {
        int mode;
        std::string reason;
    } failures[] = {
        {1, GbkFromUtf8("服务器没有响应")},
        {2, GbkFromUtf8("服务器内部错误（状态码 500）")},
        {3, GbkFromUtf8("网页中没有这个数值")},
    };
    for (const auto& failure : failures) {
        mode = failure.mode;
        services.AdvanceClock(30000);
        refresh();
        for (const auto& [list, column] : cells) {
            const Status status = services.StatusOf(list, 0, column);
            EXPECT_EQ(status.lastSuccessAt, 1000) << failure.mode;
            EXPECT_EQ(status.failingSince, 31000) << failure.mode;  // the first failure's time
            EXPECT_EQ(status.failure, failure.reason) << failure.mode;
        }
    }
    EXPECT_EQ(services.CellText(超级列表框1, 0, 3), "3.00%");  // the valuation keeps its value
    EXPECT_EQ(services.CellText(超级列表框1, 0, 4), "%");

    mode = 0;
    services.AdvanceClock(30000);
    refresh();
    for (const auto& [list, column] : cells) {
        EXPECT_EQ(services.StatusOf(list, 0, column), (Status{121000, -1, {}})) << column;
    }
}

}  // namespace
