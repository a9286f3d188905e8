// The cells of a list as workers and the user-interface thread share them: atomic operations,
// no torn texts, writes outside the list change nothing, and one change notice per batch.
#include "widgets/list_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ListStore, RowsAndCellsAtTheirEdges) {
    ListStore store(5);
    EXPECT_EQ(store.RowCount(), 0);
    EXPECT_EQ(store.InsertRow(-1), 0);
    EXPECT_EQ(store.InsertRow(5), 1);
    EXPECT_EQ(store.InsertRow(0), 0);
    ASSERT_EQ(store.RowCount(), 3);
    EXPECT_TRUE(store.SetCellText(2, 4, "last"));
    // A write past the last row or column, or before the first, changes nothing.
    EXPECT_FALSE(store.SetCellText(3, 0, "past"));
    EXPECT_FALSE(store.SetCellText(0, 5, "past"));
    EXPECT_FALSE(store.SetCellText(-1, 0, "past"));
    EXPECT_EQ(store.RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(store.CellText(row, column), row == 2 && column == 4 ? "last" : "");
        }
    }
    EXPECT_EQ(store.CellText(3, 0), "");
    EXPECT_FALSE(store.DeleteRow(3));
    EXPECT_FALSE(store.DeleteRow(-1));
    EXPECT_TRUE(store.DeleteRow(0));
    EXPECT_EQ(store.CellText(1, 4), "last");  // rows below moved up
}

// A cell's status: a success replaces everything; failures keep the last success and the time
// the failures began, and take the latest reason. Statuses move with their rows.
TEST(ListStore, CellStatusesKeepTheLastSuccessAndWhenFailingBegan) {
    using Status = ListStore::CellStatus;
    const auto same = [](const Status& a, const Status& b) {
        return a.lastSuccessAt == b.lastSuccessAt && a.failingSince == b.failingSince &&
               a.failure == b.failure;
    };
    ListStore store(5);
    store.InsertRow(0);
    EXPECT_TRUE(same(store.StatusOf(0, 3), Status{}));
    const struct {
        long long now;
        GbkText failure;
        Status expected;
    } steps[] = {
        {100, "refused", {-1, 100, "refused"}},  // failing before any success
        {200, "", {200, -1, ""}},
        {300, "timed out", {200, 300, "timed out"}},
        {400, "HTTP 500", {200, 300, "HTTP 500"}},  // still failing since 300
        {500, "", {500, -1, ""}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(store.SetCellStatus(0, 3, step.failure, step.now));
        EXPECT_TRUE(same(store.StatusOf(0, 3), step.expected)) << step.now;
    }
    EXPECT_TRUE(same(store.StatusOf(0, 4), Status{}));
    EXPECT_FALSE(store.SetCellStatus(1, 3, "", 1));
    EXPECT_FALSE(store.SetCellStatus(0, 5, "", 1));
    store.InsertRow(0);
    EXPECT_TRUE(same(store.StatusOf(1, 3), Status{500, -1, ""}));
    EXPECT_TRUE(same(store.StatusOf(0, 3), Status{}));
    EXPECT_TRUE(store.DeleteRow(0));
    EXPECT_TRUE(same(store.StatusOf(0, 3), Status{500, -1, ""}));
}

// A refresh's cells are written, texts and statuses together, only while the row holds the code
// the refresh asked for; otherwise nothing changes, not even part of them.
TEST(ListStore, RefreshedCellsAreWrittenOnlyWhileTheRowHoldsTheCode) {
    ListStore store(5);
    store.InsertRow(-1);
    store.InsertRow(-1);
    ASSERT_TRUE(store.SetCellText(0, 2, "000961"));
    ASSERT_TRUE(store.SetCellText(0, 3, "old"));
    ASSERT_TRUE(store.SetCellText(1, 2, "110022"));
    const std::vector<CellRefresh> cells = {{3, std::nullopt, "timed out"}, {4, "1.00%", ""}};
    const struct {
        const char* name;
        int row;
        GbkText code;
        bool written;
    } cases[] = {
        {"another code", 0, "110022", false},    {"a code that starts the same", 0, "00096", false},
        {"an empty code", 0, "", false},         {"past the last row", 2, "", false},
        {"before the first row", -1, "", false}, {"the row's own code", 0, "000961", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.RefreshCells(c.row, 2, c.code, cells, 700), c.written) << c.name;
        EXPECT_EQ(store.CellText(0, 3), "old") << c.name;  // no text: the cell keeps its own
        EXPECT_EQ(store.CellText(0, 4), c.written ? "1.00%" : "") << c.name;
        EXPECT_EQ(store.StatusOf(0, 3).failure, c.written ? "timed out" : "") << c.name;
        EXPECT_EQ(store.StatusOf(0, 4).lastSuccessAt, c.written ? 700 : -1) << c.name;
        EXPECT_EQ(store.CellText(1, 4), "") << c.name;
    }
    // A column outside the list is left out; the others are still written.
    EXPECT_TRUE(store.RefreshCells(1, 2, "110022", {{5, "x", ""}, {3, "2.00%", ""}}, 800));
    EXPECT_EQ(store.CellText(1, 3), "2.00%");
    EXPECT_FALSE(store.RefreshCells(1, 5, "", {{3, "y", ""}}, 900));  // no such code column
    EXPECT_EQ(store.CellText(1, 3), "2.00%");
}

// A row deleted by the user-interface thread while workers write its refreshes: every write
// lands in a row that holds the code it was asked for, or nowhere.
TEST(ListStore, RefreshesRacingDeletionsNeverLandInAnotherRow) {
    ListStore store(5);
    constexpr int kRows = 200;
    for (int row = 0; row < kRows; ++row) {
        store.InsertRow(-1);
        store.SetCellText(row, 2, std::to_string(100000 + row));
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        do {  // at least one whole pass after the last deletion
            for (int row = 0; row < kRows; ++row) {
                const std::string code = std::to_string(100000 + row);
                (void)store.RefreshCells(row, 2, code, {{3, code, ""}, {4, code, ""}}, 1);
            }
        } while (!stop);
    });
    for (int i = 0; i < kRows / 2; ++i) store.DeleteRow(i % 7);
    stop = true;
    writer.join();
    for (int row = 0; row < store.RowCount(); ++row) {
        const GbkText code = store.CellText(row, 2);
        for (const int column : {3, 4}) {
            const GbkText value = store.CellText(row, column);
            EXPECT_TRUE(value.empty() || value == code) << row << ": " << value << " in " << code;
        }
    }
}

TEST(ListStore, PrefixIsCutAtACharacterBoundary) {
    ListStore store(1);
    store.InsertRow(0);
    const std::string wide = "\xBB\xF9\xBD\xF0";  // two double-byte characters
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"abc", 10, "abc"},
        {"abcdef", 3, "abc"},
        {"a" + wide, 2, "a"},  // the second byte of a character is never left alone
        {"a" + wide, 3, "a\xBB\xF9"},
        {wide, 4, wide},
        {"a\x81\x40", 2, "a"},
        {"a\x80\x41", 2, "a"},      // 0x80 (the euro sign) starts a double-byte character too
        {"a\x7F\x41", 2, "a\x7F"},  // below it, a byte stands alone
        {std::string(10'000'000, 'n'), 512, std::string(512, 'n')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store.SetCellText(0, 0, c.text));
        EXPECT_EQ(store.CellPrefix(0, 0, c.limit), c.shown) << c.limit;
        EXPECT_EQ(store.CellText(0, 0), c.text);  // the whole text stays
    }
}

std::pair<int, int> TakenRows(ListStore& store, int maxRows = 100) {
    const auto batch = store.TryTakeChangedRows(512, maxRows);
    return batch ? std::make_pair(batch->first, batch->last) : std::make_pair(-2, -2);
}

TEST(ListStore, OneChangeNoticePerBatchWithTheRowsWritten) {
    ListStore store(2);
    for (int i = 0; i < 10; ++i) store.InsertRow(-1);
    int notices = 0;
    store.SetChangeListener([&] { ++notices; });
    store.SetCellText(7, 1, "a");
    store.SetCellText(3, 0, "b");
    store.SetCellText(5, 0, "c");
    (void)store.SetCellText(10, 0, "past");  // outside: no change to report
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(TakenRows(store), std::make_pair(3, 7));
    EXPECT_EQ(TakenRows(store), std::make_pair(-1, -1));
    store.SetCellText(9, 0, "d");
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(TakenRows(store), std::make_pair(9, 9));
}

// A taker that promised to come back hears of no write until a take of its finds nothing.
TEST(ListStore, ATakerThatReturnsIsToldOnlyAfterATakeFoundNothing) {
    ListStore store(2);
    for (int i = 0; i < 10; ++i) store.InsertRow(-1);
    int notices = 0;
    store.SetChangeListener([&] { ++notices; });
    const auto take = [&store] {
        const auto batch = store.TryTakeChangedRows(512, 64, {-1, -1}, /*takerReturns=*/true);
        return batch ? std::make_pair(batch->first, batch->last) : std::make_pair(-2, -2);
    };
    store.SetCellText(1, 1, "a");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(take(), std::make_pair(1, 1));
    store.SetCellText(2, 1, "b");
    store.SetCellText(4, 1, "c");
    EXPECT_EQ(notices, 1);  // the taker comes back for these
    EXPECT_EQ(take(), std::make_pair(2, 4));
    EXPECT_EQ(take(), std::make_pair(-1, -1));
    store.SetCellText(6, 1, "d");
    EXPECT_EQ(notices, 2);
    // A take without the promise: the next write is told again.
    EXPECT_EQ(TakenRows(store), std::make_pair(6, 6));
    store.SetCellText(7, 1, "e");
    EXPECT_EQ(notices, 3);
}

TEST(ListStore, LargeChangesAreTakenInBoundedBatches) {
    ListStore store(2);
    for (int i = 0; i < 10; ++i) store.InsertRow(-1);
    for (int i = 0; i < 10; ++i) store.SetCellText(i, 1, std::to_string(i) + "v");
    auto batch = store.TryTakeChangedRows(512, 4);
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::make_pair(batch->first, batch->last), std::make_pair(0, 3));
    EXPECT_TRUE(batch->more);
    ASSERT_EQ(batch->shown.size(), 4u);
    EXPECT_EQ(batch->shown[3][1], "3v");
    // A row changed again before its turn is taken once, with its latest text.
    store.SetCellText(5, 1, "new");
    batch = store.TryTakeChangedRows(512, 4);
    EXPECT_EQ(std::make_pair(batch->first, batch->last), std::make_pair(4, 7));
    EXPECT_EQ(batch->shown[1][1], "new");
    // Rows the caller adds (moved by a deletion) join the rest.
    batch = store.TryTakeChangedRows(512, 4, {1, 2});
    EXPECT_EQ(std::make_pair(batch->first, batch->last), std::make_pair(1, 4));
    EXPECT_TRUE(batch->more);
    EXPECT_EQ(TakenRows(store), std::make_pair(5, 9));
    EXPECT_EQ(TakenRows(store), std::make_pair(-1, -1));
}

// Many writers and readers on one list while rows come and go: every text read is one that was
// written whole, and the row count never goes below what the row changes leave.
TEST(ListStore, ConcurrentReadsAndWritesStayWhole) {
    ListStore store(5);
    for (int i = 0; i < 50; ++i) store.InsertRow(-1);
    std::atomic<bool> torn{false};
    std::atomic<int> writes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::string mine = "worker" + std::to_string(t) + std::string(200, 'x');
            for (int i = 0; i < 2000; ++i) {
                const int row = (i * 7 + t) % 60;  // some past the last row
                if (store.SetCellText(row, 3, mine)) ++writes;
                const std::string read = store.CellText((i + t) % 60, 3);
                if (!read.empty() && (read.size() != mine.size() || read.rfind("worker", 0) != 0)) {
                    torn = true;
                }
                (void)store.RowCount();
            }
        });
    }
    for (int i = 0; i < 500; ++i) {  // the user-interface thread's row changes
        store.InsertRow(i % 50);
        store.DeleteRow((i * 3) % 50);
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(torn.load());
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(store.RowCount(), 50);
    EXPECT_EQ(store.CellText(50, 3), "");
}

}  // namespace
