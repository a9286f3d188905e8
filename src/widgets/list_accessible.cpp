/*
 * Gives screen readers a table view as a table of parts. ListAccessible answers Qt's table
 * interface from the view's model, headers and selection model, and fetches each cell and header
 * part through a ListPartCache, which it reconciles on structural model changes. Selecting rows or
 * columns through a reader goes through the view's selection model, within the view's selection
 * mode and behaviour. CurrentCellOnFocus re-announces the current cell whenever the view gets the
 * focus. InstallListAccessibility registers the factory once, and ReportCurrentCellOnFocus is
 * attached per view.
 */
#include "widgets/list_accessible.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "widgets/list_cell_accessible.h"
#include "widgets/list_part_cache.h"

namespace {

// The table: its children are the corner, the column captions, then per row the row's name
// and its cells, numbered as the view numbers them in its focus and selection reports.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(QTableView* view)
        : QAccessibleWidget(view, QAccessible::Table), m_parts(view) {}

    // QAccessibleInterface
    int childCount() const override {
        // One extra row and one extra column hold the header parts: a 3×2 model gives (3+1)*(2+1)
        // = 12 children.
        return View()->model() == nullptr ? 0 : (rowCount() + 1) * (columnCount() + 1);
    }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const int width = columnCount() + 1;
        // Index to row and column, each less one for the headers: with 2 model columns the width
        // is 3, so index 0 is the corner (-1,-1), index 1 is (-1,0), index 4 is (0,0) and index 5
        // is (0,1).
        return m_parts.Part(index / width - 1, index % width - 1);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only valid parts of this same view map back; anything else gets -1. The number comes
        // from ListChildIndex, the same helper CurrentCellOnFocus uses for its focus report.
        const auto* part = dynamic_cast<const ListPartAccessible*>(child);
        if (part == nullptr || part->View() != View() || !part->isValid()) return -1;
        return ListChildIndex(part->Row(), part->Column(), columnCount());
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QTableView* view = View();
        const QPoint global(x, y);
        // The point comes in screen coordinates. The cells' viewport is tried first, then
        // whichever visible header viewport holds it.
        const QPoint inCells = view->viewport()->mapFromGlobal(global);
        if (view->viewport()->rect().contains(inCells)) {
            const QModelIndex index = view->indexAt(inCells);
            return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
        }
        for (const QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
            const QPoint inHeader = header->viewport()->mapFromGlobal(global);
            if (header->isHidden() || !header->viewport()->rect().contains(inHeader)) continue;
            const int section = header->logicalIndexAt(inHeader);
            // A point in a header past its last section gives no part.
            if (section < 0) return nullptr;
            return header->orientation() == Qt::Horizontal ? m_parts.Part(-1, section)
                                                           : m_parts.Part(section, -1);
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        // The view's current index, not its selection, is the focused cell.
        return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // multiSelectable holds for every mode that lets more than one item be selected;
        // extSelectable holds only for Extended and Contiguous.
        const QAbstractItemView::SelectionMode mode = View()->selectionMode();
        state.multiSelectable = mode == QAbstractItemView::MultiSelection ||
                                mode == QAbstractItemView::ExtendedSelection ||
                                mode == QAbstractItemView::ContiguousSelection;
        state.extSelectable = mode == QAbstractItemView::ExtendedSelection ||
                              mode == QAbstractItemView::ContiguousSelection;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // The table itself is no button: its cells carry the actions.
        if (type == QAccessible::ActionInterface) return nullptr;
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }

    QAccessibleInterface* cellAt(int row, int column) const override {
        // Header parts have negative indexes and are reached only through child() and childAt();
        // the table interface's cells start at 0.
        if (row < 0 || column < 0) return nullptr;
        return m_parts.Part(row, column);
    }

    int rowCount() const override {
        const QAbstractItemModel* model = View()->model();
        return model == nullptr ? 0 : model->rowCount(View()->rootIndex());
    }

    int columnCount() const override {
        const QAbstractItemModel* model = View()->model();
        return model == nullptr ? 0 : model->columnCount(View()->rootIndex());
    }

    QString columnDescription(int column) const override {
        return column < 0 || column >= columnCount()
                   ? QString()
                   : ListHeaderName(View(), Qt::Horizontal, column);
    }

    QString rowDescription(int row) const override {
        return row < 0 || row >= rowCount() ? QString() : ListHeaderName(View(), Qt::Vertical, row);
    }

    int selectedCellCount() const override { return int(SelectedIndexes().size()); }

    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : SelectedIndexes()) {
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells << cell;
        }
        return cells;
    }

    int selectedRowCount() const override { return int(selectedRows().size()); }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }

    QList<int> selectedRows() const override {
        const QItemSelectionModel* selection = View()->selectionModel();
        return selection == nullptr ? QList<int>() : Sorted(selection->selectedRows(), true);
    }

    QList<int> selectedColumns() const override {
        const QItemSelectionModel* selection = View()->selectionModel();
        return selection == nullptr ? QList<int>() : Sorted(selection->selectedColumns(), false);
    }

    bool isRowSelected(int row) const override {
        const QItemSelectionModel* selection = View()->selectionModel();
        return selection != nullptr && selection->isRowSelected(row, View()->rootIndex());
    }

    bool isColumnSelected(int column) const override {
        const QItemSelectionModel* selection = View()->selectionModel();
        return selection != nullptr && selection->isColumnSelected(column, View()->rootIndex());
    }

    bool selectRow(int row) override { return SelectLine(row, 0, QItemSelectionModel::Rows); }
    bool selectColumn(int column) override {
        return SelectLine(0, column, QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override { return UnselectLine(row, 0, QItemSelectionModel::Rows); }
    bool unselectColumn(int column) override {
        return UnselectLine(0, column, QItemSelectionModel::Columns);
    }

    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // A cell reads its text when asked: changed data leaves every part where it is.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            // Every change other than changed data (rows or columns inserted, removed or moved, or
            // a reset) goes to the cache's Reconcile.
            m_parts.Reconcile();
        }
    }

private:
    QTableView* View() const { return static_cast<QTableView*>(widget()); }

    QModelIndexList SelectedIndexes() const {
        const QItemSelectionModel* selection = View()->selectionModel();
        if (selection == nullptr) return {};
        QModelIndexList indexes = selection->selectedIndexes();
        std::sort(indexes.begin(), indexes.end());  // row by row, left to right
        return indexes;
    }

    // Collects the row or column numbers of the fully selected lines and sorts them in ascending
    // order.
    static QList<int> Sorted(const QModelIndexList& indexes, bool rows) {
        QList<int> lines;
        for (const QModelIndex& index : indexes) lines << (rows ? index.row() : index.column());
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Selects a whole row or column as the view lets its user: not where the view selects the
    // other way, and in place of the selection where it holds only one.
    bool SelectLine(int row, int column, QItemSelectionModel::SelectionFlag line) {
        QTableView* view = View();
        QItemSelectionModel* selection = view->selectionModel();
        const QModelIndex first = view->model()->index(row, column, view->rootIndex());
        if (selection == nullptr || !first.isValid()) return false;
        const QAbstractItemView::SelectionMode mode = view->selectionMode();
        const QAbstractItemView::SelectionBehavior behavior = view->selectionBehavior();
        // A row cannot be selected in a view that selects whole columns, nor a column in one that
        // selects whole rows; with NoSelection, nothing can be selected.
        if (mode == QAbstractItemView::NoSelection || behavior == Across(line)) return false;
        const int length = line == QItemSelectionModel::Rows ? columnCount() : rowCount();
        // With single selection of items, a line of one cell (a row of a one-column table) still
        // counts as one item and is allowed.
        if (mode == QAbstractItemView::SingleSelection &&
            behavior == QAbstractItemView::SelectItems && length > 1) {
            return false;  // one item cannot hold a whole line
        }
        // Multi and Extended selection add the line to what is already selected; Single and
        // Contiguous replace the selection with it.
        const bool adds = mode == QAbstractItemView::MultiSelection ||
                          mode == QAbstractItemView::ExtendedSelection;
        // Passing the line's first index with the Rows or Columns flag makes the selection model
        // cover the whole line.
        selection->select(
            first,
            (adds ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | line);
        return true;
    }

    bool UnselectLine(int row, int column, QItemSelectionModel::SelectionFlag line) {
        QTableView* view = View();
        QItemSelectionModel* selection = view->selectionModel();
        const QModelIndex first = view->model()->index(row, column, view->rootIndex());
        if (selection == nullptr || !first.isValid()) return false;
        // Taking a column out of selected rows would leave pieces of rows no user can make.
        if (view->selectionMode() == QAbstractItemView::NoSelection ||
            view->selectionBehavior() == Across(line)) {
            return false;
        }
        // Deselect with the line flag removes the whole row or column from the selection.
        selection->select(first, QItemSelectionModel::Deselect | line);
        return true;
    }

    // The behaviour that selects across `line`: whole columns for a row, and so on.
    static QAbstractItemView::SelectionBehavior Across(QItemSelectionModel::SelectionFlag line) {
        return line == QItemSelectionModel::Rows ? QAbstractItemView::SelectColumns
                                                 : QAbstractItemView::SelectRows;
    }

    // Mutable because const accessors such as child(), childAt() and cellAt() call its Part().
    mutable ListPartCache m_parts;
};

QAccessibleInterface* ListAccessibleFactory(const QString&, QObject* object) {
    // Plain table views only: a view built on one (a calendar's) lays out its parts its own way.
    if (object == nullptr || object->metaObject() != &QTableView::staticMetaObject) return nullptr;
    return new ListAccessible(static_cast<QTableView*>(object));
}

// Qt reports the current cell to readers only when it changes: focus coming back to the list
// (from the code box, from a closed menu) is heard as "a table", with no word of where in it the
// user is. The current cell is reported after the view's own report.
class CurrentCellOnFocus : public QObject {
public:
    explicit CurrentCellOnFocus(QTableView* view) : QObject(view), m_view(view) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only while a reader is active, so nothing is queued otherwise.
        if (watched == m_view && event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            // Queued to the event loop, so the report follows the view's own focus report. The
            // lambda's context is `this`, so it is dropped if the filter is destroyed with the
            // view first.
            QTimer::singleShot(0, this, [this] { Report(); });
        }
        return false;
    }

private:
    void Report() const {
        const QModelIndex current = m_view->currentIndex();
        // By the time the queued call runs, the focus may have moved on or there may be no current
        // cell; in either case nothing is reported.
        if (!m_view->hasFocus() || !current.isValid()) return;
        QAccessibleEvent event(m_view, QAccessible::Focus);
        event.setChild(ListChildIndex(current.row(), current.column(),
                                      m_view->model()->columnCount(m_view->rootIndex())));
        QAccessible::updateAccessibility(&event);
    }

    QTableView* m_view;
};

}  // namespace

void ReportCurrentCellOnFocus(QTableView* view) {
    // Parented to the view, so it is destroyed with it. Calling this twice on one view installs
    // two filters, and the view then reports twice.
    new CurrentCellOnFocus(view);  // owned by the view
}

void InstallListAccessibility() {
    // The function-local static runs the lambda only once, so repeated calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(ListAccessibleFactory);
        return true;
    }();
    (void)installed;
}
