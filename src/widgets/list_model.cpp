#include "widgets/list_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QTimer>
#include <algorithm>

#include "text/charset.h"

namespace {

// A cell shows at most this much of its text: a list column is a few hundred pixels wide, and
// converting and measuring a text of megabytes at every paint would freeze the window.
constexpr std::size_t kShownBytes = 512;
// Rows converted for the view per turn of the event loop: a cycle writes a thousand rows at
// once, and converting them all in one go would keep input and paints waiting.
constexpr int kRowsPerBatch = 64;
// The view takes in written rows at most once in this time: a cycle's answers come a few
// milliseconds apart, and waking the window's thread for each one costs more than the cycle's
// own work on it. A write after a quiet spell shows at once; those close behind a flush wait
// for the rest of the spell, which is no delay to the eye.
constexpr qint64 kGatherWritesMs = 30;
// A tooltip shows a cell's whole text up to this much: a name is far shorter, a hostile page's
// text must not make a tooltip of megabytes.
constexpr std::size_t kTipBytes = 4096;

// Values on the list's white: a rise red and a fall green, as mainland investors read them, and
// the same greyed for a value that is no longer fresh. Every colour is the list's own, so a dark
// desktop palette leaves the text readable.
const QColor kOrdinary(0, 0, 0);
const QColor kRise(204, 0, 0);
const QColor kFall(0, 128, 0);
const QColor kStaleOrdinary(140, 140, 140);
const QColor kStaleRise(184, 120, 120);
const QColor kStaleFall(88, 136, 88);
// How often the values' ages are looked at: a value goes stale with no write to tell.
constexpr int kAgeCheckMilliseconds = 2000;

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString TimeText(long long millisecondsSinceEpoch) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch);
    const bool today = when.date() == QDate::currentDate();
    return when.toString(today ? QStringLiteral("HH:mm:ss")
                               : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A written row's other cells keep their texts, and most texts are plain ASCII (codes, prices,
// changes): comparing those costs less than converting them into a new string.
void ShowText(QString& shown, const GbkText& text) {
    const std::string_view upToNul(text.data(), std::min(text.size(), text.find('\0')));
    if (!IsPlainAscii(upToNul)) {
        shown = QString::fromStdU16String(GbkToUnits(text));
        return;
    }
    const QLatin1StringView latin(upToNul.data(), static_cast<qsizetype>(upToNul.size()));
    if (shown != latin) shown = latin;
}

}  // namespace

QString CellStatusTip(const ListStore::CellStatus& status) {
    if (status.failingSince < 0) {
        if (status.lastSuccessAt < 0) return {};
        return QStringLiteral("更新于 %1").arg(TimeText(status.lastSuccessAt));
    }
    QString tip = QStringLiteral("刷新失败：%1\n自 %2 起")
                      .arg(QString::fromStdU16String(GbkToUnits(status.failure)),
                           TimeText(status.failingSince));
    if (status.lastSuccessAt >= 0) {
        tip += QStringLiteral("\n上次成功更新于 %1").arg(TimeText(status.lastSuccessAt));
    } else {
        tip += QStringLiteral("\n还没有成功更新过");
    }
    return tip;
}

int ValueDirection(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && !IsAsciiDigit(text[i])) ++i;
    if (i == text.size()) return 0;
    const bool negative =
        i > 0 && (text[i - 1] == QLatin1Char('-') || text[i - 1] == QChar(0xFF0D));
    bool nonZero = false;
    for (; i < text.size() && (IsAsciiDigit(text[i]) || text[i] == QLatin1Char('.')); ++i) {
        nonZero = nonZero || (text[i] != QLatin1Char('0') && text[i] != QLatin1Char('.'));
    }
    if (!nonZero) return 0;
    return negative ? -1 : 1;
}

ListModel::ListModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent),
      m_captions(captions),
      m_store(std::make_shared<ListStore>(static_cast<int>(captions.size()))) {
    // Posting is all the listener may do: it runs under the store's lock on any thread. The
    // destructor removes it, under the same lock, before this object goes.
    m_store->SetChangeListener([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const qint64 since =
                    m_lastFlush.isValid() ? m_lastFlush.elapsed() : kGatherWritesMs;
                QueueFlush(static_cast<int>(std::max<qint64>(0, kGatherWritesMs - since)));
            },
            Qt::QueuedConnection);
    });
}

ListModel::~ListModel() {
    m_store->SetChangeListener(nullptr);
}

void ListModel::SetValueLook(std::vector<int> directionFrom, long long staleAfterMilliseconds) {
    m_directionFrom = std::move(directionFrom);
    m_staleAfter = staleAfterMilliseconds;
    if (m_staleAfter > 0) {
        auto* ages = new QTimer(this);
        connect(ages, &QTimer::timeout, this, &ListModel::RecheckAges);
        ages->start(kAgeCheckMilliseconds);
    }
    if (!m_shown.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool ListModel::Stale(const ListStore::CellStatus& status) const {
    if (status.failingSince >= 0) return true;
    return m_staleAfter > 0 && status.lastSuccessAt >= 0 &&
           ListStore::NowMilliseconds() - status.lastSuccessAt > m_staleAfter;
}

void ListModel::RecheckAges() {
    int first = -1;
    int last = -1;
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        for (ShownCell& cell : m_shown[row]) {
            const bool stale = Stale(cell.status);
            if (stale == cell.drawnStale) continue;
            cell.drawnStale = stale;
            if (first < 0) first = static_cast<int>(row);
            last = static_cast<int>(row);
        }
    }
    if (first >= 0) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

int ListModel::InsertRow(int position) {
    const int count = m_store->RowCount();
    const int row = (position < 0 || position >= count) ? count : position;
    if (m_batching && row == count) {
        m_store->InsertRow(row);
        ++m_appended;
        return row;
    }
    CommitAppends();
    beginInsertRows(QModelIndex(), row, row);
    m_store->InsertRow(row);
    m_shown.insert(m_shown.begin() + row,
                   std::vector<ShownCell>(static_cast<std::size_t>(columnCount())));
    endInsertRows();
    MarkShifted(row);
    return row;
}

bool ListModel::DeleteRow(int row) {
    CommitAppends();
    if (row < 0 || row >= m_store->RowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_store->DeleteRow(row);
    m_shown.erase(m_shown.begin() + row);
    endRemoveRows();
    MarkShifted(row);
    return true;
}

void ListModel::BeginAppendBatch() {
    m_batching = true;
}

void ListModel::EndAppendBatch() {
    m_batching = false;
    CommitAppends();
}

void ListModel::CommitAppends() {
    if (m_appended == 0) return;
    const int first = static_cast<int>(m_shown.size());
    beginInsertRows(QModelIndex(), first, first + m_appended - 1);
    m_shown.resize(m_shown.size() + static_cast<std::size_t>(m_appended),
                   std::vector<ShownCell>(static_cast<std::size_t>(columnCount())));
    m_appended = 0;
    endInsertRows();
    MarkShifted(first);
}

void ListModel::MarkShifted(int row) {
    // Rows written but not yet shown may have moved: refresh from `row` to the end.
    const int last = static_cast<int>(m_shown.size()) - 1;
    if (last < row) return;
    m_pendingFirst = m_pendingFirst < 0 ? row : std::min(m_pendingFirst, row);
    m_pendingLast = last;
    QueueFlush(/*afterMilliseconds=*/0);
}

void ListModel::FlushChanges() {
    m_lastFlush.start();
    CommitAppends();
    auto batch =
        m_store->TryTakeChangedRows(kShownBytes, kRowsPerBatch, {m_pendingFirst, m_pendingLast},
                                    /*takerReturns=*/true);
    if (!batch) {
        QueueFlush(/*afterMilliseconds=*/2);  // a worker holds the lock: try again shortly
        return;
    }
    m_pendingFirst = -1;
    m_pendingLast = -1;
    // The rest comes in later turns of the event loop, with input and paints in between. After
    // rows were taken the next take comes by itself, however many writes follow: the store tells
    // of a write only once a take has found nothing.
    if (batch->first >= 0) {
        QueueFlush(static_cast<int>(batch->more ? 0 : kGatherWritesMs));
    }
    const int rows = static_cast<int>(m_shown.size());
    if (batch->first < 0 || batch->first >= rows) return;
    for (std::size_t i = 0; i < batch->shown.size(); ++i) {
        auto& cells = m_shown[static_cast<std::size_t>(batch->first) + i];
        const auto& taken = batch->shown[i];
        const auto& statuses = batch->statuses[i];
        for (std::size_t c = 0; c < cells.size() && c < taken.size(); ++c) {
            ShowText(cells[c].text, taken[c]);
            if (c < statuses.size()) cells[c].status = statuses[c];
            cells[c].drawnStale = Stale(cells[c].status);
        }
    }
    // Every role: a write changes a value's colour and description as well as its text.
    emit dataChanged(index(batch->first, 0),
                     index(std::min(batch->last, rows - 1), columnCount() - 1));
}

void ListModel::QueueFlush(int afterMilliseconds) {
    if (m_flushQueued) return;
    m_flushQueued = true;
    QTimer::singleShot(afterMilliseconds, this, [this] {
        m_flushQueued = false;
        FlushChanges();
    });
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store->ColumnCount();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && index.isValid()) return ToolTip(index.row(), index.column());
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    if (row >= m_shown.size() || column >= m_shown[row].size()) return {};
    const ShownCell& cell = m_shown[row][column];
    switch (role) {
        case Qt::DisplayRole:
            return cell.text.isEmpty() ? QVariant() : QVariant(cell.text);
        case Qt::ForegroundRole:
            return Foreground(row, column);
        case Qt::FontRole: {
            if (!Stale(cell.status)) return {};
            QFont font;
            font.setItalic(true);
            return font;
        }
        case Qt::AccessibleDescriptionRole: {
            // What the tooltip tells the eye, told to the ear.
            const QString tip = CellStatusTip(cell.status);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        default:
            return {};
    }
}

QVariant ListModel::Foreground(std::size_t row, std::size_t column) const {
    const int from = column < m_directionFrom.size() ? m_directionFrom[column] : -1;
    const auto& cells = m_shown[row];
    const int direction = from >= 0 && static_cast<std::size_t>(from) < cells.size()
                              ? ValueDirection(cells[static_cast<std::size_t>(from)].text)
                              : 0;
    const bool stale = from >= 0 && Stale(cells[column].status);
    if (direction > 0) return QBrush(stale ? kStaleRise : kRise);
    if (direction < 0) return QBrush(stale ? kStaleFall : kFall);
    return QBrush(stale ? kStaleOrdinary : kOrdinary);
}

QVariant ListModel::ToolTip(int row, int column) const {
    // A value cell tells how its refreshes went; any other cell shows its whole text, so that
    // a name cut short by its column can be read.
    QString tip = CellStatusTip(m_store->StatusOf(row, column));
    if (tip.isEmpty()) {
        tip = QString::fromStdU16String(GbkToUnits(m_store->CellPrefix(row, column, kTipBytes)));
    }
    return tip.isEmpty() ? QVariant() : QVariant(tip);
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The row headers are hidden, yet a screen reader walks them: each names its row.
    if (orientation == Qt::Vertical) return QStringLiteral("第%1行").arg(section + 1);
    return m_captions.value(section);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
