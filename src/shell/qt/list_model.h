#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>

#include "shell/qt/list_store.h"

// Shows a ListStore in a view, on the user-interface thread. Cell writes from any thread reach
// the view as one repaint of the changed rows per batch, not one per write; row changes go
// through this model so the view hears of them as they happen.
class ListModel : public QAbstractTableModel {
public:
    ListModel(const QStringList& captions, QObject* parent);
    ~ListModel() override;

    // The cells, shared with whoever outlives the view (workers still running).
    [[nodiscard]] const std::shared_ptr<ListStore>& Store() const { return m_store; }

    // Row changes, on the user-interface thread.
    int InsertRow(int position);
    bool DeleteRow(int row);

    // Repaints the rows written since the last batch; runs by itself after a write.
    void FlushChanges();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList m_captions;
    std::shared_ptr<ListStore> m_store;
};
