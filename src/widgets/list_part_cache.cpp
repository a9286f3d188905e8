#include "widgets/list_part_cache.h"

#include <QAbstractItemModel>
#include <QList>
#include <QTableView>
#include <utility>

#include "widgets/list_cell_accessible.h"

ListPartCache::ListPartCache(QTableView* view) : m_view(view) {}

ListPartCache::~ListPartCache() {
    // Out of the map first: a reader told of a deletion may ask the table again meanwhile.
    const QHash<Key, QAccessible::Id> parts = std::exchange(m_parts, {});
    for (QAccessible::Id id : parts) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* ListPartCache::Part(int row, int column) {
    if (m_view == nullptr) return nullptr;
    if (FollowModel()) Reconcile();
    const QAbstractItemModel* model = m_view->model();
    if (model == nullptr || row < -1 || column < -1 ||
        row >= model->rowCount(m_view->rootIndex()) ||
        column >= model->columnCount(m_view->rootIndex())) {
        return nullptr;
    }
    const Key key{row, column};
    auto found = m_parts.constFind(key);
    if (found != m_parts.cend()) {
        QAccessibleInterface* part = QAccessible::accessibleInterface(*found);
        if (StandsAt(part, key)) return part;
        // Moved with no word of it (a slot ahead of the watcher's asked): settle every part.
        Reconcile();
        found = m_parts.constFind(key);
        if (found != m_parts.cend()) return QAccessible::accessibleInterface(*found);
    }
    QAccessibleInterface* part = nullptr;
    if (row >= 0 && column >= 0) {
        part = new ListCellAccessible(m_view, model->index(row, column, m_view->rootIndex()));
    } else {
        part = new ListHeaderAccessible(m_view, row, column);
    }
    m_parts.insert(key, QAccessible::registerAccessibleInterface(part));
    return part;
}

bool ListPartCache::StandsAt(QAccessibleInterface* part, const Key& key) const {
    auto* placed = static_cast<ListPartAccessible*>(part);
    return placed != nullptr && placed->isValid() && placed->Row() == key.first &&
           placed->Column() == key.second;
}

void ListPartCache::Reconcile() {
    FollowModel();
    const QAbstractItemModel* model = m_view == nullptr ? nullptr : m_view->model();
    QHash<Key, QAccessible::Id> kept;
    kept.reserve(m_parts.size());
    QList<QAccessible::Id> gone;
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        auto* part = static_cast<ListPartAccessible*>(QAccessible::accessibleInterface(*it));
        if (part == nullptr) continue;
        // A cell's part goes where its cell went; a header's stays with its section number,
        // which is what it reads out.
        const Key now{part->Row(), part->Column()};
        if (model == nullptr || !part->isValid() || kept.contains(now)) {
            gone << *it;
        } else {
            kept.insert(now, *it);
        }
    }
    m_parts = std::move(kept);
    for (QAccessible::Id id : gone) QAccessible::deleteAccessibleInterface(id);
}

bool ListPartCache::FollowModel() {
    QAbstractItemModel* model = m_view == nullptr ? nullptr : m_view->model();
    if (model == m_model) return false;
    m_model = model;
    m_watcher = std::make_unique<QObject>();
    if (model == nullptr) return true;
    // Also when no reader is listening and the view reports nothing: a part handed out to
    // anyone must not keep standing for a row that is gone.
    QObject* watcher = m_watcher.get();
    const auto reconcile = [this] { Reconcile(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::columnsMoved, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, watcher, reconcile);
    QObject::connect(model, &QAbstractItemModel::modelReset, watcher, reconcile);
    return true;
}
