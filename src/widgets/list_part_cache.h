#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

class QAbstractItemModel;
class QTableView;

// The accessible parts of one table view (cells, headers, the corner), each registered once and
// handed out again while it stands where it was asked for: a reader keeps a part by its id, and
// a list refreshed for hours must not register a new part per refresh. When rows or columns
// come, go or move, a cell's part follows its cell and the parts of what is gone are deleted.
class ListPartCache {
public:
    explicit ListPartCache(QTableView* view);
    ~ListPartCache();
    ListPartCache(const ListPartCache&) = delete;
    ListPartCache& operator=(const ListPartCache&) = delete;

    // The part at `row` and `column` (-1 for a header, both for the corner), made on first ask;
    // null outside the table.
    [[nodiscard]] QAccessibleInterface* Part(int row, int column);

    // Brings every part to where its cell now stands and deletes the parts of what is gone.
    // Cheap to repeat: the view's own report of a change and the model's signal both call it.
    void Reconcile();

private:
    using Key = std::pair<int, int>;
    // Follows the view to a model set since the last look; true if it changed.
    bool FollowModel();
    [[nodiscard]] bool StandsAt(QAccessibleInterface* part, const Key& key) const;

    QPointer<QTableView> m_view;
    QPointer<QAbstractItemModel> m_model;
    // Receives the model's signals; replaced along with the model.
    std::unique_ptr<QObject> m_watcher;
    QHash<Key, QAccessible::Id> m_parts;
};
