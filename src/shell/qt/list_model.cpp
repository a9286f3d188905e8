#include "shell/qt/list_model.h"

#include "text/charset.h"

namespace {

// A cell shows at most this much of its text: a list column is a few hundred pixels wide, and
// converting and measuring a text of megabytes at every paint would freeze the window.
constexpr std::size_t kShownBytes = 512;

}  // namespace

ListModel::ListModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent),
      m_captions(captions),
      m_store(std::make_shared<ListStore>(static_cast<int>(captions.size()))) {
    // Posting is all the listener may do: it runs under the store's lock on any thread. The
    // destructor removes it, under the same lock, before this object goes.
    m_store->SetChangeListener([this] {
        QMetaObject::invokeMethod(this, &ListModel::FlushChanges, Qt::QueuedConnection);
    });
}

ListModel::~ListModel() {
    m_store->SetChangeListener(nullptr);
}

int ListModel::InsertRow(int position) {
    const int count = m_store->RowCount();
    const int row = (position < 0 || position >= count) ? count : position;
    beginInsertRows(QModelIndex(), row, row);
    m_store->InsertRow(row);
    endInsertRows();
    return row;
}

bool ListModel::DeleteRow(int row) {
    if (row < 0 || row >= m_store->RowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_store->DeleteRow(row);
    endRemoveRows();
    return true;
}

void ListModel::FlushChanges() {
    const auto [first, last] = m_store->TakeChangedRows();
    const int rows = m_store->RowCount();
    // Rows may have gone since they were written; repainting a few extra rows is harmless.
    if (first < 0 || first >= rows) return;
    emit dataChanged(index(first, 0), index(std::min(last, rows - 1), columnCount() - 1),
                     {Qt::DisplayRole});
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store->RowCount();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store->ColumnCount();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const GbkText shown = m_store->CellPrefix(index.row(), index.column(), kShownBytes);
    if (shown.empty()) return {};
    return QString::fromStdU16String(GbkToUnits(shown));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return m_captions.value(section);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
