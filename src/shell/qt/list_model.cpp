#include "shell/qt/list_model.h"

#include <QTimer>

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
    m_shown.insert(m_shown.begin() + row,
                   std::vector<QString>(static_cast<std::size_t>(columnCount())));
    endInsertRows();
    MarkShifted(row);
    return row;
}

bool ListModel::DeleteRow(int row) {
    if (row < 0 || row >= m_store->RowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_store->DeleteRow(row);
    m_shown.erase(m_shown.begin() + row);
    endRemoveRows();
    MarkShifted(row);
    return true;
}

void ListModel::MarkShifted(int row) {
    // Rows written but not yet shown may have moved: refresh from `row` to the end.
    const int last = static_cast<int>(m_shown.size()) - 1;
    if (last < row) return;
    m_pendingFirst = m_pendingFirst < 0 ? row : std::min(m_pendingFirst, row);
    m_pendingLast = last;
    if (!m_retryQueued) {
        m_retryQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_retryQueued = false;
                FlushChanges();
            },
            Qt::QueuedConnection);
    }
}

void ListModel::FlushChanges() {
    std::pair<int, int> changed;
    std::vector<std::vector<GbkText>> shown;
    const int rows = static_cast<int>(m_shown.size());
    if (!m_store->TryTakeChangedRows(kShownBytes, {m_pendingFirst, m_pendingLast}, changed,
                                     shown)) {
        if (!m_retryQueued) {
            m_retryQueued = true;
            QTimer::singleShot(2, this, [this] {
                m_retryQueued = false;
                FlushChanges();
            });
        }
        return;
    }
    m_pendingFirst = -1;
    m_pendingLast = -1;
    const auto [first, last] = changed;
    if (first < 0 || first >= rows) return;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto& cells = m_shown[static_cast<std::size_t>(first) + i];
        for (std::size_t c = 0; c < cells.size() && c < shown[i].size(); ++c) {
            cells[c] = QString::fromStdU16String(GbkToUnits(shown[i][c]));
        }
    }
    emit dataChanged(index(first, 0), index(std::min(last, rows - 1), columnCount() - 1),
                     {Qt::DisplayRole});
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store->ColumnCount();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    if (row >= m_shown.size() || column >= m_shown[row].size()) return {};
    const QString& shown = m_shown[row][column];
    return shown.isEmpty() ? QVariant() : QVariant(shown);
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return m_captions.value(section);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
