/*
 * Keeps a report list's cell texts and refresh statuses behind one mutex, so workers and the
 * user-interface thread can both use them. Every write goes through WriteText or WriteStatus,
 * which widen one changed span of rows through MarkChanged. TryTakeChangedRows then hands that
 * span out in bounded slices, with each text cut by GbkPrefix. After each insert or delete the row
 * count is copied into an atomic, so it can be read without the lock.
 */
#include "widgets/list_store.h"

#include <algorithm>
#include <chrono>

namespace {

// The longest start of `text` within `maxBytes` that never cuts a double-byte character in half.
GbkText GbkPrefix(const GbkText& text, std::size_t maxBytes) {
    // Text within the limit is returned whole, with no scan.
    if (text.size() <= maxBytes) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        // A lead byte is counted together with its trail byte. Example: maxBytes 3 and a text
        // starting with two double-byte characters: end reaches 2, then 2+2 > 3 stops the scan, so
        // the result is the first 2 bytes.
        const std::size_t width = IsGbkLeadByte(text[end]) ? 2 : 1;
        if (end + width > maxBytes) break;
        end += width;
    }
    return text.substr(0, end);
}

}  // namespace

int ListStore::RowCount() const {
    // The acquire load pairs with the release stores in InsertRow and DeleteRow.
    return m_rowCount.load(std::memory_order_acquire);
}

bool ListStore::InRange(int row, int column) const {
    // Reads m_rows.size() rather than the atomic count, so callers must hold the lock.
    return row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0 && column < m_columns;
}

GbkText ListStore::CellText(int row, int column) const {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, column)) return {};
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

GbkText ListStore::CellPrefix(int row, int column, std::size_t maxBytes) const {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, column)) return {};
    return GbkPrefix(m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                     maxBytes);
}

bool ListStore::SetCellText(int row, int column, GbkText text) {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, column)) return false;
    WriteText(row, column, std::move(text));
    return true;
}

void ListStore::WriteText(int row, int column, GbkText text) {
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
    MarkChanged(row);
}

void ListStore::MarkChanged(int row) {
    const bool first = m_changedFirst == -1;
    // The span only grows. Marks at rows 5, 2 and 9 give [2, 9], so rows 3 to 8 are sent again
    // even if they did not change.
    m_changedFirst = first ? row : std::min(m_changedFirst, row);
    m_changedLast = first ? row : std::max(m_changedLast, row);
    // The listener is called only when a mark finds the span empty, and never while the last take
    // promised to return.
    if (first && !m_takerReturns && m_onFirstChange) m_onFirstChange();
}

long long ListStore::NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ListStore::SetCellStatus(int row, int column, const GbkText& failure, long long now) {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, column)) return false;
    WriteStatus(row, column, failure, now);
    return true;
}

void ListStore::WriteStatus(int row, int column, const GbkText& failure, long long now) {
    CellStatus& status =
        m_statuses[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (failure.empty()) {
        // A success clears any failure and its start time.
        status = {now, -1, {}};
    } else {
        // Repeated failures keep the time of the first one and leave lastSuccessAt as it was.
        if (status.failingSince < 0) status.failingSince = now;
        status.failure = failure;
    }
    MarkChanged(row);  // the view draws a value by its status too
}

bool ListStore::RefreshCells(int row, int codeColumn, const GbkText& code,
                             const std::vector<CellRefresh>& cells, long long now) {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, codeColumn)) return false;
    if (m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(codeColumn)] != code) {
        return false;
    }
    for (const CellRefresh& cell : cells) {
        // Columns outside the list are skipped silently. An entry with no text changes only the
        // status.
        if (!InRange(row, cell.column)) continue;
        if (cell.text) WriteText(row, cell.column, *cell.text);
        WriteStatus(row, cell.column, cell.failure, now);
    }
    return true;
}

ListStore::CellStatus ListStore::StatusOf(int row, int column) const {
    std::lock_guard lock(m_mutex);
    if (!InRange(row, column)) return {};
    return m_statuses[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int ListStore::InsertRow(int position) {
    std::lock_guard lock(m_mutex);
    const int count = static_cast<int>(m_rows.size());
    // Example: with 3 rows, a position of -1, 3 or 7 appends at index 3.
    const int row = (position < 0 || position >= count) ? count : position;
    m_rows.insert(m_rows.begin() + row, std::vector<GbkText>(static_cast<std::size_t>(m_columns)));
    m_statuses.insert(m_statuses.begin() + row,
                      std::vector<CellStatus>(static_cast<std::size_t>(m_columns)));
    m_rowCount.store(count + 1, std::memory_order_release);
    return row;
}

bool ListStore::DeleteRow(int row) {
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
    m_rows.erase(m_rows.begin() + row);
    m_statuses.erase(m_statuses.begin() + row);
    m_rowCount.store(static_cast<int>(m_rows.size()), std::memory_order_release);
    return true;
}

void ListStore::SetChangeListener(std::function<void()> onFirstChange) {
    std::lock_guard lock(m_mutex);
    m_onFirstChange = std::move(onFirstChange);
}

std::optional<ListStore::RowBatch> ListStore::TryTakeChangedRows(std::size_t maxBytes, int maxRows,
                                                                 std::pair<int, int> also,
                                                                 bool takerReturns) {
    // If another thread holds the lock, this returns nullopt at once instead of waiting.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    if (also.first >= 0) {
        m_changedFirst = m_changedFirst < 0 ? also.first : std::min(m_changedFirst, also.first);
        m_changedLast = std::max(m_changedLast, also.second);
    }
    RowBatch batch;
    // A take that finds nothing clears the promise, so the next write calls the listener again.
    m_takerReturns = takerReturns && m_changedFirst >= 0;
    if (m_changedFirst < 0) return batch;
    batch.first = m_changedFirst;
    // A maxRows below 1 is treated as 1. Example: changed span [10, 40] and maxRows 8 give last =
    // 17 and more = true. The span left for the next take is then [18, 40].
    batch.last = std::min(m_changedLast, m_changedFirst + std::max(maxRows, 1) - 1);
    batch.more = batch.last < m_changedLast;
    m_changedFirst = batch.more ? batch.last + 1 : -1;
    if (!batch.more) m_changedLast = -1;

    const int count = static_cast<int>(m_rows.size());
    // Rows deleted after they were marked are left out, so shown can be shorter than [first,
    // last].
    for (int row = batch.first; row <= batch.last && row < count; ++row) {
        std::vector<GbkText> cells;
        for (const GbkText& text : m_rows[static_cast<std::size_t>(row)]) {
            cells.push_back(GbkPrefix(text, maxBytes));
        }
        batch.shown.push_back(std::move(cells));
        batch.statuses.push_back(m_statuses[static_cast<std::size_t>(row)]);
    }
    return batch;
}
