#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <vector>

#include "widgets/list_store.h"

// Which way a value moved: +1 for a number above zero (a rise), -1 below zero (a fall), 0 for zero
// or a text without a number. The first number of the text counts, with a "-" right before it.
[[nodiscard]] int ValueDirection(const QString& text);

// A value cell's tooltip: the time of its last successful update, or that its last refresh
// failed, why and since when (with the last success, if any); empty before any refresh.
[[nodiscard]] QString CellStatusTip(const ListStore::CellStatus& status);

// Shows a ListStore in a view, on the user-interface thread. Cell writes from any thread reach
// the view as one repaint of the changed rows per batch, not one per write; row changes go
// through this model so the view hears of them as they happen.
class ListModel : public QAbstractTableModel {
public:
    ListModel(const QStringList& captions, QObject* parent);
    ~ListModel() override;

    // How values are drawn: for each column, the column whose number gives its colour (a rise
    // red, a fall green; -1 or past the end: the ordinary colour), and how long after its last
    // successful refresh a value is drawn as stale (0: only after a failed refresh). A stale
    // value keeps its text, greyed and in italics.
    void SetValueLook(std::vector<int> directionFrom, long long staleAfterMilliseconds);

    // The cells, shared with whoever outlives the view (workers still running).
    [[nodiscard]] const std::shared_ptr<ListStore>& Store() const { return m_store; }

    // Row changes, on the user-interface thread.
    int InsertRow(int position);
    bool DeleteRow(int row);

    // While a window is being built, hidden: rows appended at the end reach the view as one
    // insertion at the end of the batch (or before any other row change or repaint), not one
    // insertion per row. The store holds each row at once.
    void BeginAppendBatch();
    void EndAppendBatch();
    // Repaints the rows written since the last batch; runs by itself after a write.
    void FlushChanges();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct ShownCell {
        QString text;
        ListStore::CellStatus status;
        bool drawnStale = false;  // as last painted, so that ageing alone repaints it
    };
    [[nodiscard]] QVariant ToolTip(int row, int column) const;
    [[nodiscard]] QVariant Foreground(std::size_t row, std::size_t column) const;
    [[nodiscard]] bool Stale(const ListStore::CellStatus& status) const;
    // Repaints the values once they may have aged past the stale mark, with no write to tell.
    void RecheckAges();
    void MarkShifted(int row);
    // Tells the view of the rows appended during a batch.
    void CommitAppends();
    // Runs FlushChanges once after the delay, however often it is asked for meanwhile.
    void QueueFlush(int afterMilliseconds);

    QStringList m_captions;
    std::shared_ptr<ListStore> m_store;
    // What the view shows, owned by this thread: painting never waits for the store's lock,
    // which a worker the scheduler keeps waiting may hold.
    std::vector<std::vector<ShownCell>> m_shown;
    std::vector<int> m_directionFrom;
    long long m_staleAfter = 0;
    int m_pendingFirst = -1;  // rows still to refresh from the store
    int m_pendingLast = -1;
    bool m_flushQueued = false;
    QElapsedTimer m_lastFlush;  // when the view last took in written rows
    bool m_batching = false;
    int m_appended = 0;  // rows in the store past m_shown, appended during a batch
};
