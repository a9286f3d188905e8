#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "services/services.h"
#include "text/gbk_text.h"

// The cells of one report list, readable and writable from any thread without waiting for the
// user-interface thread. Each operation is atomic under the store's lock; a sequence of them is
// not. Row changes (insert, delete) are made on the user-interface thread only, by the list's
// model, so that the view always agrees with the row count it was told about.
class ListStore {
public:
    explicit ListStore(int columns) : m_columns(columns) {}
    ListStore(const ListStore&) = delete;
    ListStore& operator=(const ListStore&) = delete;

    [[nodiscard]] int ColumnCount() const { return m_columns; }
    [[nodiscard]] int RowCount() const;
    // The whole cell text; empty outside the list.
    [[nodiscard]] GbkText CellText(int row, int column) const;
    // At most `maxBytes` of the cell's text, cut at a character boundary: what a view can show.
    [[nodiscard]] GbkText CellPrefix(int row, int column, std::size_t maxBytes) const;
    // False and no change outside the list.
    bool SetCellText(int row, int column, GbkText text);

    // How a value cell's last refreshes went, in milliseconds since the epoch.
    struct CellStatus {
        long long lastSuccessAt = -1;  // -1: never refreshed
        long long failingSince = -1;   // -1: the last refresh got its value (or there was none)
        GbkText failure;               // why the last refresh failed
    };
    [[nodiscard]] static long long NowMilliseconds();
    // A refresh at `now` that got its value (`failure` empty) or failed for that reason. False
    // and no change outside the list.
    bool SetCellStatus(int row, int column, const GbkText& failure, long long now);
    // The refreshed cells of `row`, texts and statuses at `now`, written only while its
    // `codeColumn` holds `code`: the check and the writes under one hold of the lock, so that a
    // row deleted or moved meanwhile never gets another row's values. False and no change when
    // the row does not hold the code.
    bool RefreshCells(int row, int codeColumn, const GbkText& code,
                      const std::vector<CellRefresh>& cells, long long now);
    // The cell's status; the default one outside the list.
    [[nodiscard]] CellStatus StatusOf(int row, int column) const;

    // Row changes; the list's model calls these on the user-interface thread.
    // A position outside 0 .. RowCount-1 appends. Returns the new row's index.
    int InsertRow(int position);
    bool DeleteRow(int row);

    // Rows written and not yet taken are reported in batches. `onFirstChange` runs (under the
    // lock, so it must only post) when a write finds no change pending: the owner then takes
    // the changed rows.
    void SetChangeListener(std::function<void()> onFirstChange);

    struct RowBatch {
        int first = -1;  // the rows taken, [first, last]; -1 when none
        int last = -1;
        std::vector<std::vector<GbkText>> shown;        // their cells cut to the shown prefix
        std::vector<std::vector<CellStatus>> statuses;  // and their cells' statuses
        bool more = false;  // changed rows remain after `last`, for the next batch
    };
    // Takes at most `maxRows` of the changed rows, first ones first, with their shown prefixes;
    // `also` ({-1, -1}: none) joins the changed rows. Never waits: nothing when the lock is held
    // by another thread (the user-interface thread then tries again shortly). Bounding the batch
    // keeps the user-interface thread's share of a thousand written rows short. With
    // `takerReturns` the caller promises to take again shortly whenever this call took rows:
    // the writes until then call no listener, so that a steady stream of writes does not wake
    // the user-interface thread once for each take. After a call that took nothing, the next
    // write calls the listener again.
    [[nodiscard]] std::optional<RowBatch> TryTakeChangedRows(std::size_t maxBytes, int maxRows,
                                                             std::pair<int, int> also = {-1, -1},
                                                             bool takerReturns = false);

private:
    bool InRange(int row, int column) const;
    // The writes, with the lock held.
    void WriteText(int row, int column, GbkText text);
    void WriteStatus(int row, int column, const GbkText& failure, long long now);
    // Under the lock: the row is to be shown anew.
    void MarkChanged(int row);

    mutable std::mutex m_mutex;
    const int m_columns;
    std::vector<std::vector<GbkText>> m_rows;
    std::vector<std::vector<CellStatus>> m_statuses;  // by row, like m_rows
    // The row count, read without the lock: the view asks for it at every paint, and a worker
    // holding the lock may be a thread that the scheduler lets wait.
    std::atomic<int> m_rowCount{0};
    int m_changedFirst = -1;
    int m_changedLast = -1;
    bool m_takerReturns = false;  // the last take promised another: writes call no listener
    std::function<void()> m_onFirstChange;
};
